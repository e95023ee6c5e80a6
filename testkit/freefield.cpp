// Free-pitch handwritten fields with ground truth.
#include "testkit/freefield.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "testkit/jitter.h"

namespace testkit {
namespace {

// Written characters: frequent in addresses and names.
constexpr char32_t kPool[] = U"東京港区大阪北南西新宿横浜名古屋神戸福岡仙台広島千葉埼玉静長野山川田中本村井上下森林"
                             U"石原松竹花春夏秋冬青赤白金銀木水火土月日入口出小高平和明光安全文字手足目耳";
// Stands in write_run for a drawn filled bar, so the glyph's code is the long vowel mark while its
// ink is a plain rectangle.
constexpr char32_t kHyphen = U'ー';
// Likewise the code given to a small filled square drawn among the written characters when dots
// are on.
constexpr char32_t kDot = U'・';

struct MarkSet {
  std::u32string marks;
};
// The three groups print_group draws; GroupAtEnd takes them in this order, one per written line,
// so line i gets the i-th set.
const MarkSet kPrefectures{U"都道府県"};
const MarkSet kCities{U"市区郡"};
const MarkSet kTowns{U"区町村"};

// Millimetres to pixels, rounded: 6 mm at 240 dpi is 6 * 240 / 25.4 = 56.7, so 57 pixels.
int mm(double v, int dpi) { return static_cast<int>(std::lround(v * dpi / 25.4)); }

// Turned by `angle` radians around its centre (nearest pixel), trimmed.
Bitmap rotate(const Bitmap& b, double angle) {
  // Each output pixel is mapped back into the source by the inverse rotation and takes the nearest
  // source pixel, so the result has no holes.
  const double c = std::cos(angle), s = std::sin(angle);
  const int w = b.width(), h = b.height();
  // The square canvas is the source's diagonal plus two, large enough for any angle: a 30 by 40
  // glyph gets a 52 by 52 canvas, cropped afterwards to its ink.
  const int n = static_cast<int>(std::ceil(std::hypot(w, h))) + 2;
  Bitmap out(n, n);
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0, ox = (n - 1) / 2.0, oy = (n - 1) / 2.0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double dx = x - ox, dy = y - oy;
      const int sx = static_cast<int>(std::lround(cx + c * dx + s * dy));
      const int sy = static_cast<int>(std::lround(cy - s * dx + c * dy));
      if (b.in(sx, sy) && b.get(sx, sy)) out.set(x, y);
    }
  return crop(out, ink_box(out));
}

// Draws one free-pitch field from a FreePlan into f_ while recording its truth. Writing areas,
// mark areas and excluded rectangles are gathered in separate lists and joined only at the end, so
// the writing areas keep the first indexes that FreeLine::area refers to.
class Drawer {
 public:
  explicit Drawer(const FreePlan& p)
      : p_(p), rng_(p.seed), hand_(p.font), print_(Font::IpaGothic), char_px_(mm(6.0, p.dpi)) {}
  FreeField run();

 private:
  struct Placed {
    int x, y;  // top-left in the image
    Bitmap ink;
  };
  // A written glyph, trimmed to its ink.
  Bitmap written(char32_t c);
  Bitmap printed(char32_t c);
  char32_t pick();
  // Writes a run of characters from x on a baseline; the glyph indexes go
  // into `line`. Returns the x after the last glyph.
  int write_run(int x, int base, int count, FreeLine& line, bool faults);
  void put(const Bitmap& ink, int x, int y);
  // A group of printed marks from x with its centre on `mid`; its mark area
  // becomes a region.
  InkBox print_group(const MarkSet& set, int x, int mid, int follows);
  int writing_area(int x0, int y0, int x1, int y1, uint16_t kind, bool slanted);
  void speck(int x, int y, int size, bool noise);
  void stray(int x, int y);
  void excluded(int x, int y);
  std::vector<FreeRegion> marks_, excluded_;

