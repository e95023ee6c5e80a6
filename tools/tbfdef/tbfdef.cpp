// tbfdef: checks a form-definition file by hand.
//
//   tbfdef [-s] [-1] [-e ERRLIST] [-w OUTPUT] [--sjis] DEFINITION
//
// Reads DEFINITION into a definition tree, prints the tree (every record with
// its values) and its findings, and writes the error list when there are
// findings (to ERRLIST, else beside the definition as DEFINITION.err).
//   -s         read as one of several forms opened together: stop at the
//              sheet-ID field
//   -1         read only up to the first field
//   -w OUTPUT  when the definition was read without findings, check it again
//              and write it as definition text to OUTPUT (the old file is
//              replaced only by a complete new one); findings of the check
//              go to the error list instead. Not with -s or -1, which read
//              only part of the definition.
//   --sjis     print texts as Shift-JIS bytes instead of UTF-8
// Neither the error list nor the -w output is ever the definition itself
// (under any name: the same device and inode), nor each other: the rewrite
// drops the definition's comment lines. Such a call is refused before
// anything is read or written. A definition whose
// lines end in LF alone gets, after the reader's findings, a hint that the
// format needs CR LF.
// A file that cannot be read or written is named with the system's reason
// and its Win32 number ("tbfdef: cannot read F: ... (error 233)").
// Exit status: 0 read (and written) without findings, 1 findings or a
// definition that cannot be read, 2 wrong arguments, or an output that is
// an input or cannot be written (a folder, a read-only file, a FIFO nobody
// reads).
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "templex/msg/tbmsg.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"
#include "templex/tbformat.h"
#include "tools/toolkit/toolkit.h"

