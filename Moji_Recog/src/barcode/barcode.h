// Bar-code fields (internal): the library's own NW-7 (Codabar) reader.
//
// Index
//   request   BAR_REQUEST
//   reader    bar_read and its answers kBar*
//   control   bar_field (the driver's entry for kind 0x08)
//
// The reader finds the rows that hold bars, learns the narrow and wide
// widths of bars and of spaces apart (print growth widens one and narrows
// the other), decodes every 10th row in ten phases, and lets the rows vote
// per character position. Characters come from the bar-code table's
// pattern table, so the dictionary decides which patterns mean what.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Moji_Recog/src/fldfmt.h"

namespace glyphcore {

inline constexpr int kLogBarControl = 0x870F;
inline constexpr int kLogBarReader = 0x88E0;

// Answers of the reader (0: read). Every answer but 0 and 12 leaves every
// position filled: 4 with spaces, the others with the reject code.
inline constexpr int kBarNoMemory = 2;
inline constexpr int kBarWrongType = 3;
inline constexpr int kBarNoBars = 4;
inline constexpr int kBarNoWidths = 8;
inline constexpr int kBarCategory = 12;
inline constexpr int kBarTooFewLines = 13;
// The status of a field whose reader answered with bit 15 set.
inline constexpr uint32_t kBarFieldError = 0xB007A000;

// Constants of the reader.
inline constexpr int kBarMinHeight = 5;
inline constexpr int kBarTrim = 5;
inline constexpr int kBarPhases = 10;
inline constexpr int kBarLinesEnough = 16;
inline constexpr int kBarLinesNeeded = 8;
inline constexpr int kBarVotesNeeded = 2;  // a code needs more votes than this
inline constexpr int kBarWidthTotal = 900;
inline constexpr int kBarClasses = 26;
inline constexpr int kBarStepLimit = 26;

struct BAR_REQUEST {
  CCB* ccbs = nullptr;
  const int16_t* skew = nullptr;  // per 16-pixel column group: the row offset
  size_t skew_entries = 0;
  const uint8_t* table = nullptr;  // the BR member's payload (kBarSize bytes at least)
  const uint16_t* bits = nullptr;  // current image, word order
  uint16_t row_bytes = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  int left_x = 0, right_x = 0;     // inclusive
  int y = 0;                       // the field's centre row at left_x
  uint16_t char_height = 0;        // the field's height
  uint16_t count = 0;              // positions
  uint8_t reject = 0;              // the code table's reject code
  uint8_t undecodable = 0;         // and its undecodable bar-code character
};

// What a reading gives back beside the CCBs, for tests.
struct BAR_TRACE {
  int lines = 0;            // lines that decoded the whole symbol
  int weakest = 0;          // fewest lines that decoded one position
  int narrow_bar = 0, narrow_space = 0;  // widths taken as narrow, at most
};

// Reads the symbol into the request's CCBs. Answers 0, or one of kBar*.
int bar_read(const BAR_REQUEST& request, BAR_TRACE* trace = nullptr);

// The driver's bar-code control: builds the request for a kind 0x08 field
// whose CCBs are built. 0, or 0xB007A000 | detail for an internal fault.
uint32_t bar_field(FLDFMT* field, const IMGDESC& image, const int16_t* skew, size_t skew_entries,
                   int left_x, int right_x, int centre_y);

}  // namespace glyphcore
