/*
 * Turns a generated page of fields into form-definition text, and parses such text into a
 * CTBFMT_HEAD. field_form_text takes each field's rectangle and column count from page.made and
 * its attribute, rectangle type and categories from the matching PageField, then gives every line
 * a CR LF ending; form_from_text hands the text to head_Text_search and reports a refusal through
 * the error list.
 */
#include "control/APIs/tests/fieldform.h"

#include <cstring>

namespace pgtest {

namespace {
// Joins the names of the set bits with colons in the fixed order KAT, ALP, NUM, SYM, HYP, so 0x14
// gives "KAT:NUM"; other bits are ignored, and a value with none of these bits gives "NUM".
std::string category_text(uint16_t category) {
  std::string s;
  const std::pair<uint16_t, const char*> names[] = {{0x10, "KAT"}, {0x8, "ALP"}, {0x4, "NUM"}, {0x2, "SYM"},
                                                    {0x1, "HYP"}};
  for (const auto& [bit, name] : names)
    if (category & bit) s += (s.empty() ? "" : ":") + std::string(name);
  return s.empty() ? "NUM" : s;
}
}  // namespace

// Walks page.records by index and reads page.made and fields at the same index, so both must hold
// at least as many entries.
std::string field_form_text(const gctest::FieldPage& page, const std::vector<gctest::PageField>& fields,
                            const std::vector<int>& noise) {
  std::string t = "<FMT_VER VER=3>\n<FMT_UNIT X=" + std::to_string(page.dpi) + " Y=" + std::to_string(page.dpi) +
                  ">\n<IMG SRC=\"r.tif\">\n<SHEET SRC=\"r.skl\">\n<FMT_BODY TITLE=\"r\">\n";
  for (size_t i = 0; i < page.records.size(); ++i) {
    const FLDFMT& r = page.made[i];
    const gctest::FieldRecordSpec& spec = fields[i].record;
    std::string nr;
    // NR is written only for a non-negative entry; a shorter noise list or a negative entry leaves
    // the definition's default.
    if (i < noise.size() && noise[i] >= 0) {
      nr = " NR=";
      nr += std::to_string(noise[i]);
    }
    t += "<FIELD NAME=\"F" + std::to_string(i) + "\" SEQ=" + std::to_string(i + 1) +
         " TYPE=RECOG RCG_TYPE=" + spec.attribute + " CAT=" + category_text(spec.category) + ">\n";
    // U and L come from corner 0, D from corner 1 and R from corner 2.
    t += "<RECT U=" + std::to_string(r.corners[0].y) + " D=" + std::to_string(r.corners[1].y) +
         " L=" + std::to_string(r.corners[0].x) + " R=" + std::to_string(r.corners[2].x) +
         nr +
         " TYPE=" + spec.rect_type +
         " COLS=" + std::to_string(r.positions) + ">\n</RECT>\n</FIELD>\n";
  }
  // Puts a CR in front of each LF; the text built above holds no CR of its own.
  std::string crlf;
  for (char c : t) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

// On a nonzero answer from head_Text_search, returns null and fills why from head_Make_ErrList(0);
// the text is parsed as given, so it must already have CR LF line ends.
std::unique_ptr<CTBFMT_HEAD> form_from_text(const std::string& text, std::string& why) {
  auto head = std::make_unique<CTBFMT_HEAD>();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  if (head->head_Text_search(p, p + text.size()) != 0) {
    why = head->head_Make_ErrList(0);
    return nullptr;
  }
  return head;
}

}  // namespace pgtest
