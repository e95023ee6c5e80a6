// pagerun-sample-filled: draws the filled-in order form of the recognition
// sample (data/forms/order.def) and writes it as a G4 TIFF: an A4 sheet at
// 240 dpi with its frames, the printed sheet ID 0001, printed amounts and a
// total, a printed katakana reading and a ticked check box, lying on a dark
// scanner backing, turned a little and shifted, as a scanner delivers it.
//
//   pagerun-sample-filled OUT.tif [--blank] [--rects] [--page N [--quarter | --quarter-clockwise]] [--bmp]
//
// --blank draws the form unfilled, squarely in the middle of its backing:
// the scan that the definition's coordinates and extraction record come
// from. --rects prints each field's reading rectangle in those coordinates
// (what the definition holds), one line per field. --page N (1 and up)
// draws the Nth of a series of other filled pages: its own amounts, reading
// and ticked box, shifted up to 5 mm and turned up to 1 degree, with specks
// of noise; every third page carries a total that is not the sum. It prints
// what each field holds, as "expect32 NAME VALUE" (full-width, as written
// under Shift-JIS output) and "expect1 NAME VALUE" (one-byte), and
// "logerr" on the pages with a wrong total. --quarter lays the page a
// quarter turn counter-clockwise, --quarter-clockwise a quarter turn
// clockwise. --bmp writes the page as an uncompressed BMP instead.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "outside/HARBORLIB/imfile.h"
#include "platform/files.h"
#include "tools/pagerun-sample/samplepage.h"
#include "testkit/bitdraw.h"
#include "testkit/fielddraw.h"
#include "testkit/printfield.h"

namespace {

constexpr int kDpi = 240;
constexpr int kWidth = 1984, kHeight = 2806;  // A4 at 240 dpi
constexpr int kMargin = 60;                   // the backing around the sheet
constexpr double kAngle = 0.5;                // degrees clockwise
constexpr double kShiftX = 11, kShiftY = -8;

struct Rect {
  int left, top, right, bottom;
};

void paste(testkit::Bitmap& page, const testkit::Bitmap& b, int x0, int y0) {
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x)
      if (b.get(x, y) && page.in(x0 + x, y0 + y)) page.set(x0 + x, y0 + y);
}

void frame(testkit::Bitmap& page, int l, int t, int r, int b) {
  page.fill_rect(l, t, r, t + 1);
  page.fill_rect(l, b - 1, r, b);
  page.fill_rect(l, t, l + 1, b);
  page.fill_rect(r - 1, t, r, b);
}

// A printed row of `cells` positions at (x, y), framed; its reading
// rectangle is the row's cells, a little higher and lower than the digits.
Rect printed_row(testkit::Bitmap& page, const std::u32string& text, int cells, int x, int y, bool fill) {
  testkit::PrintStyle s;
  s.dpi = kDpi;
  s.points = 9;
  s.kana_points = 9;
  s.cells = cells;
  s.seed = static_cast<uint32_t>(x * 7 + y);
  const testkit::PrintedField p = testkit::draw_printed_field(fill ? text : U"", 0, s);
  if (fill) paste(page, p.image, x, y);
  frame(page, x - 4, y - 4, x + p.image.width() + 3, y + p.image.height() + 3);
  const double half = s.points * kDpi / 72.0 * 0.75 * 0.8;
  return {x + p.x_start, y + static_cast<int>(std::lround(p.centre_row - half)), x + p.x_end,
          y + static_cast<int>(std::lround(p.centre_row + half))};
}

// A row of katakana glyphs in cells at (x, y), framed; its reading rectangle
// is the cells of `columns` positions.
Rect kana_row(testkit::Bitmap& page, const std::u32string& text, size_t columns, int x, int y, bool fill) {
  testkit::FieldStyle s;
  s.font = testkit::Font::IpaGothic;
  s.points = 10;
  s.dpi = kDpi;
  s.seed = 5;
  std::u32string padded = text;
  padded.resize(columns, U' ');
  const testkit::DrawnField g = testkit::draw_field(padded, s);
  if (fill) paste(page, g.image, x, y);
  int x0 = g.image.width(), x1 = 0, y0 = g.image.height(), y1 = 0;
  for (const testkit::InkBox& c : g.cells) {
    x0 = std::min(x0, c.x);
    y0 = std::min(y0, c.y);
    x1 = std::max(x1, c.x + c.width - 1);
    y1 = std::max(y1, c.y + c.height - 1);
  }
  // The frame keeps well clear of the cells: a line the segmenter met would
  // take the positions of the characters.
  frame(page, x - 16, y - 16, x + g.image.width() + 15, y + g.image.height() + 15);
  return {x + x0, y + y0, x + x1, y + y1};
}

