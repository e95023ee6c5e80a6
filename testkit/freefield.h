// Free-pitch handwritten fields with their ground truth: one to three lines
// of handwriting at free pitch inside writing areas (quadrilaterals, slanted
// edges allowed), beside printed suffix-mark groups (都道府県, 市区郡, 区町村)
// and excluded rectangles holding ink, with faults planted on purpose.
//
//   testkit::FreePlan p;  p.seed = 7;  p.dpi = 300;    // fonts-kiloji by default
//   testkit::FreeField f = testkit::draw_free_field(p);
//   f.image.to_word_order();  f.lines[0].glyphs;  f.groups[0].follows;
//
// Every glyph is rendered from a handwriting font with jitter in size,
// slant, rotation and stroke width; the baseline wanders and the gaps vary.
// Planted: touching pairs and triples (overlapping by 1-3 dots), specks
// below and above the noise size, hyphens, a stray stroke outside the
// writing areas. Marks are drawn in a printed font (fonts-ipafont-gothic).
//
// The truth is what the line rebuilding is to give: a written line cut where
// a printed group stands inside it and at the border between writing areas,
// the lines in reading order, each group with the line it follows. The field
// also gives the records the control would build: the regions (writing areas
// in order, then mark areas, then excluded rectangles, page coordinates) and
// the groups. Deterministic for a plan. Part of `testkit_render`.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/bitdraw.h"
#include "testkit/fielddraw.h"
#include "testkit/glyph.h"

namespace testkit {

enum class FreeLayout {
  Random,        // one of the layouts below, by seed
  Plain,         // 1-3 lines in one writing area, no groups
  GroupInside,   // a group printed inside the first line (東京[都道府県]港区)
  GroupAtEnd,    // a group printed at the end of each written line
  TwoAreas,      // two writing areas along one text line
  GroupBelow,    // the writing, and a group on a line of its own below it
};

struct FreePlan {
  Font font = Font::Kiloji;   // tests; fonts-seto and fonts-klee for tuning
  int dpi = 240;              // 200, 240 or 300
  FreeLayout layout = FreeLayout::Random;
  uint32_t seed = 1;
  bool faults = true;         // touching glyphs, specks, hyphens, a stray stroke
  bool dots = true;           // with faults: middle dots (・) among the written characters
  std::u32string pool;        // the characters written; empty: a built-in pool of place-name kanji
};

// Corners in page pixels (the field image is the page here).
struct FreeQuad {
  int tl_x, tl_y, bl_x, bl_y, tr_x, tr_y, br_x, br_y;
};

struct FreeRegion {
  FreeQuad quad;
  uint16_t kind;     // 1 plain, 2 address (writing areas), 0x8000 marks, 0xFFFF excluded
  uint16_t subkind;
};

struct FreeGlyph {
  uint16_t code = 0;   // internal code: JIS X 0208 with the high bit on both bytes
  InkBox box;          // ink box, image pixels
  Bitmap mask;         // its own ink, at `box`
};

struct FreeLine {
  std::vector<int> glyphs;  // indexes into FreeField::glyphs, reading order
  int area = 0;             // 1-based index of its writing area in `regions`
};

struct FreeGroup {
  std::vector<uint16_t> codes;  // the printed marks' internal codes
  InkBox box;                   // page pixels
  int follows = 0;              // 1-based line the group follows, 0 none
};

// Address mode: an address written neatly, glyph by glyph on the
// baselines of its lines, from the municipalities of the postal data as the
// word list holds them.
//
//   std::vector<testkit::AddressPlace> places = ...;   // the word list, in order
//   testkit::AddressPlan a;  a.places = &places;
//   a.end = testkit::address_ends(places)[k];  a.lines = 2;
//   testkit::FreeField f = testkit::draw_address_field(a);
//   f.names[0].id;  f.glyphs[f.names[0].key].box;
//
// The address is the place `end` after its parents (the prefecture left out
// on request), then a block number and a building, room or care-of part.
// As lines, it is broken after a place into one to three free-pitch lines;
// in front of mark groups, each name is written without its suffix and a
// printed group holding the suffix follows it (都道府県 after a prefecture,
// 市区郡 after a city or district, 区町村 after a ward, town or village).
struct AddressPlace {
  uint16_t id = 0;       // its identifier in the word list
  uint16_t kind = 0;     // 0 prefecture, 1 city, 2 ward, 3 district, 4 town, 5 village
  uint16_t parent = 0;   // a prefecture's number, or the parent entry's position + 1
  std::u32string name;   // without its suffix
};

enum class AddressForm { Lines, MarkGroups };

struct AddressPlan {
  const std::vector<AddressPlace>* places = nullptr;
  size_t end = 0;             // entry of the last place written
  bool prefecture = true;     // write the prefecture
  AddressForm form = AddressForm::Lines;
  int lines = 1;              // Lines: how many lines (1-3, at most one a place)
  bool rest = true;           // the block number and building, room or care-of part
  Font font = Font::Kiloji;
  int dpi = 240;
  uint32_t seed = 1;
};

// One written place of an address field.
struct AddressName {
  size_t entry = 0;          // its position in the word list
  uint16_t id = 0;           // its identifier there
  std::vector<int> glyphs;   // the name without its suffix, indexes into FreeField::glyphs
  uint16_t key_code = 0;     // the suffix's internal code
  int key = -1;              // the suffix's glyph; -1 when a printed group gives it
  int group = -1;            // the printed group after it (mark groups), else -1
};

struct FreeField {
  Bitmap image;
  int dpi = 0;
  std::vector<FreeRegion> regions;
  std::vector<FreeGroup> groups;
  std::vector<FreeGlyph> glyphs;
  std::vector<FreeLine> lines;        // reading order
  std::vector<InkBox> dropped;        // ink that must not reach a line: small specks,
                                      // ink in excluded rectangles and mark areas, strays
  int noise_size = 0;                 // specks up to this many pixels (both sides) are noise
  std::vector<AddressName> names;     // address mode: the places, in writing order
  std::vector<int> rest;              // address mode: the glyphs after the last place
};

// Throws std::runtime_error when a font is missing.
FreeField draw_free_field(const FreePlan& plan);

// The suffix a place's kind gives it; a prefecture's comes from its number.
char32_t address_suffix(const AddressPlace& p);
// The places an address can end with, in list order: the municipalities
// that are no district and nobody's parent.
std::vector<size_t> address_ends(const std::vector<AddressPlace>& places);
// Throws std::invalid_argument for a plan without places or an end outside
// them, std::runtime_error when a font is missing.
FreeField draw_address_field(const AddressPlan& plan);

// The internal code of a character (0 when it has none); ASCII characters
// give their full-width forms' codes.
uint16_t internal_code(char32_t c);

}  // namespace testkit