namespace {

constexpr const char* kTool = "tbfdef";
constexpr const char* kUsage = "usage: tbfdef [-s] [-1] [-e ERRLIST] [-w OUTPUT] [--sjis] DEFINITION";

int bad(const std::string& what) { return tk::bad_argument(kTool, what, kUsage, 2); }

// Whether the file has a line that ends in LF alone (what an editor on this
// system writes); the definition format needs CR LF.
bool lf_only_lines(const char* path) {
  std::vector<uint8_t> bytes;
  if (plat::read_file(path, bytes) != 0) return false;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return true;
  return false;
}

// Which file a code of the definition library names when it says a file
// could not be opened, read or written: the error list (the codes of its
// group), or the definition or -w output (the file codes 0x2600 to 0x2604, a
// full disk, and the bare causes the text writer answers). None for a
// finding or any other code.
enum class FailedFile { kNone, kDefinition, kErrList };
FailedFile failed_file(int32_t rc) {
  const auto c = static_cast<uint32_t>(rc);
  const uint32_t low = c & 0xFFFFu;
  const bool file_code = (low >= 0x2600 && low <= 0x2604) || (low >= 0x2610 && low <= 0x2612) ||
                         ((c >> 28) == 0xC && low == 0x0070) || ((c >> 28) == 0 && low != 0 && low <= 14);
  if (!file_code) return FailedFile::kNone;
  return ((c >> 16) & 0xFFu) == 0xBCu ? FailedFile::kErrList : FailedFile::kDefinition;
}

// The library answers its own codes only; the platform call under it left
// the Win32 number of what the system refused as the thread's last error.
// Says which file and why; false when `rc` names no file or nothing was
// left.
bool report_file_failure(int32_t rc, uint32_t why, const std::string& definition, const std::string& errpath,
                         bool writing) {
  const FailedFile f = failed_file(rc);
  if (f == FailedFile::kNone || why == 0) return false;
  if (f == FailedFile::kErrList) tk::report(kTool, "cannot write " + errpath, why);
  else tk::report(kTool, (writing ? "cannot write " : "cannot read ") + definition, why);
  return true;
}

void print(const std::string& sjis, bool raw) {
  const std::string text = raw ? sjis : plat::sjis_to_utf8(sjis);
  std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  uint16_t sts = 0;
  bool raw = false;
  std::string errpath;
  std::string outpath;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-s") == 0) {
      sts |= 1;
    } else if (std::strcmp(argv[i], "-1") == 0) {
      sts |= 0x8000;
    } else if (std::strcmp(argv[i], "--sjis") == 0) {
      raw = true;
    } else if (std::strcmp(argv[i], "-e") == 0 || std::strcmp(argv[i], "-w") == 0) {
      if (i + 1 >= argc) return bad(std::string(argv[i]) + " needs a file");
      (argv[i][1] == 'e' ? errpath : outpath) = argv[i + 1];
      ++i;
    } else if (argv[i][0] == '-') {
      return bad(std::string("unknown option ") + argv[i]);
    } else if (path) {
      return bad(std::string("a second definition ") + argv[i]);
    } else {
      path = argv[i];
    }
  }
  if (!path) return bad("no definition file");
  if (!outpath.empty() && sts != 0) return bad("-w cannot be given with -s or -1 (they read only part)");
  if (errpath.empty()) errpath = std::string(path) + ".err";
  // The error list and the -w text replace their files: never the
  // definition they come from (the written text holds no comment lines), nor
  // each other.
  if (tk::output_is_input(kTool, errpath, {path})) return 2;
  if (!outpath.empty() && tk::output_is_input(kTool, outpath, {path})) return 2;
  if (!outpath.empty() && tk::same_file(outpath, errpath)) {
    tk::say(kTool, "the output " + outpath + " is the error list " + errpath + "; refused, nothing written");
    return 2;
  }
  struct stat st {};
  if (::stat(path, &st) != 0 || S_ISDIR(st.st_mode)) {
    tk::report(kTool, std::string("cannot read ") + path,
               S_ISDIR(st.st_mode) ? plat::kErrorAccessDenied : plat::win32_from_errno(errno));
    return 1;
  }
  // What stands in the way of an output (a folder, a read-only file) is
  // said here, before anything is read; a FIFO nobody reads is found when
  // the library opens it.
  for (const std::string& out : {errpath, outpath}) {
    if (out.empty()) continue;
    if (const uint32_t e = tk::output_obstacle(out)) {
      tk::report(kTool, "cannot write " + out, e);
      return 2;
    }
  }

  CTBFMT_HEAD head;
  head.head_Put_sts(sts);
  plat::SetLastError(0);
  const int32_t rc = head.head_Make_Class(path, errpath.c_str());
  const uint32_t why = plat::GetLastError();

  print(head.head_Dump_Tree(), raw);
  if (head.head_Get_errfcp()) {
    std::printf("\nfindings:\n");
    print(head.head_Make_ErrList(0), raw);
  }
  char msg[256];
  Get_TBFormat_Message(static_cast<uint32_t>(rc), msg, sizeof(msg));
  std::printf("\nresult: 0x%08x", static_cast<uint32_t>(rc));
  if (rc != 0) {
    std::printf(" ");
    print(msg, raw);
  }
  std::printf("\n");
  if ((static_cast<uint32_t>(rc) & 0xF000FFFFu) == 0xE0002680u)
    std::printf("error list: %s\n", errpath.c_str());
  if (rc != 0 && lf_only_lines(path))
    std::printf("hint: lines of %s end in LF alone; definition text needs CR LF line ends\n", path);
  std::fflush(stdout);
  if (report_file_failure(rc, why, path, errpath, false))
    return failed_file(rc) == FailedFile::kErrList ? 2 : 1;
  if (rc != 0 || outpath.empty()) return rc == 0 ? 0 : 1;

  // Read and checked: check again and write.
  plat::SetLastError(0);
  const int32_t wrc = head.head_Make_Text(outpath.c_str(), errpath.c_str());
  const uint32_t wwhy = plat::GetLastError();
  std::printf("write: 0x%08x", static_cast<uint32_t>(wrc));
  if (wrc != 0) {
    Get_TBFormat_Message(static_cast<uint32_t>(wrc), msg, sizeof(msg));
    std::printf(" ");
    print(msg, raw);
    std::printf("\n");
    if (static_cast<uint32_t>(wrc) == 0xE3102680u) std::printf("error list: %s\n", errpath.c_str());
    std::fflush(stdout);
    return report_file_failure(wrc, wwhy, outpath, errpath, true) ? 2 : 1;
  }
  std::printf("\nwritten: %s\n", outpath.c_str());
  return 0;
}
