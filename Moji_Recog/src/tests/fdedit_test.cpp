// The field result edit over CCBs built here: one table of the edit rules,
// the failure codes, the output codes, the result boxes, the compact form
// and the all-reject writer.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/fdedit/fdedit.h"
#include "Moji_Recog/src/glyphcore.h"
#include "control/common/code_tables.h"
#include "platform/bitimage.h"
#include "platform/bytes.h"

namespace {

using namespace glyphcore;

// One output record as the test reads it back.
struct Rec {
  // First byte of each output record. In the expectations, 0 marks an accepted position, 1 comes
  // with the 0x40 code that the case names call a space, and 2 with no codes is the rejected form.
  uint8_t flags;
  // Set to 0x80 only on the extra record that follows a voiced kana split in output mode 'A'.
  // Every other expectation leaves it 0.
  uint8_t continued;
  // Holds only the non-zero candidate codes, in slot order. records() drops the empty slots.
  std::vector<uint16_t> codes;
  // Defaulted equality lets EXPECT_EQ compare whole record vectors, and show() prints them when a
  // case fails.
  bool operator==(const Rec&) const = default;
};
// Renders each record as "{flags,continued: codes in hex} ". For example, {0,0,{0xF1,0xF7}}
// becomes "{0,0: F1 F7} ". Failure messages use it to show the actual output.
std::string show(const std::vector<Rec>& v) {
  std::string s;
  // 16 bytes covers the longest piece: "{255,255:" is 9 characters plus the terminator, and "
  // FFFF" is 5.
  char b[16];
  for (const Rec& r : v) {
    std::snprintf(b, sizeof b, "{%u,%u:", r.flags, r.continued);
    s += b;
    for (uint16_t c : r.codes) {
      std::snprintf(b, sizeof b, " %X", c);
      s += b;
    }
    s += "} ";
  }
  return s;
}

// A field of CCBs built by the test.
struct Field {
  // Used as the field kind in run() and copied into each CCB by add(). A case must change it
  // before adding CCBs, because a CCB of another kind makes the edit fail with 0xB007FFF7.
  uint16_t kind = 0xA0;
  // Copied into the record and into every CCB added after it is set, so a case sets it before its
  // first add().
  uint16_t cut_flags = 0;
  uint8_t mode = 'E';
  // run() turns -1 into the number of CCBs. The voiced-kana test sets 20 against 10 positions for
  // mode 'A'.
  int outputs = -1;  // -1: as many as positions
  std::vector<CCB> ccbs;
  // Filled from moji_code_table(nullptr). run() points code_table at its start, hw_kinds at byte
  // 32 and out_values at byte 544. A case writing table[6], [14] or [15] therefore changes entries
  // the edit reads.
  std::array<uint8_t, 928> table{};
  FLDEDT_MARKDEF mark{};
  bool with_mark = false;
  // The buffer is always 16384 bytes. Overflow cases lower only room, so the edit sees less space
  // than the vector really has.
  std::vector<uint8_t> out = std::vector<uint8_t>(16384);
  uint32_t room = 16384;
  FLDEDT_REC rec{};
  // Called last in run(), after every rec field is filled. This lets a case replace or add one
  // field, such as the image or a null code table.
  std::function<void(FLDEDT_REC&)> adjust;  // changes to the record before the call

  // Each Field gets its own copy of the shared table, so a case's table edits never leak into the
  // next case.
  Field() { std::memcpy(table.data(), moji_code_table(nullptr), table.size()); }

  // A written character at the next position: codes best first, its ink
  // 20 x 20 in a 40 x 40 cell.
  CCB& add(const std::vector<uint16_t>& codes) {
    CCB& c = ccbs.emplace_back();
    // Zeroes the whole CCB so every member not set below starts at 0, including decided_count, the
    // state bits and the mode.
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    const auto i = static_cast<uint16_t>(ccbs.size() - 1);
    c.kind = kind;
    c.category = 0x1F;
    c.cut_flags = cut_flags;
    // Positions are numbered from 1, while the cell and ink boxes use the 0-based index.
    c.position = static_cast<uint16_t>(i + 1);
    // Cells sit side by side, 40 wide. For example, the third CCB (i = 2) gets cell x 80 and ink x
    // 90, with ink rows 10 to 29.
    const uint16_t cell[4] = {static_cast<uint16_t>(i * 40), 0, 40, 40};
    const uint16_t ink[4] = {static_cast<uint16_t>(i * 40 + 10), 10, 20, 20};
    std::memcpy(c.cell, cell, sizeof cell);
    std::memcpy(c.ink, ink, sizeof ink);
    // Scores rise in list order from 100. With two codes the first gets 100 and the second 101;
    // the compact test reads this 100 back.
    uint16_t score = 100;
    for (uint16_t code : codes) c.decided[c.decided_count++] = {code, score++};
    return c;
  }
  // Sets position `i`'s ink to `height` rows from row `top`.
  void ink_rows(size_t i, uint16_t top, uint16_t height) {
    // Changes only the ink's top row and height; its x and width stay as add() set them.
    ccbs[i].ink[1] = top;
    ccbs[i].ink[3] = height;
  }
  CCB& add_blank() {
    CCB& c = add({});
    // A blank position has no codes, the kPosBlank image bit and a zero-sized ink box.
    c.image_state |= kPosBlank;
    c.ink[2] = c.ink[3] = 0;
    return c;
  }

  uint32_t run() {
    // Marks the final CCB as the end of the field. The walk test depends on this flag to stop at
    // the array's end.
    if (!ccbs.empty()) ccbs.back().state |= kCcbLastOfField;
    // Resets rec so that fields left over from an earlier run cannot reach fldedt_ctl.
    rec = FLDEDT_REC{};
    rec.mode = mode;
    rec.out = out.data();
    rec.room = room;
    rec.ccbs = ccbs.data();
    rec.positions = static_cast<uint16_t>(ccbs.size());
    rec.outputs = static_cast<uint16_t>(outputs < 0 ? ccbs.size() : outputs);
    rec.kind = kind;
    rec.cut_flags = cut_flags;
    rec.digit_category = 4;
    rec.code_table = table.data();
    rec.hw_kinds = table.data() + 32;
    rec.out_values = table.data() + 544;
    // Only mark-field cases set with_mark. A kind 0x04 field without it is expected to fail with
    // 0xB00700FA.
    rec.kind_def = with_mark ? &mark : nullptr;
    if (adjust) adjust(rec);
    return fldedt_ctl(&rec);
  }

