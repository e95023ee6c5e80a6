// Pages of fields for the field driver: fields drawn by the segmentation
// generators (printed lines at a pitch, handwriting-style fields) and by
// the glyph renderer, placed one under another on one page image, each with
// the field record the page API would build for it (kind byte and cutting
// flags from the definition's attribute and rectangle type, counts,
// categories, output code, strictness and the corners on the page), and
// the caller's CCB area and result buffer sized for them.
//
//   gctest::PageField f;  f.text = U"0123";  f.record.attribute = "PRINT_ANK_O";
//   auto page = gctest::make_page({f}, 300);
//   field_rcg_cntl(page->list.data(), dic, page->ccbs.get(), page->results(), page->result_bytes, nullptr);
//   page->read(0).text;  page->write_png(path);
//
// The record builder is shared with quorrel-readfield, so it holds no test
// framework. Deterministic for the fields' seeds.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Moji_Recog/src/fldfmt.h"
#include "testkit/bitdraw.h"
#include "testkit/fielddraw.h"
#include "testkit/glyph.h"

namespace gctest {

// ---------------------------------------------------------------------------
// Field records as the page API builds them
// ---------------------------------------------------------------------------

// The kind byte and cutting flags of a definition attribute ("HAND_ANK",
// "PRINT_ANK_O", ...); false for a name that is none.
bool attribute_bits(std::string_view attribute, uint8_t& kind, uint16_t& cut_flags);
// The cutting flags of a rectangle type ("FREE_PRINT_ANK", ...); false for
// a name that is none (INVALID is no reading rectangle).
bool rect_type_bits(std::string_view type, uint16_t& cut_flags);

struct FieldRecordSpec {
  std::string attribute = "PRINT_ANK_O";
  std::string rect_type = "FREE_PRINT_ANK";
  int columns = 1;              // the rectangle's columns (positions)
  uint16_t category = 0x04;     // digits; two-byte kinds: the low half
  uint16_t category2 = 0;       // two-byte kinds: the high half
  char out_code = 'A';          // 'A', 'E', 'J' or 'S'
  uint16_t threshold = 5;       // the definition's threshold (0: never reject)
  bool black_frame = false;     // the field is printed in black boxes (kind bit 1)
  FLDFMT_POINT corners[4] = {}; // top-left, bottom-left, top-right, bottom-right
};

// Builds the record; false with `why` for an unknown attribute or type, a
// column count outside 1..136 or an output code of none of the four.
bool make_field_record(const FieldRecordSpec& spec, uint16_t field_no, FLDFMT& out, std::string& why);
// The bytes of a record's result in the caller's buffer.
inline uint32_t result_size(const FLDFMT& f) { return uint32_t{f.outputs} * 52 + 8; }

// One position of a field's result.
struct ReadPosition {
  bool blank = false;
  bool rejected = false;
  bool continued = false;       // the second half of a split character
  uint16_t box[4] = {};         // left, top, right, bottom on the page
  std::vector<CCB_CODE> candidates;
  std::string text;             // UTF-8 as in the field's text: "" blank, "?" rejected
};
struct FieldReading {
  bool written = false;         // the record points at a result
  std::vector<ReadPosition> positions;
  std::string text;             // UTF-8, blanks left out, '?' for a rejected position
};
// Reads a record's result (FLDFMT +128) in the output code of the record;
// `end` is the end of the caller's buffer (nothing past it is read).
FieldReading read_result(const FLDFMT& field, const uint8_t* end);
// A code of an output code as UTF-8 ('A' and 'S'; others as "<XXXX>").
std::string code_text(char out_code, uint16_t code);
// A text as UTF-8 (the characters of the basic plane that fields hold).
std::string utf8_text(std::u32string_view text);

// ---------------------------------------------------------------------------
// Pages
// ---------------------------------------------------------------------------

enum class Writer {
  Printed,      // a printed line at a pitch (testkit::draw_printed_field)
  Handwritten,  // handwriting-style characters in cells (testkit::draw_hand_field)
  Glyphs,       // the glyph renderer's characters in boxes (testkit::draw_field)
};

struct PageField {
  FieldRecordSpec record;        // corners and columns are filled in here
  Writer writer = Writer::Printed;
  std::u32string text;           // U' ' leaves a position empty
  int columns = 0;               // 0: the text's length
  int first_cell = 0;            // printed: the column of the first character
  testkit::Font font = testkit::Font::OcrB;  // Handwritten: HumorSans is its default
  testkit::Font kana_font = testkit::Font::IpaGothic;  // Printed: half-width katakana
  double points = 0;             // 0: 2.54 mm pitch print at the page's resolution
  double pitch_mm = 2.54;
  double skew_degrees = 0;
  double size_jitter = 0;
  int specks = 0;
  uint32_t seed = 1;
};

// Records point at the page's descriptor, so a page stays where it was made.
struct FieldPage {
  FieldPage() = default;
  FieldPage(const FieldPage&) = delete;
  FieldPage& operator=(const FieldPage&) = delete;

  int dpi = 0;
  testkit::Bitmap image;
  testkit::PackedImage packed;   // word order
  IMGDESC desc{};
  std::vector<std::unique_ptr<FLDFMT>> records;
  std::vector<FLDFMT> made;      // the records as made, for reset()
  std::vector<FLDFMT*> list;     // the records, then a null
  std::vector<std::u32string> expected;  // each field's text, blanks left out
  std::vector<testkit::InkBox> areas;    // each field's drawn area on the page
  size_t ccb_count = 0;          // the positions of all fields plus 4
  std::unique_ptr<CCB[]> ccbs;
  uint32_t result_bytes = 0;
  std::unique_ptr<uint64_t[]> result_area;

  uint8_t* results() { return reinterpret_cast<uint8_t*>(result_area.get()); }
  // Clears the CCBs, the results and what a driver call wrote into the
  // records and the descriptor, for a second call.
  void reset();
  FieldReading read(size_t field) const;
  // The page in grey with each field's rectangle (blue) and, for fields
  // whose CCBs lie in the page's own area, each position's box on the page:
  // ink red, blank positions' cells green, rejected ones orange.
  bool write_png(const std::string& path) const;
};

// Draws the fields one under another at `dpi`; throws std::runtime_error
// for a field whose record cannot be made or whose text a font lacks.
std::unique_ptr<FieldPage> make_page(const std::vector<PageField>& fields, int dpi);

// A page of a given image with records made from `specs` (each with its
// columns and corners on the page); false with `why` for a description
// that makes no record or a page larger than a descriptor holds (65535 dots a side).
bool page_from_image(testkit::Bitmap image, int dpi, const std::vector<FieldRecordSpec>& specs,
                     std::unique_ptr<FieldPage>& out, std::string& why);

}  // namespace gctest
