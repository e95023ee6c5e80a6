// A generated page for the review controls' tests: a bilevel page image
// with boxed fields and inked characters, its TIFF (G4 or uncompressed,
// with the scanner's "OPALITH#" numbering) or BMP bytes, and the matching
// result text.
//
// Fields: "氏名" (RECOG, three kanji), "ZIP" (RECOG, three digits, the
// second REJECT, a POST check that fails), "CHECK" (MARK, two check
// boxes), "PHOTO" (IMAGE). Texts are Shift-JIS.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/bitdraw.h"

namespace pagefix {

struct Box {
  int l, r, u, d;
};

struct FieldInfo {
  std::string name;  // Shift-JIS
  Box box;
  std::vector<Box> parts;  // characters or marks
};

struct Page {
  testkit::Bitmap image;
  std::vector<FieldInfo> fields;
  std::string result;  // the result text, Shift-JIS
  std::string numbering;
};

// The page (800 x 600 at 200 dpi).
Page make_page();
// The page image as TIFF bytes (compression 4 G4, 1 none), with the
// description "OPALITH#" + numbering; or as BMP bytes.
std::vector<uint8_t> tiff_bytes(const Page& page, int compression);
std::vector<uint8_t> bmp_bytes(const Page& page);
// The Shift-JIS name of the first field ("氏名") and a full-width text for it.
std::string name_field();
std::string kanji_text();  // "東京都"

}  // namespace pagefix
