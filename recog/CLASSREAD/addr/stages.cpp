// The address recogniser's later stages: the block numbers matched against
// the expanded patterns, the rest of the address handed to the analyser as
// a lattice, the postal digits and the postal-code road, and the output of
// the best hypothesis with the postal check and fill.
#include <cstring>

#include "platform/errors.h"
#include "platform/module.h"
#include "recog/CLASSREAD/addr/state.h"

namespace classread::addr {
namespace {

// The full-width space that separates the items of the group, class and pattern texts.
constexpr uint16_t kWideSpace = 0x8140;
// Sizes in bytes of the group, class and pattern texts; each holds half as many units.
constexpr size_t kGroupsSize = 2048, kClassesSize = 2048, kPatternsSize = 4096;
// Flag bits set on the boxes of lists 1 and 2 and on the written base boxes when the postal code
// confirms the address.
constexpr uint32_t kConfirmed = 0x0D;
// Marks a box whose code was filled in from the dictionary.
constexpr uint32_t kFilled = kHkResults | kHkSingle;
// How many usable boxes past the latest start the rest stage also compares.
constexpr int kRestMore = 32;

// The text's units (lead byte high) up to a 0 unit or its size.
uint16_t unit_at(const char* text, size_t i) {
  // Two bytes per unit, lead byte high: bytes 0x81 and 0x40 give 0x8140.
  return static_cast<uint16_t>((static_cast<uint8_t>(text[2 * i]) << 8) | static_cast<uint8_t>(text[2 * i + 1]));
}

// Calls fn(first, count) for each item of a text separated by wide spaces;
// stops when fn answers true. Answers whether it stopped.
template <class Fn>
bool for_each_item(const char* text, size_t size, Fn fn) {
  // Items run between wide spaces and a 0 unit ends the text early; for units A, space, space, B,
  // C the calls are (0, 1) and (3, 2).
  if (text == nullptr) return false;
  const size_t units = size / 2;
  size_t i = 0;
  while (i < units) {
    while (i < units && unit_at(text, i) == kWideSpace) ++i;
    if (i >= units || unit_at(text, i) == 0) return false;
    const size_t start = i;
    while (i < units && unit_at(text, i) != kWideSpace && unit_at(text, i) != 0) ++i;
    if (fn(start, i - start)) return true;
    if (i < units && unit_at(text, i) == 0) return false;
  }
  return false;
}

// The members of the class whose marker is `marker`, or none: (start, count).
bool class_of(const char* classes, uint16_t marker, size_t& start, size_t& count) {
  // A class is an item whose first unit is its marker and whose other units are its members, so an
  // item of the marker and two units gives start s + 1 and count 2.
  return for_each_item(classes, kClassesSize, [&](size_t s, size_t n) {
    if (unit_at(classes, s) != marker) return false;
    start = s + 1;
    count = n - 1;
    return true;
  });
}

// Where a hypothesis reads in the stage whose ranges are `range[which]`:
// the split's range where it gave one, else on from where it stands.
int32_t stage_start(const SlotBody& h, int which) {
  return h.range[which][0] != kNone ? h.range[which][0] : h.position;
}
int32_t stage_end(const SlotBody& h, int which) {
  return h.range[which][1] != kNone ? h.range[which][1] : h.first_run_end;
}

// The template's hypothesis that opens stage `which` in `state` when no
// earlier stage left one.
SlotBody stage_opening(const SlotBody& t, int which, int32_t state) {
  // Copies the template with position and range set to the split's range for the stage, or to the
  // whole first run where the split gave none.
  SlotBody h = t;
  h.position = h.range_start = t.range[which][0] != kNone ? t.range[which][0] : t.first_run_start;
  h.range_end = t.range[which][1] != kNone ? t.range[which][1] : t.first_run_end;
  h.state = state;
  return h;
}

// The live hypotheses in list order, and the span the stage reads over
// them: the earliest start `r`, the latest start and the furthest end `u`.
int stage_hypotheses(const AddressState& s, int which, int32_t& r, int32_t& latest, int32_t& u,
                     int32_t (&ids)[kSlots]) {
  // With an empty list r stays INT32_MAX; both stages return before this when no hypothesis is
  // left.
  r = INT32_MAX;
  latest = 0;
  u = 0;
  int count = 0;
  for (int32_t h = s.first; h != kNone; h = s.slots[h].next) {
    const SlotBody& b = s.slots[h];
    if (stage_start(b, which) < r) r = stage_start(b, which);
    if (stage_start(b, which) > latest) latest = stage_start(b, which);
    if (stage_end(b, which) > u) u = stage_end(b, which);
    ids[count++] = h;
  }
  return count;
}

// Narrows a hypothesis to what it may read in the stage; answers the first
// of the stage's shared sets inside that range.
int enter_stage(SlotBody& h, int which, const StageSets& sets) {
  // The sets are taken in rising box order, so the first set at or past range_start holds the
  // hypothesis's first character for the stage.
  h.range_start = stage_start(h, which);
  h.range_end = stage_end(h, which);
  int index = 0;
  while (index < sets.count && sets.record[index] < h.range_start) ++index;
  return index;
}

}  // namespace

// The postal code as text from the first candidate of each box with features: one hyphen right
// after three digits is dropped, at most seven characters are kept, and any such box without a
// usable first candidate clears the whole text. Boxes read as 1, 2, 3, -, 4, 5, 6, 7 give
// "1234567".
void postal_digits(const HKANJI_LIST& list, const CMP_CODETBL* a4, uint32_t a4_count, char (&out)[9]) {
  std::memset(out, 0, sizeof out);
  int len = 0, digits = 0;
  bool dropped = false;
  for (uint32_t i = 0; i < list.count && list.records != nullptr; ++i) {
    const HKANJI_CHAR& r = list.records[i];
    if (r.features == nullptr || r.overmark_head != nullptr) continue;
    if (r.raw.count == 0 || r.raw.cand[0].row == kNoCandidateRow || a4 == nullptr || r.raw.cand[0].row >= a4_count) {
      std::memset(out, 0, sizeof out);
      return;
    }
    const char c = static_cast<char>(a4[r.raw.cand[0].row].ank);
    if (c == '-' && digits == 3 && len == 3 && !dropped) {
      dropped = true;
      continue;
    }
    // Seven characters at most, so the text stays 0-ended in its nine bytes.
    if (len == 7) break;
    out[len++] = c;
    if (c >= '0' && c <= '9') ++digits;
  }
}

// A candidate fits a pattern unit when they are equal, when the unit is a class marker with the
// candidate among its members, or when some group holds both; a 0 candidate never fits.
bool Road::pattern_match(uint16_t cand, uint16_t unit) const {
  if (cand == 0) return false;
  if (cand == unit) return true;
  size_t start = 0, count = 0;
  if (class_of(call_.classes, unit, start, count)) {
    for (size_t k = 0; k < count; ++k)
      if (unit_at(call_.classes, start + k) == cand) return true;
  }
  return for_each_item(call_.groups, kGroupsSize, [&](size_t s, size_t n) {
    bool a = false, b = false;
    for (size_t k = 0; k < n; ++k) {
      a = a || unit_at(call_.groups, s + k) == cand;
      b = b || unit_at(call_.groups, s + k) == unit;
    }
    return a && b;
  });
}

// Compares once, for every hypothesis of a stage, the usable boxes from r through t and below u,
// then up to `more` further usable boxes below u, each against every code under its category's
// address-kind bits. Overmark boxes count only when overmarks is set; more than kShared boxes sets
// failed and logs too_many.
void Road::fill_stage_sets(StageSets& sets, int32_t r, int32_t t, int32_t u, int more, bool overmarks,
                           uint32_t too_many, bool& failed) {
  sets.first = r;
  sets.count = 0;
  failed = false;
  const auto take = [&](int32_t i) {
    if (sets.count == kShared) {
      failed = true;
      return;
    }
    const uint32_t mask = rec(i).category & kKindAddress;
    CCB_CAND out[kSetSize + 1];
    const uint32_t got = compare(i, nullptr, kSetSize, mask, out);
    sets.record[sets.count] = i;
    sets.cand_count[sets.count] = static_cast<uint8_t>(got);
    for (int k = 0; k < kSetSize; ++k) sets.cand[sets.count][k] = out[k];
    ++sets.count;
  };
  const auto takes = [&](int32_t i) { return usable(i) && (overmarks || !overmark(i)); };
  const int32_t n = static_cast<int32_t>(list_.count);
  int32_t i = r;
  // With r = 4, t = 6, u = 20 and more = 3, boxes 4 to 6 are taken and then the next three usable
  // ones below 20.
  for (; i <= t && i < u && i < n && !failed; ++i)
    if (takes(i)) take(i);
  for (int after = 0; i < u && i < n && after < more && !failed; ++i)
    if (takes(i)) {
      take(i);
      ++after;
    }
  if (failed) freeknj_log(&call_.ring, too_many);
}

// ---------------------------------------------------------------------------
// The block stage.
// ---------------------------------------------------------------------------
int32_t Road::block_stage(uint32_t flags) {
  // With kNoBase one hypothesis reads the split's block range; else, when no hypothesis read a
  // base character, the list is replaced by one such opening with its first two words 0, and an
  // empty list gets one when the split gave a block range.
  const SlotBody& t = s_.slots[0];
  const auto reading_block = [&]() { return stage_opening(t, 1, kBlockStart); };
  if ((flags & kNoBase) != 0) {
    if (add(reading_block(), kPoolFull) == kNone) return -1;
  } else {
    bool any = false;
    for (int32_t h = s_.first; h != kNone && !any; h = s_.slots[h].next) any = s_.slots[h].base_count > 0;
    if (!any) {
      empty();
      SlotBody h = reading_block();
      h.word[0] = h.word[1] = 0;
      if (add(h, kPoolFull) == kNone) return -1;
    }
    if (s_.count == 0 && t.range[1][0] != kNone && add(reading_block(), kPoolFull) == kNone) return -1;
  }
  // With no hypothesis the stage gives up with 1.
  if (s_.count == 0) return fail(kBlockNone, 1);
  // The patterns are expanded from the class and pattern texts into the word list; longest is in
  // bytes.
  const int longest = expand_patterns(call_.classes, kClassesSize, call_.patterns, kPatternsSize, s_.words);
  if (longest == -1) return fail(kPatternFull, 1);
  if (longest == -2) return fail(kPatternBad, 1);
  if (longest < 0) return fail(kPatternArgument, 1);
  const int half = longest / 2;

  int32_t r = 0, latest = 0, u = 0;
  int32_t ids[kSlots];
  const int count = stage_hypotheses(s_, 1, r, latest, u, ids);
  bool failed = false;
  // One shared set per box, reaching half boxes past the latest start, serves every hypothesis.
  fill_stage_sets(s_.block_sets, r, latest, u, half, false, kBlockTooMany, failed);
  // The overflow was already logged by fill_stage_sets.
  if (failed) return 1;
  const StageSets& sets = s_.block_sets;
  for (int k = 0; k < count; ++k) {
    SlotBody& h = s_.slots[ids[k]];
    const int index = enter_stage(h, 1, sets);
    int n = 0;
    // The window takes consecutive sets from the hypothesis's first one until half characters, the
    // sets' end or its range end; more than kWindow fails the stage.
    for (; n < half && index + n < sets.count && sets.record[index + n] < h.range_end; ++n) {
      if (n >= kWindow) return fail(kBlockWindow, 1);
      h.cand_count[n] = sets.cand_count[index + n];
      for (int c = 0; c < kSetSize; ++c) h.cand[n][c] = sets.cand[index + n][c];
      s_.window_record[n] = sets.record[index + n];
    }
    const int32_t m = match_patterns(ids[k], n);
    if (m == -1) return -1;
    if (m < 0) return 1;
    // A hypothesis whose patterns made children is replaced by them; one with none stays as it
    // was.
    if (m > 0) remove(ids[k]);
  }
  for (int32_t h = s_.first; h != kNone; h = s_.slots[h].next) score(h);
  block_rule();
  return 0;
}

// Matches block patterns as match_words matches words: entries with a kind byte are skipped,
// lengths are in bytes, units fit through classes and groups, and the search stops below produced
// - 1. Each accepted pattern becomes a child with its block characters; -1 when the pool fills, -2
// on a bad entry.
int32_t Road::match_patterns(int32_t hi, int n) {
  if (n >= 32) return fail(kBlockWindow, -2);
  int produced = 0;
  for (int w = n; w >= 1; --w) {
    if (produced != 0 && w < produced - 1) break;
    for (uint32_t i = 0; i < kWordEntries && s_.words.entry[i][0] != 0; ++i) {
      const uint16_t* e = s_.words.entry[i];
      if (e[0] >= 256) continue;
      if ((e[0] & 1) != 0) return fail(kBlockOdd, -2);
      if (e[0] / 2 != w) continue;
      WordScore ws;
      if (!score_word(s_.slots[hi], e + 1, w, true, p_.block_penalty, p_.block_unmatched, ws))
        return fail(kBlockScore, -2);
      if (ws.rank_sum > static_cast<int>(p_.block_max_rank) * w || !(ws.mean < p_.block_max_distance)) continue;
      const int32_t ci = add(s_.slots[hi], kBlockPoolFull);
      if (ci == kNone) return -1;
      SlotBody& c = s_.slots[ci];
      const SlotBody& p = s_.slots[hi];
      for (int k = 0; k < w; ++k) {
        if (ws.matched[k] >= 0) {
          c.chosen_block[k] = p.cand[k][ws.matched[k]];
          continue;
        }
        // Again among the classes the pattern allows here.
        size_t start = 0, members = 0, codes = 0;
        if (class_of(call_.classes, e[1 + k], start, members)) {
          // Capped at kWordEntries - 1 codes so the 0 that ends the list fits.
          for (size_t m = 0; m < members && codes < kWordEntries - 1; ++m)
            s_.code_list[codes++] = internal_of_sjis(unit_at(call_.classes, start + m));
        } else {
          s_.code_list[codes++] = internal_of_sjis(e[1 + k]);
        }
        s_.code_list[codes] = 0;
        CCB_CAND out[2];
        // The best of the allowed codes, or a row-less candidate at the block unmatched distance.
        c.chosen_block[k] = compare(s_.window_record[k], s_.code_list, 1, 0, out) != 0
                                ? out[0]
                                : CCB_CAND{kNoCandidateRow, p_.block_unmatched};
      }
      c.block_count = w;
      c.block_mean = ws.mean;
      // The child reads on from the box after its window.
      c.position = s_.window_record[w - 1] + 1;
      if (produced == 0) produced = w;
    }
  }
  return produced != 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The rest stage.
// ---------------------------------------------------------------------------
int32_t Road::rest_stage(uint32_t flags) {
  // Opens the rest stage as the block stage does and runs the rest of the address through the
  // analyser module; when the module or its two functions cannot be had, or no hypothesis is left,
  // the stage is skipped with 0 after logging.
  const SlotBody& t = s_.slots[0];
  const auto reading_rest = [&]() { return stage_opening(t, 2, kRestStart); };
  if ((flags & kNoBase) != 0 && (flags & kNoBlock) != 0) {
    if (add(reading_rest(), kPoolFull) == kNone) return -1;
  } else {
    bool any = false;
    for (int32_t h = s_.first; h != kNone && !any; h = s_.slots[h].next)
      any = s_.slots[h].base_count + s_.slots[h].block_count > 0;
    if (!any) {
      empty();
      if (add(reading_rest(), kPoolFull) == kNone) return -1;
    }
    if (s_.count == 0 && t.range[2][0] != kNone && add(reading_rest(), kPoolFull) == kNone) return -1;
  }
  plat::Module module = block_.titleread;
  if (module == nullptr) {
    freeknj_log(&call_.ring, kNoAnalyser);
    return 0;
  }
  const auto analyse_fn = reinterpret_cast<KATAGAKI_ANALYSE>(plat::get_proc(module, "Vesk_KATAGAKI_Analyse"));
  const auto free_fn = reinterpret_cast<KATAGAKI_FREELIST>(plat::get_proc(module, "Vesk_KATAGAKI_Freelist"));
  if (analyse_fn == nullptr || free_fn == nullptr) {
    // The platform's last error is what gets logged.
    freeknj_log(&call_.ring, plat::GetLastError());
    return 0;
  }
  if (s_.count == 0) {
    freeknj_log(&call_.ring, kRestNone);
    return 0;
  }
  int32_t r = 0, latest = 0, u = 0;
  int32_t ids[kSlots];
  const int count = stage_hypotheses(s_, 2, r, latest, u, ids);
  bool failed = false;
  // Overmark boxes are included here, and kRestMore boxes past the latest start.
  fill_stage_sets(s_.rest_sets, r, latest, u, kRestMore, true, kRestTooMany, failed);
  // With the sets overflowed the rest is skipped and hypotheses keep their earlier scores.
  if (failed) return 0;
  const StageSets& sets = s_.rest_sets;
  for (int k = 0; k < count; ++k) {
    SlotBody& h = s_.slots[ids[k]];
    const int index = enter_stage(h, 2, sets);
    // At most kChosen characters go to the analyser.
    int n = 0;
    while (n < kChosen && index + n < sets.count && sets.record[index + n] < h.range_end) ++n;
    const int32_t a = run_analyser(ids[k], index, n, analyse_fn, free_fn);
    if (a == -1) return -1;
    // A failure other than pool exhaustion ends the loop; the remaining hypotheses keep what
    // earlier stages gave them.
    if (a < 0) break;
    if (a > 0) remove(ids[k]);
  }
  for (int32_t h = s_.first; h != kNone; h = s_.slots[h].next) score(h);
  return 0;
}

// One character or none is left as it is; otherwise each character's shared candidates become
// lattice nodes spanning [c, c + 1), chained in order, and the analyser's answer picks one per
// character for a child. Answers 1 with a child, 0 when the analyser failed, -2 on an answer that
// does not map back, -1 when the pool is full; the answer is freed on every path after the call.
int32_t Road::run_analyser(int32_t hi, int index, int k, KATAGAKI_ANALYSE analyse_fn, KATAGAKI_FREELIST free_fn) {
  if (k <= 1) return 0;
  if (k > kChosen) return fail(kRestWindow, -2);
  const StageSets& sets = s_.rest_sets;
  // The lattice, in the word list's room.
  auto* nodes = reinterpret_cast<HKANJI_LATNODE*>(&s_.words);
  int total = 0;
  for (int c = 0; c < k; ++c) {
    const int at = index + c;
    if (sets.cand_count[at] == 0) return fail(kRestNoCandidate, -2);
    const HKANJI_CHAR& r = rec(sets.record[at]);
    for (int j = 0; j < sets.cand_count[at] && j < kSetSize; ++j) {
      HKANJI_LATNODE& node = nodes[total];
      std::memset(&node, 0, sizeof node);
      node.index = static_cast<uint16_t>(total);
      node.start = static_cast<uint16_t>(c);
      node.end = static_cast<uint16_t>(c + 1);
      node.code = sjis(sets.cand[at][j]);
      node.distance = sets.cand[at][j].distance;
      // Ranks are 1-based; the answer is mapped back through them.
      node.rank = static_cast<uint16_t>(j + 1);
      node.category = r.category & kKindAddress;
      // The low six category bits.
      node.sub_category = r.category & 0x3F;
      // The memset leaves the last node's next null, which ends the chain.
      if (total > 0) nodes[total - 1].next = &node;
      ++total;
    }
  }
  HKANJI_LATANSWER* answer = nullptr;
  int32_t result = 0;
  const int32_t code = analyse_fn(nodes, &answer);
  if (code != 0) {
    // The analyser's failure costs only the rest: the hypothesis stays as
    // the earlier stages left it.
    freeknj_log(&call_.ring, kAnalyseFailed | (static_cast<uint32_t>(code) & 0xFFFF));
  } else {
    // The answer must spell exactly one node per character.
    uint32_t bytes = 0;
    bool even = true;
    for (const HKANJI_LATANSWER* e = answer; e != nullptr; e = e->next) {
      uint32_t len = 0;
      while (e->text != nullptr && len < kLatAnswerNodes && e->text[len] != 0) ++len;
      bytes += 2 * len;
      even = even && (bytes % 2) == 0;
    }
    // The answer texts must total one unit per character: k = 4 needs four units across all
    // entries.
    if (!even || bytes != 2u * static_cast<uint32_t>(k)) {
      result = fail(kRestLength, -2);
    } else {
      const int32_t ci = add(s_.slots[hi], kRestPoolFull);
      if (ci == kNone) {
        result = -1;
      } else {
        SlotBody& child = s_.slots[ci];
        const HKANJI_LATANSWER* e = answer;
        uint32_t p = 0;
        float sum = 0;
        bool bad = false;
        for (int c = 0; c < k && !bad; ++c) {
          // Moves to the next answer entry once the current text is used up.
          while (e != nullptr && (e->text == nullptr || p >= kLatAnswerNodes || e->text[p] == 0)) {
            e = e->next;
            p = 0;
          }
          if (e == nullptr) {
            bad = true;
            break;
          }
          const uint16_t node = e->nodes[p++];
          const int at = index + c;
          // A node index past the lattice gives rank 0, which fails; the node must also start at
          // character c.
          const int rank = node < total ? nodes[node].rank : 0;
          if (rank < 1 || rank > sets.cand_count[at] || nodes[node].start != c) {
            bad = true;
            break;
          }
          child.chosen_rest[c] = sets.cand[at][rank - 1];
          sum += child.chosen_rest[c].distance;
        }
        // A child whose answer does not map back is removed again.
        if (bad) {
          remove(ci);
          result = fail(kRestLength, -2);
        } else {
          child.rest_count = k;
          child.rest_mean = sum / static_cast<float>(k);
          child.position = sets.record[index + k - 1] + 1;
          result = 1;
        }
      }
    }
  }
  const int32_t freed = free_fn(&answer);
  if (freed != 0) {
    freeknj_log(&call_.ring, kFreeFailed | (static_cast<uint32_t>(freed) & 0xFFFF));
    // A failed free turns any non-negative answer into -2.
    if (result >= 0) result = -2;
  }
  return result;
}

// ---------------------------------------------------------------------------
// The postal code.
// ---------------------------------------------------------------------------
int32_t Road::postal_road() {
  // Fills the address boxes from the postal code alone: its digits give a dictionary path, the
  // path an address, and the address units go into the boxes in order; overmark boxes get mark 0
  // and boxes with a high half of codes are passed over. Answers 0 once the address is found, else
  // 1 with the code logged.
  const DIC_LIST* d = block_.dic;
  if (!q_.available) return fail(kPostalNotFilled, 1);
  postal_digits(block_.lists[2], reinterpret_cast<const CMP_CODETBL*>(d->a4), d->a4_count, s_.postal);
  if (s_.postal[0] == 0) return fail(kPostalNotFilled, 1);
  std::memset(s_.path, 0, sizeof s_.path);
  // The path takes one fewer word than its size so it stays 0-ended.
  if (q_.zip_to_path(s_.postal, s_.path, kQuaysidePathWords - 1, dic_.data(), q_.postal.data) < 1)
    return fail(kPostalNotFilled, 1);
  s_.path[kQuaysidePathWords - 1] = 0;
  std::memset(s_.address, 0, sizeof s_.address);
  if (q_.path_to_address(s_.path, s_.address, dic_.data(), 0) == 0) return fail(kPostalNotFilled, 1);
  s_.address[kQuaysideAddressCodes - 1] = 0;
  size_t t = 0;
  for (uint32_t i = 0; i < list_.count; ++i) {
    HKANJI_CHAR& r = list_.records[i];
    if (r.overmark_head != nullptr) {
      glyphcore_calls().change_mark(&block_, &r, 0);
      r.flags |= kHkResults;
      continue;
    }
    if (r.codes >= 0x10000) continue;
    while (s_.address[t] == 0x4040) ++t;
    // Once the address runs out, the remaining boxes are left unchanged.
    if (s_.address[t] == 0) continue;
    r.codes = s_.address[t++];
    r.flags |= kFilled;
  }
  return fail(kPostalFilled, 0);
}

// Builds the path from the hypothesis's positive word numbers and compares the postal codes the
// dictionary gives for it with the read digits. With no digits, the first code of the length the
// postal list expects fills its empty boxes and the answer is false; with digits, true only when
// checking is set and a code agrees.
bool Road::postal_check(const SlotBody& h) {
  if (!q_.available) return false;
  int k = 0;
  for (int L = 0; L < h.level - 1 && L < kLevels && h.word[L] > 0; ++L) s_.path[k++] = static_cast<uint32_t>(h.word[L]);
  s_.path[k] = 0;
  if (k == 0) return false;
  const DIC_LIST* d = block_.dic;
  HKANJI_LIST& postal = block_.lists[2];
  postal_digits(postal, reinterpret_cast<const CMP_CODETBL*>(d->a4), d->a4_count, s_.postal);
  std::memset(s_.zips, 0, sizeof s_.zips);
  const bool check = call_.para.word[kCheckPostal] != 0;
  // With digits read and checking off there is nothing to do.
  if (s_.postal[0] != 0 && !check) return false;
  const int32_t n = q_.path_to_zip(s_.path, s_.zips, kQuaysideZipText, dic_.data(), q_.postal.data);
  s_.zips[kQuaysideZipText - 1] = 0;
  if (n <= 0) return false;
  // More than six postal boxes means the seven-digit form: codes of seven or more characters fill
  // seven boxes, else codes under seven fill five.
  const bool long_codes = postal.count > 6;
  bool confirmed = false;
  for (char* token = s_.zips; *token != 0 && !confirmed;) {
    char* end = token;
    while (*end != 0 && *end != ',') ++end;
    const size_t len = static_cast<size_t>(end - token);
    if (s_.postal[0] != 0) {
      const size_t cut = len < 7 ? len : 7;
      // A code's first seven characters at most must equal the read digits in full.
      confirmed = cut == std::strlen(s_.postal) && std::memcmp(token, s_.postal, cut) == 0;
    } else if (long_codes ? len > 6 : len < 7) {
      // Fill the empty boxes with the address's code.
      const size_t copy = len < (long_codes ? 7u : 5u) ? len : (long_codes ? 7u : 5u);
      size_t c = 0;
      for (uint32_t i = 0; i < postal.count && c < copy; ++i) {
        HKANJI_CHAR& r = postal.records[i];
        if (r.features != nullptr || r.overmark_head != nullptr) continue;
        const char digit = token[c++];
        if (digit < '0' || digit > '9') continue;
        // The high half of codes is kept and the low half set to 0xF0 plus the digit, so '3' gives
        // 0xF3.
        r.codes = (r.codes & 0xFFFF0000u) | (0xF0u | static_cast<uint32_t>(digit - '0'));
        r.flags |= kFilled;
      }
      return false;
    }
    token = *end == ',' ? end + 1 : end;
  }
  return confirmed && check;
}

// ---------------------------------------------------------------------------
// The output.
// ---------------------------------------------------------------------------
int32_t Road::output() {
  // Writes the list head, the survivor of final_rules, into the boxes: base characters from
  // base_start_, then block characters, then the rest. A confirmed postal code flags lists 1 and 2
  // and each written base box. Answers 0 after logging the output, 1 when no hypothesis is left or
  // a mark change is refused.
  if (s_.first == kNone) return fail(kNothingWritten, 1);
  const SlotBody& h = s_.slots[s_.first];
  const bool confirmed = postal_check(h);
  if (confirmed) {
    for (int l : {2, 1}) {
      HKANJI_LIST& list = block_.lists[l];
      for (uint32_t i = 0; i < list.count && list.records != nullptr; ++i) list.records[i].flags |= kConfirmed;
    }
  }
  const int32_t n = static_cast<int32_t>(list_.count);
  const auto put = [&](HKANJI_CHAR& r, const CCB_CAND& c) {
    // Clears the box's candidates and writes the chosen one; one with no row leaves the box
    // rejected.
    for (CCB_CAND& x : r.raw.cand) x = {kNoCandidateRow, 0.0f};
    if (row(c) == nullptr) {
      r.raw.count = 0;
      r.flags |= kHkReject;
      return false;
    }
    r.raw.count = 1;
    r.raw.cand[0] = c;
    return true;
  };
  // Base levels.
  int32_t at = base_start_;
  for (int L = 0; L < h.level - 1 && L < kLevels; ++L) {
    for (int k = 0; k < h.level_count[L] && k < kChosen; ++k) {
      // Unusable and reserved boxes are skipped, and flagged when confirmed.
      while (at < n && (!usable(at) || reserved(h, at))) {
        if (confirmed) rec(at).flags |= kConfirmed;
        ++at;
      }
      if (at >= n) break;
      HKANJI_CHAR& r = rec(at);
      const CCB_CAND& c = h.chosen_base[L][k];
      const bool found = put(r, c);
      // The last character of a level takes in its low half the unit recorded for the next level,
      // unless that unit is kShiCode.
      if (k == h.level_count[L] - 1) {
        const uint16_t unit = L + 1 < kLevels ? static_cast<uint16_t>(h.unit[L + 1]) : 0;
        if (unit != kShiCode) r.codes = (r.codes & 0xFFFF0000u) | unit;
      }
      r.flags |= kHkResults | (confirmed ? kConfirmed : 0);
      // A matched overmark box changes its group's mark to the candidate; group members with a
      // high half of codes are flagged and reading jumps past the group's last box.
      if (r.overmark_head != nullptr && found) {
        FLDFMT* group = r.overmark_head;
        if (glyphcore_calls().change_mark(&block_, &r, internal(c)) == 0) return fail(kMarkRefused, 1);
        int32_t last = at;
        for (int32_t g = h.first_run_start; g < n; ++g) {
          if (rec(g).overmark_head != group) continue;
          if ((rec(g).codes >> 16) != 0) rec(g).flags |= kHkResults;
          last = g;
        }
        at = last + 1;
        continue;
      }
      ++at;
    }
  }
  // Block numbers.
  if (h.range[1][0] != kNone) at = h.range[1][0];
  // Block characters start at the split's block range where it gave one, else right after the
  // base.
  for (int k = 0; k < h.block_count && k < kChosen; ++k) {
    while (at < n && (!usable(at) || overmark(at))) ++at;
    if (at >= n) break;
    HKANJI_CHAR& r = rec(at++);
    put(r, h.chosen_block[k]);
    r.flags |= kHkResults;
  }
  // The rest: the shared set with the chosen candidate in front.
  if (h.range[2][0] != kNone) at = h.range[2][0];
  const StageSets& sets = s_.rest_sets;
  for (int k = 0; k < h.rest_count && k < kChosen; ++k) {
    while (at < n && !usable(at)) ++at;
    if (at >= n) break;
    HKANJI_CHAR& r = rec(at);
    const CCB_CAND& c = h.chosen_rest[k];
    int idx = -1;
    for (int i = 0; i < sets.count && idx < 0; ++i)
      if (sets.record[i] == at) idx = i;
    ++at;
    const int shared = idx >= 0 ? sets.cand_count[idx] : 0;
    // A box with no shared set, or a chosen candidate without a row, gets only the chosen one.
    if (shared == 0 || row(c) == nullptr) {
      put(r, c);
      r.flags |= kHkResults;
      continue;
    }
    CCB_CAND set[kSetSize];
    for (int j = 0; j < kSetSize; ++j) set[j] = sets.cand[idx][j];
    // The chosen candidate moves to the front and the others shift down: set a, b, c with b chosen
    // gives b, a, c; a candidate x not in the set drops the last one, giving x, a, b.
    int pos = shared - 1;
    for (int j = 0; j < shared; ++j)
      if (set[j].row == c.row && set[j].distance == c.distance) {
        pos = j;
        break;
      }
    for (int j = pos; j > 0; --j) set[j] = set[j - 1];
    set[0] = c;
    for (CCB_CAND& x : r.raw.cand) x = {kNoCandidateRow, 0.0f};
    for (int j = 0; j < shared; ++j) r.raw.cand[j] = set[j];
    r.raw.count = static_cast<uint32_t>(shared);
    r.flags |= kHkResults;
  }
  return fail(kWritten, 0);
}

}  // namespace classread::addr
