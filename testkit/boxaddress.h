// Boxed address fields with their ground truth, the way forms lay them out:
// prefecture boxes (category 0x400), municipality and town boxes (0x800),
// block-number boxes (0x80000) and rest boxes for the building or care-of
// part (0x100000), with seven postal-code boxes in a linked field.
//
//   testkit::AddressSource a{"1000001", "東京都千代田区千代田"};  // Shift-JIS
//   testkit::BoxedAddress f = testkit::boxed_address(a, 4, seed);
//   f.boxes[i].code;  f.boxes[i].category;  f.zip;
//
// The address comes from the postal data (the prefecture's name first); the
// generator adds a block number in one of three forms ("１－２－３",
// "３丁目４番５号", "１２番地") and a building or care-of part. Some forms
// have no prefecture part, some print 都 道 府 県 as an overmark group in
// which the writer marks one (the prefecture's own name then fills the
// prefecture boxes without its unit). Deterministic for a seed.
//
// draw_boxed_address draws such a field as a scanner sees it filled in: the
// kanji and kana of the boxes in fonts-kiloji, the postal digits in a
// handwriting font (fonts-humor-sans), each slanted and distorted a little,
// and the writer's heavy ring over the marked unit of an overmark group. The
// boxes, the overmark group's printed units and the hyphen between the
// postal boxes are printed in drop-out ink, so they are not drawn:
//
//   testkit::AddressDrawing d = testkit::draw_boxed_address(f, true, seed);
//   d.image;  d.boxes[i];  d.postal[k];  d.ink[i];
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/bitdraw.h"
#include "testkit/fielddraw.h"

namespace testkit {

struct AddressSource {
  std::string zip;      // seven ASCII digits
  std::string address;  // Shift-JIS: prefecture, municipality, town
};

inline constexpr uint32_t kBoxPrefecture = 0x400, kBoxMunicipality = 0x800, kBoxBlock = 0x80000,
                          kBoxRest = 0x100000;

enum class PrefectureForm { Boxed, None, Overmark };

struct AddressBox {
  uint16_t code = 0;      // Shift-JIS of the box's character (printed code for an overmark box)
  uint32_t category = 0;
  int group = 0;          // overmark group (1-based), 0 none
  bool marked = false;    // the overmark box the writer marked
};

struct BoxedAddress {
  std::vector<AddressBox> boxes;  // the main field, in reading order
  std::string zip;                // the postal-code boxes' digits
  std::string block, rest;        // Shift-JIS, as written
  PrefectureForm form = PrefectureForm::Boxed;
};

// The number of characters of the prefecture's name at the start of an
// address (3 or 4), or 0 when it starts with none of the forms of one.
int prefecture_length(const std::string& sjis_address);

// Lays out one address. `form` of -1 chooses the prefecture form by seed.
BoxedAddress boxed_address(const AddressSource& source, int form, uint32_t seed);

// A drawn boxed address at 240 dpi. The postal boxes come first, on a row
// of their own (a box's gap after the third box); then one row per part of the
// main field (prefecture with its overmark group, municipality and town,
// block number, rest), every box `box_size` pixels square.
struct AddressDrawing {
  static constexpr int kDpi = 240, kBoxSize = 80;
  Bitmap image;
  std::vector<InkBox> boxes;   // each main box, in the order of BoxedAddress::boxes
  std::vector<InkBox> ink;     // the ink drawn in each main box (width 0: none, as in an unmarked unit's)
  std::vector<InkBox> postal;  // the seven postal boxes
  std::vector<InkBox> postal_ink;
  std::vector<InkBox> rows;    // each row of main boxes: prefecture, municipality, block, rest (width 0: none)
};

// Draws `field`; `postal_written` false leaves the postal boxes empty.
// Throws std::runtime_error when a font is missing or lacks a character.
AddressDrawing draw_boxed_address(const BoxedAddress& field, bool postal_written, uint32_t seed);

// The code point of a two-byte Shift-JIS code (0 when it has none).
char32_t sjis_char(uint16_t sjis);

}  // namespace testkit
