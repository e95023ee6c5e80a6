// The ANK after-processing of handwritten fields.
//
// Steps, in order
//   1. note the first three codes of every position and its reject state;
//   2. run the rules 0 .. 6 that the switch word turns on, each promoting a
//      second or third candidate of a position to first place;
//   3. reorder the changed CCBs to match and mark them.
#include <algorithm>
#include <vector>

#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Moji_Recog/src/recog/recanks.h"
#include "Moji_Recog/src/tagen/tagen.h"

namespace glyphcore {
namespace {

constexpr int kLogRecanks = 0x870C;
constexpr uint32_t kSkipRejected = 0x80000000u;
constexpr uint8_t kHyphen = 0x60;
constexpr uint8_t kVoiced = 0xBE;
constexpr uint8_t kSemiVoiced = 0xBF;
constexpr uint8_t kZero = 0xF0;

bool is_digit(uint8_t c) { return c >= 0xF0 && c <= 0xF9; }
bool is_letter(uint8_t c) {
  return (c >= 0xC1 && c <= 0xC9) || (c >= 0xD1 && c <= 0xD9) || (c >= 0xE2 && c <= 0xE9);
}
bool is_kana(uint8_t c) {
  return (c >= 0x81 && c <= 0xBF) || (c >= 0xCA && c <= 0xCF) || (c >= 0xEA && c <= 0xEE) ||
         (c >= 0xFA && c <= 0xFE) || c == 0x42 || c == 0x43 || c == 0x46;
}
// Kana that take the semi-voiced mark.
bool is_sv_kana(uint8_t c) { return (c >= 0x9D && c <= 0x9F) || c == 0xA2 || c == 0xA3; }
bool is_symbol(uint8_t c) {
  return c != 0 && std::find(rec_symtbl.begin(), rec_symtbl.end(), c) != rec_symtbl.end();
}
// The digit whose row lists the code, or -1.
int listed_digit(uint8_t c) {
  if (c == 0) return -1;
  for (int d = 0; d < 10; ++d)
    for (int k = 0; k < 5 && rec_chngtbl[d * 5 + k] != 0; ++k)
      if (rec_chngtbl[d * 5 + k] == c) return d;
  return -1;
}

struct Position {
  CCB* ccb;
  uint8_t c[3];
  bool rejected;
  uint8_t former;
  std::vector<std::pair<uint8_t, uint8_t>> swaps;  // places exchanged, in order
};

struct Field {
  std::vector<Position> p;
  bool skip;