  // Held by reference, so the plan must outlive the drawer.
  const FreePlan& p_;
  Rng rng_;
  GlyphRenderer hand_;
  GlyphRenderer print_;
  int char_px_;
  FreeField f_;
  std::vector<FreeRegion> writing_;
};

char32_t Drawer::pick() {
  // An empty plan pool falls back to the built-in kanji pool.
  const std::u32string_view pool = p_.pool.empty() ? std::u32string_view(kPool) : std::u32string_view(p_.pool);
  // Draws again until the handwriting font has the character, so characters the font lacks are
  // never written.
  for (;;) {
    const char32_t c = pool[rng_.next() % pool.size()];
    if (hand_.has(c)) return c;
  }
}

Bitmap Drawer::written(char32_t c) {
  // The pixel size is turned into points for the renderer and jittered by 0.1 * unit(): at 240
  // dpi, 57 pixels are 17.1 points before the jitter.
  const double points = char_px_ * 72.0 / p_.dpi * (1.0 + 0.1 * rng_.unit());
  const Glyph g = hand_.render(c, points, p_.dpi, 0.15 * rng_.unit());
  Bitmap b = crop(g.bitmap, ink_box(g.bitmap));
  const double angle = 0.05 * rng_.unit();
  // Tiny angles are skipped, sparing those glyphs the nearest-pixel resampling of rotate.
  if (std::fabs(angle) > 0.01) b = rotate(b, angle);
  if (rng_.chance() < 0.3) b = thicken(b);
  return b;
}

Bitmap Drawer::printed(char32_t c) {
  // Marks are printed at 0.55 of the written size, without jitter, rotation or thickening.
  const Glyph g = print_.render(c, char_px_ * 0.55 * 72.0 / p_.dpi, p_.dpi);
  return crop(g.bitmap, ink_box(g.bitmap));
}

// Ink falling outside the field image is clipped rather than written.
void Drawer::put(const Bitmap& ink, int x, int y) {
  for (int yy = 0; yy < ink.height(); ++yy)
    for (int xx = 0; xx < ink.width(); ++xx)
      if (ink.get(xx, yy) && f_.image.in(x + xx, y + yy)) f_.image.set(x + xx, y + yy);
}

int Drawer::write_run(int x, int base, int count, FreeLine& line, bool faults) {
  // The baseline offset carries over from glyph to glyph, a random walk kept within plus or minus
  // char_px_/8.
  int wander = 0;
  for (int i = 0; i < count; ++i) {
    char32_t c = pick();
    Bitmap ink;
    // Without faults the roll is 1.0, which picks neither the hyphen nor the dot, so only written
    // characters appear.
    const double roll = faults ? rng_.chance() : 1.0;
    // Neither a hyphen nor a dot can open a run. Rolls below 0.06 give a hyphen bar; rolls from
    // 0.06 to 0.10 give a dot when dots are on, and a written glyph otherwise.
    if (roll < 0.06 && i > 0) {
      c = kHyphen;
      // At 57 pixels per character the bar is 38 by 4 pixels, and the dot below is 7 by 7.
      ink = Bitmap(char_px_ * 2 / 3, std::max(2, char_px_ / 14));
      ink.fill_rect(0, 0, ink.width() - 1, ink.height() - 1);
    } else if (roll < 0.10 && i > 0 && p_.dots) {
      c = kDot;
      const int s = std::max(5, char_px_ / 8);
      ink = Bitmap(s, s);
      ink.fill_rect(0, 0, s - 1, s - 1);
    } else {
      ink = written(c);
    }
    // The baseline wanders; gaps vary; some neighbours touch.
    wander = std::clamp(wander + static_cast<int>(rng_.unit() * char_px_ / 20), -char_px_ / 8, char_px_ / 8);
    // At 57 pixels the gap runs from 4 up to about 18 pixels.
    int gap = static_cast<int>(char_px_ * (0.08 + 0.25 * rng_.chance()));
    if (faults && i > 0 && rng_.chance() < 0.15) gap = -rng_.range(1, 3);  // touching: 1-3 dots of overlap
    // Centres the ink half a character above the baseline, shifted by the wander.
    const int y = base - char_px_ / 2 - ink.height() / 2 + wander;
    if (i > 0) x += gap;
    // A negative gap places the glyph from the previous one's right edge instead of from x, so the
    // boxes overlap by exactly |gap| dots; f_.glyphs.back() is that previous glyph because a
    // negative gap needs i > 0.
    if (gap < 0) {
      // Overlap the previous glyph's box by |gap| dots.
      const FreeGlyph& prev = f_.glyphs.back();
      x = prev.box.x + prev.box.width + gap;
    }
    put(ink, x, y);
    FreeGlyph g;
    g.code = internal_code(c);
    g.box = InkBox{x, y, ink.width(), ink.height()};
    g.mask = ink;
    // The index is taken before the push, so it equals the new glyph's position in f_.glyphs.
    line.glyphs.push_back(static_cast<int>(f_.glyphs.size()));
    f_.glyphs.push_back(std::move(g));
    x += ink.width();
  }
  return x;
}

InkBox Drawer::print_group(const MarkSet& set, int x, int mid, int follows) {
  // At 57 pixels the pad between marks is 5.
  const int pad = std::max(3, char_px_ / 10);
  InkBox box{x, mid, 0, 0};
  int right = x, top = mid, bottom = mid;
  FreeGroup g;
  // Marks go left to right, each centred vertically on mid; top and bottom track the tallest of
  // them.
  for (char32_t c : set.marks) {
    const Bitmap ink = printed(c);
    const int y = mid - ink.height() / 2;
    put(ink, right, y);
    top = std::min(top, y);
    bottom = std::max(bottom, y + ink.height() - 1);
    right += ink.width() + pad;
    g.codes.push_back(internal_code(c));
  }
  // Drops the pad added after the last mark, so the box ends at its ink.
  right -= pad;
  box = InkBox{x, top, right - x, bottom - top + 1};
  g.box = box;
  g.follows = follows;
  f_.groups.push_back(g);
  const int m = pad;
  // The mark region is the group box grown by the pad on every side, as an axis-aligned
  // quadrilateral with kind 0x8000 and subkind 1.
  FreeRegion r{{x - m, top - m, x - m, bottom + m, right + m, top - m, right + m, bottom + m}, 0x8000, 1};
  marks_.push_back(r);
  // The marks are also listed as dropped ink, since they must not reach a written line.
  f_.dropped.push_back(InkBox{x, top, right - x, bottom - top + 1});
  return box;
}

int Drawer::writing_area(int x0, int y0, int x1, int y1, uint16_t kind, bool slanted) {
  // s moves the top edge and t the bottom edge: a positive value raises the top-left or lowers the
  // bottom-left corner, a negative one the right corner, so one end of each edge is pushed out by
  // up to char_px_/4.
  const int s = slanted ? rng_.range(-char_px_ / 4, char_px_ / 4) : 0;
  const int t = slanted ? rng_.range(-char_px_ / 4, char_px_ / 4) : 0;
  // Slanted edges lean outwards only, so the writing stays inside.
  FreeRegion r{{x0, y0 - std::max(0, s), x0, y1 + std::max(0, t), x1, y0 - std::max(0, -s), x1, y1 + std::max(0, -t)},
               kind, kind == 2 ? uint16_t{1} : uint16_t{0}};
  writing_.push_back(r);
  // The count after the push is the new area's 1-based index, the value FreeLine::area takes.
  return static_cast<int>(writing_.size());
}

void Drawer::speck(int x, int y, int size, bool noise) {
  Bitmap ink(size, size);
  ink.fill_rect(0, 0, size - 1, size - 1);
  put(ink, x, y);
  // Only specks flagged as noise are recorded as dropped ink.
  if (noise) f_.dropped.push_back(InkBox{x, y, size, size});
}

void Drawer::stray(int x, int y) {
  const int len = char_px_;
  // A diagonal band three pixels thick and one character long, dropping one row every three
  // columns; at 57 pixels its dropped box is 57 by 22.
  for (int i = 0; i < len; ++i)
    for (int t = 0; t < 3; ++t)
      if (f_.image.in(x + i, y + i / 3 + t)) f_.image.set(x + i, y + i / 3 + t);
  f_.dropped.push_back(InkBox{x, y, len, len / 3 + 3});
}

void Drawer::excluded(int x, int y) {
  const int size = char_px_;
  const int m = std::max(3, char_px_ / 8);
  // The ※ mark is centred in a char_px_ square; the excluded region is that square grown by m on
  // each side, kind 0xFFFF.
  const Bitmap ink = printed(U'※');
  put(ink, x + (size - ink.width()) / 2, y + (size - ink.height()) / 2);
  excluded_.push_back(FreeRegion{{x - m, y - m, x - m, y + size + m, x + size + m, y - m, x + size + m, y + size + m},
                                 0xFFFF, 0});
  f_.dropped.push_back(InkBox{x, y, size, size});
}

FreeField Drawer::run() {
  FreeLayout layout = p_.layout;
  // 1 + next() % 5 gives one of the five layouts after Random, so Random is resolved here and
  // never reaches the drawing below.
  if (layout == FreeLayout::Random) layout = static_cast<FreeLayout>(1 + rng_.next() % 5);
  const int pitch = char_px_ * 2;
  const int margin = char_px_;
  const int lines = layout == FreeLayout::TwoAreas ? 1 : rng_.range(1, 3);
  const int width = char_px_ * 34;
  // GroupBelow needs one more pitch for its groups' row. At 240 dpi, Plain with two lines is 114 +
  // 114 * 2 + 57 = 399 pixels tall and 1938 wide.
  const int height = margin * 2 + pitch * (lines + (layout == FreeLayout::GroupBelow ? 1 : 0)) + char_px_;
  f_.image = Bitmap(width, height);
  f_.dpi = p_.dpi;
  // 2 pixels at 240 and 300 dpi, 1 at 200 dpi.
  f_.noise_size = std::max(1, 2 * p_.dpi / 240);
  const int area_x0 = margin / 2, area_x1 = width - margin / 2 - 1;
  const int area_y0 = margin / 2;
  // The areas reach the bottom of the last text pitch.
  const int area_y1 = margin + pitch * lines;
  const bool slanted = rng_.chance() < 0.5;

  // Baseline of text line i: one character below the top of its pitch.
  auto base_of = [&](int i) { return margin + pitch * i + char_px_; };
  switch (layout) {
    case FreeLayout::Plain:
    case FreeLayout::Random: {
      const int area = writing_area(area_x0, area_y0, area_x1, area_y1, 1, slanted);
      for (int i = 0; i < lines; ++i) {
        FreeLine l;
        l.area = area;
        // Each line starts up to two characters in and holds 2 to 20 glyphs.
        write_run(margin + rng_.range(0, char_px_ * 2), base_of(i), rng_.range(2, 20), l, p_.faults);
        f_.lines.push_back(l);
      }
      break;
    }
    case FreeLayout::GroupInside: {
      const int area = writing_area(area_x0, area_y0, area_x1, area_y1, 2, slanted);
      FreeLine before, after;
      before.area = after.area = area;
      int x = write_run(margin, base_of(0), rng_.range(2, 3), before, p_.faults);
      x += char_px_ / 3;
      const InkBox g = print_group(kPrefectures, x, base_of(0) - char_px_ / 2, 1);
      // The part after starts a third of a character past the group's right edge.
      write_run(g.x + g.width + char_px_ / 3, base_of(0), rng_.range(2, 8), after, p_.faults);
      f_.lines.push_back(before);
      f_.lines.push_back(after);
      for (int i = 1; i < lines; ++i) {
        FreeLine l;
        l.area = area;
        write_run(margin, base_of(i), rng_.range(2, 14), l, p_.faults);
        f_.lines.push_back(l);
      }
      break;
    }
    case FreeLayout::GroupAtEnd: {
      const int area = writing_area(area_x0, area_y0, area_x1, area_y1, 2, slanted);
      const MarkSet* sets[3] = {&kPrefectures, &kCities, &kTowns};
      for (int i = 0; i < lines; ++i) {
        FreeLine l;
        l.area = area;
        const int x = write_run(margin, base_of(i), rng_.range(2, 12), l, p_.faults);
        f_.lines.push_back(l);
        // A group is printed after each line's last glyph; follows is i + 1 because each iteration
        // pushes exactly one line.
        print_group(*sets[i], x + char_px_ / 2, base_of(i) - char_px_ / 2, i + 1);
      }
      break;
    }
    case FreeLayout::TwoAreas: {
      const int split = width / 2;
      const int left = writing_area(area_x0, area_y0, split - 1, area_y1, 2, false);
      const int right = writing_area(split, area_y0, area_x1, area_y1, 2, false);
      FreeLine first, b;
      first.area = left;
      b.area = right;
      // The first part ends inside the left area; the second starts just
      // past the border.
      const int count_a = rng_.range(2, 6);
      // Each glyph is budgeted one and a half characters so the first part ends short of the
      // split; std::max keeps it from starting left of the margin.
      const int start_a = split - char_px_ / 2 - count_a * (char_px_ * 3 / 2);
      write_run(std::max(margin, start_a), base_of(0), count_a, first, false);
      const FreeGlyph& last = f_.glyphs.back();
      // When the first part still ends within two pixels of the border, the whole field is redrawn
      // from a seed derived from this one with the layout fixed to TwoAreas, and the partial
      // drawing in f_ is discarded.
      if (last.box.x + last.box.width >= split - 2) {
        FreePlan again = p_;
        again.layout = FreeLayout::TwoAreas;
        again.seed = p_.seed * 7919u + 1;
        return draw_free_field(again);
      }
      // Both parts are written without faults, so no glyphs touch across the border.
      write_run(split + char_px_ / 3, base_of(0), rng_.range(2, 6), b, false);
      f_.lines.push_back(first);
      f_.lines.push_back(b);
      break;
    }
    case FreeLayout::GroupBelow: {
      // Two lines: the upper one over the right group (市区郡), the lower one
      // over the left group (都道府県): the lower one is read first.
      const int area = writing_area(area_x0, area_y0, area_x1, margin + pitch * 2, 2, false);
      FreeLine upper, lower;
      upper.area = lower.area = area;
      const int right_x = width / 2 + char_px_;
      write_run(right_x + char_px_, base_of(0), rng_.range(2, 6), upper, p_.faults);
      write_run(margin + char_px_ / 2, base_of(1), 2, lower, false);
      // The groups sit on the third row, centred a quarter character above its baseline, and
      // follow no line.
      const int mid = base_of(2) - char_px_ / 4;
      print_group(kPrefectures, margin, mid, 0);
      print_group(kCities, right_x, mid, 0);
      // The left group must reach past the lower line's centre.
      f_.lines.push_back(lower);
      f_.lines.push_back(upper);
      break;
    }
  }
  if (p_.faults) {
    // Specks below the noise size anywhere in the writing; a stray stroke
    // below the writing areas; an excluded rectangle holding ink at the
    // right end of the first row.
    speck(width - margin * 4, base_of(lines - 1) - char_px_ / 2, f_.noise_size, true);
    // GroupBelow has its groups where the stray would go, so it gets none.
    if (layout != FreeLayout::GroupBelow) stray(width / 3, area_y1 + char_px_ / 2 + 4);
    // Only Plain and GroupInside get the excluded rectangle, two and a half characters from the
    // right edge across the first row.
    if (layout == FreeLayout::Plain || layout == FreeLayout::GroupInside)
      excluded(width - char_px_ * 5 / 2, base_of(0) - char_px_);
  }
  // Writing areas first, then marks, then excluded rectangles, so the 1-based area numbers in the
  // lines stay valid indexes.
  f_.regions = writing_;
  f_.regions.insert(f_.regions.end(), marks_.begin(), marks_.end());
  f_.regions.insert(f_.regions.end(), excluded_.begin(), excluded_.end());
  // f_ is moved out, so run gives a meaningful result only once per drawer.
  return std::move(f_);
}

// Address mode.

// Parts written after the block number: a building with its room, a room
// alone, or the household the mail is in care of. None holds a suffix
// that key search looks for.
constexpr const char32_t* kBuildings[] = {U"ハイツ", U"コーポ", U"ビル", U"マンション", U"荘", U"団地"};
// rest_text picks one of these as the care-of household, followed by 様方.
constexpr const char32_t* kHouseholds[] = {U"田中", U"佐藤", U"鈴木", U"高橋", U"伊藤", U"渡辺"};

// The neat writing of an address: glyphs on the baselines of their lines,
// each advancing by its rendered width and a fixed gap.
class AddressDrawer {
 public:
  // pitch_ is the line pitch, 90 pixels at 240 dpi.
  explicit AddressDrawer(const AddressPlan& p)
      : p_(p), rng_(p.seed), hand_(p.font), print_(Font::IpaGothic), pitch_(p.dpi * 90 / 240) {}
  FreeField run();

