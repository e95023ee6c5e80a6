// The data editor over compact results built here: check digits, blank
// handling, the count test, fill and justify, status bytes, registers and
// the failure codes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "Moji_Recog/src/dtedit/dtedit.h"
#include "Moji_Recog/src/glyphcore.h"

namespace {

using namespace glyphcore;

// EBCDIC text from digits, spaces and the letters used here.
std::vector<uint8_t> text(const std::string& s) {
  std::vector<uint8_t> out;
  // Characters outside digits, space, 'A', '?' and '*' are dropped, so the result can be shorter
  // than s. For example, "1x2" gives the two bytes F1 F2.
  for (char c : s) {
    // Digits map to the F0 zone: '7' becomes 0xF7.
    if (c >= '0' && c <= '9') out.push_back(static_cast<uint8_t>(0xF0 + (c - '0')));
    else if (c == ' ') out.push_back(0x40);
    else if (c == 'A') out.push_back(0xC1);
    else if (c == '?') out.push_back(0x6F);
    else if (c == '*') out.push_back(0x5A);  // the filler code of the built-in table
  }
  return out;
}

// A parameter record.
struct Param {
  uint8_t pos = 0, len = 0, blanks = 0, checks = 0, count = 0, calc = 0, method = 0;
  std::array<uint8_t, 5> weights{};
  uint8_t op = 0, r1 = 0, r2 = 0, r3 = 0;
  // Lays the record out as 16 bytes in field order: pos at offset 0, method at 6, weights at 7 to
  // 11, op at 12 and r1 to r3 at 13 to 15. The editor finds these bytes through an item's
  // param_offset into Edit::params.
  std::array<uint8_t, 16> bytes() const {
    return {pos, len, blanks, checks, count, calc, method, weights[0], weights[1], weights[2],
            weights[3], weights[4], op, r1, r2, r3};
  }
};

// One field to edit: its characters, items and parameter records.
struct Edit {
  // Raw result bytes handed to the editor as the field's data. Their entry size depends on kind,
  // as computed in run().
  std::vector<uint8_t> chars;
  uint16_t kind = 0xA0;
  uint16_t edit_option = 0;
  uint16_t rejected = 0;
  std::vector<DTEDIT_ITEM> items;
  // The 16 leading zero bytes make the first appended record land at offset 16 and the second at
  // 32, so no real record can sit at offset 0.
  std::vector<uint8_t> params = std::vector<uint8_t>(16, 0);  // offset 0 is "no record"
  // Prefilled with 0xCC so stray writes are visible; result() keeps only the first `written`
  // bytes.
  std::vector<uint8_t> out = std::vector<uint8_t>(1024, 0xCC);
  // Capacity passed to dtedit_field; FailureCodes lowers it to 4 to provoke the no-room code.
  uint32_t room = 1024;
  uint32_t written = 0;

