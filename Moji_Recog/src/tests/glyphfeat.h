// Rendered characters through the library's own image cut and extractors,
// for the golden feature vectors and the feature benchmark: a glyph is drawn
// into a field image, cut into a CCB (plain or normalised) and its vector
// taken with a fixed projection matrix.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "Moji_Recog/src/classify.h"
#include "Moji_Recog/src/fldfmt.h"
#include "testkit/glyph.h"

namespace glyphfeat {

enum class Extractor { Tanks, Hanks, Hkanji };

struct Character {
  std::unique_ptr<CCB> ccb;
  Extractor extractor;
};

// The glyph drawn at `points` and `dpi` in a field image, cut into a CCB of
// the extractor's kind (image side 48 or 64) in form 2 or 4. Throws
// std::runtime_error when the cut fails.
Character prepare(const testkit::GlyphRenderer& renderer, char32_t code, double points, int dpi,
                  uint16_t form, Extractor extractor);

// The character in `box` of a field image cut into a CCB as above.
Character cut(const testkit::Bitmap& field, int x, int y, int width, int height, uint16_t form,
              Extractor extractor);

// A fixed projection of the extractor's full output dimension (values in
// multiples of 1/1024 between -1 and 1, from a fixed seed); empty for Tanks.
const std::vector<float>& projection(Extractor extractor);

// The feature vector of a prepared character: floats, or the 224 bytes of
// the printed extractor as values. `code` receives the extractor's answer.
std::vector<double> features(const Character& c, int* code);

}  // namespace glyphfeat
