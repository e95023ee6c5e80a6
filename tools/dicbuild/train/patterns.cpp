// The printed-ANK pattern dictionaries: rendering, masks, confusable codes,
// the base threshold and the category lists.
//
// Index
//   codes       pattern_char, printed_codes
//   rendering   Rendering, render_window, pattern_points
//   masks       make_record
//   distances   masked_distance, best_shift_distance
//   dictionary  make_patterns, tb_spec, tm_spec
#include "tools/dicbuild/train/patterns.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/fldfmt.h"
#include "tools/dicbuild/train/codes.h"

namespace dicbuild {
namespace {

using Window = std::array<uint16_t, glyphcore::kPatternRows>;
constexpr int kRows = static_cast<int>(glyphcore::kPatternRows);

// The largest character at 240 dpi: 13 columns of the 16 and 22 rows of
// the 26, so the one-dot trials keep the character inside the window.
constexpr int kMaxWidth240 = 13;
constexpr int kMaxHeight240 = 22;

// Kana are the codes whose ANK byte is 0xA1 or above; this test picks the kana font instead of the
// ANK font everywhere below.
bool is_kana(uint8_t ebcdic) { return ank_code(ebcdic).ank >= 0xA1; }

// The printed codes with patterns (the space is the blank, never a pattern).
std::vector<uint8_t> printed_codes() {
  std::vector<uint8_t> out;
  // The order follows ank_output_codes; make_patterns later stable-sorts by rank, so this order
  // settles ties within a rank.
  for (uint8_t e : ank_output_codes(false))
    if (e != 0x40 && pattern_char(e) != 0) out.push_back(e);
  return out;
}

// One black-and-white rendering and its ink box.
struct Rendering {
  int width = 0, height = 0;
  std::vector<uint8_t> px;
  // The ink box is inclusive; x1 = -1 below x0 marks a rendering with no ink, which callers test
  // as x1 < x0.
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  // Pixels outside the bitmap read as white, so a window cut partly outside the rendering is blank
  // there.
  bool black(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && px[static_cast<size_t>(y) * width + x] != 0;
  }
  int ink_width() const { return x1 - x0 + 1; }
  int ink_height() const { return y1 - y0 + 1; }
};

// Grey values at or above `threshold` become black, so a higher threshold thins the strokes and a
// lower one thickens them.
Rendering render(const testkit::GlyphRenderer& r, char32_t ch, double points, int dpi, double dx, double dy,
                 int threshold) {
  const testkit::GreyGlyph g = r.render_grey(ch, points, dpi, 0.0, dx, dy);
  Rendering out;
  out.width = g.width;
  out.height = g.height;
  out.px.assign(static_cast<size_t>(g.width) * g.height, 0);
  // The box starts inverted (x0 = width, x1 = -1) so that the first black pixel sets both ends;
  // with no black pixel it stays empty.
  out.x0 = g.width;
  out.y0 = g.height;
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      if (g.at(x, y) >= threshold) {
        out.px[static_cast<size_t>(y) * g.width + x] = 1;
        out.x0 = std::min(out.x0, x);
        out.y0 = std::min(out.y0, y);
        out.x1 = std::max(out.x1, x);
        out.y1 = std::max(out.y1, y);
      }
  return out;
}

// The window the matcher cuts: from the ink box's centre, less half the
// character width and height; `sx`, `sy` move it by whole pixels.
Window window_of(const Rendering& r, int width, int height, int sx = 0, int sy = 0) {
  Window w{};
  // No ink gives an all-white window.
  if (r.x1 < r.x0) return w;
  // Example: ink x0 = 3, x1 = 12 (ink width 10) and window width 14 give left = 3 + 5 - 7 = 1, so
  // the ink lands at columns 2 to 11.
  const int left = r.x0 + r.ink_width() / 2 - width / 2 + sx;
  const int top = r.y0 + r.ink_height() / 2 - height / 2 + sy;
  for (int row = 0; row < kRows; ++row)
    for (int col = 0; col < 16; ++col)
      if (r.black(left + col, top + row)) w[static_cast<size_t>(row)] |= static_cast<uint16_t>(0x8000u >> col);
  return w;
}

// Only rows in `compared` count. A differing pixel costs 2 under mask1, 1 under mask2, and nothing
// outside both. Example: a row differing in three pixels, one in each mask and one unmasked, adds
// 2 + 1 = 3.
int masked_distance(const dicw::PatternRecord& p, const Window& w) {
  int d = 0;
  for (uint8_t row : p.compared) {
    const unsigned m = static_cast<unsigned>(p.rows[row] ^ w[row]);
    d += 2 * std::popcount(m & p.mask1[row]) + std::popcount(m & p.mask2[row]);
  }
  return d;
}

// The jitter of the masks and of the threshold: sub-pixel shifts, scales and
// stroke widths (coverage thresholds).
struct Jitter {
  double dx, dy, scale;
  int threshold;
};
// 3 × 3 × 3 × 3 = 81 combinations in a fixed order, so the masks and the threshold come out the
// same on every run.
std::vector<Jitter> jitters() {
  std::vector<Jitter> out;
  for (double dx : {-0.35, 0.0, 0.35})
    for (double dy : {-0.35, 0.0, 0.35})
      for (double scale : {0.96, 1.0, 1.04})
        for (int threshold : {88, 128, 168}) out.push_back({dx, dy, scale, threshold});
  return out;
}

// The jittered windows are kept so that make_patterns can measure the base threshold on them.
struct Made {
  dicw::PatternRecord record;
  std::vector<Window> jittered;  // the jittered renderings' windows
};

// A pattern: the nominal rendering's template; pixels that keep its value
// in nearly all jittered renderings weigh 2, in most of them 1.
Made make_record(const testkit::GlyphRenderer& r, uint8_t code, double points, int dpi, int width, int height) {
  Made m;
  const char32_t ch = pattern_char(code);
  // The template is the unshifted, unscaled rendering at the middle threshold 128.
  const Rendering nominal = render(r, ch, points, dpi, 0, 0, 128);
  const Window t = window_of(nominal, width, height);
  // For each pixel, the number of jittered windows whose value matches the nominal template.
  std::array<std::array<int, 16>, glyphcore::kPatternRows> agree{};
  const std::vector<Jitter> js = jitters();
  for (const Jitter& j : js) {
    const Window w = window_of(render(r, ch, points * j.scale, dpi, j.dx, j.dy, j.threshold), width, height);
    m.jittered.push_back(w);
    for (int row = 0; row < kRows; ++row)
      for (int col = 0; col < 16; ++col) {
        const uint16_t bit = static_cast<uint16_t>(0x8000u >> col);
        if ((w[static_cast<size_t>(row)] & bit) == (t[static_cast<size_t>(row)] & bit))
          ++agree[static_cast<size_t>(row)][static_cast<size_t>(col)];
      }
  }
  dicw::PatternRecord& p = m.record;
  p.code = code;
  p.rows = t;
  const int n = static_cast<int>(js.size());
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < 16; ++col) {
      const uint16_t bit = static_cast<uint16_t>(0x8000u >> col);
      const int a = agree[static_cast<size_t>(row)][static_cast<size_t>(col)];
      // With 81 jitters, mask1 needs a ≥ 76.95 (77 agreements), and mask2 needs a ≥ 56.7 (57 to
      // 76). The else makes the two masks disjoint.
      if (a * 100 >= n * 95) p.mask1[static_cast<size_t>(row)] |= bit;
      else if (a * 100 >= n * 70) p.mask2[static_cast<size_t>(row)] |= bit;
    }
    // Rows with no masked pixel are left out of `compared`, so they add nothing to any distance.
    if ((p.mask1[static_cast<size_t>(row)] | p.mask2[static_cast<size_t>(row)]) != 0)
      p.compared.push_back(static_cast<uint8_t>(row));
  }
  return m;
}

