// Rule programs as data: the assembler's layout and bytes, disassembly
// back to the same bytes, the stored forms of the dictionary writer, and
// the member checks that refuse damaged programs and models at install and
// at open.
#include "tools/ruleasm/ruleasm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/dicwrite.h"
#include "Moji_Recog/src/recog/elmanks.h"
#include "Moji_Recog/src/tests/dicset.h"
#include "Moji_Recog/src/tests/ruletest.h"

namespace {

using namespace glyphcore;

// Expects assembly to succeed, printing the assembler's message on failure; the program is
// returned either way.
ruleasm::RuleProgram assemble(const std::string& text) {
  ruleasm::RuleProgram p;
  std::string error;
  EXPECT_TRUE(ruleasm::rule_assemble(text, &p, &error)) << error;
  return p;
}

// ';' starts a comment line and '#' a trailing comment. start names word 0's target, entry fills
// one slot of the entry table, org sets where the next words are laid, and row lines fill leaf
// rows with codes.
const char* const kSmall =
    "; a loop goes to 0, the rest to 7\n"
    "start tree\n"
    "entry 1 helper\n"
    "org 0x3000\n"
    "tree: head\n"
    "      stroke.A 0x10 loop   # joins after a split\n"
    "      call helper\n"
    "      leaf 3\n"
    "loop: jz 0x02 2\n"
    "      leaf.8 2\n"
    "helper: ldi 4\n"
    "      store 0x10\n"
    "      ret\n"
    "row 2: 0xF0\n"
    "row 3: 0xF7 0xF1\n";

TEST(RuleAsm, LaysOutAndEncodesAProgram) {
  const ruleasm::RuleProgram p = assemble(kSmall);
  // Word 0 the start, the entry table, then the tree from 0x3000: the head
  // (build, jump to start + 3, ten stores), then the instructions.
  ASSERT_EQ(p.words.size(), 0x3000u + 23 + 14);
  EXPECT_EQ(p.words[0], 0x3000);
  // helper follows stroke, call, leaf, jz and leaf.8, two words each, hence tree start + 10; loop
  // likewise sits at + 6.
  EXPECT_EQ(p.words[1], 0x3000 + 23 + 10);  // helper
  const std::vector<uint16_t> head_start = {0xCC00, 0xC000, 0x3003, 0xF002, 0xF000};
  EXPECT_EQ(std::vector<uint16_t>(p.words.begin() + 0x3000, p.words.begin() + 0x3005), head_start);
  // The mnemonic and its suffix fill the high byte (stroke.A gives 0x3A, leaf.8 gives 0x08) and
  // the operand fills the low byte. jz's operand 0x02 makes the next word a leaf row to conclude
  // with instead of a target. ldi keeps its byte in one word, while store puts 0x10 in the high
  // byte of a second word.
  const std::vector<uint16_t> tree = {
      0x3A10, 0x3000 + 23 + 6,   // stroke.A 0x10 loop
      0xC500, 0x3000 + 23 + 10,  // call helper
      0x0000, 3,                // leaf 3
      0xC302, 2,                // jz, concluding with row 2
      0x0800, 2,                // leaf.8 2
      0xDD04,                   // ldi 4
      0xF000, 0x1000,           // store 0x10
      0xC600,                   // ret
  };
  EXPECT_EQ(std::vector<uint16_t>(p.words.begin() + 0x3000 + 23, p.words.end()), tree);
  // Rows 0 and 1 exist with no codes; row 3's two codes are followed by zeros up to eight.
  ASSERT_EQ(p.rows.size(), 4u);
  EXPECT_EQ(p.rows[1], ruleasm::LeafRow{}) << "row 1 stays without codes";
  EXPECT_EQ(p.rows[3], (ruleasm::LeafRow{0xF7, 0xF1, 0, 0, 0, 0, 0, 0}));

  // The payloads, big-endian words and 8-byte rows.
  const std::vector<uint8_t> a1 = ruleasm::rule_program_payload(p);
  const uint8_t first[6] = {0x30, 0x00, 0x30, 0x21, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(a1.data(), first, 6), 0);
  const uint8_t at_tree[4] = {0x3A, 0x10, 0x30, 0x1D};
  EXPECT_EQ(std::memcmp(&a1[2 * (0x3000 + 23)], at_tree, 4), 0);
  // Four rows of 8 bytes.
  EXPECT_EQ(ruleasm::rule_leaf_payload(p).size(), 32u);
}

TEST(RuleAsm, TargetsPastWordFFFFCarryTheirBitInTheOperand) {
  const ruleasm::RuleProgram p = assemble("start s\norg 0x3000\ns: jmp far\norg 0x10002\nfar: leaf 2\nrow 2: 0xF2");
  // 0x10002 needs 17 bits: jmp's operand byte carries bit 16 as 1, and the target word carries the
  // low 16 bits, 0x0002.
  EXPECT_EQ(p.words[0x3000], 0xC001);
  EXPECT_EQ(p.words[0x3001], 0x0002);
  gctest::RuleContext ctx;
  ctx.set(ruleasm::rule_program_payload(p), ruleasm::rule_leaf_payload(p));
  auto ccb = gctest::rule_ccb(testkit::Bitmap::from_text({"##", "##"}), ctx.dic());
  RuleOutcome out;
  elmanks_run(ccb.get(), ctx.program(), ctx.leaves(), &out);
  // Running the program follows the far jump, concludes at word 0x10002 and decides row 2's single
  // code.
  EXPECT_EQ(out.concluded_at, 0x10002u);
  EXPECT_EQ(gctest::decided_codes(*ccb), std::vector<uint8_t>{0xF2});
}

TEST(RuleAsm, RefusesWhatItCannotLayOut) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Refused ranges include targets past 17 bits, operands past a byte, more than 8 codes in a row,
  // any code in row 1 and entry slots outside 1 .. 1023.
  const Case cases[] = {
      {"org 0x3000\nleaf 2", "line 0: no start"},
      {"start s\nleaf 2", "line 1: unknown label 's'"},
      {"start s\ns: frob 1", "line 2: unknown mnemonic 'frob'"},
      {"start s\ns: jmp 0x20000", "line 2: target past 0x1FFFF"},
      {"start s\ns: leaf 2\nrow 1: 0xF1", "line 3: row 1 must hold no codes"},
      {"start s\ns: leaf 2\nrow 2: 1 2 3 4 5 6 7 8 9", "line 3: a row holds at most 8 codes"},
      {"start s\ns: ldi 256", "line 2: bad operand '256'"},
      {"start s\ns: ldi 1\norg 0x3000\nldi 2", "line 4: word 0x3000 laid twice"},
      {"start s\ns: ldi 1\ns: ldi 2", "line 3: label 's' given twice"},
      {"start s\nentry 1024 s\ns: ret", "line 2: entry slot must be 1 .. 1023"},
      {"start s\ns: ret.1", "line 2: 'ret' takes no suffix"},
      {"start s\ns: nop.C", "line 2: nop takes a suffix 7 .. 0xE other than 0xC"},
  };
  for (const Case& c : cases) {
    ruleasm::RuleProgram p;
    std::string error;
    EXPECT_FALSE(ruleasm::rule_assemble(c.text, &p, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// A random program in the assembler's layout: an entry table, a head and
// a tree of the measuring and branching instructions over random leaf rows.
std::string random_program(std::mt19937& rng, int instructions) {
  // Picks 0 .. n − 1.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  std::string s = "start t\n";
  // Entry slots 1..4 point at random instruction labels.
  for (int e = 1; e <= 4; ++e) s += "entry " + std::to_string(e) + " n" + std::to_string(pick(instructions)) + "\n";
  s += "org 0x3000\nt: head\n";
  static const char* const kBranching[] = {"seg", "segp", "stroke", "bend", "dent", "area", "short",
                                           "jmp", "jge", "jlt",  "jz",     "jnz"};
  static const char* const kPlain[] = {"dx", "dy", "pick", "ldi", "addi", "muli", "stl", "build", "prof"};
  const int rows = 8;
  for (int i = 0; i < instructions; ++i) {
    s += "n" + std::to_string(i) + ": ";
    const int kind = pick(10);
    char b[96];
    if (kind < 5) {
      const char* m = kBranching[pick(12)];
      // Mnemonics beginning with 'j' take no suffix; the others get a random hex suffix 0..F.
      const bool suffix = m[0] != 'j';
      // Branches go forward, or conclude with a leaf row.
      if (pick(3) == 0) {
        std::snprintf(b, sizeof b, "%s%s%X 0x%02X %d\n", m, suffix ? "." : "", suffix ? pick(16) : 0,
                      (pick(64) << 2) | 0x02, 2 + pick(rows - 2));
        // A j mnemonic has no suffix or operand byte, so the line is rewritten in its two-field
        // form.
        if (!suffix) std::snprintf(b, sizeof b, "%s 0x02 %d\n", m, 2 + pick(rows - 2));
      } else {
        // to runs from i + 1 to instructions, and instructions becomes end, so every jump goes
        // forward.
        const int to = i + 1 + pick(instructions - i);
        std::snprintf(b, sizeof b, "%s%s%X 0x%02X %s\n", m, suffix ? "." : "", suffix ? pick(16) : 0, pick(64) << 2,
                      to >= instructions ? "end" : ("n" + std::to_string(to)).c_str());
        if (!suffix)
          std::snprintf(b, sizeof b, "%s %s\n", m, to >= instructions ? "end" : ("n" + std::to_string(to)).c_str());
      }
    } else if (kind < 9) {
      const char* m = kPlain[pick(9)];
      // dx, dy and pick take a suffix; prof, though it starts with 'p', does not.
      const bool suffix = m[0] == 'd' || m[0] == 'p' ? std::string(m) != "prof" : false;
      std::snprintf(b, sizeof b, "%s%s%X 0x%02X\n", m, suffix ? "." : "", suffix ? pick(16) : 0, pick(256));
      if (!suffix) std::snprintf(b, sizeof b, "%s 0x%02X\n", m, pick(256));
    } else {
      std::snprintf(b, sizeof b, "leaf.%X %d\n", pick(16), 2 + pick(rows - 2));
    }
    s += b;
  }
  // end gives forward jumps from the last instruction a target.
  s += "end: leaf 2\n";
  // Rows 2..7 get eight codes each, while rows 0 and 1 are left empty, which row 1 must be.
  for (int r = 2; r < rows; ++r) {
    s += "row " + std::to_string(r) + ":";
    for (int k = 0; k < 8; ++k) {
      static const int kCodes[] = {0xF0, 0xF1, 0xF6, 0xF7, 0xC1, 0x81, 0, 127};
      s += " " + std::to_string(kCodes[pick(8)]);
    }
    s += "\n";
  }
  return s;
}

TEST(RuleAsm, DisassemblyAssemblesToTheSameBytes) {
  std::vector<std::string> texts = {kSmall};
  std::mt19937 rng(1234);
  for (int i = 0; i < 40; ++i) texts.push_back(random_program(rng, 5 + i));
  for (const std::string& text : texts) {
    const ruleasm::RuleProgram p = assemble(text);
    const std::string dis = ruleasm::rule_disassemble(p);
    // Disassembling and then assembling again must reproduce the same words and rows.
    const ruleasm::RuleProgram again = assemble(dis);
    EXPECT_EQ(again.words, p.words) << dis;
    EXPECT_EQ(again.rows, p.rows);
  }
  // Random words too: whatever the payloads hold comes back.
  for (int i = 0; i < 40; ++i) {
    ruleasm::RuleProgram p;
    // Words are random, a quarter of them zero, so the round trip covers words outside the
    // assembler's own output.
    p.words.resize(0x400 + rng() % 200);
    // The start word is kept within 0x300 .. 0x47F.
    p.words[0] = static_cast<uint16_t>(0x300 + rng() % 0x180);
    for (size_t k = 1; k < p.words.size(); ++k) p.words[k] = rng() % 4 == 0 ? 0 : static_cast<uint16_t>(rng());
    p.rows.resize(2 + rng() % 9);  // the assembler's layout always holds row 1
    for (auto& r : p.rows)
      for (auto& c : r) c = static_cast<uint8_t>(rng() % 3 == 0 ? 0 : rng());
    if (p.rows.size() > 1) p.rows[1] = {};
    const ruleasm::RuleProgram again = assemble(ruleasm::rule_disassemble(p));
    EXPECT_EQ(again.words, p.words);
    EXPECT_EQ(again.rows, p.rows);
  }
}

// ---------------------------------------------------------------------------
// Stored forms of the dictionary writer
// ---------------------------------------------------------------------------
TEST(RuleForms, DpRowStoredBytes) {
  // A row is stored as 16 bytes: key, flags, the eight params, promotion, the two scores and three
  // zero bytes.
  dicw::DpRow row;
  row.key = 0x04;
  row.flags = 0x11;
  row.params = {150, 20, 9, 4, 3, 30, 0, 12};
  row.promotion = 2;
  row.score_with_rule = 70;
  row.score_without_rule = 50;
  uint8_t out[16];
  dicw::dp_row_write(row, out);
  const uint8_t expected[16] = {0x04, 0x11, 150, 20, 9, 4, 3, 30, 0, 12, 2, 70, 50, 0, 0, 0};
  EXPECT_EQ(std::memcmp(out, expected, 16), 0);
  const dicw::DpRow back = dicw::dp_row_read(expected);
  EXPECT_EQ(back.params, row.params);
  EXPECT_EQ(back.score_without_rule, 50);
  // In the class-record member: the count at +4, the rows from +2320.
  const std::vector<dicw::DpRow> rows = {row, row};
  // Two rows give the 16-bit count 2 at +4 and +5; the second row lies one 16-byte row past
  // kClassRecordsEnd.
  const std::vector<uint8_t> a5 = dicw::class_records_bytes({}, 0x0010, rows);
  EXPECT_EQ(a5[4], 2);
  EXPECT_EQ(a5[5], 0);
  EXPECT_EQ(std::memcmp(&a5[kClassRecordsEnd + 16], expected, 16), 0);
  EXPECT_EQ(dic_validate_payload(DicContent::ClassRecords, a5.data(), a5.size()), 0u);
}

TEST(RuleForms, ProgramAndLeafRowsRoundTrip) {
  // Program words are stored as big-endian byte pairs.
  const std::vector<uint16_t> words = {0x0401, 0xC5FF, 0x0012};
  const std::vector<uint8_t> bytes = dicw::rule_program_bytes(words);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x04, 0x01, 0xC5, 0xFF, 0x00, 0x12}));
  EXPECT_EQ(dicw::rule_program_words(bytes), words);
  // Leaf rows are 8 bytes each, so three rows take 24 bytes and row 2 starts at 16.
  const std::vector<dicw::LeafRow> rows = {{}, {}, {0xF1, 127, 0, 0xC1, 0, 0, 0, 0x40}};
  const std::vector<uint8_t> leaf = dicw::leaf_table_bytes(rows);
  ASSERT_EQ(leaf.size(), 24u);
  EXPECT_EQ(leaf[16], 0xF1);
  EXPECT_EQ(leaf[19], 0xC1);
  EXPECT_EQ(leaf[23], 0x40);
  EXPECT_EQ(dicw::leaf_table_rows(leaf), rows);
}

TEST(RuleForms, DpModelsStoredBytes) {
  dicw::DpModel m;
  m.code = 0xF0;
  m.contours = 1;
  m.pieces = 2;
  m.flags = 0x20;
  m.centre[0] = 12;
  m.centre[1] = 20;
  dicw::DpPart part;
  part.flags = 0x02;
  part.position[0] = 3;
  part.position[1] = 4;
  part.bearing = 0x40;  // a quarter turn from the centre
  part.angles = {0.5f, -1.0f};
  m.parts = {part};
  const std::vector<uint8_t> bytes = dicw::dp_models_bytes(std::span(&m, 1));
  // Layout traced in the expected bytes. A 32-byte head holds a code bitmap and the model count at
  // +4. The index entry at 32 holds part-list offset 40, pieces, contours, code, flags and centre.
  // The part list at 40 holds offset 44 and count 1. The part record at 44 holds angle offset 52,
  // count 2, flags, bearing, 1 and position. The angles at 52 are little-endian floats ending at
  // 60.
  std::vector<uint8_t> expected(60, 0);
  expected[4] = 1;      // one model
  expected[30] = 0x01;  // 0xF0: word 15, bit 0
  const uint8_t tail[28] = {40, 0, 2, 1, 0xF0, 0x20, 12, 20,              // index entry
                            44, 0, 1, 0,                                  // part list
                            52, 0, 2, 0x02, 0x40, 1, 3, 4,                // part record
                            0, 0, 0, 0x3F, 0, 0, 0x80, 0xBF};             // 0.5, -1.0
  std::copy(tail, tail + 28, expected.begin() + 32);
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(dic_validate_payload(DicContent::DpModels, bytes.data(), bytes.size()), 0u);

  // Round trip of several models, and the forms that cannot be written.
  std::vector<dicw::DpModel> models(3, m);
  models[1].code = 0xF6;
  models[1].pieces = 1;
  models[1].parts.push_back(part);
  models[2].parts[0].angles.assign(47, 0.25f);
  const std::vector<dicw::DpModel> back = dicw::dp_models_read(dicw::dp_models_bytes(models));
  ASSERT_EQ(back.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back[i].code, models[i].code);
    EXPECT_EQ(back[i].flags, models[i].flags);
    EXPECT_EQ(back[i].pieces, models[i].pieces);
    EXPECT_EQ(back[i].contours, models[i].contours);
    ASSERT_EQ(back[i].parts.size(), models[i].parts.size());
    EXPECT_EQ(back[i].parts[0].angles, models[i].parts[0].angles);
    EXPECT_EQ(back[i].parts[0].position[1], 4);
    EXPECT_EQ(back[i].parts[0].bearing, 0x40);
  }
  dicw::DpModel bad = m;
  bad.code = 0x30;
  // The bitmap starts at byte 0, so the bits for codes 32..63 fall in bytes 4..7, where the count
  // is stored.
  EXPECT_TRUE(dicw::dp_models_bytes(std::span(&bad, 1)).empty()) << "codes 32 .. 63 hold the count";
  bad = m;
  // 47 angles are accepted, as the round trip above shows, but 48 are refused; the next case
  // refuses 17 parts.
  bad.parts[0].angles.assign(48, 0.0f);
  EXPECT_TRUE(dicw::dp_models_bytes(std::span(&bad, 1)).empty());
  bad = m;
  bad.parts.assign(17, part);
  EXPECT_TRUE(dicw::dp_models_bytes(std::span(&bad, 1)).empty());
  std::vector<dicw::DpModel> many(200, m);
  for (auto& x : many) x.parts[0].angles.assign(47, 0.0f);
  // Each model's 47 angles take 188 bytes, so 200 models need 37600 angle bytes, past the 32767 a
  // signed 16-bit offset reaches.
  EXPECT_TRUE(dicw::dp_models_bytes(many).empty()) << "past the reach of s16 offsets";
}

