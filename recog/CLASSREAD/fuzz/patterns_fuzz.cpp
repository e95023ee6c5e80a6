// Fuzz target: the block-number pattern expansion over arbitrary class
// and pattern texts, as a registry value may fill them. The first byte
// splits the input between the class text (RegDic1) and the patterns
// (RegDic2); each is copied to its exact size. The expansion answers a
// length or its failure code, and the list always ends inside its entries.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "recog/CLASSREAD/address/wordlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace classread;
  if (size < 1) return 0;
  static WordList* list = new WordList;
  const size_t split = size > 1 ? 1 + data[0] % (size - 1) : 1;
  const std::vector<uint8_t> classes(data + 1, data + split), patterns(data + split, data + size);
  const int rc = expand_patterns(reinterpret_cast<const char*>(classes.data()), classes.size(),
                                 reinterpret_cast<const char*>(patterns.data()), patterns.size(), *list);
  if (rc < -3 || rc > 60) std::abort();
  if (list->count >= kWordEntries || list->entry[list->count][0] != 0) std::abort();
  return 0;
}
