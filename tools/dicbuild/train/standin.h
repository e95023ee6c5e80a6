// A small source of samples drawn with testkit's glyph renderer, for the
// builder's own test of its pipeline and as a fallback when the font-based
// sources have nothing for a class: printed characters from the fonts that
// testkit knows, and handwriting-like ones slanted, distorted and thickened.
#pragma once
#include <vector>

#include "tools/dicbuild/sources/sample.h"

namespace dicbuild {

// The code point of a Shift-JIS class (one-byte codes as 0x00XX); 0 when
// the code is not a character.
char32_t code_point(uint16_t sjis);

// `per_class` samples of every class at every resolution of the request,
// for each of the three splits (training, validation, held out), from a
// fixed seed. Classes that no font draws get none.
std::vector<Sample> standin_samples(const SampleRequest& request);

}  // namespace dicbuild
