// The character correction control's constant tables and texts: its
// property table, value-name tables, property page table and the Shift-JIS
// texts it shows or writes. Defined in charedit_texts.cpp, which holds no Qt
// header so that its literals are Shift-JIS bytes.
#pragma once
#include "RCGCOMM/proptable.h"
#include "RCGCOMM/ctltexts.h"

namespace charfix {

// Dispatch identifiers of the control's own properties; the stock ones
// are those every control shares (ctl::kDispStock...).
enum : int {
  kDispAlignment = 1,
  kDispRejectForeColor = 2,
  kDispLogicalBackColor = 3,
  kDispIMEMode = 4,
  kDispLocked = 5,
  kDispFieldName = 6,
  kDispFormatName = 7,
  kDispFieldImage = 8,
  kDispCandidate = 9,
  kDispRRManID = 10,
};

// The properties in the order of the property map (and of the stream).
inline constexpr int kCharEditPropCount = 16;
extern const ctl::PropDesc kCharEditProps[kCharEditPropCount];
inline constexpr int kCharEditValueCount = 7;
extern const ctl::ValueNames kCharEditValues[kCharEditValueCount];
extern const ctl::PageSpec kCharEditPage;

extern const char* const kAboutName;  // the control's line in the version box
extern const char* const kTraceSetFocus;      // "CCharEdit::OnSetFoucus()\n"
extern const char* const kTraceKillFocus;     // "CCharEdit::OnKillFoucus()\n"
extern const char* const kTraceSetFocusEdit;  // "CCharEdit::OnSetFoucusEdit()\n"
extern const char* const kTraceKillFocusEdit; // "CCharEdit::OnKillFoucusEdit()\n"

}  // namespace charfix
