// RESULTDESK's constant tables and Shift-JIS texts, defined in
// rrman_texts.cpp (no Qt header there, so its literals are Shift-JIS).
#pragma once
#include "RCGCOMM/proptable.h"
#include "RCGCOMM/ctltexts.h"

namespace resultdesk {

inline constexpr int kDispIdentifier = 1;
// The property map: "Identifier", id 1.
extern const ctl::PropDesc kRRManProps[1];
inline constexpr int kRRManPropCount = 1;

extern const char* const kAboutName;  // the control's line in the version box

}  // namespace resultdesk
