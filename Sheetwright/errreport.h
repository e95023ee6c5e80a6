// The editor's one way of reporting failures.
//
// A failing step fills `g_ErrBlock` and calls `ReportError`, which stamps the
// code with the operation's location, makes it the thread's last code, adds a
// trace record to area 1, shows the message of one of three tables and
// flushes the trace areas to the log file. Steps that succeed leave a trace
// of what the operator did with `LogLocation`. `RequestExit` ends the program
// with an exit code after a fatal failure.
//
// Index
//   ERR_BLOCK, its 40 stored bytes     ERR_BLOCK, SerializeErrBlock
//   message tables                     MSG_ENTRY, g_EditorMsgTable, ...
//   reporting                          ReportError, LogLocation, RequestExit, GetMessageFlags
//   the close request                  SetCloseRequestHandler
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <span>

namespace sheetwright {

// The error block. Stored layout (40 bytes, little-endian), as it reaches the
// trace record and the log file:
//   +0 u32 code  +4 u16 sub-code  +6 u8 table  +7 u8 spare  +8 32 bytes details
struct ERR_BLOCK {
  uint32_t code = 0;
  uint16_t subcode = 0;
  uint8_t table = 0;
  uint8_t spare = 0;
  uint8_t details[32] = {};
};
inline constexpr size_t kErrBlockSize = 40;

// The first `length` bytes of the block's stored form.
std::array<uint8_t, kErrBlockSize> SerializeErrBlock(const ERR_BLOCK& block);
// Puts a u32 into the details at `offset` (little-endian, as stored).
void PutErrDetail32(ERR_BLOCK& block, size_t offset, uint32_t value);
// Copies up to `room` bytes of a text into the details at `offset`.
void PutErrDetailText(ERR_BLOCK& block, size_t offset, const char* text, size_t room);

// The process-wide block, used only on the user-interface thread.
extern ERR_BLOCK g_ErrBlock;

// A message-table row. Flag bit 0 appends the code in hexadecimal; bit 4
// marks a code never put as a question.
struct MSG_ENTRY {
  uint32_t code;
  const char* text;  // Shift-JIS, may be empty
  uint16_t flags;
  uint16_t spare;
  uint32_t help;
};
inline constexpr uint16_t kMsgShowCode = 0x01;
inline constexpr uint16_t kMsgNoQuestion = 0x10;

// The three tables, each ending with its row of code 0.
std::span<const MSG_ENTRY> EditorMsgTable();
std::span<const MSG_ENTRY> ModelMsgTable();
std::span<const MSG_ENTRY> CertMsgTable();

// The row `ReportError` uses for a code (bits 27-16 are ignored) in the
// table the selector picks (bit 0 the model's, else bit 1 the data-check
// table, else the editor's); the end row when none matches.
const MSG_ENTRY& FindMessage(uint32_t code, uint32_t table);
uint16_t GetMessageFlags(uint32_t code, uint32_t table);

// Reports a failure (see the file comment). `details` may be null (then the
// code and a zero sub-code are traced, length 8); `text` replaces the row's
// text when not null; `show` 1 shows the box; `result` receives its answer;
// `question` 1 asks yes/no. Answers the stamped code. The first `length`
// bytes of the details are cleared afterwards.
uint32_t ReportError(uint32_t code, uint32_t location, ERR_BLOCK* details, uint32_t length,
                     const char* text = nullptr, int show = 1, int* result = nullptr, int question = 0,
                     uint32_t table = 0);
// A failure of the definition model: `code` goes into the block with the
// subcode, flagged as the model's table, and is shown with the model's own
// text for it.
void ReportModelError(int32_t code, uint16_t subcode, uint32_t location, uint32_t length);
// The same with a raw details buffer (a caller's own record).
uint32_t ReportErrorRaw(uint32_t code, uint32_t location, void* details, uint32_t length, const char* text,
                        int show, int* result, int question, uint32_t table);

// Appends a trace record with the location as its module; clears the
// details' bytes afterwards when given.
void LogLocation(uint32_t location, void* details = nullptr, uint32_t length = 0);

// Which file a failure concerns and why, for a person: "sheetwright: PATH:
// REASON (code XXXXXXXX)" on standard error, and the same text as a trace
// record of the location. The box keeps its table's text; this
// tells the failures that share it apart.
void ReportFileReason(uint32_t code, uint32_t location, const std::string& path, const std::string& reason);
// Why a file cannot be read, as far as the file system tells: missing,
// a folder, not readable, empty; else `otherwise`.
std::string FileReadReason(const std::string& path, const std::string& otherwise);

// Stores the exit code on the application and asks the main window to close.
void RequestExit(uint32_t code);

// The main window's close request, as a window manager would send it. The
// window installs it; without one RequestExit only stores the code.
using CloseRequestHandler = std::function<void()>;
CloseRequestHandler SetCloseRequestHandler(CloseRequestHandler handler);

// Trace locations of this editor's operations.
inline constexpr uint32_t kLocAbout = 1568;
inline constexpr uint32_t kLocCommandLine = 1571;
inline constexpr uint32_t kLocClose = 1700;
inline constexpr uint32_t kLocLoadForm = 1939;

// Status codes the start-up reports.
inline constexpr uint32_t kErrNoMemory = 0xC0000008u;
inline constexpr uint32_t kErrWrite = 0xC0000070u;
inline constexpr uint32_t kErrRead = 0xE0002C00u;
inline constexpr uint32_t kErrCommandLine = 0xE0002C06u;
inline constexpr uint32_t kErrImageSize = 0xE0002C09u;
inline constexpr uint32_t kErrNotTwoColour = 0xE0002C0Au;
inline constexpr uint32_t kErrInternalCD0 = 0xE0002CD0u;

}  // namespace sheetwright
