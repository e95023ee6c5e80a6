// The engine link: the recognition control's child process READSEER and the
// two stream ends it is spoken to over.
//
// One link serves one control instance, on that instance's thread. Every
// command is a length-prefixed text (u16 little-endian length N, then N
// bytes: the keyword, the argument and a terminator), built in a 272-byte
// buffer; every command is answered by one reply (u16 little-endian length
// M, then M bytes) read into a 16-byte buffer. The reply's first six
// characters are its word ("READY " or "ERROR "), which the link does not
// interpret; the hexadecimal digits after them are the reply's code.
//
// Codes: every command operation answers the link's last code after it has
// run: the code of the last reply, or, after a failed transfer, the Win32
// error number (234 for a reply longer than the reply buffer; a command too
// long for the command buffer is refused with 206 before anything is
// written), or the engine's exit code when the transfer failed because the
// engine has ended (broken pipe). A failed transfer closes the link at once:
// both ends are closed, the engine is waited for (at most the wait bound)
// and killed with 1067 when it has not ended, and `TransferFailed()` is then
// true; the control drops the link and reports "no engine link". Every
// engine process the link started has been reaped when the link is closed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace readpanel {

// The command types; the number selects the keyword.
enum class EngineCommand : int {
  SetFormat = 0,         // "SETFMT "
  SetLayoutDict = 1,     // "SETLAYDICT "
  SetScanner = 2,        // "SETSCNR "
  SetImage = 3,          // "SETIMG "
  StartRecognition = 4,  // "STARTRCG "
  MakeTemplate = 5,      // "MAKETMPLT " (the control never sends it)
  Quit = 6,              // "QUIT"
};

inline constexpr size_t kCommandBufferSize = 272;
inline constexpr size_t kReplyBufferSize = 16;
// The exit code given to an engine that is terminated because it could not
// be told to quit; also what the control reports after `Terminate`.
inline constexpr uint32_t kEngineKilledCode = 1067;
// How long the link waits for an engine to end before it kills it.
inline constexpr uint32_t kEngineWaitBoundMs = 60000;

// The keyword of a command type, with its trailing blank ("QUIT" has none);
// null for a type outside the table.
const char* EngineKeyword(EngineCommand type);

// The code of a reply text of `len` bytes: the hexadecimal number (digits
// 0-9, A-F, a-f) from the seventh character on, up to the end or the first
// other character; 0 for a reply of six characters or fewer.
uint32_t ParseEngineReply(const char* text, size_t len);

// Reads one reply from the stream end `fd`: its u16 little-endian length,
// then that many bytes. Answers 0 with the reply's code in `*code`; 234 for
// a reply longer than the reply buffer (read to its end and dropped, so the
// buffer is never overrun); 109 when the input ends or is reset first; or
// the Win32 number of another read failure. `*code` is set only on 0.
uint32_t ReadEngineReply(int fd, uint32_t* code);

// Test seam: the bound the link waits for an engine to end (`Close` after a
// QUIT, a failed transfer, `Kill`). Process-wide; `kEngineWaitBoundMs`
// unless a test shortens it. Returns the previous bound.
uint32_t SetEngineWaitBoundForTesting(uint32_t ms);
uint32_t EngineWaitBound();

class EngineLink {
 public:
  EngineLink() = default;
  // Closes the link as `Close` does when it is still open.
  ~EngineLink();
  EngineLink(const EngineLink&) = delete;
  EngineLink& operator=(const EngineLink&) = delete;

  // Starts the engine program at `enginePath` with the arguments
  // {enginePath, "-IPC"}, never through a shell. Answers 0, or the Win32
  // error number of the failed start (also the last code), with nothing left
  // open or running. A link that is already open answers 87.
  [[nodiscard]] uint32_t Open(const std::string& enginePath);

  // One "SETFMT " per path, in order, until the first failed transfer (an
  // error code in a reply does not stop it). `paths` ends with a null entry;
  // an empty array sends nothing and answers the last code unchanged.
  uint32_t SendFormats(const char* const* paths);
  uint32_t SendFormats(const std::vector<std::string>& paths);
  // One "SETLAYDICT "; a null path sends an empty argument.
  uint32_t SendLayoutDict(const char* path);
  // "SETSCNR " with an empty argument, then, when that transfer went
  // through, "SETIMG " with the path (whatever code "SETSCNR " answered).
  uint32_t SendImage(const char* path);
  // Writes `ProductCode` = 2 (REG_DWORD) under HKEY_LOCAL_MACHINE
  // "SoftWare\Korvant\Quorrel" (failures ignored), then "STARTRCG " with
  // the result path.
  uint32_t StartRecognition(const char* resultPath);
  // When an engine is held: kills it, waits for it at most the wait bound,
  // and records `exitCode` as the last code. Answers 0. Without an engine it
  // does nothing.
  uint32_t Kill(uint32_t exitCode);
  // Sends "QUIT"; when that goes through, waits at most the wait bound for
  // the engine to end and kills it with 1067 when it has not; when it fails,
  // kills it with 1067. Then closes both ends. Nothing is left running or
  // unreaped. A closed link stays closed.
  void Close();

  // One command of any type (the command operations above are built on it).
  // A type outside the table sends nothing and answers 87.
  uint32_t Send(EngineCommand type, const char* argument);

  uint32_t LastCode() const { return last_code_; }
  // True once a transfer has failed (the link has then closed itself).
  bool TransferFailed() const { return transfer_failed_; }
  // True while an engine is held and both ends are open.
  bool IsOpen() const { return pid_ > 0 && input_ >= 0 && output_ >= 0; }
  // The engine's process id, -1 when none is held.
  int ProcessId() const { return pid_; }

 private:
  // Writes one framed command of `n` bytes and reads its reply; 0 with the
  // reply's code as the last code, or the transfer's error.
  uint32_t Exchange(const char* command, size_t n);
  uint32_t Fail(uint32_t code, bool wait_for_end);
  void CloseEnds();
  // Waits for the held engine at most the bound; true when it ended and was
  // reaped, with its code in `*exit_code`.
  bool WaitForEnd(uint32_t* exit_code);

  int input_ = -1;   // our end of the engine's standard input
  int output_ = -1;  // our end of the engine's standard output
  int pid_ = -1;
  uint32_t last_code_ = 0;
  bool transfer_failed_ = false;
};

}  // namespace readpanel
