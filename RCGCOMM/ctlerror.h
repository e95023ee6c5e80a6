// The review controls' results: HRESULT values, the per-thread last-call
// record, the controls' error table, and the text conversions at the
// QString boundary.
//
// The last-call record is one per thread for the whole process (it lives in
// librcgcomm.so), so a host reads what the last property access or method
// call of any control on its thread answered, as an automation client reads
// the error object after a failed call.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include <QString>

#include "RCGCOMM/rcgcomm_export.h"

namespace ctl {

inline constexpr int S_OK = 0;
inline constexpr int S_FALSE = 1;
inline constexpr int E_NOTIMPL = static_cast<int>(0x80004001u);
inline constexpr int E_NOINTERFACE = static_cast<int>(0x80004002u);
inline constexpr int E_POINTER = static_cast<int>(0x80004003u);
inline constexpr int E_FAIL = static_cast<int>(0x80004005u);
inline constexpr int E_OUTOFMEMORY = static_cast<int>(0x8007000Eu);
inline constexpr int E_INVALIDARG = static_cast<int>(0x80070057u);
inline constexpr int DISP_E_UNKNOWNNAME = static_cast<int>(0x80020006u);
inline constexpr int STG_E_READFAULT = static_cast<int>(0x8003001Eu);
inline constexpr int DISP_E_BADVARTYPE = static_cast<int>(0x80020008u);
inline constexpr int CLASS_E_CLASSNOTAVAILABLE = static_cast<int>(0x80040111u);
inline constexpr int REGDB_E_CLASSNOTREG = static_cast<int>(0x80040154u);
inline constexpr int CONNECT_E_NOCONNECTION = static_cast<int>(0x80040200u);
inline constexpr int CONNECT_E_ADVISELIMIT = static_cast<int>(0x80040201u);
inline constexpr int CONNECT_E_CANNOTCONNECT = static_cast<int>(0x80040202u);
// The controls' property errors (their descriptions are in the error table).
inline constexpr int CTL_E_OUTOFMEMORY = static_cast<int>(0x800A0007u);
inline constexpr int CTL_E_INVALIDPROPERTYVALUE = static_cast<int>(0x800A017Cu);
inline constexpr int CTL_E_INVALIDPROPERTYARRAYINDEX = static_cast<int>(0x800A017Du);
inline constexpr int CTL_E_SETNOTSUPPORTEDATRUNTIME = static_cast<int>(0x800A017Eu);
inline constexpr int CTL_E_SETNOTSUPPORTED = static_cast<int>(0x800A017Fu);
inline constexpr int CTL_E_DISKFULL = static_cast<int>(0x800A003Du);

// The HRESULT form of a Windows error number (0 stays 0).
constexpr int hresult_from_win32(uint32_t error) {
  return error == 0 ? 0 : static_cast<int>((error & 0xFFFFu) | 0x80070000u);
}

// What the last property access or method call on this thread answered.
struct LastCall {
  int hresult = 0;
  std::string description;  // Shift-JIS; empty when the code has none
  std::string source;       // the control's class, "" when no description
};

// One row of a control's error table: an HRESULT and its Shift-JIS text.
struct ErrorText {
  int hresult;
  const char* description;
};

// The five property errors every control knows, with their texts.
RCGCOMM_API const ErrorText* ctl_standard_errors(int* count);

// Records `hresult` as this thread's last call. A code in the standard
// error table gets its description and `source` (the control's class name);
// any other code gets neither. Answers `hresult`, so a member can end with
// `return ctl_result(hr, "CRRMan");`.
RCGCOMM_API int ctl_result(int hresult, const char* source);
// Records `hresult` with an explicit Shift-JIS description.
RCGCOMM_API int ctl_result_text(int hresult, std::string_view description, const char* source);
// This thread's record.
RCGCOMM_API const LastCall& ctl_last_call();

// Shift-JIS to QString and back through the platform's CP932 conversion.
// ctl_sjis answers false (out untouched) for a text that holds a character
// code page 932 has no form for; a null QString gives "" and true.
RCGCOMM_API QString ctl_qstring(std::string_view sjis);
[[nodiscard]] RCGCOMM_API bool ctl_sjis(const QString& text, std::string& out);

}  // namespace ctl
