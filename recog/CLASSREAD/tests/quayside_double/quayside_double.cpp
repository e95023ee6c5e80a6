// A recording double of the postal-code service: it appends "load" and
// "unload" to the file named in QUORREL_TEST_QUAYSIDE_LOG, and its entries
// answer nothing. Built once whole and once without AddressPathToZip
// (QUAYSIDE_DOUBLE_PARTIAL), each as libquayside.so in a folder of its own.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void note(const char* what) {
  const char* path = std::getenv("QUORREL_TEST_QUAYSIDE_LOG");
  if (path == nullptr || *path == '\0') return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", what);
    std::fclose(f);
  }
}

__attribute__((constructor)) void loaded() { note("load"); }
__attribute__((destructor)) void unloaded() { note("unload"); }

}  // namespace

#define DOUBLE_EXPORT __attribute__((visibility("default")))

extern "C" {
DOUBLE_EXPORT int32_t ZipToAddressPath(const char*, uint32_t*, int32_t, const uint8_t*, const uint8_t*) { return 0; }
DOUBLE_EXPORT int32_t AddressPathToAddress(const uint32_t*, uint16_t*, const uint8_t*, int32_t) { return 0; }
#if !defined(QUAYSIDE_DOUBLE_PARTIAL)
DOUBLE_EXPORT int32_t AddressPathToZip(const uint32_t*, char*, int32_t, const uint8_t*, const uint8_t*) { return 0; }
#endif
}