// ---------------------------------------------------------------------------
// Member checks
// ---------------------------------------------------------------------------
// An A6 payload of one model of 0xF0 with one part of two angles.
std::vector<uint8_t> one_model() {
  // The 32-byte head is followed by an index entry at 32 that points at the part list at 48. The
  // part list points at one record at 52, and two zero angles at 56 end the payload exactly at 64.
  std::vector<uint8_t> p(64, 0);
  p[0x1E] = 0x01;           // code 0xF0: word 15, bit 0
  p[4] = 1;                 // one model
  p[32] = 48;               // part list at 48
  p[35] = 1;                // one unmarked contour
  p[36] = 0xF0;             // code
  p[48] = 52;               // first part record at 52
  p[50] = 1;                // one part
  p[52] = 56;               // angles at 56
  p[54] = 2;                // two of them
  p[57] = 1;                // step
  return p;
}

TEST(RuleForms, MemberChecksRefuseDamage) {
  const ruleasm::RuleProgram good = assemble(kSmall);
  const std::vector<uint8_t> a1 = ruleasm::rule_program_payload(good);
  struct Case {
    const char* what;
    DicContent content;
    std::vector<uint8_t> payload;
    uint32_t rc;
  };
  // Each helper edits a copy of the payload and returns it, so every case starts from an untouched
  // original.
  auto with = [](std::vector<uint8_t> p, size_t at, uint8_t v) { return p[at] = v, p; };
  auto shorter = [](std::vector<uint8_t> p, size_t n) { return p.resize(p.size() - n), p; };
  // Start word 0x7FFF lies past the payload. Cutting the payload to 0x3001 words leaves the start
  // word's instruction as the last pair and is accepted. Start 0x03FF falls on the entry table's
  // last slot. The model cases change one byte: a count of 5, a cleared code bit, a high byte of
  // 0x80 or 0xFF making an offset negative, a 4-byte part list at 62, 17 parts, 48 angles, or 3
  // angles running from 56 to 68.
  const Case cases[] = {
      {"assembled program", DicContent::RuleProgram, a1, 0},
      {"odd size", DicContent::RuleProgram, shorter(a1, 1), kDicMalformed},
      {"start word outside", DicContent::RuleProgram, with(with(a1, 0, 0x7F), 1, 0xFF), kDicMalformed},
      {"start word's instruction is the last byte pair", DicContent::RuleProgram,
       shorter(a1, a1.size() - 2 * 0x3000 - 2), 0},
      {"entry table reaches the tree", DicContent::RuleProgram, with(with(a1, 0, 0x03), 1, 0xFF), kDicMalformed},
      {"whole rows", DicContent::LeafTable, std::vector<uint8_t>(24, 0), 0},
      {"partial row", DicContent::LeafTable, std::vector<uint8_t>(23, 0), kDicMalformed},
      {"one model", DicContent::DpModels, one_model(), 0},
      {"count past the index", DicContent::DpModels, with(one_model(), 4, 5), kDicMalformed},
      {"code without its set bit", DicContent::DpModels, with(one_model(), 0x1E, 0), kDicMalformed},
      {"negative part list", DicContent::DpModels, with(one_model(), 33, 0x80), kDicMalformed},
      {"part list outside", DicContent::DpModels, with(one_model(), 32, 62), kDicMalformed},
      {"negative part record", DicContent::DpModels, with(one_model(), 49, 0xFF), kDicMalformed},
      {"17 parts", DicContent::DpModels, with(one_model(), 50, 17), kDicMalformed},
      {"48 angles", DicContent::DpModels, with(one_model(), 54, 48), kDicMalformed},
      {"angles outside", DicContent::DpModels, with(one_model(), 54, 3), kDicMalformed},
      {"negative angle list", DicContent::DpModels, with(one_model(), 53, 0x80), kDicMalformed},
      {"second part record outside", DicContent::DpModels, with(with(one_model(), 50, 2), 57, 2),
       kDicMalformed},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dic_validate_payload(c.content, c.payload.data(), c.payload.size()), c.rc) << c.what;
}

