// TITLEREAD stand-in: the lexicon reader and the path search.
//
// Index
//   lexicon   parse_lexicon, Vesk_KATAGAKI_Initialize, Vesk_KATAGAKI_End
//   lattice   collect (the node list, checked), the column search
//   answer    build_answer, Vesk_KATAGAKI_Analyse, Vesk_KATAGAKI_Freelist
#include "outside/TITLEREAD/titleread.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"

namespace {

using Word = std::vector<uint16_t>;

constexpr uint64_t kLexiconLimit = uint64_t{1} << 20;
constexpr size_t kMaxWords = 65536;
constexpr size_t kMaxWordLength = 32;
constexpr size_t kMaxNodes = 65536;
// Word matching walks chains of nodes; a lattice built to make that explode
// falls back to single nodes once this many steps were taken.
constexpr long kMaxWordSteps = 4'000'000;

// The lexicon is process-wide between Initialize and End, as the recognition
// library keeps the analyser loaded for a whole pass.
std::mutex g_mutex;
std::optional<std::vector<Word>> g_lexicon;

// The words of a lexicon file, or nothing when it breaks the format.
std::optional<std::vector<Word>> parse_lexicon(const std::vector<uint8_t>& bytes) {
  std::vector<Word> words;
  size_t i = 0;
  while (i < bytes.size()) {
    size_t end = i;
    while (end < bytes.size() && bytes[end] != '\n') ++end;
    size_t stop = end;
    if (stop > i && bytes[stop - 1] == '\r') --stop;
    if (stop > i && bytes[i] != '#') {
      Word w;
      for (size_t k = i; k < stop; k += 2) {
        if (k + 1 >= stop || !plat::sjis_lead(bytes[k]) || !plat::sjis_trail(bytes[k + 1]))
          return std::nullopt;
        w.push_back(static_cast<uint16_t>(bytes[k] << 8 | bytes[k + 1]));
      }
      if (w.size() > kMaxWordLength || words.size() >= kMaxWords) return std::nullopt;
      words.push_back(std::move(w));
    }
    i = end + 1;
  }
  return words;
}

struct Step {
  int from = -1;               // the column the step starts at
  std::vector<uint32_t> nodes; // positions in the node list
};

// The cheapest cover of the columns lo .. hi, as node positions in path
// order; nothing when no cover exists.
std::optional<std::vector<uint32_t>> cheapest_path(const std::vector<const HKANJI_LATNODE*>& nodes,
                                                   const std::vector<Word>& lexicon) {
  int lo = std::numeric_limits<int>::max(), hi = 0;
  float dmin = std::numeric_limits<float>::max(), dmax = std::numeric_limits<float>::lowest();
  for (const HKANJI_LATNODE* n : nodes) {
    lo = std::min<int>(lo, n->start);
    hi = std::max<int>(hi, n->end);
    dmin = std::min(dmin, n->distance);
    dmax = std::max(dmax, n->distance);
  }
  const double bonus = static_cast<double>(dmax) - dmin + 1.0;
  const size_t span = static_cast<size_t>(hi - lo) + 1;
  std::vector<std::vector<uint32_t>> by_start(span);
  for (uint32_t k = 0; k < nodes.size(); ++k) by_start[static_cast<size_t>(nodes[k]->start - lo)].push_back(k);

  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> best(span, inf);
  std::vector<Step> back(span);
  best[0] = 0;
  auto relax = [&](int from, int to, double cost, const std::vector<uint32_t>& chain) {
    const size_t t = static_cast<size_t>(to - lo);
    if (cost < best[t]) {
      best[t] = cost;
      back[t] = Step{from, chain};
    }
  };
  long steps = 0;
  std::vector<uint32_t> chain;
  // Chains of nodes from column c that spell `w` from its character `pos` on.
  auto spell = [&](auto&& self, const Word& w, size_t pos, int column, int from, double cost) -> void {
    if (pos == w.size()) {
      relax(from, column, best[static_cast<size_t>(from - lo)] + cost - bonus * static_cast<double>(w.size()), chain);
      return;
    }
    if (column > hi) return;
    for (uint32_t k : by_start[static_cast<size_t>(column - lo)]) {
      if (++steps > kMaxWordSteps) return;
      if (nodes[k]->code != w[pos]) continue;
      chain.push_back(k);
      self(self, w, pos + 1, nodes[k]->end, from, cost + nodes[k]->distance);
      chain.pop_back();
    }
  };
  for (int c = lo; c < hi; ++c) {
    const size_t at = static_cast<size_t>(c - lo);
    if (best[at] == inf) continue;
    for (uint32_t k : by_start[at]) relax(c, nodes[k]->end, best[at] + nodes[k]->distance, {k});
    for (const Word& w : lexicon)
      if (!w.empty() && steps <= kMaxWordSteps) spell(spell, w, 0, c, c, 0.0);
  }
  if (best[span - 1] == inf) return std::nullopt;
  std::vector<uint32_t> path;
  for (int c = hi; c != lo;) {
    const Step& s = back[static_cast<size_t>(c - lo)];
    path.insert(path.begin(), s.nodes.begin(), s.nodes.end());
    c = s.from;
  }
  return path;
}

void free_list(HKANJI_LATANSWER* a) {
  while (a != nullptr) {
    HKANJI_LATANSWER* next = a->next;
    delete[] a->text;
    delete a;
    a = next;
  }
}

// The path as elements of at most 64 nodes; null when memory ran out.
HKANJI_LATANSWER* build_answer(const std::vector<const HKANJI_LATNODE*>& nodes, const std::vector<uint32_t>& path) {
  HKANJI_LATANSWER* head = nullptr;
  HKANJI_LATANSWER** tail = &head;
  for (size_t at = 0; at < path.size(); at += kLatAnswerNodes) {
    const size_t n = std::min<size_t>(kLatAnswerNodes, path.size() - at);
    auto* e = new (std::nothrow) HKANJI_LATANSWER{};
    if (e == nullptr) {
      free_list(head);
      return nullptr;
    }
    *tail = e;
    tail = &e->next;
    e->text = new (std::nothrow) uint16_t[n + 1];
    if (e->text == nullptr) {
      free_list(head);
      return nullptr;
    }
    for (size_t k = 0; k < n; ++k) {
      const HKANJI_LATNODE* node = nodes[path[at + k]];
      e->nodes[k] = node->index;
      e->text[k] = node->code;
    }
    e->text[n] = 0;
    e->count = static_cast<uint16_t>(n);
  }
  return head;
}

}  // namespace

