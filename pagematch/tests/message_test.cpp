// Message texts and the error trace. This file is compiled without the
// Shift-JIS flag: expected texts are written in UTF-8 and converted through
// the platform's code page 932, independently of the library's compiler
// conversion, or given as hand-written bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/text.h"
#include "pagematch/trw.h"
#include "pagematch/reform/trwlog.h"

namespace {

// Calls Get_trw_Message with a buffer of the given length and expects it to return 1. The text is
// copied only up to the first zero byte, so the result shows what was written before the
// terminator.
std::string message(uint32_t code, uint32_t length = 1024) {
  // Pre-fills the buffer with 0x7f bytes. A missing terminator would then carry filler into the
  // result instead of reading past the written text.
  std::string buf(length, '\x7f');
  EXPECT_EQ(Get_trw_Message(code, buf.data(), length), 1);
  return std::string(buf.c_str());
}

// Converts expected UTF-8 text through the platform's own Shift-JIS converter, which is
// independent of the library. A failed conversion is reported with the source text and yields
// whatever was converted.
std::string sjis(const char* utf8) {
  std::string out;
  EXPECT_TRUE(plat::utf8_to_sjis(utf8, out)) << utf8;
  return out;
}

class MessageTest : public ::testing::Test {
 protected:
  // Clears the error trace before each test, because the trace persists between calls and
  // internal-error messages append its newest entry.
  void SetUp() override { trw::trw_log_reset(); }
};

TEST_F(MessageTest, EveryCodeHasItsText) {
  struct Case {
    uint32_t code;
    const char* utf8;
  };
  const Case cases[] = {
      {0x00000000, "正常終了しました。"},
      {0xC0000008, "ﾒﾓﾘが不足しているため処理を行うことができません。"},
      {0xE2842401, "内部異常：異常なﾊﾟﾗﾒｰﾀｰによる呼び出しが発生しました。"},
      {0xE0002402, "内部異常：内部矛盾を検出しました。処理を続行できません。"},
      {0xE2842420,
       "この帳票は位置決めできる箇所が見つけられないため、読み取りできません。\n"
       "帳票ﾃﾞｻﾞｲﾝを変更するか位置決め用ﾏｰｸを印刷してください。"},
      {0xE0002421,
       "この帳票は安定した印刷箇所が少ないため、読み取りできません。\n"
       "帳票ﾃﾞｻﾞｲﾝを変更するか位置決め用ﾏｰｸを印刷してください。"},
      {0xE0002422,
       "ｱﾝｶｰﾊﾟﾀｰﾝに指定された位置決め用ﾏｰｸが読み取れません。\n"
       "指示した場所や、位置決め用ﾏｰｸの形が正しいか確認してください。"},
      {0xE2852440, "帳票照合辞書ﾌｧｲﾙが壊れています。処理を続行できません。"},
      {0xE2862441, "帳票ﾘｼﾞｪｸﾄしました。"},
      {0xA2802580,
       "ｱﾝｶｰﾊﾟﾀｰﾝの自動抽出に失敗しました。\n"
       "帳票ﾃﾞｻﾞｲﾝを変更するか、位置決め用ﾏｰｸを印刷してください。"},
      {0xA2802581,
       "この帳票は網掛け状の場所が多く、読み取りできない可能性があります。\n"
       "帳票ﾃﾞｻﾞｲﾝの変更か、十分な運用ﾃｽﾄが必要です。"},
      {0xA2842582,
       "この帳票はｱﾝｶｰﾊﾟﾀｰﾝが少ないため、帳票照合に失敗する可能性があります。\n"
       "帳票ﾃﾞｻﾞｲﾝを変更するか、十分な運用ﾃｽﾄを行ってください。"},
      {0xA0002583,
       "この帳票は細い線が多いため、読み取りできない可能性があります。\n"
       "入力解像度を上げるか、帳票ﾚｲｱｳﾄの変更、もしくは十分な運用ﾃｽﾄが必要です。"},
      {0x628225E0, "入力ｲﾒｰｼﾞの向きを変えました．"},
      // Numbers without an entry, among them the turns by two and three.
      {0x628225E1, "予期せぬｴﾗｰが発生しました。"},
      {0x628225E2, "予期せぬｴﾗｰが発生しました。"},
      {0xE0001234, "予期せぬｴﾗｰが発生しました。"},
  };
  // The hexadecimal code is streamed with each failure so a wrong entry can be identified; the
  // Shift-JIS bytes themselves are unreadable in the report.
  for (const Case& c : cases) EXPECT_EQ(message(c.code), sjis(c.utf8)) << std::hex << c.code;
}

TEST_F(MessageTest, HandWrittenShiftJisBytes) {
  // These byte strings are compared as they are, so the check does not depend on any converter.
  EXPECT_EQ(message(0), "\x90\xb3\x8f\xed\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42");
  EXPECT_EQ(message(0xE2862441), "\x92\xa0\x95\x5b\xd8\xbc\xde\xaa\xb8\xc4\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42");
  EXPECT_EQ(message(0x600025E0),
            "\x93\xfc\x97\xcd\xb2\xd2\xb0\xbc\xde\x82\xcc\x8c\xfc\x82\xab\x82\xf0\x95\xcf\x82\xa6\x82\xdc\x82\xb5"
            "\x82\xbd\x81\x44");
  const char* unexpected =
      "\x97\x5c\x8a\xfa\x82\xb9\x82\xca\xb4\xd7\xb0\x82\xaa\x94\xad\x90\xb6\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42";
  EXPECT_EQ(message(0x600025E1), unexpected);
  EXPECT_EQ(message(0x600025E2), unexpected);
}

TEST_F(MessageTest, LengthLimits) {
  char buf[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  // A zero length returns 0 and leaves the buffer untouched, even its first byte.
  EXPECT_EQ(Get_trw_Message(0, buf, 0), 0);
  EXPECT_EQ(buf[0], 'x');

  // A length of 1 writes one zero byte and appends no trace.
  trw::trw_logmsg("iml.cpp", 10, 0xE0002402, "X");
  EXPECT_EQ(Get_trw_Message(0xE0002402, buf, 1), 1);
  EXPECT_EQ(buf[0], '\0');
  // The byte past the given length keeps its filler, so nothing is written beyond the one
  // terminator, although a trace entry exists.
  EXPECT_EQ(buf[1], 'x');

  // A short buffer is cut without leaving half a two-byte character.
  char small[6];
  // Six bytes leave five for text. Only four are taken, because the pair starting at the fifth
  // byte would not fit whole.
  EXPECT_EQ(Get_trw_Message(0, small, sizeof small), 1);
  EXPECT_EQ(std::string(small), "\x90\xb3\x8f\xed");
}

TEST_F(MessageTest, InternalErrorsNameTheTraceEntry) {
  // With the trace just reset, an internal-error code gives only its text and no appended line.
  EXPECT_EQ(message(0xE2842401), sjis("内部異常：異常なﾊﾟﾗﾒｰﾀｰによる呼び出しが発生しました。"));  // empty trace
  trw::trw_logmsg("C:\\src\\reform\\trw_makeftr.c", 120, 0xE2802401, "SIZE > 8192");
  // The trace line is newline, base file name, "LINE" and line, "CD" and the code as a signed
  // 32-bit value. For example 0xE2802401 is 3800048641, minus 2^32 gives -494918655. The queried
  // code differs from the logged one, so the newest entry is appended regardless of its code.
  EXPECT_EQ(message(0xE2842401),
            sjis("内部異常：異常なﾊﾟﾗﾒｰﾀｰによる呼び出しが発生しました。") +
                "\ntrw_makeftr.c LINE 120 CD -494918655 SIZE > 8192");
  // Other numbers carry no trace.
  EXPECT_EQ(message(0xE2852440), sjis("帳票照合辞書ﾌｧｲﾙが壊れています。処理を続行できません。"));
  // The tail is cut to the room left, and the buffer stays terminated.
  const std::string head = sjis("内部異常：内部矛盾を検出しました。処理を続行できません。");
  // The length is the head plus 6: five bytes for the tail and one for the terminator. So "\ntrw_"
  // (five bytes) is what remains of the trace line.
  const std::string cut = message(0xE0002402, static_cast<uint32_t>(head.size() + 6));
  EXPECT_EQ(cut, head + "\ntrw_");
}

TEST_F(MessageTest, TraceRingKeepsTheLastEight) {
  char name[16];
  char text[32];
  int32_t line = 0;
  uint32_t code = 0;
  // An empty ring answers every index with -1.
  EXPECT_EQ(trw::trw_getlog(0, name, sizeof name, &line, &code, text, sizeof text), -1);
  for (int i = 1; i <= 9; ++i) trw::trw_logmsg("/a/b/iml.cpp", i, 0xE0002400u + static_cast<uint32_t>(i), "T");
  ASSERT_EQ(trw::trw_getlog(0, name, sizeof name, &line, &code, text, sizeof text), 0);
  EXPECT_EQ(line, 9);
  ASSERT_EQ(trw::trw_getlog(-7, name, sizeof name, &line, &code, text, sizeof text), 0);
  EXPECT_EQ(line, 2);  // the first was overwritten; -7 is the eighth newest
  EXPECT_EQ(code, 0xE0002402u);
  EXPECT_STREQ(name, "iml.cpp");
  // Positive indexes and indexes beyond the kept entries both fail with -1.
  EXPECT_EQ(trw::trw_getlog(1, name, sizeof name, &line, &code, text, sizeof text), -1);
  EXPECT_EQ(trw::trw_getlog(-8, name, sizeof name, &line, &code, text, sizeof text), -1);

  trw::trw_log_reset();
  // After a reset only two entries exist, so -1 is the older one and -2 already lies outside.
  trw::trw_logmsg("a", 1, 0, "first");
  trw::trw_logmsg("b", 2, 0, "second");
  EXPECT_EQ(trw::trw_getlog(-1, name, sizeof name, &line, &code, text, sizeof text), 0);
  EXPECT_STREQ(text, "first");
  EXPECT_EQ(trw::trw_getlog(-2, name, sizeof name, &line, &code, text, sizeof text), -1);
}

TEST_F(MessageTest, TraceNamesAndTextsAreCut) {
  char name[16];
  char text[32];
  int32_t line = 0;
  uint32_t code = 0;
  struct Case {
    const char* source;
    const char* name;
  };
  const Case cases[] = {
      {"averyveryverylongsourcename.cpp", "averyveryverylo"},  // no separator: whole, cut to 15
      {"C:\\work\\src\\imgrotate.c", "imgrotate.c"},
      {"/build/reform/winslct.cpp", "winslct.cpp"},
      {"D:winslct.c", "winslct.c"},
      {"x\\y/z:trwdict.c", "trwdict.c"},
  };
  for (const Case& c : cases) {
    // The 40-character text exceeds the 32-byte caller buffer. It comes back as 31 characters plus
    // a terminator.
    trw::trw_logmsg(c.source, 1, 0, "0123456789012345678901234567890123456789");
    ASSERT_EQ(trw::trw_getlog(0, name, sizeof name, &line, &code, text, sizeof text), 0);
    // The name keeps only what follows the last backslash, slash or colon; a name without one is
    // cut to 15 characters to fit the 16-byte buffer.
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(std::strlen(text), 31u);
  }
  // A short caller buffer is cut and terminated.
  char tiny[4];
  // A null text buffer with zero size is accepted. The name of the last entry, "trwdict.c", is cut
  // to three characters and terminated.
  ASSERT_EQ(trw::trw_getlog(0, tiny, sizeof tiny, &line, &code, nullptr, 0), 0);
  EXPECT_STREQ(tiny, "trw");
}

TEST_F(MessageTest, DebugLevelShowsEntriesOnTheConsole) {
  std::string shown;
  const bool opened = plat::console_attach();
  plat::console_set_sink([&](const std::string& text) { shown += text; });
  // Entries are shown on the console only from level 10 up, so level 9 leaves the sink empty.
  trw::trw_set_debug_level(9);
  trw::trw_logmsg("iml.cpp", 5, 0xE0002402, "quiet");
  EXPECT_EQ(shown, "");
  trw::trw_set_debug_level(10);
  trw::trw_logmsg("iml.cpp", 6, 0xE0002402, "loud");
  // The console line is "SKELD DEBUG:", name, "LINE", line and "CODE" with the signed code:
  // 0xE0002402 is 3758105602, minus 2^32 gives -536861694. The text follows on its own line.
  EXPECT_EQ(shown, "SKELD DEBUG: iml.cpp LINE 6 CODE -536861694\nloud\n");
  trw::trw_set_debug_level(-1);  // a signed byte: 0xFF is below 10
  shown.clear();
  trw::trw_logmsg("iml.cpp", 7, 0xE0002402, "quiet");
  EXPECT_EQ(shown, "");
  trw::trw_set_debug_level(0);
  // The level and the sink are restored, and the console is detached only if this test attached
  // it. Later tests therefore print nothing.
  plat::console_set_sink(nullptr);
  if (opened) plat::console_detach();
}

}  // namespace
