// Fuzz target: the word list read in place, and the content checks of the
// word list and word template members. The first 16 bytes choose the
// previous identifiers and the suffix keys; the rest is the member's
// payload. Every scan must stay inside the payload, whatever its entries
// claim.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Moji_Recog/src/dicfile.h"
#include "recog/KanjiFP/word/word.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace loosehand;
  if (size < 16) return 0;
  uint16_t previous[5] = {};
  for (int i = 0; i < 4; ++i) previous[i] = static_cast<uint16_t>(data[2 * i] | data[2 * i + 1] << 8);
  static constexpr uint16_t kKeys[9] = {kTo, kDo, kFu, kKen, kShi, kGun, kKu, kMachi, kMura};
  uint16_t keys[8];
  const int key_count = data[8] % 9;
  for (int i = 0; i < key_count; ++i) keys[i] = kKeys[data[9 + i % 7] % 9];
  // Exact-size copy, so any read past the end is caught.
  const std::vector<uint8_t> payload(data + 16, data + size);
  const WordList list(payload.empty() ? nullptr : payload.data(), payload.size());
  // The member checks of the word list and the word templates run on the
  // same bytes; a list they accept has every parent inside it.
  const uint8_t* p = payload.empty() ? nullptr : payload.data();
  const bool checked = glyphcore::dic_validate_payload(glyphcore::DicContent::WordList, p, payload.size()) == 0;
  (void)glyphcore::dic_validate_payload(glyphcore::DicContent::BayesKanji, p, payload.size());
  if (checked)
    for (size_t i = 0; i < list.entries; ++i)
      if (list.parent(i) > list.entries) __builtin_trap();
  std::vector<size_t> out;
  volatile size_t sum = 0;
  if (Kf_wordlist(list, previous, keys, key_count, out) == 0)
    for (size_t p : out) {
      sum = sum + list.codes(p).size() + word_suffix(list, p);
      std::vector<uint16_t> codes;
      sum = sum + static_cast<size_t>(Kf_wcode2code(list, list.id(p), codes));
    }
  return 0;
}