// A sample set plus the rule program as LEXDICA1.dic and its leaf rows as LEXDICA2.dic.
std::vector<dicw::SetMember> set_with(const std::vector<uint8_t>& a1, const std::vector<uint8_t>& a2) {
  std::vector<dicw::SetMember> m =
      dicw::sample_set_members(gctest::set_ank_rows(), gctest::set_kanji_rows({0x306C, 0x4366}));
  m.push_back({"LEXDICA1.dic", a1, "rule program"});
  m.push_back({"LEXDICA2.dic", a2, "leaf rows"});
  return m;
}

TEST(RuleForms, AssembledMembersInstallOpenAndRun) {
  testkit::Sandbox sb;
  const ruleasm::RuleProgram p = assemble(kSmall);
  const gctest::SampleSet set{sb.make_dir("set") + "/src", sb.root() + "/set/inst"};
  ASSERT_EQ(dicw::write_set(set.src, "Sample", "Sample", 1,
                            set_with(ruleasm::rule_program_payload(p), ruleasm::rule_leaf_payload(p))),
            0u);
  EXPECT_TRUE(dicw::check_set(set.src).empty());
  ASSERT_EQ(gctest::install(set), 0u);
  gctest::Context dic = gctest::make_context();
  ASSERT_EQ(Vesk_MojiRecog_Open(dic.get()), 0u);
  ASSERT_NE(dic->a1, nullptr);
  // The ring is a loop: 0.
  auto ccb = gctest::rule_ccb(testkit::Bitmap::from_text({".##.", "#..#", "#..#", ".##."}), dic.get());
  // elmanks runs the installed program through the opened a1 and a2; kSmall sends the ring, a
  // loop, to row 2's 0xF0.
  EXPECT_EQ(elmanks(ccb.get(), dic->a1, dic->a2, nullptr), 0u);
  EXPECT_EQ(gctest::decided_codes(*ccb), std::vector<uint8_t>{0xF0});
  // The CCB's dic pointer is cleared before the context it points into is released.
  ccb->dic = nullptr;
  dic.reset();  // its mappings go, so the next open maps the files anew

  // A member damaged after installation is refused at open.
  std::vector<uint8_t> bad = gctest::slurp(set.inst + "/LEXDICA2.dic");
  bad.push_back(0);
  const std::vector<uint8_t> damaged = dicw::member_bytes("LEXDICA2.dic", {bad.data() + 32, bad.size() - 32});
  gctest::spit(set.inst + "/LEXDICA2.dic", damaged);
  gctest::Context again = gctest::make_context();
  EXPECT_EQ(Vesk_MojiRecog_Open(again.get()), kDicMalformed);
}

