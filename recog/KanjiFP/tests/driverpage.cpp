#include "recog/KanjiFP/tests/driverpage.h"

#include <algorithm>
#include <functional>
#include <string>

#include "platform/text.h"
#include "testkit/markdraw.h"

namespace loosehand::test {
namespace {

constexpr int kDpi = 240;
constexpr int kPitch = 70;

// For example, 0x3021 becomes 0x889F: the even row adds 0x7E to 0x21, and the lead byte is 0x31/2
// + 0x70.
uint16_t jis_to_sjis(uint16_t jis) {
  unsigned hi = (jis >> 8) & 0x7F, lo = jis & 0x7F;
  if (hi & 1) lo += lo < 0x60 ? 0x1F : 0x20;
  else lo += 0x7E;
  hi = (hi + 1) / 2 + (hi <= 0x5E ? 0x70 : 0xB0);
  return static_cast<uint16_t>((hi << 8) | lo);
}

char32_t jis_char(uint16_t jis) {
  const uint16_t s = jis_to_sjis(jis);
  const char bytes[2] = {static_cast<char>(s >> 8), static_cast<char>(s & 0xFF)};
  const std::string u = plat::sjis_to_utf8(std::string_view(bytes, 2));
  // Only a three-byte UTF-8 result is taken, and the code point is built from its 4 + 6 + 6 bits;
  // any other length, including a failed conversion, gives 0.
  if (u.size() != 3) return 0;
  return static_cast<char32_t>(((u[0] & 0x0F) << 12) | ((u[1] & 0x3F) << 6) | (u[2] & 0x3F));
}

}  // namespace

std::vector<uint16_t> k2_kanji(const DIC_LIST& dic, const testkit::GlyphRenderer& font, size_t n, uint32_t step) {
  std::vector<uint16_t> out;
  const auto* rows = reinterpret_cast<const CMP_CODETBL*>(dic.k2);
  // Visits rows 0, step, 2*step and so on, so a short table or many skipped rows can return fewer
  // than n codes; a null table returns none.
  for (uint32_t i = 0; rows != nullptr && i < dic.k2_count && out.size() < n; i += step) {
    const CMP_CODETBL& r = rows[i];
    // Rows with either flag bit of 0xA0000000 set, or a code below 0xB0A1, are skipped.
    if ((r.flags & 0xA0000000u) != 0 || r.jis < 0xB0A1) continue;
    const char32_t u = jis_char(r.jis);
    if (u == 0 || !font.has(u) || std::find(out.begin(), out.end(), r.jis) != out.end()) continue;
    out.push_back(r.jis);
  }
  return out;
}

std::set<uint16_t> k2_drawable(const DIC_LIST& dic, const testkit::GlyphRenderer& font) {
  std::set<uint16_t> out;
  const auto* rows = reinterpret_cast<const CMP_CODETBL*>(dic.k2);
  // Every row is checked, with no flag or range filter; the set drops duplicates.
  for (uint32_t i = 0; rows != nullptr && i < dic.k2_count; ++i) {
    const char32_t u = jis_char(rows[i].jis);
    if (u != 0 && font.has(u)) out.insert(rows[i].jis);
  }
  return out;
}

std::unique_ptr<gctest::FieldPage> free_page(const std::vector<uint16_t>& kanji, const testkit::GlyphRenderer& font,
                                             uint32_t category) {
  return free_page_lines({kanji}, font, category);
}

namespace {

constexpr int kLineStep = 80;  // lines this many dots apart, each line's glyphs centred in its band

// The cell of slot `slot` of line `row`: kPitch wide, the line's band high.
testkit::InkBox cell(int row, int slot) { return {40 + kPitch * slot, 35 + kLineStep * row, kPitch, kLineStep}; }

// The page of the lines with `gap` empty slots after the first `after`
// characters of the first line (none when `gap` is 0): one free-pitch
// field over all of it, then a one-slot field per slot of the gap.
std::unique_ptr<gctest::FieldPage> lines_page(const std::vector<std::vector<uint16_t>>& lines,
                                              const testkit::GlyphRenderer& font, uint32_t category, size_t after,
                                              int gap, const std::function<void(testkit::Bitmap&)>& more_ink) {
  size_t longest = 0, total = 0;
  for (size_t row = 0; row < lines.size(); ++row) {
    // The gap adds slots to the first line's width only, while `total` counts only the characters
    // actually written.
    const size_t slots = lines[row].size() + (row == 0 ? static_cast<size_t>(gap) : 0);
    longest = std::max(longest, slots), total += lines[row].size();
  }
  const int n = static_cast<int>(longest), rows = static_cast<int>(lines.size());
  if (rows == 0) return nullptr;
  // Margins of 40 dots flank the slots: three lines of at most five slots give 430 by 310.
  testkit::Bitmap image(40 + kPitch * n + 40, 150 + kLineStep * (rows - 1));
  for (int row = 0; row < rows; ++row) {
    const std::vector<uint16_t>& kanji = lines[static_cast<size_t>(row)];
    for (size_t i = 0; i < kanji.size(); ++i) {
      // In the first line, characters from index `after` on move right by `gap` slots: with after
      // 2 and gap 4, character 2 lands in slot 6.
      const int slot = static_cast<int>(i) + (row == 0 && i >= after ? gap : 0);
      const testkit::Glyph g = font.render(jis_char(kanji[i]), 16, kDpi);
      // The glyph is centred in the slot's first 60 dots after a 5-dot inset: a glyph 40 wide in
      // slot 1 starts at x 125.
      const int x0 = 45 + kPitch * slot + (kPitch - 10 - g.bitmap.width()) / 2;
      const int y0 = 40 + kLineStep * row + (70 - g.bitmap.height()) / 2;
      for (int y = 0; y < g.bitmap.height(); ++y)
        for (int x = 0; x < g.bitmap.width(); ++x)
          if (g.bitmap.get(x, y) && image.in(x0 + x, y0 + y)) image.set(x0 + x, y0 + y);
    }
  }
  // Extra ink goes on after the glyphs and before the page is built.
  if (more_ink) more_ink(image);
  // Corners are stored in the order (x0,y0), (x0,y1), (x1,y0), (x1,y1), cut to 16 bits.
  const auto corners = [](gctest::FieldRecordSpec& spec, int x0, int y0, int x1, int y1) {
    spec.corners[0] = {static_cast<uint16_t>(x0), static_cast<uint16_t>(y0)};
    spec.corners[1] = {static_cast<uint16_t>(x0), static_cast<uint16_t>(y1)};
    spec.corners[2] = {static_cast<uint16_t>(x1), static_cast<uint16_t>(y0)};
    spec.corners[3] = {static_cast<uint16_t>(x1), static_cast<uint16_t>(y1)};
  };
  gctest::FieldRecordSpec spec;
  spec.attribute = "HAND_JPN";
  spec.rect_type = "FREE_HAND_JPN";
  // Free-pitch fields have room for more characters than are written.
  spec.columns = static_cast<int>(2 * total);
  // The low half of `category` goes to `category`, the high half to `category2`.
  spec.category = static_cast<uint16_t>(category & 0xFFFF);
  spec.category2 = static_cast<uint16_t>(category >> 16);
  spec.out_code = 'J';
  spec.threshold = 0;
  // One line of five slots gives the corners (40,35) to (399,114).
  corners(spec, 40, 35, 40 + kPitch * n + 9, 35 + kLineStep * rows - 1);
  std::vector<gctest::FieldRecordSpec> specs{spec};
  // Each gap slot gets a one-column copy of the main spec, placed after it, so its record index is
  // k + 1.
  for (int k = 0; k < gap; ++k) {
    gctest::FieldRecordSpec unit = spec;
    unit.rect_type = "FIX_HAND_JPN";
    unit.columns = 1;
    const testkit::InkBox c = cell(0, static_cast<int>(after) + k);
    corners(unit, c.x, c.y, c.x + c.width - 1, c.y + c.height - 1);
    specs.push_back(unit);
  }
  std::unique_ptr<gctest::FieldPage> page;
  std::string why;
  // On failure the reason in `why` is dropped and null is returned.
  if (!gctest::page_from_image(std::move(image), kDpi, specs, page, why)) return nullptr;
  return page;
}

}  // namespace

std::unique_ptr<gctest::FieldPage> free_page_lines(const std::vector<std::vector<uint16_t>>& lines,
                                                   const testkit::GlyphRenderer& font, uint32_t category) {
  return lines_page(lines, font, category, 0, 0, nullptr);
}

bool free_page_with_group(const std::vector<std::vector<uint16_t>>& lines, const testkit::GlyphRenderer& font,
                          uint32_t category, size_t after, const std::vector<uint16_t>& printed, int marked,
                          FreeGroupPage& out) {
  // Printed codes beyond `OvermarkGroup::kUnits` get no unit.
  const int units = static_cast<int>(std::min(printed.size(), gctest::OvermarkGroup::kUnits));
  if (lines.empty() || after > lines[0].size()) return false;
  // The units are printed in drop-out ink: only the writer's ring shows.
  out.page = lines_page(lines, font, category, after, units, [&](testkit::Bitmap& image) {
    // A `marked` value outside 0 to units-1, such as -1, draws no ring; the ring is inset 5 dots
    // at the top and bottom of the cell.
    if (marked >= 0 && marked < units) {
      const testkit::InkBox c = cell(0, static_cast<int>(after) + marked);
      testkit::draw_marker_ring(image, testkit::MarkBox{c.x, c.y + 5, c.width, c.height - 10});
    }
  });
  if (out.page == nullptr) return false;
  std::vector<std::unique_ptr<FLDFMT>>& r = out.page->records;
  // The main field, then the group's units, chained as the form chains them.
  for (size_t k = 0; k + 1 < r.size(); ++k) r[k]->next = r[k + 1].get();
  out.units.clear();
  // Record indices 1 to `units` follow the order in which `lines_page` appended the unit specs.
  for (int k = 0; k < units; ++k) out.units.push_back(static_cast<size_t>(k) + 1);
  out.marks = std::make_unique<gctest::OvermarkGroup>();
  gctest::attach_overmark_group(*out.page, out.units, printed, *out.marks);
  return true;
}

}  // namespace loosehand::test
