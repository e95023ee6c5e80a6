// Fuzz target: any bytes through the result text parser, and whatever it
// accepts through both writers and the editing members.
//  - A text the parser accepted is written so that it parses again, and a
//    second rewrite gives the same text.
//  - An edit of each field followed by its undo leaves the field's
//    characters as they were read.
//  - Skipped elements end alike whether their closing tags are looked up
//    or scanned for.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "OCX/RRLIB/RcgResult.h"

namespace {

std::string chars_text(CRRField& field) {
  String out;
  for (int i = 0; i <= field.GetChars()->GetTail(); ++i) {
    if (CRRChar* ch = field.GetChars()->GetAt(i)) ch->WriteString(&out);
  }
  return std::string(static_cast<const char*>(out), out.GetLength());
}

void edit_and_undo(CRcgResult& result) {
  for (int p = 0; p <= result.m_pages.GetTail(); ++p) {
    CRRPage* page = result.m_pages.GetAt(p);
    (void)page->GetStatus();
    for (int f = 0; f <= page->m_fields.GetTail(); ++f) {
      CRRField* field = page->m_fields.GetAt(f);
      String text;
      field->GetText(&text);
      const std::string before = chars_text(*field);
      const long count = field->GetCount();
      if (field->ChangeString(0, count > 0 ? 1 : 0, "a\x88\x9F") == 0) {
        int position, length;
        field->Undo(&position, &length);
        if (chars_text(*field) != before) std::abort();
      }
    }
  }
}

std::string rewrite(const char* text, long* code) {
  CRcgResult result;
  short line = 0, column = 0;
  *code = result.Analyze(text, &line, &column);
  // The packed marker gives an empty result, whose text (a document without
  // pages) is not a result text that reads back.
  if (*code != 0 || result.GetInputFormat() != 2) return std::string();
  Bstring packed;
  result.WriteStream(&packed);
  String out;
  result.WriteString(&out);
  // After the writing: an undo recomputes a field's status, which the
  // comparison of the two texts must not see.
  edit_and_undo(result);
  return std::string(static_cast<const char*>(out), out.GetLength());
}

}  // namespace

// A text that starts with CLASS is read by the root as one page read from
// its start (up to a "</PAGE>"): the root looks closing tags of skipped
// elements up in its index, a page read alone scans for them. Both must end
// alike.
void compare_with_scanning(const std::string& text) {
  if (text.compare(0, 6, "<CLASS") != 0) return;
  CRcgResult root;
  short root_line = 0, root_column = 0;
  const long root_code = root.Analyze(text.c_str(), &root_line, &root_column);
  CRRPage page("");
  const char* cursor = text.c_str();
  short line = 1, column = 1;
  const long code = page.Analyze(&cursor, &line, &column, 0);
  // A "</PAGE>" ends the page before the end of the text; the root reads on.
  if (code == 0 && cursor[1] != 0) return;
  if (root_code != code || root_line != line || root_column != column) std::abort();
  if (root.m_pages.GetTail() != 0) std::abort();
  String a, b;
  root.m_pages.GetAt(0)->WriteString(&a);
  page.WriteString(&b);
  if (std::strcmp(a, b) != 0) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // the parser stops at a zero byte
  compare_with_scanning(text.c_str());
  long code = 0;
  const std::string once = rewrite(text.c_str(), &code);
  if (code != 0 || once.empty()) return 0;
  long again = 0;
  const std::string twice = rewrite(once.c_str(), &again);
  if (again != 0 || twice != once) std::abort();  // a written text that does not read back the same
  return 0;
}
