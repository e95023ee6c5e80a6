// The held-out page generator (see heldoutpage.h).
//
//   load_form          the definition's fields and the blank form's scan
//   scan_model         a level's scanner at a resolution
//   Generator::fill    each field filled from its attributes
//     print_field        printed digits or katakana in a held-out font
//     hand_field         held-back real digits, one per cell
//     check_marks        ticks, crosses, scribbles as pen strokes
//     round_marks        rings around the label
//   Generator::scan    placement, blur, noise, block loss, threshold, specks
#include "tools/pagerun-heldout/heldoutpage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <cmath>
#include <numbers>
#include <span>
#include <stdexcept>

#include "outside/HARBORLIB/imfile.h"
#include "platform/files.h"
#include "templex/tbformat.h"
#include "testkit/glyph.h"
#include "tools/dicbuild/sources/sources.h"
#include "tools/dicbuild/train/patterns.h"

namespace heldout {

// A set bit becomes 255, the value read_blank gives black dots, so a higher grey value means more
// ink.
Grey Grey::from_bitmap(const testkit::Bitmap& b) {
  Grey g(b.width(), b.height());
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x)
      if (b.get(x, y)) g.at(x, y) = 255;
  return g;
}

// Ink only darkens: a dot keeps the larger of its old and new value, so overlapping strokes never
// add up. Ink above 1 is capped; a value at or below 0, or a dot off the image, is ignored. For
// example, 0.5 gives lround(127.5) = 128.
void Grey::lay(int x, int y, double ink) {
  if (!in(x, y) || ink <= 0) return;
  const int v = static_cast<int>(std::lround(std::min(ink, 1.0) * 255));
  uint8_t& p = at(x, y);
  p = static_cast<uint8_t>(std::max<int>(p, v));
}

const char* kind_name(FieldKind kind) {
  switch (kind) {
    case FieldKind::kSheetId: return "sheet ID";
    case FieldKind::kPrintedDigits: return "printed digits";
    case FieldKind::kPrintedKana: return "printed katakana";
    case FieldKind::kHandDigits: return "handwritten digits";
    case FieldKind::kCheckMarks: return "check marks";
    case FieldKind::kRoundMarks: return "round marks";
    case FieldKind::kOther: break;
  }
  return "other";
}

namespace {

constexpr double kPi = std::numbers::pi;

// A small deterministic random source, the same on every platform.
class Random {
 public:
  // One step is taken at construction, so the first value handed out is the state after two steps.
  explicit Random(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) { next(); }
  // A 64-bit xorshift step using only shifts and xors, so one seed gives one sequence everywhere.
  uint64_t next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return s_;
  }
  // The top 53 bits are scaled by 2^-53, so the result is a multiple of 2^-53 and never reaches 1.
  double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
  double between(double lo, double hi) { return lo + (hi - lo) * unit(); }
  // A plain modulo of the raw value. n must be positive, and below(1) is always 0.
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  // Roughly normal, mean 0 and deviation 1.
  double normal() { return (unit() + unit() + unit() + unit() - 2.0) * 1.7320508; }

 private:
  uint64_t s_;
};

// Millimetres to dots; for example, 6 mm at 240 dpi is 56.7 dots.
double mm_px(double mm, int dpi) { return mm * dpi / 25.4; }

// ---------------------------------------------------------------------------
// Loading.

bool read_blank(const std::string& path, Grey& out, std::string& error) {
  std::vector<uint8_t> bytes;
  if (plat::read_file(path, bytes) != 0) {
    error = path + ": cannot be read";
    return false;
  }
  harbor::DibPage page;
  // Anything not starting with BM goes to the TIFF reader.
  const bool bmp = bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
  const uint32_t rc = bmp ? harbor::read_bmp(bytes, page) : harbor::read_tiff(bytes, page);
  if (rc != harbor::kImOk) {
    error = path + ": not a 1-bit TIFF or BMP page";
    return false;
  }
  const int w = page.info.bmiHeader.biWidth, h = page.info.bmiHeader.biHeight;
  const RGBQUAD& c1 = page.info.bmiColors[1];
  // The palette's entry 1 decides which bit is ink. Its three channels summing below 384 (a mean
  // under 128) make bit 1 black; otherwise bit 0 is.
  const bool one_is_black = c1.rgbRed + c1.rgbGreen + c1.rgbBlue < 384;
  const size_t stride = harbor::dib_stride(static_cast<uint32_t>(w));
  out = Grey(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // DIB rows are stored bottom-up, so form row y is stored row h - 1 - y, each row stride
      // bytes long; the leftmost dot of a byte is its top bit.
      const bool bit = (page.bits[static_cast<size_t>(h - 1 - y) * stride + x / 8] >> (7 - x % 8)) & 1;
      if (bit == one_is_black) out.at(x, y) = 255;
    }
  return true;
}

