// Test and benchmark support for fields read through the recognition
// library's field driver: kanji of a built set's class table that the
// handwriting font has, and a page with one free-pitch handwritten-kanji
// field of them, written at free pitch on one or more lines.
//
//   auto kanji = k2_kanji(*set.dic(), font, 5, 97);
//   auto page = free_page(kanji, font, 0x8100);   // a name field
//   field_rcg_cntl(page->list.data(), set.dic(), page->ccbs.get(), ...);
//
//   FreeGroupPage g;   // an address with a printed 都 道 府 県 group after its prefecture's name
//   free_page_with_group({name_and_rest}, font, 0x8800, 2, {to, dou, fu, ken}, 0, g);
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/tests/fieldpage.h"
#include "Moji_Recog/src/tests/overmarkpage.h"
#include "testkit/glyph.h"

namespace loosehand::test {

// Up to n kanji of the set's K2 that the font has, taken every `step` rows.
std::vector<uint16_t> k2_kanji(const DIC_LIST& dic, const testkit::GlyphRenderer& font, size_t n, uint32_t step);
// Every code of the set's K2 (kanji, kana, digits, symbols) that the font has.
std::set<uint16_t> k2_drawable(const DIC_LIST& dic, const testkit::GlyphRenderer& font);
// The page of one free-pitch field of the kanji with the given category
// (room for twice as many characters); null when the page cannot be made.
std::unique_ptr<gctest::FieldPage> free_page(const std::vector<uint16_t>& kanji, const testkit::GlyphRenderer& font,
                                             uint32_t category);
// The same with the kanji on lines one under another, each line's first
// character at the field's left.
std::unique_ptr<gctest::FieldPage> free_page_lines(const std::vector<std::vector<uint16_t>>& lines,
                                                   const testkit::GlyphRenderer& font, uint32_t category);

// A free-pitch address whose first line has a printed overmark group after
// its first `after` characters: the group's units, printed in drop-out ink,
// take one character's room each, and the writer rings unit `marked` (-1:
// none). The page holds the free-pitch field (field 0), then a one-box field
// per unit (`units`), chained after it and read by the mark library.
struct FreeGroupPage {
  std::unique_ptr<gctest::FieldPage> page;
  std::unique_ptr<gctest::OvermarkGroup> marks;
  std::vector<size_t> units;
};
// `printed` holds the units' internal codes (at most four); false when the
// page cannot be made.
bool free_page_with_group(const std::vector<std::vector<uint16_t>>& lines, const testkit::GlyphRenderer& font,
                          uint32_t category, size_t after, const std::vector<uint16_t>& printed, int marked,
                          FreeGroupPage& out);

}  // namespace loosehand::test