 private:
  // One step of the writing order: a handwritten character, or a printed group when c is 0; key
  // marks the written suffix that ends a name.
  struct Item {
    char32_t c = 0;       // a written glyph, or 0 for a printed group
    std::u32string marks; // the group's marks
    int line = 0;
    int name = -1;        // the name it belongs to, -1 for the rest
    bool key = false;
  };
  std::u32string rest_text();
  const AddressPlan& p_;
  Rng rng_;
  GlyphRenderer hand_;
  GlyphRenderer print_;
  int pitch_;
};

std::u32string AddressDrawer::rest_text() {
  // Formats a random number in [lo, hi] as ASCII digits widened to char32_t.
  auto number = [&](int lo, int hi) {
    std::u32string t;
    for (char c : std::to_string(rng_.range(lo, hi))) t += static_cast<char32_t>(c);
    return t;
  };
  std::u32string t = number(1, 9);
  t.append(U"-").append(number(1, 30));
  // Three endings: a building with a room number, a room alone, or a household in care of.
  switch (rng_.next() % 3) {
    case 0: t.append(kBuildings[rng_.next() % std::size(kBuildings)]).append(number(101, 509)).append(U"号室"); break;
    case 1: t.append(number(101, 509)).append(U"号室"); break;
    default: t.append(kHouseholds[rng_.next() % std::size(kHouseholds)]).append(U"様方"); break;
  }
  // If the handwriting font lacks any character, only the leading digits and hyphens are kept:
  // "3-12ハイツ205号室" falls back to "3-12".
  for (char32_t c : t)
    if (!hand_.has(c)) return t.substr(0, t.find_first_not_of(U"0123456789-"));
  return t;
}

FreeField AddressDrawer::run() {
  const std::vector<AddressPlace>& places = *p_.places;
  // chain grows at the front from the end place up to its prefecture, so it ends up in writing
  // order.
  std::vector<size_t> chain{p_.end};
  // A parent is a prefecture's number or its entry's position + 1; the two
  // agree where the prefectures come first, and a short list need not.
  auto parent_of = [&](const AddressPlace& p) {
    // Values below 48 are first tried as a prefecture number; when no prefecture has that id, or
    // the value is larger, it is read as a position plus one.
    if (p.parent < 48)
      for (size_t i = 0; i < places.size(); ++i)
        if (places[i].kind == 0 && places[i].id == p.parent) return i;
    return static_cast<size_t>(p.parent) - 1u;
  };
  while (places[chain.front()].kind != 0) {
    const size_t parent = parent_of(places[chain.front()]);
    // A parent outside the list, or a chain beyond eight places, ends the walk with an exception
    // instead of looping.
    if (parent >= places.size() || chain.size() > 8) throw std::invalid_argument("address: a parent outside the list");
    chain.insert(chain.begin(), parent);
  }
  // Dropping the prefecture always leaves at least one place.
  if (!p_.prefecture && chain.size() > 1) chain.erase(chain.begin());

  // The items in writing order, each place's name, then its suffix or its
  // group; lines break after places, as evenly as the places allow.
  const bool groups = p_.form == AddressForm::MarkGroups;
  const std::u32string rest = p_.rest ? rest_text() : U"";
  const int segments = static_cast<int>(chain.size()) + (rest.empty() ? 0 : 1);
  // Mark groups always use one line; otherwise the requested count is clamped to between 1 and the
  // number of segments.
  const int lines = groups ? 1 : std::clamp(p_.lines, 1, std::max(1, segments));
  std::vector<Item> items;
  for (size_t k = 0; k < chain.size(); ++k) {
    const int line = static_cast<int>(k) * lines / segments;
    for (char32_t c : places[chain[k]].name) items.push_back(Item{c, {}, line, static_cast<int>(k), false});
    const char32_t suffix = address_suffix(places[chain[k]]);
    if (!groups) {
      items.push_back(Item{suffix, {}, line, static_cast<int>(k), true});
      continue;
    }
    // Prefectures get the 都道府県 group, cities and districts 市区郡, wards, towns and villages 区町村.
    const std::u32string set = places[chain[k]].kind == 0 ? U"都道府県"
                               : (places[chain[k]].kind == 1 || places[chain[k]].kind == 3) ? U"市区郡"
                                                                                            : U"区町村";
    items.push_back(Item{0, set, line, static_cast<int>(k), false});
  }
  // The rest always goes on the last line and belongs to no name.
  for (char32_t c : rest) items.push_back(Item{c, {}, lines - 1, -1, false});

  // Render and place, then draw into an image of the written size.
  struct Placed {
    Bitmap ink;
    int x, y;
  };
  std::vector<std::vector<Placed>> parts(items.size());
  // Each line has its own pen, starting 10 pixels in.
  std::vector<int> pen(static_cast<size_t>(lines), 10);
  // At 240 dpi the gap is 14 pixels and the first baseline sits 60 pixels down.
  const int gap = p_.dpi * 14 / 240;
  int width = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    const int base = p_.dpi * 60 / 240 + it.line * pitch_;
    int& x = pen[static_cast<size_t>(it.line)];
    if (it.c != 0) {
      const Glyph g = hand_.render(it.c, 14.0, p_.dpi);
      // g.top is the ink's height above the baseline, so base - g.top is the bitmap's top row.
      parts[i].push_back(Placed{g.bitmap, x, base - g.top});
      x += g.bitmap.width() + gap;
    } else {
      // Marks are rendered at 8 points with a 4 pixel pad at 240 dpi.
      const int pad = std::max(3, p_.dpi / 60);
      for (char32_t m : it.marks) {
        const Glyph g = print_.render(m, 8.0, p_.dpi);
        parts[i].push_back(Placed{g.bitmap, x, base - g.top});
        x += g.bitmap.width() + pad;
      }
      x += gap;
    }
    width = std::max(width, x);
  }
  FreeField f;
  // The image is 40 pixels wider than the furthest pen and exactly one pitch per line tall.
  f.image = Bitmap(width + 40, lines * pitch_);
  f.dpi = p_.dpi;
  f.noise_size = std::max(1, 2 * p_.dpi / 240);
  // A single address writing area covers the whole image, so every line refers to area 1.
  f.regions.push_back(FreeRegion{{0, 0, 0, f.image.height() - 1, f.image.width() - 1, 0, f.image.width() - 1,
                                  f.image.height() - 1},
                                 2, 1});
  f.lines.resize(static_cast<size_t>(lines));
  for (FreeLine& l : f.lines) l.area = 1;
  for (size_t k = 0; k < chain.size(); ++k) {
    AddressName n;
    n.entry = chain[k];
    n.id = places[chain[k]].id;
    // key_code comes from the suffix even in the mark-group form, where the suffix is not written.
    n.key_code = internal_code(address_suffix(places[chain[k]]));
    f.names.push_back(n);
  }
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    InkBox all{0, 0, 0, 0};
    bool any = false;
    for (const Placed& pl : parts[i]) {
      const InkBox b = ink_box(pl.ink);
      // Bitmaps with no ink add nothing to the box.
      if (b.width <= 0) continue;
      for (int y = 0; y < pl.ink.height(); ++y)
        for (int x = 0; x < pl.ink.width(); ++x)
          if (pl.ink.get(x, y) && f.image.in(pl.x + x, pl.y + y)) f.image.set(pl.x + x, pl.y + y);
      const InkBox at{pl.x + b.x, pl.y + b.y, b.width, b.height};
      // The first inked part sets the box; later ones widen it to the union of both.
      if (!any) all = at;
      const int x1 = std::max(all.x + all.width, at.x + at.width), y1 = std::max(all.y + all.height, at.y + at.height);
      all.x = std::min(all.x, at.x), all.y = std::min(all.y, at.y);
      all.width = x1 - all.x, all.height = y1 - all.y;
      any = true;
    }
    if (it.c == 0) {
      FreeGroup g;
      for (char32_t m : it.marks) g.codes.push_back(internal_code(m));
      g.box = all;
      // A group follows the line it is printed on, counted from 1.
      g.follows = it.line + 1;
      // it.name is never -1 here, since groups are only made for places.
      f.names[static_cast<size_t>(it.name)].group = static_cast<int>(f.groups.size());
      f.groups.push_back(g);
      f.dropped.push_back(all);
      continue;
    }
    if (!any) continue;  // a blank the font draws no ink for
    FreeGlyph g;
    g.code = internal_code(it.c);
    g.box = all;
    // A written item has one part, so its mask is that bitmap trimmed to its ink.
    g.mask = crop(parts[i][0].ink, ink_box(parts[i][0].ink));
    const int index = static_cast<int>(f.glyphs.size());
    f.glyphs.push_back(std::move(g));
    f.lines[static_cast<size_t>(it.line)].glyphs.push_back(index);
    if (it.name < 0) f.rest.push_back(index);
    else if (it.key) f.names[static_cast<size_t>(it.name)].key = index;
    else f.names[static_cast<size_t>(it.name)].glyphs.push_back(index);
  }
  return f;
}

}  // namespace

