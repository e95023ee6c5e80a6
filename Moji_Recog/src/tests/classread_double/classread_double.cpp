// Test double of the restricted-vocabulary recogniser's dictionary list.
//
// Built as libclassread.so into a folder of its own, which a test names in
// QUORREL_LIB_DIR. The list holds the paths of QUORREL_TEST_DYNAMIC_DICS
// (separated by ';'), each ended by a NUL, the list by an extra NUL, in a
// 781-byte block as the recogniser gives it; NULL when the variable is unset
// or empty. Handed back, the list is freed.
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" __attribute__((visibility("default"))) char* Vesk_HKanji_Dynamic_Dic_List(char* list) {
  if (list != nullptr) {
    std::free(list);
    return nullptr;
  }
  const char* env = std::getenv("QUORREL_TEST_DYNAMIC_DICS");
  if (env == nullptr || *env == '\0') return nullptr;
  constexpr size_t kListSize = 781;
  char* out = static_cast<char*>(std::calloc(1, kListSize));
  if (out == nullptr) return nullptr;
  size_t at = 0;
  std::string all = env;
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(';', start);
    if (end == std::string::npos) end = all.size();
    const std::string path = all.substr(start, end - start);
    if (!path.empty() && path.size() <= 260 && at + path.size() + 2 <= kListSize) {
      std::memcpy(out + at, path.c_str(), path.size() + 1);
      at += path.size() + 1;
    }
    start = end + 1;
  }
  return out;
}
