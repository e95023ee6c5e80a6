// The virtual source's script reader takes whatever a person writes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "twainio/sources/virtual/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  twvirtual::Script s;
  std::string error;
  twvirtual::parse_script(std::string(reinterpret_cast<const char*>(data), size), s, error);
  return 0;
}
