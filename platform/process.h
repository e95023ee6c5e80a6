// Processes: starting another program as the Win32 programs do when they
// name a program and give it its arguments, and starting a child that is
// spoken to over its standard input and output.
//
// The program is found along `PATH` (a name holding `/` is taken as a
// path), started with an argument vector and no shell, so an argument with
// blanks or shell characters reaches the program as one argument. Results
// are Win32 error numbers: 0 started, 2 not found, 5 found but not
// executable, 8 no memory, 87 an empty program name; a failing start also
// leaves its number as the thread's last error.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/export.h"

namespace plat {

// Starts `program` with `args` (not counting the program's own name, which
// the call puts first). With `wait` true the call returns when the program
// has ended and stores its exit status (128 + the signal's number when a
// signal ended it) in `*exit_code` when that is given; with `wait` false it
// returns at once and the finished child is reaped without the caller's
// help. The child gets the caller's environment and standard descriptors.
PLATFORM_API uint32_t start_process(const std::string& program, const std::vector<std::string>& args, bool wait,
                                    uint32_t* exit_code = nullptr);

// A child spoken to over its standard input and output, as an engine
// program is. The two ends the caller keeps are stream sockets, so that a
// write to a child that has gone answers an error instead of raising
// SIGPIPE in the caller.
struct PipedChild {
  int pid = -1;     // the child's process id; -1 when none
  int input = -1;   // the caller's end of the child's standard input (written)
  int output = -1;  // the caller's end of the child's standard output (read)
};

// Starts the program at `path` (taken as a path, never searched along
// `PATH`, never through a shell) with the argument vector {path, args...}
// and the caller's environment. The child's standard input and output are
// connected to the two ends stored in `*child`; its standard error is the
// caller's (or /dev/null when the caller has none, so that descriptor 2 is
// never taken by a file the child opens). The child holds no other
// descriptor of the caller. Answers 0, or a Win32 error number with
// `*child` left empty and nothing left open or running: 2 not found,
// 3 a folder on the way is missing, 5 not executable, 193 not a program
// this system can run, 8 no memory, 4 no descriptor free, 87 an empty path
// or a null `child`. The number is also the thread's last error.
[[nodiscard]] PLATFORM_API uint32_t start_piped_process(const std::string& path,
                                                        const std::vector<std::string>& args, PipedChild* child);

// Writes all `n` bytes to a stream end, looping over short writes and
// interruptions; never raises SIGPIPE. Answers 0, 109 (broken pipe) when
// the other end is gone or reset, else the Win32 number of the failure.
[[nodiscard]] PLATFORM_API uint32_t stream_write(int fd, const void* data, size_t n);

// Reads exactly `n` bytes from a stream end, looping over short reads and
// interruptions. Answers 0, 109 (broken pipe) when the input ends or is
// reset before `n` bytes have come, else the Win32 number of the failure.
[[nodiscard]] PLATFORM_API uint32_t stream_read(int fd, void* data, size_t n);

// Closes a stream end (no-op for -1) and sets `*fd` to -1.
PLATFORM_API void stream_close(int* fd);

// Waits at most `timeout_ms` for the child `pid` to end. Answers 0 when it
// has ended and has been reaped, with its exit code in `*exit_code` (the
// exit status, or 128 plus the signal's number when a signal ended it);
// 258 (wait time-out) when it is still running; 87 for a pid that is not a
// child of this process (also one reaped already).
[[nodiscard]] PLATFORM_API uint32_t wait_process(int pid, uint32_t timeout_ms, uint32_t* exit_code);

// Ends the child `pid` at once (SIGKILL); it still has to be waited for.
// Answers 0, or 87 when there is no such process.
PLATFORM_API uint32_t kill_process(int pid);

}  // namespace plat
