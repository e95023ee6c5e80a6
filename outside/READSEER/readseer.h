// READSEER stand-in: the product's recognition engine program (`readseer`),
// which the recognition control starts as a child and drives over its
// standard input and output.
//
// It runs only as `readseer -IPC`. It reads frames from its standard input:
// a u16 little-endian length N of at most 272, then N bytes, the last of
// them a terminator. The text is a keyword and its argument; each frame is
// answered on standard output by a u16 little-endian length of 15 and
// "READY " or "ERROR " followed by a code in eight upper-case hexadecimal
// digits and a terminator. "ERROR " goes with a code of severity 3 (bits 31
// and 30 set), "READY " with any other. Nothing but replies goes to
// standard output: the page library's trace lines, and anything else a
// library prints, go to standard error.
//
// Commands, each over the page library PAGERUN (one library, opened at the
// first command that needs it and kept until the end):
//   "SETFMT PATH"      opens a form. The first SETFMT after any other command
//                      starts a new set: the forms opened before (and the
//                      set's layout dictionary) are closed, since the
//                      protocol has no command that clears the set.
//   "SETLAYDICT PATH"  gives the set its layout dictionary (an empty path
//                      takes it away): the set's forms are opened again with it.
//   "SETSCNR "         READY with code 0.
//   "SETIMG PATH"      reads the page image (BMP or TIFF, its first page)
//                      through HARBORLIB and hands it to the library from
//                      memory, so a page that alignment turns is never
//                      written back into the file it came from.
//   "STARTRCG PATH"    recognises the page into the result file named, and
//                      answers the library's last code (0x61232200 for a
//                      page that alignment turned is a READY).
//   "QUIT"             closes the library, answers READY 0 and exits with 0.
// The end of input between frames closes the library and exits with 0.
//
// Its own codes:
//   0xC0000032         "MAKETMPLT ": defined by the protocol, not supported here
//   0xC0000057         an unknown keyword, or an argument holding a terminator
//   0xC00A0000 + d     the page image could not be read: d is HARBORLIB's
//                      status detail (14 cannot open, 11 unsupported kind,
//                      4 not a two-value image, ...); 0xC00A0001 also for a
//                      resolution outside 120 to 600 dots per inch or a
//                      colour table that is not black and white
//   0xC0000008         no memory for the page
// Any other code is the page library's (its last code after the call).
//
// Exit codes: 0 after QUIT or at the end of input; 2 when not started as
// `readseer -IPC`; 3 for a frame it cannot read (a length of 0 or above 272,
// no terminator, or the input ending inside a frame); 4 when a reply cannot
// be written (the host has gone).
//
// What it leaves out: the product's own recognition (it is the page library
// this system builds), MAKETMPLT, any command beyond those above, several
// pages of a TIFF (the first is read), and colour or grey pages.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace readseer {

inline constexpr size_t kMaxFrame = 272;
inline constexpr size_t kReplyLength = 15;

inline constexpr uint32_t kNotSupported = 0xC0000032u;
inline constexpr uint32_t kBadCommand = 0xC0000057u;
inline constexpr uint32_t kImageUnreadable = 0xC00A0000u;
inline constexpr uint32_t kNoMemory = 0xC0000008u;

inline constexpr int kExitBadCommandLine = 2;
inline constexpr int kExitBadFrame = 3;
inline constexpr int kExitReplyLost = 4;

enum class FrameStatus { kIncomplete, kFrame, kBad };

// Looks for one frame at the start of `data` (`size` bytes). kFrame: the
// text without its terminator is in `*text` and `*used` bytes were taken;
// kIncomplete: more bytes are needed; kBad: the frame cannot be read.
FrameStatus parse_frame(const uint8_t* data, size_t size, size_t* used, std::string* text);

enum class CommandKind { kSetFormat, kSetLayoutDict, kSetScanner, kSetImage, kStartRecognition, kMakeTemplate, kQuit, kUnknown };

struct Command {
  CommandKind kind = CommandKind::kUnknown;
  std::string argument;
};

// The command a frame's text names: its keyword compared exactly, its
// argument the rest. A text holding a terminator is unknown.
Command split_command(const std::string& text);

// The reply for `code`: "READY " or "ERROR ", eight upper-case hex digits,
// a terminator, behind the u16 length 15 (17 bytes in all).
std::string make_reply(uint32_t code);

}  // namespace readseer