  std::vector<Rec> records() const {
    // Reads the 8-byte header of the record output: total_bytes, then the record count.
    FLDRSLT_HDR h;
    std::memcpy(&h, out.data(), sizeof h);
    // The record form is always 8 header bytes plus 52 per record, so three records give 164.
    EXPECT_EQ(h.total_bytes, 8 + 52 * h.records);
    std::vector<Rec> v;
    for (uint32_t i = 0; i < h.records; ++i) {
      FLDRSLT_REC r;
      // Record i starts at 8 + 52 * i.
      std::memcpy(&r, out.data() + 8 + 52 * i, sizeof r);
      Rec x{r.flags, r.continued, {}};
      // Once a zero code has been seen, any later non-zero slot fails the test, so every candidate
      // must be packed at the front of cand.
      bool ended = false;
      for (const CCB_CODE& c : r.cand) {
        if (c.code == 0) {
          ended = true;
          continue;
        }
        EXPECT_FALSE(ended) << "empty slots come last";
        x.codes.push_back(c.code);
      }
      v.push_back(x);
    }
    return v;
  }
};

// Sets one row of the edit parameters for the scope.
class RowOverride {
 public:
  // Edit parameter rows are 24 bytes. The value goes little-endian into bytes 16 and 17, so 0x0102
  // stores 0x02 then 0x01. The whole row is saved first.
  RowOverride(int row, uint16_t value) : row_(row) {
    std::memcpy(saved_, fdedit_paratbl_data.data() + row * 24, 24);
    uint8_t* p = fdedit_paratbl_data.data() + row * 24;
    p[16] = static_cast<uint8_t>(value);
    p[17] = static_cast<uint8_t>(value >> 8);
  }
  // Puts the saved row back, so the shared parameter table is unchanged for any case or test that
  // runs later.
  ~RowOverride() { std::memcpy(fdedit_paratbl_data.data() + row_ * 24, saved_, 24); }

