// The loaded recognisers and analysers as the library binds them, through
// recording doubles: the parameter blocks under the Settings key, the
// presence tests behind the availability bits, TITLEREAD's life around a
// pass and the context pass to AMBIENCE. Every double notes its loads and
// unloads in one log, so each case also shows that they balance.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/common/ringlog.h"
#include "Moji_Recog/src/ctl/recognisers.h"
#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/field/fldrcg.h"
#include "Moji_Recog/src/field/titleread.h"
#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Moji_Recog/src/tagen/tagen.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "testkit/sandbox.h"
#include "testkit/testenv.h"

namespace {

using testkit::Env;
using testkit::slurp;

using namespace glyphcore;

// The libraries a case has, by file name, and where their doubles are.
const std::map<std::string, std::string>& double_dirs() {
  static const std::map<std::string, std::string> dirs = {
      {"libclassread.so", CLASSREAD_DOUBLE_DIR},   {"libloosehand.so", LOOSEHAND_DOUBLE_DIR},
      {"libtitleread.so", TITLEREAD_DOUBLE_DIR},   {"libambience.so", AMBIENCE_DOUBLE_DIR},
      {"libmarksense.so", MARKSENSE_DIR}};
  return dirs;
}

// A library folder holding exactly the named doubles (links to them), set
// as the system's library folder while the object lives, with the doubles'
// shared log.
struct Libraries {
  testkit::Sandbox& sb;
  std::string dir, log;
  Env lib_dir, log_env;
  Libraries(testkit::Sandbox& s, const std::string& name, const std::vector<std::string>& files,
            const std::map<std::string, std::string>& other = {})
      : sb(s),
        dir(s.make_dir(name)),
        log(s.root() + "/" + name + ".log"),
        lib_dir("QUORREL_LIB_DIR", dir),
        log_env("QUORREL_TEST_DOUBLE_LOG", log) {
    for (const std::string& f : files) {
      const auto it = other.count(f) != 0 ? other.find(f) : double_dirs().find(f);
      std::filesystem::create_symlink(it->second + "/" + f, dir + "/" + f);
    }
  }
  std::string trace() const { return slurp(log); }
};

std::string settings_key() {
  HKEY root{};
  char path[520];
  EXPECT_EQ(Vesk_MojiRecog_GetRegPath_Parameters(&root, path, sizeof path), 1);
  return path;
}

// ---------------------------------------------------------------------------
// Parameter blocks.
// ---------------------------------------------------------------------------

// The first opening on a machine stores each present recogniser's blocks
// under the names of their data exports, with their types and sizes.
TEST(RecogniserBlocks, FirstOpeningWritesEachPresentRecognisersBlocks) {
  struct Stored {
    const char* name;
    uint32_t type;
    uint32_t size;
  };
  const std::vector<Stored> classread = {{"Vesk_HKanji_Dynamic_RegDic0", REG_SZ, 2048},
                                         {"Vesk_HKanji_Dynamic_RegDic1", REG_SZ, 2048},
                                         {"Vesk_HKanji_Dynamic_RegDic2", REG_SZ, 4096},
                                         {"Vesk_HKanji_Dynamic_RegPara", REG_BINARY, 26}};
  const std::vector<Stored> loosehand = {{"Vesk_HKanji_Free_RegPara", REG_BINARY, 4}};
  struct Case {
    const char* name;
    std::vector<std::string> files;
    bool classread, loosehand;
  };
  const Case cases[] = {
      {"both", {"libclassread.so", "libloosehand.so"}, true, true},
      {"loosehand alone", {"libloosehand.so"}, false, true},
      {"none", {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::Sandbox sb;
    Libraries libs(sb, "libs", c.files);
    ASSERT_EQ(Vesk_MojiRecog_Open_Parameters(), 0u);
    std::vector<plat::RegValue> values;
    ASSERT_EQ(plat::reg_list_values(HKEY_CURRENT_USER, settings_key().c_str(), values), 0u);
    std::map<std::string, const plat::RegValue*> by_name;
    for (const plat::RegValue& v : values) by_name[v.name] = &v;
    std::vector<Stored> expected;
    if (c.classread) expected.insert(expected.end(), classread.begin(), classread.end());
    if (c.loosehand) expected.insert(expected.end(), loosehand.begin(), loosehand.end());
    size_t recogniser_values = 0;
    for (const auto& [name, v] : by_name) recogniser_values += name.rfind("Vesk_HKanji_", 0) == 0 ? 1 : 0;
    EXPECT_EQ(recogniser_values, expected.size());
    for (const Stored& s : expected) {
      ASSERT_EQ(by_name.count(s.name), 1u) << s.name;
      EXPECT_EQ(by_name[s.name]->type, s.type) << s.name;
      EXPECT_EQ(by_name[s.name]->data.size(), s.size) << s.name;
    }
    if (c.classread) {
      // The blocks' defaults as the double holds them.
      const std::vector<uint8_t> para = by_name["Vesk_HKanji_Dynamic_RegPara"]->data;
      const uint8_t defaults[26] = {8, 0, 8, 0, 5, 0, 5, 0, 0, 0, 1};
      EXPECT_EQ(std::memcmp(para.data(), defaults, sizeof defaults), 0);
      EXPECT_STREQ(reinterpret_cast<const char*>(by_name["Vesk_HKanji_Dynamic_RegDic2"]->data.data()),
                   "double block patterns");
    }
    // Each writer loaded its library once, for the writing, and freed it.
    std::string balanced;
    if (c.classread) balanced += "classread load\nclassread unload\n";
    if (c.loosehand) balanced += "loosehand load\nloosehand unload\n";
    EXPECT_EQ(libs.trace(), balanced);
  }
}

// A setting changed after the first opening reaches the recogniser's block
// the next time a pass binds it, and a text that fills its block exactly
// still ends in a NUL there.
TEST(RecogniserBlocks, ChangedSettingReachesTheBlockAtTheNextBinding) {
  testkit::Sandbox sb;
  Libraries libs(sb, "libs", {"libclassread.so", "libloosehand.so"});
  ASSERT_EQ(Vesk_MojiRecog_Open_Parameters(), 0u);
  const std::string key = settings_key();
  const std::string full(2048, 'x');  // no room left for a terminator
  ASSERT_EQ(plat::reg_set_value(HKEY_CURRENT_USER, key.c_str(), "Vesk_HKanji_Dynamic_RegDic0", REG_SZ, full.data(),
                                static_cast<uint32_t>(full.size())),
            0u);
  sb.set_string(HKEY_CURRENT_USER, key, "Vesk_HKanji_Dynamic_RegDic1", "short");
  const uint8_t free_word[4] = {0, 0, 0, 0};
  sb.set_binary(HKEY_CURRENT_USER, key, "Vesk_HKanji_Free_RegPara", free_word, sizeof free_word);

  for (uint8_t round : {uint8_t{3}, uint8_t{9}}) {
    SCOPED_TRACE(static_cast<int>(round));
    uint8_t para[26] = {8, 0, 8, 0, 5, 0, 5, 0, 0, 0, 1};
    para[0] = round;
    sb.set_binary(HKEY_CURRENT_USER, key, "Vesk_HKanji_Dynamic_RegPara", para, sizeof para);

    plat::Module classread = nullptr, loosehand = nullptr;
    ASSERT_NE(classread_bind(&classread), nullptr);
    ASSERT_NE(loosehand_bind(&loosehand), nullptr);
    const auto* block = static_cast<const uint8_t*>(plat::get_proc(classread, "Vesk_HKanji_Dynamic_RegPara"));
    const auto* dic0 = static_cast<const char*>(plat::get_proc(classread, "Vesk_HKanji_Dynamic_RegDic0"));
    const auto* dic1 = static_cast<const char*>(plat::get_proc(classread, "Vesk_HKanji_Dynamic_RegDic1"));
    const auto* word = static_cast<const uint8_t*>(plat::get_proc(loosehand, "Vesk_HKanji_Free_RegPara"));
    ASSERT_TRUE(block != nullptr && dic0 != nullptr && dic1 != nullptr && word != nullptr);
    EXPECT_EQ(std::memcmp(block, para, sizeof para), 0);
    EXPECT_EQ(std::string(dic0, 2047), full.substr(0, 2047));
    EXPECT_EQ(dic0[2047], '\0');
    EXPECT_STREQ(dic1, "short");
    EXPECT_EQ(std::memcmp(word, free_word, sizeof free_word), 0);
    Get_Dll_Function_Address(&classread, nullptr, nullptr);
    Get_Dll_Function_Address(&loosehand, nullptr, nullptr);
    EXPECT_EQ(classread, nullptr);
  }
}

// Binding a recogniser that lacks its entry loads nothing for long.
TEST(RecogniserBlocks, BindingWithoutTheEntryLeavesTheSlotEmpty) {
  testkit::Sandbox sb;
  Libraries libs(sb, "libs", {"libloosehand.so"});
  plat::Module slot = nullptr;
  EXPECT_EQ(classread_bind(&slot), nullptr);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(libs.trace(), "");
}

// ---------------------------------------------------------------------------
// Presence and the availability bits.
// ---------------------------------------------------------------------------

// A batch of one plain kanji field chained to a second field, one free-pitch
// field, and an overmark group of a head and one member.
struct AvailabilityBatch {
  FLDFMT plain{}, chained{}, free_pitch{}, head{}, member{};
  std::vector<FLDFMT*> list;
  AvailabilityBatch() {
    for (FLDFMT* f : {&plain, &chained, &free_pitch, &head, &member}) {
      f->kind = 0x90;
      f->positions = 2;
    }
    chained.kind = 0xA0;
    plain.next = &chained;
    free_pitch.cut_flags = 0x0004;
    for (FLDFMT* f : {&head, &member}) {
      f->overmark_group = 7;
      f->char_flags = 0x0002;
    }
    head.group_pos = 1;
    member.group_pos = 2;
    head.next = &member;
    list = {&plain, &free_pitch, &head, &member, nullptr};
  }
};

TEST(Availability, BitsFollowTheLibrariesPresent) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    uint16_t suppress;
    uint16_t plain, free_pitch, overmark;
  };
  const Case cases[] = {
      {"all present", {"libclassread.so", "libloosehand.so", "libmarksense.so"}, 0, 0x0C00, 0x3000, 0xC000},
      {"none", {}, 0, 0x0400, 0x1000, 0x4000},
      // LOOSEHAND calls CLASSREAD: alone it is not enough.
      {"loosehand without classread", {"libloosehand.so", "libmarksense.so"}, 0, 0x0400, 0x1000, 0xC000},
      {"classread alone", {"libclassread.so"}, 0, 0x0C00, 0x1000, 0x4000},
      {"suppressed", {"libclassread.so", "libloosehand.so", "libmarksense.so"}, 0x2800, 0x0400, 0x1000, 0xC000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::Sandbox sb;
    Libraries libs(sb, "libs", c.files);
    AvailabilityBatch b;
    fld_mark_availability(b.list.data(), c.suppress);
    EXPECT_EQ(b.plain.options, c.plain);
    EXPECT_EQ(b.chained.options, c.plain);
    EXPECT_EQ(b.free_pitch.options, c.free_pitch);
    EXPECT_EQ(b.head.options, c.overmark);
    EXPECT_EQ(b.member.options, c.overmark);
    // Every presence test freed what it loaded.
    const std::string trace = libs.trace();
    for (const char* name : {"classread", "loosehand"}) {
      size_t loads = 0, unloads = 0;
      for (size_t at = 0; (at = trace.find(std::string(name) + " load", at)) != std::string::npos; ++at) ++loads;
      for (size_t at = 0; (at = trace.find(std::string(name) + " unload", at)) != std::string::npos; ++at)
        ++unloads;
      EXPECT_EQ(loads, unloads) << name;
    }
  }
}

TEST(Availability, DisabledFieldsAndOtherKindsGetNoBits) {
  testkit::Sandbox sb;
  Libraries libs(sb, "libs", {"libclassread.so", "libloosehand.so"});
  AvailabilityBatch b;
  b.plain.kind_mask = 0x0004;  // shares no bit with the kind word
  b.free_pitch.kind = 0x50;
  fld_mark_availability(b.list.data(), 0);
  EXPECT_EQ(b.plain.options, 0);
  EXPECT_EQ(b.chained.options, 0);
  EXPECT_EQ(b.free_pitch.options, 0);
  // Nobody wanted either recogniser: neither was asked.
  EXPECT_EQ(libs.trace(), "");
}

// ---------------------------------------------------------------------------
// TITLEREAD's life.
// ---------------------------------------------------------------------------

uint32_t first_error_status() { return le32(logging_buffer + kErrorRing + 8); }

TEST(TitleRead, LoadedInitialisedEndedAndFreedAroundAPass) {
  struct Case {
    const char* name;
    bool present, without_end;
    const char* init_answer;
    const char* end_answer;
    bool end_required;
    bool initialised;
    const char* trace;
    uint32_t error;  // 0: none recorded
  };
  const Case cases[] = {
      {"clean", true, false, "0", "0", false, true,
       "titleread load\ntitleread init /words/LEXDICF5.dic\ntitleread end\ntitleread unload\n", 0},
      {"refuses to start", true, false, "5", "0", false, false,
       "titleread load\ntitleread init /words/LEXDICF5.dic\ntitleread unload\n", 0},
      {"ends badly", true, false, "0", "3", false, true,
       "titleread load\ntitleread init /words/LEXDICF5.dic\ntitleread end\ntitleread unload\n", 0xB0070A40},
      {"no end entry, not required", true, true, "0", "0", false, true,
       "titleread load\ntitleread init /words/LEXDICF5.dic\ntitleread unload\n", 0},
      {"no end entry, required", true, true, "0", "0", true, true,
       "titleread load\ntitleread init /words/LEXDICF5.dic\ntitleread unload\n", 0xB0070A40},
      {"absent", false, false, "0", "0", true, false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::Sandbox sb;
    std::vector<std::string> files;
    if (c.present) files.push_back("libtitleread.so");
    std::map<std::string, std::string> other;
    if (c.without_end) other["libtitleread.so"] = TITLEREAD_NOEND_DOUBLE_DIR;
    Libraries libs(sb, "libs", files, other);
    Env init("QUORREL_TEST_TITLEREAD_INIT", c.init_answer);
    Env end("QUORREL_TEST_TITLEREAD_END", c.end_answer);
    std::memset(logging_buffer, 0, sizeof logging_buffer);
    char words[] = "/words/LEXDICF5.dic";
    DIC_LIST dic{};
    dic.f5_path = words;
    {
      TitleReadLife life;
      life.load();
      EXPECT_EQ(life.handle() != nullptr, c.present);
      EXPECT_EQ(life.initialise(&dic), c.initialised);
      // Initialised once per pass only.
      EXPECT_EQ(life.initialise(&dic), c.initialised);
      // Its handle goes into the blocks: null once it refused to start.
      EXPECT_EQ(life.handle() != nullptr, c.initialised);
      life.end(0x8717, c.end_required);
      EXPECT_EQ(life.handle(), nullptr);
    }
    EXPECT_EQ(libs.trace(), c.trace);
    EXPECT_EQ(first_error_status(), c.error);
  }
}

// The shipped stand-in starts only with a word list it can read; a pass
// without one hands the recognisers handle 0.
TEST(TitleRead, StandInStartsWithAReadableWordList) {
  testkit::Sandbox sb;
  Libraries libs(sb, "libs", {"libtitleread.so"}, {{"libtitleread.so", TITLEREAD_STANDIN_DIR}});
  const std::string words = sb.root() + "/LEXDICF5.dic";
  std::ofstream(words) << "# no words yet\n";
  const struct {
    std::string path;
    bool started;
  } cases[] = {{words, true}, {sb.root() + "/missing.dic", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::memset(logging_buffer, 0, sizeof logging_buffer);
    std::string path = c.path;
    DIC_LIST dic{};
    dic.f5_path = path.data();
    TitleReadLife life;
    life.load();
    ASSERT_NE(life.handle(), nullptr);
    EXPECT_EQ(life.initialise(&dic), c.started);
    EXPECT_EQ(life.handle() != nullptr, c.started);
    life.end(0x8712, false);
    EXPECT_EQ(first_error_status(), 0u);
  }
}

// ---------------------------------------------------------------------------
// The context pass.
// ---------------------------------------------------------------------------

// Four handwritten-ANK characters with three raw candidates each, and one
// that does not qualify (marked as holding no character), over a class
// table of the codes 0xC1, 0xC2 and 0xC3.
struct ContextBatch {
  std::vector<CMP_CODETBL> table = std::vector<CMP_CODETBL>(4);
  std::vector<uint8_t> e1 = std::vector<uint8_t>(32, 0x5E);
  std::vector<uint8_t> a3 = std::vector<uint8_t>(64, 0);
  DIC_LIST dic{};
  std::vector<CCB> ccbs = std::vector<CCB>(5);
  ContextBatch() {
    for (uint8_t i = 0; i < 3; ++i) table[i].ebcdic = static_cast<uint8_t>(0xC1 + i);
    table[3].flags = 0x80000000u;
    a3[18] = 90;  // the dictionary's feature dimension
    dic.e1 = e1.data();
    dic.a3 = a3.data();
    for (size_t i = 0; i < ccbs.size(); ++i) {
      CCB& c = ccbs[i];
      c.kind = 0xA0;
      c.category = 0x0004;
      c.state = kCcbFeatures | kCcbDecided;
      c.norm_box[0] = 2;
      c.norm_box[1] = 3;
      c.norm_box[2] = 40;
      c.norm_box[3] = 48;
      c.image_row_bytes = 8;
      c.class_table = table.data();
      c.raw.count = 3;
      for (uint32_t k = 0; k < 3; ++k) c.raw.cand[k] = {k, 10.0f + static_cast<float>(k)};
      c.raw.cand[3] = {kNoCandidateRow, 0.0f};
      c.decided_count = static_cast<uint16_t>(tagen_cand_unique(&c));
    }
    ccbs[1].state |= kCcbRejected;
    ccbs[4].image_state |= kPosBlank;
    ccbs[4].state |= kCcbLastOfCall;
  }
  int run() { return pass_context(ccbs.data(), static_cast<uint32_t>(ccbs.size()), &dic); }
};

TEST(ContextPass, AnswersTakeTheFirstCodeRejectOrClear) {
  testkit::Sandbox sb;
  Libraries libs(sb, "libs", {"libambience.so"});
  // Character 0 takes its (exchanged) first code, 1 is rejected, 2 is
  // rejected and cleared, 3 stays as it was.
  Env flags("QUORREL_TEST_AMBIENCE_FLAGS", "2,4,6,0");
  Env swap("QUORREL_TEST_AMBIENCE_SWAP", "1");
  ContextBatch b;
  ASSERT_EQ(b.run(), 0);
  EXPECT_EQ(libs.trace(),
            "ambience load\n"
            "ambience work 4 20 90 4 4 94\n"
            "ambience check 4 64 codes=00c1,00c1,00c1,00c1 flags=0,1,0,0\n"
            "ambience unload\n");
  const CCB& took = b.ccbs[0];
  EXPECT_EQ(took.raw.cand[0].row, 1u);  // the second candidate moved to the front
  EXPECT_EQ(took.decided[0].code, 0xC2);
  EXPECT_EQ(took.state & kCcbRejected, 0);
  EXPECT_NE(took.cut_work1 & 0x0020, 0);
  const CCB& rejected = b.ccbs[1];
  EXPECT_EQ(rejected.state & 0x8400, 0x8400);
  EXPECT_NE(rejected.cut_work1 & 0x0010, 0);
  EXPECT_EQ(rejected.decided_count, 3);
  const CCB& cleared = b.ccbs[2];
  EXPECT_EQ(cleared.state & 0x8400, 0x8400);
  EXPECT_EQ(cleared.raw.count, 0u);
  EXPECT_EQ(cleared.decided_count, 0);
  const CCB& kept = b.ccbs[3];
  EXPECT_EQ(kept.state, kCcbFeatures | kCcbDecided);
  EXPECT_EQ(kept.decided[0].code, 0xC1);
  EXPECT_EQ(kept.cut_work1, 0);
}

TEST(ContextPass, MissingPiecesCallNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    bool dictionary;
    const char* trace;
  };
  const Case cases[] = {
      {"no AMBIENCE", {}, true, ""},
      {"no LEXDICE1.dic", {"libambience.so"}, false, "ambience load\nambience unload\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::Sandbox sb;
    Libraries libs(sb, "libs", c.files);
    Env flags("QUORREL_TEST_AMBIENCE_FLAGS", "6,6,6,6");
    ContextBatch b;
    if (!c.dictionary) b.dic.e1 = nullptr;
    const std::vector<CCB> before = b.ccbs;
    EXPECT_EQ(b.run(), 0);
    EXPECT_EQ(libs.trace(), c.trace);
    for (size_t i = 0; i < b.ccbs.size(); ++i)
      EXPECT_EQ(std::memcmp(&b.ccbs[i], &before[i], sizeof(CCB)), 0) << i;
  }
}

// A refusal is recorded with the library's message and ends the pass with
// its code; the characters keep their decisions and the library is freed.
TEST(ContextPass, RefusalIsRecordedWithItsMessage) {
  testkit::Sandbox sb;
  Libraries libs(sb, "libs", {"libambience.so"});
  Env flags("QUORREL_TEST_AMBIENCE_FLAGS", "6,6,6,6");
  Env answer("QUORREL_TEST_AMBIENCE_ANSWER", "0x1234");
  std::memset(logging_buffer, 0, sizeof logging_buffer);
  ContextBatch b;
  EXPECT_EQ(static_cast<uint32_t>(b.run()), 0xB0070034u);
  EXPECT_EQ(first_error_status(), 0xB0070034u);
  EXPECT_STREQ(reinterpret_cast<const char*>(logging_buffer + kErrorRing + 32), "context check refused");
  for (const CCB& c : b.ccbs) EXPECT_EQ(c.raw.count, 3u);
  EXPECT_EQ(libs.trace(),
            "ambience load\n"
            "ambience work 4 20 90 4 4 94\n"
            "ambience check 4 64 codes=00c1,00c1,00c1,00c1 flags=0,1,0,0\n"
            "ambience unload\n");
}

// Without work memory the check is not called: the failure is recorded and
// ends the pass, and the library is freed.
TEST(ContextPass, NoWorkMemoryIsRecorded) {
  testkit::Sandbox sb;
  Libraries libs(sb, "libs", {"libambience.so"});
  std::memset(logging_buffer, 0, sizeof logging_buffer);
  ContextBatch b;
  WorkMemWatch watch(1);
  EXPECT_EQ(static_cast<uint32_t>(b.run()), 0xB0070A03u);
  EXPECT_EQ(watch.outstanding(), 0u);
  EXPECT_EQ(first_error_status(), 0xB0070A03u);
  EXPECT_EQ(libs.trace(), "ambience load\nambience work 4 20 90 4 4 94\nambience unload\n");
}

// Only the kinds whose masks the parameter rows give are checked: kanji and
// printed characters wait for their rows.
TEST(ContextPass, KindsWithoutAMaskAreNotChecked) {
  testkit::Sandbox sb;
  Libraries libs(sb, "libs", {"libambience.so"});
  ContextBatch b;
  b.ccbs[0].kind = 0x90;
  b.ccbs[1].kind = 0x60;
  b.ccbs[1].cut_flags = 0x1C;
  b.ccbs[2].cut_work1 |= 0x0004;  // read as a printed copy: not this kind's
  ASSERT_EQ(b.run(), 0);
  EXPECT_NE(libs.trace().find("ambience check 1 64 codes=00c1 flags=0\n"), std::string::npos) << libs.trace();
}

}  // namespace
