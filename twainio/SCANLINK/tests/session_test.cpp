// The session: sources listed and sorted, chosen, opened and closed, and the
// raw triplet export.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/module.h"
#include "testkit/golden.h"
#include "twainio/SCANLINK/tests/rig.h"

namespace {

using twtest::base_script;
using twtest::Rig;
using twtest::status_of;

// Case-swapped byte order, as the library sorts.
bool swapped_less(const std::string& a, const std::string& b) {
  // Letter case is swapped before the byte comparison, so lower case sorts before upper case.
  // "beta" becomes "BETA" and "Alpha" becomes "aLPHA"; 'B' (66) is below 'a' (97), so beta comes
  // first.
  auto swap = [](std::string s) {
    for (char& c : s) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return s;
  };
  return swap(a) < swap(b);
}

std::string name_at(int16_t index) {
  // The call must succeed. The name is read from a zeroed 40-byte buffer.
  char buf[40] = {};
  EXPECT_EQ(1, TW_GetScannerName(index, buf, sizeof buf));
  return buf;
}

TEST(Session, ListsTheFirst32SourcesSortedWithTheDefaultNamed) {
  Rig rig;
  // 40 scripts in file-name order; the special names fall among the first 32.
  std::vector<std::string> names;
  // The scripts are named f00..f39 so that file-name order is the loop order. The special names
  // sit at indexes 3, 5, 7 and 9, inside the first 32.
  for (int i = 0; i < 40; ++i) {
    std::string n = "src" + std::to_string(100 + i);
    if (i == 3) n = "beta";
    if (i == 5) n = "Alpha";
    if (i == 7) n = "ABC";
    if (i == 9) n = "abd";
    names.push_back(n);
    char file[16];
    snprintf(file, sizeof file, "f%02d", i);
    rig.script(file, base_script(n));
  }
  // src110 is the name given to i = 10, so index -1 must answer it.
  rig.sb.set_string(HKEY_LOCAL_MACHINE, twtest::kDsmKey, "Default", "src110");
  ASSERT_EQ(1, TW_StartTwain(rig.window));
  ASSERT_EQ(32, TW_GetScannerCount());
  std::vector<std::string> expected(names.begin(), names.begin() + 32);
  std::sort(expected.begin(), expected.end(), swapped_less);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(expected[i], name_at(static_cast<int16_t>(i))) << i;
  // beta before Alpha, abd before ABC.
  auto pos = [&](const std::string& n) { return std::find(expected.begin(), expected.end(), n) - expected.begin(); };
  EXPECT_LT(pos("beta"), pos("Alpha"));
  EXPECT_LT(pos("abd"), pos("ABC"));
  EXPECT_EQ("src110", name_at(-1));
  // Only 32 sources were asked for.
  const std::string log = rig.take_log();
  // The enumeration stops at 32 sources: one GETFIRST and 31 GETNEXT, so the last 8 are never
  // asked for.
  EXPECT_EQ(1u, Rig::count(log, "MSG_GETFIRST"));
  EXPECT_EQ(31u, Rig::count(log, "MSG_GETNEXT"));
}

TEST(Session, ScannerNameIsCutWithinTheBuffer) {
  Rig rig;
  rig.script("a", base_script("Virtual Scanner"));
  ASSERT_EQ(1, TW_StartTwain(rig.window));
  struct Case {
    int16_t index;
    uint16_t length;
    int result;
    uint16_t status;
    // Each buffer starts filled with '#'.
    const char* text;  // null: the buffer is untouched
  } cases[] = {
      {0, 40, 1, 0, "Virtual Scanner"},
      {0, 8, 1, 0, "Virtual"},
      {0, 1, 1, 0, ""},
      {-1, 40, 1, 0, "Virtual Scanner"},
      {0, 0, 0, 0x8001, nullptr},
      {1, 40, 0, 0x8001, nullptr},
  };
  for (const Case& c : cases) {
    char buf[48];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(c.result, TW_GetScannerName(c.index, buf, c.length)) << c.index << "/" << c.length;
    EXPECT_EQ(c.status, status_of());
    if (c.text) {
      EXPECT_STREQ(c.text, buf);
      // buf[length] is the first byte past the given length and must still hold '#'.
      EXPECT_EQ('#', buf[c.length]) << "nothing past the length";
    } else {
      EXPECT_EQ('#', buf[0]);
    }
  }
}

TEST(Session, SelectionByIndexAndByTheUsersChoice) {
  Rig rig;
  rig.script("a", base_script("One"));
  rig.script("b", base_script("Two"));
  ASSERT_EQ(1, TW_StartTwain(rig.window));
  // After start, the first source is the current one.
  EXPECT_EQ("One", name_at(-1));
  struct Case {
    int user;
    int16_t index;
    const char* user_select;  // null: value absent
    int result;
    uint16_t status;
    const char* current;
  } cases[] = {
      {0, 1, nullptr, 1, 0, "Two"},
      {0, -1, nullptr, 1, 0, "Two"},
      {0, 2, nullptr, 0, 0x8001, "Two"},
      {0, -2, nullptr, 0, 0x8001, "Two"},
      {1, 0, "One", 1, 0, "One"},
      {1, 0, "", 0, 3, "One"},
      {1, 0, nullptr, 1, 0, "One"},  // absent: the default source
  };
  for (const Case& c : cases) {
    // The value is set or deleted before each case, so no case sees the previous one's choice.
    if (c.user_select)
      rig.sb.set_string(HKEY_LOCAL_MACHINE, twtest::kDsmKey, "UserSelect", c.user_select);
    else
      (void)plat::reg_delete_value(HKEY_LOCAL_MACHINE, twtest::kDsmKey, "UserSelect");
    EXPECT_EQ(c.result, TW_SelectScanner(c.user, c.index)) << c.user << "/" << c.index;
    EXPECT_EQ(c.status, status_of());
    EXPECT_EQ(c.current, name_at(-1));
  }
}

TEST(Session, CapabilitiesAreReadOnlyAfterAChangeOfSource) {
  Rig rig;
  rig.script("a", base_script("One"));
  rig.script("b", base_script("One"));  // a second source of the same name
  rig.script("c", base_script("Three"));
  const std::string reads = "ICAP_PHYSICALWIDTH";
  ASSERT_TRUE(rig.start_and_open());
  // The first open reads the capability set once, as counted by reads of ICAP_PHYSICALWIDTH.
  EXPECT_EQ(1u, Rig::count(rig.take_log(), reads));
  struct Step {
    const char* what;
    int16_t select;  // -3: close and reopen only
    size_t reads;
  } steps[] = {{"reopen", -3, 0}, {"same name", 1, 0}, {"other name", 2, 1}, {"back", 0, 1}};
  for (const Step& s : steps) {
    if (s.select == -3)
      TW_CloseScanner();
    else
      ASSERT_EQ(1, TW_SelectScanner(0, s.select));
    ASSERT_EQ(1, TW_OpenScanner()) << s.what;
    EXPECT_EQ(s.reads, Rig::count(rig.take_log(), reads)) << s.what;
  }
  // Opening an open source reads nothing and sends nothing.
  ASSERT_EQ(1, TW_OpenScanner());
  EXPECT_EQ("", rig.take_log());
}

TEST(Session, StartAndEndCases) {
  Rig rig;
  rig.script("a", base_script("One"));
  // No session yet: closing answers 0 with status 0.
  EXPECT_EQ(0, TW_CloseScanner());
  EXPECT_EQ(0, status_of());
  EXPECT_EQ(0, TW_StartTwain(nullptr));
  EXPECT_EQ(0x8001, status_of());
  ASSERT_EQ(1, TW_StartTwain(rig.window));
  rig.take_log();
  // A second start keeps the running session and sends no triplet.
  EXPECT_EQ(1, TW_StartTwain(rig.window));  // a second start sends nothing
  EXPECT_EQ("", rig.take_log());
  ASSERT_EQ(1, TW_OpenScanner());
  rig.take_log();
  // Ending with a source open closes the source and then the manager.
  EXPECT_EQ(0, TW_EndTwain());
  const std::string log = rig.take_log();
  EXPECT_NE(std::string::npos, log.find("DAT_IDENTITY MSG_CLOSEDS")) << log;
  EXPECT_NE(std::string::npos, log.find("DAT_PARENT MSG_CLOSEDSM = TWRC_SUCCESS")) << log;
  // Ended: a source cannot be opened.
  EXPECT_EQ(0, TW_OpenScanner());
  EXPECT_EQ(0x8004, status_of());
}

TEST(Session, AMissingManagerGives8003) {
  testkit::Sandbox sb;
  const std::string empty = sb.make_dir("nolib");
  const std::string bad = sb.make_dir("badlib");
  // A module of the manager's name that has no entry: another library of
  // the system copied under that name.
  const std::string lib = plat::library_folder();
  {
    std::ifstream in(lib + "/libtwds_virtual.so", std::ios::binary);
    std::ofstream out(bad + "/libtwain_32.so", std::ios::binary);
    out << in.rdbuf();
  }
  // The variable is saved and restored so that later tests find the real manager again.
  const char* old = getenv("QUORREL_LIB_DIR");
  const std::string saved = old ? old : "";
  for (const std::string& folder : {empty, bad}) {
    setenv("QUORREL_LIB_DIR", folder.c_str(), 1);
    Rig rig;
    EXPECT_EQ(0, TW_StartTwain(rig.window)) << folder;
    EXPECT_EQ(0x8003, status_of());
    EXPECT_EQ(0, twtest::condition_of());
    // Both the empty folder and the wrong library give 0x8003, condition 0 and last error 5.
    EXPECT_EQ(5u, TW_GetLastError());
  }
  if (old)
    setenv("QUORREL_LIB_DIR", saved.c_str(), 1);
  else
    unsetenv("QUORREL_LIB_DIR");
}

// A whole session's triplets, from start to end, against a golden log.
TEST(Session, WholeSessionMatchesItsGoldenLog) {
  Rig rig;
  rig.script("a", base_script("Golden", "cap ICAP_THRESHOLD FIX32 range 0 100 1 current 40\n"
                                        "cap ICAP_LIGHTSOURCE UINT16 enum 4 0 9 current 0\n"));
  ASSERT_TRUE(rig.start_and_open());
  // 300 lies outside the source's threshold range of 0 to 100, so the call answers 0 and sends
  // nothing to the log.
  EXPECT_EQ(0, TW_SetThreshold(300));  // refused: nothing is sent
  TW_CloseScanner();
  TW_EndTwain();
  const std::string log = rig.take_log();
  EXPECT_TRUE(testkit::matches_golden("golden/session_basic.log", log));
}

TEST(Session, CallTwainAnswersConditionAndReturnCode) {
  Rig rig;
  // The script's fail line makes a get of ICAP_CONTRAST fail with condition 10.
  rig.script("a", base_script("One", "cap ICAP_CONTRAST FIX32 range -100 100 1\nfail ICAP_CONTRAST get 10\n"));
  ASSERT_TRUE(rig.start_and_open());
  TW_CAPABILITY cap{ICAP_CONTRAST, TWON_DONTCARE16, nullptr};
  // The result packs the condition in the high 16 bits and the return code in the low: (10 << 16)
  // | 1.
  EXPECT_EQ((10u << 16) | 1u, TW_CallTwain(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap));
  EXPECT_EQ(ICAP_CONTRAST, TW_GetLastErrorCap());
  // The last error holds condition 10 above status 0x8001 (0xA8001), and the capability that
  // failed is recorded.
  EXPECT_EQ(0xA8001u, TW_GetLastError());
  cap = TW_CAPABILITY{ICAP_CONTRAST, TWON_DONTCARE16, nullptr};
  EXPECT_EQ(0u, TW_CallTwain(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &cap));
  // A successful get returns its container, and the caller frees it.
  plat::GlobalFree(cap.hContainer);
  // A capability the source does not offer reads as "not supported".
  cap = TW_CAPABILITY{ICAP_GAMMA, TWON_DONTCARE16, nullptr};
  // An offered-nothing capability answers condition 6 with return code 1. The last error is then 1
  // and names ICAP_GAMMA.
  EXPECT_EQ((6u << 16) | 1u, TW_CallTwain(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap));
  EXPECT_EQ(1u, TW_GetLastError());
  EXPECT_EQ(ICAP_GAMMA, TW_GetLastErrorCap());
}

}  // namespace
