// Processes: starting another program as the Win32 programs do when they
// name a program and give it its arguments.
//
// The program is found along `PATH` (a name holding `/` is taken as a
// path), started with an argument vector and no shell, so an argument with
// blanks or shell characters reaches the program as one argument. Results
// are Win32 error numbers: 0 started, 2 not found, 5 found but not
// executable, 8 no memory, 87 an empty program name; a failing start also
// leaves its number as the thread's last error.
#pragma once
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

}  // namespace plat