char32_t address_suffix(const AddressPlace& p) {
  // Prefecture 1 takes 道, 13 takes 都, 26 and 27 take 府, every other number 県.
  if (p.kind == 0) return p.id == 1 ? U'道' : p.id == 13 ? U'都' : (p.id == 26 || p.id == 27) ? U'府' : U'県';
  constexpr char32_t kSuffixes[6] = {0, U'市', U'区', U'郡', U'町', U'村'};
  // Kinds past the table give 0; kind 0 has already returned above.
  return p.kind < 6 ? kSuffixes[p.kind] : 0;
}

std::vector<size_t> address_ends(const std::vector<AddressPlace>& places) {
  // parent[v] is set when a non-prefecture entry names v, a position plus one, as its parent; the
  // extra slot lets v equal the list size.
  std::vector<bool> parent(places.size() + 1, false);
  for (const AddressPlace& p : places)
    if (p.kind != 0 && p.parent <= places.size()) parent[p.parent] = true;
  std::vector<size_t> ends;
  for (size_t i = 0; i < places.size(); ++i)
    if (places[i].kind != 0 && places[i].kind != 3 && !parent[i + 1]) ends.push_back(i);
  return ends;
}

FreeField draw_address_field(const AddressPlan& plan) {
  if (plan.places == nullptr || plan.end >= plan.places->size())
    throw std::invalid_argument("address: no place to end with");
  AddressDrawer d(plan);
  return d.run();
}