  // Adds one edit item. With a record, the record's bytes are appended to params and the item
  // points at them. Without one, plain_length carries the length and param_offset stays 0.
  void item(uint8_t flags, uint8_t length, const Param* p, uint8_t mask = 0xFF) {
    DTEDIT_ITEM it{};
    it.flags = flags;
    it.length = length;
    // Records without a check-digit method do not ask for the check.
    it.check_mask = static_cast<uint8_t>(p != nullptr && p->method == 0 ? mask & ~1 : mask);
    if (p != nullptr) {
      it.param_offset = static_cast<uint16_t>(params.size());
      const auto b = p->bytes();
      params.insert(params.end(), b.begin(), b.end());
    } else {
      it.plain_length = length;
    }
    items.push_back(it);
  }
  // Builds the format and compact result around this Edit's buffers and runs the editor on them.
  // It can be called again on the same Edit, as the two-byte layout case does.
  uint32_t run(RCGHDR& h) {
    FLDFMT f{};
    f.kind = static_cast<uint8_t>(kind);
    f.edit_items = items.data();
    f.edit_count = static_cast<uint16_t>(items.size());
    f.edit_option = edit_option;
    FLDRSLT_COMPACT r{};
    // The compact status is 0x1000 when any character is rejected, else 0x0800.
    r.status = rejected ? 0x1000 : 0x0800;
    // Bytes per entry from kind: bit 0x01 selects 26-byte entries (82 with 0x10), otherwise 1 byte
    // (2 with 0x10). Default 0xA0 gives 1, so "12" is 2 entries. 0x90 gives 2, so 4 bytes are 2
    // entries. 0xA1 gives 26, so 52 bytes are 2 entries.
    const size_t each = (kind & 0x01) ? (kind & 0x10 ? 82 : 26) : (kind & 0x10 ? 2 : 1);
    r.entries = static_cast<uint16_t>(chars.size() / each);
    r.data_bytes = static_cast<uint16_t>(chars.size());
    r.rejected = rejected;
    r.data = chars.data();
    // The header keeps a pointer into this Edit's params, so it is only valid while the Edit lives
    // and is rewired on every run.
    h.edit_params = params.data();
    return dtedit_field(&f, &r, &h, moji_code_table(nullptr), out.data(), room, &written);
  }
  std::vector<uint8_t> result() const { return {out.begin(), out.begin() + written}; }
};

// One zeroed register area for all fields edited through headers made from it, so register values
// carry from one call to the next. The tests read register 1 at offset 16 and register 4 at 64,
// each 16 bytes long.
struct Registers {
  std::vector<uint8_t> area = std::vector<uint8_t>(kDteditRegisters * kDteditRegisterSize, 0);
  // A header with every check-mask bit set and the register area as editor work; its status starts
  // at 0.
  RCGHDR header() {
    RCGHDR h{};
    h.check_mask = 0xFF;
    h.editor_work = area.data();
    return h;
  }
};

// The expected output of one item: its status byte followed by the text.
std::vector<uint8_t> with_status(uint8_t status, const std::vector<uint8_t>& t) {
  std::vector<uint8_t> v{status};
  v.insert(v.end(), t.begin(), t.end());
  return v;
}

// Each case is one item spanning all the digits. The text is copied unchanged either way; only the
// status byte (0xF0 pass, 0xF2 fail) and header status bit 0 differ.
TEST(DataEditor, CheckDigits) {
  struct Case {
    const char* digits;
    uint8_t method;
    std::array<uint8_t, 5> weights;
    bool passes;
  };
  const std::vector<Case> cases = {
      {"79927398713", 0x62, {0x20, 0, 0, 0, 0x12}, true},
      {"12345674", 0x10, {0x60, 0, 0x76, 0x54, 0x32}, true},
      {"10", 0x10, {0x10, 0, 0, 0, 0x01}, true},
      {"11", 0x10, {0x10, 0, 0, 0, 0x01}, false},
      {"1234572", 0x20, {0x20, 0, 0, 0, 0x13}, true},
      {"1234578", 0x21, {0x20, 0, 0, 0, 0x13}, true},
      {"987655", 0x30, {0x20, 0, 0, 0, 0x21}, true},
      {"987657", 0x40, {0x20, 0, 0, 0, 0x21}, true},
      {"0123456", 0x14, {0x60, 0, 0x76, 0x54, 0x32}, true},
      {"123451", 0x18, {0x20, 0, 0, 0, 0x12}, true},
      {"123459", 0x10, {0x20, 0, 0, 0, 0x12}, true},
      {"123457", 0x51, {0x20, 0, 0, 0, 0x31}, true},
      {"10", 0x80, {0x10, 0, 0, 0, 0x01}, false},
      {"291", 0x90, {0x10, 0, 0, 0, 0x01}, true},
      // Wrong check digits and a non-digit fail.
      {"79927398714", 0x62, {0x20, 0, 0, 0, 0x12}, false},
      {"12345675", 0x10, {0x60, 0, 0x76, 0x54, 0x32}, false},
      {"12A4", 0x10, {0x10, 0, 0, 0, 0x01}, false},
      // All nine weights.
      {"1111111110", 0x10, {0x91, 0x23, 0x45, 0x67, 0x89}, true},
      {"1111111111", 0x10, {0x91, 0x23, 0x45, 0x67, 0x89}, false},
  };
  for (const Case& c : cases) {
    Registers regs;
    RCGHDR h = regs.header();
    Edit e;
    e.chars = text(c.digits);
    Param p;
    // The record and the item both cover every character, so the check digit is read over the
    // whole text.
    p.len = static_cast<uint8_t>(e.chars.size());
    p.method = c.method;
    p.weights = c.weights;
    e.item(0, p.len, &p);
    ASSERT_EQ(e.run(h), 0u) << c.digits;
    EXPECT_EQ(e.result(), with_status(c.passes ? 0xF0 : 0xF2, e.chars)) << c.digits << " " << int(c.method);
    // Header bit 0 is set exactly when the item's check fails.
    EXPECT_EQ((h.status & 1) != 0, !c.passes) << c.digits;
  }
}

// Method and count combinations the editor refuses; each ends the call with the listed code
// instead of writing output.
TEST(DataEditor, CheckDigitParameterCodes) {
  struct Case {
    uint8_t method;
    uint8_t count;
    uint32_t code;
  };
  const std::vector<Case> cases = {
      {0x10, 0x00, 0xA007E35C}, {0x10, 0xA0, 0xA007E35C}, {0x70, 0x10, 0xA0070445},
      {0xF0, 0x10, 0xA0070445}, {0x50, 0x10, 0xA007E454}, {0x52, 0x10, 0xA007E454},
      {0x53, 0x10, 0xA007E452}, {0x5B, 0x10, 0xA007E452}, {0x59, 0x10, 0xA007E450},
      {0x60, 0x10, 0xA007E458}, {0x69, 0x10, 0xA007E458}, {0x63, 0x10, 0xA007E45A},
      {0x6B, 0x10, 0xA007E45A}, {0x6A, 0x10, 0xA007E456},
  };
  for (const Case& c : cases) {
    Registers regs;
    RCGHDR h = regs.header();
    Edit e;
    e.chars = text("1234");
    Param p;
    p.len = 4;
    p.method = c.method;
    // The first weight byte carries the count with bit 0 set: count 0x10 gives 0x11, count 0xA0
    // gives 0xA1.
    p.weights = {static_cast<uint8_t>(c.count | 1), 0, 0, 0, 0x21};
    // Count 0 clears the whole byte rather than leaving 0x01.
    if (c.count == 0) p.weights[0] = 0;
    e.item(0, 4, &p);
    EXPECT_EQ(e.run(h), c.code) << std::hex << int(c.method) << " " << int(c.count);
  }
}

// Each case edits one item through a record with only blanks, checks and count set. Output is
// padded to the item length with the '*' filler, or with '0' on the left for type 16.
TEST(DataEditor, BlanksCountFillAndJustify) {
  struct Case {
    const char* name;
    const char* chars;
    uint16_t flags;  // item type; 0x100 written as text
    uint8_t length;  // item length
    uint8_t blanks, checks, count;
    uint8_t mask;
    const char* out;
    uint8_t status;
  };
  const std::vector<Case> cases = {
      {"copied and padded on the right", "12", 0, 4, 0, 0, 0, 0xFF, "12**", 0xF0},
      {"removed, right-justified", "12 34 ", 0, 6, 0x01, 0, 0, 0xFF, "**1234", 0xF0},
      {"removed, closed to the left", " 12 34", 0, 6, 0x03, 0, 0, 0xFF, "1234**", 0xF0},
      {"one blank between groups", " 12   34", 0, 8, 0x0B, 0, 0, 0xFF, "12 34***", 0xF0},
      {"blank runs kept", " 12  34 ", 0, 8, 0x07, 0, 0, 0xFF, "12  34**", 0xF0},
      {"blanks become 0", "1 2", 0, 3, 0x10, 0, 0, 0xFF, "102", 0xF0},
      {"blank handling not asked for", "1 2", 0, 3, 0x11, 0, 0, 0xF7, "1 2", 0xF0},
      {"all blank fails", "   ", 0, 3, 0, 0x01, 0, 0xFF, "   ", 0xF2},
      {"blank inside fails", "1 2", 0, 3, 0, 0x04, 0, 0xFF, "1 2", 0xF2},
      {"blanks only outside pass", " 12 ", 0, 4, 0, 0x04, 0, 0xFF, " 12 ", 0xF0},
      {"changed by the blank handling fails", "1 2", 0, 3, 0x03, 0x08, 0, 0xFF, "12*", 0xF2},
      {"unchanged passes", "12", 0, 2, 0x03, 0x08, 0, 0xFF, "12", 0xF0},
      {"count below the minimum", "12 ", 0, 3, 0, 0, 3, 0xFF, "12 ", 0xF2},
      {"count reached", "123", 0, 3, 0, 0, 3, 0xFF, "123", 0xF0},
      {"count as upper bound", "12 ", 0, 3, 0, 0x10, 3, 0xFF, "12 ", 0xF0},
      {"count above the upper bound", "1234", 0, 4, 0, 0x10, 3, 0xFF, "1234", 0xF2},
      {"empty text passes the count test", "   ", 0, 3, 0, 0x02, 2, 0xFF, "   ", 0xF0},
      {"empty text fails it otherwise", "   ", 0, 3, 0, 0, 2, 0xFF, "   ", 0xF2},
      {"count test not asked for", "1  ", 0, 3, 0, 0, 3, 0xFB, "1  ", 0xF0},
      {"all filler", "**", 0, 2, 0, 0x01, 2, 0xFF, "**", 0xF8},
      {"numeric item pads with 0 on the left", "12", 16, 4, 0, 0, 0, 0xFF, "0012", 0xF0},
      {"numeric item written as text", "12", 16 | 0x100, 4, 0, 0, 0, 0xFF, "12**", 0xF0},
      {"type 4 is copied", "1 2", 4, 3, 0, 0x04, 0, 0xFF, "1 2", 0xF0},
  };
  for (const Case& c : cases) {
    Registers regs;
    RCGHDR h = regs.header();
    Edit e;
    e.chars = text(c.chars);
    Param p;
    p.len = static_cast<uint8_t>(e.chars.size());
    p.blanks = c.blanks;
    p.checks = c.checks;
    p.count = c.count;
    // Only the low byte is an item type; 0x100 is a marker of this table.
    e.item(static_cast<uint8_t>(c.flags & 0xFF), c.length, &p, c.mask);
    // Item option 0x40 makes a numeric item come out like text, padded on the right ("12**"
    // instead of "0012").
    if (c.flags & 0x100) e.items.back().options = 0x40;
    ASSERT_EQ(e.run(h), 0u) << c.name;
    EXPECT_EQ(e.result(), with_status(c.status, text(c.out))) << c.name;
    // Header bit 0 follows status bit 0x02: 0xF2 sets it, while 0xF8 (all filler) does not.
    EXPECT_EQ((h.status & 1) != 0, (c.status & 2) != 0) << c.name;
  }
}

// Each case is a two-digit item whose check passes only for "10", so status bits show how rejects
// and edit options change the check.
TEST(DataEditor, StatusBytesAndHeaderBits) {
  struct Case {
    const char* name;
    uint16_t rejected;
    uint16_t edit_option;
    const char* chars;
    uint8_t status;
    uint32_t header_bits;
  };
  // A check digit that fails unless the text is copied as it is.
  const std::vector<Case> cases = {
      {"plain", 0, 0, "11", 0xF2, 0x0801},
      {"rejected characters: copied", 1, 0, "1?", 0xF1, 0x1000},
      {"edit option bit 7", 0, 0x80, "10", 0xF4, 0x0808},
      {"edit option bit 6: copied", 0, 0x40, "11", 0xF0, 0x0800},
      {"both", 1, 0x80, "11", 0xF5, 0x1008},
  };
  for (const Case& c : cases) {
    Registers regs;
    RCGHDR h = regs.header();
    // Presetting 0x0800 shows the editor replaces rather than ORs: the rejected case expects
    // 0x1000 without 0x0800.
    h.status = 0x0800;  // a previous field's bit is replaced
    Edit e;
    e.chars = text(c.chars);
    e.rejected = c.rejected;
    e.edit_option = c.edit_option;
    Param p;
    p.len = 2;
    p.method = 0x10;
    p.weights = {0x10, 0, 0, 0, 1};
    e.item(0, 2, &p);
    ASSERT_EQ(e.run(h), 0u) << c.name;
    EXPECT_EQ(e.result(), with_status(c.status, e.chars)) << c.name;
    EXPECT_EQ(h.status, c.header_bits) << c.name;
  }
  // Without a parameter record, and without parameter data, the text is
  // copied as it is.
  Registers regs;
  RCGHDR h = regs.header();
  Edit e;
  e.chars = text("12345");
  // Two record-less items split "12345" as "12" and "345", each with its own 0xF0 status byte, so
  // seven bytes come out.
  e.item(0, 2, nullptr);
  e.item(0, 3, nullptr);
  ASSERT_EQ(e.run(h), 0u);
  EXPECT_EQ(e.result(), (std::vector<uint8_t>{0xF0, 0xF1, 0xF2, 0xF0, 0xF3, 0xF4, 0xF5}));
}

TEST(DataEditor, ContinuedItemsAndLayouts) {
  // One header serves all three blocks; the output_option change inside the second block is undone
  // before the third.
  Registers regs;
  RCGHDR h = regs.header();
  {
    // The continuation appends to its item and shares its status byte.
    Edit e;
    e.chars = text("1234");
    Param a;
    a.len = 2;
    Param b;
    b.pos = 2;
    b.len = 2;
    b.checks = 0x01;
    e.item(0, 2, &a);
    // Flag 0x80 continues the previous item: its record starts at position 2, and the output gets
    // no second status byte.
    e.item(0x80, 2, &b);
    ASSERT_EQ(e.run(h), 0u);
    EXPECT_EQ(e.result(), with_status(0xF0, text("1234")));
  }
  {
    // Two-byte text: a 0xC0 status byte, big-endian codes, the filler after.
    Edit e;
    // Kind 0x90 means 2-byte entries, so the four bytes are two characters. The expected output
    // swaps each pair (6C 30 becomes 30 6C) and ends with the two-byte filler A1 AA for the third
    // position.
    e.kind = 0x90;
    e.chars = {0x6C, 0x30, 0x33, 0x3B};
    Param p;
    p.len = 2;
    e.item(8, 3, &p);
    ASSERT_EQ(e.run(h), 0u);
    EXPECT_EQ(e.result(), (std::vector<uint8_t>{0xC1, 0x30, 0x6C, 0x3B, 0x33, 0xA1, 0xAA}));
    // With output option 0x0200 only the status byte changes, from 0xC1 to 0xC8.
    h.output_option = 0x0200;  // the kanji output form
    ASSERT_EQ(e.run(h), 0u);
    EXPECT_EQ(e.result()[0], 0xC8);
    h.output_option = 0;
  }
  {
    // Converted candidates: a count, then the codes.
    Edit e;
    // Kind 0xA1 means 26-byte entries. Byte 0 of each entry is a count and its codes start at byte
    // 2: the first entry has 2 codes (F1 F7), the second 1 (F2).
    e.kind = 0xA1;
    e.chars.assign(52, 0);
    e.chars[0] = 2;
    e.chars[2] = 0xF1;
    e.chars[3] = 0xF7;
    e.chars[26] = 1;
    e.chars[28] = 0xF2;
    Param p;
    p.len = 2;
    e.item(0x02, 2, &p);
    ASSERT_EQ(e.run(h), 0u);
    EXPECT_EQ(e.result(), (std::vector<uint8_t>{0xC1, 2, 0xF1, 0xF7, 1, 0xF2}));
  }
}

TEST(DataEditor, FailureCodes) {
  struct Case {
    const char* name;
    uint8_t flags;
    uint8_t pos, len, blanks;
    uint8_t op;
    uint32_t room;
    uint32_t code;
  };
  const std::vector<Case> cases = {
      {"past the field's characters", 0, 3, 3, 0, 0, 1024, 0xA007E310},
      {"longer than 136", 0, 0, 137, 0, 0, 1024, 0xA007E308},
      {"type 12", 12, 0, 2, 0, 0, 1024, 0xA007E240},
      {"type 20", 20, 0, 2, 0, 0, 1024, 0xA007E240},
      {"numeric converted", 16 | 2, 0, 2, 0, 0, 1024, 0xA007E242},
      {"numeric 4 converted", 4 | 2, 0, 2, 0, 0, 1024, 0xA007E242},
      {"blank modes 2 and 3 together", 0, 0, 2, 0x0D, 0, 1024, 0xA007E246},
      {"no room", 0, 0, 4, 0, 0, 4, 0xA007E311},
      {"no room for a two-byte item", 8, 0, 4, 0, 0, 4, 0xA007E311},
      {"comparison condition 9", 0, 0, 2, 0, 0x79, 1024, 0xA007E24A},
      {"comparison condition 0", 0, 0, 2, 0, 0x70, 1024, 0xA007E24A},
      {"operation 8", 0, 0, 2, 0, 0x81, 1024, 0xA007E248},
      {"operation 0", 0, 0, 2, 0, 0x01, 1024, 0xA007E248},
  };
  for (const Case& c : cases) {
    Registers regs;
    RCGHDR h = regs.header();
    Edit e;
    // 140 bytes leave room for the 137-long case, so only the length limit can trip.
    e.chars.assign(140, 0xF1);
    // Cut to 5 characters so position 3 plus length 3 runs one past the end.
    if (c.pos == 3) e.chars.resize(5);
    Param p;
    p.pos = c.pos;
    p.len = c.len;
    p.blanks = c.blanks;
    // A calculation is switched on only for the cases that test an operation byte.
    if (c.op != 0) {
      p.calc = 0x80;
      p.op = c.op;
    }
    e.item(c.flags, c.len, &p);
    // Four bytes cannot hold a 4-character item plus its status byte.
    e.room = c.room;
    EXPECT_EQ(e.run(h), c.code) << c.name;
  }
}

// One item with a calculation.
uint32_t calc(Registers& regs, RCGHDR& h, const char* chars, uint8_t op, uint8_t r1, uint8_t r2 = 0,
              uint8_t r3 = 0, std::vector<uint8_t>* out = nullptr) {
  Edit e;
  e.chars = text(chars);
  Param p;
  p.len = static_cast<uint8_t>(e.chars.size());
  p.calc = 0x80;
  p.op = op;
  p.r1 = r1;
  p.r2 = r2;
  p.r3 = r3;
  e.item(0, p.len, &p);
  // Cleared per call so status bit 0 reflects only this item.
  h.status = 0;
  const uint32_t code = e.run(h);
  if (out != nullptr) *out = e.result();
  (void)regs;
  return code;
}

TEST(DataEditor, RegistersAcrossFields) {
  Registers regs;
  RCGHDR h = regs.header();
  // A sum over two fields, compared with a total.
  ASSERT_EQ(calc(regs, h, "123", 0x20, 1), 0u);
  // "123" then "0 77" are added into register 1, giving 200. The register holds it as 15 zoned
  // digits followed by a byte 1.
  ASSERT_EQ(calc(regs, h, "0 77", 0x20, 1), 0u);
  const uint8_t* r1 = regs.area.data() + 16;
  EXPECT_EQ(std::vector<uint8_t>(r1, r1 + 16),
            (std::vector<uint8_t>{0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF2,
                                  0xF0, 0xF0, 1}));
  // Operation 0x10 loads the item's value into register 2, here 200.
  ASSERT_EQ(calc(regs, h, "200", 0x10, 2), 0u);
  EXPECT_EQ(calc(regs, h, "0", 0x71, 1, 2), 0u);
  EXPECT_EQ(h.status & 1, 0u);
  // Register 2 becomes 201, so the comparisons below are 200 against 201.
  ASSERT_EQ(calc(regs, h, "201", 0x10, 2), 0u);
  struct Case {
    uint8_t cond;
    bool passes;  // 200 against 201
  };
  for (const Case& c : {Case{1, false}, Case{7, false}, Case{6, true}, Case{8, true}, Case{2, true},
                        Case{3, true}, Case{4, false}, Case{5, false}}) {
    std::vector<uint8_t> out;
    // Operation 0x7n compares r1 with r2 under condition n; the outcome shows only in the status
    // byte.
    ASSERT_EQ(calc(regs, h, "0", static_cast<uint8_t>(0x70 | c.cond), 1, 2, 0, &out), 0u);
    EXPECT_EQ(out[0], c.passes ? 0xF0 : 0xF2) << int(c.cond);
  }
  // An empty register never fails a comparison.
  EXPECT_EQ(calc(regs, h, "0", 0x71, 1, 9), 0u);
  EXPECT_EQ(h.status & 1, 0u);

  // Subtract below zero, accumulate, multiply and write back.
  ASSERT_EQ(calc(regs, h, "250", 0x30, 1), 0u);  // 200 - 250
  // The negative sign is the zone of the last digit byte (offset 14): D0 for a final digit 0.
  EXPECT_EQ(regs.area[16 + 14], 0xD0);           // -50: sign in the last zone
  // r3 = r1 + r2 = -50 + 201 = 151.
  ASSERT_EQ(calc(regs, h, "0", 0x50, 1, 2, 3), 0u);  // r3 = -50 + 201
  // 151 × 3 = 453.
  ASSERT_EQ(calc(regs, h, "3", 0x40, 3), 0u);        // r3 = 453
  std::vector<uint8_t> out;
  // Operation 0x60 writes register 3 into the 5-digit item, giving "00453".
  ASSERT_EQ(calc(regs, h, "00000", 0x60, 3, 0, 0, &out), 0u);
  EXPECT_EQ(out, with_status(0xF0, text("00453")));
  // Too short for the register, or a negative value: the item fails.
  ASSERT_EQ(calc(regs, h, "00", 0x60, 3, 0, 0, &out), 0u);
  EXPECT_EQ(out[0], 0xF2);
  // Register 1 still holds -50.
  ASSERT_EQ(calc(regs, h, "0000", 0x60, 1, 0, 0, &out), 0u);
  EXPECT_EQ(out[0], 0xF2);
}

TEST(DataEditor, CalculationsThatCannotHold) {
  Registers regs;
  RCGHDR h = regs.header();
  std::vector<uint8_t> out;
  // More than 15 digits: the item fails and the register keeps its value.
  ASSERT_EQ(calc(regs, h, "999999999999999", 0x10, 4), 0u);
  const std::vector<uint8_t> before(regs.area.begin() + 64, regs.area.begin() + 80);
  // Adding 1 would need a 16th digit: the item fails and the register bytes stay as saved.
  ASSERT_EQ(calc(regs, h, "1", 0x20, 4, 0, 0, &out), 0u);
  EXPECT_EQ(out[0], 0xF2);
  EXPECT_EQ(std::vector<uint8_t>(regs.area.begin() + 64, regs.area.begin() + 80), before);
  // 15 nines times 10 also overflows.
  ASSERT_EQ(calc(regs, h, "10", 0x40, 4, 0, 0, &out), 0u);
  EXPECT_EQ(out[0], 0xF2);
  // A 16-digit value cannot be loaded at all.
  ASSERT_EQ(calc(regs, h, "1234567890123456", 0x10, 5, 0, 0, &out), 0u);
  EXPECT_EQ(out[0], 0xF2);
  // A non-digit.
  ASSERT_EQ(calc(regs, h, "1A", 0x10, 5, 0, 0, &out), 0u);
  EXPECT_EQ(out[0], 0xF2);
  // No register area.
  h.editor_work = nullptr;
  ASSERT_EQ(calc(regs, h, "12", 0x10, 5, 0, 0, &out), 0u);
  EXPECT_EQ(out[0], 0xF2);
  EXPECT_EQ(h.status & 1, 1u);
  // An all-blank text skips the calculation when the record says so.
  Edit e;
  e.chars = text("  ");
  Param p;
  p.len = 2;
  // Calc byte 0x84 adds the skip-when-blank bit to 0x80, so the all-blank text passes with 0xF0.
  p.calc = 0x84;
  p.op = 0x10;
  p.r1 = 6;
  e.item(0, 2, &p);
  h.status = 0;
  ASSERT_EQ(e.run(h), 0u);
  EXPECT_EQ(e.result()[0], 0xF0);
}

// Same item as a failing CheckDigits case ("11" with method 0x10), but with no parameter area the
// text is copied with status 0xF0.
TEST(DataEditor, NullParameterArea) {
  Registers regs;
  RCGHDR h = regs.header();
  Edit e;
  e.chars = text("11");
  Param p;
  p.len = 2;
  p.method = 0x10;
  p.weights = {0x10, 0, 0, 0, 1};
  e.item(0, 2, &p);
  // item() leaves plain_length 0 when a record is given; it is set here so the item still has a
  // length without the record.
  e.items[0].plain_length = 2;
  FLDFMT f{};
  f.kind = 0xA0;
  f.edit_items = e.items.data();
  f.edit_count = 1;
  // Built by hand rather than through run(), because run() would point edit_params at the Edit's
  // params.
  FLDRSLT_COMPACT r{};
  r.entries = 2;
  r.data_bytes = 2;
  r.data = e.chars.data();
  h.edit_params = nullptr;
  uint32_t written = 0;
  ASSERT_EQ(dtedit_field(&f, &r, &h, moji_code_table(nullptr), e.out.data(), e.room, &written), 0u);
  EXPECT_EQ(std::vector<uint8_t>(e.out.begin(), e.out.begin() + written), with_status(0xF0, e.chars));
}

}  // namespace
