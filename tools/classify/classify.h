// Classifying single character images against an opened recognition
// context, the way a field of one character is read: the image is drawn
// into a field image at a resolution and character height, given a CCB by
// setup_ccb with the field's kind and category, and read by tagen_rcg and
// its decision.
//
//   classify::Options o;  o.kind = classify::kHandwrittenAnk;  o.dpi = 240;
//   classify::Reading r = classify::read_character(context, image, o);
//   r.candidates[0].text;  r.rejected;
//
// Part of quorrel-classify; links GLYPHCORE's static build, as its tests do.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Moji_Recog/src/fldfmt.h"
#include "testkit/bitdraw.h"
#include "tools/dicdata/image.h"

namespace classify {

// Field kinds (FLDFMT +6).
inline constexpr uint8_t kPrintedAnk = 0x60;
inline constexpr uint8_t kHandwrittenAnk = 0xA0;
inline constexpr uint8_t kKanji = 0x90;

struct Options {
  uint8_t kind = kHandwrittenAnk;
  uint16_t category = 0;      // 0: every category of the kind (see default_category)
  uint16_t category2 = 0;     // kanji: the high half of the category
  int dpi = 240;
  double height_mm = 6.0;     // the image's full height on the form
  uint16_t strictness = 0;
  size_t candidates = 5;      // how many raw candidates a reading keeps
};

// Every category bit a kind's fields may ask for.
uint16_t default_category(uint8_t kind);

struct Candidate {
  uint16_t code = 0;      // the class's code: one-byte JIS X 0201 for ANK kinds, Shift-JIS else
  std::string text;       // the code as UTF-8
  float distance = 0;
};

struct Reading {
  uint32_t status = 0;    // tagen_rcg's answer (0 = read)
  bool empty = false;     // the image held no ink at this size
  bool rejected = true;
  uint16_t decided = 0;   // the decided first code (same coding as Candidate::code), 0 when none
  std::string decided_text;
  std::vector<Candidate> candidates;  // raw candidates, best first
};

// The field image of one character: the ink image scaled to the character
// height at the resolution (black where the ink reaches half), with a
// quarter of the height of white around it. Also its ink box.
struct CharacterField {
  testkit::Bitmap bitmap;
  testkit::PackedImage packed;
  IMGDESC image{};
  FLDFMT field{};
  std::vector<CCB> ccbs;  // the character's CCB and the spare ones setup_ccb asks for
};
// Builds the field and its CCB (through setup_ccb); false when the image
// has no ink at this size.
bool make_field(const dicdata::InkImage& ink, const Options& o, DIC_LIST* context, CharacterField& out);

// Reads one character image.
Reading read_character(DIC_LIST* context, const dicdata::InkImage& ink, const Options& o);

// The code of a class-table row as Candidate::code and its UTF-8 text.
uint16_t row_code(uint8_t kind, const CMP_CODETBL& row);
std::string code_text(uint16_t code);

}  // namespace classify
