// pagerun-sample-filled: draws the filled-in order form of the recognition
// sample (data/forms/order.def) and writes it as a G4 TIFF: an A4 sheet at
// 240 dpi with its frames, the printed sheet ID 0001, printed amounts and a
// total, a printed katakana reading and a ticked check box, lying on a dark
// scanner backing, turned a little and shifted, as a scanner delivers it.
//
//   pagerun-sample-filled OUT.tif [--blank] [--rects] [--page N [--quarter | --quarter-clockwise]] [--bmp]
//   pagerun-sample-filled --definition OUT.def
//
// --blank draws the form unfilled, squarely in the middle of its backing:
// the scan that the definition's coordinates and extraction record come
// from. --rects prints each field's reading rectangle in those coordinates
// (what the definition holds), one line per field. --page N (1 and up)
// draws the Nth of a series of other filled pages: its own amounts, reading
// and ticked box, shifted up to 5 mm and turned up to 1 degree, with specks
// of noise; every third page carries a total that is not the sum. It prints
// what each field holds, as "expect32 NAME VALUE" (full-width, as written
// under Shift-JIS output) and "expect1 NAME VALUE" (one-byte), the
// handwritten digits as "hand NAME DIGITS", the ticked box and the circled
// label as "ticked N" and "circled N", and "logerr" on the pages with a
// wrong total. --quarter lays the page a quarter turn counter-clockwise,
// --quarter-clockwise a quarter turn clockwise. --bmp writes the page as an
// uncompressed BMP instead.
//
// Right of the amounts the sheet also holds a row of handwritten digits
// and a round-mark field of four printed labels, one of them circled; the
// committed definition leaves them unread. --definition DEF instead writes
// the definition of the whole form, built with the definition library and
// checked by it as it writes: its extraction record found by the edge
// search on the blank scan, and each round-mark box with its blank share.
// It reads the sheet ID and the two amounts with the fixed-pitch reader
// (PRINT_ANK_B, rectangles of type FIX_PRINT_ANK, the only type the
// definition library takes for it), whose templates hold OCR-B at one
// size: those rows are printed at that size. The total and the reading
// are read free-pitch.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Edge_Extract/src/rimfind.h"
#include "outside/HARBORLIB/imfile.h"
#include "platform/files.h"
#include "platform/text.h"
#include "templex/tbformat.h"
#include "tools/dicbuild/train/patterns.h"
#include "tools/pagerun-sample/samplepage.h"
#include "testkit/bitdraw.h"
#include "testkit/fielddraw.h"
#include "testkit/printfield.h"
#include "testkit/handfield.h"
#include "testkit/markdraw.h"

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
// rectangle is the row's cells, a little higher and lower than 9-point
// digits. `points` is the size the text is printed at; the row, its frame
// and its rectangle keep the 9-point layout whatever it is, so a row
// printed for the fixed-pitch reader lies where the others do.
constexpr double kRowPoints = 9;
Rect printed_row(testkit::Bitmap& page, const std::u32string& text, int cells, int x, int y, bool fill,
                 double points = kRowPoints) {
  testkit::PrintStyle s;
  s.dpi = kDpi;
  s.points = points;
  s.kana_points = points;
  s.height = static_cast<int>(static_cast<int>(kRowPoints * kDpi / 72.0 * 0.75) * 4.5);
  s.cells = cells;
  s.seed = static_cast<uint32_t>(x * 7 + y);
  const testkit::PrintedField p = testkit::draw_printed_field(fill ? text : U"", 0, s);
  if (fill) paste(page, p.image, x, y);
  frame(page, x - 4, y - 4, x + p.image.width() + 3, y + p.image.height() + 3);
  const double half = kRowPoints * kDpi / 72.0 * 0.75 * 0.8;
  return {x + p.x_start, y + static_cast<int>(std::lround(p.centre_row - half)), x + p.x_end,
          y + static_cast<int>(std::lround(p.centre_row + half))};
}

