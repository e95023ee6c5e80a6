// The second looks of the decision cycle: binding loaded libraries by name
// with their parameter blocks, the printed re-read through a recording
// REREADER double, and the handwritten checks over class records, all on
// CCBs built here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Moji_Recog/src/ctl/dllbind.h"
#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/dicwrite.h"
#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/pair/pair.h"
#include "Moji_Recog/src/recog/elmanks.h"
#include "Moji_Recog/src/tagen/tagen.h"
#include "Moji_Recog/src/taiou/taiou.h"
#include "Moji_Recog/src/tests/ruletest.h"
#include "platform/errors.h"
#include "testkit/sandbox.h"
#include "testkit/testenv.h"

namespace {

using testkit::Env;
using testkit::lines_of;

using namespace glyphcore;

// Asks the library for the registry path of its parameters; the call answers 1 on success, and
// root is not used here.
std::string settings_key() {
  HKEY root{};
  char path[520];
  EXPECT_EQ(Vesk_MojiRecog_GetRegPath_Parameters(&root, path, sizeof path), 1);
  return path;
}

// A zeroed heap CCB of the given kind whose only state bit closes the field, so it stands as a
// one-position field.
std::unique_ptr<CCB> blank_ccb(uint16_t kind) {
  auto c = std::make_unique<CCB>();
  std::memset(c.get(), 0, sizeof(CCB));
  c->kind = kind;
  c->state = kCcbLastOfField;
  return c;
}

// ---------------------------------------------------------------------------
// Binding by name
// ---------------------------------------------------------------------------
TEST(DllBind, LoadsFindsAndFreesThroughTheSlot) {
  Env dir("QUORREL_LIB_DIR", REREADER_DOUBLE_DIR);
  plat::Module slot = nullptr;
  // Loading fills the slot with the library's handle and answers the export's address.
  void* f = Get_Dll_Function_Address(&slot, "REREADER.dll", "Type_ANKS_ReRecog_J");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(slot, nullptr);
  // Get_LinkDll_Import_Address only looks up an export in a library already held in a slot; with
  // no module it answers null.
  EXPECT_EQ(Get_LinkDll_Import_Address(slot, "Type_ANKS_ReRecog_J"), f);
  EXPECT_EQ(Get_LinkDll_Import_Address(nullptr, "Type_ANKS_ReRecog_J"), nullptr);
  // A filled slot is emptied whatever file and export are named.
  EXPECT_EQ(Get_Dll_Function_Address(&slot, "OTHER.dll", "anything"), nullptr);
  EXPECT_EQ(slot, nullptr);

  // answer means a non-null address comes back; loaded means the slot is left holding the library.
  struct Case {
    const char* what;
    const char* library;
    const char* export_name;
    bool answer, loaded;
  };
  const Case cases[] = {
      {"no export name", "REREADER.dll", nullptr, true, true},
      {"missing export", "REREADER.dll", "No_Such_Entry", false, false},
      {"missing library", "NOWHERE.dll", "Type_ANKS_ReRecog_J", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::Module s = nullptr;
    void* a = Get_Dll_Function_Address(&s, c.library, c.export_name);
    EXPECT_EQ(a != nullptr, c.answer);
    EXPECT_EQ(s != nullptr, c.loaded);
    if (c.export_name == nullptr) {
      EXPECT_EQ(a, kDllLoadedOnly);
    }
    // Calling with a filled slot and no names empties it, releasing the library before the next
    // case.
    if (s != nullptr) Get_Dll_Function_Address(&s, nullptr, nullptr);
  }
}

TEST(DllBind, ParameterBlocksGoToTheRegistryAndBack) {
  testkit::Sandbox sb;
  Env dir("QUORREL_LIB_DIR", REREADER_DOUBLE_DIR);
  const std::string key = settings_key();
  // Each row names the export holding a block, the export holding its size, and the registry type;
  // the all-null row ends the table. The double exports no Missing_Block, so that row is passed
  // over and the write still answers 0.
  const REGPARA_ROW table[] = {
      {"Type_ANKS_ReRecog_RegPara_J", "Type_ANKS_ReRecog_SizeRegPara_J", REG_BINARY},
      {"Missing_Block", "Type_ANKS_ReRecog_SizeRegPara_J", REG_BINARY},  // passed over
      {nullptr, nullptr, 0}};
  // 'W' copies each block found in REREADER.dll into the registry under key.
  ASSERT_EQ(DLL_RegPara_Operate(HKEY_CURRENT_USER, key.c_str(), 'W', nullptr, "REREADER.dll",
                                "Type_ANKS_ReRecog_J", table),
            0u);
  uint8_t stored[16] = {};
  uint32_t size = sizeof stored;
  // 'R' reads the value back. size goes in as the buffer's room and comes out as the bytes stored,
  // here a 16-byte block starting with RRDB.
  ASSERT_EQ(Reg_Operate(HKEY_CURRENT_USER, key.c_str(), "Type_ANKS_ReRecog_RegPara_J", REG_BINARY,
                        stored, &size, 'R'),
            0u);
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(stored), 4), "RRDB");

