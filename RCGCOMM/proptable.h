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

}  // namespace ctl
