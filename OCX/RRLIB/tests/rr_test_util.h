// Helpers of the result library's tests: parsing a text, reading fixtures,
// and a field's full state as bytes for before/after comparisons.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OCX/RRLIB/RcgResult.h"
#include "platform/console.h"
#include "testkit/golden.h"

namespace rrtest {

// The trace console's lines while it lives (message boxes go there).
struct Console {
  Console() {
    plat::console_set_sink([this](const std::string& t) { text += t; });
    opened = plat::console_attach();
  }
  ~Console() {
    if (opened) plat::console_detach();
    plat::console_set_sink(nullptr);
  }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  bool opened = false;
  std::string text;
};

// An environment variable set for the scope's length (QUORREL_LIB_DIR to
// a folder of test libraries, QUORREL_STATE elsewhere), then put back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

struct Parsed {
  long code = 0;
  short line = 0;
  short column = 0;
};

inline Parsed parse(CRcgResult& result, const std::string& text) {
  Parsed p;
  p.code = result.Analyze(text.c_str(), &p.line, &p.column);
  return p;
}

inline std::string fixture(const std::string& path) {
  const std::vector<uint8_t> bytes = testkit::read_bytes(path);
  return std::string(bytes.begin(), bytes.end());
}

inline std::string write_text(CRcgResult& result) {
  String out;
  EXPECT_EQ(result.WriteString(&out), 0);
  return std::string(static_cast<const char*>(out), out.GetLength());
}

inline std::string write_packed(CRcgResult& result) {
  Bstring out;
  EXPECT_EQ(result.WriteStream(&out), 0);
  return std::string(reinterpret_cast<const char*>(out.GetString()), out.GetLength());
}

// Everything a character holds, as text, so that two states compare byte
// for byte.
inline std::string char_state(const CRRChar& ch) {
  XY2 xy;
  ch.GetXy2(&xy);
  std::string s = std::to_string(xy.l) + "," + std::to_string(xy.r) + "," + std::to_string(xy.u) + "," +
                  std::to_string(xy.d) + " code=" + std::to_string(ch.GetCode()) +
                  " st=" + std::to_string(ch.GetStatus()) + " cat=" + std::to_string(ch.GetCatFlag()) + "[" +
                  static_cast<const char*>(*ch.GetCatStr()) + "] c=";
  for (int i = 0; i < ch.GetCandCount(); ++i) {
    s += std::to_string(ch.GetCandAt(i)) + "/" + std::to_string(static_cast<uint16_t>(ch.GetDiffAt(i))) + " ";
  }
  return s;
}

inline std::string field_state(CRRField& field) {
  std::string s = "count=" + std::to_string(field.GetCount()) + " status=" + std::to_string(field.GetStatus()) + "\n";
  IndexedTable<CRRChar>* chars = field.GetChars();
  s += "tail=" + std::to_string(chars->GetTail()) + "\n";
  for (int i = 0; i <= chars->GetTail(); ++i) {
    const CRRChar* ch = chars->GetAt(i);
    s += ch ? char_state(*ch) : std::string("(null)");
    s += "\n";
  }
  String text;
  field.GetText(&text);
  s += std::string("text=") + static_cast<const char*>(text);
  return s;
}

// A result holding one RECOG field whose characters carry the given
// candidate lists (Shift-JIS two-byte candidates, as written in a text).
inline std::string recog_text(const std::vector<std::string>& chars, const char* status = "OK") {
  std::string t = "<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\n<CLASS LABEL=\"L\">\n";
  t += std::string("<FIELD NAME=\"F\" SEQ=1 TYPE=RECOG STATUS=") + status + " L=1 R=500 U=1 D=50>\n";
  int x = 1;
  for (const std::string& c : chars) {
    t += "<CHAR L=" + std::to_string(x) + " R=" + std::to_string(x + 9) + " U=1 D=50 " + c + "</CHAR>\n";
    x += 10;
  }
  t += "</FIELD>\n";
  return t;
}

}  // namespace rrtest
