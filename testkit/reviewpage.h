// Generated pages for the review controls and the review window: a bilevel
// form with boxed fields whose characters are rendered from a Japanese font,
// its image as TIFF (G4 or uncompressed, with the scanner's "OPALITH#"
// numbering) or BMP bytes, and the matching result text (Shift-JIS).
//
//   testkit::review::Page page = testkit::review::make_page(testkit::review::Layout::Extended);
//   std::vector<uint8_t> g4 = testkit::review::tiff_bytes(page, 4);
//
// The basic layout (800 x 600 at 200 dpi) has four fields:
//   "氏名"  RECOG, three kanji, the true character first, first, then second;
//   "ZIP"   RECOG, three digits, the second REJECT, field REJECT, a POST check
//           that fails (LEN(ZIP)>5);
//   "CHECK" MARK, two check boxes, the first checked;
//   "PHOTO" IMAGE.
// The extended layout (800 x 1000) adds, after those:
//   "KANA"  RECOG, three kana: the first has 12 candidates, the true one
//           first (the result library keeps ten of them); a POST check
//           that passes (LEN(KANA)=3);
//   "BLANK" RECOG, one character whose only candidate is 0x8140;
//   "MARKS" MARK, five marks, field REJECT: marks 1 and 3 checked, marks 2
//           and 3 REJECT;
//   "LONG"  RECOG, 4,000 characters (the most a field holds), each "０".
// Characters are drawn with IPA Gothic, so the font must be installed
// (scripts/setup installs it); the generator throws std::runtime_error
// otherwise.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/bitdraw.h"

namespace testkit::review {

struct Box {
  int l, r, u, d;
};

struct FieldInfo {
  std::string name;  // Shift-JIS
  Box box;
  std::vector<Box> parts;  // characters or marks
};

struct Page {
  Bitmap image;
  std::vector<FieldInfo> fields;
  std::string result;  // the result text, Shift-JIS, LF line ends
  std::string numbering;
};

enum class Layout { Basic, Extended };

Page make_page(Layout layout = Layout::Basic);
// The page image as TIFF bytes (compression 4 G4, 1 none), with the
// description "OPALITH#" + numbering; or as a 1-bit BMP.
std::vector<uint8_t> tiff_bytes(const Page& page, int compression);
std::vector<uint8_t> bmp_bytes(const Page& page);
// The Shift-JIS name of the first field ("氏名") and a full-width text for it.
std::string name_field();
std::string kanji_text();  // "東京都"

}  // namespace testkit::review
