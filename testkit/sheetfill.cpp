// Filled form sheets: frames and captions first (the blank), then each
// field's filling on a copy, with the truth gathered as it is drawn.
#include "testkit/sheetfill.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "testkit/handfield.h"
#include "testkit/markdraw.h"

namespace testkit {
namespace {

// Rounds millimetres to the nearest pixel: 0.25 mm at 240 dpi is 2.36, giving 2, and 25.4 mm at
// 200 dpi gives 200.
int px(double mm, int dpi) { return static_cast<int>(std::lround(mm * dpi / 25.4)); }

// The half-width katakana block, U+FF61 to U+FF9F, which fill_printed draws in the field's kana
// font.
bool half_width_kana(char32_t c) { return c >= 0xFF61 && c <= 0xFF9F; }

// Renderers by font, made once per sheet.
struct Renderers {
  std::map<Font, std::unique_ptr<GlyphRenderer>> made;
  // Builds each font's renderer on first use; the map keeps it, so the returned reference stays
  // valid for the rest of the sheet.
  const GlyphRenderer& get(Font f) {
    auto& r = made[f];
    if (!r) r = std::make_unique<GlyphRenderer>(f);
    return *r;
  }
};

// Ors a glyph into the page with its pen at (pen, baseline); answers its
// ink box.
InkBox put_glyph(Bitmap& page, const Glyph& g, int pen, int baseline) {
  // Sentinels that any inked pixel replaces; x1 staying at -1 means nothing landed on the page.
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  for (int y = 0; y < g.bitmap.height(); ++y)
    for (int x = 0; x < g.bitmap.width(); ++x) {
      const int gx = pen + g.left + x, gy = baseline - g.top + y;
      // Pixels falling off the page are dropped and do not count toward the ink box.
      if (!g.bitmap.get(x, y) || !page.in(gx, gy)) continue;
      page.set(gx, gy);
      x0 = std::min(x0, gx), y0 = std::min(y0, gy), x1 = std::max(x1, gx), y1 = std::max(y1, gy);
    }
  // A glyph with no ink on the page, such as a space, gives the default empty box, and callers
  // test its width.
  return x1 < 0 ? InkBox{} : InkBox{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// The frame just outside a box, `line` pixels wide.
void draw_frame(Bitmap& page, const InkBox& b, int line) {
  if (line <= 0) return;
  const int l = b.x - line, t = b.y - line, r = b.x + b.width - 1 + line, d = b.y + b.height - 1 + line;
  page.fill_rect(l, t, r, b.y - 1);
  page.fill_rect(l, b.y + b.height, r, d);
  page.fill_rect(l, t, b.x - 1, d);
  page.fill_rect(b.x + b.width, t, r, d);
}

// The caption, its baseline two points above the frame.
void draw_caption(Bitmap& page, Renderers& r, const SheetField& f, const InkBox& b, int line, int dpi) {
  if (f.caption.empty()) return;
  const GlyphRenderer& g = r.get(Font::IpaGothic);
  int pen = b.x;
  // The gap above the frame is at least 2 pixels; at 240 dpi, 0.7 mm rounds to 7.
  const int baseline = b.y - line - std::max(2, px(0.7, dpi));
  for (char32_t c : f.caption) {
    const Glyph glyph = g.render(c, f.caption_points, dpi);
    put_glyph(page, glyph, pen, baseline);
    pen += glyph.advance;
  }
}

// Printed text: each character centred in its position, on one baseline
// that puts a capital's height in the middle of the rectangle.
void fill_printed(Bitmap& page, Renderers& r, const SheetField& f, const InkBox& b, int dpi, FieldTruth& t) {
  const double pitch = static_cast<double>(b.width) / std::max(1, f.columns);
  // Takes a capital as 0.72 of the em: 10 points at 240 dpi is 33.3 pixels, giving a cap height of
  // 24, so a 57-pixel box puts the baseline 40 below its top.
  const int cap = static_cast<int>(std::lround(f.points * dpi / 72.0 * 0.72));
  const int baseline = b.y + (b.height + cap) / 2;
  for (size_t i = 0; i < f.text.size(); ++i) {
    const char32_t c = f.text[i];
    if (c == U' ') continue;
    const GlyphRenderer& g = r.get(half_width_kana(c) ? f.kana_font : f.font);
    const Glyph glyph = g.render(c, f.points, dpi);
    // Each position's centre is at a whole pitch step plus one half: a 480-pixel box with 20
    // columns has a pitch of 24, so position 2 centres 60 pixels in.
    const double centre = b.x + pitch * (static_cast<double>(i) + 0.5);
    const int pen = static_cast<int>(std::lround(centre - glyph.advance / 2.0));
    const InkBox ink = put_glyph(page, glyph, pen, baseline);
    // Only characters that left ink enter the truth, so text, cells and ink stay the same length.
    if (ink.width == 0) continue;
    t.text += c;
    t.cells.push_back(static_cast<int>(i));
    t.ink.push_back(ink);
  }
}

// Handwriting-style text from the handwriting generator, one glyph per
// position, its field area laid onto the rectangle.
void fill_handwritten(Bitmap& page, const SheetField& f, const InkBox& b, int dpi, uint32_t seed,
                      FieldTruth& t) {
  HandPlan p;
  p.dpi = dpi;
  p.text = f.text;
  p.cell_mm_w = f.w_mm / std::max(1, f.columns);
  p.cell_mm_h = f.h_mm;
  p.glyph_fill = 0.7;
  p.jitter_pos = 0.05;
  p.seed = seed;
  const HandField h = draw_hand_field(p);
  // Shifts the generated image so that its field's left edge and top (centre less half the height)
  // fall on the box's corner.
  const int dx = b.x - h.x, dy = b.y - (h.centre - h.height / 2);
  for (int y = 0; y < h.image.height(); ++y)
    for (int x = 0; x < h.image.width(); ++x)
      if (h.image.get(x, y) && page.in(x + dx, y + dy)) page.set(x + dx, y + dy);
  for (const HandGlyph& g : h.glyphs) {
    if (g.box.width == 0) continue;
    t.text += g.code;
    t.cells.push_back(g.cell);
    t.ink.push_back(InkBox{g.box.x + dx, g.box.y + dy, g.box.width, g.box.height});
  }
}

void fill_mark_box(Bitmap& page, const SheetField& f, const MarkBox& m, int dpi, FieldTruth& t) {
  // At 240 dpi the stroke is 4 pixels; it is never under 2 at low resolutions.
  const int stroke = std::max(2, px(0.4, dpi));
  switch (f.tick) {
    case Tick::None: return;
    case Tick::Check: draw_check(page, m, stroke); break;
    case Tick::Filled: fill_mark(page, m, std::max(1, px(f.frame_mm, dpi))); break;
    case Tick::Circle: draw_circle(page, m, stroke); break;
    case Tick::Dot: draw_dot(page, m, f.dot_radius); break;
  }
  // A dot is drawn but does not count as marked; Tick::None returned earlier and leaves marked
  // false.
  t.marked = f.tick != Tick::Dot;
}

}  // namespace

FilledSheet fill_sheet(const std::vector<SheetField>& fields, double width_mm, double height_mm, int dpi,
                       uint32_t seed) {
  FilledSheet s;
  s.dpi = dpi;
  s.blank = Bitmap(px(width_mm, dpi), px(height_mm, dpi));
  Renderers r;
  for (const SheetField& f : fields) {
    FieldTruth t;
    const int x0 = px(f.x_mm, dpi), y0 = px(f.y_mm, dpi);
    t.box = InkBox{x0, y0, px(f.x_mm + f.w_mm, dpi) - x0, px(f.y_mm + f.h_mm, dpi) - y0};
    const int line = f.frame_mm > 0 ? std::max(1, px(f.frame_mm, dpi)) : 0;
    if (f.fill == FieldFill::Mark) {
      const MarkBox m{t.box.x, t.box.y, t.box.width, t.box.height};
      if (line > 0) draw_box_border(s.blank, m, line);
      if (!f.label.empty()) draw_label(s.blank, m, f.label, Font::IpaGothic, f.points, dpi);
      // Measured on the blank as it stands, after this box's border and label but before its
      // caption and any filling.
      t.blank_permille = black_share_permille(s.blank, m);
    } else {
      draw_frame(s.blank, t.box, line);
    }
    draw_caption(s.blank, r, f, t.box, line, dpi);
    s.truth.push_back(t);
  }
  // The copy is taken only after every field's frame is drawn, so both bitmaps share all frames
  // and the fills reuse the boxes from the first pass.
  s.filled = s.blank;
  for (size_t i = 0; i < fields.size(); ++i) {
    const SheetField& f = fields[i];
    FieldTruth& t = s.truth[i];
    switch (f.fill) {
      case FieldFill::Printed: fill_printed(s.filled, r, f, t.box, dpi, t); break;
      // Each field gets its own seed, seed plus its index, so handwriting differs between fields
      // but repeats for the same inputs.
      case FieldFill::Handwritten: fill_handwritten(s.filled, f, t.box, dpi, seed + static_cast<uint32_t>(i), t); break;
      case FieldFill::Mark:
        fill_mark_box(s.filled, f, MarkBox{t.box.x, t.box.y, t.box.width, t.box.height}, dpi, t);
        break;
    }
  }
  return s;
}

void set_sheet_content(ScanPlan& plan, const Bitmap& sheet, int dpi) {
  // Converts the sheet to byte order first, because set_content reads packed rows with their
  // stride.
  const PackedImage b = sheet.to_byte_order();
  set_content(plan, b.bits.data(), b.stride, sheet.width(), sheet.height(), dpi);
}

}  // namespace testkit