// The distance of a rendering to a pattern at the best of the nine
// one-dot positions, as the matcher's trials find it.
int best_shift_distance(const dicw::PatternRecord& p, const Window& w) {
  // The unshifted distance starts as the best; the eight other one-dot shifts are then tried.
  int best = masked_distance(p, w);
  for (int sy = -1; sy <= 1; ++sy)
    for (int sx = -1; sx <= 1; ++sx) {
      if (sx == 0 && sy == 0) continue;
      Window s{};
      for (int row = 0; row < kRows; ++row) {
        // Shifted row r takes source row r + sy, so sy = 1 moves the content up one row; rows
        // pulled from outside the window are blank.
        const int from = row + sy;
        uint16_t v = from >= 0 && from < kRows ? w[static_cast<size_t>(from)] : 0;
        // sx > 0 moves the content left and drops column 0; sx < 0 moves it right and drops column
        // 15.
        v = sx > 0 ? static_cast<uint16_t>(v << 1) : sx < 0 ? static_cast<uint16_t>(v >> 1) : v;
        s[static_cast<size_t>(row)] = v;
      }
      best = std::min(best, masked_distance(p, s));
    }
  return best;
}

// One renderer per font, built on first use under a mutex. Entries are never erased and the map
// holds unique_ptrs, so the returned reference stays valid.
const testkit::GlyphRenderer& renderer(testkit::Font font) {
  static std::mutex lock;
  static std::map<testkit::Font, std::unique_ptr<testkit::GlyphRenderer>> cache;
  std::lock_guard<std::mutex> hold(lock);
  auto& r = cache[font];
  if (!r) r = std::make_unique<testkit::GlyphRenderer>(font);
  return *r;
}

