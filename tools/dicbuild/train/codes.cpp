// Class codes.
#include "tools/dicbuild/train/codes.h"

#include "Moji_Recog/src/fldfmt.h"
#include "control/common/code_cnv.h"
#include "platform/jiscode.h"

namespace dicbuild {
namespace {

// The full-width code of the bytes that the full-width conversion leaves
// without one: the geta mark, as the conversion itself answers for a code
// it cannot convert.
constexpr uint16_t kNoWideForm = 0xA2AE;

}  // namespace

// Each one-byte code from 0x40 upwards whose entry in the kind table is non-zero, where 0xA0
// selects the handwritten table and 0x60 the printed one; a null table gives an empty list, and
// codes below 0x40 are never returned.
std::vector<uint8_t> ank_output_codes(bool handwritten) {
  const uint8_t* kinds = moji_kind_table(handwritten ? 0xA0 : 0x60, nullptr);
  std::vector<uint8_t> out;
  for (int c = 0x40; c < 256; ++c)
    if (kinds != nullptr && kinds[c] != 0) out.push_back(static_cast<uint8_t>(c));
  return out;
}

// The category keeps its default value. When the full-width conversion answers 0, the internal
// code becomes the geta mark, so the Shift-JIS code is then the geta mark's code rather than 0.
OutputCode ank_code(uint8_t ebcdic) {
  OutputCode o;
  o.ebcdic = ebcdic;
  o.ank = code_EbcdicToJis8(ebcdic);
  o.internal = code_EbcdicToZenkaku(ebcdic);
  if (o.internal == 0) o.internal = kNoWideForm;
  o.sjis = code_KanjiCodeToSjis(o.internal);
  return o;
}

uint8_t ebcdic_of(uint16_t sjis) {
  if (sjis <= 0xFF) {
    // A conversion answer above 0xFF means there is no one-byte code, so it is reported as 0.
    const unsigned short e = code_Jis8ToEbcdic(static_cast<unsigned char>(sjis));
    return e > 0xFF ? 0 : static_cast<uint8_t>(e);
  }
  const uint8_t lead = static_cast<uint8_t>(sjis >> 8), mark = static_cast<uint8_t>(sjis);
  // A half-width kana lead byte (0xA6 to 0xDF) followed by a sound-mark byte (0xDE or 0xDF) is a
  // two-byte pair, and the pair conversion answers for it.
  if (lead >= 0xA6 && lead <= 0xDF && (mark == 0xDE || mark == 0xDF)) return code_HankanaPairToEbcdic(sjis);
  // A full-width voiced kana: the code that stands for the kana with its
  // mark.
  for (int e = 0x41; e < 0x100; ++e) {
    // The search starts at 0x41 and takes the lowest code whose half-width pair ends in a mark
    // byte and whose full-width form is this Shift-JIS code.
    const unsigned short pair = code_EbcdicToHankana(static_cast<unsigned char>(e));
    if ((pair & 0xFF) >= 0xDE && code_KanjiCodeToSjis(code_EbcdicToZenkaku(static_cast<unsigned char>(e))) == sjis)
      return static_cast<uint8_t>(e);
  }
  return 0;
}

uint8_t plain_kana_of(uint8_t ebcdic) {
  // The pair holds the plain kana's one-byte code in its high byte and the mark in its low byte,
  // and only the high byte is converted back.
  const unsigned short pair = code_EbcdicToHankana(ebcdic);
  if ((pair & 0xFF) != 0xDE && (pair & 0xFF) != 0xDF) return 0;
  const unsigned short plain = code_Jis8ToEbcdic(static_cast<unsigned char>(pair >> 8));
  return plain > 0xFF ? 0 : static_cast<uint8_t>(plain);
}

uint16_t sjis_to_jis(uint16_t sjis) { return plat::sjis_to_jis(sjis); }

uint32_t kanji_category(uint16_t jis) {
  const unsigned row = jis >> 8, cell = jis & 0xFF;
  // 0x8000 is set for every class, and kanji rows add no kind bit. For example, JIS 0x2330
  // (full-width zero) gives 0x8004 and JIS 0x2422 gives 0x8020.
  uint32_t bits = 0x8000;
  if (row == 0x23 && cell >= 0x30 && cell <= 0x39) bits |= 0x04;
  else if (row == 0x23 && cell >= 0x41 && cell <= 0x5A) bits |= 0x08;
  else if (row == 0x21 || row == 0x22) bits |= 0x02;
  else if (row == 0x25) bits |= 0x10;
  else if (row == 0x24) bits |= 0x20;
  return bits;
}

OutputCode kanji_code(uint16_t sjis) {
  OutputCode o;
  const uint16_t jis = sjis_to_jis(sjis);
  // Shift-JIS 0x824F becomes JIS 0x2330, which becomes internal code 0xA3B0; the one-byte and
  // ebcdic fields keep their defaults.
  o.internal = static_cast<uint16_t>(jis | 0x8080);
  o.sjis = sjis;
  o.category = kanji_category(jis);
  return o;
}

}  // namespace dicbuild
