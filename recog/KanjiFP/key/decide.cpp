// Key decisions: the confidence of each hypothesis, conflicts between a
// pair and the block after it, the end-of-line check, the settled
// prefecture, the sequences and their distance rules. Everything here is a
// function of the candidate table and the key inventory.
//
// Index
//   inventory   key_level, KeyInventory
//   hypotheses  K_decidekey, K_decidekey_conflict
//   lines       K_endcheck
//   prefecture  K_keycheck (with the rescue of doubtful 市, 郡, 区)
//   sequences   K_ext2_4lv, K_groupmatch, K_selectgrp, K_write_key
//   mark groups K_extkey_sel
#include <algorithm>
#include <cmath>

#include "recog/KanjiFP/key/key.h"

namespace loosehand {
namespace {

// Each key code with its level: 1 for kTo, kDo, kFu and kKen, 2 for kShi and kGun, 3 for kKu, 4
// for kMachi and kMura. The constructor copies this order into the inventory's entries one for
// one, and key_level reports 0 for any code not listed.
constexpr std::array<std::pair<uint16_t, uint16_t>, kKeyKinds> kInventory = {{
    {1, kTo}, {1, kDo}, {1, kFu}, {1, kKen}, {2, kShi}, {2, kGun}, {3, kKu}, {4, kMachi}, {4, kMura}}};

// The hypothesis that accepted `code` at block `at`, or null.
const KeyHypo* accepting(const KeyTable& t, int at, uint16_t code) {
  // The alone hypothesis is checked first, so when both hypotheses of a block accept the same
  // code, the alone one is returned; `at` must index an existing block.
  const KeyCand& c = t.cands[static_cast<size_t>(at)];
  if (c.alone.status == kAccepted && c.alone.key == code) return &c.alone;
  if (c.pair.status == kAccepted && c.pair.key == code) return &c.pair;
  return nullptr;
}

// Status-4 blocks in [from, to).
int not_alone(const KeyTable& t, int from, int to) {
  int n = 0;
  // The range is clamped to the table, so a negative `from` or a `to` past the end counts only the
  // blocks that exist, and an empty range gives 0.
  for (int i = std::max(from, 0); i < to && i < static_cast<int>(t.cands.size()); ++i)
    if (t.cands[static_cast<size_t>(i)].alone.status == kNotAlone) ++n;
  return n;
}

KeySeq seq(std::initializer_list<std::pair<uint16_t, int>> parts) {
  // Callers here pass one or two parts; the group matcher appends further parts itself, up to
  // four.
  KeySeq s;
  for (const auto& [code, at] : parts) {
    s.code[s.parts] = code;
    s.position[s.parts] = at;
    ++s.parts;
  }
  return s;
}

void each(const KeyInventory& inv, uint16_t code, auto&& f) {
  // An unknown code gets the empty entry, so `f` is not called; positions are visited in ascending
  // order because add keeps them sorted.
  const KeyInventory::Entry& e = inv.of(code);
  for (int i = 0; i < e.count; ++i) f(static_cast<int>(e.positions[static_cast<size_t>(i)]));
}

// Pairs of a first key with a later second key.
void pairs(const KeyInventory& inv, uint16_t first, uint16_t second, KeySeqs& out) {
  // Only strictly later second keys pair up: first keys at 2 and 7 with second keys at 5 and 9
  // give (2,5), (2,9) and (7,9).
  each(inv, first, [&](int p) {
    each(inv, second, [&](int q) {
      if (q > p) out.push_back(seq({{first, p}, {second, q}}));
    });
  });
}

void alone(const KeyInventory& inv, uint16_t code, KeySeqs& out) {
  each(inv, code, [&](int p) { out.push_back(seq({{code, p}})); });
}

}  // namespace

int key_level(uint16_t code) {
  for (const auto& [level, c] : kInventory)
    if (c == code) return level;
  return 0;
}

// Every entry starts with its code and level from kInventory, no positions and a count of 0.
KeyInventory::KeyInventory() {
  for (size_t i = 0; i < keys.size(); ++i) keys[i] = Entry{kInventory[i].first, kInventory[i].second, 0, {}};
}

KeyInventory::Entry* KeyInventory::find(uint16_t code) {
  for (Entry& e : keys)
    if (e.code == code) return &e;
  return nullptr;
}
const KeyInventory::Entry& KeyInventory::of(uint16_t code) const {
  // A shared empty entry lets callers read `count` and loop over positions for codes that have no
  // entry, instead of testing for null.
  static const Entry kNone{};
  for (const Entry& e : keys)
    if (e.code == code) return e;
  return kNone;
}

void KeyInventory::add(uint16_t code, int position) {
  Entry* found = find(code);
  // Unknown codes and full lists are ignored, as are repeated positions; sorting after each insert
  // keeps the largest position last, which K_endcheck reads as the key's last occurrence.
  if (found == nullptr || found->count >= kKeyPositions) return;
  Entry& e = *found;
  for (int i = 0; i < e.count; ++i)
    if (e.positions[static_cast<size_t>(i)] == position) return;
  e.positions[static_cast<size_t>(e.count++)] = static_cast<int16_t>(position);
  std::sort(e.positions.begin(), e.positions.begin() + e.count);
}

void KeyInventory::remove(uint16_t code, int position) {
  Entry* found = find(code);
  if (found == nullptr) return;
  Entry& e = *found;
  for (int i = 0; i < e.count; ++i)
    if (e.positions[static_cast<size_t>(i)] == position) {
      // Later positions shift down one place, so the list stays sorted; a position that is not
      // present leaves the entry unchanged.
      std::copy(e.positions.begin() + i + 1, e.positions.begin() + e.count, e.positions.begin() + i);
      --e.count;
      return;
    }
}

void K_decidekey(KeyHypo& h, const KeyParams& p, const uint16_t* keys) {
  if (h.status == kNotAlone) return;
  const double a = p.w[15], r = p.w[16], s = p.w[17];
  // Every other hypothesis is reset, so a block with no key candidate ends as kNoKey with zero
  // confidence.
  h.key = 0, h.level = 0, h.confidence = 0, h.status = kNoKey;
  int at = -1;
  for (int i = 0; i < h.count && i < kKeyCandidates; ++i)
    if (key_level(h.codes[i]) != 0 && (keys == nullptr || freeknj_wcschr(keys, h.codes[i]) != nullptr)) {
      at = i;
      break;
    }
  if (at < 0) return;
  h.key = h.codes[at];
  h.level = static_cast<uint16_t>(key_level(h.key));
  const double d = h.distances[at];
  const double d0 = h.distances[0], d1 = h.count > 1 ? h.distances[1] : h.distances[0];
  // Two perfect first matches: a key among them is certain, a key behind
  // them is not the character at all.
  double c;
  if (d0 + d1 <= 0) c = d > 0 ? 0.0 : 100.0;
  else c = s > 0 ? 100.0 / (d * (2 * d / (d0 + d1)) / s + 1.0) : 0;
  // A doubtful key is promoted just above the acceptance threshold when it is level 1 and among
  // the first three candidates, or when it is the first candidate at any level.
  if (c > r && c <= a && (h.level == 1 ? at < 3 : at == 0)) c = a + 0.1;
  h.confidence = static_cast<float>(c);
  h.status = c > a ? kAccepted : c > r ? kDoubtful : kRejected;
}

void K_decidekey_conflict(KeyTable& t, KeyInventory& inv, int at) {
  if (at <= 0) return;
  KeyCand& cur = t.cands[static_cast<size_t>(at)];
  KeyCand& prev = t.cands[static_cast<size_t>(at - 1)];
  // This applies only when block `at` continues the previous block and that block's pair
  // hypothesis is accepted.
  if (cur.first != 0 || prev.pair.status != kAccepted) return;
  for (KeyHypo* h : {&cur.alone, &cur.pair}) {
    // Once the previous pair has been overruled, the status test skips the block's second
    // hypothesis.
    if (h->status != kAccepted || prev.pair.status != kAccepted) continue;
    // The overruled hypothesis leaves its key's list, so that only the
    // stronger one can stand in a sequence.
    if (prev.pair.confidence >= h->confidence) {
      h->status = kOverruled;
      inv.remove(h->key, at);
    } else {
      prev.pair.status = kOverruled;
      // The previous block keeps its position in the key's list if its alone hypothesis still
      // accepts the same code.
      if (accepting(t, at - 1, prev.pair.key) == nullptr) inv.remove(prev.pair.key, at - 1);
    }
  }
}

bool K_endcheck(const KeyTable& t, const KeyInventory& inv, int end) {
  const KeyCand& last = t.cands[static_cast<size_t>(end)];
  // A line ends with a key if its last block accepts alone, is marked not-alone, or continues a
  // previous block whose pair hypothesis is accepted.
  const bool ends_with_key = last.alone.status == kAccepted || last.alone.status == kNotAlone ||
                             (end > 0 && !last.first && t.cands[static_cast<size_t>(end - 1)].pair.status == kAccepted);
  if (!ends_with_key) return false;
  auto last_of = [&](uint16_t code) {
    const KeyInventory::Entry& e = inv.of(code);
    return e.count > 0 ? static_cast<int>(e.positions[static_cast<size_t>(e.count - 1)]) : -1;
  };
  // A lower key more than one block after its parent key: the address went
  // on past the key that closed it, so nothing further belongs to it.
  auto follows_apart = [&](uint16_t child, int parent) {
    if (parent < 0) return false;
    bool found = false;
    each(inv, child, [&](int q) { found = found || q - parent >= 2; });
    return found;
  };
  const int shi = last_of(kShi), gun = last_of(kGun), ku = last_of(kKu);
  if (follows_apart(kMachi, gun) || follows_apart(kMura, gun) || follows_apart(kKu, shi)) return false;
  // A kShi, kGun or kKu that lies five or more blocks before the end also rejects the line; for
  // example, kShi at 3 with the end at 8 gives 5.
  for (int p : {shi, gun, ku})
    if (p >= 0 && end - p >= 5) return false;
  return true;
}

uint16_t K_keycheck(int mode, uint16_t group, KeyTable& t, KeyInventory& inv) {
  const bool to = inv.accepted(kTo) > 0, fu = inv.accepted(kFu) > 0;
  const bool shi = inv.accepted(kShi) > 0, gun = inv.accepted(kGun) > 0, ku = inv.accepted(kKu) > 0;
  const bool town = inv.accepted(kMachi) > 0 || inv.accepted(kMura) > 0;
  uint16_t pref = 0;
  if (mode == 1) {
    if (to) pref = (!shi && !gun && town) || (ku && !fu) ? kTo : 0;
    else pref = shi || gun ? kKen : ku ? kTo : 0;
  } else {
    // With no group code, the prefecture is kKen unless kKu is the only one of the three lower
    // keys accepted.
    if (group != 0) pref = group == kTo ? kTo : kKen;
    else pref = shi || gun || !ku ? kKen : kTo;
    if (!shi && !gun && to) {
      // A 都 inside the body of a mark-group address is a misread 郡.
      const int p = inv.of(kTo).positions[0];
      // The converted block is the lowest kTo position, and the hypothesis changed is whichever
      // one accepted kTo there, alone first.
      KeyCand& c = t.cands[static_cast<size_t>(p)];
      KeyHypo& h = c.alone.status == kAccepted && c.alone.key == kTo ? c.alone : c.pair;
      inv.remove(kTo, p);
      h.key = kGun;
      h.level = 2;
      h.status = kAccepted;
      inv.add(kGun, p);
    }
  }
  // When no kShi, kGun or kKu is accepted, the table is searched from block 2 for such a
  // hypothesis, accepted or doubtful, that no rival outranks.
  if (inv.accepted(kShi) == 0 && inv.accepted(kGun) == 0 && inv.accepted(kKu) == 0) {
    bool rescued = false;
    const int n = static_cast<int>(t.cands.size());
    auto strong = [](const KeyHypo& h, float c) {
      return (h.status == kAccepted || h.status == kDoubtful) && h.confidence > c;
    };
    for (int i = 2; i < n; ++i) {
      KeyCand& c = t.cands[static_cast<size_t>(i)];
      for (int which = 0; which < 2; ++which) {
        KeyHypo& h = which == 0 ? c.alone : c.pair;
        if ((h.status != kAccepted && h.status != kDoubtful) || (h.key != kShi && h.key != kGun && h.key != kKu))
          continue;
        const KeyHypo& other = which == 0 ? c.pair : c.alone;
        // A rival outranks it only if the rival is accepted or doubtful and has strictly higher
        // confidence. The rivals are the block's other hypothesis, the previous block's pair when
        // this block continues it, and, for a pair hypothesis, both hypotheses of the next block.
        bool beaten = strong(other, h.confidence) ||
                      (!c.first && strong(t.cands[static_cast<size_t>(i - 1)].pair, h.confidence));
        if (which == 1 && i + 1 < n) {
          const KeyCand& next = t.cands[static_cast<size_t>(i + 1)];
          beaten = beaten || strong(next.alone, h.confidence) || strong(next.pair, h.confidence);
        }
        if (beaten) continue;
        h.status = kAccepted;
        inv.add(h.key, i);
        rescued = true;
      }
    }
    // Any rescue overrides the earlier choice: kTo if a kKu is now accepted, otherwise kKen.
    if (rescued) pref = inv.accepted(kKu) > 0 ? kTo : kKen;
  }
  return pref;
}

KeySeqs K_ext2_4lv(uint16_t prefecture, uint32_t option, const KeyInventory& inv) {
  KeySeqs out;
  const bool gun = inv.accepted(kGun) > 0;
  const bool town = inv.accepted(kMachi) > 0 || inv.accepted(kMura) > 0;
  auto districts = [&] {
    // Districts are built only with option 1 and an accepted kGun: kGun-to-town pairs when a
    // kMachi or kMura is accepted, otherwise single kGun entries.
    if (option != 1 || !gun) return;
    if (town) {
      pairs(inv, kGun, kMachi, out);
      pairs(inv, kGun, kMura, out);
    } else {
      alone(inv, kGun, out);
    }
  };
  // Single kShi entries come first whatever the prefecture.
  alone(inv, kShi, out);
  if (prefecture == kTo) {
    districts();
    alone(inv, kKu, out);
    if (option == 1) {
      alone(inv, kMachi, out);
      alone(inv, kMura, out);
    }
  } else {
    // For any prefecture other than kTo, kShi is paired with a later kKu.
    pairs(inv, kShi, kKu, out);
    districts();
  }
  return out;
}

KeySeqs K_groupmatch(int mode, uint16_t prefecture, uint32_t option, const KeyInventory& inv) {
  KeySeqs out;
  auto add = [&](const KeySeq& s) {
    // The result is capped at kKeySequences; later sequences are dropped.
    if (out.size() < static_cast<size_t>(kKeySequences)) out.push_back(s);
  };
  const bool any_prefecture =
      inv.accepted(kTo) + inv.accepted(kDo) + inv.accepted(kFu) + inv.accepted(kKen) > 0;
  if (mode == 1 && any_prefecture) {
    for (uint16_t k : {kTo, kDo, kFu, kKen}) {
      const KeySeqs below = K_ext2_4lv(k, option, inv);
      each(inv, k, [&](int p) {
        for (const KeySeq& b : below) {
          // Each prefecture position is prefixed only to lower sequences that start after it, and
          // the result is cut at four parts.
          if (b.position[0] <= p) continue;
          KeySeq s = seq({{k, p}});
          for (int j = 0; j < b.parts && s.parts < 4; ++j) {
            s.code[s.parts] = b.code[j];
            s.position[s.parts++] = b.position[j];
          }
          add(s);
        }
      });
    }
    // The unprefixed sequences follow the first accepted of kKen, kDo, kFu in that order, and fall
    // back to kTo.
    const uint16_t dominant = inv.accepted(kKen) > 0  ? kKen
                              : inv.accepted(kDo) > 0 ? kDo
                              : inv.accepted(kFu) > 0 ? kFu
                                                      : kTo;
    for (const KeySeq& b : K_ext2_4lv(dominant, option, inv)) add(b);
    if (dominant != kTo && inv.accepted(kTo) > 0)
      for (const KeySeq& b : K_ext2_4lv(kTo, option, inv))
        if (b.code[0] == kKu) add(b);
  } else {
    for (const KeySeq& b : K_ext2_4lv(prefecture, option, inv)) add(b);
  }
  return out;
}

bool K_selectgrp(const KeySeq& s, const KeyTable& t, const KeyParams& p) {
  const int n = static_cast<int>(t.cands.size());
  auto allowance = [&](int from, int to) { return static_cast<int>(std::lround(not_alone(t, from, to) / 2.0)); };
  for (int j = 0; j + 1 < s.parts; ++j) {
    const int a = s.position[j], b = s.position[j + 1];
    // Consecutive parts must be at least two blocks apart, or three when the block after the
    // earlier part is rejected alone and the earlier part is not last.
    int least = 2;
    if (a + 1 < n && t.cands[static_cast<size_t>(a + 1)].alone.status == kRejected &&
        !t.cands[static_cast<size_t>(a)].last)
      least = 3;
    if (b - a < least) return false;
  }
  if (s.parts > 0 && key_level(s.code[0]) == 1) {
    // Half the not-alone blocks before a position are forgiven, rounded half away from zero: one
    // such block forgives 1 and three forgive 2.
    const int at = s.position[0] - allowance(0, s.position[0]);
    if (at > p.w[19] + 1) return false;
  }
  for (int j = 0; j < s.parts; ++j) {
    const int from = j == 0 ? 0 : s.position[j - 1] + 1;
    // For example, parts at 0 and 4 with one not-alone block between them give from = 1 and gap =
    // 4 − 1 − 1 = 2, which is compared with w[20].
    const int gap = s.position[j] - from - allowance(from, s.position[j]);
    if (gap > p.w[20]) return false;
  }
  return true;
}

void K_write_key(const KeySeq& s, const KeyTable& t, HKANJI_KEY& out) {
  out = HKANJI_KEY{};
  out.parts = static_cast<uint16_t>(s.parts);
  for (int j = 0; j < s.parts; ++j) {
    const KeyCand& c = t.cands[static_cast<size_t>(s.position[j])];
    const KeyHypo* h = accepting(t, s.position[j], s.code[j]);
    HKANJI_KEYPART& part = out.part[j];
    part.code = s.code[j];
    part.line = c.line;
    // The accepting hypothesis's box is used when there is one, otherwise the block's box; both
    // are narrowed to 16 bits.
    if (h != nullptr) part.x0 = static_cast<int16_t>(h->x0), part.y0 = static_cast<int16_t>(h->y0),
                      part.x1 = static_cast<int16_t>(h->x1), part.y1 = static_cast<int16_t>(h->y1);
    else part.x0 = static_cast<int16_t>(c.x0), part.y0 = static_cast<int16_t>(c.y0),
         part.x1 = static_cast<int16_t>(c.x1), part.y1 = static_cast<int16_t>(c.y1);
  }
}

int K_extkey_sel(const KeyTable& t, const uint16_t* group, HKANJI_KEY* out) {
  auto in_group = [&](uint16_t code) {
    // The group list is read up to six codes or up to its first zero.
    for (int i = 0; i < 6 && group[i] != 0; ++i)
      if (group[i] == code) return true;
    return false;
  };
  const int n = static_cast<int>(t.cands.size());
  bool any_accepted = false;
  for (const KeyCand& c : t.cands)
    for (const KeyHypo* h : {&c.alone, &c.pair})
      if (h->status == kAccepted && in_group(h->key)) any_accepted = true;
  // If any accepted hypothesis anywhere carries a group key, only accepted ones are written;
  // otherwise only doubtful ones are.
  const uint16_t wanted = any_accepted ? kAccepted : kDoubtful;
  int written = 0;
  // Block 0 is never taken, at most 16 keys are written, so `out` needs room for 16.
  for (int i = 1; i < n && written < 16; ++i) {
    const KeyCand& c = t.cands[static_cast<size_t>(i)];
    const KeyHypo* h = nullptr;
    // A candidate is either the alone hypothesis of a last block or the pair hypothesis of the
    // block just before a last block.
    if (c.last) h = &c.alone;
    else if (i + 1 < n && t.cands[static_cast<size_t>(i + 1)].last) h = &c.pair;
    if (h == nullptr || h->status != wanted || !in_group(h->key)) continue;
    HKANJI_KEY& k = out[written++];
    k = HKANJI_KEY{};
    k.parts = 1;
    k.part[0] = HKANJI_KEYPART{h->key, c.line, static_cast<int16_t>(h->x0), static_cast<int16_t>(h->y0),
                               static_cast<int16_t>(h->x1), static_cast<int16_t>(h->y1)};
  }
  return written;
}

}  // namespace loosehand