extern "C" {

int32_t Vesk_KATAGAKI_Initialize(const char* path) {
  if (path == nullptr) return titleread::kBadArgument;
  std::string local;
  if (const uint32_t e = plat::resolve_path(path, local); e != 0) return static_cast<int32_t>(e);
  std::vector<uint8_t> bytes;
  if (const uint32_t e = plat::read_file(local, bytes, kLexiconLimit); e != 0)
    return e == 8 ? titleread::kMalformed : static_cast<int32_t>(e);
  try {
    std::optional<std::vector<Word>> words = parse_lexicon(bytes);
    if (!words) return titleread::kMalformed;
    std::lock_guard lock(g_mutex);
    g_lexicon = std::move(words);
  } catch (const std::bad_alloc&) {
    return titleread::kMemory;
  }
  return titleread::kDone;
}

int32_t Vesk_KATAGAKI_End() {
  std::lock_guard lock(g_mutex);
  if (!g_lexicon) return titleread::kNotInitialised;
  g_lexicon.reset();
  return titleread::kDone;
}

int32_t Vesk_KATAGAKI_Analyse(HKANJI_LATNODE* first, HKANJI_LATANSWER** answer) {
  if (answer == nullptr) return titleread::kBadArgument;
  *answer = nullptr;
  if (first == nullptr) return titleread::kDone;
  try {
    std::vector<const HKANJI_LATNODE*> nodes;
    // A list longer than the indices can count is refused; that also stops
    // at a list that loops back on itself.
    for (const HKANJI_LATNODE* n = first; n != nullptr; n = n->next) {
      if (nodes.size() == kMaxNodes) return titleread::kMalformed;
      if (n->end <= n->start || !std::isfinite(n->distance)) return titleread::kMalformed;
      nodes.push_back(n);
    }
    std::optional<std::vector<uint32_t>> path;
    {
      std::lock_guard lock(g_mutex);
      static const std::vector<Word> kNoWords;
      path = cheapest_path(nodes, g_lexicon ? *g_lexicon : kNoWords);
    }
    if (!path) return titleread::kNoPath;
    HKANJI_LATANSWER* list = build_answer(nodes, *path);
    if (list == nullptr) return titleread::kMemory;
    *answer = list;
  } catch (const std::bad_alloc&) {
    return titleread::kMemory;
  }
  return titleread::kDone;
}

int32_t Vesk_KATAGAKI_Freelist(HKANJI_LATANSWER** answer) {
  if (answer == nullptr) return titleread::kBadArgument;
  free_list(*answer);
  *answer = nullptr;
  return titleread::kDone;
}

}  // extern "C"
