// The keyword tables of the result text and the character helpers that the
// parser, the writers and the editing members share.
#include <cstring>

#include "OCX/RRLIB/rr_internal.h"
#include "platform/text.h"

namespace rrlib {

const STRSET kTopTags[] = {{"DOCUMENT", 1}, {"CLASS", 0x12}, {"PAGE", 2}, {nullptr, 0}};
const STRSET kPageTags[] = {{"FIELD", 0x14}, {"AI", 0x11}, {"PAGE", 2}, {"CLASS", 0x12}, {nullptr, 0}};
const STRSET kFieldTags[] = {{"CHAR", 0x21}, {"MARK", 0x22}, {"POST", 0x24}, {nullptr, 0}};
const STRSET kPackedMarker[] = {{"PACKEDRR", 1}, {nullptr, 0}};
const STRSET kDocType[] = {{"OPALITH-PAGE", 1}, {nullptr, 0}};
const STRSET kAiType[] = {{"ADDRESS", 0x10}, {"NAME", 0x2}, {"PERSONAL", 0x20}, {nullptr, 0}};
const STRSET kFieldType[] = {{"RECOG", 1}, {"MARK", 2}, {"IMAGE", 4}, {nullptr, 0}};
const STRSET kImgType[] = {{"XY2", 1}, {"XY4", 2}, {"BMP", 4}, {"TIFF", 8}, {nullptr, 0}};
const STRSET kMarkType[] = {{"CHECK", 1}, {"ROUND", 2}, {nullptr, 0}};
const STRSET kIdType[] = {{"SID", 0x80}, {nullptr, 0}};
const STRSET kStatus[] = {{"OK", 0}, {"LOGERR", 2}, {"REJECT", 1}, {nullptr, 0}};
const STRSET kCodeSet[] = {{"JIS8", 1}, {"S_JIS", 0x20}, {nullptr, 0}};
// IKJ and ISA are written by the page recognition library; they have no bit
// among the review side's categories, so they keep the page writer's bits,
// which GetCatFlag does not count as known.
const STRSET kCategory[] = {{"ALP", 0x8},      {"NUM", 0x4},       {"KAT", 0x10},     {"SYM", 0x2},
                            {"HYP", 0x1},      {"ADR", 0x8000},    {"AD1", 0x4000},   {"ADK", 0x100000},
                            {"ADB", 0x80000},  {"NAM", 0x400},     {"NM1", 0x200},    {"NM2", 0x100},
                            {"HIR", 0x20},     {"IKJ", 0x80000000}, {"ISA", 0x10000000}, {"[", 0},
                            {nullptr, 0}};
const STRSET kMuko[] = {{"TRUE", static_cast<uint32_t>(-1)}, {"FALSE", 1}, {nullptr, 0}};
const STRSET kMarkContent[] = {{"CHECKED", 1}, {nullptr, 0}};
const STRSET kIdSystem[] = {{"ASSUMED", 1}, {nullptr, 0}};

const STRSET* keyword_for(const STRSET* set, uint32_t value) {
  for (const STRSET* row = set; row->str != nullptr; ++row) {
    if ((row->value & value) != 0) return row;
  }
  return nullptr;
}

uint32_t written_value(const STRSET* set, uint32_t value) {
  const STRSET* row = keyword_for(set, value);
  return row != nullptr ? row->value : 0;
}

bool quotable(const char* text) {
  if (text == nullptr) return true;
  size_t n = 0;
  for (const auto* p = reinterpret_cast<const uint8_t*>(text); *p != 0; ++p, ++n) {
    if (n >= kMaxQuoted || *p == '"' || is_control(*p)) return false;
  }
  return true;
}

bool bracketable(const char* text) {
  if (text == nullptr) return true;
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  const size_t n = std::strlen(text);
  if (n > kMaxQuoted) return false;
  for (size_t i = 0; i < n; ++i) {
    if (is_control(p[i])) return false;
    if (plat::sjis_lead(p[i])) {
      if (i + 1 >= n || is_control(p[i + 1])) return false;  // the lead byte takes its trail byte
      ++i;
      continue;
    }
    if (p[i] == ']') return false;
  }
  return true;
}

}  // namespace rrlib
