// The records the field driver hands the black-frame reader (FLDFMT,
// IMGDESC, the CCBs through setup_ccb, the expected frame row), made from a
// generated frame field, and the checks the black-frame tests share.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Moji_Recog/src/bffld/bffld.h"
#include "Moji_Recog/src/fldfmt.h"
#include "testkit/bitdraw.h"
#include "testkit/framefield.h"

namespace gctest {

struct BfCase {
  uint8_t kind = 0xA2;       // handwritten ANK with the black-frame bit
  uint16_t cut_flags = 0;    // +16
  uint16_t rcg_flags = 0;    // +18
  uint16_t options = 0;      // +22
  uint8_t cut_state = 0;     // +24
  uint8_t mode_flags = 0;    // +28
  uint16_t categories = 0x04;
  int positions = 0;         // 0: one per box of the field (one for a single frame)
};

struct BfSetup {
  testkit::FrameField truth;
  testkit::PackedImage packed;
  FLDFMT field{};
  IMGDESC desc{};
  std::unique_ptr<CCB[]> ccbs;
  int count = 0;
  std::vector<int16_t> skew;
  int left = 0, right = 0, centre = 0;
  uint16_t displacement = 0xFFFF;
  glyphcore::FLD_FRAME_RESULT result{};

  int run();
  // The image as it is now (after an erasure).
  testkit::Bitmap image() const;
  // Writes the field with the given corners and CCB cells drawn on it.
  void write_png(const std::string& name, const std::vector<BF_BOX>& boxes) const;
};

// The driver's parameter value P0 .. P6 at a resolution.
int bf_param(int index, int dpi);

// Records for a generated field. FLDFMT +70 is set so that the expected
// frame height is the distance of the frame's line centres.
std::unique_ptr<BfSetup> make_bf_setup(const testkit::FrameField& f, const BfCase& c, int dpi);

// A printed field in a comb of thin (0.2 mm) black boxes at a 2.54 mm
// pitch, one character of `text` a box as large as the boxes allow, with
// the records of a printed ANK field described as an outer frame with
// inner boxes.
std::unique_ptr<BfSetup> make_printed_comb(testkit::Font font, int dpi, const std::u32string& text);

// The definition's nominal character size from the drawn glyphs: the
// tallest ink, and the mean ink width (0 when nothing is drawn).
void set_nominal_size(BfSetup& s);
void set_nominal_size(FLDFMT& field, const testkit::FrameField& drawn);

// The search parameters as the driver fills them.
BF_PARAM bf_search_param(BfSetup& s, uint32_t mode, int boxes, BF_BOX* list);

// The last trace value written with `id` and `point` since the ring was
// cleared; -1 when none.
int32_t last_trace(int id, int point);
void clear_trace();

}  // namespace gctest
