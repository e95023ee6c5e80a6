// Raw feature vectors of samples, taken through GLYPHCORE exactly as
// recognition takes them: the sample is drawn into a field image, given its
// CCB by setup_ccb, cut by tagen_img_cut in the image form classification
// chooses, and read by the library's exported extractor with projection
// rows of the identity, so the builder never computes a feature itself.
//
//   handwritten ANK  get_ftr_hanks, two calls of 88 rows: 176 values
//   kanji            get_ftr_hkanji, four calls of 98 rows: 392 values
//   printed ANK      get_ftr_tanks: the 224 bytes, as values
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Moji_Recog/src/fldfmt.h"
#include "tools/dicbuild/sources/sample.h"

namespace dicbuild {

// The character kind (CCB +32) of a sample kind: 0x60, 0xA0 or 0x90.
uint32_t kind_of(SampleKind kind);
// The raw dimension of a kind: 224, 176 or 392.
int raw_dimension(SampleKind kind);

// A sample drawn into a field image with its ink box.
struct FieldImage {
  testkit::PackedImage packed;  // word order
  int x = 0, y = 0, width = 0, height = 0;
};
// The field image of a sample: the character with a white margin around
// it; width 0 when the sample has no ink.
FieldImage field_image(const Sample& s);

// A sample as a one-character field of its kind: the field image, the
// field record, the CCB that setup_ccb made of it (with the ink box) and the
// image descriptor, as segmentation hands a field to classification.
struct SampleField {
  FieldImage picture;
  FLDFMT field{};
  std::unique_ptr<std::array<CCB, 5>> ccbs;  // the CCB and setup_ccb's 4 spare blocks
  IMGDESC image{};
  CCB& ccb() { return (*ccbs)[0]; }
};
// The field of a sample in a field category (CCB +34; kanji: 0 reads every
// class of the whole-table comparison) against a context (null while
// training). False when the sample has no ink or setup_ccb refuses it.
bool sample_field(const Sample& s, uint16_t category, DIC_LIST* context, SampleField& out);

// The raw vector of a sample; false when the cut or the extractor refuses
// it (a blank or degenerate character). Handwritten ANK is cut in the
// normalised image form (class-record flag 0x0040) or, with `normalised`
// false, in the plain one; the other kinds take the form classification
// gives them whatever `normalised` says.
bool raw_features(const Sample& s, std::vector<float>& out, bool normalised = true);

}  // namespace dicbuild
