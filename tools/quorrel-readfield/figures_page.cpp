// readfield-figures-page: draws a page of printed fields in the fonts the
// dictionary builder never trains on (its held-out list), for quorrel-readfield
// to read and count: letters and digits, half-width katakana or kanji, each
// field 6 to 12 characters (kanji 2 to 6) at a fixed pitch, one position a
// character, slightly skewed, with a few specks. The field list carries the
// expected texts, so quorrel-readfield prints the character and field rates.
// With "black" each field is printed in a comb of black boxes (0.2 mm
// lines, one box a character) and named BLACK in the list.
//
//   readfield-figures-page ank|katakana|kanji DPI COUNT SEED PAGE.png FIELDS.txt [black]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Moji_Recog/src/tests/fieldpage.h"
#include "testkit/framefield.h"
#include "testkit/glyph.h"
#include "tools/dicbuild/sources/sources.h"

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

// The fields in combs of black boxes, one under another on one page.
int black_boxes(const std::vector<gctest::PageField>& fields, const std::vector<std::string>& categories, int dpi,
                const char* page_path, const char* list_path) {
  std::vector<testkit::FrameField> drawn;
  int width = 0, height = 0;
  for (const gctest::PageField& f : fields) {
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
    width = std::max(width, drawn.back().image.width());
    height += drawn.back().image.height();
  }
  testkit::Bitmap page(width, height);
  std::ofstream list(list_path);
  int y0 = 0;
  for (size_t i = 0; i < drawn.size(); ++i) {
    const testkit::FrameField& d = drawn[i];
    for (int y = 0; y < d.image.height(); ++y)
      for (int x = 0; x < d.image.width(); ++x)
        if (d.image.get(x, y)) page.set(x, y0 + y);
    // The rectangle the form gives: the row of boxes with a margin of half
    // a box height above and below.
    const int h = d.inner_height + d.line_px + d.inner_height / 2;
    const int top = y0 + d.expected_centre - h / 2;
    list << fields[i].record.attribute << ' ' << fields[i].record.rect_type << " BLACK " << d.expected_left << ','
         << top << ',' << d.expected_right << ',' << top + h << ' ' << fields[i].text.size() << ' ' << categories[i]
         << ' ' << fields[i].record.out_code << ' ' << gctest::utf8_text(fields[i].text) << '\n';
    y0 += d.image.height();
  }
  if (!page.write_png(page_path) || !list.good()) {
    std::fprintf(stderr, "readfield-figures-page: the page or its list cannot be written\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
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
