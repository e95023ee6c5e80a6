// The address mode of the free-pitch field generator on a small word list:
// the places it writes follow the list's parents, each written glyph's mask
// is the ink at its box, the suffix glyphs carry the codes their kinds give,
// and printed groups take the suffixes' place in front of mark groups.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "testkit/freefield.h"

namespace {

using testkit::AddressForm;
using testkit::AddressPlace;
using testkit::AddressPlan;
using testkit::FreeField;

// Hokkaido and Tokyo with a designated city's ward, a special ward, a
// district's town and a city; identifiers above 48 as the word list gives
// them, parents by prefecture number or position + 1.
const std::vector<AddressPlace> kPlaces = {
    {1, 0, 0, U"北海"},    // 0
    {13, 0, 0, U"東京"},   // 1
    {49, 1, 1, U"札幌"},   // 2: city of Hokkaido
    {50, 1, 13, U"青梅"},  // 3: city of Tokyo, nobody's parent
    {51, 2, 3, U"中央"},   // 4: ward of entry 2 (Sapporo)
    {52, 2, 13, U"港"},    // 5: special ward of Tokyo
    {53, 3, 1, U"上川"},   // 6: district of Hokkaido
    {54, 4, 7, U"東川"},   // 7: town of entry 6
};

bool same_ink_at(const FreeField& f, const testkit::FreeGlyph& g) {
  if (g.mask.width() != g.box.width || g.mask.height() != g.box.height) return false;
  for (int y = 0; y < g.box.height; ++y)
    for (int x = 0; x < g.box.width; ++x)
      if (g.mask.get(x, y) && !f.image.get(g.box.x + x, g.box.y + y)) return false;
  return true;
}

TEST(AddressField, TheEndsAreTheMunicipalitiesNobodyHangsUnder) {
  EXPECT_EQ(testkit::address_ends(kPlaces), (std::vector<size_t>{3, 4, 5, 7}));
  const char32_t want[] = {U'道', U'都', U'市', U'市', U'区', U'区', U'郡', U'町'};
  for (size_t i = 0; i < kPlaces.size(); ++i)
    EXPECT_EQ(testkit::address_suffix(kPlaces[i]), want[i]) << i;
}

TEST(AddressField, WrittenLinesCarryEachPlaceWithItsIdentifierAndKeyGlyph) {
  struct Case {
    size_t end;
    bool prefecture;
    int lines;
    std::vector<uint16_t> ids;
    int lines_made;
  };
  const Case cases[] = {
      {4, true, 1, {1, 49, 51}, 1}, {4, false, 1, {49, 51}, 1}, {7, true, 3, {1, 53, 54}, 3},
      {5, true, 2, {13, 52}, 2},    {3, false, 3, {50}, 2},  // one place and the rest: two lines at
                                                             // most
  };
  for (const Case& c : cases) {
    for (int dpi : {200, 300}) {
      AddressPlan a;
      a.places = &kPlaces;
      a.end = c.end;
      a.prefecture = c.prefecture;
      a.lines = c.lines;
      a.dpi = dpi;
      a.seed = static_cast<uint32_t>(c.end * 7 + c.lines);
      const FreeField f = testkit::draw_address_field(a);
      SCOPED_TRACE(testing::Message() << "end " << c.end << " lines " << c.lines << " dpi " << dpi);
      ASSERT_EQ(f.names.size(), c.ids.size());
      ASSERT_EQ(static_cast<int>(f.lines.size()), c.lines_made);
      EXPECT_TRUE(f.groups.empty());
      EXPECT_FALSE(f.rest.empty());
      int previous_line = 0, previous_x = -1;
      for (size_t j = 0; j < c.ids.size(); ++j) {
        const testkit::AddressName& n = f.names[j];
        EXPECT_EQ(n.id, c.ids[j]);
        EXPECT_EQ(n.id, kPlaces[n.entry].id);
        ASSERT_GE(n.key, 0);
        EXPECT_EQ(n.group, -1);
        EXPECT_EQ(f.glyphs[static_cast<size_t>(n.key)].code,
                  testkit::internal_code(testkit::address_suffix(kPlaces[n.entry])));
        EXPECT_EQ(n.key_code, f.glyphs[static_cast<size_t>(n.key)].code);
        EXPECT_EQ(n.glyphs.size(), kPlaces[n.entry].name.size());
        // The name's glyphs and then its key, in writing order on one line.
        std::vector<int> order = n.glyphs;
        order.push_back(n.key);
        int line = -1;
        for (size_t l = 0; l < f.lines.size(); ++l)
          for (int g : f.lines[l].glyphs)
            if (g == n.key) line = static_cast<int>(l);
        ASSERT_GE(line, previous_line);
        if (line > previous_line) previous_x = -1;
        for (int g : order) {
          const testkit::FreeGlyph& glyph = f.glyphs[static_cast<size_t>(g)];
          EXPECT_TRUE(same_ink_at(f, glyph)) << "glyph " << g;
          EXPECT_GT(glyph.box.x, previous_x) << "glyph " << g;
          previous_x = glyph.box.x;
        }
        previous_line = line;
      }
      // Every written glyph belongs to one line, in reading order.
      size_t on_lines = 0;
      for (const testkit::FreeLine& l : f.lines) on_lines += l.glyphs.size();
      EXPECT_EQ(on_lines, f.glyphs.size());
    }
  }
}

TEST(AddressField, MarkGroupsStandForTheSuffixes) {
  AddressPlan a;
  a.places = &kPlaces;
  a.end = 7;
  a.form = AddressForm::MarkGroups;
  a.rest = false;
  const FreeField f = testkit::draw_address_field(a);
  ASSERT_EQ(f.names.size(), 3u);
  ASSERT_EQ(f.groups.size(), 3u);
  EXPECT_TRUE(f.rest.empty());
  const std::u32string sets[3] = {U"都道府県", U"市区郡", U"区町村"};
  int previous_right = -1;
  for (size_t j = 0; j < 3; ++j) {
    const testkit::AddressName& n = f.names[j];
    EXPECT_EQ(n.key, -1);
    ASSERT_EQ(n.group, static_cast<int>(j));
    EXPECT_EQ(n.key_code, testkit::internal_code(testkit::address_suffix(kPlaces[n.entry])));
    const testkit::FreeGroup& g = f.groups[j];
    std::vector<uint16_t> codes;
    for (char32_t c : sets[j]) codes.push_back(testkit::internal_code(c));
    EXPECT_EQ(g.codes, codes);
    // The group follows its name and holds ink; the name is written alone.
    const testkit::FreeGlyph& last = f.glyphs[static_cast<size_t>(n.glyphs.back())];
    EXPECT_GT(g.box.x, last.box.x + last.box.width - 1);
    EXPECT_GT(f.glyphs[static_cast<size_t>(n.glyphs.front())].box.x, previous_right);
    previous_right = g.box.x + g.box.width - 1;
    bool ink = false;
    for (int y = g.box.y; y < g.box.y + g.box.height && !ink; ++y)
      for (int x = g.box.x; x < g.box.x + g.box.width && !ink; ++x) ink = f.image.get(x, y);
    EXPECT_TRUE(ink);
  }
  EXPECT_EQ(f.glyphs.size(),
            kPlaces[0].name.size() + kPlaces[6].name.size() + kPlaces[7].name.size());
}

TEST(AddressField, APlanWithoutItsPlaceIsRefused) {
  AddressPlan a;
  EXPECT_THROW(testkit::draw_address_field(a), std::invalid_argument);
  a.places = &kPlaces;
  a.end = kPlaces.size();
  EXPECT_THROW(testkit::draw_address_field(a), std::invalid_argument);
  const std::vector<AddressPlace> broken = {
      {49, 1, 9, U"札幌"}};  // its parent lies outside the list
  a.places = &broken;
  a.end = 0;
  EXPECT_THROW(testkit::draw_address_field(a), std::invalid_argument);
}

}  // namespace
