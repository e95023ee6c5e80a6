// READPANEL's constant tables and Shift-JIS texts, defined in
// charrecog_texts.cpp (no Qt header there, so its literals are Shift-JIS).
#pragma once
#include "RCGCOMM/proptable.h"
#include "RCGCOMM/ctltexts.h"

namespace readpanel {

inline constexpr int kDispReadSeerPath = 1;
inline constexpr int kDispReadSeerTermCode = 2;
inline constexpr int kDispAI = 9;
inline constexpr int kDispSID = 10;
inline constexpr int kDispFormatName = 11;
inline constexpr int kDispPageStatus = 12;

// The property map, in its persisted order: "ReadSeerPath" (1), "EnableAI" (9).
extern const ctl::PropDesc kCharRecogProps[2];
inline constexpr int kCharRecogPropCount = 2;

// Init's box when the path does not name the engine.
extern const char* const kWrongEnginePath;
extern const char* const kControlCaption;

extern const char* const kAboutName;  // the control's line in the version box

// The property page's two items of the AI list (its title is every
// page's, ctl::kPageTitle).
extern const char* const kAIItems[2];

}  // namespace readpanel
