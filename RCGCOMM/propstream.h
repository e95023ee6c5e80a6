// The controls' property tables and their persisted forms.
//
// Each control has one constant table of its properties (PropDesc) in the
// order of its property map. The stream form and the property-bag form are
// written and read from that table by the one writer and the one reader
// below; the controls apply what was read as their own rules say.
//
// Stream layout (little-endian, field by field):
//
//   offset  width  field
//   0       4      version, u32, written as 0x0202
//   4       4      extent cx, i32   } present only when the version is
//   8       4      extent cy, i32   } not above 0x0202
//   then per property of the table, in table order:
//           2      variant type, u16
//           ...    the value:
//                  VT_I2 (2)        i16
//                  VT_I4 (3)        i32
//                  VT_UI4 (19)      u32 (a colour)
//                  VT_BSTR (8)      u32 byte count n of the UTF-16LE text
//                                   with its 2-byte terminator, then the n
//                                   bytes; n = 0 and nothing more for a
//                                   null string
//                  VT_DISPATCH (9)  a font record: the face name as a
//                                   VT_BSTR value, the size as an i64 in
//                                   1/10000 point, the weight i16, the
//                                   character set i16, then italic,
//                                   underline and strike-out one byte each
//                                   (0 or 1)
//
// The reader stops at the first property it cannot read and answers that
// read's failure; what was read before stays.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <QVariant>
#include <QVariantMap>

#include "RCGCOMM/proptable.h"
#include "RCGCOMM/rcgcomm_export.h"

class QObject;

namespace ctl {

// The table's defaults, one value per property.
RCGCOMM_API std::vector<PropValue> ctl_default_values(const PropDesc* table, int count);

// The stream form of `values` (one per table row, of the row's type).
RCGCOMM_API std::vector<uint8_t> ctl_write_stream(const PropDesc* table, int count,
                                                  const std::vector<PropValue>& values,
                                                  int32_t cx, int32_t cy);

// What a load read: the version, the extent when present, and the values
// read in table order (fewer than the table when the load stopped).
struct StreamRead {
  uint32_t version = 0;
  bool has_extent = false;
  int32_t cx = 0;
  int32_t cy = 0;
  std::vector<PropValue> values;
};

// Reads a stream. 0; STG_E_READFAULT when the data ends inside a field;
// DISP_E_BADVARTYPE when a variant's type is not the row's; E_OUTOFMEMORY
// for a text longer than the data could hold (checked before allocating).
RCGCOMM_API int ctl_read_stream(const uint8_t* data, size_t size, const PropDesc* table, int count,
                                StreamRead& out);

// The property-bag form: the values under the persisted names.
RCGCOMM_API QVariantMap ctl_write_bag(const PropDesc* table, int count,
                                      const std::vector<PropValue>& values);
// Reads a bag into `values` (which start as the defaults): a name the bag
// lacks keeps its value; a value of the wrong kind answers
// DISP_E_BADVARTYPE and ends the load.
RCGCOMM_API int ctl_read_bag(const QVariantMap& bag, const PropDesc* table, int count,
                             std::vector<PropValue>& values);

// A property's value and its Qt form (QString for texts, with null kept;
// int for I2 and I4; uint for colours).
RCGCOMM_API QVariant ctl_to_variant(const PropValue& value);
RCGCOMM_API PropValue ctl_from_variant(PropType type, const QVariant& value);

// Reads every property of the table from `object` by name. 0, or
// DISP_E_UNKNOWNNAME for a property it lacks.
RCGCOMM_API int ctl_read_properties(QObject* object, const PropDesc* table, int count,
                                    std::vector<PropValue>& values);

// The table row of `name` (the Q_PROPERTY); null when none.
RCGCOMM_API const PropDesc* ctl_find_property(const PropDesc* table, int count, const char* name);

// Is `color` an OLE_COLOR that the system translates: 0x00BBGGRR, or a
// system colour 0x80000000 + index with index at most 30.
RCGCOMM_API bool ctl_valid_color(uint32_t color);

}  // namespace ctl
