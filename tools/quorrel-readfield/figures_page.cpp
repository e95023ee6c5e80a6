// readfield-figures-page: draws a page of printed fields in the fonts the
// dictionary builder never trains on (its held-out list), for quorrel-readfield
// to read and count: letters and digits, half-width katakana or kanji, each
// field 6 to 12 characters (kanji 2 to 6) at a fixed pitch, one position a
// character, slightly skewed, with a few specks. The field list carries the
// expected texts, so quorrel-readfield prints the character and field rates.
// With "black" each field is printed in a comb of black boxes (0.2 mm
// lines, one box a character) and named BLACK in the list.
// "digits" draws handwritten digit fields instead: real digits the builder
// holds out of training (from the digit FOLDER), one a box in a comb of black
// boxes, read as handwritten digits.
//
//   readfield-figures-page ank|katakana|kanji DPI COUNT SEED PAGE.png FIELDS.txt [black]
//   readfield-figures-page digits DPI COUNT SEED PAGE.png FIELDS.txt FOLDER
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Moji_Recog/src/tests/fieldpage.h"
#include "testkit/framefield.h"
#include "testkit/glyph.h"
#include "tools/dicbuild/sources/sources.h"
#include "tools/dicdata/idx.h"

namespace {

// Kanji of forms: place names, company and office words, names, dates.
const char32_t kKanji[] =
    U"東京都大阪府北海道神奈川県愛知福岡京広島千葉埼玉静新潟横浜市名古屋札幌仙台株式会社有限合同営業部総務課経理本"
    U"支店代表取締役事所佐藤鈴木高橋田中渡辺伊山村小林加吉松井上清水口太郎花子一和住氏電話番号生年月日金額請求書";

struct Rng {
  uint32_t s;
  uint32_t below(uint32_t n) {
    s = s * 1103515245u + 12345u;
    return (s >> 8) % n;
  }
};

std::u32string ank_text(Rng& r) {
  static const std::u32string a = U"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::u32string t;
  for (uint32_t n = 6 + r.below(7); t.size() < n;) t += a[r.below(static_cast<uint32_t>(a.size()))];
  return t;
}

// Half-width katakana: plain kana, small kana, and voiced and semi-voiced
// kana as the kana and its mark (two positions).
std::u32string katakana_text(Rng& r) {
  static const std::u32string plain = U"ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜｦﾝｰ";
  static const std::u32string small = U"ｧｨｩｪｫｬｭｮｯ";
  static const std::u32string voiced = U"ｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾊﾋﾌﾍﾎ";
  static const std::u32string semi = U"ﾊﾋﾌﾍﾎ";
  std::u32string t;
  const uint32_t n = 6 + r.below(7);
  while (t.size() < n) {
    const uint32_t k = r.below(10);
    if (k < 6 || t.size() + 2 > n) {
      t += plain[r.below(static_cast<uint32_t>(plain.size()))];
    } else if (k < 7) {
      t += small[r.below(static_cast<uint32_t>(small.size()))];
    } else if (k < 9) {
      t += voiced[r.below(static_cast<uint32_t>(voiced.size()))];
      t += U'ﾞ';
    } else {
      t += semi[r.below(static_cast<uint32_t>(semi.size()))];
      t += U'ﾟ';
    }
  }
  return t;
}

std::u32string kanji_text(Rng& r) {
  const std::u32string all(kKanji);
  std::u32string t;
  for (uint32_t n = 2 + r.below(5); t.size() < n;) t += all[r.below(static_cast<uint32_t>(all.size()))];
  return t;
}

bool has_all(testkit::Font f, const std::u32string& text) {
  const testkit::GlyphRenderer r(f);
  for (char32_t c : text)
    if (!r.has(c)) return false;
  return true;
}

// Writes the page and its list of fields drawn in combs of black boxes.
// `hand`: the rectangle of a handwritten comb is the frame row with 0.7 mm
// above and below, the margin the frame reader takes off a handwritten
// field's rectangle to expect its boxes' height (a taller rectangle makes it
// expect taller boxes and find no frame).
int write_combs(const std::vector<testkit::FrameField>& drawn, const std::vector<std::string>& heads,
                const std::vector<std::string>& tails, bool hand, int dpi, const char* page_path,
                const char* list_path) {
  int width = 0, height = 0;
  for (const testkit::FrameField& d : drawn) {
    width = std::max(width, d.image.width());
    height += d.image.height();
  }
  testkit::Bitmap page(width, height);
  std::ofstream list(list_path);
  int y0 = 0;
  for (size_t i = 0; i < drawn.size(); ++i) {
    const testkit::FrameField& d = drawn[i];
    for (int y = 0; y < d.image.height(); ++y)
      for (int x = 0; x < d.image.width(); ++x)
        if (d.image.get(x, y)) page.set(x, y0 + y);
    // The rectangle the form gives: for printed fields the row of boxes with
    // a margin of half a box height above and below.
    const int h = hand ? d.inner_height + d.line_px + 15 * dpi / 254
                       : d.inner_height + d.line_px + d.inner_height / 2;
    const int top = y0 + d.expected_centre - h / 2;
    list << heads[i] << " BLACK " << d.expected_left << ',' << top << ',' << d.expected_right << ',' << top + h
         << ' ' << tails[i] << '\n';
    y0 += d.image.height();
  }
  if (!page.write_png(page_path) || !list.good()) {
    std::fprintf(stderr, "readfield-figures-page: the page or its list cannot be written\n");
    return 1;
  }
  return 0;
}

// A real digit (grey, `rows` x `cols`) scaled so its ink is `height` dots
// high, or `width` wide if that is less (as a writer keeps a wide digit
// inside its box), set black from half ink on, centred at (cx, cy).
void paste_digit(std::span<const uint8_t> grey, int rows, int cols, double height, double width, int cx, int cy,
                 testkit::Bitmap& out) {
  int x0 = cols, y0 = rows, x1 = -1, y1 = -1;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x)
      if (grey[static_cast<size_t>(y) * cols + x] >= 128) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  if (x1 < 0) return;
  const double scale = std::min(height / (y1 - y0 + 1), width / (x1 - x0 + 1));
  auto at = [&](int x, int y) {
    return x < 0 || y < 0 || x >= cols || y >= rows ? 0.0 : grey[static_cast<size_t>(y) * cols + x] / 255.0;
  };
  const int w = static_cast<int>((x1 - x0 + 1) * scale), h = static_cast<int>((y1 - y0 + 1) * scale);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Bilinear sample of the source under this dot's centre.
      const double sx = x0 + (x + 0.5) / scale - 0.5, sy = y0 + (y + 0.5) / scale - 0.5;
      const int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
      const double fx = sx - ix, fy = sy - iy;
      const double v = at(ix, iy) * (1 - fx) * (1 - fy) + at(ix + 1, iy) * fx * (1 - fy) +
                       at(ix, iy + 1) * (1 - fx) * fy + at(ix + 1, iy + 1) * fx * fy;
      const int px = cx - w / 2 + x, py = cy - h / 2 + y;
      if (v >= 0.5 && out.in(px, py)) out.set(px, py);
    }
}

