// The status word, its summary code, the memory-failure rule and the debug
// boxes.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "twainio/SCANLINK/tests/rig.h"
#include "twainio/SCANLINK/twint.h"

namespace {

using twtest::base_script;
using twtest::Rig;

// Each status and condition pair is stored and then summarised. Some statuses map to small codes:
// 1 with 6 gives 1, and 0x8002 gives 4. Others pack the condition into the high word: 1 with 10
// gives 0xA8001, and 0x8010 with 5 gives 0x50010.
TEST(StatusWord, LastErrorSummarisesEveryStatus) {
  struct Case {
    uint16_t status, condition;
    uint32_t summary;
  } cases[] = {
      {0, 0, 0},         {1, 6, 1},           {1, 2, 4},          {1, 10, 0xA8001},   {1, 0, 0x8001},
      {2, 5, 0},         {3, 7, 3},           {4, 0, 0},          {7, 0, 0},          {8, 3, 0x38008},
      {9, 1, 0x18009},   {0x8001, 9, 2},      {0x8002, 0, 4},     {0x8003, 0, 5},     {0x8004, 0, 6},
      {0x8005, 6, 7},    {0x8006, 5, 8},      {0x8007, 0, 0},     {0x800F, 0, 0},     {0x8010, 5, 0x50010},
  };
  for (const Case& c : cases) {
    // TW_SetErrorCode returns the status it was given.
    EXPECT_EQ(c.status, TW_SetErrorCode(c.status, c.condition));
    EXPECT_EQ(c.summary, TW_GetLastError()) << std::hex << c.status << "/" << c.condition;
  }
}

// Only the non-null pointers are written. Both null is accepted.
TEST(StatusWord, GetErrorCodeFillsOnlyTheGivenPointers) {
  TW_SetErrorCode(0x8005, 23);
  uint16_t st = 0xEEEE, cc = 0xEEEE;
  TW_GetErrorCode(nullptr, &cc);
  EXPECT_EQ(23, cc);
  TW_GetErrorCode(&st, nullptr);
  EXPECT_EQ(0x8005, st);
  TW_GetErrorCode(nullptr, nullptr);
}

// A failed allocation and a lock on a freed handle are turned into statuses by memory_status.
TEST(StatusWord, MemoryFailuresBecomeLibraryStatuses) {
  // Makes the next GlobalAlloc fail, so the 64-byte request returns null.
  plat::global_fail_next(plat::GlobalFault::Alloc);
  EXPECT_EQ(nullptr, plat::GlobalAlloc(plat::GHND, 64));
  // The failed allocation gives status 0x8002, summarised as 4.
  EXPECT_EQ(0x8002, scanlink::memory_status());
  EXPECT_EQ(4u, TW_GetLastError());
  plat::HGLOBAL h = plat::GlobalAlloc(plat::GHND, 8);
  plat::GlobalFree(h);
  EXPECT_EQ(nullptr, plat::GlobalLock(h));  // freed: a bad handle
  // The failed lock gives status 0x8010 with condition 6, summarised as 0x60010.
  EXPECT_EQ(0x8010, scanlink::memory_status());
  EXPECT_EQ(6, twtest::condition_of());
  EXPECT_EQ(0x60010u, TW_GetLastError());
}

// Builds the text of a failure box: group, data and message codes in hex with their names, then an
// optional capability line, then the return and condition codes with names.
std::string failure_box(uint32_t dg, uint16_t dat, uint16_t msg, int cap, uint16_t rc, uint16_t cc) {
  char buf[512];
  std::string text;
  snprintf(buf, sizeof buf, "TWAIN ERROR DG %08x DAT %04x MSG %04x\n    %s/%s/%s\n", dg, dat, msg,
           tw_name(kTwGroupNames, dg), tw_name(kTwDataNames, dat), tw_name(kTwMessageNames, msg));
  text = buf;
  // A negative cap omits the CAPTYPE line; only capability triplets show it.
  if (cap >= 0) {
    snprintf(buf, sizeof buf, "\nCAPTYPE = %04x (%s)", cap, tw_name(kTwCapabilityNames, static_cast<uint32_t>(cap)));
    text += buf;
  }
  snprintf(buf, sizeof buf, "\nTWRC = %04x (%s)\nTWCC = %04x (%s)", rc, tw_name(kTwReturnCodeNames, rc), cc,
           tw_name(kTwConditionNames, cc));
  return text + buf;
}

// A DebugLevel of 1 under the SCANLINK key makes the start, each failing triplet and the close
// show boxes. The source scripts a failing ICAP_GAMMA get-current with condition 23.
TEST(StatusWord, DebugLevelShowsTheBoxes) {
  Rig rig;
  rig.script("a", base_script("One", "cap ICAP_GAMMA FIX32 one 1\nfail ICAP_GAMMA getcurrent 23\n"));
  rig.sb.set_dword(HKEY_LOCAL_MACHINE, twtest::kScanlinkKey, "DebugLevel", 1);
  ASSERT_TRUE(rig.start_and_open());
  ASSERT_GE(rig.boxes.size(), 1u);
  char start[64];
  // The window handle is printed as at least 8 hex digits.
  snprintf(start, sizeof start, "StartTWAIN HWND = %08lx",
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(rig.window)));
  EXPECT_EQ(start, rig.boxes[0].text);
  EXPECT_EQ("Debug", rig.boxes[0].caption);
  // Clears the start boxes so only the two failures are counted.
  rig.boxes.clear();
  TW_CAPABILITY cap{ICAP_GAMMA, TWON_DONTCARE16, nullptr};
  TW_CallTwain(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &cap);
  TW_IMAGEINFO info;
  TW_CallTwain(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);  // out of sequence: the manager refuses it
  ASSERT_EQ(2u, rig.boxes.size());
  EXPECT_EQ(failure_box(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, ICAP_GAMMA, 1, 23), rig.boxes[0].text);
  // The refused image-info call shows TWCC_SEQERROR and has no capability line.
  EXPECT_EQ(failure_box(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, -1, 1, TWCC_SEQERROR), rig.boxes[1].text);
  // Every failure box has the caption "TWAIN ERROR", MB_OK and no owner window.
  for (const auto& b : rig.boxes) {
    EXPECT_EQ("TWAIN ERROR", b.caption);
    EXPECT_EQ(plat::MB_OK, b.type);
    EXPECT_EQ(nullptr, b.owner);
  }
  rig.boxes.clear();
  // Closing the source shows its own box, with the lowercase caption "debug".
  TW_CloseScanner();
  ASSERT_EQ(1u, rig.boxes.size());
  EXPECT_EQ("Close DS", rig.boxes[0].text);
  EXPECT_EQ("debug", rig.boxes[0].caption);
  TW_EndTwain();
  // Level 0 again: a failing triplet shows nothing.
  rig.sb.set_dword(HKEY_LOCAL_MACHINE, twtest::kScanlinkKey, "DebugLevel", 0);
  rig.boxes.clear();
  // Start and open again after TW_EndTwain, now at level 0.
  ASSERT_TRUE(rig.start_and_open());
  cap = TW_CAPABILITY{ICAP_GAMMA, TWON_DONTCARE16, nullptr};
  TW_CallTwain(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &cap);
  EXPECT_TRUE(rig.boxes.empty());
}