// A check box whose inside is the reading rectangle; a tick is two strokes.
Rect check_box(testkit::Bitmap& page, int x, int y, bool ticked) {
  constexpr int kSide = 40;
  frame(page, x - 6, y - 6, x + kSide + 5, y + kSide + 5);
  if (ticked)
    for (int t = 0; t < 24; ++t) {
      const int ax = x + 6 + t / 2, ay = y + 20 + t / 2;     // the short stroke, down to the right
      page.fill_rect(ax, ay, ax + 3, ay + 3);
      const int bx = x + 18 + t, by = y + 32 - t * 26 / 24;  // the long one, up to the right
      page.fill_rect(bx, by, bx + 3, by + 3);
    }
  return {x, y, x + kSide - 1, y + kSide - 1};
}

// The Nth page of the series: its texts, ticked box and placement.
struct Filling {
  std::u32string amount1, amount2, total;
  size_t reading = 0;
  int ticked = 1;
  double angle = kAngle, dx = kShiftX, dy = kShiftY;
  bool wrong_total = false;
};

// Readings with both forms: half-width as drawn, and full-width as written
// under Shift-JIS output (a voiced kana is widened as two characters).
struct Reading {
  const char32_t* drawn;
  const char* one_byte;  // UTF-8
  const char* wide;      // UTF-8
};
constexpr Reading kReadings[] = {
    {U"ﾔﾏﾀﾞﾀﾛｳ", "ﾔﾏﾀﾞﾀﾛｳ", "ヤマタ゛タロウ"},
    {U"ｻﾄｳｷﾞﾝｺｳ", "ｻﾄｳｷﾞﾝｺｳ", "サトウキ゛ンコウ"},
    {U"ﾎﾟｲﾝﾄ", "ﾎﾟｲﾝﾄ", "ホ゜イント"},
    {U"ｶﾜｸﾞﾁﾊﾅｺ", "ｶﾜｸﾞﾁﾊﾅｺ", "カワク゛チハナコ"},
};

std::u32string digits_of(long v) {
  std::u32string t;
  for (char c : std::to_string(v)) t += static_cast<char32_t>(c);
  return t;
}

Filling filling(int n) {
  Filling f;
  testkit::XorShift r{static_cast<uint32_t>(n) * 2654435761u + 17u};
  const long a = 1000 + r.below(9000000), b = 100 + r.below(900000);
  f.wrong_total = n % 3 == 0;
  f.amount1 = digits_of(a);
  f.amount2 = digits_of(b);
  f.total = digits_of(a + b + (f.wrong_total ? 1 + r.below(9) : 0));
  f.reading = static_cast<size_t>(n) % std::size(kReadings);
  f.ticked = r.below(4);
  f.angle = (r.unit() * 2 - 1) * 1.0;
  f.dx = (r.unit() * 2 - 1) * 47;  // 5 mm at 240 dpi
  f.dy = (r.unit() * 2 - 1) * 47;
  return f;
}

// The box, in dots of the page, of a sheet rectangle's corners as the page
// is laid on its backing: turned about the sheet's centre and shifted, as
// sample_page::over_backing lays it.
Rect placed(const Rect& r, const Filling& f) {
  const double a = f.angle * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
  const double cx = (kWidth + 2 * kMargin) / 2.0 + f.dx, cy = (kHeight + 2 * kMargin) / 2.0 + f.dy;
  double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
  for (const double u : {double(r.left), r.right + 1.0})
    for (const double v : {double(r.top), r.bottom + 1.0}) {
      const double du = u - kWidth / 2.0, dv = v - kHeight / 2.0;
      const double x = c * du - s * dv + cx, y = s * du + c * dv + cy;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  return {static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0)), static_cast<int>(std::lround(x1)) - 1,
          static_cast<int>(std::lround(y1)) - 1};
}

