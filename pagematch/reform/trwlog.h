// The matcher's error trace: a ring of the last eight internal errors.
//
// Every stage writes an entry (source file, line, code, short text) before it
// returns an internal error, so that the message text of 0x2401 and 0x2402
// can name the place that failed. The ring, its counter and the debug level
// are process-wide, like every call into the matcher.
#pragma once
#include <cstdint>

namespace trw {

inline constexpr int kTraceSlots = 8;
inline constexpr int kTraceNameMax = 15;  // characters kept of the file name
inline constexpr int kTraceTextMax = 31;  // characters kept of the text

// Writes one entry: the base name of `source` (after the last '\', '/' and
// ':'), the line, the code and the text. With a debug level of 10 or more the
// entry is also shown on the trace console.
void trw_logmsg(const char* source, int32_t line, uint32_t code, const char* text);

// Reads an entry: index 0 is the newest, -1 the one before, down to -7.
// Strings are cut to their buffers (last byte zero; a null buffer or a zero
// length is skipped). Returns 0, or -1 for an index out of range or older
// than the first entry written (outputs untouched).
int32_t trw_getlog(int32_t index, char* name, uint32_t name_length, int32_t* line, uint32_t* code,
                   char* text, uint32_t text_length);

// The debug level (signed byte), set by trw_loadparam from intpin byte 2.
void trw_set_debug_level(int8_t level);
int8_t trw_debug_level();

// Empties the ring (tests).
void trw_log_reset();

}  // namespace trw

// Records the reporting statement's own file and line.
#define TRW_LOGMSG(code, text) ::trw::trw_logmsg(__FILE__, __LINE__, (code), (text))
