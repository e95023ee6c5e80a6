// The mark part of a page's result object (module FldMrkRslt): reads the
// mark fields of the chosen form through the outside mark library.
//
// For every mark field it builds a mark-information record with one entry
// per valid reading rectangle, the rectangle's corners on the aligned page,
// cleans each rectangle's area of the working page through the outside
// pre-processing library, and hands all records to the mark library in one
// call; the library writes its verdicts into them for the result writer.
//
// Both pages are put into byte order 1 before any view of them is made, so
// that the outside libraries see the pages as drawn.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "control/common/cnvimgadr.h"
#include "control/image/cimage.h"
#include "outside/MARKSENSE/marksense.h"
#include "pagematch/trw.h"
#include "templex/tbformat.h"

namespace pgctl {

// One mark field's record and its rectangle entries, owned together.
struct MarkRecord {
  TRW_MRKINFO info{};
  std::vector<TRW_MRKRECT> rects;
};

// A slot of the mark part: empty, holding a record, or read by the
// character part together with the characters (an overmark field). The
// record is set only in the second state.
struct MarkSlot {
  enum class State { empty, record, read_with_characters };
  State state = State::empty;
  std::unique_ptr<MarkRecord> record;
};

// Page methods of a form.
inline constexpr uint32_t kPageMethodNone = 0;
inline constexpr uint32_t kPageMethodMatch = 1;
inline constexpr uint32_t kPageMethodEdge = 2;
inline constexpr uint32_t kPageMethodEdge4 = 4;

// Sizes in pixels of a value in 0.1 mm at `dpi`, halves rounded up.
uint32_t tenth_mm_to_pixels(uint32_t dpi, uint32_t tenths);

class FldMrkRslt {
 public:
  // Page method 1 needs the grid and the parameter block, methods 2 and 4
  // the edge positioning record, method 0 nothing. Another method, a
  // missing required argument or no fields raises 0x01510057; a slot array
  // that cannot be made raises 0xC1520008. Reads ImageFilter.
  FldMrkRslt(CImage* current, CImage* work, uint32_t page_method, const TRW_POSGRID* grid,
             const TRW_PARAM* param, const EDGE_POSREC* edge, uint32_t field_count);
  FldMrkRslt(const FldMrkRslt&) = delete;
  FldMrkRslt& operator=(const FldMrkRslt&) = delete;

  // Reads the form's mark fields: 1, or 0 with the last code set.
  int Recognise(CTBFMT_HEAD& form);

  // The record of a field's sequence number (null when the slot holds none).
  const TRW_MRKINFO* Record(uint32_t seq) const;
  const MarkSlot* Slot(uint32_t seq) const;
  // Marks the slot of `seq` as read by the character part.
  void MarkReadWithCharacters(uint32_t seq);
  uint32_t ImageFilter() const { return image_filter_; }

 private:
  void keep(uint32_t seq, std::unique_ptr<MarkRecord> rec);
  int build_record(CTBFMT_FIELD& field, const TRW_IMAGE& work_view, std::vector<TRW_MRKINFO*>& list);

  CImage* current_;
  CImage* work_;
  uint32_t page_method_;
  const TRW_POSGRID* grid_;
  const TRW_PARAM* param_;
  const EDGE_POSREC* edge_;
  std::vector<MarkSlot> slots_;
  uint32_t image_filter_ = 0;
};

}  // namespace pgctl
