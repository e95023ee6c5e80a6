// The mark correction control's constant tables and texts: its property
// table, value-name tables, property page table and Shift-JIS texts.
// Defined in markedit_texts.cpp, which holds no Qt header so that its
// literals are Shift-JIS bytes.
#pragma once
#include "RCGCOMM/proptable.h"
#include "RCGCOMM/ctltexts.h"

namespace markfix {

// Dispatch identifiers of the control's own properties; the stock ones
// are those every control shares (ctl::kDispStock...).
enum : int {
  kDispRejectBackColor = 1,
  kDispLogicalBackColor = 2,
  kDispColumns = 3,
  kDispList = 4,
  kDispListCount = 5,
  kDispSelCount = 6,
  kDispSelected = 7,
  kDispFormatName = 8,
  kDispFieldName = 9,
  kDispRRManID = 10,
  kDispFieldImage = 11,
  kDispMultiSelect = 14,
};

inline constexpr int kMarkEditPropCount = 13;
extern const ctl::PropDesc kMarkEditProps[kMarkEditPropCount];
inline constexpr int kMarkEditValueCount = 4;
extern const ctl::ValueNames kMarkEditValues[kMarkEditValueCount];
extern const ctl::PageSpec kMarkEditPage;

extern const char* const kAboutName;  // the control's line in the version box

}  // namespace markfix
