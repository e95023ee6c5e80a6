// What every command-line program of the system says the same way: a bad
// argument, a failed call with the text of its Win32 number, and an output
// that would destroy one of the program's inputs or another of its outputs.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/errtext.h"

namespace tk {

// "NAME: MESSAGE" on standard error.
void say(const char* tool, const std::string& message);

// "NAME: bad argument: WHAT" then the usage line, on standard error;
// answers `status`.
int bad_argument(const char* tool, const std::string& what, const char* usage, int status);

// "NAME: WHAT: <text> (error N)" on standard error.
void report(const char* tool, const std::string& what, uint32_t code,
            plat::ErrorSubject subject = plat::ErrorSubject::kFile);

// True when both paths name one file (same device and inode, links
// followed); false when either does not exist.
bool same_file(const std::string& a, const std::string& b);

// True, after saying so, when `output` is the same file as one of `inputs`:
// writing it would destroy what the program reads.
bool output_is_input(const char* tool, const std::string& output, std::initializer_list<std::string> inputs);

// True when writing `a` and writing `b` would write one file: the same
// existing file (as same_file), or, for paths that name no file yet, the
// same name in the same folder once links (a link to a file not yet made
// included) and `..` are resolved. Two outputs given one new path are one
// file before either is made.
bool same_output(const std::string& a, const std::string& b);

// True, after saying so, when `output` would write the same file as
// `other`, another output of the program: the later write would destroy the
// earlier.
bool output_is_output(const char* tool, const std::string& output, const std::string& other);

// For a tool whose library writes its output after a long read: why an
// existing `path` cannot take a written file, as a Win32 number, known
// before anything is read (0 when nothing stands in the way): 5 for a folder
// or a regular file without write permission (also for root). A FIFO is
// never looked at here: touching its write end would end a waiting reader's
// input; the write itself answers 233 when nobody reads it.
uint32_t output_obstacle(const std::string& path);

// The 1-based line and column of byte `offset` of `text`, counted in full
// width (a line of any length, any number of lines); tabs count as one.
struct Position {
  uint64_t line = 1;
  uint64_t column = 1;
};
Position position_at(const char* text, uint64_t size, uint64_t offset);

}  // namespace tk
