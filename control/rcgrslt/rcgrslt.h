// The result object of one page's recognition (module RcgRslt) and the
// recognition run that chooses the form and drives it.
//
//   IdResults            copies of the sheet-ID field's results, one per
//                        reading rectangle
//   RcgRslt              the mark part, the character part and the writer
//                        of one form
//   choose_by_id         the sheet-ID pass (module 0x108)
//   identify_by_layout   the layout identification (module 0x126)
//   assumed_id_results   the results of a sheet ID the caller names
//   recognise_form       aligns the page and runs the result object
//   read_code_kind       KindOfCode, or 0xC10803F4
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control/APIs/pgctx.h"
#include "control/editrslt/editrslt.h"
#include "control/mark/fldmrkrslt.h"
#include "control/moji/fldmojrslt.h"

namespace pgctl {

// One result of the sheet-ID field: the driver's result layout (header and
// 52-byte records) in its own bytes.
using IdResults = std::vector<std::vector<uint8_t>>;

class RcgRslt {
 public:
  // The mark part, the character part and the writer of `form`; raises
  // 0x01310057 for a null form and the parts' own refusals.
  RcgRslt(CTBFMT_HEAD* form, CImage* current, CImage* work, uint32_t page_method, const TRW_POSGRID* grid,
          const EDGE_POSREC* edge, const TRW_PARAM* param, DIC_LIST* dic, uint32_t code_kind,
          const char* result_path, const BaseFormats& formats);
  RcgRslt(const RcgRslt&) = delete;
  RcgRslt& operator=(const RcgRslt&) = delete;
  ~RcgRslt();

  // Reads all fields, puts `ids` (when not empty) in place of the sheet-ID
  // field's own results and writes the document. 1, or 0 with the last code.
  int Run(const IdResults& ids);
  // Reads the sheet-ID field alone: its first candidates as text (at most
  // 259 bytes, cut at a whole character) and a copy of each result.
  int RecogIdField(std::string* text, IdResults* ids);
  // Writes the form's empty template.
  int WriteTemplate();

  uint32_t flags = 0;  // bit 0: the form was named by the caller

 private:
  CTBFMT_HEAD* form_;
  uint32_t code_kind_;
  std::string path_;
  std::unique_ptr<FldMrkRslt> marks_;
  std::unique_ptr<FldMojRslt> chars_;
  std::unique_ptr<EditRslt> writer_;
};

// KindOfCode under OUTPUT: 1 with the value, or 0 with 0xC10803F4.
int read_code_kind(uint32_t* kind);
// The form's first sheet-ID field (ID flag bit 0), or null.
CTBFMT_FIELD* id_field(const CTBFMT_HEAD& form);
// The lowest occupied form slot, or -1.
int32_t first_form_slot(const PGCTL_CONTEXT& ctx);

// The base field format templates the library holds, as the field parts
// take them.
BaseFormats base_formats(const PGCTL_CONTEXT& ctx);

// Aligns for the ID pass with the first form, reads its sheet-ID field and
// chooses the form whose sheet ID equals it (the highest slot first).
// 1 with the slot, or 0: 0xE10822A0 when the field's image is too poor,
// 0xE10822A1 when no form has that ID, else the failing step's code.
int choose_by_id(PGCTL_CONTEXT* ctx, int32_t* slot, IdResults* ids);
// The results of the sheet ID `text` given for the form's ID field: one
// per valid reading rectangle, as many records as it has columns; a
// one-byte character widened. 0 with 0xC000000D when the form has no ID
// field.
int assumed_id_results(const CTBFMT_HEAD& form, const char* text, IdResults* ids);
// Identifies the page's layout through SHEETKEN ("SHEETKEN.DLL", loaded for
// this call and freed after it) against the registered layout dictionary,
// and chooses the form with the identified title (the highest slot first).
// 1 with the slot, or 0 with -1 in `*slot`: 0xC1260079 when the dictionary
// stayed locked, 0xE126224C when no form has the title, the Windows error
// of a missing library or entry, or SHEETKEN's own code made an error.
int identify_by_layout(PGCTL_CONTEXT* ctx, int32_t* slot);
// Aligns the page to the form in `*slot` (read in full first), reads it and
// writes the result to `path`. 1, or 0 with the last code.
int recognise_form(PGCTL_CONTEXT* ctx, int32_t* slot, bool assumed, const IdResults& ids, const char* path);

}  // namespace pgctl
