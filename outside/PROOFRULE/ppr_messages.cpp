// Message texts of the library's codes and findings (Shift-JIS: this file is
// compiled with the CP932 execution character set).
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "outside/PROOFRULE/ppr_text.h"
#include "outside/PROOFRULE/proofrule.h"

namespace proofrule {
namespace {

struct Text {
  int code;
  const char* text;
};

// Findings are also returned by PPR_eval with severity 3: the lookup ignores
// the severity bits.
constexpr Text kTexts[] = {
    {PPR_OK, "正常に終了しました。"},
    {PPR_E_PARAM, "ﾃﾞｰﾀﾁｪｯｸの引数に誤りがあります。"},
    {PPR_E_MEMORY, "ﾃﾞｰﾀﾁｪｯｸのﾒﾓﾘが不足しています。"},
    {PPR_E_NOTINIT, "ﾃﾞｰﾀﾁｪｯｸﾗｲﾌﾞﾗﾘが初期化されていません。"},
    {PPR_E_LISTER, "ﾌｨｰﾙﾄﾞ名の一覧を取得できません。"},
    {PPR_E_FIELD, "ﾃﾞｰﾀﾁｪｯｸ式のﾌｨｰﾙﾄﾞのﾃﾞｰﾀを取得できません。"},
    {PPR_F_SYNTAX, "ﾃﾞｰﾀﾁｪｯｸ式の構文に誤りがあります。"},
    {PPR_F_UNKNOWN_FIELD, "定義されていないﾌｨｰﾙﾄﾞ名が指定されています。"},
    {PPR_F_TYPE, "演算子または関数に合わない値が指定されています。"},
    {PPR_F_UNTERMINATED, "文字列またはﾌｨｰﾙﾄﾞ名が閉じられていません。"},
    {PPR_F_BAD_CHAR, "ﾃﾞｰﾀﾁｪｯｸ式に使用できない文字があります。"},
    {PPR_F_TOO_COMPLEX, "ﾃﾞｰﾀﾁｪｯｸ式が長すぎるか、括弧の入れ子が深すぎます。"},
    {PPR_F_NUMBER, "数値が大きすぎます。"},
    {PPR_F_NOT_CONDITION, "ﾃﾞｰﾀﾁｪｯｸ式が条件になっていません。"},
    {PPR_F_UNKNOWN_FUNCTION, "定義されていない関数が指定されています。"},
};

constexpr unsigned kSeverity = 0xC0000000u;

const char* lookup(int code) {
  unsigned key = static_cast<unsigned>(code) & ~kSeverity;
  for (const Text& t : kTexts)
    if ((static_cast<unsigned>(t.code) & ~kSeverity) == key && (code == 0) == (t.code == 0))
      return t.text;
  return nullptr;
}

std::string code_text(int code) {
  if (const char* t = lookup(code)) return t;
  char text[96];
  std::snprintf(text, sizeof text, "ﾃﾞｰﾀﾁｪｯｸでｴﾗｰが発生しました。(ｺｰﾄﾞ 0x%08X)",
                static_cast<unsigned>(code));
  return text;
}

int put(std::string_view text, char* buffer, int size) {
  size_t n = fit_chars(text, static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// A text held in a fixed area of a caller's record, which need not be terminated.
std::string_view bounded(const char* area, size_t size) { return {area, strnlen(area, size)}; }

// A finding's token may be the very byte that made it a finding: a control
// byte, or a lead byte without its trail, which would pair with the next byte
// of the message and garble it. Such bytes are shown as '?'.
std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (plat::sjis_lead(c)) {
      const uint8_t t = i + 1 < text.size() ? static_cast<uint8_t>(text[i + 1]) : 0;
      if (plat::sjis_trail(t)) {
        out.append(text.substr(i, 2));
        i += 2;
        continue;
      }
    }
    out.push_back(c < 0x20 || c == 0x7F || plat::sjis_lead(c) ? '?' : static_cast<char>(c));
    ++i;
  }
  return out;
}

}  // namespace
}  // namespace proofrule

using namespace proofrule;

extern "C" PROOFRULE_API int Get_PPR_Message(int code, char* buffer, int size) {
  if (buffer == nullptr || size < 1) return -1;
  try {
    return put(code_text(code), buffer, size);
  } catch (...) {
    buffer[0] = '\0';
    return 0;
  }
}

extern "C" PROOFRULE_API int Get_PPRPT_Message(const PPR_CERTINFO* info, char* buffer, int size) {
  if (buffer == nullptr || size < 1) return -1;
  if (info == nullptr) {
    buffer[0] = '\0';
    return -1;
  }
  try {
    if (info->code == 0) return put("ﾃﾞｰﾀﾁｪｯｸ式に誤りはありません。", buffer, size);
    std::string text = "ﾌｨｰﾙﾄﾞ「";
    text += printable(bounded(info->field, sizeof info->field));
    text += "」: ";
    text += code_text(info->code);
    std::string_view token = bounded(info->token, sizeof info->token);
    if (info->position >= 0) {
      char where[48];
      std::snprintf(where, sizeof where, "(%lldﾊﾞｲﾄ目", static_cast<long long>(info->position) + 1);
      text += where;
      if (!token.empty()) {
        text += "「";
        text += printable(token);
        text += "」";
      } else if (info->length == 0) {
        text += " 式の終わり";
      }
      text += ")";
    }
    return put(text, buffer, size);
  } catch (...) {
    buffer[0] = '\0';
    return 0;
  }
}
