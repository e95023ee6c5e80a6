/*
 * Draws an NW-7 symbol. Every character is first checked against the table. The bar edges are then
 * laid out in millimetres and filled as rectangles on an unturned sheet, with wiped bands and
 * random specks applied after. Finally the sheet is turned by the skew. nw7_pattern packs the same
 * table into bits for callers that want the expected pattern.
 */
#include "testkit/nw7.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace testkit {
namespace {

// The symbology's table as element widths: n narrow, w wide.
struct Entry {
  char c;
  const char* elements;
};
// Each string holds seven elements that alternate bar and space, beginning with a bar.
constexpr Entry kTable[] = {
    {'0', "nnnnnww"}, {'1', "nnnnwwn"}, {'2', "nnnwnnw"}, {'3', "wwnnnnn"}, {'4', "nnwnnwn"},
    {'5', "wnnnnwn"}, {'6', "nwnnnnw"}, {'7', "nwnnwnn"}, {'8', "nwwnnnn"}, {'9', "wnnwnnn"},
    {'-', "nnnwwnn"}, {'$', "nnwwnnn"}, {':', "wnnnwnw"}, {'/', "wnwnnnw"}, {'.', "wnwnwnn"},
    {'+', "nnwnwnw"}, {'A', "nnwwnwn"}, {'B', "nwnwnnw"}, {'C', "nnnwnww"}, {'D', "nnnwwwn"}};

const char* elements_of(char c) {
  for (const Entry& e : kTable)
    if (e.c == c) return e.elements;
  // nullptr marks a character the table lacks; draw_nw7 and nw7_pattern both test for it.
  return nullptr;
}

}  // namespace

bool nw7_pattern(char c, uint8_t& pattern) {
  const char* e = elements_of(c);
  if (e == nullptr) return false;
  pattern = 0;
  // Shifting left puts the first element in bit 6: '0', "nnnnnww", gives 0b0000011 = 3.
  for (int i = 0; i < 7; ++i) pattern = static_cast<uint8_t>((pattern << 1) | (e[i] == 'w' ? 1 : 0));
  return true;
}

Nw7Symbol draw_nw7(const Nw7Spec& s) {
  Nw7Symbol out;
  // One unknown character returns a symbol with ok false and an empty page.
  for (char c : s.text)
    if (elements_of(c) == nullptr) return out;
  const double mm = s.dpi / 25.4;
  // A gap of zero or less means one narrow element.
  const double gap = s.gap > 0 ? s.gap : s.narrow;
  // The bars' edges along the symbol, in mm from its left end.
  std::vector<std::pair<double, double>> bars;
  double x = s.quiet;
  for (size_t k = 0; k < s.text.size(); ++k) {
    const char* e = elements_of(s.text[k]);
    for (int i = 0; i < 7; ++i) {
      const double w = e[i] == 'w' ? s.narrow * s.ratio : s.narrow;
      // Even indexes are bars and get recorded; spaces only advance x.
      if (i % 2 == 0) bars.push_back({x, x + w});
      x += w;
    }
    // No gap follows the last character; only the quiet zone does.
    if (k + 1 < s.text.size()) x += gap;
  }
  const double width_mm = x + s.quiet;
  const double height_mm = s.bar_height + 2 * s.margin;
  const double pad = 3.0;
  const int sw = static_cast<int>(std::lround((width_mm + 2 * pad) * mm));
  const int sh = static_cast<int>(std::lround((height_mm + 2 * pad) * mm));
  Bitmap sheet(sw, sh);
  const int y0 = static_cast<int>(std::lround((pad + s.margin) * mm));
  const int y1 = static_cast<int>(std::lround((pad + s.margin + s.bar_height) * mm)) - 1;
  for (const auto& [a, b] : bars) {
    const int x0 = static_cast<int>(std::lround((pad + a) * mm));
    // Growth moves each bar's right edge by whole dots, which narrows the following space by as
    // much; the max keeps every bar at least one column wide.
    int x1 = static_cast<int>(std::lround((pad + b) * mm)) - 1 + s.growth;
    x1 = std::max(x1, x0);
    sheet.fill_rect(x0, y0, x1, y1);
  }
  for (const auto& [from, height] : s.wiped) {
    const int a = y0 + static_cast<int>(std::lround(from * mm));
    const int b = a + static_cast<int>(std::lround(height * mm)) - 1;
    // A wiped band clears the whole width, quiet zones included.
    sheet.fill_rect(0, a, sw - 1, b, false);
  }
  std::mt19937 rng(s.seed);
  const int fx0 = static_cast<int>(std::lround(pad * mm)), fy0 = static_cast<int>(std::lround(pad * mm));
  const int fw = static_cast<int>(std::lround(width_mm * mm)), fh = static_cast<int>(std::lround(height_mm * mm));
  // Specks fall inside the field, not the pad; the two draws each add 0 or 1, giving 1x1 up to 2x2
  // specks.
  std::uniform_int_distribution<int> ux(0, std::max(fw - 1, 0)), uy(0, std::max(fh - 1, 0)), two(0, 1);
  for (int i = 0; i < s.specks; ++i) {
    const int sx = fx0 + ux(rng), sy = fy0 + uy(rng);
    sheet.fill_rect(sx, sy, sx + two(rng), sy + two(rng));
  }

  const CentreTurn turn_page(sw, sh, s.skew_degrees);
  out.page = turn_page.page_of(sheet);
  auto turn = [&](double xmm, double ymm) {
    Nw7Symbol::Point p;
    turn_page.place(xmm * mm, ymm * mm, p.x, p.y);
    return p;
  };
  out.corners[0] = turn(pad, pad);
  out.corners[1] = turn(pad, pad + height_mm);
  out.corners[2] = turn(pad + width_mm, pad);
  out.corners[3] = turn(pad + width_mm, pad + height_mm);
  // ok is set only here, once all characters were found.
  out.ok = true;
  return out;
}

}  // namespace testkit
