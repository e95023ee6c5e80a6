// The character part of a page's result object (module FldMojRslt): turns
// the recognition fields of the chosen form into the recognition library's
// field records, one per reading rectangle, cleans each rectangle's area of
// the aligned page through the outside pre-processing library, hands all
// records to the field recognition driver in one call, and keeps each
// rectangle's result, found by its field's name.
//
// Pixel orders: the clean-up calls see the working page in byte order 1;
// the driver sees it in word order.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/fldfmt.h"
#include "control/common/cnvimgadr.h"
#include "control/image/cimage.h"
#include "control/mark/fldmrkrslt.h"
#include "outside/PREPIXEL/prepixel.h"
#include "pagematch/trw.h"
#include "templex/tbformat.h"

namespace pgctl {

// One field record and what it owns.
struct FieldRecord {
  FLDFMT fmt{};
  std::vector<uint8_t> restriction;  // NUL-terminated, empty: none
  std::vector<int32_t> excluded;     // {left, top, right, bottom}..., 0xFF entry; empty: none
  std::unique_ptr<TRW_OVMKBLK> overmark;  // an overmark field's block
  std::vector<uint16_t> expected;         // its expected codes, ended by 0
};

// Templates of the five base field format kinds: HA, PA, HK, PK, MK.
struct BaseFormats {
  const uint8_t* base[5] = {};
  uint32_t count[5] = {};
};

// Output codes of the code kind.
uint8_t output_code(uint32_t code_kind);

class FldMojRslt {
 public:
  // The mark part, the recognition context, the field count and the code
  // kind must be given; page method 1 needs the grid, methods 2 and 4 the
  // edge positioning record; another method is refused. Refusals raise
  // 0x01410057. Reads ImageFilter.
  FldMojRslt(FldMrkRslt* marks, CImage* current, CImage* work, uint32_t page_method, const TRW_POSGRID* grid,
             const EDGE_POSREC* edge, const TRW_PARAM* param, DIC_LIST* dic, uint32_t field_count,
             uint32_t code_kind, const BaseFormats& formats);
  FldMojRslt(const FldMojRslt&) = delete;
  FldMojRslt& operator=(const FldMojRslt&) = delete;

  // Builds the records of the pass (1: the sheet-ID field only; 2: all),
  // recognises them and fills the result list. 1, or 0 with the last code.
  int Recognise(CTBFMT_HEAD& form, int pass);

  // The index of the field's first result, or -1 (with a console line).
  int32_t FirstResult(const char* name) const;
  const FLDRSLT_HDR* Result(int32_t index) const;
  // The same result for the result object, which puts the sheet-ID pass's
  // results in place of the full pass's.
  FLDRSLT_HDR* MutableResult(int32_t index) { return const_cast<FLDRSLT_HDR*>(Result(index)); }
  const std::string* Name(int32_t index) const;
  int32_t High() const { return static_cast<int32_t>(records_.size()) - 1; }
  // The nearness limit in pixels of RectNearbyLimit (millimetres) at `dpi`.
  static uint16_t NearbyPixels(uint32_t mm, uint32_t dpi);
  // The records as the driver received them (tests and the writer).
  const std::vector<std::unique_ptr<FieldRecord>>& Records() const { return records_; }
  uint32_t ImageFilter() const { return image_filter_; }
  // The end of the one result buffer (null before recognition).
  const uint8_t* BufferEnd() const { return buffer_ ? buffer_.get() + buffer_size_ : nullptr; }

 private:
  int prepare_field(CTBFMT_FIELD& field, uint64_t* total);
  int prepare_overmark(CTBFMT_FIELD& field, uint16_t link_type, uint64_t* total);
  int make_overmark_views();
  int complete_record(FieldRecord& rec, CTBFMT_FIELD& field, CTBFMT_RECT& rect);
  int convert_corners(const CTBFMT_RECT& rect, TRW_POINT (&page)[4]);
  int cleanup(const CTBFMT_FIELD& field, const CTBFMT_RECT& rect, const IPP_BOX& box);
  int call_driver(uint32_t size);
  int neighbour_groups(size_t first, size_t count);
  void build_chains(CTBFMT_HEAD& form);
  int32_t first_record(const CTBFMT_FIELD* field) const;

  FldMrkRslt* marks_;
  CImage* current_;
  CImage* work_;
  const TRW_POSGRID* grid_;
  const EDGE_POSREC* edge_;
  const TRW_PARAM* param_;
  DIC_LIST* dic_;
  uint32_t code_kind_;
  BaseFormats formats_;
  uint32_t image_filter_ = 0;
  uint32_t nearby_limit_ = 0;
  int pass_ = 2;
  int32_t pagemark_ = 0;
  uint16_t neighbour_group_ = 1;
  uint16_t overmark_group_ = 0;
  // Byte-order copies of the pages for the overmark blocks, made only when
  // the form has overmark fields.
  std::unique_ptr<CImage> overmark_current_, overmark_work_;
  TRW_IMAGE overmark_current_view_{}, overmark_work_view_{};
  TRW_IMAGE work_view_{};

  std::vector<std::unique_ptr<FieldRecord>> records_;
  std::vector<std::string> names_;  // parallel to records_; empty for further records
  std::vector<FLDRSLT_HDR*> results_;
  std::unique_ptr<uint8_t[]> buffer_;
  uint32_t buffer_size_ = 0;
  IMGDESC page_desc_{};
};

}  // namespace pgctl
