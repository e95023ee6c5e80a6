// The control logic over a generated field, driven by random keys, typed
// bytes, pastes, input-method characters, clicks and undo: after every step
// the edit text is the field's text (which is full-width throughout), so
// nothing the operator does leaves the screen and the result apart.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "OCX/CharEdit/charedit_logic.h"
#include "OCX/RRLIB/RcgResult.h"

namespace {

using namespace charfix;

struct Host : CharEditHost {
  CRRField* field = nullptr;
  std::string clipboard;
  CRRField* Field() override { return field; }
  bool EditHasFocus() override { return true; }
  bool EditAllowed() override { return true; }
  bool CandidateOn() override { return true; }
  void ClearLastFocus() override {}
  void FireKeyDown(short, short) override {}
  void FireKeyPress(short&) override {}
  void FireChange() override {}
  void SelectNextField() override {}
  void SetImageCursor(const RECT&, const RECT*) override {}
  std::string ClipboardText() override { return clipboard; }
  void SetClipboardText(const std::string& t) override { clipboard = t; }
  void Redraw() override {}
};

// A field of `count` characters, every third one rejected.
std::string field_text(int count) {
  std::string t = "<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\n<CLASS LABEL=\"L\" SID=\"0001\">\n";
  t += "<FIELD NAME=\"F\" SEQ=1 TYPE=RECOG STATUS=REJECT L=1 R=900 U=1 D=50>\n<POST CHK=\"\" MUKO=TRUE></POST>\n";
  for (int i = 0; i < count; ++i) {
    t += std::string("<CHAR L=1 R=9 U=1 D=9 STATUS=") + (i % 3 == 1 ? "REJECT" : "OK") +
         " CODE=S_JIS> [\x82" + static_cast<char>(0x60 + i % 26) + "]10[\x82" + static_cast<char>(0x81 + i % 26) +
         "]20</CHAR>\n";
  }
  t += "</FIELD>\n";
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  CRcgResult result;
  short line, column;
  const std::string text = field_text(data[0] % 8);
  if (result.Analyze(text.c_str(), &line, &column) != 0) __builtin_trap();
  Host host;
  host.field = result.m_pages.GetAt(0)->m_fields.GetAt(0);
  CharEditLogic logic(&host);
  logic.Reload();
  overwrite_mode() = 1;
  for (size_t i = 1; i + 1 < size; i += 2) {
    const uint8_t op = data[i], arg = data[i + 1];
    switch (op % 10) {
      case 0: logic.KeyDown(VK_END + arg % 6, arg & 1); break;  // End .. Down
      case 1: logic.KeyDown(VK_DELETE, 0); break;
      case 2: logic.KeyDown(VK_BACK, 0); logic.Char(8); break;
      case 3: logic.KeyDown(VK_INSERT, 0); break;
      case 4: logic.Char(arg); break;
      case 5: logic.ImeChar(0x8800u + arg); break;
      case 6: {
        // The pasted bytes start at the argument and stop at the input's end.
        const size_t n = std::min<size_t>(arg % 4, size - (i + 1));
        host.clipboard.assign(reinterpret_cast<const char*>(data + i + 1), n);
        logic.Char(22);
        break;
      }
      case 7: logic.Char(26); break;
      case 8: logic.Click(arg % 40, (arg & 0x80) != 0); break;
      default: {
        const std::vector<unsigned> menu = logic.CandidateMenu();
        if (!menu.empty()) logic.ApplyCandidate(arg % 3);
        break;
      }
    }
    String now;
    host.field->GetText(&now);
    if (logic.Edit().Text() != std::string(now)) __builtin_trap();
  }
  overwrite_mode() = 1;
  return 0;
}