  size_t size() const { return p.size(); }
  uint8_t first(size_t i) const { return p[i].c[0]; }
  // Whether position i takes part (and its neighbours from..to do).
  bool usable(size_t i) const { return !(skip && p[i].rejected); }
  bool usable(size_t from, size_t to) const {
    for (size_t k = from; k <= to; ++k)
      if (!usable(k)) return false;
    return true;
  }
  void swap(size_t i, uint8_t a, uint8_t b) {
    std::swap(p[i].c[a], p[i].c[b]);
    p[i].swaps.push_back({a, b});
  }
  // Brings `code` from second or third place to the first.
  void promote(size_t i, uint8_t code) {
    if (code == 0) return;
    for (uint8_t k = 1; k < 3; ++k)
      if (p[i].c[k] == code) {
        swap(i, 0, k);
        return;
      }
  }
  // The first kana-like code among the second and third candidates.
  void promote_kana(size_t i) {
    for (uint8_t k = 1; k < 3; ++k)
      if (is_kana(p[i].c[k])) {
        swap(i, 0, k);
        return;
      }
  }
};

// Rule 0: zero and the semi-voiced mark after a kana that takes it.
void rule0(Field& f) {
  for (size_t i = 1; i < f.size(); ++i) {
    if (!f.usable(i - 1, i)) continue;
    const Position& prev = f.p[i - 1];
    const Position& at = f.p[i];
    if (at.c[0] == kZero && is_sv_kana(prev.c[0]))
      f.promote(i, kSemiVoiced);
    else if (at.c[0] == kSemiVoiced && !is_sv_kana(prev.c[0]) && !is_sv_kana(prev.c[1]))
      f.promote(i, kZero);
  }
}

// Rule 1: after a digit and a hyphen, digits.
void rule1(Field& f) {
  for (size_t i = 2; i < f.size(); ++i) {
    if (!f.usable(i - 2, i)) continue;
    const uint8_t c = f.first(i);
    if (!is_digit(f.first(i - 2)) || f.first(i - 1) != kHyphen || is_digit(c)) continue;
    if (const int d = listed_digit(c); d >= 0) f.promote(i, static_cast<uint8_t>(kZero + d));
  }
}

// Rule 2: the last position after two digits.
void rule2(Field& f) {
  if (f.size() < 3) return;
  const size_t i = f.size() - 1;
  if (!f.usable(i - 2, i)) return;
  const uint8_t c = f.first(i);
  if (is_digit(c) || is_letter(c) || !is_digit(f.first(i - 1)) || !is_digit(f.first(i - 2))) return;
  if (const int d = listed_digit(c); d >= 0) f.promote(i, static_cast<uint8_t>(kZero + d));
}

bool alnum_or_symbol(uint8_t c) {
  return c != kHyphen && (is_letter(c) || is_digit(c) || is_symbol(c));
}

// Rule 3: a kana between letters, digits or symbols.
void rule3(Field& f) {
  for (size_t i = 1; i + 1 < f.size(); ++i) {
    if (!f.usable(i - 1, i + 1)) continue;
    const uint8_t c = f.first(i);
    if (!is_kana(c) || is_letter(c) || c == 0x5D || c == 0x61 || c == 0x9A) continue;
    if (!alnum_or_symbol(f.first(i - 1)) || !alnum_or_symbol(f.first(i + 1))) continue;
    if (const int d = listed_digit(c); d >= 0) f.promote(i, static_cast<uint8_t>(kZero + d));
  }
}

// Rule 4: a letter or symbol between kana.
void rule4(Field& f) {
  for (size_t i = 1; i + 1 < f.size(); ++i) {
    if (!f.usable(i - 1, i + 1)) continue;
    const uint8_t c = f.first(i);
    if (!(is_letter(c) || is_symbol(c)) || c == 0x4D || c == 0x5D || c == kHyphen) continue;
    if (!is_kana(f.first(i - 1)) || !is_kana(f.first(i + 1))) continue;
    if (f.p[i].c[1] == kSemiVoiced && f.p[i].c[2] == kVoiced && !is_sv_kana(f.first(i - 1)))
      f.swap(i, 1, 2);
    f.promote_kana(i);
  }
}

// Pairs of neighbouring codes that are read as they are even among kana.
bool kept_pair(uint8_t left, uint8_t right) {
  return (left == 0x92 && right == 0xAC) || (left == 0x86 && right == 0x82) ||
         (left == 0x82 && right == kVoiced) ||
         (right == kVoiced && (left == 0x8A || left == 0x9D || left == 0x9E));
}

// Rule 5: a digit with kana two to each side.
void rule5(Field& f) {
  for (size_t i = 2; i + 2 < f.size(); ++i) {
    if (!f.usable(i - 2, i + 2) || !is_digit(f.first(i))) continue;
    bool around = true;
    for (size_t k : {i - 2, i - 1, i + 1, i + 2}) around = around && is_kana(f.first(k));
    if (!around) continue;
    uint8_t kana = 0;
    for (uint8_t k = 1; k < 3 && kana == 0; ++k)
      if (is_kana(f.p[i].c[k])) kana = f.p[i].c[k];
    if (kana == 0 || kept_pair(f.first(i - 1), kana) || kept_pair(kana, f.first(i + 1))) continue;
    f.promote_kana(i);
  }
}

// Rule 6: a digit before one of the known kana sequences.
void rule6(Field& f) {
  constexpr uint8_t kSeq[2][4] = {{0x92, 0xAC, 0x83, 0xA7}, {0x9D, 0xBE, 0xBD, 0x92}};
  for (size_t i = 1; i + 4 < f.size(); ++i) {
    if (!f.usable(i, i + 4)) continue;
    bool before = false;
    for (const auto& s : kSeq) {
      bool all = true;
      for (size_t k = 0; k < 4; ++k) all = all && f.first(i + 1 + k) == s[k];
      before = before || all;
    }
    const uint8_t c = f.first(i);
    if (!before || is_digit(c)) continue;
    if (const int d = listed_digit(c); d >= 0) f.promote(i, static_cast<uint8_t>(kZero + d));
  }
}

}  // namespace

uint32_t recanks_af(CCB* ccbs) {
  ocr_log(7, kLogRecanks, 0, 0);
  Field f;
  f.skip = (rec_chngflg & kSkipRejected) != 0;
  for (CCB* c = ccbs;; ++c) {
    Position p{c, {}, (c->state & kCcbRejected) != 0, 0, {}};
    for (uint32_t k = 0; k < 3 && k < c->decided_count; ++k)
      p.c[k] = static_cast<uint8_t>(c->decided[k].code);
    p.former = p.c[0];
    f.p.push_back(std::move(p));
    if ((c->state & kCcbLastOfField) != 0) break;
  }
  void (*const rules[])(Field&) = {rule0, rule1, rule2, rule3, rule4, rule5, rule6};
  for (uint32_t r = 0; r < 7; ++r)
    if ((rec_chngflg & (1u << r)) != 0) rules[r](f);
  for (Position& p : f.p) {
    if (p.swaps.empty()) continue;
    for (const auto& [a, b] : p.swaps) cand_swap(p.ccb, a, b);
    p.ccb->mode |= 0x0400;
    p.ccb->cut_work1 |= 0x0100;
    p.ccb->state &= static_cast<uint16_t>(~kCcbRejected);
    p.ccb->rule_bytes[3] = p.former;
  }
  ocr_log(0, kLogRecanks, 0x80, 0);
  return 0;
}

}  // namespace glyphcore
