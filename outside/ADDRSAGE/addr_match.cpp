// The address matcher.
#include "outside/ADDRSAGE/addr_match.h"

#include <algorithm>

namespace sage {
namespace {

constexpr int kWeight = 8;
constexpr int kMissCost = 4;

struct Best {
  std::span<const uint16_t> text;
  int value = 0;
  bool found = false;
  bool ambiguous = false;
};

// Scores `text` against the slots from `at`; false when it is not accepted.
bool score(std::span<const uint16_t> text, const std::vector<Slot>& slots, size_t at, size_t end, int& value) {
  const size_t n = text.size();
  if (n == 0 || at + n > end) return false;
  int pts = 0;
  size_t misses = 0;
  for (size_t i = 0; i < n; ++i) {
    const int r = slots[at + i].rank_of(text[i]);
    if (r < 0) {
      // One miss is allowed per four characters: with n = 7 a first miss passes (4 ≤ 7) and a
      // second fails (8 > 7).
      if (++misses * 4 > n) return false;
    } else {
      pts += kWeight - r;
    }
  }
  // Half the full score is needed: for n = 6 that is pts ≥ 24.
  if (pts * 2 < kWeight * static_cast<int>(n)) return false;
  // Worked case: six characters, five at rank 0 and one miss, give pts 40 and value 40 - 4 = 36.
  value = pts - kMissCost * static_cast<int>(misses);
  return true;
}

void consider(Best& best, std::span<const uint16_t> text, int value) {
  if (!best.found || value > best.value) {
    best = {text, value, true, false};
  } else if (value == best.value && !std::equal(text.begin(), text.end(), best.text.begin(), best.text.end())) {
    best.ambiguous = true;
  }
}

// Exactly kPostalLength bytes must all be digits; any other byte means the block holds no code.
bool seven_digits(const unsigned char* code, uint32_t& out) {
  out = 0;
  for (size_t i = 0; i < block::kPostalLength; ++i) {
    if (code[i] < '0' || code[i] > '9') return false;
    out = out * 10 + (code[i] - '0');
  }
  return true;
}

}  // namespace

int32_t correct_address(const PostalList& list, const unsigned char* code, WorkBuffer& work) {
  std::vector<Slot> slots = work.written();
  size_t at = 0;
  while (at < slots.size() && (slots[at].empty() || slots[at].code[0] == kWideSpace)) ++at;
  size_t end = slots.size();
  while (end > at && slots[end - 1].empty()) --end;
  if (at == end) return kUnchanged;

  uint32_t number = 0;
  // A valid code that is missing from the list gives an empty span, so nothing is accepted and the
  // result is kUnchanged.
  const std::span<const PostalAddress> addresses =
      seven_digits(code, number) ? list.of(number) : std::span<const PostalAddress>(list.addresses);
  Best best;
  for (const PostalAddress& a : addresses) {
    const std::span<const uint16_t> whole = list.text(a);
    // Whole, without the prefecture, without the prefecture and city; a
    // part that was not found (0) is not tried twice.
    const uint8_t starts[3] = {0, a.prefecture, a.city > a.prefecture ? a.city : uint8_t{0}};
    for (int k = 0; k < 3; ++k) {
      const uint8_t from = starts[k];
      // A part start at or past the address's end would leave an empty text, so it is skipped.
      if ((k > 0 && from == 0) || from >= whole.size()) continue;
      int value = 0;
      const std::span<const uint16_t> part = whole.subspan(from);
      if (score(part, slots, at, end, value)) consider(best, part, value);
    }
  }
  if (!best.found || best.ambiguous) return kUnchanged;
  // score already ensured at + size ≤ end, so every promoted slot lies inside the field.
  for (size_t i = 0; i < best.text.size(); ++i) slots[at + i].promote(best.text[i]);
  return work.store_written(slots) ? kDone : kUnchanged;
}

}  // namespace sage
