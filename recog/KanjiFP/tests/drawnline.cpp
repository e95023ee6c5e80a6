/*
 * Builds test inputs for key and word recognition. The text constructor renders each glyph onto
 * one line, and the field constructor takes a generated field's lines; both fill `field`, `lines`
 * and `boxes` side by side, so `boxes[i]` belongs to `field.glyphs[i]`. Other functions cut a
 * set's word-list member into 64-byte rows of places, with names converted from internal codes
 * through Shift_JIS. Key parameters and a class list are packed into little-endian 16-bit words.
 */
#include "recog/KanjiFP/tests/drawnline.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Moji_Recog/src/dicfile.h"
#include "platform/bytes.h"
#include "platform/text.h"
#include "testkit/glyph.h"

namespace loosehand::test {
namespace {

// Internal code to the character.
char32_t char_of(uint16_t internal) {
  // Only the low seven bits of each byte are used, e.g. internal 0x3021 gives j1 0x30 and j2 0x21.
  const int j1 = (internal >> 8) & 0x7F, j2 = internal & 0x7F;
  // JIS to Shift_JIS: for 0x3021 the lead byte is (0x31)/2 + 0x70 = 0x88, and the even row adds
  // 0x7E to the trail byte, giving 0x9F.
  const int s1 = (j1 + 1) / 2 + (j1 <= 0x5E ? 0x70 : 0xB0);
  const int s2 = (j1 & 1) != 0 ? j2 + (j2 >= 0x60 ? 0x20 : 0x1F) : j2 + 0x7E;
  std::u16string wide;
  // Returns 0 when the conversion fails or yields anything but one UTF-16 unit, so characters
  // needing a surrogate pair also come back as 0.
  if (!plat::sjis_to_utf16(std::string{static_cast<char>(s1), static_cast<char>(s2)}, wide) || wide.size() != 1)
    return 0;
  return wide[0];
}

}  // namespace

std::vector<uint8_t> word_list_bytes(const DIC_LIST& set) {
  const glyphcore::DicMemberRow* member = glyphcore::dic_find_member("LEXDICF2.dic");
  // An empty result covers a set with no F2 data, an unknown member name, or a member without a
  // slot.
  if (set.f2 == nullptr || member == nullptr || member->slot < 0) return {};
  const size_t size = set.map[member->slot].size;
  // The copy is the member's mapped size less the header, starting at `f2`; a size no larger than
  // the header yields no bytes.
  return std::vector<uint8_t>(set.f2, set.f2 + (size > glyphcore::kDicHeaderSize ? size - glyphcore::kDicHeaderSize : 0));
}

std::vector<testkit::AddressPlace> word_list_places(const std::vector<uint8_t>& list) {
  std::vector<testkit::AddressPlace> out;
  const uint8_t* f2 = list.data();
  // Rows are 64 bytes long; reading stops at a row whose first word is 0, or when less than a
  // whole row is left (200 bytes give rows at 0, 64 and 128).
  for (size_t at = 0; at + 64 <= list.size() && plat::get_le16(f2 + at) != 0; at += 64) {
    testkit::AddressPlace p{plat::get_le16(f2 + at), plat::get_le16(f2 + at + 36), plat::get_le16(f2 + at + 38), {}};
    // A name is at most ten 16-bit codes from byte 44 of the row, ending early at a 0 code.
    for (size_t k = 0; k < 10 && plat::get_le16(f2 + at + 44 + 2 * k) != 0; ++k)
      p.name += char_of(plat::get_le16(f2 + at + 44 + 2 * k));
    out.push_back(std::move(p));
  }
  return out;
}

DrawnLine::DrawnLine(const std::u32string& text, int dpi, testkit::Font font)
    : lines(dpi * 64 / 240 * static_cast<int>(text.size()) + 40, dpi * 90 / 240, dpi) {
  testkit::GlyphRenderer renderer(font);
  const int line = lines.add_line();
  // The same line as a page, for readers that take the whole field.
  field.dpi = dpi;
  // Must match the size given to `lines` above, so both views share coordinates.
  field.image = testkit::Bitmap(dpi * 64 / 240 * static_cast<int>(text.size()) + 40, dpi * 90 / 240);
  int x = 10;
  // Each glyph is placed with its top `g.top` dots above this line.
  const int baseline = dpi * 60 / 240;
  for (char32_t ch : text) {
    const testkit::Glyph g = renderer.render(ch, 14.0, dpi);
    std::vector<std::string> rows;
    for (int y = 0; y < g.bitmap.height(); ++y) {
      std::string row;
      // Ink becomes '#' and blank becomes '.', the row form `lines.shape` takes.
      for (int gx = 0; gx < g.bitmap.width(); ++gx) row += g.bitmap.get(gx, y) ? '#' : '.';
      rows.push_back(row);
    }
    // Glyphs stand on one baseline.
    const int y = baseline - g.top;
    lines.shape(line, x, y, rows);
    // A glyph without ink keeps these sentinels, giving a box of {1<<20, 1<<20, -1, -1}.
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    for (int yy = 0; yy < g.bitmap.height(); ++yy)
      for (int xx = 0; xx < g.bitmap.width(); ++xx)
        if (g.bitmap.get(xx, yy)) {
          // Only the right, top and bottom edges are clipped, since x starts at 10 and never
          // shrinks. The box below uses the unclipped coordinates.
          if (x + xx < field.image.width() && y + yy >= 0 && y + yy < field.image.height())
            field.image.set(x + xx, y + yy);
          x0 = std::min(x0, x + xx), y0 = std::min(y0, y + yy), x1 = std::max(x1, x + xx), y1 = std::max(y1, y + yy);
        }
    boxes.push_back({x0, y0, x1, y1});
    testkit::FreeGlyph fg;
    fg.code = testkit::internal_code(ch);
    fg.mask = g.bitmap;
    field.glyphs.push_back(fg);
    // Advance by the glyph's width plus a gap of 14 dots at 240 dpi.
    x += g.bitmap.width() + dpi * 14 / 240;
  }
}

DrawnLine::DrawnLine(testkit::FreeField generated)
    : field(std::move(generated)), lines(field.image.width(), field.image.height(), field.dpi) {
  for (size_t l = 0; l < field.lines.size(); ++l) lines.add_line();
  // Glyphs that no line names keep a zero box.
  boxes.resize(field.glyphs.size());
  for (size_t l = 0; l < field.lines.size(); ++l)
    for (int i : field.lines[l].glyphs) {
      const testkit::FreeGlyph& g = field.glyphs[static_cast<size_t>(i)];
      std::vector<std::string> rows;
      for (int y = 0; y < g.mask.height(); ++y) {
        std::string row;
        for (int x = 0; x < g.mask.width(); ++x) row += g.mask.get(x, y) ? '#' : '.';
        rows.push_back(row);
      }
      lines.shape(static_cast<int>(l), g.box.x, g.box.y, rows);
      // Corners are inclusive: x 10 with width 20 gives x1 29.
      boxes[static_cast<size_t>(i)] = {g.box.x, g.box.y, g.box.x + g.box.width - 1, g.box.y + g.box.height - 1};
    }
}

// `key_entry` stores these as rounded hundredths, so only two decimals survive (0.3 becomes 30).
KeyParams drawn_key_params() {
  KeyParams p;
  p.w[0] = 50;
  p.w[1] = 0.3, p.w[2] = 3.0, p.w[3] = 0.3, p.w[4] = 1.6;
  p.w[5] = 150, p.w[6] = 50, p.w[7] = 50, p.w[8] = 1.8;
  p.w[9] = 200;
  p.w[10] = 3, p.w[11] = 1, p.w[12] = 12;
  p.w[13] = 2.0, p.w[14] = 2.5;
  // The template distances are a tenth of a Hamming count: a right glyph
  // drawn from its labels lies a few units from its template.
  p.w[15] = 60, p.w[16] = 30, p.w[17] = 10;
  p.w[18] = 0.3, p.w[19] = 3, p.w[20] = 6;
  return p;
}

std::vector<uint16_t> key_class_list() {
  std::vector<uint16_t> c = {kTo, kDo, kFu, kKen, kShi, kGun, kKu, kMachi, kMura};
  // Appends consecutive codes from 0xB0A1 (0xB0A1 to 0xB0BF) until there are 40.
  for (uint16_t k = 0xB0A1; c.size() < 40; ++k) c.push_back(k);
  return c;
}

std::vector<uint8_t> key_entry(const std::vector<uint16_t>& classes, const KeyParams& p) {
  // Word 0 holds the count, words 1 onward hold the classes, and the parameters start at word
  // `kKeyParamWord`; the class list has to fit before that word.
  std::vector<uint8_t> e(2 * (kKeyParamWord + kKeyParams), 0);
  // Little-endian, low byte first; `v` is cut to 16 bits.
  auto put = [&](int i, int v) {
    e[static_cast<size_t>(2 * i)] = static_cast<uint8_t>(v);
    e[static_cast<size_t>(2 * i + 1)] = static_cast<uint8_t>(v >> 8);
  };
  put(0, static_cast<int>(classes.size()));
  for (size_t i = 0; i < classes.size(); ++i) put(1 + static_cast<int>(i), classes[i]);
  for (int i = 0; i < kKeyParams; ++i)
    put(kKeyParamWord + i, static_cast<int>(std::lround(p.w[static_cast<size_t>(i)] * 100)));
  return e;
}

}  // namespace loosehand::test
