// Test support for key and word recognition: one line of handwriting drawn
// glyph by glyph, in the held-out font unless a training font is asked for
// (each glyph one piece of the line), or the lines of a generated field,
// the glyphs' ink boxes, and the key-search entry the drawn lines are read
// with.
//
//   DrawnLine d(U"山形県米沢市", 300);
//   TemplateClassifier c(d.field);           // classes: the drawn glyphs
//   HKANJI_STAGE& s = d.lines.stage();       // then param, entry, body, context
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Moji_Recog/src/diclist.h"
#include "recog/KanjiFP/key/key.h"
#include "recog/KanjiFP/tests/seglines.h"
#include "testkit/freefield.h"
#include "testkit/glyph.h"

namespace loosehand::test {

struct DrawnLine {
  testkit::FreeField field;               // the glyphs, as the template classifier takes them,
                                          // and the line as a page
  SegLines lines;
  std::vector<std::array<int, 4>> boxes;  // per glyph: x0, y0, x1, y1
  explicit DrawnLine(const std::u32string& text, int dpi = 240, testkit::Font font = testkit::Font::Kiloji);
  // A generated field's written glyphs, one line of pieces for each of its
  // lines; printed marks stay out of the lines. `boxes` follow its glyphs.
  explicit DrawnLine(testkit::FreeField generated);
};

// The word list of an opened set (its F2 member's entries and terminator
// row), and its entries as the address generator takes them: each entry's
// identifier, kind, parent and name.
std::vector<uint8_t> word_list_bytes(const DIC_LIST& set);
std::vector<testkit::AddressPlace> word_list_places(const std::vector<uint8_t>& list);

// Key parameters the drawn lines are read with.
KeyParams drawn_key_params();
// The nine keys and 31 other codes.
std::vector<uint16_t> key_class_list();
// Entry 3 as stored: the class list, then from word 401 the parameters,
// 100 times their value.
std::vector<uint8_t> key_entry(const std::vector<uint16_t>& classes, const KeyParams& p);

}  // namespace loosehand::test
