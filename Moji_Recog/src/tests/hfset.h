// The records the field driver builds for the handwritten cutter (FLDFMT,
// IMGDESC, the CCBs through setup_ccb, the request, geometry and image
// record), made from a generated field, and the checks the segmentation
// tests share.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/hfld/hfld.h"
#include "testkit/bitdraw.h"
#include "testkit/handfield.h"

namespace gctest {

struct HfCase {
  uint16_t kind = 0xA0;        // FLDFMT kind byte: handwritten ANK
  uint16_t categories = 0x04;  // numerals
  bool free_mode = false;
  uint16_t flags = 0;          // request flags (bit 5: touching separation)
  uint16_t search_mode = 0;
  uint16_t max_shift = 30;
  uint16_t extra_mode = 0;     // more mode bits
};

// Everything one call of hf_main needs. The CCB array is allocated with
// exactly the field's positions, so a write past the last CCB is caught by
// AddressSanitizer.
struct HfSetup {
  testkit::PackedImage packed;
  int image_width = 0;
  FLDFMT field{};
  IMGDESC desc{};
  std::unique_ptr<CCB[]> ccbs;
  int count = 0;
  std::vector<int16_t> skew;
  HF_GEOMETRY geom{};
  HF_IMAGE image{};
  HF_REQUEST request{};
  HF_RESULT result{};

  uint32_t run();
  // The character boxes (+64) of the CCBs that hold one.
  std::vector<testkit::InkBox> boxes() const;
  // Writes the field with the found boxes drawn around the ink (a PNG in
  // the test's working folder) for a person to look at.
  void write_png(const std::string& name) const;
};

// FLDFMT +16 bit 7: a printed-ANK field cut by the handwritten cutter.
inline constexpr uint16_t kCutByHandCutter = 0x0080;

// The field's CCBs as per-field recognition builds them (setup_ccb mode 0)
// for the handwritten cutter: exactly the field's positions, the last one
// marked. Printed ANK gets its hand-cutter flag first, as the driver sends
// it; a field that would get extra positions aborts, since `ccbs` is sized
// to the positions.
uint32_t build_ccbs(CCB* ccbs, FLDFMT& field);

// Builds the records for a generated field of `f.glyphs` positions (one per
// cell of the plan).
std::unique_ptr<HfSetup> make_setup(const testkit::HandField& f, int positions, const HfCase& c, int dpi);
// The same from a plain image with the field area given.
std::unique_ptr<HfSetup> make_setup(const testkit::Bitmap& image, int x, int centre, int width, int height,
                                    int positions, const HfCase& c, int dpi);

// Where the tests put their PNGs for a person to look at: a folder of the
// build tree, made on first use.
std::string png_path(const std::string& name);

// A box holds a point.
inline bool holds(const testkit::InkBox& b, double x, double y) {
  return x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height;
}

}  // namespace gctest