// MARK fields become round marks for attribute 2 and check marks otherwise. Of RECOG fields, an
// odd ID is the sheet ID. Hand digits need the handwriting attribute, a handwriting rectangle and
// category 0x4. Printed fields need a printed attribute and category 0x4 or 0x10. All else is
// kOther.
FieldKind kind_of(const CTBFMT_FIELD& f, const CTBFMT_RECT& r) {
  if (f.fld_Get_type() == tbf::MARK)
    return f.fld_Get_attr() == 2 ? FieldKind::kRoundMarks : FieldKind::kCheckMarks;  // MARK_TYPE is the attribute
  if (f.fld_Get_type() != tbf::RECOG) return FieldKind::kOther;
  if (f.fld_Get_id() & 1) return FieldKind::kSheetId;
  const uint32_t cat = f.fld_Get_constCatp()->cat_Get_catflg();
  const uint16_t attr = f.fld_Get_attr();
  if (attr == tbf::HAND_ANK && (r.rect_Get_type() & (tbf::FIX_HAND_ANK | tbf::FREE_HAND_ANK)))
    return cat == 0x4 ? FieldKind::kHandDigits : FieldKind::kOther;
  if (attr & (tbf::PRINT_ANK_B | tbf::PRINT_ANK_M | tbf::PRINT_ANK_O | tbf::PRINT_ANK_W)) {
    if (cat == 0x4) return FieldKind::kPrintedDigits;
    if (cat == 0x10) return FieldKind::kPrintedKana;
  }
  return FieldKind::kOther;
}

}  // namespace

bool load_form(const std::string& definition, const std::string& blank_page, Form& out, std::string& error) {
  CTBFMT_HEAD head;
  // The definition is parsed before the blank page is read, so a bad definition is reported first
  // and the page is never read.
  if (const int32_t rc = head.head_Make_Class(definition.c_str(), nullptr); rc != 0) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<uint32_t>(rc));
    error = definition + ": the definition does not read (" + hex + ")";
    return false;
  }
  if (!read_blank(blank_page, out.blank, error)) return false;
  // A zero horizontal density in the header falls back to 240 dpi.
  out.dpi = head.head_Get_dnstx() != 0 ? head.head_Get_dnstx() : 240;
  if (const CTBFMT_FSHT* s = head.head_Get_fshtcp()) out.sheet_id = static_cast<const char*>(s->fsht_Get_constsid());
  out.fields.clear();
  // Fields keep the definition's list order, and a field with no rectangle is dropped. The first
  // rectangle decides the kind, pitch and column count, while every rectangle adds a box.
  for (const CTBFMT_FIELD* f = head.head_Get_fieldfcp(); f; f = f->fld_Get_np()) {
    const CTBFMT_RECT* first = f->fld_Get_rectfp();
    if (first == nullptr) continue;
    FormField field;
    field.name = static_cast<const char*>(f->fld_Get_constname());
    field.kind = kind_of(*f, *first);
    field.fixed_pitch = (first->rect_Get_type() & (tbf::FIX_PRINT_ANK | tbf::FIX_HAND_ANK)) != 0;
    // ocr_b needs the attribute to be exactly PRINT_ANK_B, while kind_of also accepts it mixed
    // with other printed attributes.
    field.ocr_b = f->fld_Get_type() == tbf::RECOG && f->fld_Get_attr() == tbf::PRINT_ANK_B;
    field.columns = first->rect_Get_cols();
    for (const CTBFMT_RECT* r = first; r; r = r->rect_Get_np())
      field.boxes.push_back({r->rect_Get_leftx(), r->rect_Get_lefty(), r->rect_Get_rightx(), r->rect_Get_righty()});
    out.fields.push_back(std::move(field));
  }
  return true;
}

