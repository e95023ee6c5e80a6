// libFuzzer over ini files: whatever a damaged or hand-edited ini file
// holds, a private-profile read never faults, stays within the caller's
// buffer and always ends it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/profile.h"

namespace {

const std::string& scratch() {
  static const std::string path = "/tmp/quorrel-profile-fuzz-" + std::to_string(getpid()) + ".ini";
  static const bool removed_at_exit = std::atexit([] { std::remove(path.c_str()); }) == 0;
  (void)removed_at_exit;
  return path;
}

void check(const char* section, const char* key, uint32_t size) {
  char buffer[64];
  std::memset(buffer, 0x5A, sizeof buffer);
  const uint32_t n = plat::GetPrivateProfileString(section, key, "default", buffer, size, scratch().c_str());
  if (size == 0) {
    if (n != 0 || buffer[0] != 0x5A) std::abort();
    return;
  }
  if (n >= size || buffer[n] != '\0' || std::strlen(buffer) != n) std::abort();
  for (uint32_t i = size; i < sizeof buffer; ++i)
    if (buffer[i] != 0x5A) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(scratch().c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  for (uint32_t room : {0u, 1u, 5u, 64u}) {
    check("TDIC", "DICN", room);
    check("tdic", "dica", room);
    check("", "", room);
  }
  return 0;
}
