// The address recogniser's hypothesis search: the split of the field by the
// category bits of its boxes, the start hypotheses, the base cycle that
// grows them level by level against the dictionary's word lists, the
// scores and the pruning rules, and the short driver over them.
#include <cstring>
#include <new>

#include "Moji_Recog/src/dicfile.h"
#include "platform/bytes.h"
#include "recog/CLASSREAD/addr/state.h"

namespace classread::addr {
namespace {

// The five category bits that key_bits folds into a split key, as prefecture 1, municipality 2,
// block 4, rest 8 and main 16.
constexpr uint32_t kBitPrefecture = kCatPrefecture, kBitMunicipality = kCatPlace,
                   kBitBlock = kCatBlock, kBitRest = kCatRest, kBitMain = kCatAddress;

// The split's cases: runs in order (key bits), which boundary indexes start
// and end each range (-1 none, 9 the first run's end), and the flags.
struct SplitCase {
  // The OR of key_bits over the non-overmark boxes of the first run; split_field picks the case
  // whose key equals it.
  uint32_t key;
  // Each entry is the key bits a box needs in order to belong to that run, in reading order.
  uint32_t runs[4];  // 0-ended key bits
  // For each stage (base, block, rest), the boundary index that starts and ends its range; for key
  // 5, base runs from bound[0] to bound[1] and block from bound[1] to the run's end.
  int8_t range[3][2];
  // Copied into Split::flags, where split_field may later trade kNoSkip for kNoRoot.
  uint32_t flags;
};
// E is 9 so it can never be taken for an index into the five-entry bound array; N marks a range
// edge the split does not give.
constexpr int8_t E = 9, N = -1;
// Keys 0, 18, 19, 22, 23, 26, 27, 30 and 31 have no case, so a first run that holds no key bits,
// or that mixes the municipality bit with the main bit, fails the split.
constexpr SplitCase kSplitCases[] = {
    {1, {1}, {{0, E}, {N, N}, {N, N}}, 14},
    {2, {2}, {{N, N}, {N, N}, {N, N}}, 0},
    {3, {1, 2}, {{N, N}, {N, N}, {N, N}}, 2},
    {4, {4}, {{N, N}, {0, E}, {N, N}}, 24},
    {5, {1, 4}, {{0, 1}, {1, E}, {N, N}}, 10},
    {6, {2, 4}, {{0, 1}, {1, E}, {N, N}}, 8},
    {7, {1, 2, 4}, {{0, 2}, {2, E}, {N, N}}, 10},
    {8, {8}, {{N, N}, {N, N}, {0, E}}, 20},
    {9, {1, 8}, {{0, 1}, {N, N}, {1, E}}, 6},
    {10, {2, 8}, {{N, 1}, {N, 1}, {1, E}}, 0},
    {11, {1, 2, 8}, {{N, 2}, {N, 2}, {2, E}}, 2},
    {12, {4, 8}, {{N, N}, {0, 1}, {1, E}}, 16},
    {13, {1, 4, 8}, {{0, 1}, {1, 2}, {2, E}}, 2},
    {14, {2, 4, 8}, {{0, 1}, {1, 2}, {2, E}}, 0},
    {15, {1, 2, 4, 8}, {{0, 2}, {2, 3}, {3, E}}, 2},
    {16, {16}, {{0, E}, {N, N}, {N, N}}, 12},
    {17, {1, 16}, {{0, E}, {N, N}, {N, N}}, 14},
    {20, {16, 4}, {{0, 1}, {1, E}, {N, N}}, 8},
    {21, {1, 16, 4}, {{0, 2}, {2, E}, {N, N}}, 10},
    {24, {16, 8}, {{0, 1}, {N, N}, {1, E}}, 4},
    {25, {1, 16, 8}, {{0, 2}, {N, N}, {2, E}}, 6},
    {28, {16, 4, 8}, {{0, 1}, {1, 2}, {2, E}}, 0},
    {29, {1, 16, 4, 8}, {{0, 2}, {2, 3}, {3, E}}, 2},
};

// Each key bit depends on one category bit alone, so a box with the prefecture and block bits
// gives 1 | 4 = 5 whatever else its category holds.
uint32_t key_bits(uint32_t category) {
  return ((category & kBitPrefecture) != 0 ? 1u : 0u) | ((category & kBitMunicipality) != 0 ? 2u : 0u) |
         ((category & kBitBlock) != 0 ? 4u : 0u) | ((category & kBitRest) != 0 ? 8u : 0u) |
         ((category & kBitMain) != 0 ? 16u : 0u);
}

// A box is usable when usable_for_address answers zero or less.
bool usable_record(const HKANJI_CHAR& r, const RegPara& para) { return usable_for_address(r, para) <= 0; }

// List kinds whose words may be written with their final 町 left out.
bool machi_optional(uint16_t kind) {
  switch (kind) {
    case 1: case 2: case 12: case 13: case 21: case 22: case 33: case 43:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Each value is read little-endian at its glyphcore K3 offset; a null area leaves every field at
// its AddressParams default.
AddressParams address_params(const uint8_t* area) {
  AddressParams p;
  if (area == nullptr) return p;
  using namespace glyphcore;
  p.max_rank = plat::get_le16(area + kK3BaseRank);
  p.penalty = plat::get_le16(area + kK3BasePenalty);
  p.margin = plat::get_le16(area + kK3PruneMargin);
  p.block_max_rank = plat::get_le16(area + kK3BlockRank);
  p.block_penalty = plat::get_le16(area + kK3BlockPenalty);
  p.max_distance = plat::get_le_f32(area + kK3BaseDistance);
  p.unmatched = plat::get_le_f32(area + kK3BaseUnmatched);
  p.block_max_distance = plat::get_le_f32(area + kK3BlockDistance);
  p.block_unmatched = plat::get_le_f32(area + kK3BlockUnmatched);
  return p;
}

// The case decides which runs of category the first run must show and in what order; the answer is
// false when no box is usable, the key has no case, the boxes break the case's order or one of its
// runs never starts.
bool split_field(const HKANJI_LIST& list, const RegPara& para, Split& out) {
  out = Split{};
  const int32_t count = static_cast<int32_t>(list.count);
  const auto over = [&](int32_t i) { return list.records[i].overmark_head != nullptr; };
  int32_t s = 0;
  while (s < count && (over(s) || !usable_record(list.records[s], para))) ++s;
  // With no usable non-overmark box the split fails and out stays cleared.
  if (s >= count) return false;
  // The first run ends at the first stretch without a usable box that
  // follows an overmark group.
  int32_t e = count;
  // Without such a stretch e stays at count and the first run reaches the end of the field.
  for (int32_t i = s + 1; i < count; ++i) {
    if (over(i - 1) && !over(i) && !usable_record(list.records[i], para)) {
      e = i;
      break;
    }
  }
  // Overmark boxes add nothing to the key.
  uint32_t key = 0;
  for (int32_t i = s; i < e; ++i)
    if (!over(i)) key |= key_bits(list.records[i].category);
  // The table's keys are distinct, so at most one case matches.
  const SplitCase* c = nullptr;
  for (const SplitCase& k : kSplitCases)
    if (k.key == key) c = &k;
  // Key, first and end are stored before the lookup, so out holds them even when no case matches.
  out.key = key;
  out.first = s;
  out.end = e;
  if (c == nullptr) return false;
  // The runs in the case's order; bound[k] is the first box of run k.
  int32_t bound[5] = {s, kNone, kNone, kNone, e};
  int run = 0;
  // Every non-overmark box between s and e, usable or not, must carry a bit of the current run or
  // of the next one; a box with neither, or one that would skip a run, fails the split.
  for (int32_t i = s; i < e; ++i) {
    if (over(i)) continue;
    const uint32_t bits = key_bits(list.records[i].category);
    // A box sharing a bit with the current run stays in it, so under runs {1, 4} a box with bits 1
    // and 4 never opens the block run.
    if ((bits & c->runs[run]) != 0) continue;
    // Only the run right after the current one may start here; bound records its first box.
    if (run + 1 < 4 && c->runs[run + 1] != 0 && (bits & c->runs[run + 1]) != 0) {
      bound[++run] = i;
      continue;
    }
    return false;
  }
  // For key 5 with every box carrying both bits, the second run never opens and the split fails
  // here.
  if (run + 1 < 4 && c->runs[run + 1] != 0) return false;  // a run is missing
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 2; ++j) {
      const int8_t b = c->range[k][j];
      // Boundary indexes become box indexes: E gives e, N gives kNone, any other b gives bound[b].
      out.range[k][j] = b == N ? kNone : b == E ? e : bound[b];
    }
  out.flags = c->flags;
  // kNoSkip stands only when some usable non-overmark box of the whole list, not just of the first
  // run, has the prefecture bit; otherwise it becomes kNoRoot, which drops the level-1 root and
  // lets start_hypotheses add the prefecture and city starts.
  if ((out.flags & kNoSkip) != 0) {
    bool prefecture = false;
    for (uint32_t i = 0; i < list.count && !prefecture; ++i) {
      const HKANJI_CHAR& r = list.records[i];
      prefecture = r.overmark_head == nullptr && usable_record(r, para) && (r.category & kBitPrefecture) != 0;
    }
    if (!prefecture) out.flags = (out.flags & ~kNoSkip) | kNoRoot;
  }
  return true;
}

// Binds the call, dictionary and work state, reads the tuning parameters from the block's K3 area
// and the code table from the block's dictionary, and clears the hypothesis list.
Road::Road(const Call& call, const DicImage& dic, const QuaysideBinding& quayside, AddressState& s)
    : call_(call), block_(call.block), dic_(dic), q_(quayside), s_(s), list_(call.block.lists[0]) {
  p_ = address_params(block_.k3);
  const DIC_LIST* d = block_.dic;
  if (d != nullptr) {
    k2_ = reinterpret_cast<const CMP_CODETBL*>(d->k2);
    k2_count_ = d->k2_count;
  }
  // The list starts empty; slot 0, the template, is never linked into it.
  s_.first = kNone;
  s_.count = 0;
  // Prefecture masks: both empty allow every prefecture.
  mask_a_ = block_.restrict_word1 & 0x7FFFFFFFu;
  mask_b_ = block_.restrict_word2 & 0xFFFF0000u;
  if (mask_a_ == 0 && mask_b_ == 0) {
    mask_a_ = 0x7FFFFFFFu;
    mask_b_ = 0xFFFF0000u;
  }
}

// Logs the code to the call's ring and hands result back, so callers log and return in one step.
int Road::fail(uint32_t code, int result) const {
  freeknj_log(&call_.ring, code);
  return result;
}

// Answers null when no table was bound or the row lies past its end; internal and sjis then answer
// 0.
const CMP_CODETBL* Road::row(const CCB_CAND& c) const {
  return k2_ != nullptr && c.row < k2_count_ ? &k2_[c.row] : nullptr;
}
uint16_t Road::internal(const CCB_CAND& c) const {
  const CMP_CODETBL* r = row(c);
  return r != nullptr ? r->jis : 0;
}
uint16_t Road::sjis(const CCB_CAND& c) const {
  const CMP_CODETBL* r = row(c);
  return r != nullptr ? r->sjis : 0;
}
bool Road::usable(int32_t i) const { return usable_record(rec(i), call_.para); }
bool Road::overmark(int32_t i) const { return rec(i).overmark_head != nullptr; }
bool Road::reserved(const SlotBody& h, int32_t i) const {
  for (int k = 0; k < h.reserved_count; ++k)
    if (h.reserved[k] == i) return true;
  return false;
}

// Clears count + 1 entries, so out must hold one more than count; the box's features, the high
// half of its codes and its overmark group go to compare_ext, and the answer is clamped to count.
uint32_t Road::compare(int32_t i, const uint16_t* codes, uint32_t count, uint32_t mask, CCB_CAND* out) const {
  const HKANJI_CHAR& r = rec(i);
  for (uint32_t k = 0; k <= count; ++k) out[k] = {kNoCandidateRow, 0.0f};
  uint32_t got = glyphcore_calls().compare_ext(reinterpret_cast<const float*>(r.features), codes, block_.dic, count,
                                               out, static_cast<uint16_t>(r.codes >> 16), r.overmark_head, mask);
  return got > count ? count : got;
}

// The best candidate among the 0-ended codes; with none, a row-less candidate at the unmatched
// distance.
CCB_CAND Road::reclassify(int32_t i, const uint16_t* codes) const {
  CCB_CAND out[2];
  if (compare(i, codes, 1, 0, out) == 0) return {kNoCandidateRow, p_.unmatched};
  return out[0];
}

// Whether every alternative of the box's overmark group is a unit character.
bool Road::unit_group(int32_t i) const {
  // A null code list compares against every code; a group with no candidate at all is not a unit
  // group.
  CCB_CAND out[kSetSize + 1];
  const uint32_t got = compare(i, nullptr, kSetSize, 0, out);
  if (got == 0) return false;
  for (uint32_t k = 0; k < got; ++k) {
    const uint16_t c = sjis(out[k]);
    bool unit = false;
    // kUnitChars ends at a 0 entry.
    for (const uint16_t* u = kUnitChars; *u != 0 && !unit; ++u) unit = *u == c;
    if (!unit) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The list of hypotheses.
// ---------------------------------------------------------------------------
int32_t Road::add(const SlotBody& from, uint32_t pool_code) {
  // Slot 0 holds the template, so the search for a free slot starts at 1; when all are taken the
  // pool code is logged and kNone answered, which callers turn into -1.
  int32_t slot = kNone;
  for (int32_t k = 1; k < kSlots && slot == kNone; ++k)
    if (s_.used[k] == 0) slot = k;
  if (slot == kNone) {
    freeknj_log(&call_.ring, pool_code);
    return kNone;
  }
  s_.used[slot] = 1;
  SlotBody& h = s_.slots[slot];
  // The whole body is copied and its links then reset; the new slot goes to the list head, so a
  // walk that took next before the add does not reach it in that pass.
  h = from;
  h.prev = kNone;
  h.next = s_.first;
  if (s_.first != kNone) s_.slots[s_.first].prev = slot;
  s_.first = slot;
  ++s_.count;
  return slot;
}

// Unlinks and frees the slot; the body is left as it is, since add overwrites it wholesale.
void Road::remove(int32_t slot) {
  SlotBody& h = s_.slots[slot];
  if (h.prev != kNone) s_.slots[h.prev].next = h.next;
  else s_.first = h.next;
  if (h.next != kNone) s_.slots[h.next].prev = h.prev;
  s_.used[slot] = 0;
  --s_.count;
}

void Road::empty() {
  while (s_.first != kNone) remove(s_.first);
}

// ---------------------------------------------------------------------------
// Start hypotheses.
// ---------------------------------------------------------------------------
int32_t Road::start_hypotheses(uint32_t flags) {
  // Every start copies the template: a level-1 root unless kNoRoot, then, unless kNoSkip, one
  // level-2 start per allowed prefecture and one level-3 start per designated city; -1 when the
  // pool fills.
  const SlotBody& t = s_.slots[0];
  if ((flags & kNoRoot) == 0) {
    SlotBody h = t;
    h.level = 1;
    if (add(h, kPoolFull) == kNone) return -1;
  }
  if ((flags & kNoSkip) != 0) return 0;
  const auto allowed = [&](int p) {
    // Prefecture 13 reads bit 18 of mask_a_, prefecture 40 bit 23 of mask_b_.
    return p <= 31 ? ((mask_a_ >> (31 - p)) & 1) != 0 : ((mask_b_ >> (63 - p)) & 1) != 0;
  };
  for (int p = 1; p <= 47; ++p) {
    if (!allowed(p)) continue;
    SlotBody h = t;
    h.level = 2;
    h.word[0] = p;
    if (add(h, kPoolFull) == kNone) return -1;
  }
  // kDesignatedCities ends at an entry with prefecture 0.
  for (const CityRef* c = kDesignatedCities; c->prefecture != 0; ++c) {
    if (!allowed(c->prefecture)) continue;
    SlotBody h = t;
    h.level = 3;
    h.word[0] = c->prefecture;
    h.word[1] = c->municipality;
    if (add(h, kPoolFull) == kNone) return -1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The base cycle.
// ---------------------------------------------------------------------------
int32_t Road::base_cycle() {
  // Passes repeat until one finds no hypothesis in kExpand; children go to the list head and wait
  // for the next pass. An expand answering -1 gives -1 and any other negative gives 1; an expanded
  // hypothesis whose state lies from kAllRead to kTakenBack is scored, any other removed.
  for (bool changed = true; changed;) {
    changed = false;
    for (int32_t h = s_.first; h != kNone;) {
      const int32_t next = s_.slots[h].next;
      if (s_.slots[h].state == kExpand) {
        changed = true;
        const int32_t r = expand(h);
        if (r == -1) return -1;
        if (r < 0) return 1;
        const int32_t st = s_.slots[h].state;
        if (st >= kAllRead && st <= kTakenBack) score(h);
        else remove(h);
      }
      h = next;
    }
  }
  return 0;
}

// Moves past unusable and reserved boxes, asks the dictionary for the words that may follow the
// hypothesis's words, compares the next boxes against the codes those words have at each position
// and hands the window to match_words; answers 0, -2 on a list failure or -1 when the pool fills.
int32_t Road::expand(int32_t hi) {
  SlotBody& h = s_.slots[hi];
  const int L = h.level;
  while (h.position < h.range_end && (!usable(h.position) || reserved(h, h.position))) ++h.position;
  // At the range end a pending sub-area restart is taken back; otherwise the hypothesis has read
  // all it can.
  if (h.position >= h.range_end) {
    if (h.restart != kNone) return take_back(hi);
    h.state = kAllRead;
    return 0;
  }
  // A -1 word at the level below is what make_child writes for a pending header, and it ends the
  // hypothesis here.
  if (L >= 2 && h.word[L - 2] == -1) {
    h.state = kUnitEnd;
    return 0;
  }
  Hypothesis q;
  q.level = L;
  q.prefecture = h.word[0];
  q.municipality = h.word[1];
  q.child = h.word[2];
  q.grandchild = h.word[3];
  // Characters already consumed at the first two levels go into the query.
  q.consumed1 = h.level_count[0];
  q.consumed2 = h.level_count[1];
  // longest is the longest word's length in bytes, two per character; the negative answers are the
  // list-building failures mapped below.
  const int longest = build_word_list(dic_, q, mask_a_, mask_b_, s_.words);
  if (longest == -1) return fail(kListFull, -2);
  if (longest == -2) return fail(kListBad, -2);
  if (longest < 0) return fail(kListArgument, -2);
  if (longest == 0) {
    h.state = kNoWords;
    return 0;
  }
  // Candidates of the next records among the codes the words have there.
  int n = 0;
  // Window positions are characters: a longest of 10 bytes gives 5 positions, capped at kWindow,
  // and one is tried even when longest is under 2.
  const int positions = longest / 2 < kWindow ? longest / 2 : kWindow;
  int32_t at = h.position;
  for (int j = 1; j <= (positions < 1 ? 1 : positions); ++j) {
    while (at < h.range_end && (!usable(at) || reserved(h, at))) ++at;
    if (at >= h.range_end) break;
    // distinct_codes gathers the codes the words have at position j; when no word reaches that far
    // the window ends.
    if (distinct_codes(s_.words, j, s_.code_list) == 0) break;
    CCB_CAND out[kSetSize + 1];
    const uint32_t got = compare(at, s_.code_list, kSetSize, 0, out);
    h.cand_count[j - 1] = static_cast<uint8_t>(got);
    for (int k = 0; k < kSetSize; ++k) h.cand[j - 1][k] = out[k];
    // window_record maps each window position to its box, since skipped boxes take no position.
    s_.window_record[j - 1] = at;
    ++n;
    ++at;
  }
  const int32_t m = match_words(hi, n);
  if (m < 0) return m;
  if (m > 0) return 0;
  SlotBody& g = s_.slots[hi];
  // No word fit: a pending sub-area restart is undone rather than ending the hypothesis; otherwise
  // level 5, and level 4 under list kinds 2 and 22, get their own states.
  if (g.restart != kNone) return take_back(hi);
  if (g.level == 5) g.state = kLevel5;
  else if (g.level == 4 && (s_.words.kind == 2 || s_.words.kind == 22)) g.state = kLevel4;
  else g.state = 0;  // dies
  return 0;
}

// Undoes a sub-area word: reading rewinds to the restart box and the level's characters leave the
// base mean, so base_count 6 at mean 0.3 with a level of 2 at 0.6 gives 4 at (1.8 - 1.2) / 4 =
// 0.15. A count that would fall to zero or below answers -2.
int32_t Road::take_back(int32_t hi) {
  SlotBody& h = s_.slots[hi];
  const int L = h.level - 1;
  h.position = h.restart;
  h.restart = kNone;
  const int32_t lc = h.level_count[L];
  const int32_t count = h.base_count - lc;
  if (count <= 0) return fail(kListBad, -2);
  h.base_mean = (static_cast<float>(h.base_count) * h.base_mean - static_cast<float>(lc) * h.level_mean[L]) /
                static_cast<float>(count);
  h.base_count = count;
  h.level_count[L] = 0;
  h.level_mean[L] = 0;
  h.sub_count = 0;
  h.sub_mean = 0;
  h.state = kTakenBack;
  return 0;
}

// For each of n positions the first candidate matching the word's character adds its 1-based rank
// and its distance; a miss adds penalty and unmatched. With penalty 5, hits at ranks 1 and 2 and
// one miss give rank_sum 1 + 2 + 5 = 8. False for n outside 1 to kWindow.
bool Road::score_word(const SlotBody& h, const uint16_t* word, int n, bool pattern, int penalty, float unmatched,
                      WordScore& out) const {
  if (n < 1 || n > kWindow) return false;
  out = WordScore{};
  float sum = 0;
  for (int i = 0; i < n; ++i) {
    int found = -1;
    for (int j = 0; j < h.cand_count[i] && found < 0; ++j) {
      const CCB_CAND& c = h.cand[i][j];
      // In pattern mode the candidate's Shift-JIS code is tested against the pattern unit;
      // otherwise its internal code must equal a nonzero word code.
      if (pattern ? pattern_match(sjis(c), word[i]) : internal(c) == word[i] && word[i] != 0) found = j;
    }
    out.matched[i] = found;
    if (found >= 0) {
      out.rank_sum += found + 1;
      out.distance[i] = h.cand[i][found].distance;
    } else {
      out.rank_sum += penalty;
      out.distance[i] = unmatched;
    }
    sum += out.distance[i];
  }
  out.mean = sum / static_cast<float>(n);
  return true;
}

int32_t Road::match_words(int32_t hi, int n) {
  // With a sub-area restart pending only the even entries are visited and only name words kept;
  // entries come in pairs whose odd member carries the unit word.
  const int step = s_.slots[hi].restart != kNone ? 2 : 1;
  const uint16_t machi = internal_of_sjis(0x92AC);  // 町 (a literal would not be Shift-JIS in every build)
  const float D = p_.max_distance;
  int produced = 0;
  // Window lengths go from longest to shortest; once a word of length produced is taken, lengths
  // below produced - 2 end the search, so after a 5 the lengths 4 and 3 are still tried and 2 is
  // not.
  for (int w = n; w >= 1; --w) {
    if (produced != 0 && w < produced - 2) return 1;
    // A head of 0 ends the list; kNoWord heads are gaps.
    for (uint32_t i = 0; i < kWordEntries && s_.words.entry[i][0] != 0; i += static_cast<uint32_t>(step)) {
      const uint16_t* e = s_.words.entry[i];
      const uint16_t head = e[0];
      if (head == kNoWord) continue;
      // The head's low byte is the word length in bytes and its high byte the entry kind; an odd
      // length fails the whole match.
      const int len = head & 0xFF;
      if ((len & 1) != 0) return fail(kOddWord, -2);
      const int wl = len / 2;
      const uint16_t kind = head & 0xFF00;
      const bool sub = kind == kSubAreaHeader, name = kind == 0;
      // A word one character longer than the window also fits when its last character is 町 and the
      // list kind allows leaving it out, e.g. a three-character word ending in 町 against a two-box
      // window.
      if (wl != w && !(wl == w + 1 && machi_optional(s_.words.kind) && e[wl] == machi)) continue;
      WordScore ws;
      const SlotBody& h = s_.slots[hi];
      if (!score_word(h, e + 1, w, false, p_.penalty, p_.unmatched, ws)) return fail(kWindowRange, -2);
      // A word is kept only when rank_sum is at most max_rank per character and the mean is below
      // max_distance; a NaN mean fails the second test.
      if (ws.rank_sum > static_cast<int>(p_.max_rank) * w || !(ws.mean < D)) continue;
      if (step == 2 && !name) continue;
      // Overmark boxes: only at the first character, of a unit word or a
      // sub-area word.
      bool refused = false;
      // At the first position a sub-area word passes, an odd entry passes when its whole group is
      // unit characters, and any other word is refused.
      for (int k = 0; k < w && !refused; ++k) {
        const int32_t r = s_.window_record[k];
        if (!overmark(r)) continue;
        if (k > 0) refused = true;
        else if (sub) refused = false;
        else if ((i & 1) == 1) refused = !unit_group(r);
        else refused = true;
      }
      if (refused) continue;
      // Words over five characters must also keep the mean of their last three distances below the
      // limit.
      if (w > 5) {
        const float tail = (ws.distance[w - 1] + ws.distance[w - 2] + ws.distance[w - 3]) / 3.0f;
        if (!(tail < D)) continue;
      }
      // Pool exhaustion while making the child ends the match with -1.
      const int32_t child = make_child(hi, static_cast<int>(i), w, ws, step);
      if (child < 0) return -1;
      if (produced == 0) produced = w;
      // Sub-area children skip the look past the window.
      if (sub) continue;
      // What follows the window.
      int32_t next[2] = {kNone, kNone};
      int got = 0;
      SlotBody& c = s_.slots[child];
      // The next two usable, unreserved boxes after the child's window; when the second is an
      // overmark group of unit characters, the first is reserved so later reading and output step
      // over it, up to kMaxReserved.
      for (int32_t r = c.position; r < c.range_end && got < 2; ++r)
        if (usable(r) && !reserved(c, r)) next[got++] = r;
      if (next[0] != kNone && overmark(next[0])) continue;
      if (next[1] != kNone && overmark(next[1]) && unit_group(next[1]) && c.reserved_count < kMaxReserved)
        c.reserved[c.reserved_count++] = next[0];
    }
  }
  // 1 when any child was made, which tells expand the hypothesis has moved on.
  return produced != 0 ? 1 : 0;
}

// Copies the parent into a new slot: a sub-area word keeps the level and sets a restart at the
// parent's position, a pending header advances the level with word -1, and a name advances it with
// its 1-based number i / 2 + 1, so entry 6 is word 4. Answers -1 when the pool is full.
int32_t Road::make_child(int32_t parent, int i, int n, const WordScore& ws, int step) {
  const int32_t ci = add(s_.slots[parent], kMatchPoolFull);
  if (ci == kNone) return -1;
  const SlotBody& p = s_.slots[parent];
  SlotBody& c = s_.slots[ci];
  const uint16_t* e = s_.words.entry[i];
  const uint16_t kind = e[0] & 0xFF00;
  const int wl = (e[0] & 0xFF) / 2;
  const int L = p.level - 1;
  // An even entry followed by a real entry has its unit in that entry's first code.
  const bool next_is_word = (i & 1) == 0 && static_cast<uint32_t>(i + 1) < kWordEntries &&
                            s_.words.entry[i + 1][0] != kNoWord && s_.words.entry[i + 1][0] != 0;
  c.state = kExpand;
  // After a sub-area word, the name's chosen candidates go after the sub-area ones already stored
  // at the level.
  const int offset = kind == kSubAreaHeader ? 0 : p.sub_count;
  if (kind == kSubAreaHeader) {
    c.word[L] = 0;
    if (next_is_word) c.unit[L] = s_.words.entry[i + 1][1];
    c.sub_count = n;
    c.sub_mean = ws.mean;
    c.restart = p.position;
  } else if (kind == kPendingHeader) {
    c.level = p.level + 1;
    c.word[L] = -1;
    c.sub_count = 0;
    c.sub_mean = 0;
    c.restart = kNone;
  } else {
    c.level = p.level + 1;
    c.word[L] = i / 2 + 1;
    if (step == 1 && next_is_word) c.unit[L] = s_.words.entry[i + 1][1];
    c.sub_count = 0;
    c.sub_mean = 0;
    c.restart = kNone;
  }
  // Marks a word matched with its final 町 left out.
  c.over_length[L] = static_cast<uint8_t>(wl != n);
  // The level counts the sub-area characters too: 3 characters at mean 0.2 after 2 at 0.5 give 5
  // at (0.6 + 1.0) / 5 = 0.32.
  const int lc = n + p.sub_count;
  c.level_count[L] = lc;
  c.level_mean[L] = (static_cast<float>(n) * ws.mean + static_cast<float>(p.sub_count) * p.sub_mean) /
                    static_cast<float>(lc);
  // The base adds only n, as the sub-area characters entered it when their own child was made.
  const int32_t count = p.base_count + n;
  c.base_mean = (static_cast<float>(p.base_count) * p.base_mean + static_cast<float>(n) * ws.mean) /
                static_cast<float>(count);
  c.base_count = count;
  // A one-code list, ended by the second 0, for the boxes the word did not match.
  uint16_t one[2] = {0, 0};
  for (int k = 0; k < n; ++k) {
    CCB_CAND chosen;
    if (ws.matched[k] >= 0) {
      chosen = p.cand[k][ws.matched[k]];
    } else {
      one[0] = e[1 + k];
      chosen = reclassify(s_.window_record[k], one);
    }
    // Characters past kChosen are not stored.
    if (offset + k < kChosen) c.chosen_base[L][offset + k] = chosen;
  }
  // The child reads on from the box after its window.
  c.position = s_.window_record[n - 1] + 1;
  return ci;
}

// ---------------------------------------------------------------------------
// Scores and pruning.
// ---------------------------------------------------------------------------
void Road::score(int32_t hi) {
  // Recomputes the base from the chosen candidates, counting any distance under 1% of max_distance
  // as 0.99 of it (with max_distance 1.0, 0.005 counts as 0.99), then the total as the
  // count-weighted mean of base, block and rest.
  SlotBody& h = s_.slots[hi];
  const float D = p_.max_distance;
  int32_t count = 0;
  float sum = 0;
  for (int L = 0; L < h.level - 1 && L < kLevels; ++L) {
    for (int k = 0; k < h.level_count[L] && k < kChosen; ++k) {
      float d = h.chosen_base[L][k].distance;
      if (d < 0.01f * D) d = 0.99f * D;
      sum += d;
    }
    count += h.level_count[L];
  }
  h.base_count = count;
  h.base_mean = count > 0 ? sum / static_cast<float>(count) : 0.0f;
  const int32_t total = count + h.block_count + h.rest_count;
  h.total_count = total;
  h.total_mean = total > 0 ? (sum + static_cast<float>(h.block_count) * h.block_mean +
                              static_cast<float>(h.rest_count) * h.rest_mean) /
                                 static_cast<float>(total)
                           : 0.0f;
}

// Removes each hypothesis that another with the same total count beats on total mean; equal means
// both stay, and the list never drops below one.
void Road::equal_count_rule() {
  for (int32_t h = s_.first; h != kNone && s_.count > 1;) {
    const int32_t next = s_.slots[h].next;
    bool beaten = false;
    for (int32_t o = s_.first; o != kNone && !beaten; o = s_.slots[o].next)
      beaten = o != h && s_.slots[o].total_count == s_.slots[h].total_count &&
               s_.slots[o].total_mean < s_.slots[h].total_mean;
    if (beaten) remove(h);
    h = next;
  }
}

// Removes those whose total count trails the best by at least margin: with a best of 8 and margin
// 2, counts of 6 and below go, while at least one hypothesis stays.
void Road::margin_rule() {
  int32_t m = 0;
  for (int32_t h = s_.first; h != kNone; h = s_.slots[h].next)
    if (s_.slots[h].total_count > m) m = s_.slots[h].total_count;
  for (int32_t h = s_.first; h != kNone && s_.count > 1;) {
    const int32_t next = s_.slots[h].next;
    if (s_.slots[h].total_count <= m - static_cast<int32_t>(p_.margin)) remove(h);
    h = next;
  }
}

// Among hypotheses with at least one block character, one loses to another with the same block and
// base counts and a lower block mean.
void Road::block_rule() {
  for (int32_t h = s_.first; h != kNone && s_.count > 1;) {
    const int32_t next = s_.slots[h].next;
    const SlotBody& a = s_.slots[h];
    bool beaten = false;
    if (a.block_count >= 1)
      for (int32_t o = s_.first; o != kNone && !beaten; o = s_.slots[o].next) {
        const SlotBody& b = s_.slots[o];
        beaten = o != h && b.block_count == a.block_count && b.base_count == a.base_count && b.block_mean < a.block_mean;
      }
    if (beaten) remove(h);
    h = next;
  }
}

// First only the lowest total means survive, ties included, then among those only the largest base
// counts; each pass stops at one hypothesis left.
void Road::final_rules() {
  for (int32_t h = s_.first; h != kNone && s_.count > 1;) {
    const int32_t next = s_.slots[h].next;
    bool beaten = false;
    for (int32_t o = s_.first; o != kNone && !beaten; o = s_.slots[o].next)
      beaten = o != h && s_.slots[o].total_mean < s_.slots[h].total_mean;
    if (beaten) remove(h);
    h = next;
  }
  for (int32_t h = s_.first; h != kNone && s_.count > 1;) {
    const int32_t next = s_.slots[h].next;
    bool beaten = false;
    for (int32_t o = s_.first; o != kNone && !beaten; o = s_.slots[o].next)
      beaten = o != h && s_.slots[o].base_count > s_.slots[h].base_count;
    if (beaten) remove(h);
    h = next;
  }
}

// ---------------------------------------------------------------------------
// The driver.
// ---------------------------------------------------------------------------
void Road::set_template() {
  // The template from which every start hypothesis is copied.
  SlotBody& t = s_.slots[0];
  // Slot 0 is zeroed and kept out of the list; used[0] keeps add from handing it out.
  std::memset(&t, 0, sizeof t);
  t.prev = t.next = kNone;
  t.restart = kNone;
  t.first_run_start = split_.first;
  t.first_run_end = split_.end;
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 2; ++j) t.range[k][j] = split_.range[k][j];
  // The base stage reads the split's base range, or the whole first run where the split gives
  // none.
  base_start_ = split_.range[0][0] != kNone ? split_.range[0][0] : split_.first;
  base_end_ = split_.range[0][1] != kNone ? split_.range[0][1] : split_.end;
  t.position = t.range_start = base_start_;
  t.range_end = base_end_;
  t.state = kExpand;
  t.level = 1;
  s_.used[0] = 1;
}

// Loads the dictionary tables, splits the field, runs the base, block and rest stages the split's
// flags allow, then prunes and writes the best hypothesis. Every exit empties the list; answers -1
// when the pool fills, 1 when the field cannot be split or a stage gives up, else the output's
// answer.
int32_t Road::run() {
  // The directory and the prefecture table.
  for (int k = 0; k < 19; ++k) s_.sections[k] = dic_.section(k);
  for (int p = 1; p <= 47; ++p)
    if (const uint8_t* e = dic_.prefecture(p)) std::memcpy(s_.prefectures[p - 1], e, 40);
  // An empty field is logged as the postal code not filled and answers 1.
  if (list_.count == 0 || list_.records == nullptr) return fail(kPostalNotFilled, 1);
  bool readable = false;
  for (uint32_t i = 0; i < list_.count && !readable; ++i) {
    const HKANJI_CHAR& r = list_.records[i];
    // A box is readable when it is no overmark and has features or a nonzero high half of codes;
    // with none, the postal-code road fills the field instead.
    readable = r.overmark_head == nullptr && (r.features != nullptr || (r.codes >> 16) != 0);
  }
  if (!readable) return postal_road();
  if (!split_field(list_, call_.para, split_)) return fail(kSplitFailed, 1);
  const uint32_t flags = split_.flags;

  set_template();
  if ((flags & kNoBase) == 0) {
    if (start_hypotheses(flags) < 0) {
      empty();
      return -1;
    }
    const int32_t r = base_cycle();
    if (r == -1) {
      empty();
      return -1;
    }
    if (r != 0) {
      empty();
      return 1;
    }
    // Every survivor is scored before the two rules compare totals.
    for (int32_t h = s_.first; h != kNone; h = s_.slots[h].next) score(h);
    equal_count_rule();
    margin_rule();
  }
  if ((flags & kNoBlock) == 0) {
    const int32_t r = block_stage(flags);
    if (r != 0) {
      empty();
      return r;
    }
  }
  if ((flags & kNoRest) == 0) {
    const int32_t r = rest_stage(flags);
    if (r != 0) {
      empty();
      return r;
    }
  }
  final_rules();
  const int32_t r = output();
  empty();
  return r;
}

}  // namespace classread::addr

namespace classread {

int32_t recognise_address(const Call& call, const DicImage& addresses, const QuaysideBinding& quayside) {
  HKANJI_DYNAMIC_BLOCK& block = call.block;
  // The work area must hold an AddressState and be aligned for it; otherwise -1 after logging.
  if (block.work == nullptr || block.work_size < sizeof(addr::AddressState) ||
      reinterpret_cast<uintptr_t>(block.work) % alignof(addr::AddressState) != 0) {
    freeknj_log(&call.ring, addr::kWorkTooSmall);
    return -1;
  }
  // The entry has cleared the whole work area.
  addr::AddressState& s = *new (block.work) addr::AddressState;
  addr::Road road(call, addresses, quayside, s);
  return road.run();
}

}  // namespace classread
