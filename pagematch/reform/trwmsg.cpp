// Message texts of the matcher's status codes (Get_trw_Message).
//
// The texts are the library's string table; this source is compiled with
// -fexec-charset=CP932, so every literal below is stored as Shift-JIS bytes.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/text.h"
#include "pagematch/trw.h"
#include "pagematch/reform/trwlog.h"

namespace trw {
namespace {

struct MessageText {
  uint16_t id;
  const char* text;
};

// The string table (numbers without an entry fall back to the fixed
// unexpected-error text).
constexpr MessageText kMessages[] = {
    {0x2401, "内部異常：異常なﾊﾟﾗﾒｰﾀｰによる呼び出しが発生しました。"},
    {0x2402, "内部異常：内部矛盾を検出しました。処理を続行できません。"},
    {0x2420,
     "この帳票は位置決めできる箇所が見つけられないため、読み取りできません。\n"
     "帳票ﾃﾞｻﾞｲﾝを変更するか位置決め用ﾏｰｸを印刷してください。"},
    {0x2421,
     "この帳票は安定した印刷箇所が少ないため、読み取りできません。\n"
     "帳票ﾃﾞｻﾞｲﾝを変更するか位置決め用ﾏｰｸを印刷してください。"},
    {0x2422,
     "ｱﾝｶｰﾊﾟﾀｰﾝに指定された位置決め用ﾏｰｸが読み取れません。\n"
     "指示した場所や、位置決め用ﾏｰｸの形が正しいか確認してください。"},
    {0x2440, "帳票照合辞書ﾌｧｲﾙが壊れています。処理を続行できません。"},
    {0x2441, "帳票ﾘｼﾞｪｸﾄしました。"},
    {0x2580,
     "ｱﾝｶｰﾊﾟﾀｰﾝの自動抽出に失敗しました。\n"
     "帳票ﾃﾞｻﾞｲﾝを変更するか、位置決め用ﾏｰｸを印刷してください。"},
    {0x2581,
     "この帳票は網掛け状の場所が多く、読み取りできない可能性があります。\n"
     "帳票ﾃﾞｻﾞｲﾝの変更か、十分な運用ﾃｽﾄが必要です。"},
    {0x2582,
     "この帳票はｱﾝｶｰﾊﾟﾀｰﾝが少ないため、帳票照合に失敗する可能性があります。\n"
     "帳票ﾃﾞｻﾞｲﾝを変更するか、十分な運用ﾃｽﾄを行ってください。"},
    {0x2583,
     "この帳票は細い線が多いため、読み取りできない可能性があります。\n"
     "入力解像度を上げるか、帳票ﾚｲｱｳﾄの変更、もしくは十分な運用ﾃｽﾄが必要です。"},
    {0x25E0, "入力ｲﾒｰｼﾞの向きを変えました．"},
};

constexpr const char* kTextNoMemory = "ﾒﾓﾘが不足しているため処理を行うことができません。";
constexpr const char* kTextSuccess = "正常終了しました。";
constexpr const char* kTextUnexpected = "予期せぬｴﾗｰが発生しました。";

const char* lookup(uint32_t id) {
  for (const MessageText& m : kMessages)
    if (m.id == id) return m.text;
  return nullptr;
}

// The number of bytes of `text` that fit in `room` bytes without splitting a
// two-byte character.
size_t fitting_bytes(std::string_view text, size_t room) {
  if (text.size() <= room) return text.size();
  size_t i = 0;
  while (i < room) {
    const size_t step = plat::sjis_lead(static_cast<uint8_t>(text[i])) ? 2 : 1;
    if (i + step > room) break;
    i += step;
  }
  return i;
}

}  // namespace
}  // namespace trw

extern "C" int32_t Get_trw_Message(uint32_t code, char* buffer, uint32_t length) {
  if (length == 0) return 0;
  if (buffer == nullptr) return 1;  // nothing to write into
  const uint32_t id = TRW_MESSAGE_ID(code);
  const char* text = nullptr;
  if (id == TRW_MSG_NOMEMORY)
    text = trw::kTextNoMemory;
  else if (id == TRW_MSG_SUCCESS)
    text = trw::kTextSuccess;
  else
    text = trw::lookup(id);
  if (text == nullptr) text = trw::kTextUnexpected;

  const size_t n = trw::fitting_bytes(text, length - 1);
  std::memcpy(buffer, text, n);
  buffer[n] = 0;
  buffer[length - 1] = 0;

  if (id == TRW_MSG_BADARG || id == TRW_MSG_INTERNAL) {
    char name[trw::kTraceNameMax + 1];
    char what[trw::kTraceTextMax + 1];
    int32_t line = 0;
    uint32_t trace_code = 0;
    const size_t used = std::strlen(buffer);
    const int64_t room = static_cast<int64_t>(length) - static_cast<int64_t>(used) - 1;
    if (room >= 1 &&
        trw::trw_getlog(0, name, sizeof name, &line, &trace_code, what, sizeof what) == 0) {
      // Codes are shown as the signed numbers the trace has always printed.
      char tail[128];
      const int t = std::snprintf(tail, sizeof tail, "\n%s LINE %ld CD %ld %s", name,
                                  static_cast<long>(line),
                                  static_cast<long>(static_cast<int32_t>(trace_code)), what);
      const size_t tail_len = t > 0 ? static_cast<size_t>(t) : 0;
      const size_t k = trw::fitting_bytes(std::string_view(tail, tail_len), static_cast<size_t>(room));
      std::memcpy(buffer + used, tail, k);
      buffer[used + k] = 0;
      buffer[length - 1] = 0;
    }
  }
  return 1;
}

extern "C" int32_t Get_TRW_Message(uint32_t code, char* buffer, uint32_t length) {
  return Get_trw_Message(code, buffer, length);
}
