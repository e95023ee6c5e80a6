// Fuzz target: the word list read in place, and the content checks of the
// word list and word template members. The first 16 bytes choose the
// previous identifiers and the suffix keys (and byte 10 the word header's
// k); the rest is the member's payload, and whatever follows its
// terminator row is also read as the word templates. Every scan must stay
// inside the payload, whatever its entries claim, and a list and templates
// that the check between members accepts lead only to whole templates.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Moji_Recog/src/dicfile.h"
#include "platform/bytes.h"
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
  volatile size_t sum = 0;
  if (checked) {
    const size_t list_bytes = (list.entries + 1) * kWordEntryBytes;
    const std::vector<uint8_t> f1(payload.begin() + static_cast<long>(list_bytes), payload.end());
    std::vector<uint8_t> f3(glyphcore::kK3Size, 0);
    f3[glyphcore::kK3K] = static_cast<uint8_t>(data[10] % 8);
    std::vector<glyphcore::DicPayload> slots(glyphcore::kDicSlots);
    const auto put = [&](const char* name, const std::vector<uint8_t>& b) {
      slots[static_cast<size_t>(glyphcore::dic_find_member(name)->slot)] = {b.empty() ? nullptr : b.data(), b.size()};
    };
    put("LEXDICF1.dic", f1);
    put("LEXDICF2.dic", payload);
    put("LEXDICF3.dic", f3);
    if (!f1.empty() && glyphcore::dic_validate_payload(glyphcore::DicContent::BayesKanji, f1.data(), f1.size()) == 0 &&
        glyphcore::dic_validate_set(slots) == 0) {
      const uint8_t form = f1[glyphcore::kDicHeadForm];
      const uint64_t d = plat::get_le16(&f1[glyphcore::kDicHeadDimension]);
      const uint64_t area = plat::get_le32(&f1[glyphcore::kDicHeadTemplates]);
      const uint64_t k = std::min<uint64_t>(f3[glyphcore::kK3K], d);
      for (size_t i = 0; i < list.entries; ++i) {
        const uint8_t* row = list.entry(i);
        if ((plat::get_le32(row + 20) & 0xA0000000u) != 0) continue;
        const uint64_t start = area + plat::get_le32(row + 12);
        const bool simple = (f1[start] & glyphcore::kBayesSimple) != 0;
        const uint64_t end = start + glyphcore::dic_bayes_template_size(form, simple, d, k);
        for (uint64_t b = start; b < end; ++b) sum = sum + f1[b];
      }
    }
  }
  std::vector<size_t> out;
  if (Kf_wordlist(list, previous, keys, key_count, out) == 0)
    for (size_t p : out) {
      sum = sum + list.codes(p).size() + word_suffix(list, p);
      std::vector<uint16_t> codes;
      sum = sum + static_cast<size_t>(Kf_wcode2code(list, list.id(p), codes));
    }
  return 0;
}
