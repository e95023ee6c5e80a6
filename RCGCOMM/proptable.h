// The rows of a control's property table and the values of its
// properties, without Qt: the tables hold Shift-JIS help strings and are
// compiled where narrow literals are Shift-JIS bytes, which Qt's headers do
// not allow.
#pragma once
#include <cstdint>
#include <string>

namespace ctl {

enum class PropType : uint16_t { I2 = 2, I4 = 3, Bstr = 8, Font = 9, Color = 19 };

inline constexpr uint32_t kStreamVersion = 0x0202;

// The stock properties' dispatch identifiers.
enum : int {
  kDispStockAppearance = -520,
  kDispStockBorderStyle = -504,
  kDispStockForeColor = -513,
  kDispStockBackColor = -501,
  kDispStockFont = -512,
  kDispStockText = -517,
};

// One property of a control.
struct PropDesc {
  int dispid;
  const char* name;       // the Q_PROPERTY
  const char* persisted;  // the name in a property bag
  PropType type;
  int32_t def;            // default of a number or colour (texts default to "")
  bool design_only;       // a put at run time is refused (0x800A017E)
  int32_t min;            // allowed numbers (min > max: any)
  int32_t max;
  int help_context;
  const char* help;       // Shift-JIS help string
};

struct FontValue {
  std::u16string face;
  int64_t size = 0;       // 1/10000 point
  int16_t weight = 400;
  int16_t charset = 0;
  bool italic = false;
  bool underline = false;
  bool strike = false;
};

struct PropValue {
  PropType type = PropType::I4;
  int32_t number = 0;     // I2, I4, Color
  bool null_text = false; // a null BSTR
  std::u16string text;    // Bstr
  FontValue font;         // Font
};

// One allowed value of a short property, with its display name
// (Shift-JIS); `string_value` is null unless the row carries a text value.
struct PropValueName {
  int32_t value;
  const char* string_value;
  const char* name;
};

// The allowed values of one property, in value order.
struct ValueNames {
  int dispid;
  const PropValueName* rows;
  int count;
};

// One row of a table-driven property page: the dialog control that edits
// a property, and how. Kind 0 a text box holding a string, 1 a text box
// holding an integer from 0 to 32767, 2 a drop-down list of the value names.
struct PageItem {
  int control_id;
  int dispid;
  int kind;
  unsigned int help_context;
};

// A table-driven page: its rows and labels (one per row, in the order the
// dialog lays them out), the control's value-name tables, the page's own
// help context and texts (Shift-JIS).
struct PageSpec {
  const PageItem* items;
  int item_count;
  const char* const* labels;  // one per row, same order as `items`
  const ValueNames* values;
  int value_count;
  const PropDesc* props;      // the control's property table (names by DISPID)
  int prop_count;
  unsigned int help_context;  // the page's own
  const char* title;          // "ｺﾝﾄﾛｰﾙ"
  const char* error_caption;  // "ﾌﾟﾛﾊﾟﾃｨｴﾗｰ"
  const char* invalid_value;  // "ﾌﾟﾛﾊﾟﾃｨの値が不正です。"
};

}  // namespace ctl
