// The full-width / half-width table of the result library: the export's
// one-byte output, and the knowledge processing's readings, convert with it.
// Rows are searched in order, so the first row of a code decides. The
// tests compile this file too, to walk every row.
#include <cstdint>

#include "OCX/RRLIB/RcgResult.h"
#include "OCX/RRLIB/rr_internal.h"

namespace rrlib {

// Each row: the half-width text (one or two bytes) and its full-width
// character. Texts are Shift-JIS (this source is compiled to code page 932).
const HalfWidthPair kHalfWidthTable[kHalfWidthPairs] = {
    {" ", "　"},
    {"0", "０"}, {"1", "１"}, {"2", "２"}, {"3", "３"}, {"4", "４"},
    {"5", "５"}, {"6", "６"}, {"7", "７"}, {"8", "８"}, {"9", "９"},
    {"A", "Ａ"}, {"B", "Ｂ"}, {"C", "Ｃ"}, {"D", "Ｄ"}, {"E", "Ｅ"}, {"F", "Ｆ"}, {"G", "Ｇ"},
    {"H", "Ｈ"}, {"I", "Ｉ"}, {"J", "Ｊ"}, {"K", "Ｋ"}, {"L", "Ｌ"}, {"M", "Ｍ"}, {"N", "Ｎ"},
    {"O", "Ｏ"}, {"P", "Ｐ"}, {"Q", "Ｑ"}, {"R", "Ｒ"}, {"S", "Ｓ"}, {"T", "Ｔ"}, {"U", "Ｕ"},
    {"V", "Ｖ"}, {"W", "Ｗ"}, {"X", "Ｘ"}, {"Y", "Ｙ"}, {"Z", "Ｚ"},
    {"a", "ａ"}, {"b", "ｂ"}, {"c", "ｃ"}, {"d", "ｄ"}, {"e", "ｅ"}, {"f", "ｆ"}, {"g", "ｇ"},
    {"h", "ｈ"}, {"i", "ｉ"}, {"j", "ｊ"}, {"k", "ｋ"}, {"l", "ｌ"}, {"m", "ｍ"}, {"n", "ｎ"},
    {"o", "ｏ"}, {"p", "ｐ"}, {"q", "ｑ"}, {"r", "ｒ"}, {"s", "ｓ"}, {"t", "ｔ"}, {"u", "ｕ"},
    {"v", "ｖ"}, {"w", "ｗ"}, {"x", "ｘ"}, {"y", "ｙ"}, {"z", "ｚ"},
    {"ｱ", "ア"}, {"ｲ", "イ"}, {"ｳ", "ウ"}, {"ｴ", "エ"}, {"ｵ", "オ"},
    {"ｶ", "カ"}, {"ｷ", "キ"}, {"ｸ", "ク"}, {"ｹ", "ケ"}, {"ｺ", "コ"},
    {"ｻ", "サ"}, {"ｼ", "シ"}, {"ｽ", "ス"}, {"ｾ", "セ"}, {"ｿ", "ソ"},
    {"ﾀ", "タ"}, {"ﾁ", "チ"}, {"ﾂ", "ツ"}, {"ﾃ", "テ"}, {"ﾄ", "ト"},
    {"ﾅ", "ナ"}, {"ﾆ", "ニ"}, {"ﾇ", "ヌ"}, {"ﾈ", "ネ"}, {"ﾉ", "ノ"},
    {"ﾊ", "ハ"}, {"ﾋ", "ヒ"}, {"ﾌ", "フ"}, {"ﾍ", "ヘ"}, {"ﾎ", "ホ"},
    {"ﾏ", "マ"}, {"ﾐ", "ミ"}, {"ﾑ", "ム"}, {"ﾒ", "メ"}, {"ﾓ", "モ"},
    {"ﾔ", "ヤ"}, {"ﾕ", "ユ"}, {"ﾖ", "ヨ"},
    {"ﾗ", "ラ"}, {"ﾘ", "リ"}, {"ﾙ", "ル"}, {"ﾚ", "レ"}, {"ﾛ", "ロ"},
    {"ﾜ", "ワ"}, {"ﾝ", "ン"}, {"ｦ", "ヲ"},
    {"ﾞ", "゛"}, {"ﾟ", "゜"}, {"｢", "「"}, {"｣", "」"},
    {"ｳﾞ", "ヴ"},
    {"ｶﾞ", "ガ"}, {"ｷﾞ", "ギ"}, {"ｸﾞ", "グ"}, {"ｹﾞ", "ゲ"}, {"ｺﾞ", "ゴ"},
    {"ｻﾞ", "ザ"}, {"ｼﾞ", "ジ"}, {"ｽﾞ", "ズ"}, {"ｾﾞ", "ゼ"}, {"ｿﾞ", "ゾ"},
    {"ﾀﾞ", "ダ"}, {"ﾁﾞ", "ヂ"}, {"ﾂﾞ", "ヅ"}, {"ﾃﾞ", "デ"}, {"ﾄﾞ", "ド"},
    {"ﾊﾞ", "バ"}, {"ﾋﾞ", "ビ"}, {"ﾌﾞ", "ブ"}, {"ﾍﾞ", "ベ"}, {"ﾎﾞ", "ボ"},
    {"ﾊﾟ", "パ"}, {"ﾋﾟ", "ピ"}, {"ﾌﾟ", "プ"}, {"ﾍﾟ", "ペ"}, {"ﾎﾟ", "ポ"},
    {"ｧ", "ァ"}, {"ｨ", "ィ"}, {"ｩ", "ゥ"}, {"ｪ", "ェ"}, {"ｫ", "ォ"},
    {"ｯ", "ッ"}, {"ｬ", "ャ"}, {"ｭ", "ュ"}, {"ｮ", "ョ"},
    // The ASCII punctuation, each with the full-width character that stands
    // for it; quotes, backslash, grave accent and tilde go with the forms
    // given by their codes.
    {"!", "\x81\x49"}, {"\"", "\x81\x68"}, {"#", "\x81\x94"}, {"$", "\x81\x90"},
    {"%", "\x81\x93"}, {"&", "\x81\x95"}, {"'", "\x81\x66"}, {"(", "\x81\x69"},
    {")", "\x81\x6A"}, {"*", "\x81\x96"}, {"+", "\x81\x7B"}, {",", "\x81\x43"},
    {"-", "\x81\x7C"}, {".", "\x81\x44"}, {"/", "\x81\x5E"},
    {":", "\x81\x46"}, {";", "\x81\x47"}, {"<", "\x81\x83"}, {"=", "\x81\x81"},
    {">", "\x81\x84"}, {"?", "\x81\x48"}, {"@", "\x81\x97"},
    {"[", "\x81\x6D"}, {"\\", "\x81\x8F"}, {"]", "\x81\x6E"}, {"^", "\x81\x4F"},
    {"_", "\x81\x51"}, {"`", "\x81\x65"},
    {"{", "\x81\x6F"}, {"|", "\x81\x62"}, {"}", "\x81\x70"}, {"~", "\x81\x50"},
    {"･", "・"}, {"｡", "。"}, {"､", "、"}, {"ｰ", "ー"},
};

uint16_t half_code(const HalfWidthPair& pair) {
  const auto* h = reinterpret_cast<const unsigned char*>(pair.half);
  return static_cast<uint16_t>((h[0] << 8) | h[1]);  // h[1] is the terminator of a one-byte text
}

uint16_t full_code(const HalfWidthPair& pair) {
  const auto* f = reinterpret_cast<const unsigned char*>(pair.full);
  return static_cast<uint16_t>((f[0] << 8) | f[1]);
}

}  // namespace rrlib

