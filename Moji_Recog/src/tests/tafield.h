// The records the printed ANK control builds for `typeanks_main` (FLDFMT,
// IMGDESC, the CCBs through setup_ccb with their spare positions, and the
// context filled the way the field driver's printed control fills it),
// made from a generated printed field, and the pattern dictionaries the
// tests read with.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/typeanks/typeanks.h"
#include "testkit/bitdraw.h"
#include "testkit/printfield.h"

namespace gctest {

struct TaCase {
  uint16_t spacing = 0;        // font selector: 0 (TB), 4 (TM), 0x1C
  uint16_t justification = 1;  // cutting flags bits 1-0
  uint16_t category = 0x1F;
  uint16_t strictness = 5;
  uint16_t ccb_category = 0;   // per-CCB category override when non-zero
  DIC_LIST* dic = nullptr;     // the recognition context the CCBs carry
};

struct TaField {
  testkit::PackedImage packed;
  FLDFMT field{};
  IMGDESC desc{};
  std::unique_ptr<CCB[]> ccbs;
  int total = 0;  // CCBs, spares included
  std::vector<int16_t> skew;
  uint8_t categories[256] = {};
  glyphcore::TYPEANKS_CTX ctx{};
  uint32_t run() { return glyphcore::typeanks_main(&ctx); }
  // The body's CCB of a 1-based position (spares before it).
  CCB& at(int index) { return ccbs[static_cast<size_t>(index)]; }
};

// The records for a field image of `positions` positions.
std::unique_ptr<TaField> make_ta_field(const testkit::Bitmap& image, int x_start, int x_end, int centre_row,
                                       const std::vector<int16_t>& skew, int positions,
                                       const std::vector<uint8_t>& dictionary, const TaCase& c, int dpi);
inline std::unique_ptr<TaField> make_ta_field(const testkit::PrintedField& f, int positions,
                                              const std::vector<uint8_t>& dictionary, const TaCase& c, int dpi) {
  return make_ta_field(f.image, f.x_start, f.x_end, f.centre_row, f.skew_table(), positions, dictionary, c, dpi);
}

// The builder's pattern dictionaries' payloads (made once per process).
const std::vector<uint8_t>& tb_payload(int dpi);
const std::vector<uint8_t>& tm_payload(int dpi);

// The print style of a dictionary's fonts at a resolution.
testkit::PrintStyle tb_style(int dpi);
testkit::PrintStyle tm_style(int dpi);

}  // namespace gctest