  // Read back into a loaded library.
  const uint8_t changed[16] = {'N', 'E', 'W', '!'};
  // The registry now differs from the double's own block, so the read below can be seen to
  // overwrite the loaded library's memory.
  sb.set_binary(HKEY_CURRENT_USER, key, "Type_ANKS_ReRecog_RegPara_J", changed, sizeof changed);
  plat::Module m = nullptr;
  ASSERT_NE(Get_Dll_Function_Address(&m, "REREADER.dll", nullptr), nullptr);
  // DLL_RegPara_Read fills the blocks of a loaded module from the registry and answers 1; with no
  // module it answers 0.
  EXPECT_EQ(DLL_RegPara_Read(m, table), 1);
  const auto* block = static_cast<const uint8_t*>(Get_LinkDll_Import_Address(m, "Type_ANKS_ReRecog_RegPara_J"));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, changed, sizeof changed), 0);
  Get_Dll_Function_Address(&m, nullptr, nullptr);
  EXPECT_EQ(DLL_RegPara_Read(nullptr, table), 0);

  // A library that does not load writes nothing.
  Env none("QUORREL_LIB_DIR", sb.make_dir("empty"));
  EXPECT_NE(DLL_RegPara_Operate(HKEY_CURRENT_USER, (key + "\\x").c_str(), 'W', nullptr, "REREADER.dll",
                                "Type_ANKS_ReRecog_J", table),
            0u);
  // The failed write leaves no subkey, which reg_key_exists reports with a nonzero answer.
  EXPECT_NE(plat::reg_key_exists(HKEY_CURRENT_USER, (key + "\\x").c_str()), 0u);
}

// The first opening on a machine writes REREADER's block with the table.
TEST(DllBind, FirstOpeningWritesTheReReaderBlock) {
  testkit::Sandbox sb;
  Env dir("QUORREL_LIB_DIR", REREADER_DOUBLE_DIR);
  ASSERT_EQ(Vesk_MojiRecog_Open_Parameters(), 0u);
  uint8_t stored[16] = {};
  uint32_t size = sizeof stored;
  ASSERT_EQ(Reg_Operate(HKEY_CURRENT_USER, settings_key().c_str(), "Type_ANKS_ReRecog_RegPara_J",
                        REG_BINARY, stored, &size, 'R'),
            0u);
  // The 16 compared bytes are R, R, D, B, 1, 2, 3, 4 and eight zeros.
  const uint8_t expected[16] = {'R', 'R', 'D', 'B', 1, 2, 3, 4};
  EXPECT_EQ(std::memcmp(stored, expected, sizeof expected), 0);
}

// ---------------------------------------------------------------------------
// Printed ANK: the second look
// ---------------------------------------------------------------------------
struct PrintedRig {
  std::vector<CMP_CODETBL> table;
  DIC_LIST ctx{};
  std::unique_ptr<CCB> ccb;

