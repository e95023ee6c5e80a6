// The member reader on arbitrary bytes: it refuses what it cannot trust,
// and what it accepts can be compared with.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "outside/INKKANJI/inkkanji.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  inkkanji::Member m;
  if (inkkanji::member_open(std::vector<uint8_t>(data, data + size), m) != 0) return 0;
  // Every row the comparison may reach, against a zero feature vector.
  std::vector<const CMP_CODETBL*> list;
  for (uint32_t i = 0; i < m.rows; ++i)
    if ((m.holder.class_table[i].flags & (glyphcore::kRowExcluded | glyphcore::kRowNeverCandidate)) == 0)
      list.push_back(&m.holder.class_table[i]);
  list.push_back(nullptr);
  float features[120] = {};
  CCB_CAND out[20];
  (void)Vesk_MjRcg_HFreeKanji_Compare(features, list.data(), &m.holder, 20, out);
  return 0;
}
