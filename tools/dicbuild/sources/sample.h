// One training or test character for the dictionary builder: the character
// alone, drawn from one source, with the class it stands for and the split it
// belongs to. The builder's training stage draws each sample into a field
// image and reads its features through GLYPHCORE; the sources never compute a
// feature.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/bitdraw.h"

namespace dicbuild {

enum class Split : uint8_t {
  kTrain,    // used to train templates and projections
  kValid,    // used to choose projection sizes and fit thresholds
  kHeldOut,  // never trained on; reported and tested
};

// The kind of character a sample is drawn as; it chooses the member it trains.
enum class SampleKind : uint8_t {
  kPrintedAnk,      // T1: machine-printed one-byte characters
  kHandwrittenAnk,  // A3: handwritten one-byte characters
  kKanji,           // K1: handwritten two-byte characters (kanji, kana, symbols)
};

struct Sample {
  uint16_t sjis = 0;     // the class: Shift-JIS code, a one-byte code as 0x00XX
  SampleKind kind = SampleKind::kHandwrittenAnk;
  Split split = Split::kTrain;
  std::string source;    // e.g. "ocrb", "klee", "hershey-rowmans", "strokes", "mnist"
  int dpi = 200;         // the resolution the character was drawn at
  testkit::Bitmap image; // the character's pixels, ink = black, a small white margin
};

// What a source is asked for. The same request and seed give the same
// samples, whatever the number of threads.
struct SampleRequest {
  SampleKind kind = SampleKind::kHandwrittenAnk;
  std::vector<uint16_t> classes;   // Shift-JIS codes to draw
  std::vector<int> dpis{200, 240, 300, 400};
  int per_class = 20;              // samples per class, source and resolution
  uint32_t seed = 1;
};

}  // namespace dicbuild
