// Fuzz target: the address-rest analyser's lexicon (LEXDICF5.dic) and its
// lattice search.
//
// Input: a 16-bit little-endian length L, L bytes of lexicon file, then the
// lattice, six bytes a node: start column, span (1 to 8 columns; 0 makes a
// node that ends where it starts), the candidate's Shift-JIS code (high
// byte first), its distance (254: not a number, 255: infinite) and rank.
// The lexicon is read from a memory file through its path, as the
// recognisers hand it over; every answer is checked against the lattice.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "outside/TITLEREAD/titleread.h"

namespace {

// The path of a memory file that holds `bytes`.
std::string lexicon_file(const uint8_t* bytes, size_t size) {
  static const int fd = memfd_create("lexicon", 0);
  if (fd < 0 || ftruncate(fd, 0) != 0) std::abort();
  if (size != 0 && pwrite(fd, bytes, size, 0) != static_cast<ssize_t>(size)) std::abort();
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t lexicon = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
  (void)Vesk_KATAGAKI_Initialize(lexicon_file(data + 2, lexicon).c_str());

  const uint8_t* p = data + 2 + lexicon;
  const size_t count = (size - 2 - lexicon) / 6;
  std::vector<HKANJI_LATNODE> nodes(count);
  for (size_t i = 0; i < count; ++i, p += 6) {
    HKANJI_LATNODE& n = nodes[i];
    n.index = static_cast<uint16_t>(i);
    n.next = i + 1 < count ? &nodes[i + 1] : nullptr;
    n.start = p[0];
    n.end = static_cast<uint16_t>(p[0] + (p[1] % 9));
    n.code = static_cast<uint16_t>((p[2] << 8) | p[3]);
    n.distance = p[4] == 254 ? NAN : p[4] == 255 ? INFINITY : static_cast<float>(p[4]);
    n.rank = p[5];
    n.category = 0x100000;
  }
  HKANJI_LATANSWER* answer = nullptr;
  const int32_t rc = Vesk_KATAGAKI_Analyse(count != 0 ? nodes.data() : nullptr, &answer);
  if (rc != titleread::kDone && answer != nullptr) std::abort();
  for (const HKANJI_LATANSWER* a = answer; a != nullptr; a = a->next) {
    if (a->count < 1 || a->count > kLatAnswerNodes) std::abort();
    for (uint16_t k = 0; k < a->count; ++k) {
      if (a->nodes[k] >= count || a->text[k] != nodes[a->nodes[k]].code) std::abort();
    }
    if (a->text[a->count] != 0) std::abort();
  }
  if (Vesk_KATAGAKI_Freelist(&answer) != titleread::kDone || answer != nullptr) std::abort();
  (void)Vesk_KATAGAKI_End();
  return 0;
}
