// The records behind the field property sheet: the comparison record of one
// field or rectangle, and the category backup that puts a selection back as
// it was when an apply fails.
//
// Neither is stored: both are native records. The backup grows with the
// selection, so any selection fits.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sheetwright {

// One compared field or rectangle. For rectangles only the rectangle type,
// font bits, category flags, characters and length are filled.
struct FIELD_COMPARE_REC {
  int32_t chksts = 0;   // data-check state, 0 without a data check
  uint16_t id = 0;      // form-ID word
  uint16_t attr = 0;    // field attribute & 0x13F
  uint16_t type = 0;    // rectangle type & 0x857F
  uint16_t font = 0;    // font bits & 6
  int32_t udic = 0;     // user dictionary
  int32_t lang = 0;     // language processing
  uint16_t lform = 0;   // line direction
  uint16_t thres = 0;   // threshold
  uint32_t flags = 0;   // category flags
  std::string chars;    // the selected characters
  uint32_t length = 0;  // their byte length
};

// 1 when the two records agree on comparison item `item` (0-24; any other
// item counts as equal).
int CompareItem(int item, const FIELD_COMPARE_REC& a, const FIELD_COMPARE_REC& b);

// A field's own category.
struct CAT_BACKUP_FIELD {
  uint32_t field = 0;
  uint32_t spare[2] = {};
  uint32_t flags = 0;
  uint8_t table[32] = {};
};
// One character record's category.
struct CAT_BACKUP_CHAR {
  uint32_t field = 0, rect = 0, chr = 0;
  uint32_t flags = 0;
  uint8_t table[32] = {};
};
// One rectangle: the field's attribute, the rectangle type and font bits
// (meaningful when the type has bit 8), and what a change of type takes from
// the registry (filter, noise, pre-print) and the column count, so the
// restore can put the rectangle back as it was.
struct CAT_BACKUP_RECT {
  uint32_t field = 0, rect = 0;
  uint16_t attr = 0, type = 0, font = 0, spare = 0;
  uint16_t filter = 0, nr = 0, pp = 0, cols = 0;
};
struct CAT_BACKUP {
  std::vector<CAT_BACKUP_FIELD> fields;
  std::vector<CAT_BACKUP_CHAR> chars;
  std::vector<CAT_BACKUP_RECT> rects;
};

// The size the backup once had as one block; a failed allocation reports it.
inline constexpr uint32_t kCatBackupBytes = 302080;

}  // namespace sheetwright
