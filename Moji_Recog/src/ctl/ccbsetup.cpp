// Character control block set-up and the small lookups beside it: the
// character-code table, the code-to-kind tables, the class records and the
// dictionary-feature flag, and the split of voiced kana.
//
// Every read of a dictionary member here is checked against the member's
// real size in the context.
#include <cstring>

#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/glyphcore_helpers.h"

namespace glyphcore {
namespace {

// Indices into the context's member map used for the size checks.
constexpr int kSlotB1 = 0;
constexpr int kSlotA5 = 5;
// CCBs added before and after the field's positions when the built-in printed cutter applies.
constexpr int kExtraEachSide = 2;

// Bytes of a member's payload (its real size less the 32-byte header).
size_t payload_size(const DIC_LIST* dic, int slot) {
  const uint32_t size = dic->map[slot].size;
  // A member no larger than its header reads as 0 bytes, so it fails every later size check.
  return size > kDicHeaderSize ? size - kDicHeaderSize : 0;
}

// Clears the two low bits; the kind_flags bits above bit 7 are also dropped.
uint32_t kind_of(uint32_t kind_word) { return kind_word & 0xFC; }

// Whether the printed-ANK field is cut by the built-in printed cutter.
bool builtin_printed_cut(const FLDFMT& f) {
  if (f.cut_flags & 0x0100) return false;  // TYPECUTR
  if (f.cut_flags & 0x0080) return false;  // cut by the handwritten cutter
  if (f.rcg_flags & 0x0004) return false;  // jikan
  if (f.cut_state & 0x80) return false;    // already cut
  // Only selectors 0, 0x04 and 0x1C pass; with printed_font_selector this accepts font bits 0x00,
  // 0x04, 0x08, 0x0C and 0x1C.
  const uint16_t font = printed_font_selector(f.cut_flags);
  return font == 0 || font == 0x04 || font == 0x1C;
}

// The OR of the kind bits of the characters of a restriction string; a
// voiced kana adds the bits of its base kana and of its mark.
uint16_t restriction_kinds(const uint8_t* text, uint32_t kind, const DIC_LIST* dic) {
  const uint8_t* table = moji_kind_table(kind, dic);
  // Kinds without bit 0x20 have no table and contribute no bits.
  if (table == nullptr) return 0;
  uint16_t bits = 0;
  for (const uint8_t* p = text; *p != 0; ++p) {
    uint8_t base = 0, mark = 0;
    if (split_dakhan(*p, &base, &mark)) {
      bits |= table[base] | table[mark];
    } else {
      bits |= table[*p];
    }
  }
  return bits;
}

// What the field (or a per-character definition) gives a run of CCBs.
struct Setting {
  uint16_t category;
  uint16_t value36;
  uint16_t char_flags;
  uint16_t dic_flag;
  float threshold;
  float margin;
  uint16_t class_word14;
};

Setting make_setting(const FLDFMT& f, DIC_LIST* dic, uint16_t category, uint16_t value36,
                     uint16_t char_flags) {
  Setting s{category, value36, char_flags, 0, 0.0f, 0.0f, 0};
  const uint32_t kind_word = f.kind | (f.kind_flags << 8);
  // Kinds with bit 0x10 key the dictionary flag on value36 in the high half and the category in
  // the low half.
  const uint32_t full = (kind_of(kind_word) & 0x10) ? (static_cast<uint32_t>(value36) << 16) | category
                                                    : category;
  s.dic_flag = ccb_dic_flag(kind_word, full, f.cut_flags, dic);
  // Only kind 0xA0 reads a class record (selector 0); other kinds keep a zero threshold, margin
  // and word 14.
  if (kind_of(kind_word) == 0xA0) {
    if (const uint8_t* rec = class_record_lookup(category, dic, 0)) {
      const DicClassRecord r = dic_class_record_read(rec);
      s.threshold = r.threshold;
      s.margin = r.margin;
      s.class_word14 = r.word14;
    }
  }
  return s;
}

}  // namespace

uint16_t printed_font_selector(uint16_t cut_flags) {
  // Bits 2 to 4 of cut_flags; 0x1C is kept, any other value loses bit 3, so 0x08 becomes 0, 0x0C
  // becomes 0x04 and 0x18 becomes 0x10.
  const uint16_t font = cut_flags & 0x1C;
  return font == 0x1C ? font : static_cast<uint16_t>(font & ~0x08);
}

const uint8_t* moji_code_table(const DIC_LIST* dic) {
  // The context's B1 member is used only if its payload holds the whole code table; otherwise the
  // built-in table is used.
  if (dic != nullptr && dic->b1 != nullptr && payload_size(dic, kSlotB1) >= kCodeTableSize)
    return dic->b1;
  return ndfltcst.data();
}

}  // namespace glyphcore

