// Feeds arbitrary bytes as a page image to the numbering reader and to cuts
// of the whole page and of a rectangle the bytes choose: any answer is fine,
// a memory fault, a leak or a hang is not.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "OCX/RRMan/tiffop.h"
#include "platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = plat::state_folder();
  static const std::string source = dir + "/tiffop-fuzz-" + std::to_string(getpid()) + ".tif";
  static const std::string target = dir + "/tiffop-fuzz-cut-" + std::to_string(getpid()) + ".tif";
  if (plat::write_file_atomic(source, data, size, false) != 0) return 0;
  char id[32];
  (void)TIFFop_GetNumbering(source.c_str(), id, sizeof id);
  RECT whole{0, 0, 0, 0};
  (void)TIFFop_CutRect(source.c_str(), target.c_str(), &whole);
  if (size >= 4) {
    RECT part{data[0] % 64, data[1] % 64, data[0] % 64 + data[2] % 64, data[1] % 64 + data[3] % 64};
    (void)TIFFop_CutRect(source.c_str(), target.c_str(), &part);
  }
  (void)plat::delete_file(target);
  (void)plat::delete_file(source);
  return 0;
}
