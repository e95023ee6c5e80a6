// PAGERUN's reading of one rectangle of the current page without a form
// definition (`Q4vaRecRect`), and its three caller-owned records. Part of
// libpagerun.so's interface beside pgctl.h.
//
// The records are native structs in their documented field order; the size
// words the caller sets (40 and 48) are version marks of the interface and
// keep their values whatever the native sizes.
#pragma once
#include <cstdint>

#include "control/APIs/pgctl.h"

// The rectangle, in dots of the current page: the top-left, top-right and
// bottom-left corners. For characters, all six 0 mean the whole page.
struct PGCTL_RECRECT {
  int32_t x1, y1;  // top-left
  int32_t x2, y2;  // top-right
  int32_t x3, y3;  // bottom-left
};

inline constexpr uint32_t kRecRequestSize = 40;
inline constexpr uint32_t kRecAnswerSize = 48;

// What to read.
struct PGCTL_RECREQ {
  uint32_t size;          // 40
  uint32_t kind;          // 1 printed, 2 handwritten, 8 third kind (characters); 4 marks
  uint32_t category;      // kinds 1, 2 without a character set: the category word (low 16 bits)
  uint32_t variant;       // kind 1: 2, 4 or 8
  const char* charset;    // kinds 1, 2: the allowed characters (Shift-JIS), or null
  uint32_t kind8_word;    // kind 8: low 16 bits the category, high 16 bits the second category
  uint32_t count;         // characters (1 to 136, 68 under code kind 1) or mark boxes (at least 1)
  uint32_t option;        // kinds 1, 2: 0, or 1 (with kind 2 it sets bit 2 of the cut flags)
  uint32_t unused;        // not read
  uint32_t candidates;    // candidate setting: 0 to 7
};

// Where the answer goes. The arrays are the caller's; each holds `capacity`
// characters or marks (the code and distance arrays times `candidates`).
struct PGCTL_RECANS {
  uint32_t size;          // 48
  uint32_t flags;         // written: bit 0 when any character or mark was rejected
  uint32_t capacity;      // characters or marks the arrays hold
  uint32_t count;         // written: characters or marks stored
  uint32_t unused;        // not read
  uint32_t code_kind;     // 1 one-byte 'A', 2 one-byte 'E', 16 two-byte 'J', 32 two-byte 'S'
  uint32_t filler;        // stored in candidate places without a candidate
  uint32_t mark_code;     // first candidate of a marked box
  uint32_t candidates;    // candidate places per character, 1 to 20
  uint32_t* status;       // per character or mark: 0 accepted, 1 rejected
  void* codes;            // character i's place k at i x candidates + k: u8 (kinds 1, 2) or u16
  uint32_t* distances;    // indexed as the codes; 0x7FFFFFFF in places past the tenth
};

extern "C" {

// Reads the rectangle of the current page as a row of characters (kinds 1,
// 2, 8: through the field recognition driver, from the field record
// template `BaseFieldFormat0`; kind 1 smooths the rectangle of the page in
// place first) or as a row of `count` equal mark boxes (kind 4: judged by
// the mark library). Answers 1, or 0 with:
//   0xC1090057  a null block, rectangle, request or answer;
//   0xC1800057  a size word other than 40 or 48, no open library or no
//               current page, or a null array while the capacity is not 0;
//   0xC1810057  a kind other than 1, 2, 4, 8;
//   0xC1830057  characters: corners outside the page or crossed, a bad
//               variant, option, candidate setting, candidates, code kind, or
//               a count of 0 or above the driver's 136 output characters;
//   0xC1440008, 0xC1440057  the smoothing failed;
//   0xC1850057  marks: an area outside the page or empty, no boxes, a bad
//               code kind or candidates;
//   the driver's or the mark library's code otherwise.
// A reading too poor to recognise (0xE0002800) answers 1 with that last
// code and every character rejected. The current page is in byte order 1
// after every call. Needs no `KindOfCode` setting.
PAGERUN_API int Q4vaRecRect(PGCTL_LIBRARY* block, const PGCTL_RECRECT* rect, const PGCTL_RECREQ* request,
                            PGCTL_RECANS* answer);

}  // extern "C"
