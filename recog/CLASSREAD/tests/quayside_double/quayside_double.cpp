// A recording double of the postal-code service: it appends "load" and
// "unload" to the file named in QUORREL_TEST_QUAYSIDE_LOG, and its entries
// answer nothing. Built once whole and once without AddressPathToZip
// (QUAYSIDE_DOUBLE_PARTIAL), each as libquayside.so in a folder of its own.
// Built a third time answering (QUAYSIDE_DOUBLE_ANSWER): every postal code
// is the path 14, 3, whose address is 神 奈 川 県 with a 0x4040 after 神,
// and every path lists the codes 1000001 and then 10001.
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
#if defined(QUAYSIDE_DOUBLE_ANSWER)
DOUBLE_EXPORT int32_t ZipToAddressPath(const char*, uint32_t* path, int32_t capacity, const uint8_t*, const uint8_t*) {
  if (capacity < 2) return 0;
  path[0] = 14;
  path[1] = 3;
  path[2] = 0;
  return 2;
}
DOUBLE_EXPORT int32_t AddressPathToAddress(const uint32_t*, uint16_t* text, const uint8_t*, int32_t) {
  const uint16_t address[] = {0xBFC0, 0x4040, 0xC6E0, 0xC0EE, 0xB8A9, 0};
  for (size_t i = 0; i < sizeof address / sizeof address[0]; ++i) text[i] = address[i];
  return 1;
}
DOUBLE_EXPORT int32_t AddressPathToZip(const uint32_t*, char* text, int32_t size, const uint8_t*, const uint8_t*) {
  const char codes[] = "1000001,10001";
  if (size < static_cast<int32_t>(sizeof codes)) return 0;
  for (size_t i = 0; i < sizeof codes; ++i) text[i] = codes[i];
  return 2;
}
#else
DOUBLE_EXPORT int32_t ZipToAddressPath(const char*, uint32_t*, int32_t, const uint8_t*, const uint8_t*) { return 0; }
DOUBLE_EXPORT int32_t AddressPathToAddress(const uint32_t*, uint16_t*, const uint8_t*, int32_t) { return 0; }
#if !defined(QUAYSIDE_DOUBLE_PARTIAL)
DOUBLE_EXPORT int32_t AddressPathToZip(const uint32_t*, char*, int32_t, const uint8_t*, const uint8_t*) { return 0; }
#endif
#endif
}