// Lines whose first text after tabs starts with one of the three tags get their place and size
// values scaled by dpi / form_dpi and rounded; all other lines and keys pass through unchanged.
// For example, X=480 going from 240 to 300 dpi becomes X=600.
std::string scaled_definition(const std::string& text, int form_dpi, int dpi) {
  static constexpr const char* kScaledTags[] = {"<FMT_UNIT ", "<EXTRACT ", "<RECT "};
  static constexpr const char* kScaledKeys[] = {"X", "Y", "SX", "SY", "CNV_SX", "CNV_SY", "SWDTH", "SHIGH", "U", "D", "L", "R"};
  auto scaled_key = [](const std::string& key) {
    return std::any_of(std::begin(kScaledKeys), std::end(kScaledKeys), [&](const char* k) { return key == k; });
  };
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // Each line keeps its newline, so the pieces rejoin exactly.
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, end - start);
    start = end;
    // Only leading tabs are skipped; a tag indented with spaces does not match.
    const size_t lead = line.find_first_not_of('\t');
    const bool scaled = lead != std::string::npos && std::any_of(std::begin(kScaledTags), std::end(kScaledTags), [&](const char* tag) {
                          return line.compare(lead, std::strlen(tag), tag) == 0;
                        });
    if (!scaled) {
      out += line;
      continue;
    }
    // KEY=digits, each scaled when the key is a place or a size.
    size_t i = 0;
    while (i < line.size()) {
      const size_t eq = line.find('=', i);
      // An '=' with no digit after it, or no '=' at all, copies the text through that point. After
      // the last '=', the rest of the line, newline included, is copied as is.
      if (eq == std::string::npos || eq + 1 >= line.size() || !std::isdigit(static_cast<unsigned char>(line[eq + 1]))) {
        out += line.substr(i, eq == std::string::npos ? std::string::npos : eq + 1 - i);
        if (eq == std::string::npos) break;
        i = eq + 1;
        continue;
      }
      // The key runs back from '=' to the last space or tab. With none, find_last_of gives npos,
      // and npos + 1 wraps to 0, the line start.
      const size_t key_start = line.find_last_of(" \t", eq) + 1;
      size_t num_end = eq + 1;
      while (num_end < line.size() && std::isdigit(static_cast<unsigned char>(line[num_end]))) ++num_end;
      out += line.substr(i, eq + 1 - i);
      const long v = std::stol(line.substr(eq + 1, num_end - eq - 1));
      // For example, SX=101 going from 240 to 200 dpi gives 101 × 200 / 240 = 84.17, rounded to
      // 84.
      out += scaled_key(line.substr(key_start, eq - key_start))
                 ? std::to_string(std::lround(static_cast<double>(v) * dpi / form_dpi))
                 : line.substr(eq + 1, num_end - eq - 1);
      i = num_end;
    }
  }
  return out;
}

// The seed is mixed with the level, so one seed gives different models at different levels. The
// clamped level, 1 to 3, picks one entry of each table: a higher level widens the ranges of angle
// (degrees), shift (mm) and scale, and raises blur, noise, block quantum, threshold spread,
// gradient and specks.
ScanModel scan_model(int level, int dpi, uint32_t seed) {
  Random r(seed * 7919ull + static_cast<uint64_t>(level));
  const int l = std::clamp(level, 1, 3) - 1;
  constexpr double kAngle[] = {0.5, 1.0, 1.5}, kShift[] = {2, 3.5, 5}, kScale[] = {0.005, 0.01, 0.015};
  constexpr double kBlur[] = {0.55, 0.75, 0.95}, kNoise[] = {5, 9, 13}, kBlock[] = {6, 12, 18};
  constexpr double kThreshold[] = {6, 10, 14}, kGradient[] = {10, 20, 30};
  constexpr int kSpecks[] = {80, 250, 600};
  ScanModel m;
  m.dpi = dpi;
  m.angle = r.between(-kAngle[l], kAngle[l]);
  m.shift_x = r.between(-kShift[l], kShift[l]);
  m.shift_y = r.between(-kShift[l], kShift[l]);
  m.scale_x = 1 + r.between(-kScale[l], kScale[l]);
  m.scale_y = 1 + r.between(-kScale[l], kScale[l]);
  // Blur and specks are given for 240 dpi and scaled to the resolution. At 300 dpi, level 2 blur
  // is 0.75 × 300 / 240 = 0.94 dots, and 250 specks become 312 after integer division.
  m.blur = kBlur[l] * dpi / 240.0;
  m.noise = kNoise[l];
  m.block = kBlock[l];
  m.threshold = 128 + r.between(-kThreshold[l], kThreshold[l]);
  m.gradient = r.between(-kGradient[l], kGradient[l]);
  m.specks = kSpecks[l] * dpi / 240;
  // The backing is above the threshold band even with the gradient (at most 128 + 14 + 15 + 4.5 =
  // 161.5 at level 3), so off the sheet the scan gives set dots apart from noise.
  m.backing = r.between(190, 235);
  // A scanner reads past the sheet's own backing margin, so that a sheet
  // shifted by 5 mm and turned still lies whole on the page.
  m.margin = 6;
  return m;
}

// ---------------------------------------------------------------------------
// Drawing on the grey form.

namespace {

// A pen stroke from a to b `width` dots wide, its edges covered in part.
void stroke(Grey& g, double ax, double ay, double bx, double by, double width) {
  // Coverage is r + 0.5 minus the distance from the dot centre to the segment: full within r -
  // 0.5, none beyond r + 0.5, and linear in between. For example, width 3 gives r = 1.5, and a dot
  // 1.7 away gets 0.3.
  const double r = width / 2;
  const int x0 = static_cast<int>(std::floor(std::min(ax, bx) - r - 1)), x1 = static_cast<int>(std::ceil(std::max(ax, bx) + r + 1));
  const int y0 = static_cast<int>(std::floor(std::min(ay, by) - r - 1)), y1 = static_cast<int>(std::ceil(std::max(ay, by) + r + 1));
  const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const double px = x + 0.5 - ax, py = y + 0.5 - ay;
      // t is the projection onto the segment clamped to its ends, which gives round caps; a
      // zero-length stroke is a disc.
      const double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
      const double ex = px - t * dx, ey = py - t * dy;
      g.lay(x, y, r + 0.5 - std::sqrt(ex * ex + ey * ey));
    }
}

