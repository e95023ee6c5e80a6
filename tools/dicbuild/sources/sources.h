// The dictionary builder's sample sources: printed characters from Debian
// fonts, synthetic handwriting (handwriting fonts, Hershey stroke fonts and
// kanji stroke centre lines drawn with a pen), real handwritten digits, and
// the held-out fonts that no dictionary is trained on.
//
//   dicbuild::SampleRequest r;
//   r.kind = dicbuild::SampleKind::kHandwrittenAnk;
//   r.classes = {0x30, 0x31, 0x41};          // '0', '1', 'A'
//   r.per_class = 10; r.threads = 4;
//   std::vector<dicbuild::Sample> s = dicbuild::handwriting_samples(r);
//
// Each function answers the samples in a fixed order (class, then source,
// then resolution, then number), each drawn from a seed made of the
// request's seed and its own place, so the same request gives the same
// samples byte for byte whatever `threads` is. A class that no source of
// the function can draw gets no samples (a font without the glyph is passed
// over); a sample whose drawing leaves no ink is left out.
//
// Splits: of the synthetic samples of a class, source and resolution, every
// fifth (numbers 4, 9, ...) is kValid and the rest kTrain; the held-out
// fonts give only kHeldOut; the real digits split by their number within
// their digit (see mnist_samples).
//
// Damaged data files (a Hershey font, the stroke file, the idx files) throw
// SourceError whose message names the file. Missing optional data (the
// stroke file, the digit folder, an uninstalled font) gives no samples from
// it.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "testkit/glyph.h"
#include "tools/dicbuild/sources/sample.h"

namespace dicbuild {

class SourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Character heights of forms. Printed sizes in points; handwriting box
// heights (the height the writer fills) in millimetres; the digit height a
// real digit is scaled to, in millimetres.
inline constexpr double kPrintedPoints[] = {8.0, 9.0, 10.5, 12.0};
// The sizes of letters and digits printed one to a cell of 2.54 mm.
inline constexpr double kSmallPrintedPoints[] = {7.0, 7.5};
inline constexpr double kHandwritingEmMm[] = {5.0, 6.0, 7.5, 9.0};
inline constexpr double kDigitHeightMm[] = {3.5, 4.5, 5.5, 7.0};
// The grey levels (0 paper, 255 ink) real digits are thresholded at.
inline constexpr int kDigitLevels[] = {64, 128, 192};

// Printed ANK and printed two-byte characters: OCR-B, DejaVu Sans, IPA
// Gothic, IPAex Mincho and Takao Gothic at each requested resolution, with
// sub-pixel shifts, threshold and stroke-width jitter and specks. Half-width
// katakana classes (0xA1-0xDF) are drawn from the fonts' half-width forms.
std::vector<Sample> printed_samples(const SampleRequest& request);

// Printed characters in one font that is neither a source nor held out,
// drawn like the printed samples, all kHeldOut under the source `name`:
// for tests of how a set meets type it has never seen.
std::vector<Sample> printed_samples_in(const SampleRequest& request, testkit::Font font, const char* name);

// Capital letters and digits of the same fonts at the small sizes a field
// of 2.54 mm pitch prints them at. Their profiles count dots, so a size the
// templates never saw is matched to the nearest size of any font (a
// proportional font's 0 to OCR-B's narrow O) rather than to its own shape.
std::vector<Sample> small_printed_samples(const SampleRequest& request);

// Synthetic handwriting: Klee One (regular and semibold) and Seto glyphs
// under slant, rotation, width change and elastic distortion with threshold
// and thickness variation; the Hershey simplex and script fonts (printable
// ASCII and its full-width forms) and, for kanji, the stroke centre lines,
// drawn as pen strokes with jittered control points, stroke-wise shifts and
// varied pen widths under the same distortions. One-byte katakana classes
// are written as the full-width katakana they stand for, as people write
// them in boxes.
std::vector<Sample> handwriting_samples(const SampleRequest& request);

// Printed Gothic characters under the handwriting distortions (slant,
// rotation, width, elastic, threshold and thickness): IPA Gothic and Takao
// Gothic, for kanji that the handwriting sources draw too seldom. Source
// names "ipag-distorted" and "takao-distorted"; splits as above.
std::vector<Sample> distorted_printed_samples(const SampleRequest& request);

// The real handwritten digits of an MNIST idx pair in `folder`
// (dicdata::kDigitImagesFile and kDigitLabelsFile). Each image gives one
// sample per requested resolution, scaled so that its ink is one of
// kDigitHeightMm high and thresholded at one of kDigitLevels (both chosen
// from the seed). Within each digit, images are numbered in file order:
// numbers 0, 10, 20, ... are kHeldOut, 5, 15, 25, ... kValid, the rest
// kTrain. The class is '0'-'9' (0x30-0x39), or the full-width digit for
// kKanji; only requested classes are drawn (all ten when `classes` is
// empty). An empty folder name gives none; a missing or damaged file
// throws SourceError naming the file.
// `per_class` is not used: every image is used once per resolution.
std::vector<Sample> mnist_samples(const std::string& folder, const SampleRequest& request);

// The split of the real digit numbered `number` within its digit (file
// order): the one rule mnist_samples and every reader of the held-back
// digits (the held-out page generator) follow.
Split digit_split(int number);

// The held-out fonts, never trained on, all kHeldOut: for handwritten kinds
// Kiloji's digits, katakana and kanji under the handwriting distortions;
// for printed ANK Liberation Sans's digits, letters and symbols and VL
// Gothic's half-width katakana, drawn like the printed samples.
std::vector<Sample> heldout_samples(const SampleRequest& request);

// The held-out fonts by name, the one list that every measurement of
// recognition on unseen type draws from (the held-out samples above, the
// held-out page and field generators): no dictionary is trained on them.
struct HeldOutFont {
  const char* name;
  testkit::Font font;
  bool handwriting;  // drawn under the handwriting distortions
};
std::vector<HeldOutFont> held_out_fonts();

// The stroke file used when a request names none: the repository's
// data/training/kanji-strokes/medians.tsv, as configured in CMake.
std::string default_strokes_file();
// The real-digit folder the build is configured with.
std::string default_mnist_folder();

// The code points a class is drawn from for a kind, in order of preference
// (a font uses the first it has); empty when the code is not a character.
std::vector<char32_t> class_code_points(uint16_t sjis, SampleKind kind);

}  // namespace dicbuild