uint16_t internal_code(char32_t c) {
  // A written ASCII character (a block number's digits and hyphens) is
  // read as its full-width form: two-byte codes are all a kanji field holds.
  if (c == U'-') c = U'－';
  else if (c > 0x20 && c < 0x7F) c += 0xFEE0;
  std::string utf8;
  if (c < 0x80) {
    utf8 = static_cast<char>(c);
  } else if (c < 0x800) {
    utf8 = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
  } else {
    utf8 = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
  }
  std::string sjis;
  // Only characters that become exactly two Shift_JIS bytes have a code; single-byte results and
  // failed conversions give 0.
  if (!plat::utf8_to_sjis(utf8, sjis) || sjis.size() != 2) return 0;
  const unsigned s1 = static_cast<uint8_t>(sjis[0]), s2 = static_cast<uint8_t>(sjis[1]);
  // Turns the Shift_JIS pair into JIS row and cell: bytes 0x88 0x9F give j1 = 0x18 * 2 = 0x30 and
  // j2 = 0x21, so the code is 0xB0A1.
  const unsigned base = s1 <= 0x9F ? 0x70 : 0xB0;
  unsigned j1, j2;
  if (s2 >= 0x9F) {
    j1 = (s1 - base) * 2;
    j2 = s2 - 0x7E;
  } else {
    j1 = (s1 - base) * 2 - 1;
    j2 = s2 - (s2 >= 0x80 ? 0x20 : 0x1F);
  }
  // Setting the high bit of both bytes turns the JIS X 0208 pair into the internal code.
  return static_cast<uint16_t>(((j1 | 0x80) << 8) | (j2 | 0x80));
}

FreeField draw_free_field(const FreePlan& plan) {
  Drawer d(plan);
  return d.run();
}

}  // namespace testkit