struct Point {
  double x, y;
};

void polyline(Grey& g, const std::vector<Point>& p, double width) {
  // Each segment is stroked on its own. The joins overlap, but lay keeps the maximum, so they are
  // not darkened twice.
  for (size_t i = 1; i < p.size(); ++i) stroke(g, p[i - 1].x, p[i - 1].y, p[i].x, p[i].y, width);
}

// The ink height of a glyph at `points`, in dots at `dpi`.
int ink_height(const testkit::GlyphRenderer& r, char32_t code, double points, int dpi) {
  const testkit::GreyGlyph g = r.render_grey(code, points, dpi);
  // Rows with any dot at half ink or more bound the height; a glyph without such dots gives 0.
  int top = g.height, bottom = -1;
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      if (g.at(x, y) >= 128) top = std::min(top, y), bottom = std::max(bottom, y);
  return bottom < top ? 0 : bottom - top + 1;
}

// The size at which the font's digit zero is `height` dots high.
double points_for_height(const testkit::GlyphRenderer& r, double height, int dpi) {
  const int at20 = ink_height(r, U'0', 20, dpi);
  // Height grows in proportion to size, so one measure at 20 pt is enough: if zero is 40 dots high
  // there, 30 dots needs 15 pt. A font with no ink for zero falls back to 10 pt.
  return at20 > 0 ? 20.0 * height / at20 : 10.0;
}

// Lays a glyph with its pen at (pen_x, baseline).
void lay_glyph(Grey& g, const testkit::GreyGlyph& glyph, double pen_x, int baseline) {
  // glyph.left and glyph.top place the bitmap relative to the pen and baseline, so y0 is the
  // glyph's top row on the page.
  const int x0 = static_cast<int>(std::lround(pen_x)) + glyph.left, y0 = baseline - glyph.top;
  for (int y = 0; y < glyph.height; ++y)
    for (int x = 0; x < glyph.width; ++x) g.lay(x0 + x, y0 + y, glyph.at(x, y) / 255.0);
}

// Fonts are tried in held_out_fonts order. Handwriting fonts, fonts without an installed file, and
// fonts lacking the character are passed over; if none is left, this throws.
testkit::Font held_out_printed(char32_t needs) {
  for (const dicbuild::HeldOutFont& f : dicbuild::held_out_fonts()) {
    if (f.handwriting || testkit::font_path(f.font).empty()) continue;
    if (testkit::GlyphRenderer(f.font).has(needs)) return f.font;
  }
  throw std::runtime_error("no held-out printed font with the character is installed");
}

// Half-width katakana words as people's readings are written, as code
// points; each one byte in Shift-JIS (0xA1 + code - U+FF61).
constexpr const char32_t* kKanaWords[] = {
    U"ｽｽﾞｷｲﾁﾛｳ", U"ﾀｶﾊｼﾐｷ", U"ﾜﾀﾅﾍﾞｹﾝ", U"ｲﾄｳﾖｳｺ", U"ﾅｶﾑﾗｼｮｳｼﾞ", U"ｺﾊﾞﾔｼﾏﾕﾐ", U"ｶﾄｳﾋﾛｼ", U"ﾖｼﾀﾞｱｲ",
};