// Handwritten digit fields of 6 to 12 real held-out digits in combs of black
// boxes (5 x 7 mm inside, 0.2 mm lines), each digit 3.5 to 5 mm high and at
// most 4 mm wide.
int digit_combs(const char* folder, int dpi, int count, Rng& rng, const char* page_path, const char* list_path) {
  dicdata::DigitSet digits;
  std::string error;
  if (!dicdata::read_digits(folder, digits, error)) {
    std::fprintf(stderr, "readfield-figures-page: %s\n", error.c_str());
    return 1;
  }
  std::vector<size_t> held;
  std::array<int, 10> number{};
  for (size_t k = 0; k < digits.size(); ++k)
    if (dicbuild::digit_split(number[digits.labels[k]]++) == dicbuild::Split::kHeldOut) held.push_back(k);
  if (held.empty()) {
    std::fprintf(stderr, "readfield-figures-page: no held-out digit in %s\n", folder);
    return 1;
  }
  const int rows = static_cast<int>(digits.images.rows), cols = static_cast<int>(digits.images.cols);
  std::vector<testkit::FrameField> drawn;
  std::vector<std::string> heads, tails;
  for (int i = 0; i < count; ++i) {
    testkit::FramePlan p;
    p.layout = testkit::FrameLayout::SharedComb;
    p.boxes = 6 + static_cast<int>(rng.below(7));
    p.dpi = dpi;
    p.box_mm_w = 5.0;
    p.box_mm_h = 7.0;
    p.line_mm = 0.2;
    p.skew_deg = (static_cast<double>(rng.below(101)) - 50.0) / 100.0;
    p.margin_mm = 2.0;
    p.seed = rng.below(1u << 30);
    p.slots.assign(static_cast<size_t>(p.boxes), testkit::FrameSlot{});
    testkit::FrameField f = testkit::draw_frame_field(p);
    std::string text;
    for (const testkit::FrameBoxTruth& b : f.boxes) {
      const size_t k = held[rng.below(static_cast<uint32_t>(held.size()))];
      const int cx = (b.inner[0].x + b.inner[1].x + b.inner[2].x + b.inner[3].x) / 4 +
                     static_cast<int>(rng.below(5)) - 2;
      const int cy = (b.inner[0].y + b.inner[1].y + b.inner[2].y + b.inner[3].y) / 4 +
                     static_cast<int>(rng.below(5)) - 2;
      const double mm = 3.5 + static_cast<double>(rng.below(16)) / 10.0;
      paste_digit(digits.image(k), rows, cols, mm * dpi / 25.4, 0.8 * p.box_mm_w * dpi / 25.4, cx, cy, f.image);
      text += static_cast<char>('0' + digits.labels[k]);
    }
    heads.push_back("HAND_ANK FIX_HAND_ANK");
    tails.push_back(std::to_string(p.boxes) + " 04 A " + text);
    drawn.push_back(std::move(f));
  }
  return write_combs(drawn, heads, tails, true, dpi, page_path, list_path);
}

