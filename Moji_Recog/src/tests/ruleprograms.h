// Rule programs written for the tests and the benchmark.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gctest {

// Loops (a join after a split, along the rows) are 0 or 6; a 6 has a
// second stroke end (its hook) both down the rows and across the columns.
// Without a loop: a narrow character, one whose second row covers less
// than half the width, or one whose foot is wider than its top, is a 1;
// the rest (a bar across the top over a narrow foot) is 7.
inline constexpr const char* kDigitProgram = R"(
start s
org 0x3000
s:    stroke.A 0x10 loop    ; joins after a split along the rows
      ldr 5                 ; 3 x width - height < 0: narrow
      muli 3
      subr 4
      jlt one
      ldi 1                 ; the second row's extent into register 34
      stl 31
      prof 3
      stl 32
      prof 0
      stl 33
      ldr 32
      subr 33
      stl 34
      muli 2                ; 2 x extent - width < 0: no bar across
      subr 5
      jlt one
      ldr 4                 ; the last row but one: a foot wider than the top
      subi 2
      stl 31
      prof 3
      stl 32
      prof 0
      stl 33
      ldr 32
      subr 33
      subr 34
      subi 1
      jge one
      leaf 7
one:  leaf 8
loop: stroke.7 0x30 six     ; stroke ends, rows and columns, 3 or more
      leaf 6
six:  leaf 9
row 6: 0xF0
row 7: 0xF7
row 8: 0xF1
row 9: 0xF6
)";

// A balanced tree over 32 leaves, one code each: every pair of its codes
// is reachable, and pairs far apart keep more tests than siblings.
inline std::string balanced_tree(const std::vector<uint8_t>& codes) {
  std::string s = "start t\norg 0x3000\nt: head\n";
  int label = 0;
  std::function<void(int, int)> node = [&](int lo, int hi) {
    if (hi - lo == 1) {
      s += "leaf " + std::to_string(2 + lo) + "\n";
      return;
    }
    const int mid = (lo + hi) / 2;
    const std::string right = "b" + std::to_string(label++);
    static const char* const kTests[] = {"stroke.A 0x10", "seg.0 0x10", "stroke.C 0x20", "short.0 0x10",
                                         "segp.2 0x10"};
    s += std::string(kTests[label % 5]) + " " + right + "\n";
    node(lo, mid);
    s += right + ":\n";
    node(mid, hi);
  };
  node(0, static_cast<int>(codes.size()));
  for (size_t i = 0; i < codes.size(); ++i) s += "row " + std::to_string(2 + i) + ": " + std::to_string(codes[i]) + "\n";
  return s;
}

}  // namespace gctest