void print_field(Grey& g, const FormField& f, int dpi, Random& r, FieldTruth& truth) {
  const Box& b = f.boxes.front();
  const bool kana = f.kind == FieldKind::kPrintedKana;
  std::u32string text;
  if (kana) {
    // A word longer than the column count is cut to it; a field with no columns gets the whole
    // word.
    text = kKanaWords[r.below(static_cast<int>(std::size(kKanaWords)))];
    if (f.columns > 0 && text.size() > static_cast<size_t>(f.columns)) text.resize(static_cast<size_t>(f.columns));
  } else {
    // Digits: 1 to the column count (6 when unset). With two or more digits the first is 1 to 9,
    // so the number never starts with 0.
    const int most = std::max(1, f.columns > 0 ? f.columns : 6);
    const int n = 1 + r.below(most);
    for (int k = 0; k < n; ++k) text += static_cast<char32_t>(U'0' + (k == 0 && n > 1 ? 1 + r.below(9) : r.below(10)));
  }
  // OCR-B is used only for digits; a katakana field with the OCR-B attribute gets a held-out
  // printed font that has ｱ.
  const bool ocr_b = f.ocr_b && !kana;
  const testkit::GlyphRenderer font(ocr_b ? testkit::Font::OcrB : held_out_printed(kana ? U'ｱ' : U'0'));
  // An OCR-B row is printed at the size its reader's templates hold; any
  // other fills about three fifths of its rectangle's height.
  const double digit_height =
      ocr_b ? ink_height(font, U'0', dicbuild::pattern_points(testkit::Font::OcrB, dpi), dpi) : b.height() * 0.6;
  // The size varies by up to 3% either way; a 40-dot target gives 38.8 to 41.2 dots.
  const double points = points_for_height(font, digit_height * r.between(0.97, 1.03), dpi);
  // The baseline sits half the digit height below the rectangle's centre, so the digits are
  // centred vertically.
  const int baseline = static_cast<int>(std::lround((b.top + b.bottom) / 2.0 + digit_height / 2));
  // In a fixed-pitch field, glyph k is centred on left + pitch × (k + 0.5), less half its width
  // and its left offset. Other fields advance the pen from a random 0 to 3 dot start.
  const double pitch = f.columns > 0 ? static_cast<double>(b.width()) / f.columns : 0;
  double pen = b.left + r.between(0, 3);
  for (size_t k = 0; k < text.size(); ++k) {
    const testkit::GreyGlyph glyph = font.render_grey(text[k], points, dpi);
    if (f.fixed_pitch && pitch > 0)
      lay_glyph(g, glyph, b.left + pitch * (static_cast<double>(k) + 0.5) - glyph.width / 2.0 - glyph.left, baseline);
    else
      lay_glyph(g, glyph, pen, baseline);
    pen += glyph.advance;
  }
  // The truth is Shift-JIS: a half-width kana U+FF61 + n becomes byte 0xA1 + n, so ｱ (U+FF71)
  // becomes 0xB1; digits stay ASCII.
  for (char32_t c : text)
    truth.text += kana ? static_cast<char>(0xA1 + (c - 0xFF61)) : static_cast<char>(c);
}

// One held-back real digit laid into a cell, `height` dots high and no
// wider than `max_width`.
void lay_digit(Grey& g, std::span<const uint8_t> ink, int rows, int cols, double cx, double cy, double height,
               double max_width) {
  // The digit's box is the bounding box of dots at 64 or more; an image with none lays nothing.
  int x0 = cols, y0 = rows, x1 = -1, y1 = -1;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x)
      if (ink[static_cast<size_t>(y) * cols + x] >= 64)
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  if (x1 < 0) return;
  // Both axes share one scale, the smaller of the height fit and the width fit, so the digit keeps
  // its shape. A 20 × 28 box into height 42 and width 24 gives min(1.5, 1.2) = 1.2.
  const double scale = std::min(height / (y1 - y0 + 1), max_width / (x1 - x0 + 1));
  const double mx = (x0 + x1 + 1) / 2.0, my = (y0 + y1 + 1) / 2.0;
  // The laid area reaches one source dot past the box on each side, so the bilinear falloff at the
  // edge is kept.
  const int half_w = static_cast<int>(std::ceil((x1 - x0 + 3) * scale / 2)), half_h = static_cast<int>(std::ceil((y1 - y0 + 3) * scale / 2));
  // Bilinear sampling with source dot centres at +0.5; dots outside the image count as no ink.
  auto sample = [&](double u, double v) {
    const int iu = static_cast<int>(std::floor(u - 0.5)), iv = static_cast<int>(std::floor(v - 0.5));
    const double fu = u - 0.5 - iu, fv = v - 0.5 - iv;
    auto px = [&](int x, int y) {
      return x < 0 || y < 0 || x >= cols || y >= rows ? 0.0 : ink[static_cast<size_t>(y) * cols + x] / 255.0;
    };
    return (1 - fv) * ((1 - fu) * px(iu, iv) + fu * px(iu + 1, iv)) + fv * ((1 - fu) * px(iu, iv + 1) + fu * px(iu + 1, iv + 1));
  };
  // Each target dot maps back through the scale to the source about the box centre, keeping the
  // fraction of cx and cy.
  const int icx = static_cast<int>(std::lround(cx)), icy = static_cast<int>(std::lround(cy));
  for (int y = -half_h; y <= half_h; ++y)
    for (int x = -half_w; x <= half_w; ++x)
      g.lay(icx + x, icy + y, sample(mx + (x + 0.5 + icx - cx) / scale, my + (y + 0.5 + icy - cy) / scale));
}

// A tick, cross or scribble inside a check box, as a pen draws it.
void check_mark(Grey& g, const Box& b, int dpi, int level, Random& r) {
  const double w = b.width(), h = b.height();
  // Every point is moved by up to 5% of the box size with fresh draws, so no two marks are alike.
  auto at = [&](double u, double v) {
    return Point{b.left + w * (u + r.between(-0.05, 0.05)), b.top + h * (v + r.between(-0.05, 0.05))};
  };
  // The pen is 0.3 mm (0.25 from level 3) to 0.6 mm; at 240 dpi that is about 2.8 to 5.7 dots.
  const double pen = mm_px(r.between(level >= 3 ? 0.25 : 0.3, 0.6), dpi);
  switch (r.below(3)) {
    case 0:  // a tick
      polyline(g, {at(0.18, 0.5), at(0.4, 0.8), at(0.85, 0.15)}, pen);
      break;
    case 1:  // a cross
      polyline(g, {at(0.2, 0.2), at(0.8, 0.8)}, pen);
      polyline(g, {at(0.8, 0.2), at(0.2, 0.8)}, pen);
      break;
    default: {  // a scribble
      std::vector<Point> p;
      const int turns = 4 + r.below(3);
      // The scribble zigzags between 25% and 75% of the height, across 20% to 80% of the width,
      // with 4 to 6 turns.
      for (int k = 0; k <= turns; ++k) p.push_back(at(0.2 + 0.6 * k / turns, k % 2 ? 0.75 : 0.25));
      polyline(g, p, pen);
    }
  }
}

