// The keyword tables of the result text and the character helpers that the
// parser, the writers and the editing members share.
#include <cstring>

#include "rr_internal.h"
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

namespace {
// Full-width forms of 0x20..0x7E and of the half-width katakana 0xA1..0xDF.
constexpr uint16_t kAsciiWide[95] = {
    0x8140, 0x8149, 0x8168, 0x8194, 0x8190, 0x8193, 0x8195, 0x8166, 0x8169, 0x816A, 0x8196, 0x817B,
    0x8143, 0x817C, 0x8144, 0x815E, 0x824F, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256,
    0x8257, 0x8258, 0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148, 0x8197, 0x8260, 0x8261, 0x8262,
    0x8263, 0x8264, 0x8265, 0x8266, 0x8267, 0x8268, 0x8269, 0x826A, 0x826B, 0x826C, 0x826D, 0x826E,
    0x826F, 0x8270, 0x8271, 0x8272, 0x8273, 0x8274, 0x8275, 0x8276, 0x8277, 0x8278, 0x8279, 0x816D,
    0x818F, 0x816E, 0x814F, 0x8151, 0x814D, 0x8281, 0x8282, 0x8283, 0x8284, 0x8285, 0x8286, 0x8287,
    0x8288, 0x8289, 0x828A, 0x828B, 0x828C, 0x828D, 0x828E, 0x828F, 0x8290, 0x8291, 0x8292, 0x8293,
    0x8294, 0x8295, 0x8296, 0x8297, 0x8298, 0x8299, 0x829A, 0x816F, 0x8162, 0x8170, 0x8150};
constexpr uint16_t kKanaWide[63] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8383,
    0x8385, 0x8387, 0x8362, 0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A, 0x834C, 0x834E,
    0x8350, 0x8352, 0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E, 0x8360, 0x8363, 0x8365, 0x8367,
    0x8369, 0x836A, 0x836B, 0x836C, 0x836D, 0x836E, 0x8371, 0x8374, 0x8377, 0x837A, 0x837D, 0x837E,
    0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389, 0x838A, 0x838B, 0x838C, 0x838D, 0x838F,
    0x8393, 0x814A, 0x814B};
}  // namespace

uint16_t mbbtombc(uint8_t byte) {
  if (byte >= 0x20 && byte <= 0x7E) return kAsciiWide[byte - 0x20];
  if (byte >= 0xA1 && byte <= 0xDF) return kKanaWide[byte - 0xA1];
  return 0;
}

}  // namespace rrlib