 private:
  int row_;
  uint8_t saved_[24];
};

// One-byte codes used by the katakana cases. kGa is the voiced form that mode 'A' splits into
// kKa's converted byte and a continued record.
constexpr uint8_t kKa = 0x86, kGa = 0xCA, kVoiced = 0xBE, kPeriod = 0x4B;

struct RuleCase {
  const char* name;
  std::function<void(Field&)> build;
  std::vector<Rec> expect;
  // With row left at -1, the case runs with the parameter table as it is.
  int row = -1;  // an edit parameter row set for the case
  uint16_t value = 0;
};

TEST(FieldEdit, RulesOneTable) {
  // The form every rejected position must take: flags 2, no continuation and no codes.
  const Rec rejected{2, 0, {}};
  std::vector<RuleCase> cases = {
      {"accepted as classified", [](Field& f) { f.add({0xF1, 0xF7}); }, {{0, 0, {0xF1, 0xF7}}}},
      {"rejected without never-reject",
       [](Field& f) { f.add({0xF1}).state |= kCcbRejected; },
       {rejected}},
      {"never-reject clears the reject",
       [](Field& f) {
         CCB& c = f.add({0xF1});
         c.state |= kCcbRejected;
         // rcg_flags 1 is the never-reject bit for this one-byte field; the kanji cases use
         // 0x8000.
         c.rcg_flags = 1;
       },
       {{0, 0, {0xF1}}}},
      {"never-reject does not hold for a check box",
       [](Field& f) {
         CCB& c = f.add({});
         c.rcg_flags = 1;
         // char_flags 2 makes the position a check box. Here ink of 25 x 25 with no candidates
         // yields 0xE7 even though never-reject is set.
         c.char_flags = 2;
         c.ink[2] = c.ink[3] = 25;
       },
       {{0, 0, {0xE7}}}},
      {"check box with small ink is a space",
       [](Field& f) {
         CCB& c = f.add({0xF1});
         c.char_flags = 2;
         c.state |= kCcbRejected;
         c.ink[2] = c.ink[3] = 10;
       },
       {{1, 0, {0x40}}}},
      {"check box limits of the CCB",
       [](Field& f) {
         CCB& c = f.add({});
         c.char_flags = 2;
         // The same 25 x 25 ink that yields 0xE7 above becomes a space once the CCB's own size
         // limits are 30 x 30.
         c.size_width = c.size_height = 30;
         c.ink[2] = c.ink[3] = 25;
       },
       {{1, 0, {0x40}}}},
      {"one-stroke code",
       [](Field& f) {
         // table[15] supplies the one-stroke code. It replaces 0xF1 only together with mode_bits 1
         // and a doubt flag that the code allows, as the next case shows.
         f.table[15] = 0xF7;
         CCB& c = f.add({0xF1});
         c.mode_bits = 1;
         c.image_state |= kPosBottom;  // a doubt flag that 7 allows
       },
       {{0, 0, {0xF7}}}},
      {"one-stroke needs the doubt flags",
       [](Field& f) {
         f.table[15] = 0xF7;
         f.add({0xF1}).mode_bits = 1;
       },
       {{0, 0, {0xF1}}}},
      {"separator opens a katakana zone",
       [](Field& f) {
         // cut_flags 0x10 makes 0xDE a separator. It comes out as a space and opens a katakana
         // zone, where 0xF2 is rejected and kKa is kept.
         f.cut_flags = 0x10;
         f.add({0xF1});
         f.add({0xDE});
         f.add({0xF2});
         f.add({kKa});
         // Set after all four adds, so each CCB's category is overwritten at once.
         for (CCB& c : f.ccbs) c.category = 0x14;
       },
       {{0, 0, {0xF1}}, {1, 0, {0x40}}, rejected, {0, 0, {kKa}}}},
      {"the separator code is dropped outside separator fields",
       [](Field& f) { f.add({0xDE, kKa}); },
       {{0, 0, {kKa}}}},
      // In a printed ANK field bit 4 belongs to the font selector (0x1C of
      // PRINT_ANK_O): katakana stay allowed, with no zone to open.
      {"printed katakana under the font selector",
       [](Field& f) {
         f.kind = 0x60;
         f.cut_flags = 0x9D;
         f.add({kKa});
         f.add({0xF1});
         f.add({kVoiced});
         for (CCB& c : f.ccbs) c.category = 0x14;
       },
       {{0, 0, {kKa}}, {0, 0, {0xF1}}, {0, 0, {kVoiced}}}},
      {"ambiguity rejects", [](Field& f) { f.add({0xF1, 0xF7}).mode_bits = 1; }, {rejected}},
      {"mark character as written",
       [](Field& f) {
         // table[14] holds the code written for a mark character. An 0xE7 reading at a char_flags
         // 1 position comes out as 0x5C.
         f.table[14] = 0x5C;
         f.add({0xE7}).char_flags = 1;
       },
       {{0, 0, {0x5C}}}},
      {"anything else at a mark character is rejected",
       [](Field& f) { f.add({0xF1}).char_flags = 1; },
       {rejected}},
      {"doubt flags reject",
       [](Field& f) { f.add({0xF3}).image_state |= kPosTop; },
       {rejected}},
      {"allowed doubt flags of a digit",
       [](Field& f) {
         f.add({0xF6}).image_state |= kPosTop;     // 6 allows the top flag
         f.add({0xF4}).image_state |= 0xA000;      // 4 allows bottom and right
         f.add({0xF4}).image_state |= kPosLeft;    // but not left
       },
       {{0, 0, {0xF6}}, {0, 0, {0xF4}}, rejected}},
      {"hyphen with an ignored side flag",
       [](Field& f) { f.add({0x60}).image_state |= kPosLeft; },
       {{0, 0, {0x60}}}},
      {"hyphen between its neighbours",
       [](Field& f) {
         f.add({0xF1});
         CCB& h = f.add({0x60});
         h.image_state |= kPosRight;
         // Ink rows 18 to 21 sit mid-line between neighbours inked on rows 10 to 29, so the right
         // flag is accepted. Alone, as in the next case, the same hyphen is rejected.
         h.ink[1] = 18;
         h.ink[3] = 4;
         f.add({0xF2});
       },
       {{0, 0, {0xF1}}, {0, 0, {0x60}}, {0, 0, {0xF2}}}},
      {"hyphen without neighbours",
       [](Field& f) { f.add({0x60}).image_state |= kPosRight; },
       {rejected}},
      {"hyphen with a top flag",
       [](Field& f) {
         f.add({0xF1});
         // A top flag rejects the hyphen even with a digit on each side.
         f.add({0x60}).image_state |= kPosTop;
         f.add({0xF2});
       },
       {{0, 0, {0xF1}}, rejected, {0, 0, {0xF2}}}},
      {"the mark rules need katakana",
       [](Field& f) {
         // In a category 0x06 field a small high mark after a digit keeps its period code, because
         // the voiced-mark and period rules are not applied there.
         f.add({0xF1}).category = 0x06;
         CCB& m = f.add({kPeriod});
         m.category = 0x06;
         m.ink[1] = 2;
         m.ink[2] = m.ink[3] = 6;
       },
       {{0, 0, {0xF1}}, {0, 0, {kPeriod}}}},
      {"small kana",
       [](Field& f) {
         f.add({kKa});
         CCB& u = f.add({0x83});
         // Rows 22 to 31 with height 10, against kKa on rows 10 to 29: low and short, so the small
         // form 0x49 is put first.
         u.ink[1] = 22;
         u.ink[3] = 10;
       },
       {{0, 0, {kKa}}, {0, 0, {0x49, 0x83}}}},
      {"a large kana written high stays large",
       [](Field& f) {
         f.add({kKa});
         CCB& u = f.add({0x83});
         u.ink[1] = 10;
         u.ink[3] = 10;
       },
       {{0, 0, {kKa}}, {0, 0, {0x83}}}},
      {"printed: a kana short and low on the line is the small form",
       [](Field& f) {
         f.kind = 0x60;
         f.add({kKa});
         CCB& u = f.add({0x83});
         // Printed kind: rows 18 to 29 (height 12) beside full-height kKa gives the small form
         // first.
         u.ink[1] = 18;
         u.ink[3] = 12;
         f.add({kKa});
       },
       {{0, 0, {kKa}}, {0, 0, {0x49, 0x83}}, {0, 0, {kKa}}}},
      {"printed: a small form drawn the line's height is the large form",
       [](Field& f) {
         f.kind = 0x60;
         f.add({kKa});
         // Both candidates drawn on the full rows 10 to 29 of the line, so the large form 0x83 is
         // moved ahead of 0x49.
         f.add({0x49, 0x83});
       },
       {{0, 0, {kKa}}, {0, 0, {0x83, 0x49}}}},
      // Between ｶ on rows 10-29: ｴ and ﾕ are drawn low and short
      // themselves (rows 13-26), their small forms lower and shorter still
      // (rows 17-26); either reading of the pair is set right.
      {"printed: ｴ drawn low and short stays ｴ",
       [](Field& f) { f.kind = 0x60; f.add({kKa}); f.add({0x51, 0x84}); f.ink_rows(1, 13, 14); f.add({kKa}); },
       {{0, 0, {kKa}}, {0, 0, {0x84, 0x51}}, {0, 0, {kKa}}}},
      {"printed: ｪ lower and shorter is ｪ",
       [](Field& f) { f.kind = 0x60; f.add({kKa}); f.add({0x84, 0x51}); f.ink_rows(1, 17, 10); f.add({kKa}); },
       {{0, 0, {kKa}}, {0, 0, {0x51, 0x84}}, {0, 0, {kKa}}}},
      {"printed: ﾕ drawn low and short stays ﾕ",
       [](Field& f) { f.kind = 0x60; f.add({kKa}); f.add({0x54, 0xAA}); f.ink_rows(1, 13, 14); f.add({kKa}); },
       {{0, 0, {kKa}}, {0, 0, {0xAA, 0x54}}, {0, 0, {kKa}}}},
      {"printed: ｭ lower and shorter is ｭ",
       [](Field& f) { f.kind = 0x60; f.add({kKa}); f.add({0xAA, 0x54}); f.ink_rows(1, 17, 10); f.add({kKa}); },
       {{0, 0, {kKa}}, {0, 0, {0x54, 0xAA}}, {0, 0, {kKa}}}},
      {"printed: the line follows a skew",
       [](Field& f) {
         // Each ｶ three rows lower than the last; ｳ between them, as high
         // as the line there, is large.
         f.kind = 0x60;
         f.add({kKa});
         f.add({0x49, 0x83});
         // The neighbours' tops are 10 and 16, so the line at the middle position has its top at
         // 13. Ink on rows 13 to 32 fills that line's height, and the large form wins.
         f.ink_rows(1, 13, 20);
         f.add({kKa});
         // Position 2 is the third kKa, moved three rows lower than the middle one.
         f.ink_rows(2, 16, 20);
       },
       {{0, 0, {kKa}}, {0, 0, {0x83, 0x49}}, {0, 0, {kKa}}}},
      {"category removes candidates",
       [](Field& f) { f.add({0xC1, 0xF1}).category = 0x04; },
       {{0, 0, {0xF1}}}},
      {"restriction string",
       [](Field& f) {
         // A zero-terminated list of allowed codes. With kModeRestricted, 0xF1 is removed and only
         // 0xC1 remains.
         static const uint8_t list[] = {0xC1, 0};
         CCB& c = f.add({0xF1, 0xC1});
         c.mode = kModeRestricted;
         c.restriction = list;
       },
       {{0, 0, {0xC1}}}},
      {"restriction with a voiced kana",
       [](Field& f) {
         // kGa passes only when the list holds both its base kKa and kVoiced. With kKa alone the
         // second position is rejected.
         static const uint8_t both[] = {kKa, kVoiced, 0};
         static const uint8_t base_only[] = {kKa, 0};
         CCB& a = f.add({kGa});
         a.mode = kModeRestricted;
         a.restriction = both;
         CCB& b = f.add({kGa});
         b.mode = kModeRestricted;
         b.restriction = base_only;
       },
       {{0, 0, {kGa}}, rejected}},
      {"digit list of a one-digit position",
       [](Field& f) {
         for (uint16_t d : {0xF0, 0xF2}) {
           CCB& c = f.add({d});
           // Category 0x04 with mode_bits 0x20: 0xF0 is accepted and 0xF2 rejected.
           c.category = 0x04;
           c.mode_bits = 0x20;
         }
       },
       {{0, 0, {0xF0}}, rejected}},
      {"digit list of the sixteen",
       [](Field& f) {
         for (uint16_t d : {0xF5, 0xF3}) {
           CCB& c = f.add({d});
           c.category = 0x04;
           // mode_bits 0x10 selects another digit list: 0xF5 passes and 0xF3 is rejected.
           c.mode_bits = 0x10;
         }
       },
       {{0, 0, {0xF5}}, rejected}},
      {"a kind written as a fixed code",
       [](Field& f) {
         // value36 0x80 makes the position write table[6]'s code, 0x5B, in place of its candidate.
         f.table[6] = 0x5B;
         f.add({0xF3}).value36 = 0x80;
       },
       {{0, 0, {0x5B}}}},
      {"forced result of a pre-classified CCB",
       [](Field& f) { f.add({0xF1}).state |= kCcbPreClassified; },
       {rejected}},
      {"pre-classified and decided is not forced",
       [](Field& f) { f.add({0xF1}).state |= kCcbPreClassified | kCcbDecided; },
       {{0, 0, {0xF1}}}},
      {"pre-classified, decided and marked by the mixed reader",
       [](Field& f) {
         CCB& c = f.add({0xF1});
         c.state |= kCcbPreClassified | kCcbDecided;
         // cut_work1 0x0004 on a decided pre-classified CCB brings back the rejection that
         // kCcbDecided alone avoided.
         c.cut_work1 = 0x0004;
       },
       {rejected}},
      {"mixed field read as printed",
       [](Field& f) {
         f.cut_flags = 0x20;
         for (int i = 0; i < 3; ++i) {
           CCB& c = f.add({0xF1});
           c.cut_flags = 0x20;
           c.cut_work1 = 0x0004;
           // The printed reading is kept as an alternative, 0xC1 with score 9, beside the
           // handwritten 0xF1.
           c.alternatives[0] = {0xC1, 9};
           c.alt_count = 1;
         }
         f.ccbs[0].state |= kCcbRejected;  // handwriting stands in two
       },
       {{0, 0, {0xC1}}, {0, 0, {0xC1}}, {0, 0, {0xC1}}}},
      {"mixed field read as handwriting",
       [](Field& f) {
         f.cut_flags = 0x20;
         for (int i = 0; i < 3; ++i) {
           CCB& c = f.add({0xF1});
           c.cut_flags = 0x20;
           c.cut_work1 = 0x0004;
           c.alternatives[0] = {0xC1, 9};
           c.alt_count = 1;
         }
         // State 0x0200 on two of three positions makes handwriting win. Even position 1, marked
         // rejected, gets its handwritten 0xF1.
         f.ccbs[0].state |= 0x0200;  // the printed reading failed twice
         f.ccbs[1].state |= 0x0200;
         f.ccbs[1].state |= kCcbRejected;
       },
       {{0, 0, {0xF1}}, {0, 0, {0xF1}}, {0, 0, {0xF1}}}},
      {"mixed field: positions read one way",
       [](Field& f) {
         f.cut_flags = 0x20;
         for (int i = 0; i < 3; ++i) {
           CCB& c = f.add({0xF1});
           c.cut_flags = 0x20;
           c.alternatives[0] = {0xC1, 9};
           c.alt_count = 1;
           // Position 0 lacks cut_work1, so it is not read both ways. Rejected as well, it comes
           // out rejected while the others take the printed 0xC1.
           if (i > 0) c.cut_work1 = 0x0004;
         }
         f.ccbs[0].state |= kCcbRejected;  // so it does not count for handwriting
       },
       {rejected, {0, 0, {0xC1}}, {0, 0, {0xC1}}}},
      {"mixed field: digits in both readings at one height",
       [](Field& f) {
         f.cut_flags = 0x20;
         for (int i = 0; i < 3; ++i) {
           CCB& c = f.add({0xF1});
           c.cut_flags = 0x20;
           c.cut_work1 = 0x0004;
           c.alternatives[0] = {0xF7, 9};
           c.alt_count = 1;
           // Cell tops 0, 1 and 2 put the three positions at nearly one height. With parameter row
           // 12 set to 2, the output is the printed 0xF7 for positions 1 and 2 and a reject at 0.
           c.cell[1] = static_cast<uint16_t>(i);
         }
         f.ccbs[0].state |= 0x0200;  // handwriting would win two to three
       },
       {rejected, {0, 0, {0xF7}}, {0, 0, {0xF7}}}, 12, 2},
      {"position shift switched on",
       [](Field& f) {
         // Parameter row 15 at 0 moves the blanks to the end, so the three digits come out first.
         f.cut_flags = 0x04;  // cutting mode bit 4 of handwritten ANK
         f.add({0xF1});
         f.add_blank();
         f.add({0xF2});
         f.add_blank();
         f.add({0xF3});
       },
       {{0, 0, {0xF1}}, {0, 0, {0xF2}}, {0, 0, {0xF3}}, {1, 0, {0x40}}, {1, 0, {0x40}}}, 15, 0},
      {"position shift switched off",
       [](Field& f) {
         f.cut_flags = 0x04;
         f.add({0xF1});
         f.add_blank();
         f.add({0xF2});
       },
       {{0, 0, {0xF1}}, {1, 0, {0x40}}, {0, 0, {0xF2}}}},
      {"kanji as classified",
       [](Field& f) {
         f.kind = 0x90;
         f.add({0x306C, 0x3B33});
       },
       {{0, 0, {0x306C, 0x3B33}}}},
      {"small kanji ink is blank",
       [](Field& f) {
         f.kind = 0x90;
         CCB& c = f.add({0x306C});
         // 9 x 9 ink at a rejected kanji position is written as the two-byte blank 0x4040 with
         // flags 1.
         c.ink[2] = c.ink[3] = 9;
         c.state |= kCcbRejected;
       },
       {{1, 0, {0x4040}}}},
      {"small ink test off by the cutting flag",
       [](Field& f) {
         f.kind = 0x90;
         // Field cut_flags 0x04 turns the small-ink test off, and the unrejected code is kept.
         f.cut_flags = 0x04;
         CCB& c = f.add({0x306C});
         c.ink[2] = c.ink[3] = 9;
       },
       {{0, 0, {0x306C}}}},
      {"rejected kanji",
       [](Field& f) {
         f.kind = 0x90;
         f.add({0x306C}).state |= kCcbRejected;
       },
       {rejected}},
      {"kanji never-reject",
       [](Field& f) {
         f.kind = 0x90;
         CCB& c = f.add({0x306C});
         c.state |= kCcbRejected;
         c.rcg_flags = 0x8000;
       },
       {{0, 0, {0x306C}}}},
      {"printed kanji scores are not written",
       [](Field& f) {
         f.kind = 0x50;
         f.add({0x306C});
       },
       {{0, 0, {0x306C}}}},
      {"bar code",
       [](Field& f) {
         f.kind = 0x08;
         f.add({0x5A});
       },
       {{0, 0, {0x5A}}}},
      {"mark field digits",
       [](Field& f) {
         f.kind = 0x04;
         f.with_mark = true;
         f.mark.mark_code = 0x10;
         f.add({0xF3});
         f.add({}).state |= kCcbRejected;
       },
       {{0, 0, {0xF3}}, rejected}},
      {"mark field code list",
       [](Field& f) {
         f.kind = 0x04;
         f.with_mark = true;
         f.mark.mark_code = 0x40;
         f.mark.rows = 3;
         // The mark field lists 3 codes. The written 0x4 is in the list and comes out as 2, while
         // the unlisted 0x3 is rejected.
         f.mark.codes[0] = 0x1;
         f.mark.codes[1] = 0x2;
         f.mark.codes[2] = 0x4;
         f.add({0x4});
         f.add({0x3});
       },
       {{0, 0, {2}}, rejected}},
  };
  // The size rule: one character of a field of `category` with ink w x h.
  struct Sized {
    const char* name;
    uint16_t code;
    uint8_t category;
    uint16_t w, h;
    Rec expect;
  };
  const Sized sized[] = {
      {"small ink of a digit field is a space", 0xF3, 0x04, 8, 8, {1, 0, {0x40, 0xF3}}},
      {"a small 0 is rejected", 0xF0, 0x04, 12, 12, rejected},
      {"a 0 larger than its limits stays", 0xF0, 0x04, 13, 14, {0, 0, {0xF0}}},
      {"another small digit is rejected", 0xF3, 0x04, 15, 15, rejected},
      {"the size rule skips katakana fields", 0xF3, 0x14, 15, 15, {0, 0, {0xF3}}},
  };
  // Each size entry becomes a one-position rule case. The lambda captures z by value so it
  // outlives the loop.
  for (const Sized& z : sized) {
    cases.push_back({z.name,
                     [z](Field& f) {
                       CCB& c = f.add({z.code});
                       c.category = z.category;
                       c.ink[2] = z.w;
                       c.ink[3] = z.h;
                     },
                     {z.expect}});
  }
  // The voiced-mark and period rules: a small mark (its ink's top, width
  // and height) after `before` (0: first in the field).
  struct Mark {
    const char* name;
    uint16_t before;
    std::vector<uint16_t> codes;
    uint16_t top, w, h;
    Rec expect;
  };
  const Mark marks[] = {
      {"voiced mark high after a kana", kKa, {kVoiced}, 2, 6, 6, {0, 0, {kVoiced}}},
      {"voiced mark written low", kKa, {kVoiced}, 25, 6, 6, rejected},
      {"a low mark is the period", kKa, {kVoiced, kPeriod}, 25, 6, 6, {0, 0, {kPeriod, kVoiced}}},
      {"a high mark is promoted", kKa, {kPeriod, kVoiced}, 2, 6, 6, {0, 0, {kVoiced, kPeriod}}},
      {"a large ink keeps only the voiced mark", kKa, {kVoiced}, 0, 6, 4 * 6, rejected},  // beyond 300 percent
      {"voiced mark after a digit", 0xF1, {kVoiced}, 2, 6, 6, rejected},
      {"voiced mark first in the field", 0, {kVoiced}, 2, 6, 6, rejected},
  };
  for (const Mark& m : marks) {
    std::vector<Rec> expect;
    // A mark after a kana, digit or nothing: the preceding position, when there is one, must come
    // out unchanged.
    if (m.before != 0) expect.push_back({0, 0, {m.before}});
    expect.push_back(m.expect);
    cases.push_back({m.name,
                     [m](Field& f) {
                       if (m.before != 0) f.add({m.before});
                       CCB& c = f.add(m.codes);
                       c.ink[1] = m.top;
                       c.ink[2] = m.w;
                       c.ink[3] = m.h;
                     },
                     expect});
  }
  for (const RuleCase& c : cases) {
    // The override lives only for this iteration. Its row is restored before the next case builds
    // its Field.
    std::optional<RowOverride> row;
    if (c.row >= 0) row.emplace(c.row, c.value);
    Field f;
    c.build(f);
    // ASSERT stops the whole test at the first case whose edit fails, naming it.
    ASSERT_EQ(f.run(), 0u) << c.name;
    EXPECT_EQ(f.records(), c.expect) << c.name << ": " << show(f.records());
  }
}

// The pixel test of the size rule: a thin stroke in a box larger than the
// size limits is still too little ink.
TEST(FieldEdit, InkPixelsOfTheSizeRule) {
  constexpr int kWidth = 64, kHeight = 40;
  struct Case {
    const char* name;
    bool filled;
    Rec expect;
  };
  for (const Case& c : {Case{"a diagonal of 20 pixels", false, Rec{2, 0, {}}},
                        Case{"a filled box", true, Rec{0, 0, {0xF3}}}}) {
    // A zeroed 64 x 40 one-bit image whose row length comes from word_order_stride.
    std::vector<uint8_t> bits(plat::bits::word_order_stride(kWidth) * kHeight, 0);
    const size_t stride = plat::bits::word_order_stride(kWidth);
    for (int y = 10; y < 30; ++y)
      for (int x = 10; x < 30; ++x)
        if (c.filled || x - 10 == y - 10) plat::bits::set_w(bits.data(), stride, x, y, true);
    IMGDESC image{};
    image.x_resolution = image.y_resolution = 240;
    image.width = kWidth;
    image.height = kHeight;
    image.row_bytes = static_cast<uint16_t>(stride);
    image.bits = reinterpret_cast<uint16_t*>(bits.data());
    Field f;
    f.add({0xF3}).category = 0x04;  // ink 20 x 20 at (10, 10)
    // Captures image by reference; it lives until after run() returns.
    f.adjust = [&](FLDEDT_REC& r) { r.image = &image; };
    ASSERT_EQ(f.run(), 0u) << c.name;
    EXPECT_EQ(f.records(), std::vector<Rec>{c.expect}) << c.name;
  }
}

TEST(FieldEdit, PositionShiftWhenSwitchedOn) {
  // Row 15 at 1 keeps the blank in its place; at 0 the blank moves to the end.
  for (const uint16_t row15 : {1, 0}) {
    RowOverride shift(15, row15);
    Field f;
    f.cut_flags = 0x04;  // cutting mode bit 4 of handwritten ANK
    f.add({0xF1});
    f.add_blank();
    f.add({0xF2});
    f.add({0xF3});
    for (CCB& c : f.ccbs) c.cut_flags = f.cut_flags;
    ASSERT_EQ(f.run(), 0u);
    const Rec blank{1, 0, {0x40}};
    if (row15 == 1) {
      EXPECT_EQ(f.records(), (std::vector<Rec>{{0, 0, {0xF1}}, blank, {0, 0, {0xF2}}, {0, 0, {0xF3}}}));
    } else {
      EXPECT_EQ(f.records(), (std::vector<Rec>{{0, 0, {0xF1}}, {0, 0, {0xF2}}, {0, 0, {0xF3}}, blank}));
      EXPECT_NE(f.ccbs[3].state & kCcbLastOfField, 0);
      EXPECT_EQ(f.ccbs[2].state & kCcbLastOfField, 0);
    }
  }
}

TEST(FieldEdit, FailureCodes) {
  struct Case {
    const char* name;
    std::function<void(Field&)> build;
    uint32_t code;
  };
  const std::vector<Case> cases = {
      {"no room for the header", [](Field& f) { f.room = 7; }, 0xB007FFFF},
      {"no room for a record", [](Field& f) { f.room = 8 + 51; }, 0xB007FFFF},
      {"a CCB of another kind", [](Field& f) { f.ccbs[0].kind = 0x60; }, 0xB007FFF7},
      {"no code table", [](Field& f) { f.adjust = [](FLDEDT_REC& r) { r.code_table = nullptr; }; }, 0xB00700FD},
      {"more than 140 positions", [](Field& f) { f.adjust = [](FLDEDT_REC& r) { r.positions = 141; }; },
       0xB00700FE},
      {"mark field without definition", [](Field& f) { f.kind = 0x04; f.ccbs[0].kind = 0x04; }, 0xB00700FA},
      {"mark code list missing",
       [](Field& f) {
         // A mark code 0x40 with the definition's rows left at 0 fails with 0xB007FFFB.
         f.kind = 0x04;
         f.ccbs[0].kind = 0x04;
         f.with_mark = true;
         f.mark.mark_code = 0x40;
       },
       0xB007FFFB},
  };
  for (const Case& c : cases) {
    Field f;
    // Every case starts with one CCB, so its build step can change ccbs[0].
    f.add({0xF1});
    c.build(f);
    EXPECT_EQ(f.run(), c.code) << c.name;
  }
  // The error ring holds the failing CCB's documented bytes.
  Field f;
  f.add({0xF1});
  // The second CCB's kind differs from the field's, so the edit fails at it and sets kCcbError
  // there.
  f.add({0xF2}).kind = 0x60;
  EXPECT_EQ(f.run(), 0xB007FFF7u);
  EXPECT_NE(f.ccbs[1].state & kCcbError, 0);
  // The little-endian word at logging_buffer + 16 is the ring's write offset. It must cover at
  // least one record of 32 header bytes and 2048 CCB bytes.
  const uint32_t at = plat::get_le32(logging_buffer + 16);
  ASSERT_GE(at, 2048u + 32u);
  // The last record ends at the write offset; its data is the CCB.
  const uint8_t* ring = logging_buffer + 49184;
  // The last record starts 2080 bytes before the write offset. Its first word is that length, the
  // word at +8 the failure code, and its data from +32 a byte copy of the failing CCB.
  const uint32_t last = at - (2048 + 32);
  EXPECT_EQ(plat::get_le32(ring + last), 2048u + 32u);
  EXPECT_EQ(plat::get_le32(ring + last + 8), 0xB007FFF7u);
  EXPECT_EQ(std::memcmp(ring + last + 32, &f.ccbs[1], 2048), 0);
}

// A class table of the one-byte codes used, with their JIS X 0201 bytes.
struct Conversion {
  std::vector<CMP_CODETBL> rows;
  CODETBL_INDEX* index = nullptr;
  DIC_LIST dic{};
  // Each code becomes a row with jis and sjis 1, the code as its EBCDIC byte and its kEbcdicToJis8
  // value as its ANK byte. A zeroed row ends the table.
  explicit Conversion(std::initializer_list<uint8_t> codes) {
    for (uint8_t c : codes) {
      CMP_CODETBL r{};
      r.jis = r.sjis = 1;
      r.ebcdic = c;
      r.ank = codecnv::kEbcdicToJis8[c];
      rows.push_back(r);
    }
    rows.push_back(CMP_CODETBL{});
    // The index built for 'E' goes into dic.a4_index. The destructor frees it, so a Conversion
    // must outlive every CCB that points at its dic.
    index = Make_Convert_Codetbl(rows.data(), nullptr, 'E');
    dic.a4_index = index;
  }
  ~Conversion() { Free_Convert_Codetbl(index); }
};

TEST(FieldEdit, VoicedKanaAndOutputCodes) {
  // Ten katakana, the third voiced.
  const std::vector<uint8_t> text = {0x81, 0x82, kGa, 0x84, 0x85, kKa, 0x87, 0x88, 0x89, 0x8A};
  Conversion conv{0x81, 0x82, 0x84, 0x85, kKa, 0x87, 0x88, 0x89, 0x8A, kVoiced, kGa};
  for (const uint8_t mode : {uint8_t{'A'}, uint8_t{'E'}}) {
    Field f;
    f.mode = mode;
    // Mode 'A' gets twice as many outputs, room for a split voiced kana.
    f.outputs = mode == 'A' ? 20 : 10;
    for (uint8_t c : text) f.add({c}).dic = &conv.dic;
    ASSERT_EQ(f.run(), 0u);
    const std::vector<Rec> got = f.records();
    if (mode == 'A') {
      // In mode 'A' the voiced kana at position 2 becomes kKa's converted byte plus a continued
      // record with 0xDE, so 10 positions give 11 records and position 9's code is record 10.
      ASSERT_EQ(got.size(), 11u);
      EXPECT_EQ(got[2], (Rec{0, 0, {codecnv::kEbcdicToJis8[kKa]}}));
      EXPECT_EQ(got[3], (Rec{0, 0x80, {0xDE}}));
      EXPECT_EQ(got[0].codes, std::vector<uint16_t>{codecnv::kEbcdicToJis8[0x81]});
      EXPECT_EQ(got[10].codes, std::vector<uint16_t>{codecnv::kEbcdicToJis8[0x8A]});
    } else {
      ASSERT_EQ(got.size(), 10u);
      // Mode 'E' writes kGa as it was read, one record per position.
      EXPECT_EQ(got[2], (Rec{0, 0, {kGa}}));
    }
  }
  // A code without a row is dropped.
  Field f;
  f.mode = 'A';
  // 0xF1 has no row in the conversion table and is dropped, leaving only 0x81's converted byte.
  f.add({0xF1, 0x81}).dic = &conv.dic;
  ASSERT_EQ(f.run(), 0u);
  EXPECT_EQ(f.records(), (std::vector<Rec>{{0, 0, {codecnv::kEbcdicToJis8[0x81]}}}));
}

TEST(FieldEdit, KanjiOutputCodes) {
  std::vector<CMP_CODETBL> rows(2);
  rows[0].jis = 0x306C;
  rows[0].sjis = 0x88EA;
  // The terminating zero row is pushed before row 1 is filled, so the table reads row 0, row 1,
  // then the zero row.
  rows.push_back(CMP_CODETBL{});
  rows[1].jis = 0x3B33;
  rows[1].sjis = 0x8E52;
  CODETBL_INDEX* index = Make_Convert_Codetbl(rows.data(), nullptr, 'J');
  DIC_LIST dic{};
  dic.k2_index = index;
  struct Case {
    uint8_t mode;
    std::vector<uint16_t> codes;
  };
  for (const Case& c : {Case{'J', {0x306C, 0x3B33}}, Case{'S', {0x88EA, 0x8E52}}}) {
    Field f;
    f.kind = 0x90;
    f.mode = c.mode;
    // 0x4444 has no row and is dropped. Mode 'J' writes each code's jis value and 'S' its sjis
    // value.
    f.add({0x306C, 0x3B33, 0x4444}).dic = &dic;
    ASSERT_EQ(f.run(), 0u);
    EXPECT_EQ(f.records(), (std::vector<Rec>{{0, 0, c.codes}})) << c.mode;
  }
  Free_Convert_Codetbl(index);
}

TEST(FieldEdit, ResultBoxes) {
  IMGDESC image{};
  image.x_resolution = image.y_resolution = 240;
  image.page_width = 500;
  image.page_height = 300;
  Field f;
  f.add({0xF1});
  f.add_blank();
  f.add({0xF2});
  for (CCB& c : f.ccbs) {
    c.origin_x = 100;
    c.origin_y = 50;
  }
  f.ccbs[1].ink[0] = 55;
  f.ccbs[1].ink[1] = 12;
  f.ccbs[1].ink[2] = 3;
  f.ccbs[1].ink[3] = 4;
  f.ccbs[2].origin_x = 450;  // the cell reaches past the page
  f.adjust = [&](FLDEDT_REC& r) { r.image = &image; };
  ASSERT_EQ(f.run(), 0u);
  FLDRSLT_REC r[3];
  std::memcpy(r, f.out.data() + 8, sizeof r);
  EXPECT_EQ(std::vector<uint16_t>({r[0].left, r[0].top, r[0].right, r[0].bottom}),
            std::vector<uint16_t>({100, 50, 139, 89}));
  EXPECT_EQ(std::vector<uint16_t>({r[1].left, r[1].top, r[1].right, r[1].bottom}),
            std::vector<uint16_t>({155, 62, 157, 65}));
  EXPECT_EQ(std::vector<uint16_t>({r[2].left, r[2].top, r[2].right, r[2].bottom}),
            std::vector<uint16_t>({0, 0, 0, 0}));
  // The edit also writes the box back into the CCB's result_box.
  EXPECT_EQ(f.ccbs[0].result_box[0], 100);
}

TEST(FieldEdit, WalkEndsAtTheFieldsLastCcb) {
  // Outputs doubled for 'A', the array ending exactly at its last CCB: the
  // walk stops there (AddressSanitizer watches the end).
  Conversion conv{0xF1};
  // Exactly three CCBs on the heap, so any read of a fourth lands outside the allocation.
  auto ccbs = std::make_unique<CCB[]>(3);
  std::memset(static_cast<void*>(ccbs.get()), 0, 3 * sizeof(CCB));
  for (int i = 0; i < 3; ++i) {
    ccbs[i].kind = 0xA0;
    ccbs[i].category = 0x1F;
    ccbs[i].decided[0] = {0xF1, 1};
    ccbs[i].decided_count = 1;
    ccbs[i].dic = &conv.dic;
  }
  ccbs[2].state = kCcbLastOfField;
  Field f;
  FLDEDT_REC rec{};
  rec.mode = 'A';
  rec.out = f.out.data();
  rec.room = f.room;
  rec.ccbs = ccbs.get();
  rec.positions = 3;
  // Six outputs for three positions: room for splits in mode 'A', which the 0xF1 codes never use.
  rec.outputs = 6;
  rec.kind = 0xA0;
  rec.code_table = f.table.data();
  rec.hw_kinds = f.table.data() + 32;
  ASSERT_EQ(fldedt_ctl(&rec), 0u);
  EXPECT_EQ(f.records().size(), 3u);
  // The edit advances rec.out and lowers rec.room by the bytes written: 8 + 3 * 52 = 164.
  EXPECT_EQ(rec.out, f.out.data() + 8 + 3 * 52);
  EXPECT_EQ(rec.room, f.room - (8 + 3 * 52));
  for (int i = 0; i < 3; ++i) EXPECT_NE(ccbs[i].state & 0x0020, 0);
}

TEST(FieldEdit, CompactForm) {
  struct Case {
    const char* name;
    uint16_t kind;
    std::vector<uint16_t> codes;  // one per position, 0 = rejected
    uint16_t data_bytes;
    std::vector<uint8_t> data;
  };
  const std::vector<Case> cases = {
      {"one-byte codes, odd count padded", 0xA0, {0xF1, 0, 0xF3}, 4, {0xF1, 0x6F, 0xF3, 0x6F}},
      {"two-byte codes", 0x90, {0x306C, 0}, 4, {0x6C, 0x30, 0xA9, 0xA1}},
  };
  for (const Case& c : cases) {
    Field f;
    f.kind = c.kind;
    // mode 0 selects the compact form: a FLDRSLT_COMPACT header followed by the data it points at.
    f.mode = 0;
    for (uint16_t code : c.codes) {
      // A rejected position still carries a code, 0xF9, so only kCcbRejected makes it a reject.
      CCB& x = f.add({static_cast<uint16_t>(code ? code : 0xF9)});
      if (code == 0) x.state |= kCcbRejected;
    }
    ASSERT_EQ(f.run(), 0u) << c.name;
    FLDRSLT_COMPACT h;
    std::memcpy(&h, f.out.data(), sizeof h);
    EXPECT_EQ(h.status, 0x1000) << c.name;
    EXPECT_EQ(h.entries, c.codes.size()) << c.name;
    EXPECT_EQ(h.rejected, 1) << c.name;
    EXPECT_EQ(h.data_bytes, c.data_bytes) << c.name;
    EXPECT_EQ(h.data, f.out.data() + sizeof(FLDRSLT_COMPACT)) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(f.out.begin() + sizeof h, f.out.begin() + sizeof h + c.data.size()), c.data)
        << c.name;
    // rec.out is left just past the data, at header size plus data_bytes.
    EXPECT_EQ(f.rec.out, f.out.data() + sizeof h + c.data_bytes);
  }
  // Candidate entries: 26 bytes per one-byte position.
  Field f;
  f.kind = 0xA1;
  f.mode = 0;
  f.add({0xF1, 0xF7});
  ASSERT_EQ(f.run(), 0u);
  FLDRSLT_COMPACT h;
  std::memcpy(&h, f.out.data(), sizeof h);
  EXPECT_EQ(h.status, 0x0800);
  // Kind 0xA1 writes candidate entries of 26 bytes. Byte 0 is the count 2, then the codes from
  // byte 2, and the first score, 100 from add(), at byte 10.
  EXPECT_EQ(h.data_bytes, 26);
  const uint8_t* e = f.out.data() + sizeof h;
  EXPECT_EQ(e[0], 2);
  EXPECT_EQ(e[1], 0);
  EXPECT_EQ(e[2], 0xF1);
  EXPECT_EQ(e[3], 0xF7);
  EXPECT_EQ(plat::get_le16(e + 10), 100);
  // The header's room is its real size.
  Field g;
  g.mode = 0;
  g.add({0xF1});
  // Room for the header alone leaves none for the data, so the edit fails with 0xB007FFFF.
  g.room = sizeof(FLDRSLT_COMPACT);
  EXPECT_EQ(g.run(), 0xB007FFFFu);
}

