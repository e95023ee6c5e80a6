// Error reporting: stamped codes, the message tables, the trace record and
// the help topics.
#include <gtest/gtest.h>

#include <cstring>

#include "Sheetwright/SheetwrightApp.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/msgbox.h"
#include "Sheetwright/tests/box_recorder.h"
#include "common/VeskShare/basekit.h"
#include "platform/bytes.h"
#include "testkit/sandbox.h"

namespace sheetwright {
namespace {

// The position after the last record of area 1 that has this module and
// `length` bytes of data, or npos.
const uint8_t* find_record(uint16_t module, uint16_t length) {
  // Returns null when the thread has no data or no log.
  tagVESKTLS* tls = GetVeskTLS();
  if (!tls || !tls->log) return nullptr;
  tagLogAreas* a = tls->log->GetLogAreas();
  const uint8_t* area = a->area[1];
  const size_t size = a->size[1];
  const uint8_t* found = nullptr;
  // Scans area 1 at every byte offset; a record starts with a 16-bit length that includes its
  // 8-byte header, followed by the 16-bit module. The last match wins, so the latest record is the
  // one found.
  for (size_t i = 0; i + 8 + length <= size; ++i)
    if (plat::get_le16(area + i) == length + 8 && plat::get_le16(area + i + 2) == module) found = area + i + 8;
  return found;
}

TEST(ReportError, StampsShowsTracesAndClears) {
  testkit::Sandbox sb;
  BoxRecorder boxes;
  CSheetwrightApp app;
  // Location 1571 is 0x623, which reporting places in bits 16 to 27: 0xE0002C06 becomes
  // 0xE6232C06.
  g_ErrBlock.code = 0xE0002C06u;
  g_ErrBlock.subcode = 2;
  g_ErrBlock.table = 0;
  // Eleven bytes are copied with no terminator, since details is a fixed byte field.
  std::memcpy(g_ErrBlock.details, "a.tif b.lyt", 11);
  // Serialized before reporting, because ReportError clears the block.
  const auto stored = SerializeErrBlock(g_ErrBlock);
  EXPECT_EQ(ReportError(0xE0002C06u, 1571, &g_ErrBlock, 40), 0xE6232C06u);
  EXPECT_EQ(Q4vaGetError(), 0xE6232C06u);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  const MessageBoxRequest& box = boxes.boxes[0];
  EXPECT_EQ(box.text, "ﾌｧｲﾙの読み込みに失敗しました。\n\n 詳細コード : e6232c06");
  EXPECT_EQ(box.type, MB_OK | MB_ICONSTOP | MB_HELP);
  EXPECT_EQ(box.help, 26302u);
  // Area 1 holds the block's 40 bytes in their stored layout.
  const uint8_t* rec = find_record(0x623, 40);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(std::memcmp(rec, stored.data(), 40), 0);
  EXPECT_EQ(plat::get_le32(rec), 0xE0002C06u);
  EXPECT_EQ(plat::get_le16(rec + 4), 2u);
  // The block is all zero afterwards.
  const auto after = SerializeErrBlock(g_ErrBlock);
  // Each serialized byte must be zero after the report.
  for (uint8_t b : after) EXPECT_EQ(b, 0);
}

TEST(ReportError, ErrBlockLayoutAgainstHandBytes) {
  ERR_BLOCK b;
  b.code = 0x11223344u;
  b.subcode = 0x5566;
  b.table = 2;
  b.spare = 0;
  PutErrDetail32(b, 0, 0xAABBCCDDu);
  // Code is little-endian at 0, subcode little-endian at 4, table at 6 and spare at 7, with the
  // details starting at 8, so 0x11223344 is stored as 44 33 22 11.
  const uint8_t expect[12] = {0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 2, 0, 0xDD, 0xCC, 0xBB, 0xAA};
  const auto bytes = SerializeErrBlock(b);
  EXPECT_EQ(std::memcmp(bytes.data(), expect, sizeof expect), 0);
}

TEST(ReportError, TableOfCodes) {
  testkit::Sandbox sb;
  struct Case {
    uint32_t code;
    uint32_t table;
    uint32_t stamped;
    uint32_t help;
    const char* text_start;
  } cases[] = {
      // A library's own module stays and still finds its row.
      {0xE2842420u, 0, 0xE2842420u, 26704, ""},
      {0xE0002C0Au, 0, 0xE79B2C0Au, 26503, "2値以外の帳票ｲﾒｰｼﾞは扱えません。"},
      {0xC0000008u, 1, 0xC79B0008u, 26304, "ﾒﾓﾘが不足しているため"},
      {0x8000611Fu, 1, 0x879B611Fu, 26448, ""},
      {0x9000000Fu, 2, 0x979B000Fu, 26911, ""},
      // No row: the end row's text, no topic.
      {0xE0009999u, 0, 0xE79B9999u, 0, "ﾌﾟﾛｸﾞﾗﾑが誤動作しました。"},
  };
  for (const Case& c : cases) {
    BoxRecorder boxes;
    SCOPED_TRACE(c.code);
    // The last argument chooses the message table (0, 1 or 2) that is searched for the code's row.
    EXPECT_EQ(ReportError(c.code, 1947, nullptr, 0, nullptr, 1, nullptr, 0, c.table), c.stamped);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].help, c.help);
    // rfind(start, 0) == 0 tests whether the text begins with start; an empty start always passes.
    EXPECT_EQ(boxes.boxes[0].text.rfind(c.text_start, 0), 0u);
  }
}