// Pixels at `dpi` become 240-dpi units, rounded up: 10 px at 200 dpi gives (2400 + 199) / 200 =
// 12.
int ceil_240(int pixels, int dpi) { return (pixels * 240 + dpi - 1) / dpi; }

// A pixel in mask1 shows the mask1 mark; make_record never sets both masks on one pixel.
std::string row_text(uint16_t v, uint16_t m1, uint16_t m2) {
  std::string s;
  for (int col = 0; col < 16; ++col) {
    const uint16_t bit = static_cast<uint16_t>(0x8000u >> col);
    s += (v & bit) ? ((m1 & bit) ? '#' : (m2 & bit) ? '+' : 'o') : ((m1 & bit) ? '.' : (m2 & bit) ? ',' : ' ');
  }
  return s;
}

}  // namespace

char32_t pattern_char(uint8_t ebcdic) {
  const uint8_t a = ank_code(ebcdic).ank;
  // JIS X 0201 half-width katakana 0xA1 to 0xDF map in order onto U+FF61 to U+FF9F.
  if (a >= 0xA1 && a <= 0xDF) return static_cast<char32_t>(0xFF61 + (a - 0xA1));
  // In JIS X 0201 Roman, the backslash and tilde positions are the yen sign and the overline.
  if (a == 0x5C) return U'\u00A5';
  if (a == 0x7E) return U'\u203E';
  // Other printable ASCII maps to itself. The space, control bytes and the remaining high bytes
  // give 0.
  if (a > 0x20 && a < 0x7F) return a;
  return 0;
}

// The result is cached per font and dpi under a mutex, because finding it renders every relevant
// code at each trial size.
double pattern_points(testkit::Font font, int dpi) {
  static std::mutex lock;
  static std::map<std::pair<int, int>, double> cache;
  std::lock_guard<std::mutex> hold(lock);
  const auto key = std::make_pair(static_cast<int>(font), dpi);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  const testkit::GlyphRenderer& r = renderer(font);
  // Only IPA Gothic is sized on the kana; every other font is sized on the non-kana codes.
  const bool kana_font = font == testkit::Font::IpaGothic;
  // The limits are scaled from 240 dpi and rounded down: at 300 dpi, 13 × 300 / 240 = 16 and 22 ×
  // 300 / 240 = 27.
  const int max_w = kMaxWidth240 * dpi / 240, max_h = kMaxHeight240 * dpi / 240;
  double points = 16.0;
  // The size steps down by a quarter point from 16 pt. If nothing fits above 3 pt, the loop ends
  // with points at 3.0 without testing it.
  for (; points > 3.0; points -= 0.25) {
    bool fits = true;
    for (uint8_t e : printed_codes()) {
      if (is_kana(e) != kana_font || !r.has(pattern_char(e))) continue;
      // The largest jittered rendering must fit too.
      const Rendering g = render(r, pattern_char(e), points * 1.04, dpi, 0.35, 0.35, 88);
      // A code that renders no ink never rules a size out.
      if (g.x1 >= g.x0 && (g.ink_width() > max_w || g.ink_height() > max_h)) {
        fits = false;
        break;
      }
    }
    if (fits) break;
  }
  cache[key] = points;
  return points;
}

PatternSpec tb_spec(int dpi) {
  return {dpi, 0x0001, {{testkit::Font::OcrB, testkit::Font::IpaGothic}}};
}

PatternSpec tm_spec(int dpi) {
  return {dpi,
          0x0003,
          {{testkit::Font::DejaVuSansMono, testkit::Font::IpaGothic},
           {testkit::Font::LiberationMono, testkit::Font::IpaGothic}}};
}

