// What the recogniser's tests hand it: a recognition context with the
// indexes and parameter area it checks and dynamic dictionaries of given
// kinds, a block with its own work area and trace buffer, and the ring's
// codes read back.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/handoff.h"

namespace crtest {

// A scripted classifier's answer: the scripted codes that `codes` lists
// (every one when it is null), then the listed codes the script left out
// that `known` accepts, at most `wanted`, each as its row; the list ends
// with the no-candidate row when it is short.
template <class Known, class RowOf>
uint32_t scripted_answer(const std::vector<uint16_t>& script, const uint16_t* codes, uint32_t wanted, CCB_CAND* out,
                         Known known, RowOf row_of) {
  std::vector<uint16_t> result;
  const auto listed = [&](uint16_t c) {
    if (codes == nullptr) return true;
    for (const uint16_t* p = codes; *p != 0; ++p)
      if (*p == c) return true;
    return false;
  };
  for (uint16_t c : script)
    if (listed(c)) result.push_back(c);
  if (codes != nullptr)
    for (const uint16_t* p = codes; *p != 0; ++p)
      if (known(*p) && std::find(result.begin(), result.end(), *p) == result.end()) result.push_back(*p);
  uint32_t n = 0;
  for (; n < result.size() && n < wanted; ++n) out[n] = {row_of(result[n]), static_cast<float>(50 + n)};
  if (n < wanted) out[n] = {kNoCandidateRow, 0.0f};
  return n;
}

// A dictionary image: the kind at bytes 2-3, the stated size at 4-7 (both
// big-endian), zeros after, `size` bytes in all.
std::vector<uint8_t> image(uint16_t kind, uint32_t size, uint32_t stated);

// An open context whose dynamic slots hold the given images in order.
struct Context {
  std::unique_ptr<DIC_LIST> dic;
  std::vector<std::vector<uint8_t>> images;
  explicit Context(std::vector<std::vector<uint8_t>> dynamic);
};

// A block over a context with the caller-owned areas sized as the
// recognition library passes them.
struct Block {
  HKANJI_DYNAMIC_BLOCK block{};
  std::vector<uint8_t> work, trace;
  std::vector<HKANJI_CHAR> postal;
  Block(DIC_LIST* dic, uint32_t kinds);
  // Codes of the trace ring in the order written.
  std::vector<uint32_t> codes() const;
};

std::string hex(uint32_t v);

}  // namespace crtest