// The fields in combs of black boxes, one under another on one page.
int black_boxes(const std::vector<gctest::PageField>& fields, const std::vector<std::string>& categories, int dpi,
                const char* page_path, const char* list_path) {
  std::vector<testkit::FrameField> drawn;
  std::vector<std::string> heads, tails;
  for (size_t i = 0; i < fields.size(); ++i) {
    const gctest::PageField& f = fields[i];
    testkit::FramePlan p;
    p.layout = testkit::FrameLayout::SharedComb;
    p.boxes = static_cast<int>(f.text.size());
    p.dpi = dpi;
    const bool kanji = f.writer == gctest::Writer::Glyphs;
    p.box_mm_w = kanji ? 5.0 : 2.54;
    p.box_mm_h = kanji ? 5.0 : 3.6;
    p.line_mm = 0.2;
    p.font = f.font;
    p.printed = true;
    p.glyph_fill = kanji ? 0.6 : 0.7;
    p.skew_deg = f.skew_degrees;
    p.specks = f.specks;
    p.margin_mm = 2.0;
    p.seed = f.seed;
    for (char32_t c : f.text) p.slots.push_back({c});
    drawn.push_back(testkit::draw_frame_field(p));
    heads.push_back(f.record.attribute + ' ' + f.record.rect_type);
    tails.push_back(std::to_string(f.text.size()) + ' ' + categories[i] + ' ' + f.record.out_code + ' ' +
                    gctest::utf8_text(f.text));
  }
  return write_combs(drawn, heads, tails, false, dpi, page_path, list_path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 8 && std::string(argv[1]) == "digits") {
    const int dpi = std::atoi(argv[2]), count = std::atoi(argv[3]);
    Rng rng{static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10))};
    if (dpi < 100 || dpi > 600 || count < 1 || count > 200) {
      std::fprintf(stderr, "readfield-figures-page: 100-600 dpi; 1-200 fields\n");
      return 2;
    }
    return digit_combs(argv[7], dpi, count, rng, argv[5], argv[6]);
  }
  const bool black = argc == 8 && std::string(argv[7]) == "black";
  if (argc != 7 && !black) {
    std::fprintf(stderr,
                 "usage: readfield-figures-page ank|katakana|kanji DPI COUNT SEED PAGE.png FIELDS.txt [black]\n");
    return 2;
  }
  const std::string kind = argv[1];
  const int dpi = std::atoi(argv[2]), count = std::atoi(argv[3]);
  Rng rng{static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10))};
  if ((kind != "ank" && kind != "katakana" && kind != "kanji") || dpi < 100 || dpi > 600 || count < 1 ||
      count > 200) {
    std::fprintf(stderr, "readfield-figures-page: kind ank, katakana or kanji; 100-600 dpi; 1-200 fields\n");
    return 2;
  }
  // The printed fonts the builder holds out, each used for the texts it has.
  std::vector<testkit::Font> fonts;
  const std::u32string probe = kind == "ank" ? U"0A" : kind == "katakana" ? U"ｱﾞ" : U"東";
  for (const dicbuild::HeldOutFont& h : dicbuild::held_out_fonts())
    if (!h.handwriting && has_all(h.font, probe)) fonts.push_back(h.font);
  if (fonts.empty()) {
    std::fprintf(stderr, "readfield-figures-page: no held-out font has these characters\n");
    return 1;
  }
  std::vector<gctest::PageField> fields;
  std::vector<std::string> categories;
  for (int i = 0; i < count; ++i) {
    gctest::PageField f;
    f.font = fonts[static_cast<size_t>(i) % fonts.size()];
    f.seed = rng.below(1u << 30);
    f.skew_degrees = (static_cast<double>(rng.below(101)) - 50.0) / 100.0;
    f.specks = 2;
    if (kind == "kanji") {
      f.writer = gctest::Writer::Glyphs;
      f.text = kanji_text(rng);
      f.points = 10.5;
      f.record.attribute = "PRINT_JPN";
      f.record.rect_type = "FIX_HAND_JPN";
      f.record.out_code = 'S';
      categories.push_back("80000000");
    } else {
      f.text = kind == "ank" ? ank_text(rng) : katakana_text(rng);
      f.kana_font = f.font;
      f.size_jitter = 0.03;
      f.record.attribute = "PRINT_ANK_O";
      f.record.rect_type = "FREE_PRINT_ANK";
      f.record.out_code = 'A';
      categories.push_back(kind == "ank" ? "0C" : "10");
    }
    if (!has_all(f.font, f.text)) continue;
    fields.push_back(f);
  }
  if (black) return black_boxes(fields, categories, dpi, argv[5], argv[6]);
  auto page = gctest::make_page(fields, dpi);
  if (!page->image.write_png(argv[5])) {
    std::fprintf(stderr, "readfield-figures-page: %s: cannot be written\n", argv[5]);
    return 1;
  }
  std::ofstream list(argv[6]);
  for (size_t i = 0; i < page->records.size(); ++i) {
    const FLDFMT& f = *page->records[i];
    list << fields[i].record.attribute << ' ' << fields[i].record.rect_type;
    for (const FLDFMT_POINT& p : f.corners) list << ' ' << p.x << ',' << p.y;
    list << ' ' << f.positions << ' ' << categories[i] << ' ' << fields[i].record.out_code << ' '
         << gctest::utf8_text(page->expected[i]) << '\n';
  }
  if (!list.good()) {
    std::fprintf(stderr, "readfield-figures-page: %s: cannot be written\n", argv[6]);
    return 1;
  }
  return 0;
}