// A ring around the label of a round-mark box: a little open or running
// past its start, its radius wandering, inside the box.
void ring_mark(Grey& g, const Box& b, double pen, Random& r) {
  const double cx = (b.left + b.right + 1) / 2.0 + r.between(-0.04, 0.04) * b.width();
  const double cy = (b.top + b.bottom + 1) / 2.0 + r.between(-0.04, 0.04) * b.height();
  const double rx = b.width() * r.between(0.32, 0.42), ry = b.height() * r.between(0.32, 0.42);
  // The sweep runs from 0.2 rad short of a full turn to 0.35 rad past it, leaving a gap or an
  // overlap. The radius wanders by up to 6%, twice per turn.
  const double start = r.between(0, 2 * kPi), sweep = 2 * kPi + r.between(-0.2, 0.35);
  const double wobble = r.between(0, 0.06), phase = r.between(0, 2 * kPi);
  std::vector<Point> p;
  // 72 segments, 5° each over a full turn.
  constexpr int kSteps = 72;
  for (int k = 0; k <= kSteps; ++k) {
    const double a = start + sweep * k / kSteps;
    const double f = 1 + wobble * std::sin(2 * a + phase);
    p.push_back({cx + rx * f * std::cos(a), cy + ry * f * std::sin(a)});
  }
  polyline(g, p, pen);
}

}  // namespace

// Walks the set in order, numbering each label's samples 0, 1, 2 and so on. Samples that
// digit_split puts in kHeldOut are kept as indices per label, and labels above 9 are ignored.
// Without a set, held_back_ stays empty and hand fields stay blank.
Generator::Generator(const Form& form, const dicdata::DigitSet* digits) : form_(form), digits_(digits) {
  if (digits_ == nullptr) return;
  held_back_.resize(10);
  std::array<int, 10> number{};
  for (size_t k = 0; k < digits_->size(); ++k) {
    const uint8_t label = digits_->labels[k];
    if (label > 9) continue;
    if (dicbuild::digit_split(number[label]++) == dicbuild::Split::kHeldOut) held_back_[label].push_back(k);
  }
}

Grey Generator::fill(const PageRequest& request, std::vector<FieldTruth>& truth) const {
  Grey g = form_.blank;
  // The state comes from seed and level, and fields draw from it in definition order, so a change
  // in the field list or in the number of draws shifts every later field.
  Random r(request.seed * 1000003ull + static_cast<uint64_t>(request.level) * 31 + 5);
  const int dpi = form_.dpi;
  truth.clear();
  for (const FormField& f : form_.fields) {
    FieldTruth t;
    t.name = f.name;
    t.kind = f.kind;
    // The area is the union of all the field's boxes.
    t.area = f.boxes.front();
    for (const Box& b : f.boxes)
      t.area = {std::min(t.area.left, b.left), std::min(t.area.top, b.top), std::max(t.area.right, b.right),
                std::max(t.area.bottom, b.bottom)};
    switch (f.kind) {
      case FieldKind::kSheetId:
        // The sheet ID goes into the truth but is not drawn.
        t.text = form_.sheet_id;
        break;
      case FieldKind::kPrintedDigits:
      case FieldKind::kPrintedKana:
        print_field(g, f, dpi, r, t);
        break;
      case FieldKind::kHandDigits: {
        // continue skips the push below, so a hand field without a digit set or columns leaves no
        // truth, as does kOther.
        if (held_back_.empty() || f.columns <= 0) continue;
        const Box& b = f.boxes.front();
        const double cell = static_cast<double>(b.width()) / f.columns;
        for (int k = 0; k < f.columns; ++k) {
          // Digits come from hand_text while it lasts, otherwise at random; hand_text must hold
          // only '0' to '9'.
          const int digit = request.hand_text && static_cast<size_t>(k) < request.hand_text->size()
                                ? (*request.hand_text)[static_cast<size_t>(k)] - '0'
                                : r.below(10);
          const std::vector<size_t>& pool = held_back_[static_cast<size_t>(digit)];
          // A digit with no held-out sample leaves its cell empty and out of the truth text.
          if (pool.empty()) continue;
          const size_t image = pool[static_cast<size_t>(r.below(static_cast<int>(pool.size())))];
          // The height is 50% to 68% of the box, at most 95% of a cell, and the width at most 80%
          // of a cell. The centre moves up to 8% of a cell sideways and 6% of the height up or
          // down.
          const double height = std::min(b.height() * r.between(0.5, 0.68), cell * 0.95);
          lay_digit(g, digits_->image(image), static_cast<int>(digits_->images.rows), static_cast<int>(digits_->images.cols),
                    b.left + cell * (k + 0.5 + r.between(-0.08, 0.08)), (b.top + b.bottom + 1) / 2.0 + b.height() * r.between(-0.06, 0.06),
                    height, cell * 0.8);
          t.text += static_cast<char>('0' + digit);
          t.digit_images.push_back(image);
        }
        break;
      }
      case FieldKind::kCheckMarks:
      case FieldKind::kRoundMarks: {
        t.marked.assign(f.boxes.size(), false);
        // Exactly one box of the field is marked, each equally likely.
        const size_t chosen = static_cast<size_t>(r.below(static_cast<int>(f.boxes.size())));
        t.marked[chosen] = true;
        if (f.kind == FieldKind::kCheckMarks) {
          check_mark(g, f.boxes[chosen], dpi, request.level, r);
        } else {
          // The lower bound of the ring pen is 0.35 mm at level 1, 0.25 mm at level 2 and 0.2 mm
          // from level 3; the upper bound is 0.6 mm. ring_mm overrides it.
          const double lo = request.level >= 3 ? 0.2 : request.level == 2 ? 0.25 : 0.35;
          const double pen_mm = request.ring_mm ? *request.ring_mm : r.between(lo, 0.6);
          ring_mark(g, f.boxes[chosen], mm_px(pen_mm, dpi), r);
        }
        break;
      }
      case FieldKind::kOther:
        continue;
    }
    truth.push_back(std::move(t));
  }
  return g;
}

