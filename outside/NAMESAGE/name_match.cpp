// The name matcher.
//
//   region_of / units_of   where the name lies in each part
//   score_written / score_reading   one entry at one place
//   Matcher::singles       entries that cover the whole name
//   Matcher::pairs         a surname and a given name (mode 2)
//   Matcher::apply         the rewriting of both parts
#include "outside/NAMESAGE/name_match.h"

#include <array>

namespace sage {
namespace {

constexpr int kWeight = 8;

bool is_mark(uint16_t c) { return c == kVoicedMark || c == kSemiVoicedMark; }
bool blank(const Slot& s, bool wide) { return !s.empty() && s.code[0] == (wide ? kWideSpace : kNarrowSpace); }

struct Region {
  int begin = 0;
  int end = 0;
  int size() const { return end - begin; }
};

// The slots from the first to the last that is neither empty nor a blank.
Region region_of(const std::vector<Slot>& slots, bool wide) {
  int b = 0;
  int e = static_cast<int>(slots.size());
  auto significant = [&](int i) { return !slots[i].empty() && !blank(slots[i], wide); };
  while (b < e && !significant(b)) ++b;
  while (e > b && !significant(e - 1)) --e;
  return {b, e};
}

// A reading character of the buffer: the slot of its kana and the slot of
// the sound mark after it (-1 when none).
struct BufUnit {
  int base;
  int mark;
};

std::vector<BufUnit> units_of(const std::vector<Slot>& slots, Region r) {
  std::vector<BufUnit> out;
  for (int s = r.begin; s < r.end; ++s) {
    const Slot& slot = slots[s];
    const bool mark_slot = !slot.empty() && is_mark(slot.code[0]);
    if (mark_slot && !out.empty() && out.back().mark < 0) {
      const Slot& before = slots[out.back().base];
      if (before.empty() || !is_mark(before.code[0])) {
        out.back().mark = s;
        continue;
      }
    }
    out.push_back({s, -1});
  }
  return out;
}

struct Score {
  int pts = 0;
  int max = 0;
};

// Adds one compared character: false when it rules the entry out.
bool compare(const Slot& slot, uint16_t c, Score& s) {
  s.max += kWeight;
  if (slot.empty()) return true;
  const int r = slot.rank_of(c);
  if (r < 0) return false;
  s.pts += kWeight - r;
  return true;
}

bool score_written(std::span<const uint16_t> w, const std::vector<Slot>& slots, int at, Score& s) {
  for (size_t i = 0; i < w.size(); ++i)
    if (!compare(slots[at + i], w[i], s)) return false;
  return true;
}

bool score_reading(std::span<const ReadUnit> r, const std::vector<Slot>& slots, const std::vector<BufUnit>& units,
                   int at, Score& s) {
  for (size_t j = 0; j < r.size(); ++j) {
    const BufUnit& u = units[at + j];
    if (!compare(slots[u.base], r[j].base, s)) return false;
    if (r[j].mark == 0 && u.mark < 0) continue;
    // A sound mark counts as a character; one side without it scores 0.
    s.max += kWeight;
    if (r[j].mark != 0 && u.mark >= 0) {
      const int rank = slots[u.mark].rank_of(r[j].mark);
      if (rank >= 0) s.pts += kWeight - rank;
    }
  }
  return true;
}

// A possible correction: one entry over the whole name, or a surname and a
// given name.
struct Choice {
  Score score;
  int first = -1;
  int second = -1;
  bool ambiguous = false;
  bool valid() const { return first >= 0; }
};

// -1, 0 or 1 as a's agreement is below, equal to or above b's.
int order(const Score& a, const Score& b) {
  const int64_t l = int64_t{a.pts} * b.max;
  const int64_t r = int64_t{b.pts} * a.max;
  return l < r ? -1 : l > r ? 1 : 0;
}

class Matcher {
 public:
  Matcher(const NameList& list, NameMode mode, WorkBuffer& work)
      : list_(list), mode_(mode), work_(work), W_(work.written()), R_(work.reading()) {
    wr_ = region_of(W_, true);
    rr_ = region_of(R_, false);
    U_ = units_of(R_, rr_);
    has_w_ = wr_.size() > 0;
    has_r_ = !U_.empty();
  }

