// quorrel-log: shows a log file of the support library as text.
//
//   quorrel-log FILE...
//
// A log file is the three trace areas of one thread (8192 bytes each, a
// 36-byte header then records {u16 length, u16 module, u32 tick, data}; the
// layout is in common/VeskShare/log_area.h). Each area's header is checked
// before anything is decoded, and what is wrong with it is said. Records are
// listed oldest first; data is shown in hex and as text.
// Exit status: 0 every file shown, 1 a file that cannot be read or is not a
// log file, 2 usage.
#include <cstdio>
#include <string>
#include <vector>

#include "outside/TIDINGS/tidings.h"
#include "platform/files.h"
#include "tools/quorrel-log/logview.h"
#include "tools/toolkit/toolkit.h"

namespace {

constexpr const char* kTool = "quorrel-log";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return tk::bad_argument(kTool, "no log file", "usage: quorrel-log FILE...", 2);
  int rc = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string file = argv[i];
    std::vector<uint8_t> bytes;
    if (const uint32_t e = plat::read_file(file, bytes)) {
      tk::report(kTool, "cannot read " + file, e);
      rc = 1;
      continue;
    }
    if (const std::string fault = qlog::log_fault(bytes.data(), bytes.size()); !fault.empty()) {
      tk::say(kTool, file + ": not a log file: " + fault);
      rc = 1;
      continue;
    }
    std::printf("%s\n", file.c_str());
    // Each failure's code with its text, as the message library gives it.
    qlog::show_log(bytes.data(), stdout, [](uint32_t code, char* text, size_t size) {
      GetVeskMessage(code, text, static_cast<int>(size));
    });
  }
  return rc;
}