TEST(FieldEdit, AllRejectWriter) {
  struct Case {
    uint32_t room, positions, answer;
  };
  // 156 bytes are short of the 216 that 4 records need, and 7 cannot hold the header: both return
  // 0. 8 with no positions returns 8, and the rest return 8 + 52 per position.
  for (const Case& c : {Case{8 + 52 * 3, 4, 0}, Case{7, 0, 0}, Case{8, 0, 8}, Case{8 + 52 * 4, 4, 8 + 52 * 4},
                        Case{1000, 3, 8 + 52 * 3}}) {
    // 16 spare bytes of 0xCC past room catch any write beyond the returned size.
    std::vector<uint8_t> out(c.room + 16, 0xCC);
    EXPECT_EQ(fldedt_all_reject(out.data(), c.room, c.positions), c.answer) << c.room << " " << c.positions;
    if (c.answer == 0) {
      EXPECT_EQ(out[0], 0xCC);
      continue;
    }
    EXPECT_EQ(plat::get_le32(out.data()), c.answer);
    EXPECT_EQ(plat::get_le32(out.data() + 4), c.positions);
    for (uint32_t i = 0; i < c.positions; ++i) {
      const uint8_t* r = out.data() + 8 + 52 * i;
      // Every record is the reject form: byte 0 is 2 and the other 51 bytes are 0.
      EXPECT_EQ(r[0], 2);
      for (int b = 1; b < 52; ++b) EXPECT_EQ(r[b], 0);
    }
    EXPECT_EQ(out[c.answer], 0xCC);
  }
}

}  // namespace