testkit::Bitmap Generator::scan(const Grey& filled, const ScanModel& m, uint32_t seed) const {
  Random r(seed * 2654435761ull + 99);
  // k is form dots per page dot. For example, a 2000-dot-wide form going from 240 to 200 dpi with
  // a 6 mm margin has k = 1.2 and a margin of 47.2 dots, so w = lround(1666.7 + 94.5) = 1761.
  const double k = static_cast<double>(form_.dpi) / m.dpi;
  const double margin = mm_px(m.margin, m.dpi);
  const int w = static_cast<int>(std::lround(filled.width / k + 2 * margin)),
            h = static_cast<int>(std::lround(filled.height / k + 2 * margin));
  // The angle is in degrees.
  const double a = m.angle * kPi / 180.0, c = std::cos(a), s = std::sin(a);
  const double cx = w / 2.0 + mm_px(m.shift_x, m.dpi), cy = h / 2.0 + mm_px(m.shift_y, m.dpi);
  std::vector<float> v(static_cast<size_t>(w) * h);
  // Placement: each dot of the page takes the form under its centre,
  // between the form's dots; off the sheet lies the backing.
  auto form_at = [&](int x, int y) -> double {
    return filled.in(x, y) ? filled.at(x, y) : m.backing;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double px = x + 0.5 - cx, py = y + 0.5 - cy;
      // Inverse mapping: the page dot, about the shifted centre, is turned back, divided by the
      // scale and multiplied by k into form coordinates. The -0.5 puts form dot centres on whole
      // numbers for the bilinear sample.
      const double u = (c * px + s * py) / m.scale_x * k + filled.width / 2.0 - 0.5;
      const double t = (-s * px + c * py) / m.scale_y * k + filled.height / 2.0 - 0.5;
      const int iu = static_cast<int>(std::floor(u)), it = static_cast<int>(std::floor(t));
      const double fu = u - iu, ft = t - it;
      v[static_cast<size_t>(y) * w + x] = static_cast<float>(
          (1 - ft) * ((1 - fu) * form_at(iu, it) + fu * form_at(iu + 1, it)) +
          ft * ((1 - fu) * form_at(iu, it + 1) + fu * form_at(iu + 1, it + 1)));
    }
  // The optics: a Gaussian blur, row then column.
  if (m.blur > 0) {
    // The kernel reaches 2.5 deviations each side; blur 0.75 gives reach 2 and five taps. At the
    // edges the border dot is repeated.
    const int reach = static_cast<int>(std::ceil(m.blur * 2.5));
    std::vector<float> kernel(static_cast<size_t>(2 * reach + 1));
    float sum = 0;
    for (int i = -reach; i <= reach; ++i) sum += kernel[static_cast<size_t>(i + reach)] = static_cast<float>(std::exp(-i * i / (2 * m.blur * m.blur)));
    for (float& q : kernel) q /= sum;
    std::vector<float> tmp(v.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float acc = 0;
        for (int i = -reach; i <= reach; ++i) acc += kernel[static_cast<size_t>(i + reach)] * v[static_cast<size_t>(y) * w + std::clamp(x + i, 0, w - 1)];
        tmp[static_cast<size_t>(y) * w + x] = acc;
      }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        float acc = 0;
        for (int i = -reach; i <= reach; ++i) acc += kernel[static_cast<size_t>(i + reach)] * tmp[static_cast<size_t>(std::clamp(y + i, 0, h - 1)) * w + x];
        v[static_cast<size_t>(y) * w + x] = acc;
      }
  }
  // The sensor's grey noise, then JPEG-like loss: each 8 × 8 block keeps
  // its mean and its detail only in steps of the block quantum.
  for (float& q : v) q += static_cast<float>(r.normal() * m.noise);
  // The mean is rounded to half the quantum and each dot's difference from it to the whole
  // quantum. With quantum 12, a mean of 100 becomes 102, and a dot at 110 becomes 102 + round(8 /
  // 12) × 12 = 114.
  if (m.block > 0)
    for (int by = 0; by < h; by += 8)
      for (int bx = 0; bx < w; bx += 8) {
        // Blocks at the right and bottom edges are cut short and averaged over their real dots
        // only.
        const int ex = std::min(bx + 8, w), ey = std::min(by + 8, h);
        double mean = 0;
        for (int y = by; y < ey; ++y)
          for (int x = bx; x < ex; ++x) mean += v[static_cast<size_t>(y) * w + x];
        mean /= (ex - bx) * (ey - by);
        mean = std::round(mean / (m.block / 2)) * (m.block / 2);
        for (int y = by; y < ey; ++y)
          for (int x = bx; x < ex; ++x) {
            float& q = v[static_cast<size_t>(y) * w + x];
            q = static_cast<float>(mean + std::round((q - mean) / m.block) * m.block);
          }
      }
  // The threshold drifts across the page (uneven light).
  testkit::Bitmap out(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The threshold drifts by ±gradient / 2 across the width and ±0.3 × gradient / 2 down the
      // height. A value at or above it is ink and becomes a set dot; with gradient 20, the left
      // edge is 10 lower than the centre.
      const double t = m.threshold + m.gradient * (static_cast<double>(x) / w - 0.5) + m.gradient * 0.3 * (static_cast<double>(y) / h - 0.5);
      if (v[static_cast<size_t>(y) * w + x] >= t) out.set(x, y);
    }
  // Specks of dust: dots of one to three dots across.
  for (int n = 0; n < m.specks; ++n) {
    // Specks are added after the threshold, so each one is always a set dot.
    const int x = r.below(w), y = r.below(h), d = 1 + r.below(3);
    out.fill_rect(x, y, x + d - 1, y + d - 1);
  }
  return out;
}

