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
//              and write it as definition text to OUTPUT (which may be
//              DEFINITION itself: the old file is replaced only by a complete
//              new one); findings of the check go to the error list instead.
//              Not with -s or -1, which read only part of the definition.
//   --sjis     print texts as Shift-JIS bytes instead of UTF-8
// Exit status: 0 read (and written) without findings, 1 findings or a
// file-level code, 2 wrong arguments.
#include <cstdio>
#include <cstring>
#include <string>

#include "msg/tbmsg.h"
#include "platform/text.h"
#include "tbformat.h"
#include "tbreader.h"
#include "tbwriter.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: tbfdef [-s] [-1] [-e ERRLIST] [-w OUTPUT] [--sjis] DEFINITION\n");
  return 2;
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
    } else if (std::strcmp(argv[i], "-e") == 0 && i + 1 < argc) {
      errpath = argv[++i];
    } else if (std::strcmp(argv[i], "-w") == 0 && i + 1 < argc) {
      outpath = argv[++i];
    } else if (argv[i][0] == '-' || path) {
      return usage();
    } else {
      path = argv[i];
    }
  }
  if (!path) return usage();
  if (!outpath.empty() && sts != 0) return usage();
  if (errpath.empty()) errpath = std::string(path) + ".err";

  CTBFMT_HEAD head;
  head.head_Put_sts(sts);
  const int32_t rc = tbreader::head_Make_Class(head, path, errpath.c_str());

  print(tbreader::head_Dump_Tree(head), raw);
  if (head.head_Get_errfcp()) {
    std::printf("\nfindings:\n");
    print(tbreader::head_Make_ErrList(head, 0), raw);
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
  if (rc != 0 || outpath.empty()) return rc == 0 ? 0 : 1;

  // Read and checked: check again and write.
  const int32_t wrc = tbwriter::head_Make_Text(head, outpath.c_str(), errpath.c_str());
  std::printf("write: 0x%08x", static_cast<uint32_t>(wrc));
  if (wrc != 0) {
    Get_TBFormat_Message(static_cast<uint32_t>(wrc), msg, sizeof(msg));
    std::printf(" ");
    print(msg, raw);
    std::printf("\n");
    if (static_cast<uint32_t>(wrc) == 0xE3102680u) std::printf("error list: %s\n", errpath.c_str());
    return 1;
  }
  std::printf("\nwritten: %s\n", outpath.c_str());
  return 0;
}
