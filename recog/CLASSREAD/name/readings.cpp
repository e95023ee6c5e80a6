// The readings of one part: plain lookups by the first box's candidates,
// then the longer keys whose sound marks fold into n kana, then the scores
// and the kept list.
#include "recog/CLASSREAD/name/readings.h"

#include <cstring>

namespace classread {
namespace {

// The column of keys of `length` bytes, and the length to filter on (0:
// the column holds only that length).
void column_of(bool given, size_t length, int& column, size_t& filter) {
  const int base = given ? kGivenColumn : kSurnameColumn;
  if (length >= 2 && length <= 5) {
    column = base + static_cast<int>(length) - 2;
    filter = 0;
  } else {
    column = given ? kGivenOtherColumn : kSurnameOtherColumn;
    filter = length;
  }
}

// A lookup's result as the part's failure: 0 none.
uint32_t lookup_failure(int rc) {
  if (rc == -2) return kReadingListTooLong;
  if (rc == -3) return kTooManyReadings;
  return rc < 0 ? kReadingLookupFailed : 0;
}

uint16_t score_of(const uint8_t* key, const KanaBox* boxes, int n, const ReadingParams& p) {
  uint32_t score = 0;
  for (int i = 0; i < n; ++i) {
    const int c = boxes[i].count < p.candidates ? boxes[i].count : p.candidates;
    int rank = p.penalty;
    for (int j = 0; j < c; ++j)
      if (boxes[i].code[j] == key[i]) {
        rank = j + 1;
        break;
      }
    score += static_cast<uint32_t>(rank);
  }
  return static_cast<uint16_t>(score > 0x7FFF ? 0x7FFF : score);
}

}  // namespace

int find_readings(const NameDic& dic, const ReadingParams& p, const KanaBox* boxes, int n, ReadingTables& t,
                  uint32_t& code, uint32_t* notes, size_t note_room, size_t& note_count) {
  code = 0;
  t.reading_count = 0;
  t.kept_count = 0;
  if (n < 1 || n > kMaxKanaBoxes || p.keep < 0 || static_cast<size_t>(p.keep) > kMaxKept) {
    code = kReadingLookupFailed;
    return -1;
  }
  const KanaBox& first = boxes[0];
  const int c = first.count < p.candidates ? first.count : p.candidates;
  auto fail = [&](uint32_t why) {
    code = why;
    t.reading_count = 0;
    return -1;
  };

  // Readings of exactly n kana, by each candidate of the first box.
  for (int j = 0; j < c; ++j) {
    if (first.code[j] == 0) {
      if (note_count < note_room) notes[note_count++] = kFirstCodeZero;
      continue;
    }
    const int row = dic.row_of(first.code[j]);
    if (row < 0) continue;
    int column;
    size_t filter;
    column_of(p.given, static_cast<size_t>(n), column, filter);
    if (const uint32_t why = lookup_failure(dic.lookup(row, column, filter, t.readings, &t.reading_count, kMaxReadings)))
      return fail(why);
  }

  // Readings with sound marks: longer keys that fold into n kana, looked up
  // once for each distinct plain kana of the first box.
  const size_t longest = n <= 5 ? 2 * static_cast<size_t>(n) : 10;
  uint8_t seen[kMaxBoxCandidates];
  int distinct = 0;
  for (int j = 0; j < c; ++j) {
    const uint8_t k = first.plain[j] != 0 ? first.plain[j] : first.code[j];
    if (k == 0 || std::memchr(seen, k, static_cast<size_t>(distinct)) != nullptr) continue;
    seen[distinct++] = k;
    const int row = dic.row_of(k);
    if (row < 0) continue;
    for (size_t length = static_cast<size_t>(n) + 1; length <= longest; ++length) {
      int column;
      size_t filter;
      column_of(p.given, length, column, filter);
      size_t found = 0;
      if (const uint32_t why = lookup_failure(dic.lookup(row, column, filter, t.longer, &found, kMaxLongerReadings)))
        return fail(why == kTooManyReadings ? kReadingListTooLong : why);
      for (size_t i = 0; i < found; ++i) {
        uint8_t folded[kNameKeyBytes];
        if (fold_marks(t.longer[i].key, t.longer[i].length, folded) != static_cast<size_t>(n)) continue;
        if (t.reading_count >= kMaxReadings) return fail(kTooManyReadings);
        NameEntry& e = t.readings[t.reading_count++];
        e = t.longer[i];
        std::memset(e.key, 0, sizeof e.key);
        std::memcpy(e.key, folded, static_cast<size_t>(n));
        e.length = static_cast<uint8_t>(n);
      }
    }
  }

  // Scores; the best K, a new reading before the kept ones of its score.
  for (size_t i = 0; i < t.reading_count; ++i) {
    const uint16_t s = score_of(t.readings[i].key, boxes, n, p);
    size_t at = 0;
    while (at < t.kept_count && t.kept[at].score < s) ++at;
    if (at >= static_cast<size_t>(p.keep)) continue;
    const size_t last = t.kept_count < static_cast<size_t>(p.keep) ? t.kept_count : t.kept_count - 1;
    std::memmove(&t.kept[at + 1], &t.kept[at], (last - at) * sizeof(KeptReading));
    t.kept[at] = {t.readings[i], s};
    if (t.kept_count < static_cast<size_t>(p.keep)) ++t.kept_count;
  }
  return static_cast<int>(t.kept_count);
}

}  // namespace classread
