// quorrel-readfield's parts that are tested on their own: the field list,
// the resolution a PNG file states, and the tally of readings against
// expected texts.
//
// A field list has one field a line ('#' starts a comment):
//   ATTRIBUTE TYPE [BLACK] PLACE COLUMNS CATEGORY OUT [EXPECTED]
// ATTRIBUTE and TYPE are the definition's names (PRINT_ANK_O FREE_PRINT_ANK,
// HAND_ANK FIX_HAND_ANK, ...). BLACK names a field whose boxes are printed
// in black (read by the black-frame reader, which finds the lines and
// reads between them). PLACE is the box "left,top,right,bottom" or
// the four corners "x,y x,y x,y x,y" (top-left, bottom-left, top-right,
// bottom-right) in page dots. The reader expects a handwritten field's
// boxes 1.5 mm less high than its rectangle (1 mm of margin, half of a 1 mm
// line allowance), line centre to line centre, within about 0.7 mm: a
// BLACK handwritten field is its row of boxes with 0.75 mm above and below,
// and one much taller or hugging the lines finds no frame and comes back
// all rejected. COLUMNS are the positions (1-136), CATEGORY
// the category word in hexadecimal (04 digits, 10 katakana, 1F every ANK
// kind, 0 none), OUT the output code (A, E, J or S). EXPECTED, the right
// text (UTF-8, blanks left out), is optional.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Moji_Recog/src/tests/fieldpage.h"

namespace readfield {

struct FieldLine {
  gctest::FieldRecordSpec spec;
  std::string expected;  // UTF-8, empty when not given
  size_t line = 0;       // its line in the list
};

// Parses a list; false with `error` ("line N: what") at the first bad line.
// Every coordinate must lie on the page (`width` x `height`).
bool parse_fields(const std::string& text, int width, int height, std::vector<FieldLine>& out, std::string& error);

// The resolution a PNG states (its pHYs chunk in pixels per metre, rounded
// to dots per inch), 0 when it states none or the bytes are no PNG. Chunk
// lengths are checked against the bytes before anything is read.
int png_dpi(std::span<const uint8_t> bytes);

// Readings against expected texts, blanks left out on both sides: equal
// places count right, '?' rejected, anything else substituted; characters
// that one text has beyond the other count substituted.
struct Tally {
  size_t characters = 0, right = 0, substituted = 0, rejected = 0;
  size_t fields = 0, fields_right = 0;
  // Wrong fields with no rejected position: a reader would take them as
  // read, so these are the ones that cost an office most.
  size_t fields_wrong_unflagged = 0;
  void add(const std::string& expected, const std::string& read);
};

// The characters of a UTF-8 text, one string each.
std::vector<std::string> characters(const std::string& text);

}  // namespace readfield