TEST(ReportError, CodeZeroSetsNoStatusAndShowsTheEndRow) {
  testkit::Sandbox sb;
  BoxRecorder boxes;
  Q4vaSetError(0x12345678u);
  // Code 0 is returned as 0 and leaves the earlier status unchanged, yet it still shows a box and
  // logs an 8-byte record under module 1700 itself.
  EXPECT_EQ(ReportError(0, 1700, nullptr, 0), 0u);
  EXPECT_EQ(Q4vaGetError(), 0x12345678u);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "ﾌﾟﾛｸﾞﾗﾑが誤動作しました。\n\n 詳細コード : 0");
  EXPECT_NE(find_record(1700, 8), nullptr);
}

TEST(ReportError, QuestionShowsYesNoAndStoresTheAnswer) {
  testkit::Sandbox sb;
  BoxRecorder boxes;
  boxes.answer = IDNO;
  int result = 0;
  // The text replaces the table's text, the box turns into a yes/no question, and the answer is
  // written through &result.
  ReportError(0x80006118u, 1896, nullptr, 0, "question?", 1, &result, 1, 1);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].type, MB_YESNO | MB_ICONQUESTION | MB_HELP);
  EXPECT_EQ(boxes.boxes[0].text, "question?");
  EXPECT_EQ(result, IDNO);
  EXPECT_EQ(GetMessageFlags(0x80006118u, 1), 0);
  EXPECT_EQ(GetMessageFlags(0xC0000008u, 1), 0x11);
}

TEST(ReportError, HelpNumbersOutsideTheRangesGiveNoTopic) {
  struct Case {
    uint32_t help, topic;
  } cases[] = {{26101, 26101}, {26999, 26999}, {26100, 0}, {27000, 0}, {49001, 49001}, {49129, 49129}, {49130, 0}, {0, 0}};
  // The argument is help minus 0x30000; only 26101 to 26999 and 49001 to 49129 keep their number,
  // and help 0 wraps around as unsigned.
  for (const Case& c : cases) EXPECT_EQ(HelpTopicOf(c.help - 0x30000u), c.topic) << c.help;
}

TEST(ReportError, TablesHaveTheirRows) {
  EXPECT_EQ(EditorMsgTable().size(), 38u);
  EXPECT_EQ(ModelMsgTable().size(), 58u);
  EXPECT_EQ(CertMsgTable().size(), 14u);
  // FindMessage looks up a code in table 0 and returns the row whose help number is checked.
  EXPECT_EQ(FindMessage(0xE0002E03u, 0).help, 26915u);
}

}  // namespace
}  // namespace sheetwright