// This must use scan's exact placement (size, margin, centre, angle, scale) for the boxes to match
// the image; the blank has the filled form's size, since fill starts from a copy of it. The
// corners, with right and bottom taken as +1, are mapped forwards, and their bounds come back with
// the far edges made inclusive.
Box page_box(const Form& form, const ScanModel& m, const Box& box) {
  // The scan's placement run forwards: a form point (its continuous
  // coordinates) to the page dot whose centre samples it.
  const double k = static_cast<double>(form.dpi) / m.dpi;
  const double margin = mm_px(m.margin, m.dpi);
  const int w = static_cast<int>(std::lround(form.blank.width / k + 2 * margin)),
            h = static_cast<int>(std::lround(form.blank.height / k + 2 * margin));
  const double a = m.angle * kPi / 180.0, c = std::cos(a), s = std::sin(a);
  const double cx = w / 2.0 + mm_px(m.shift_x, m.dpi), cy = h / 2.0 + mm_px(m.shift_y, m.dpi);
  double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
  for (const double u : {static_cast<double>(box.left), box.right + 1.0})
    for (const double v : {static_cast<double>(box.top), box.bottom + 1.0}) {
      // The inverse of scan's mapping: multiply by the scale and divide by k, then turn by the
      // angle.
      const double pa = (u - form.blank.width / 2.0) * m.scale_x / k, pb = (v - form.blank.height / 2.0) * m.scale_y / k;
      const double x = c * pa - s * pb + cx, y = s * pa + c * pb + cy;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  return {static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0)), static_cast<int>(std::lround(x1)) - 1,
          static_cast<int>(std::lround(y1)) - 1};
}

HeldOutPage Generator::page(const PageRequest& request) const {
  HeldOutPage p;
  p.dpi = request.dpi;
  // A given model is used as it is, but its dpi is always set to the request's, so the image and
  // page_box agree on resolution.
  p.scan = request.scan ? *request.scan : scan_model(request.level, request.dpi, request.seed);
  p.scan.dpi = request.dpi;
  // fill writes the field truth into the page. The one seed drives fill, the scan model and the
  // scan, each mixing it its own way.
  const Grey filled = fill(request, p.fields);
  p.image = scan(filled, p.scan, request.seed);
  return p;
}

}  // namespace heldout
