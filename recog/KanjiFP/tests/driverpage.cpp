#include "recog/KanjiFP/tests/driverpage.h"

#include <algorithm>
#include <string>

#include "platform/text.h"

namespace loosehand::test {
namespace {

constexpr int kDpi = 240;
constexpr int kPitch = 70;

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
  if (u.size() != 3) return 0;
  return static_cast<char32_t>(((u[0] & 0x0F) << 12) | ((u[1] & 0x3F) << 6) | (u[2] & 0x3F));
}

}  // namespace

std::vector<uint16_t> k2_kanji(const DIC_LIST& dic, const testkit::GlyphRenderer& font, size_t n, uint32_t step) {
  std::vector<uint16_t> out;
  const auto* rows = reinterpret_cast<const CMP_CODETBL*>(dic.k2);
  for (uint32_t i = 0; rows != nullptr && i < dic.k2_count && out.size() < n; i += step) {
    const CMP_CODETBL& r = rows[i];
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

std::unique_ptr<gctest::FieldPage> free_page_lines(const std::vector<std::vector<uint16_t>>& lines,
                                                   const testkit::GlyphRenderer& font, uint32_t category) {
  size_t longest = 0, total = 0;
  for (const std::vector<uint16_t>& l : lines) longest = std::max(longest, l.size()), total += l.size();
  const int n = static_cast<int>(longest), rows = static_cast<int>(lines.size());
  if (rows == 0) return nullptr;
  // Lines kLineStep dots apart, each line's glyphs centred in its band.
  constexpr int kLineStep = 80;
  testkit::Bitmap image(40 + kPitch * n + 40, 150 + kLineStep * (rows - 1));
  for (int row = 0; row < rows; ++row) {
    const std::vector<uint16_t>& kanji = lines[static_cast<size_t>(row)];
    for (size_t i = 0; i < kanji.size(); ++i) {
      const testkit::Glyph g = font.render(jis_char(kanji[i]), 16, kDpi);
      const int x0 = 45 + kPitch * static_cast<int>(i) + (kPitch - 10 - g.bitmap.width()) / 2;
      const int y0 = 40 + kLineStep * row + (70 - g.bitmap.height()) / 2;
      for (int y = 0; y < g.bitmap.height(); ++y)
        for (int x = 0; x < g.bitmap.width(); ++x)
          if (g.bitmap.get(x, y) && image.in(x0 + x, y0 + y)) image.set(x0 + x, y0 + y);
    }
  }
  gctest::FieldRecordSpec spec;
  spec.attribute = "HAND_JPN";
  spec.rect_type = "FREE_HAND_JPN";
  // Free-pitch fields have room for more characters than are written.
  spec.columns = static_cast<int>(2 * total);
  spec.category = static_cast<uint16_t>(category & 0xFFFF);
  spec.category2 = static_cast<uint16_t>(category >> 16);
  spec.out_code = 'J';
  spec.threshold = 0;
  const uint16_t x0 = 40, x1 = static_cast<uint16_t>(40 + kPitch * n + 9), y0 = 35,
                 y1 = static_cast<uint16_t>(35 + kLineStep * rows - 1);
  spec.corners[0] = {x0, y0};
  spec.corners[1] = {x0, y1};
  spec.corners[2] = {x1, y0};
  spec.corners[3] = {x1, y1};
  std::unique_ptr<gctest::FieldPage> page;
  std::string why;
  if (!gctest::page_from_image(std::move(image), kDpi, {spec}, page, why)) return nullptr;
  return page;
}

}  // namespace loosehand::test