// The reading rectangle of a row printed for the fixed-pitch reader (the
// sheet ID and the amounts): the row, reaching 20 dots (2 mm) above and
// below so that the rectangle's noise cut clears the band in which the
// reader looks for the rows of each character. A speck there would
// otherwise take a position of its own: a sheet ID that lost a position
// matches no form, and an amount pushes its last digit out of the field.
// It stays inside the row's frame. (The total's free-pitch reader finds its
// line within the rectangle, so its rectangle keeps to the row.)
Rect reading_rect(const Rect& row) { return {row.left, row.top - 20, row.right, row.bottom + 20}; }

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
  std::u32string hand = U"314159";  // the handwritten digits
  size_t reading = 0;
  int ticked = 1;
  int circled = 2;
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
  // Drawn after the placement, so that the series keeps its earlier pages.
  f.hand.clear();
  for (int k = 0; k < 6; ++k) f.hand += static_cast<char32_t>(U'0' + r.below(10));
  f.circled = r.below(4);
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

// The handwritten-digit row and the round-mark field right of the amounts:
// a row of 5 mm cells for the digits, and four 6 mm boxes with printed
// labels A to D, `circled` ringed.
constexpr int kHandColumns = 6;
constexpr const char32_t* kRoundLabels[] = {U"A", U"B", U"C", U"D"};

// The lower fields as drawn on the blank sheet and filled in, with their
// reading rectangles and each round-mark box's blank share.
struct Lower {
  testkit::Bitmap blank{kWidth, kHeight}, filled{kWidth, kHeight};
  Rect hand{};
  Rect boxes[4]{};
  uint32_t blank_permille[4]{};
};

Lower lower_fields(const Filling& f) {
  Lower l;
  const int hand_w = static_cast<int>(std::lround(5.0 * kHandColumns / 25.4 * kDpi));
  const int hand_h = static_cast<int>(std::lround(8.0 / 25.4 * kDpi));
  l.hand = {1200, 420, 1200 + hand_w - 1, 420 + hand_h - 1};
  // The frame keeps clear of the rectangle, as the printed fields' do.
  for (testkit::Bitmap* b : {&l.blank, &l.filled}) {
    frame(*b, l.hand.left - 10, l.hand.top - 10, l.hand.right + 11, l.hand.bottom + 11);
    frame(*b, l.hand.left - 9, l.hand.top - 9, l.hand.right + 10, l.hand.bottom + 10);
  }
  testkit::HandPlan p;
  p.dpi = kDpi;
  p.text = f.hand;
  p.cell_mm_w = 5.0;
  p.cell_mm_h = 8.0;
  p.glyph_fill = 0.7;
  p.jitter_pos = 0.05;
  p.seed = 23;
  const testkit::HandField h = testkit::draw_hand_field(p);
  paste(l.filled, h.image, l.hand.left - h.x, l.hand.top - (h.centre - h.height / 2));
  const int side = static_cast<int>(std::lround(6.0 / 25.4 * kDpi));
  for (int k = 0; k < 4; ++k) {
    const testkit::MarkBox box{1200 + 140 * k, 620, side, side};
    l.boxes[k] = {box.x, box.y, box.right(), box.bottom()};
    for (testkit::Bitmap* b : {&l.blank, &l.filled}) {
      testkit::draw_box_border(*b, box, 2);
      testkit::draw_label(*b, box, kRoundLabels[k], testkit::Font::IpaGothic, 10, kDpi);
    }
    l.blank_permille[k] = testkit::black_share_permille(l.blank, box);
    if (k == f.circled) testkit::draw_circle(l.filled, box, 4);
  }
  return l;
}

// The extraction record of the blank scan, found as the editor finds it:
// the edge library's search for the sheet's edges, corrections 1.
bool extraction_tag(const testkit::Bitmap& blank_scan, std::string& tag) {
  testkit::PackedImage words = blank_scan.to_word_order();
  EDGE_REQ req;
  std::memset(&req, 0, sizeof req);
  req.mode = 'L';
  req.image = words.bits.data();
  req.line_bytes = static_cast<uint16_t>(words.stride);
  req.dpi_x = req.dpi_y = kDpi;
  req.width = static_cast<uint16_t>(words.width);
  req.height = static_cast<uint16_t>(words.height);
  req.top_disable = req.bottom_disable = req.left_disable = req.right_disable = 10;
  req.swdth = kWidth;
  req.shigh = kHeight;
  if (Vesk_Edge_Extract(&req) != 1) {
    std::fprintf(stderr, "pagerun-sample-filled: the edge search failed on the blank: %08x\n", req.status);
    return false;
  }
  char text[256];
  std::snprintf(text, sizeof text, "<EXTRACT SX=%d SY=%d SKEW=%d CNV_SX=%d CNV_SY=%d SWDTH=%d SHIGH=%d CRT_X=1 CRT_Y=1>\n",
                req.sx, req.sy, req.skew, req.pos_x, req.pos_y, req.found_swdth, req.found_shigh);
  tag = text;
  return true;
}