dicw::PatternDictionary make_patterns(const PatternSpec& spec, std::string* report) {
  using glyphcore::kPatternListCategories;
  const std::vector<uint8_t> codes = printed_codes();
  // The table is indexed by EBCDIC code; its bits decide both the rank below and which pattern
  // lists a code joins.
  const uint8_t* kinds = moji_kind_table(0x60, nullptr);

  // Sizes first: the dictionary's character box holds every pattern.
  int width = 0, height = 0;
  for (const PatternFonts& f : spec.sets)
    for (uint8_t e : codes) {
      const testkit::Font font = is_kana(e) ? f.kana : f.ank;
      const testkit::GlyphRenderer& r = renderer(font);
      if (!r.has(pattern_char(e))) continue;
      const Rendering g = render(r, pattern_char(e), pattern_points(font, spec.dpi), spec.dpi, 0, 0, 128);
      if (g.x1 < g.x0) continue;
      width = std::max(width, g.ink_width());
      height = std::max(height, g.ink_height());
    }
  // Width 0 means no code rendered any ink, which is refused as well.
  if (width == 0 || width > 16 || height > kRows) throw std::runtime_error("pattern fonts do not fit the window");

  dicw::PatternDictionary d;
  d.class_word = spec.class_word;
  d.x_resolution = d.y_resolution = static_cast<uint16_t>(spec.dpi);
  // The header holds the box in 240-dpi units.
  d.width = static_cast<uint8_t>(ceil_240(width, spec.dpi));
  d.height = static_cast<uint8_t>(ceil_240(height, spec.dpi));
  d.min_width = static_cast<uint8_t>(ceil_240(2, spec.dpi));
  d.min_height = static_cast<uint8_t>(ceil_240(2, spec.dpi));
  // The matcher works with the sizes as the header gives them back.
  const int w_px = d.width * spec.dpi / 240, h_px = d.height * spec.dpi / 240;

  std::vector<Made> made;
  std::vector<int> set_of;
  for (size_t s = 0; s < spec.sets.size(); ++s) {
    const PatternFonts& f = spec.sets[s];
    // A set sharing the previous set's kana font makes no kana patterns of its own. Its lists
    // later point at that set's kana patterns instead.
    const bool shared_kana = s > 0 && spec.sets[s - 1].kana == f.kana;
    std::vector<uint8_t> ordered;
    for (uint8_t e : codes)
      if (!(shared_kana && is_kana(e))) ordered.push_back(e);
    // Digits, capitals and the hyphen first: a later code whose template
    // is the same as an earlier one's (the underscore and the overline
    // centred in their box are the hyphen) gets no pattern.
    auto rank = [&](uint8_t e) {
      static constexpr uint8_t kOrder[5] = {0x04, 0x08, 0x01, 0x02, 0x10};
      for (int k = 0; k < 5; ++k)
        if (kinds[e] & kOrder[k]) return k;
      return 5;
    };
    // stable_sort keeps the printed_codes order within each rank.
    std::stable_sort(ordered.begin(), ordered.end(), [&](uint8_t a, uint8_t b) { return rank(a) < rank(b); });
    std::array<std::vector<uint8_t>, 5> members;  // pattern numbers per category
    for (uint8_t e : ordered) {
      const testkit::Font font = is_kana(e) ? f.kana : f.ank;
      const testkit::GlyphRenderer& r = renderer(font);
      if (!r.has(pattern_char(e))) continue;
      // The check comes before the push, so no more than kPatternMaxCount patterns are made. Every
      // pattern index therefore fits the uint8_t list entries.
      if (made.size() >= glyphcore::kPatternMaxCount) throw std::runtime_error("more than 256 patterns");
      Made m = make_record(r, e, pattern_points(font, spec.dpi), spec.dpi, w_px, h_px);
      // Duplicates are judged only within one set and on the template rows alone, not the masks.
      // The earlier code in rank order keeps its pattern.
      bool same = false;
      for (size_t i = 0; i < made.size(); ++i)
        if (set_of[i] == static_cast<int>(s) && made[i].record.rows == m.record.rows) same = true;
      if (same) continue;
      made.push_back(std::move(m));
      set_of.push_back(static_cast<int>(s));
      // A pattern joins every list whose category bit its code carries, numbered by its index in
      // `made`.
      for (int k = 0; k < 5; ++k)
        if (kinds[e] & kPatternListCategories[k]) members[static_cast<size_t>(k)].push_back(static_cast<uint8_t>(made.size() - 1));
    }
    if (shared_kana) {
      // The katakana of the previous set: the same patterns.
      for (size_t i = 0; i < made.size(); ++i)
        if (set_of[i] == static_cast<int>(s) - 1 && is_kana(made[i].record.code))
          for (int k = 0; k < 5; ++k)
            if (kinds[made[i].record.code] & kPatternListCategories[k]) members[static_cast<size_t>(k)].push_back(static_cast<uint8_t>(i));
    }
    std::array<dicw::PatternList, 5> lists;
    for (int k = 0; k < 5; ++k) {
      auto& m = members[static_cast<size_t>(k)];
      std::sort(m.begin(), m.end());
      // The sorted numbers are packed into runs of consecutive pattern numbers, each at most 255
      // long and stored as count and first number. Example: 3, 4, 5, 9 becomes {3, 3} and {1, 9}.
      for (size_t i = 0; i < m.size();) {
        size_t j = i + 1;
        while (j < m.size() && m[j] == m[j - 1] + 1 && j - i < 255) ++j;
        lists[static_cast<size_t>(k)].push_back({static_cast<uint8_t>(j - i), m[i]});
        i = j;
      }
    }
    // Each set adds one group of five lists, in spec order.
    d.sets.push_back(lists);
  }

  // Numbers within a code, confusable codes, and the base threshold from
  // the jittered renderings' distances.
  std::map<uint8_t, uint8_t> seconds;
  // Ends as the worst best-shift distance of any pattern to one of its own jittered renderings.
  int threshold = 0;
  for (size_t i = 0; i < made.size(); ++i) {
    dicw::PatternRecord& p = made[i].record;
    // `second` numbers the patterns of one code in the order they were made, 0 for the first.
    p.second = seconds[p.code]++;
    for (const Window& w : made[i].jittered) threshold = std::max(threshold, best_shift_distance(p, w));
    std::vector<std::pair<int, uint8_t>> near;
    for (size_t j = 0; j < made.size(); ++j) {
      if (made[j].record.code == p.code) continue;
      // Compares this pattern's masks and rows against another code's nominal template rows.
      near.push_back({masked_distance(p, made[j].record.rows), made[j].record.code});
    }
    // Sorted by distance, then by code, so ties resolve the same way on every run.
    std::sort(near.begin(), near.end());
    size_t k = 0;
    for (const auto& [dist, code] : near) {
      if (k == 4) break;
      // A code already listed is skipped. With fewer than four other codes, the remaining entries
      // are left as the record had them.
      if (std::find(p.confusable.begin(), p.confusable.end(), code) != p.confusable.end()) continue;
      p.confusable[k++] = code;
    }
  }
  // Four is added as headroom and the result clamped to 8 to 200: a worst jittered distance of 30
  // gives 34.
  d.threshold = static_cast<uint8_t>(std::clamp(threshold + 4, 8, 200));
  // Patterns keep the `made` order, so the numbers in the lists index d.patterns directly.
  for (Made& m : made) d.patterns.push_back(m.record);

  if (report != nullptr) {
    char line[160];
    std::snprintf(line, sizeof line, "patterns %zu, sets %zu, %d dpi, box %d x %d px, base threshold %d\n",
                  d.patterns.size(), d.sets.size(), spec.dpi, w_px, h_px, d.threshold);
    *report += line;
    *report += "# black in both masks, + black in the second, o black unmasked; . , blank likewise\n";
    for (size_t i = 0; i < d.patterns.size(); ++i) {
      const dicw::PatternRecord& p = d.patterns[i];
      // set_of[i] lines up with d.patterns[i] because both follow the `made` order.
      std::snprintf(line, sizeof line, "\npattern %zu set %d code %02X/%u confusable %02X %02X %02X %02X\n", i,
                    set_of[i], p.code, p.second, p.confusable[0], p.confusable[1], p.confusable[2],
                    p.confusable[3]);
      *report += line;
      for (int row = 0; row < kRows; ++row)
        *report += "  |" + row_text(p.rows[static_cast<size_t>(row)], p.mask1[static_cast<size_t>(row)],
                                    p.mask2[static_cast<size_t>(row)]) + "|\n";
    }
  }
  return d;
}

}  // namespace dicbuild
