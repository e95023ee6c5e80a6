// The held-out page generator: fills a form definition's fields from their
// attributes over the scan of the blank form and scans the result with a
// model of its own, so that a fault the tests' drawing never makes shows in
// a figure. It shares no drawing with the tests' form and scan generators.
//
//   heldout::Form form;
//   if (!heldout::load_form(def_path, blank_tif_path, form, error)) ...
//   heldout::Generator gen(form, &digits);          // digits: the real digits
//   heldout::HeldOutPage p = gen.page({.level = 2, .dpi = 200, .seed = 7});
//   // p.image is the 1-bit page at p.dpi, p.fields what each field holds
//
// What it draws, field by field (the kind from the field's attributes):
//   - printed digits and half-width katakana (RECOG, printed ANK, category
//     NUM or KAT) in the held-out fonts that no dictionary is trained on
//     (dicbuild::held_out_fonts()), at fixed pitch cell by cell for a
//     fixed-pitch rectangle and at the font's own advance for a free one;
//     a field whose reader is the OCR-B one names its font by its type,
//     and is printed in OCR-B at the size of that reader's templates;
//   - handwritten digits (RECOG, handwritten ANK, NUM) from the real digits
//     the dictionary builder holds back (dicbuild::digit_split), one per
//     cell, kept grey until the scan thresholds them;
//   - marks as pen strokes: ticks, crosses and scribbles in check boxes,
//     rings of 0.2 to 0.6 mm around the label of a round-mark box;
//   - the sheet-ID field is left as the blank form prints it.
// The scan: the sheet turned, shifted and scaled (each axis on its own)
// over a dark backing, sampled at 200, 240 or 300 dpi from the form's own
// resolution, blurred, with grey noise, JPEG-like 8 × 8 block loss, a
// threshold that drifts across the page, and specks. Three levels set how
// hard each of these is.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testkit/bitdraw.h"
#include "tools/dicdata/idx.h"

namespace heldout {

// A grey picture in the form's coordinates: 0 paper, 255 ink.
struct Grey {
  int width = 0, height = 0;
  std::vector<uint8_t> v;
  Grey() = default;
  Grey(int w, int h) : width(w), height(h), v(static_cast<size_t>(w) * h, 0) {}
  // Black dots as full ink.
  static Grey from_bitmap(const testkit::Bitmap& b);
  uint8_t& at(int x, int y) { return v[static_cast<size_t>(y) * width + x]; }
  uint8_t at(int x, int y) const { return v[static_cast<size_t>(y) * width + x]; }
  bool in(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  // Ink is laid over ink: the darker wins.
  void lay(int x, int y, double ink);
};

enum class FieldKind { kSheetId, kPrintedDigits, kPrintedKana, kHandDigits, kCheckMarks, kRoundMarks, kOther };
const char* kind_name(FieldKind kind);

// A reading rectangle of the definition, in its coordinates (inclusive).
struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

struct FormField {
  std::string name;  // Shift-JIS, as the definition names it
  FieldKind kind = FieldKind::kOther;
  bool fixed_pitch = false;
  bool ocr_b = false;  // read against the OCR-B templates (PRINT_ANK_B)
  int columns = 0;
  std::vector<Box> boxes;  // one per rectangle
};

struct Form {
  Grey blank;            // the blank form's scan, in the definition's coordinates
  int dpi = 240;         // the definition's unit
  std::string sheet_id;  // the ID the blank form prints
  std::vector<FormField> fields;
};

// Reads the definition (through the definition library) and the blank
// form's scan (a 1-bit TIFF or BMP at the definition's unit). False with
// `error` naming the file and the fault.
bool load_form(const std::string& definition, const std::string& blank_page, Form& out, std::string& error);

// The definition's text (Shift-JIS, as stored) for pages scanned at `dpi`:
// its unit, the extraction record's places and sizes and every reading
// rectangle scaled from the form's resolution. The page API aligns a page
// by its edges only against a definition of the page's own resolution.
std::string scaled_definition(const std::string& text, int form_dpi, int dpi);

// The scan of a page: where the sheet lies and how it is degraded.
struct ScanModel {
  int dpi = 240;
  double angle = 0;               // degrees clockwise
  double shift_x = 0, shift_y = 0;  // millimetres
  double scale_x = 1, scale_y = 1;  // the scanner's scale error on each axis
  double blur = 0.5;              // Gaussian sigma in dots of the page
  double noise = 4;               // grey noise (standard deviation of 0..255)
  double block = 2;               // JPEG-like block loss: quantum of each 8 × 8 block's detail
  double threshold = 128;         // the threshold at the page's centre
  double gradient = 0;            // how much it drifts from left to right edge
  int specks = 50;                // small dark dots
  double backing = 215;           // the backing's grey
  double margin = 0;              // millimetres of backing the scanner sees beyond the form's image, each side
};

// The scan model of a level (1 easy .. 3 hard) at `dpi`, drawn from `seed`.
ScanModel scan_model(int level, int dpi, uint32_t seed);

// What a page holds, field by field, in the definition's order.
struct FieldTruth {
  std::string name;  // Shift-JIS
  FieldKind kind = FieldKind::kOther;
  Box area;          // the field's rectangles together, in the form's coordinates
  std::string text;          // digits as ASCII, katakana as Shift-JIS half-width bytes
  std::vector<bool> marked;  // mark fields: per rectangle
  std::vector<size_t> digit_images;  // handwritten digits: the real digits drawn, by their number in the set
};

struct PageRequest {
  int level = 1;
  int dpi = 240;
  uint32_t seed = 1;
  // Fixtures may fix what a page holds and how it is scanned.
  std::optional<ScanModel> scan;
  std::optional<double> ring_mm;        // the round marks' stroke
  std::optional<std::string> hand_text;  // every handwritten-digit field's digits
};

struct HeldOutPage {
  testkit::Bitmap image;
  int dpi = 240;
  ScanModel scan;
  std::vector<FieldTruth> fields;
};

// Where a box of the form lies on the page a scan model makes of it: the
// box round its four corners carried through the placement, in page dots.
Box page_box(const Form& form, const ScanModel& model, const Box& box);

class Generator {
 public:
  // `digits` may be null: handwritten-digit fields are then left empty and
  // out of the truth.
  Generator(const Form& form, const dicdata::DigitSet* digits);
  HeldOutPage page(const PageRequest& request) const;

  // The filled form in its own coordinates, before the scan.
  Grey fill(const PageRequest& request, std::vector<FieldTruth>& truth) const;
  // The scan of a filled form.
  testkit::Bitmap scan(const Grey& filled, const ScanModel& model, uint32_t seed) const;

 private:
  const Form& form_;
  const dicdata::DigitSet* digits_;
  std::vector<std::vector<size_t>> held_back_;  // per digit: the images held back from training
};

}  // namespace heldout