// One RECT line of a field in scan dots (the sheet's plus the backing).
std::string rect_line(const Rect& r, const std::string& rest) {
  std::string l = "\t<RECT U=";
  l.append(std::to_string(r.top + kMargin)).append(" D=").append(std::to_string(r.bottom + kMargin));
  l.append(" L=").append(std::to_string(r.left + kMargin)).append(" R=").append(std::to_string(r.right + kMargin));
  l.append(" ").append(rest).append(">\n\t</RECT>\n");
  return l;
}

// Builds the whole form's definition in the definition library from its
// tag lines, and has the library check and write it (Shift-JIS, CR LF).
bool write_definition(const char* path, const std::string& extract, const std::vector<Rect>& r,
                      const Lower& lower) {
  std::string t = "<FMT_VER VER=3>\n<FMT_UNIT X=240 Y=240>\n<IMG SRC=\"order.tif\">\n<SHEET SRC=\"order.skl\">\n"
                  "<FMT_BODY TITLE=\"注文書\">\n<FMT_SHT ID_RCG=EDGE PAGE_RCG=EDGE SID=\"0001\">\n";
  t.append(extract);
  // The fixed-pitch reader and its rectangle type, and the free-pitch ones.
  const char* fixed_read = " TYPE=RECOG RCG_TYPE=PRINT_ANK_B";
  const char* fixed_rect = "TYPE=FIX_PRINT_ANK COLS=";
  const char* free_read = " TYPE=RECOG RCG_TYPE=PRINT_ANK_O";
  const char* free_rect = "TYPE=FREE_PRINT_ANK COLS=";
  t.append("<FIELD NAME=\"帳票ID\" SEQ=1").append(fixed_read).append(" ID=SID CAT=NUM>\n");
  t.append(rect_line(r[0], std::string(fixed_rect) + "4")).append("</FIELD>\n");
  const char* names[] = {"金額1", "金額2", "合計"};
  for (int k = 0; k < 3; ++k) {
    const bool fixed = k < 2;  // the amounts; the total is read free-pitch
    t.append("<FIELD NAME=\"").append(names[k]).append("\" SEQ=").append(std::to_string(k + 2));
    t.append(fixed ? fixed_read : free_read).append(" CAT=NUM>\n");
    t.append(rect_line(r[1 + k], std::string(fixed ? fixed_rect : free_rect) + "8"));
    if (k == 2) t += "\t<POST CHK=\"NUM([合計]) = [金額1] + [金額2]\">\n\t</POST>\n";
    t += "</FIELD>\n";
  }
  t.append("<FIELD NAME=\"フリガナ\" SEQ=5 TYPE=RECOG RCG_TYPE=PRINT_ANK_O CAT=KAT>\n");
  t.append(rect_line(r[4], "NR=2 TYPE=FREE_PRINT_ANK COLS=10")).append("</FIELD>\n");
  t.append("<FIELD NAME=\"支払方法\" SEQ=6 TYPE=MARK MARK_TYPE=CHECK MARK_COUNT=1>\n");
  for (int k = 0; k < 4; ++k) {
    std::string rest = "TYPE=FIX_HAND_ANK MARK_ON=\"";
    rest.append(std::to_string(k + 1)).append("\"");
    t.append(rect_line(r[5 + k], rest));
  }
  t.append("</FIELD>\n<FIELD NAME=\"記入番号\" SEQ=7 TYPE=RECOG RCG_TYPE=HAND_ANK CAT=NUM>\n");
  std::string cols = "TYPE=FIX_HAND_ANK COLS=";
  cols.append(std::to_string(kHandColumns));
  t.append(rect_line(lower.hand, cols));
  t.append("</FIELD>\n<FIELD NAME=\"区分\" SEQ=8 TYPE=MARK MARK_TYPE=ROUND MARK_COUNT=1>\n");
  for (int k = 0; k < 4; ++k) {
    std::string rest = "TYPE=FIX_HAND_ANK MARK_ON=\"";
    rest.push_back(static_cast<char>('A' + k));
    rest.append("\" MARK_INF1=").append(std::to_string(lower.blank_permille[k]));
    t.append(rect_line(lower.boxes[k], rest));
  }
  t += "</FIELD>\n";
  std::string sjis, crlf;
  if (!plat::utf8_to_sjis(t, sjis)) return false;
  for (char c : sjis) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  CTBFMT_HEAD head;
  const auto* b = reinterpret_cast<const unsigned char*>(crlf.data());
  const int32_t read = head.head_Text_search(b, b + crlf.size());
  const int32_t written = read == 0 ? head.head_Make_Text(path, (std::string(path) + ".err").c_str()) : read;
  if (written != 0)
    std::fprintf(stderr, "pagerun-sample-filled: the definition was refused: %08x\n%s", written,
                 plat::sjis_to_utf8(head.head_Make_ErrList(0)).c_str());
  return written == 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool blank = false, rects = false, bmp = false;
  int quarter = 0;  // quarter turns clockwise
  int series = 0;
  const char* definition = nullptr;
  if (argc == 3 && std::strcmp(argv[1], "--definition") == 0) {
    definition = argv[2];
    blank = true;
    argc = 2;
  }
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
    std::fprintf(stderr, "usage: pagerun-sample-filled OUT.tif [--blank] [--rects] [--page N [--quarter | --quarter-clockwise]] [--bmp]\n"
                 "       pagerun-sample-filled --definition OUT.def\n");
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
  // The sheet ID and the two amounts are read by the fixed-pitch reader,
  // whose templates hold OCR-B at one size: they are printed at it.
  const double ocr_b = dicbuild::pattern_points(testkit::Font::OcrB, kDpi);
  fields.push_back({"ID", reading_rect(printed_row(sheet, U"0001", 4, 1600, 80, true, ocr_b))});
  Filling f;
  f.amount1 = U"12500";
  f.amount2 = U"3480";
  f.total = U"15980";
  if (series > 0) f = filling(series);
  fields.push_back({"amount1", reading_rect(printed_row(sheet, f.amount1, 8, 480, 400, fill, ocr_b))});
  fields.push_back({"amount2", reading_rect(printed_row(sheet, f.amount2, 8, 480, 520, fill, ocr_b))});
  fields.push_back({"total", printed_row(sheet, f.total, 8, 480, 640, fill)});
  fields.push_back({"reading", kana_row(sheet, kReadings[f.reading].drawn, 10, 480, 780, fill)});
  for (int k = 0; k < 4; ++k)
    fields.push_back({"box", check_box(sheet, 480 + 160 * k, 960, fill && k == f.ticked)});
  const Lower lower = lower_fields(f);
  paste(sheet, fill ? lower.filled : lower.blank, 0, 0);
  if (definition != nullptr) {
    std::vector<Rect> r;
    for (const Field& d : fields) r.push_back(d.rect);
    std::string extract;
    return extraction_tag(sample_page::over_backing(sheet, kMargin, 0, 0, 0), extract) &&
                   write_definition(definition, extract, r, lower)
               ? 0
               : 1;
  }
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
    std::printf("ticked %d\ncircled %d\n%s", f.ticked + 1, f.circled + 1, f.wrong_total ? "logerr\n" : "");
    std::printf("hand 記入番号 %s\n", std::string(f.hand.begin(), f.hand.end()).c_str());
    // Where each field's reading rectangle truly lies on the upright page:
    // the box of its turned and shifted corners.
    // The rectangles are those of the blank form, which the definition holds.
    testkit::Bitmap scratch(kWidth, kHeight);
    std::vector<Rect> defined{reading_rect(printed_row(scratch, U"0001", 4, 1600, 80, true)),
                              reading_rect(printed_row(scratch, U"", 8, 480, 400, false)),
                              reading_rect(printed_row(scratch, U"", 8, 480, 520, false)),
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
    const Rect hand = placed(lower.hand, f);
    std::printf("truth 記入番号 %d %d %d %d\n", hand.left, hand.right, hand.top, hand.bottom);
    Rect round = placed(lower.boxes[0], f);
    for (int k = 1; k < 4; ++k) {
      const Rect t = placed(lower.boxes[k], f);
      round = {std::min(round.left, t.left), std::min(round.top, t.top), std::max(round.right, t.right),
               std::max(round.bottom, t.bottom)};
    }
    std::printf("truth 区分 %d %d %d %d\n", round.left, round.right, round.top, round.bottom);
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
