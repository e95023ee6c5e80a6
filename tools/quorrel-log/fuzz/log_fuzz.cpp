// Fuzz target: quorrel-log's log files.
//
// The input is checked as a log file as it is, then laid into a file of the
// log size (zeros after it, cut after the third area) and, when the check
// accepts that, shown as text: nothing may be read outside the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tools/quorrel-log/logview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  const std::vector<uint8_t> exact(data, data + size);
  (void)qlog::log_fault(exact.data(), exact.size());
  std::vector<uint8_t> file(qlog::kLogFileSize, 0);
  std::copy(data, data + std::min(size, file.size()), file.begin());
  if (qlog::log_fault(file.data(), file.size()).empty() && sink != nullptr) qlog::show_log(file.data(), sink);
  return 0;
}