  // Three candidates 0xC1, 0xC2, 0xC3 with scores 1, 5, 9; rejected.
  explicit PrintedRig(uint32_t row_flags) {
    for (uint8_t i = 0; i < 3; ++i) {
      CMP_CODETBL r = dicw::class_row(static_cast<uint8_t>(0xC1 + i), 0, 0, i * 16u);
      r.flags = row_flags;
      table.push_back(r);
    }
    std::memset(&ctx, 0, sizeof ctx);
    ccb = blank_ccb(0x60);
    ccb->dic = &ctx;
    ccb->class_table = table.data();
    ccb->raw.count = 3;
    // Raw candidates index rows 0 to 2 at distances 1, 5 and 9, and the decided scores mirror them
    // as 1, 5 and 9.
    for (uint32_t i = 0; i < 3; ++i) ccb->raw.cand[i] = {i, 1.0f + 4.0f * i};
    ccb->decided_count = 3;
    for (uint16_t i = 0; i < 3; ++i) ccb->decided[i] = {static_cast<uint16_t>(0xC1 + i), static_cast<uint16_t>(1 + 4 * i)};
    // Compared, decided and rejected make up the state a second look needs;
    // CharactersWithoutASecondLook drops each bit in turn.
    ccb->state |= kCcbCompared | kCcbDecided | kCcbRejected;
    ccb->strictness = 9;
  }
};