  int32_t run() {
    if (!has_w_ && !has_r_) return kUnchanged;
    Choice best;
    singles(best);
    if (mode_ == NameMode::kEither) pairs(best);
    if (!best.valid() || best.ambiguous || best.score.pts * 2 < best.score.max) return kUnchanged;
    return apply(best) ? kDone : kUnchanged;
  }

 private:
  static constexpr int kKeys = 65;  // lengths 0..64 in either part

  bool allowed(const NameEntry& e, bool surname) const {
    return surname ? e.word_class == kSurname : e.word_class == kGivenName;
  }

  // The entries' written units and reading units (with their marks) as they
  // would be written: equal signatures write equal text.
  void signature(const Choice& c, std::vector<uint32_t>& out) const {
    out.clear();
    for (const int idx : {c.first, c.second}) {
      if (idx < 0) continue;
      const NameEntry& e = list_.entries[idx];
      if (has_w_)
        for (const uint16_t w : list_.written(e)) out.push_back(w);
      out.push_back(0xFFFF0000u);
      if (has_r_)
        for (const ReadUnit& u : list_.reading(e)) out.push_back(0x10000u | (u.base << 8) | u.mark);
      out.push_back(0xFFFF0001u);
    }
  }

  void consider(Choice& best, const Choice& c) const {
    if (!best.valid()) {
      best = c;
      return;
    }
    const int o = order(c.score, best.score);
    if (o > 0) {
      best = c;
    } else if (o == 0 && !best.ambiguous) {
      std::vector<uint32_t> a, b;
      signature(best, a);
      signature(c, b);
      if (a != b) best.ambiguous = true;
    }
  }

  // Scores entry `idx` with its written form at slot `w_at` and its reading
  // at unit `u_at`.
  bool score(int idx, int w_at, int u_at, Score& s) const {
    const NameEntry& e = list_.entries[idx];
    if (has_w_ && !score_written(list_.written(e), W_, w_at, s)) return false;
    if (has_r_ && !score_reading(list_.reading(e), R_, U_, u_at, s)) return false;
    return true;
  }

  void singles(Choice& best) const {
    for (size_t i = 0; i < list_.entries.size(); ++i) {
      const NameEntry& e = list_.entries[i];
      const bool ok = mode_ == NameMode::kEither || allowed(e, mode_ == NameMode::kSurname);
      if (!ok) continue;
      if (has_w_ && e.written_len != wr_.size()) continue;
      if (has_r_ && e.reading_len != static_cast<int>(U_.size())) continue;
      Choice c;
      c.first = static_cast<int>(i);
      if (score(c.first, wr_.begin, 0, c.score)) consider(best, c);
    }
  }

