#include "control/common/ins_sort.h"

#include <cstring>

namespace pgctl {

void ins_sort(unsigned char* text) {
  if (text == nullptr) return;
  const size_t n = std::strlen(reinterpret_cast<const char*>(text));
  if (n < 3) return;
  text[0] = 0;  // the sentinel: no byte sorts below it
  for (size_t i = 2; i < n; ++i) {
    const unsigned char v = text[i];
    size_t j = i;
    while (text[j - 1] > v) {
      text[j] = text[j - 1];
      --j;
    }
    text[j] = v;
  }
}

}  // namespace pgctl