TEST(TanksChar, ReReaderAnswersDecideThePrintedCharacter) {
  testkit::Sandbox sb;
  Env dir("QUORREL_LIB_DIR", REREADER_DOUBLE_DIR);
  const std::string log = sb.root() + "/rereader.log";
  Env logging("QUORREL_TEST_REREADER_LOG", log);
  // The block the call sees is the one stored under Settings.
  const uint8_t block[16] = {'R', 'E', 'G', 'X'};
  // These bytes, R, E, G, X, show up in the log in hex as 52454758.
  sb.set_binary(HKEY_CURRENT_USER, settings_key(), "Type_ANKS_ReRecog_RegPara_J", block, sizeof block);

  struct Case {
    const char* what;
    uint32_t row_flags;
    const char* answer;
    uint32_t rc;
    bool rejected;
    uint16_t history;
    uint16_t codes[3];
  };
  // Row flag 0x01 asks for the second look (0x0A gets none), and 0x02 allows promotion, since 0x09
  // keeps the C3 answer from moving. History 0x2000 marks the call, 0x4000 an answer carrying a
  // code, and 0x8000 a promotion: C1 confirmed gives 0x6000 and is accepted without 0x8000. The
  // promoted code swaps places with the first, giving C3, C2, C1, and a failure's code 0x1234
  // becomes tanks_char's result.
  const Case cases[] = {
      {"third candidate: codes 0 and 2 change places", 0x0B, "C3", 0, false, 0xE000,
       {0xC3, 0xC2, 0xC1}},
      {"the first code confirmed", 0x0B, "C1", 0, false, 0x6000, {0xC1, 0xC2, 0xC3}},
      {"third candidate without the promotion flag", 0x09, "C3", 0, true, 0x6000, {0xC1, 0xC2, 0xC3}},
      {"a code that is no candidate", 0x0B, "F5", 0, true, 0x6000, {0xC1, 0xC2, 0xC3}},
      {"the re-reader rejects", 0x0B, "reject", 0, true, 0x2000, {0xC1, 0xC2, 0xC3}},
      {"the re-reader fails", 0x0B, "fail", 0x1234, true, 0x2000, {0xC1, 0xC2, 0xC3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(log.c_str());
    Env answer("QUORREL_TEST_REREADER_ANSWER", c.answer);
    PrintedRig rig(c.row_flags);
    EXPECT_EQ(tanks_char(rig.ccb.get()), c.rc);
    EXPECT_EQ((rig.ccb->state & kCcbRejected) != 0, c.rejected);
    EXPECT_EQ(rig.ccb->history, c.history);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(rig.ccb->decided[i].code, c.codes[i]) << i;
      EXPECT_EQ(rig.ccb->decided[i].score, 1 + 4 * i) << "scores stay in place";
    }
    // The copy is undecided, of neutral strictness; the block came from
    // the registry.
    EXPECT_EQ(lines_of(log), std::vector<std::string>{
                                 "read first=C1 count=3 strictness=5 copy=0 block=52454758"});
  }
}

// A printed row that asks for the rule program: the program's answer is
// promoted when it is a candidate; without a program the character stays
// rejected.
TEST(TanksChar, RuleProgramRereadsThePrintedCharacter) {
  struct Case {
    const char* what;
    uint32_t row_flags;
    void (*change)(CCB&);
    const char* text;  // null: no program
    bool rejected;
    uint16_t history;
    uint16_t codes[3];
  };
  // The program ends at leaf 2, and row 2 lists only 0xC3; the second case's row lists only 0xF3,
  // which is no candidate.
  const char* const third = "start s\norg 0x3000\ns: leaf 2\nrow 2: 0xC3";
  // Row flags 0x07 send the rejected character to the rule program, while 0x03 sends a wide one to
  // the pair rules. A width of 8 against a height of 10 counts as wide. Mode bit 0x0008 counts a
  // width of 4 as 8, which is wide, but with no program the character stays rejected.
  const Case cases[] = {
      {"third candidate promoted", 0x07, [](CCB&) {}, third, false, 0xE000, {0xC3, 0xC2, 0xC1}},
      {"no code of the row allowed", 0x07, [](CCB&) {}, "start s\norg 0x3000\ns: leaf 2\nrow 2: 0xF3", true,
       0x2000, {0xC1, 0xC2, 0xC3}},
      {"no program", 0x07, [](CCB&) {}, nullptr, true, 0x2000, {0xC1, 0xC2, 0xC3}},
      // A wide character goes to the pair rules, which run the whole
      // program outside a driver call.
      {"wide character, pair rules", 0x03, [](CCB& c) { c.ink[2] = 8, c.ink[3] = 10; }, third, false, 0xE000,
       {0xC3, 0xC2, 0xC1}},
      {"width doubled by +2 bit 3", 0x03, [](CCB& c) { c.ink[2] = 4, c.ink[3] = 10, c.mode |= 0x0008; }, nullptr,
       true, 0x2000, {0xC1, 0xC2, 0xC3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrintedRig rig(c.row_flags);
    c.change(*rig.ccb);
    gctest::RuleContext rules;
    // Without text the context holds no program, so the rule run answers nothing.
    if (c.text != nullptr) rules.assemble(c.text);
    rig.ccb->dic = rules.dic();
    rig.ccb->category = kKindLetter;
    rig.ccb->image_row_bytes = gctest::kRuleRowBytes;
    rig.ccb->image[1] = 0xC0;  // the top row's first two pixels (word order)
    // A 4 by 4 normalised box for the program to read.
    rig.ccb->norm_box[2] = rig.ccb->norm_box[3] = 4;
    EXPECT_EQ(tanks_char(rig.ccb.get()), 0u);
    EXPECT_EQ((rig.ccb->state & kCcbRejected) != 0, c.rejected);
    EXPECT_EQ(rig.ccb->history, c.history);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rig.ccb->decided[i].code, c.codes[i]) << i;
  }
}

TEST(TanksChar, CharactersWithoutASecondLook) {
  testkit::Sandbox sb;
  const std::string log = sb.root() + "/rereader.log";
  Env logging("QUORREL_TEST_REREADER_LOG", log);
  struct Case {
    const char* what;
    const char* lib_dir;
    uint32_t row_flags;
    void (*change)(CCB&);
    uint32_t rc;
  };
  const std::string empty = sb.make_dir("empty");
  // Each case takes away one condition: more than one candidate, the reject bit, the compared bit,
  // row flag 0x01 or the library. In the last two cases the shape fails instead: 7 against 10 is
  // narrow, and with mode 0x000C the height counts doubled to 20 first, leaving 8 against 20.
  const Case cases[] = {
      {"one candidate only", REREADER_DOUBLE_DIR, 0x0B, [](CCB& c) { c.decided_count = 1; }, 0},
      {"accepted", REREADER_DOUBLE_DIR, 0x0B, [](CCB& c) { c.state &= ~kCcbRejected; }, 0},
      {"not compared", REREADER_DOUBLE_DIR, 0x0B, [](CCB& c) { c.state &= ~kCcbCompared; }, 0},
      {"row asks for no second look", REREADER_DOUBLE_DIR, 0x0A, [](CCB&) {}, 0},
      {"re-reader missing", empty.c_str(), 0x0B, [](CCB&) {}, 0},
      {"narrow character for the pair rules", REREADER_DOUBLE_DIR, 0x03,
       [](CCB& c) { c.ink[2] = 7, c.ink[3] = 10; }, 0},
      {"height doubled by +2 bit 2 first", REREADER_DOUBLE_DIR, 0x03,
       [](CCB& c) { c.ink[2] = 8, c.ink[3] = 10, c.mode |= 0x000C; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(log.c_str());
    Env dir("QUORREL_LIB_DIR", c.lib_dir);
    PrintedRig rig(c.row_flags);
    c.change(*rig.ccb);
    const CCB before = *rig.ccb;
    EXPECT_EQ(tanks_char(rig.ccb.get()), c.rc);
    // The first 2048 bytes must be unchanged, so no flag, history or candidate is written.
    EXPECT_EQ(std::memcmp(&before, rig.ccb.get(), 2048), 0) << "the CCB is left as it was";
    EXPECT_TRUE(lines_of(log).empty()) << "the re-reader is never called";
  }
}

// ---------------------------------------------------------------------------
// Handwritten ANK: the record's checks
// ---------------------------------------------------------------------------
constexpr uint16_t kCategory = 0x04;

struct HandRig {
  std::vector<CMP_CODETBL> table;
  std::vector<uint8_t> a5;
  DIC_LIST ctx{};
  std::unique_ptr<CCB> ccb;

  // Candidates 0xF1, 0xF2, 0xF7 at distances 1, d2, 9 (own classes); the
  // rows carry margin 4.
  HandRig(uint16_t head, dicw::ClassRecord rec, float d2 = 3.0f, std::vector<uint8_t> strings = {}) {
    const uint8_t codes[] = {0xF1, 0xF2, 0xF7};
    for (uint32_t i = 0; i < 3; ++i) {
      CMP_CODETBL r = dicw::class_row(codes[i], 0, 0, i * 16u);
      r.margin = 4.0f;
      table.push_back(r);
    }
    // The empty row closes the class table.
    table.push_back(CMP_CODETBL{});
    rec.key = kCategory;
    // The one class record is keyed to the CCB's category, so the checks find it.
    a5 = dicw::class_records_bytes(std::span(&rec, 1), head);
    // The string area starts at kDpRowsEnd, and the given strings are copied to its start.
    std::copy(strings.begin(), strings.end(), a5.begin() + kDpRowsEnd);
    std::memset(&ctx, 0, sizeof ctx);
    ctx.a5 = a5.data();
    // The map's size counts the dictionary header as well as the area.
    ctx.map[5].size = static_cast<uint32_t>(a5.size() + kDicHeaderSize);
    ccb = blank_ccb(0xA0);
    ccb->dic = &ctx;
    ccb->category = kCategory;
    ccb->class_table = table.data();
    ccb->raw.count = 3;
    ccb->raw.cand[0] = {0, 1.0f};
    ccb->raw.cand[1] = {1, d2};
    ccb->raw.cand[2] = {2, 9.0f};
    ccb->mode = 0x0200;  // the plain decision left the test to this check
    ccb->state |= kCcbCompared;
  }
  // tagen_decide_pass takes a null-terminated list; one CCB is enough here.
  uint32_t decide() {
    CCB* list[] = {ccb.get(), nullptr};
    return tagen_decide_pass(list, nullptr);
  }
};

dicw::ClassRecord record(uint16_t flags, uint16_t engine = 0, uint16_t strings = 0) {
  dicw::ClassRecord r;
  r.flags = flags;
  r.engine = engine;
  r.promotion = 3;
  r.strings = strings;
  return r;
}

TEST(HanksChar, RecordChecksDecideTheHandwrittenCharacter) {
  // Strings at the start of the area: "F2 F1" matches the first two
  // candidates, "F1 F7" does not (F7 is the third).
  const std::vector<uint8_t> good = {2, 0xF2, 0xF1};
  const std::vector<uint8_t> three = {2, 0xF1, 0xF7};
  struct Case {
    const char* what;
    uint16_t head;
    dicw::ClassRecord rec;
    float d2;
    std::vector<uint8_t> strings;
    uint32_t rc;
    bool rejected;
    uint16_t step, history;
  };
  // Step 2 means the reject test decided and step 3 that the rule run was reached; 0x80 is added
  // when the character is rejected there. History 0x0002 marks a margin met, 0x0004 reaching the
  // rule run and 0x0008 the string check. With d2 6 the gap of 5 meets margin 4; with d2 3 the gap
  // of 2 misses it. Head 0x0004 stops at that miss, and so does record flag 0x0200. Record flag
  // 0x0020 asks for the DP chain and 0x0004 for the strings.
  const Case cases[] = {
      {"margin met: accepted", 0x0014, record(0x0010), 6.0f, {}, 0, false, 2, 0x0002},
      {"margin missed, reject test only", 0x0014, record(0x0010), 3.0f, {}, 0, true, 0x82, 0},
      {"record asks for the reject test only", 0x0010, record(0x0210), 3.0f, {}, 0, true, 0x82, 0},
      // Place 3 of the rule-engine table is empty: reaching the rule run
      // answers kRuleEngineEmpty.
      {"passed, record asks for more: rule run", 0x0010, record(0x0012, 3), 6.0f, {}, kRuleEngineEmpty,
       false, 3, 0x0006},
      {"DP chain answers 1: on to the rule run", 0x0000, record(0x0020, 3), 3.0f, {}, kRuleEngineEmpty,
       false, 3, 0x0004},
      {"string matches: on to the rule run", 0x0010, record(0x0004, 3, 1), 3.0f, good, kRuleEngineEmpty,
       false, 3, 0x000C},
      {"no string matches: rejected", 0x0010, record(0x0004, 3, 1), 3.0f, three, 0, true, 0x83, 0x000C},
      {"string past the area", 0x0010, record(0x0004, 3, 1), 3.0f, {}, kStringOverrunCode, false, 3,
       0x000C},
      {"engine number 4", 0x0010, record(0x0000, 4), 3.0f, {}, kRuleEngineEmpty, false, 3, 0x0004},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dicw::ClassRecord rec = c.rec;
    if (std::string(c.what) == "string past the area") rec.first_string = 1023;
    std::vector<uint8_t> strings = c.strings;
    HandRig rig(c.head, rec, c.d2, strings);
    // Offset 1023 is the area's last byte, and a length of 5 there runs past its end, so the check
    // answers kStringOverrunCode.
    if (std::string(c.what) == "string past the area") rig.a5[kDpRowsEnd + 1023] = 5;
    rig.ccb->strictness = 5;
    EXPECT_EQ(rig.decide(), c.rc);
    EXPECT_EQ((rig.ccb->state & kCcbRejected) != 0, c.rejected);
    EXPECT_EQ(rig.ccb->step, c.step);
    EXPECT_EQ(rig.ccb->history, c.history);
    EXPECT_EQ((rig.ccb->state & kCcbError) != 0, c.rc != 0) << "an error ends the cycle";
    EXPECT_EQ(rig.ccb->history & 0x0800, 0) << "no DP run";
  }
}

// With the record's strictness flag the verdict is tag_rjcchk's at the
// CCB's strictness; without it the strictness counts as 0.
TEST(HanksChar, StrictnessOfTheClassRecord) {
  // With flags 0 the call below is given strictness 0 instead of the CCB's, along with threshold 0
  // and the rows' margin 4.
  for (uint16_t flags : {uint16_t{0x0010}, uint16_t{0x0000}}) {
    for (uint16_t strictness = 1; strictness <= 10; ++strictness) {
      SCOPED_TRACE(::testing::Message() << "flags " << flags << " strictness " << strictness);
      HandRig rig(0x0014, record(flags), 5.2f);
      rig.ccb->strictness = strictness;
      ASSERT_EQ(rig.decide(), 0u);
      const int expected = tag_rjcchk(0xA0, 3, flags != 0 ? strictness : 0, 0.0f, 4.0f,
                                      rig.ccb->raw.cand, rig.table.data());
      EXPECT_EQ((rig.ccb->state & kCcbRejected) != 0, expected != 0);
    }
  }
  // Distance gap 4.2 against margin 4: strictness 5 passes, 6 doubles…
  HandRig strict(0x0014, record(0x0010), 5.2f);
  strict.ccb->strictness = 6;
  ASSERT_EQ(strict.decide(), 0u);
  EXPECT_NE(strict.ccb->state & kCcbRejected, 0) << "margin 4.8 is not met";
}

TEST(HanksChar, WithoutARecordOnlyTheStepIsWritten) {
  HandRig rig(0x0014, record(0x0010));
  rig.ccb->category = 0x09;  // no record of that key
  ASSERT_EQ(rig.decide(), 0u);
  EXPECT_EQ(rig.ccb->step, 2);
  EXPECT_EQ(rig.ccb->state & kCcbRejected, 0) << "no reject test without a record";
  EXPECT_EQ(rig.ccb->history, 0);
}

TEST(HanksChar, StringCheck) {
  struct Case {
    const char* what;
    std::vector<uint8_t> area;
    uint16_t count, offset;
    int expected;
  };
  // count is how many strings the record holds, and offset is where the first starts in the area.
  // Decided codes F1 and F2 match the string 2, F2, F1 in either order, while the leading string
  // 3, F2, F2, F2 fails; 0 means a match and -1 none.
  const Case cases[] = {
      {"second string matches in any order", {3, 0xF2, 0xF2, 0xF2, 2, 0xF2, 0xF1}, 2, 0, 0},
      {"length 3 against two candidates", {3, 0xF1, 0xF2, 0xF7}, 1, 0, -1},
      {"a code beyond the string's length of candidates", {2, 0xF1, 0xF7}, 1, 0, -1},
      {"no strings", {}, 0, 0, -1},
      {"from an offset", {9, 2, 0xF2, 0xF1}, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandRig rig(0x0010, record(0x0004, 0, c.count), 3.0f, c.area);
    rig.ccb->decided_count = 2;
    rig.ccb->decided[0].code = 0xF1;
    rig.ccb->decided[1].code = 0xF2;
    dicw::ClassRecord rec = record(0x0004, 0, c.count);
    rec.key = kCategory;
    rec.first_string = c.offset;
    // The record goes through its byte form, which the check reads, while the strings come from
    // the CCB's dictionary.
    uint8_t bytes[48];
    dic_class_record_write(rec, bytes);
    EXPECT_EQ(hanks_string_check(rig.ccb.get(), bytes), c.expected);
    // History bit 0x0008 is set whatever the outcome.
    EXPECT_NE(rig.ccb->history & 0x0008, 0);
  }
  {
    SCOPED_TRACE("a length running past the 1024 bytes");
    HandRig rig(0x0010, record(0x0004, 0, 1));
    // A length of 4 at offset 1020 needs bytes up to 1024, one past the area, so the check answers
    // kStringOverrun.
    rig.a5[kDpRowsEnd + 1020] = 4;
    dicw::ClassRecord rec = record(0x0004, 0, 1);
    rec.first_string = 1020;
    uint8_t bytes[48];
    dic_class_record_write(rec, bytes);
    EXPECT_EQ(hanks_string_check(rig.ccb.get(), bytes), static_cast<int>(kStringOverrun));
  }
}

// Without a DP row the chain leaves the class to the ordinary checks; with
// one, a context without models makes the matcher answer that it cannot
// judge, which goes on the same way, once its answer is stored.
TEST(HanksTaio, AnswersGoOnWithoutARowOrModels) {
  HandRig rig(0x0000, record(0x0020));
  // The context supplies a rule program; its class records are replaced by the rig's so that the
  // DP row below is found.
  gctest::RuleContext rules("start s\norg 0x3000\ns: leaf 2\nrow 2: 0xF7");
  DIC_LIST* ctx = rules.dic();
  ctx->a5 = rig.ctx.a5;
  ctx->map[5] = rig.ctx.map[5];
  rig.ccb->dic = ctx;
  rig.ccb->image_state = 0x0004;  // prepared in the normalised form
  rig.ccb->image_row_bytes = gctest::kRuleRowBytes;
  // A 4 by 4 ring, packed in word order into the CCB's image.
  const testkit::Bitmap ring = testkit::Bitmap::from_text({".##.", "#..#", "#..#", ".##."});
  const testkit::PackedImage w = ring.to_word_order(gctest::kRuleRowBytes);
  std::memcpy(rig.ccb->image, w.bits.data(), w.bits.size());
  rig.ccb->norm_box[2] = rig.ccb->norm_box[3] = 4;
  rig.ccb->decided_count = 2;
  rig.ccb->decided[0] = {0xF1, 1};
  rig.ccb->decided[1] = {0xF2, 3};
  // A DP row for the CCB's key.
  rig.a5[4] = 1;
  rig.a5[kClassRecordsEnd] = kCategory;
  ASSERT_NE(hanks_dp_row(*rig.ccb), nullptr);
  uint16_t step = 0;
  // hanks_taio answers 1 and goes on to the ordinary checks; history 0x0800 marks the DP run, and
  // rule_bytes[2] holds the matcher's answer 1.
  EXPECT_EQ(hanks_taio(rig.ccb.get(), &step, nullptr), 1u);
  EXPECT_EQ(rig.ccb->history & 0x0800, 0x0800);
  EXPECT_EQ(rig.ccb->rule_bytes[2], 1);
  rig.ccb->history = 0;
  // A key that the CCB does not carry removes the row, and the chain goes on without running
  // anything.
  rig.a5[kClassRecordsEnd] = kCategory + 1;
  EXPECT_EQ(hanks_dp_row(*rig.ccb), nullptr);
  EXPECT_EQ(hanks_taio(rig.ccb.get(), &step, nullptr), 1u);
  EXPECT_EQ(rig.ccb->history, 0) << "no row: nothing ran";
}

TEST(RuleEngines, TheTableHoldsTheInterpreterAndThePairRules) {
  EXPECT_EQ(tagen_rule_engine(0), &elmanks);
  EXPECT_EQ(tagen_rule_engine(1), &pair_check);
  EXPECT_EQ(tagen_rule_engine(2), &pair_entry);
  for (uint32_t n = 3; n < 6; ++n) EXPECT_EQ(tagen_rule_engine(n), nullptr) << n;
  HandRig rig(0x0010, record(0));
  auto copy = blank_ccb(0xA0);
  // A run through empty place 3 answers kRuleEngineEmpty before touching the CCB.
  EXPECT_EQ(hanks_rule_run(rig.ccb.get(), copy.get(), nullptr, 2, 3), kRuleEngineEmpty);
  EXPECT_EQ(rig.ccb->history, 0) << "nothing ran";
}

// A rule run through place 0 reads the copy with the context's program;
// the copy's first code lands in +209 beside the CCB's own in +208.
TEST(RuleEngines, RuleRunReadsTheCopyWithTheProgram) {
  struct Case {
    const char* what;
    const char* text;
    std::vector<uint8_t> codes;
  };
  const Case cases[] = {
      {"a loop is 0", "start s\norg 0x3000\ns: stroke.A 0x10 0x3004\nleaf 3\nleaf 2\nrow 2: 0xF0\nrow 3: 0xF7",
       {0xF0}},
      {"no allowed code: the copy is rejected", "start s\norg 0x3000\ns: leaf 2\nrow 2: 0xC1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandRig rig(0x0010, record(0));
    gctest::RuleContext rules(c.text);
    DIC_LIST* ctx = rules.dic();
    ctx->a5 = rig.ctx.a5;
    ctx->map[5] = rig.ctx.map[5];
    rig.ccb->dic = ctx;
    rig.ccb->image_state = 0x0002;  // prepared in the plain form
    rig.ccb->image_row_bytes = gctest::kRuleRowBytes;
    const testkit::Bitmap ring = testkit::Bitmap::from_text({".##.", "#..#", "#..#", ".##."});
    const testkit::PackedImage w = ring.to_word_order(gctest::kRuleRowBytes);
    std::memcpy(rig.ccb->image, w.bits.data(), w.bits.size());
    rig.ccb->norm_box[2] = rig.ccb->norm_box[3] = 4;
    rig.ccb->decided_count = 1;
    rig.ccb->decided[0] = {0xF1, 3};
    auto copy = blank_ccb(0xA0);
    EXPECT_EQ(hanks_rule_run(rig.ccb.get(), copy.get(), nullptr, 2, 0), 0u);
    EXPECT_EQ(gctest::decided_codes(*copy), c.codes);
    EXPECT_EQ((copy->state & kCcbRejected) != 0, c.codes.empty());
    EXPECT_EQ(rig.ccb->rule_bytes[0], 0xF1);
    EXPECT_EQ(rig.ccb->rule_bytes[1], c.codes.empty() ? 0 : c.codes[0]);
    // History 0x0020 marks a rule run through place 0.
    EXPECT_EQ(rig.ccb->history, 0x0020);
  }
}

}  // namespace