std::string utf8_wide_digits(const std::u32string& t, size_t columns) {
  std::string out;
  for (char32_t c : t) {
    const unsigned v = 0xFF10 + (c - U'0');  // three UTF-8 bytes
    out += static_cast<char>(0xE0 | (v >> 12));
    out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (v & 0x3F));
  }
  for (size_t i = t.size(); i < columns; ++i) out += "\u3000";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  bool blank = false, rects = false, bmp = false;
  int quarter = 0;  // quarter turns clockwise
  int series = 0;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--blank") == 0)
      blank = true;
    else if (std::strcmp(argv[i], "--rects") == 0)
      rects = true;
    else if (std::strcmp(argv[i], "--quarter") == 0)
      quarter = 3;
    else if (std::strcmp(argv[i], "--quarter-clockwise") == 0)
      quarter = 1;
    else if (std::strcmp(argv[i], "--bmp") == 0)
      bmp = true;
    else if (std::strcmp(argv[i], "--page") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0)
      series = std::atoi(argv[++i]);
    else
      argc = 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: pagerun-sample-filled OUT.tif [--blank] [--rects] [--page N [--quarter | --quarter-clockwise]] [--bmp]\n");
    return 2;
  }
  const bool fill = !blank;
  testkit::Bitmap sheet(kWidth, kHeight);
  testkit::FieldStyle title;
  title.font = testkit::Font::IpaGothic;
  title.points = 14;
  title.dpi = kDpi;
  paste(sheet, testkit::draw_field(U"注文書", title).image, 240, 60);
  sheet.fill_rect(48, 48, 144, 66);  // an L at the top left: the page's upright
  sheet.fill_rect(48, 48, 66, 192);

  // The form's fields in the definition's order; the sheet ID is printed on
  // the blank form too.
  struct Field {
    const char* name;
    Rect rect;
  };
  std::vector<Field> fields;
  fields.push_back({"ID", printed_row(sheet, U"0001", 4, 1600, 80, true)});
  Filling f;
  f.amount1 = U"12500";
  f.amount2 = U"3480";
  f.total = U"15980";
  if (series > 0) f = filling(series);
  fields.push_back({"amount1", printed_row(sheet, f.amount1, 8, 480, 400, fill)});
  fields.push_back({"amount2", printed_row(sheet, f.amount2, 8, 480, 520, fill)});
  fields.push_back({"total", printed_row(sheet, f.total, 8, 480, 640, fill)});
  fields.push_back({"reading", kana_row(sheet, kReadings[f.reading].drawn, 10, 480, 780, fill)});
  for (int k = 0; k < 4; ++k)
    fields.push_back({"box", check_box(sheet, 480 + 160 * k, 960, fill && k == f.ticked)});
  if (series > 0) {
    const char* names[] = {"金額1", "金額2", "合計"};
    const std::u32string* texts[] = {&f.amount1, &f.amount2, &f.total};
    for (int k = 0; k < 3; ++k) {
      std::string narrow(texts[k]->begin(), texts[k]->end());
      narrow.resize(8, ' ');
      std::printf("expect32 %s %s\nexpect1 %s %s\n", names[k], utf8_wide_digits(*texts[k], 8).c_str(), names[k],
                  narrow.c_str());
    }
    std::string wide = kReadings[f.reading].wide, one_byte = kReadings[f.reading].one_byte;
    for (size_t k = std::char_traits<char32_t>::length(kReadings[f.reading].drawn); k < 10; ++k) {
      wide += "\u3000";
      one_byte += ' ';
    }
    std::printf("expect32 フリガナ %s\nexpect1 フリガナ %s\n", wide.c_str(), one_byte.c_str());
    std::printf("ticked %d\n%s", f.ticked + 1, f.wrong_total ? "logerr\n" : "");
    // Where each field's reading rectangle truly lies on the upright page:
    // the box of its turned and shifted corners.
    // The rectangles are those of the blank form, which the definition holds.
    testkit::Bitmap scratch(kWidth, kHeight);
    std::vector<Rect> defined{printed_row(scratch, U"0001", 4, 1600, 80, true),
                              printed_row(scratch, U"", 8, 480, 400, false),
                              printed_row(scratch, U"", 8, 480, 520, false),
                              printed_row(scratch, U"", 8, 480, 640, false),
                              kana_row(scratch, kReadings[0].drawn, 10, 480, 780, false)};
    for (int k = 0; k < 4; ++k) defined.push_back(check_box(scratch, 480 + 160 * k, 960, false));
    const char* field_names[] = {"帳票ID", "金額1", "金額2", "合計", "フリガナ"};
    for (size_t k = 0; k < std::size(field_names); ++k) {
      const Rect t = placed(defined[k], f);
      std::printf("truth %s %d %d %d %d\n", field_names[k], t.left, t.right, t.top, t.bottom);
    }
    Rect marks = placed(defined[5], f);
    for (size_t k = 6; k < defined.size(); ++k) {
      const Rect t = placed(defined[k], f);
      marks = {std::min(marks.left, t.left), std::min(marks.top, t.top), std::max(marks.right, t.right),
               std::max(marks.bottom, t.bottom)};
    }
    std::printf("truth 支払方法 %d %d %d %d\n", marks.left, marks.right, marks.top, marks.bottom);
    // Specks of noise, single dots that the readers' noise clean-up takes.
    testkit::XorShift r{static_cast<uint32_t>(series) + 99u};
    for (int k = 0; k < 400; ++k) sheet.set(r.below(kWidth), r.below(kHeight));
  }
  if (rects)
    for (const Field& f : fields)
      std::printf("%-8s U=%d D=%d L=%d R=%d\n", f.name, f.rect.top + kMargin, f.rect.bottom + kMargin,
                  f.rect.left + kMargin, f.rect.right + kMargin);

  testkit::Bitmap page = blank ? sample_page::over_backing(sheet, kMargin, 0, 0, 0)
                                : sample_page::over_backing(sheet, kMargin, f.angle, f.dx, f.dy);
  if (quarter != 0) page = testkit::turned_clockwise(page, quarter);
  if (!(bmp ? sample_page::write_bmp_page(page, kDpi, argv[1]) : sample_page::write_g4_page(page, kDpi, argv[1]))) {
    std::fprintf(stderr, "pagerun-sample-filled: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