extern "C" {

GLYPHCORE_API const uint8_t* moji_kind_table(uint32_t kind, const DIC_LIST* dic) {
  if ((kind & 0x20) == 0) return nullptr;
  const uint8_t* table = glyphcore::moji_code_table(dic);
  // Bit 0x80 of the kind selects the handwritten section of the code table, and its absence
  // selects the printed one.
  return table + ((kind & 0x80) ? glyphcore::kCodeHandKinds : glyphcore::kCodePrintKinds);
}

GLYPHCORE_API const uint8_t* class_record_lookup(uint32_t category, const DIC_LIST* dic,
                                                 uint32_t selector) {
  using namespace glyphcore;
  if (dic == nullptr || dic->a5 == nullptr) return nullptr;
  const uint8_t* base = dic->a5;
  const size_t size = payload_size(dic, kSlotA5);
  // The records need the valid flag and a payload that reaches kClassRecordsBase.
  if (size < kClassRecordsBase || (le16(base + kClassRecordsFlags) & kClassRecordsValid) == 0) return nullptr;
  const size_t count = le16(base + kClassRecordsCount);
  for (size_t i = 0; i < count; ++i) {
    const size_t at = kClassRecordsBase + i * kClassRecord;
    // The scan stops at the end of the payload or at kClassRecordsEnd, even when the stored count
    // says more.
    if (at + kClassRecord > size || at + kClassRecord > kClassRecordsEnd) break;
    const uint8_t* rec = base + at;
    const DicClassRecord r = dic_class_record_read(rec);
    if (r.key != category) continue;
    // Selector 0 accepts pass 0 or 1, while any other selector needs that exact pass; the first
    // match is returned.
    if (selector == 0 ? r.pass < 2 : r.pass == selector) return rec;
  }
  return nullptr;
}

GLYPHCORE_API const uint8_t* ccb_class_record(const CCB* ccb) {
  if (ccb == nullptr || (ccb->kind & 0xFC) != 0xA0) return nullptr;
  return class_record_lookup(ccb->category, ccb->dic, ccb->pass);
}

GLYPHCORE_API uint16_t ccb_dic_flag(uint32_t kind, uint32_t category, uint32_t cut_flags,
                                    const DIC_LIST* dic) {
  switch (kind & 0xFC) {
    case 0x50:
    case 0x90:
      return glyphcore::kModeDictionary;
    case 0x60:
      // Kind 0x60 reads the dictionary only when all three font bits (0x1C) are set.
      return (cut_flags & 0x1C) == 0x1C ? glyphcore::kModeDictionary : 0;
    case 0xA0: {
      // Kind 0xA0 also needs members A3, A4 and A5, and then bit 0 of the category's record flags.
      if (dic == nullptr || dic->a3 == nullptr || dic->a4 == nullptr || dic->a5 == nullptr) return 0;
      const uint8_t* rec = class_record_lookup(category & 0xFFFF, dic, 0);
      return (rec != nullptr && (glyphcore::dic_class_record_read(rec).flags & 0x01) != 0)
                 ? glyphcore::kModeDictionary
                 : 0;
    }
    default:
      return 0;
  }
}

GLYPHCORE_API int split_dakhan(uint8_t code, uint8_t* base, uint8_t* mark) {
  const auto& table = glyphcore::fldedt_dakhan;
  // The table's first 26 entries are voiced codes, and entry 26 + i is the base of entry i; code 0
  // never matches.
  for (int i = 0; i < 26; ++i) {
    if (table[i] != code || code == 0) continue;
    if (base != nullptr) *base = table[26 + i];
    // The mark is 0xBF or 0xBE, chosen by bit 0x10 of the code's fldedt_ebcdic entry.
    if (mark != nullptr) *mark = (glyphcore::fldedt_ebcdic[code] & 0x10) ? 0xBF : 0xBE;
    return 1;
  }
  return 0;
}

GLYPHCORE_API uint16_t ccb_convert_dots(int axis, uint16_t dots, const IMGDESC* image) {
  if (image == nullptr) return 0;
  uint8_t row[glyphcore::kParamRowSize];
  // The value goes through a parameter row that init_paratbl converts at the image's resolutions;
  // the answer is read back from byte 18.
  glyphcore::store_row(row, glyphcore::dots240(static_cast<char>(axis), dots));
  init_paratbl(row, sizeof row, image->x_resolution, image->y_resolution);
  return glyphcore::le16(row + 18);
}

GLYPHCORE_API uint32_t setup_ccb(CCB* first, FLDFMT* field, DIC_LIST* dic, int mode,
                                 uint16_t* extra) {
  using namespace glyphcore;
  // Cleared first, so every early return reports no extra positions.
  if (extra != nullptr) *extra = 0;
  if (first == nullptr || field == nullptr) return 0;
  const FLDFMT& f = *field;
  if (f.positions > kFieldPositionLimit) return 0;
  const uint32_t kind_word = f.kind | (f.kind_flags << 8);
  const uint32_t kind = kind_of(kind_word);

  // 1. Category, and the restriction. A two-byte kind's category is the
  // pair of both words, so a second word alone is a category too.
  uint16_t category = f.category;
  uint16_t restricted = 0;
  // For a two-byte kind, a second category word alone counts as a category, so the restriction
  // string is then ignored.
  const bool no_category = category == 0 && ((kind & 0x10) == 0 || f.category2 == 0);
  if (no_category && f.restriction != nullptr) {
    restricted = kModeRestricted;
    // Without kind bit 0x20 the category stays 0, but the CCBs are still marked restricted.
    if (kind & 0x20) category = restriction_kinds(f.restriction, kind_word, dic);
  }

  // 2. By kind.
  uint32_t n = f.positions;
  uint16_t engine = 0;
  int side = 0;
  switch (kind) {
    case 0x60:
      engine = 0x30;
      // Extra positions exist only for kind 0x60 in mode 0 when the built-in cutter applies.
      if (mode == 0 && builtin_printed_cut(f)) side = kExtraEachSide;
      break;
    case 0x90:
      engine = 0x40;
      break;
    case 0xA0:
      engine = 0x30;
      break;
    default:
      break;
  }
  // For example, 10 positions with side 2 give 14 CCBs, numbered 1 to 14; the caller's array must
  // hold n of them.
  n += 2 * side;

  // 3. Size limits at the page resolution.
  const uint16_t size_w = f.size_width ? ccb_convert_dots('X', f.size_width, f.image) : 0;
  const uint16_t size_h = f.size_height ? ccb_convert_dots('Y', f.size_height, f.image) : 0;

  // 4. Mode bits.
  uint16_t mode_bits = 0;
  if (kind == 0xA0 && (f.options & 0x0002)) mode_bits |= 0x0001;
  if (f.mode_flags & 0x01) mode_bits |= 0x0002;
  if (Vesk_Moji_Recog_Key & kKeyCcbSetupFlag) mode_bits |= 0x1000;

  // 5, 6. Clear and fill.
  std::memset(static_cast<void*>(first), 0, n * sizeof(CCB));
  const Setting field_setting = make_setting(f, dic, category, f.category2, f.char_flags);
  const FLDCHRDEF* def = (f.chardefs != nullptr && f.chardef_count != 0) ? f.chardefs : nullptr;
  uint32_t def_index = 0;
  uint32_t def_left = 0;
  Setting def_setting = field_setting;
  const uint16_t* values = f.ccb_values;
  for (uint32_t i = 0; i < n; ++i) {
    CCB& c = first[i];
    Setting s = field_setting;
    if (def != nullptr) {
      // Definitions are used in order, each covering its repeat count; once they run out, the
      // remaining CCBs take the field's setting.
      while (def_left == 0 && def_index < f.chardef_count) {
        const FLDCHRDEF& d = def[def_index++];
        // The first definition also covers the leading extra positions,
        // the last one the trailing ones.
        def_left = d.repeat + (def_index == 1 ? side : 0) + (def_index == f.chardef_count ? side : 0);
        def_setting = make_setting(f, dic, d.category, d.value36, d.flags42);
      }
      if (def_left > 0) {
        s = def_setting;
        --def_left;
      }
    }
    c.mode = static_cast<uint16_t>(restricted | s.dic_flag);
    c.field_no = f.field_no;
    c.classread = (f.options & 0x0800) ? 1 : 0;
    if (f.image != nullptr) {
      c.origin_x = f.image->cut_left;
      c.origin_y = f.image->cut_top;
    }
    c.value36 = s.value36;
    c.kind = static_cast<uint16_t>(kind_word);
    c.cut_flags = f.cut_flags;
    c.rcg_flags = f.rcg_flags;
    c.position = static_cast<uint16_t>(i + 1);
    c.category = s.category;
    c.char_flags = s.char_flags;
    c.mode_bits = mode_bits;
    c.value46 = f.value46;
    c.font_code = f.font_code;
    c.value30 = f.value60;
    c.alt_selector = f.alt_selector;
    c.value204 = f.value204;
    c.size_width = size_w;
    c.size_height = size_h;
    c.engine = engine;
    c.strictness = f.strictness;
    // The low byte of the probed processor level.
    c.cpu_level = static_cast<uint16_t>(Vesk_Moji_CPU_Info & 0xFF);
    c.dic = dic;
    c.restriction = f.restriction;
    if (kind == 0x90) {
      c.restrict_word1 = f.restrict_word1;
      c.restrict_word2 = f.restrict_word2;
    }
    if (kind == 0xA0) {
      c.threshold = s.threshold;
      c.margin = s.margin;
      c.class_word14 = s.class_word14;
    }
    // Values are taken one per CCB until a zero value; after that, value94 stays at the 0 left by
    // the memset.
    if (values != nullptr && *values != 0) c.value94 = *values++;
  }

  // 7. Marks of the last and the extra positions.
  if (n > 0) first[n - 1].state |= kCcbLastOfField;
  if (side > 0) {
    // The first and last side CCBs are marked as extra positions.
    for (int k = 0; k < side; ++k) {
      first[k].state |= kCcbExtraPosition;
      first[n - 1 - k].state |= kCcbExtraPosition;
    }
  }
  if (extra != nullptr) *extra = static_cast<uint16_t>(side);
  return n;
}

}  // extern "C"
