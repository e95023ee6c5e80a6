// One character image through the classifier control.
#include "tools/classify/classify.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Moji_Recog/src/tagen/tagen.h"
#include "platform/text.h"
#include "testkit/fielddraw.h"

namespace classify {

// Used when Options::category is 0: kanji asks for all sixteen bits, every other kind for the low
// five.
uint16_t default_category(uint8_t kind) { return kind == kKanji ? 0xFFFF : 0x001F; }

// Kanji candidates take the row's sjis column; the ANK kinds take its ank column.
uint16_t row_code(uint8_t kind, const CMP_CODETBL& row) {
  return kind == kKanji ? row.sjis : row.ank;
}

// A code of 0x100 or more is split into a high byte and then a low byte as two Shift-JIS bytes, a
// smaller non-zero code is one byte, and 0 is empty; an empty or failed conversion shows "?".
std::string code_text(uint16_t code) {
  std::string sjis;
  if (code >= 0x100) sjis = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  else if (code != 0) sjis = {static_cast<char>(code)};
  const std::string utf8 = plat::sjis_to_utf8(sjis);
  return utf8.empty() ? "?" : utf8;
}

namespace {

// The ink image scaled to `height` pixels, black where the ink reaches half.
testkit::Bitmap scaled(const dicdata::InkImage& ink, int height) {
  // An empty source or a non-positive height gives a default Bitmap, which make_field then finds
  // without ink.
  if (ink.width <= 0 || ink.height <= 0 || height <= 0) return {};
  const double s = static_cast<double>(height) / ink.height;
  // The width keeps the aspect ratio, and is at least one pixel; for example, 28 by 28 scaled to
  // 57 rows gives s ≈ 2.04 and 57 columns.
  const int width = std::max(1, static_cast<int>(std::lround(ink.width * s)));
  testkit::Bitmap b(width, height);
  auto at = [&](int x, int y) -> double {
    x = std::clamp(x, 0, ink.width - 1), y = std::clamp(y, 0, ink.height - 1);
    return ink.at(x, y);
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Each output pixel centre is mapped back into source coordinates and bilinearly blended
      // from its four neighbours, and at() clamps neighbours beyond the edges onto the border.
      const double fx = (x + 0.5) / s - 0.5, fy = (y + 0.5) / s - 0.5;
      const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
      const double ax = fx - x0, ay = fy - y0;
      const double v = (1 - ay) * ((1 - ax) * at(x0, y0) + ax * at(x0 + 1, y0)) +
                       ay * ((1 - ax) * at(x0, y0 + 1) + ax * at(x0 + 1, y0 + 1));
      // 127.5 is half of 255, so a pixel turns black where the blended ink reaches half.
      if (v >= 127.5) b.set(x, y);
    }
  return b;
}

}  // namespace

bool make_field(const dicdata::InkImage& ink, const Options& o, DIC_LIST* context, CharacterField& out) {
  // The character height in pixels is mm × dpi / 25.4, at least 4; 6 mm at 240 dpi gives 56.7,
  // rounded to 57.
  const int height = std::max(4, static_cast<int>(std::lround(o.height_mm * o.dpi / 25.4)));
  const testkit::Bitmap ch = scaled(ink, height);
  const testkit::InkBox box = testkit::ink_box(ch);
  // A zero-width ink box means nothing survived the scaling, and the caller reports the image
  // empty.
  if (box.width == 0) return false;
  // The white border is a quarter of the height plus 2 on each side: 16 pixels for a height of 57.
  const int margin = height / 4 + 2;
  out.bitmap = testkit::Bitmap(ch.width() + 2 * margin, height + 2 * margin);
  for (int y = 0; y < ch.height(); ++y)
    for (int x = 0; x < ch.width(); ++x)
      if (ch.get(x, y)) out.bitmap.set(x + margin, y + margin);
  // out.image.bits and out.field.image point into out itself, so the CharacterField must stay
  // where it is while tagen uses them.
  out.packed = out.bitmap.to_word_order();
  std::memset(&out.image, 0, sizeof out.image);
  out.image.x_resolution = out.image.y_resolution = static_cast<uint16_t>(o.dpi);
  out.image.width = static_cast<uint16_t>(out.packed.width);
  out.image.height = static_cast<uint16_t>(out.packed.height);
  out.image.row_bytes = static_cast<uint16_t>(out.packed.stride);
  out.image.bits = reinterpret_cast<uint16_t*>(out.packed.bits.data());
  // The cut rectangle's right and bottom edges are the image's last column and last row.
  out.image.cut_right = static_cast<uint16_t>(out.packed.width - 1);
  out.image.cut_bottom = static_cast<uint16_t>(out.packed.height - 1);

  std::memset(&out.field, 0, sizeof out.field);
  out.field.field_no = 1;
  out.field.kind = o.kind;
  out.field.positions = 1;
  out.field.outputs = 1;
  out.field.category = o.category != 0 ? o.category : default_category(o.kind);
  out.field.category2 = o.category2;
  out.field.strictness = o.strictness;
  out.field.char_height = static_cast<uint16_t>(height);
  // A printed-ANK field is classified with the dictionary (rather than by
  // the printed reader) when its cutting flags hold all of 0x1C.
  if (o.kind == kPrintedAnk) out.field.cut_flags = 0x1C;
  out.field.image = &out.image;
  // One CCB, and the spare ones setup_ccb may fill.
  out.ccbs.assign(1 + 4, CCB{});
  // Exactly one CCB must be set up, or the field is given up.
  if (setup_ccb(out.ccbs.data(), &out.field, context, 1, nullptr) != 1) return false;
  CCB& c = out.ccbs[0];
  c.dic = context;
  // The cell runs from half the margin to the character's width or height plus one margin; with a
  // margin of 16 and a height of 57, it runs from 8 down to 73.
  const uint16_t cell[4] = {static_cast<uint16_t>(margin / 2), static_cast<uint16_t>(margin / 2),
                            static_cast<uint16_t>(ch.width() + margin), static_cast<uint16_t>(height + margin)};
  std::memcpy(c.cell, cell, sizeof cell);
  // The ink box is moved by the margin into field coordinates; its width and height are unchanged.
  c.ink[0] = static_cast<uint16_t>(box.x + margin);
  c.ink[1] = static_cast<uint16_t>(box.y + margin);
  c.ink[2] = static_cast<uint16_t>(box.width);
  c.ink[3] = static_cast<uint16_t>(box.height);
  // The single character is also the last of its field.
  c.state |= glyphcore::kCcbLastOfField;
  return true;
}

Reading read_character(DIC_LIST* context, const dicdata::InkImage& ink, const Options& o) {
  Reading r;
  CharacterField f;
  if (!make_field(ink, o, context, f)) {
    r.empty = true;
    return r;
  }
  // On a non-zero status the reading returns with rejected left true and no candidates.
  r.status = glyphcore::tagen_rcg(f.ccbs.data(), &f.image);
  const CCB& c = f.ccbs[0];
  if (r.status != 0) return r;
  r.rejected = (c.state & glyphcore::kCcbRejected) != 0;
  if (c.class_table != nullptr) {
    // At most 20 raw candidates are looked at, and no more than o.candidates are kept.
    const uint32_t n = std::min<uint32_t>(c.raw.count, 20);
    for (uint32_t i = 0; i < n && r.candidates.size() < o.candidates; ++i) {
      const CMP_CODETBL& row = c.class_table[c.raw.cand[i].row];
      Candidate cand;
      cand.code = row_code(o.kind, row);
      cand.text = code_text(cand.code);
      cand.distance = c.raw.cand[i].distance;
      r.candidates.push_back(cand);
    }
  }
  if (!r.rejected && c.decided_count > 0 && c.class_table != nullptr) {
    // The decided code is the row's internal code; show it as its row does.
    const uint16_t internal = c.decided[0].code;
    // The table is scanned up to its terminator for the row whose internal code matches; when no
    // row matches, decided stays 0 and decided_text stays empty.
    for (const CMP_CODETBL* row = c.class_table; !glyphcore::is_terminator(*row); ++row)
      if (glyphcore::tagen_row_code(o.kind, *row) == internal) {
        r.decided = row_code(o.kind, *row);
        r.decided_text = code_text(r.decided);
        break;
      }
  }
  return r;
}

}  // namespace classify