  // Best surname by the lengths it takes from the start, best given name by
  // the lengths it takes to the end; then every way the two meet, with or
  // without one blank between them.
  void pairs(Choice& best) const {
    std::vector<Choice> head(kKeys * kKeys), tail(kKeys * kKeys);
    const int wn = wr_.size();
    const int un = static_cast<int>(U_.size());
    for (size_t i = 0; i < list_.entries.size(); ++i) {
      const NameEntry& e = list_.entries[i];
      const bool surname = e.word_class == kSurname;
      const int k = has_w_ ? e.written_len : 0;
      const int l = has_r_ ? e.reading_len : 0;
      if ((has_w_ && k >= wn) || (has_r_ && l >= un)) continue;
      Choice c;
      c.first = static_cast<int>(i);
      const bool fits = surname ? score(c.first, wr_.begin, 0, c.score) : score(c.first, wr_.end - k, un - l, c.score);
      if (fits) consider((surname ? head : tail)[k * kKeys + l], c);
    }
    for (int k1 = 0; k1 < kKeys; ++k1) {
      for (int l1 = 0; l1 < kKeys; ++l1) {
        const Choice& a = head[k1 * kKeys + l1];
        if (!a.valid()) continue;
        for (int bw = 0; bw <= (has_w_ ? 1 : 0); ++bw) {
          if (bw == 1 && !blank(W_[wr_.begin + k1], true)) continue;
          const int k2 = has_w_ ? wn - k1 - bw : 0;
          if (has_w_ && k2 < 1) continue;
          for (int br = 0; br <= (has_r_ ? 1 : 0); ++br) {
            if (br == 1 && (U_[l1].mark >= 0 || !blank(R_[U_[l1].base], false))) continue;
            const int l2 = has_r_ ? un - l1 - br : 0;
            if (has_r_ && l2 < 1) continue;
            if (k2 >= kKeys || l2 >= kKeys) continue;
            const Choice& b = tail[k2 * kKeys + l2];
            if (!b.valid()) continue;
            Choice c;
            c.first = a.first;
            c.second = b.first;
            c.score = {a.score.pts + b.score.pts, a.score.max + b.score.max};
            c.ambiguous = a.ambiguous || b.ambiguous;
            consider(best, c);
          }
        }
      }
    }
  }

  bool apply(const Choice& c) {
    const NameEntry& first = list_.entries[c.first];
    const NameEntry* second = c.second >= 0 ? &list_.entries[c.second] : nullptr;
    const int un = static_cast<int>(U_.size());
    const int l1 = has_r_ ? first.reading_len : 0;
    const int l2 = second != nullptr && has_r_ ? second->reading_len : 0;

    // The reading first: it is the part that may not fit.
    std::vector<Slot> reading;
    if (has_r_) {
      reading.assign(R_.begin(), R_.begin() + rr_.begin);
      for (int u = 0; u < un; ++u) {
        const ReadUnit* eu = nullptr;
        if (u < l1) {
          eu = &list_.reading(first)[u];
        } else if (second != nullptr && u >= un - l2) {
          eu = &list_.reading(*second)[u - (un - l2)];
        }
        Slot base = R_[U_[u].base];
        if (eu == nullptr) {
          reading.push_back(base);
          if (U_[u].mark >= 0) reading.push_back(R_[U_[u].mark]);
          continue;
        }
        base.promote(eu->base);
        reading.push_back(base);
        if (eu->mark != 0) {
          Slot mark;
          mark.code[mark.count++] = eu->mark;
          reading.push_back(mark);
        }
      }
      int last = static_cast<int>(R_.size());
      while (last > rr_.end && R_[last - 1].empty()) --last;
      reading.insert(reading.end(), R_.begin() + rr_.end, R_.begin() + last);
      if (reading.size() > work_.reading_room()) return false;
    }
    if (has_w_) {
      std::vector<Slot> written = W_;
      const auto w1 = list_.written(first);
      for (size_t i = 0; i < w1.size(); ++i) written[wr_.begin + i].promote(w1[i]);
      if (second != nullptr) {
        const auto w2 = list_.written(*second);
        for (size_t i = 0; i < w2.size(); ++i) written[wr_.end - w2.size() + i].promote(w2[i]);
      }
      (void)work_.store_written(written);
    }
    if (has_r_) (void)work_.store_reading(reading);
    return true;
  }

  const NameList& list_;
  NameMode mode_;
  WorkBuffer& work_;
  std::vector<Slot> W_;
  std::vector<Slot> R_;
  Region wr_;
  Region rr_;
  std::vector<BufUnit> U_;
  bool has_w_ = false;
  bool has_r_ = false;
};

}  // namespace

int32_t correct_name(const NameList& list, NameMode mode, WorkBuffer& work) {
  return Matcher(list, mode, work).run();
}

}  // namespace sage
