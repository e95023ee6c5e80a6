// Fuzz target: the address dictionary's word lists over arbitrary images.
// The first 8 bytes choose the hypothesis (level, prefecture, municipality,
// child, grandchild, what levels 1 and 2 read) and byte 7 the prefecture
// masks; the rest is the image, copied to its exact size so that any read
// past it is caught. Every builder answers a length or its failure code,
// and a list always ends inside its entries.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "recog/CLASSREAD/address/wordlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace classread;
  if (size < 8) return 0;
  static WordList* list = new WordList;
  const std::vector<uint8_t> image(data + 8, data + size);
  const AddressDic dic({image.empty() ? nullptr : image.data(), static_cast<uint32_t>(image.size())});
  Hypothesis h;
  h.level = 1 + data[0] % 5;
  h.prefecture = data[1] % 49;
  h.municipality = data[2] % 16;
  h.child = data[3] % 16;
  h.grandchild = data[4] % 16;
  h.consumed1 = data[5] & 1;
  h.consumed2 = data[6] & 1;
  const uint32_t mask_a = (data[7] & 1) ? 0x40000000u : 0, mask_b = (data[7] & 2) ? 0x00010000u : 0;
  const int rc = build_word_list(dic, h, mask_a, mask_b, *list);
  if (rc < -3 || rc > 2 * 31) std::abort();
  if (list->count >= kWordEntries || list->entry[list->count][0] != 0) std::abort();
  uint16_t* codes = new uint16_t[kWordEntries];
  for (int position : {0, 1, 30}) {
    const size_t n = distinct_codes(*list, position, codes);
    if (n >= kWordEntries || codes[n] != 0) std::abort();
  }
  delete[] codes;
  return 0;
}