TEST(RuleForms, DamagedMembersAreNotInstalled) {
  const ruleasm::RuleProgram p = assemble(kSmall);
  const std::vector<uint8_t> a1 = ruleasm::rule_program_payload(p);
  const std::vector<uint8_t> a2 = ruleasm::rule_leaf_payload(p);
  // Dropping the last byte leaves a1 with an odd size and a2 with 31 bytes, a partial row; these
  // are the two forms the member checks refuse.
  std::vector<uint8_t> odd = a1;
  odd.pop_back();
  std::vector<uint8_t> partial = a2;
  partial.pop_back();
  for (const auto& [name, payload] : {std::pair{"LEXDICA1.dic", odd}, std::pair{"LEXDICA2.dic", partial}}) {
    SCOPED_TRACE(name);
    testkit::Sandbox sb;
      const gctest::SampleSet set{sb.make_dir("set") + "/src", sb.root() + "/set/inst"};
    ASSERT_EQ(dicw::write_set(set.src, "Sample", "Sample", 1, set_with(a1, a2)), 0u);
    // The writer refuses the damaged payload; written by hand, the set
    // does not install.
    EXPECT_EQ(dicw::write_member(set.src, name, payload), 13u);
    gctest::spit(set.src + "/" + name, dicw::member_bytes(name, payload));
    // The file written by hand is reported by check_set and refused by install with kDicMalformed.
    EXPECT_FALSE(dicw::check_set(set.src).empty());
    EXPECT_EQ(gctest::install(set), kDicMalformed);
  }
}

}  // namespace