// The header's published constants keep their numbers, capability and data ids stay below 0x8000,
// and tw_name maps known codes to names and unknown ones to "UNKNOWN".
TEST(TwainHeader, PublishedValuesHold) {
  struct Case {
    uint32_t value, expected;
    const char* name;
  } cases[] = {
      {TWTY_INT8, 0, "TWTY_INT8"},          {TWTY_INT16, 1, "TWTY_INT16"},     {TWTY_INT32, 2, "TWTY_INT32"},
      {TWTY_UINT8, 3, "TWTY_UINT8"},        {TWTY_UINT16, 4, "TWTY_UINT16"},   {TWTY_UINT32, 5, "TWTY_UINT32"},
      {TWTY_BOOL, 6, "TWTY_BOOL"},          {TWTY_FIX32, 7, "TWTY_FIX32"},     {TWON_ENUMERATION, 4, "TWON_ENUMERATION"},
      {TWON_ONEVALUE, 5, "TWON_ONEVALUE"},  {TWON_RANGE, 6, "TWON_RANGE"},     {TWON_DONTCARE16, 0xFFFF, "TWON_DONTCARE16"},
      {MSG_GET, 1, "MSG_GET"},              {MSG_GETCURRENT, 2, "MSG_GETCURRENT"},
      {TWRC_SUCCESS, 0, "TWRC_SUCCESS"},    {TWRC_FAILURE, 1, "TWRC_FAILURE"}, {TWRC_CHECKSTATUS, 2, "TWRC_CHECKSTATUS"},
      {TWRC_CANCEL, 3, "TWRC_CANCEL"},      {TWRC_DSEVENT, 4, "TWRC_DSEVENT"}, {TWRC_NOTDSEVENT, 5, "TWRC_NOTDSEVENT"},
      {TWRC_XFERDONE, 6, "TWRC_XFERDONE"},  {TWRC_ENDOFLIST, 7, "TWRC_ENDOFLIST"},
      {TWCC_LOWMEMORY, 2, "TWCC_LOWMEMORY"}, {TWCC_OPERATIONERROR, 5, "TWCC_OPERATIONERROR"},
      {TWCC_BADCAP, 6, "TWCC_BADCAP"},      {TWCC_BADVALUE, 10, "TWCC_BADVALUE"},
      {TWCC_CHECKDEVICEONLINE, 23, "TWCC_CHECKDEVICEONLINE"},
      {TWPT_BW, 0, "TWPT_BW"},              {TWPT_GRAY, 1, "TWPT_GRAY"},       {TWPT_RGB, 2, "TWPT_RGB"},
      {TWLS_RED, 0, "TWLS_RED"},            {TWLS_GREEN, 1, "TWLS_GREEN"},     {TWLS_BLUE, 2, "TWLS_BLUE"},
      {TWLS_WHITE, 4, "TWLS_WHITE"},        {TWLS_IR, 6, "TWLS_IR"},           {TWSS_NONE, 0, "TWSS_NONE"},
      {TWLG_USA, 13, "TWLG_USA"},           {TWCY_USA, 1, "TWCY_USA"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, c.value) << c.name;
  // Standard ids stay clear of the sources' own range.
  for (const TwName& row : kTwCapabilityNames) {
    // Rows with a negative code are skipped; only real ids are checked.
    if (row.code < 0) continue;
    EXPECT_LT(row.code, 0x8000) << row.name;
  }
  for (const TwName& row : kTwDataNames) {
    if (row.code < 0) continue;
    EXPECT_LT(row.code, 0x8000) << row.name;
  }
  // The name tables reach the codes the error box names and end in UNKNOWN.
  EXPECT_STREQ("TWCC_CHECKDEVICEONLINE", tw_name(kTwConditionNames, 23));
  EXPECT_STREQ("ICAP_AUTOMATICROTATE", tw_name(kTwCapabilityNames, 0x1152));
  EXPECT_STREQ("ICAP_PIXELTYPE", tw_name(kTwCapabilityNames, 0x0101));
  EXPECT_STREQ("UNKNOWN", tw_name(kTwCapabilityNames, 0x8080));
  // A group code with no row also reads "UNKNOWN".
  EXPECT_STREQ("UNKNOWN", tw_name(kTwGroupNames, 3));
}

}  // namespace
