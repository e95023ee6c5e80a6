// The plain decision: raw candidates become decided codes with integer
// scores, one per code, and the reject test judges the first one against
// its threshold and the nearest other class.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Moji_Recog/src/tagen/tagen.h"

namespace glyphcore {
namespace {

// Log identifier that tagen_decide_pass passes to ocr_log on entry (sub-code 0) and on exit
// (sub-code 0x80, with its result).
constexpr int kLogDecide = 0x8897;
constexpr uint16_t kModeSkipReject = 0x0200;
constexpr uint16_t kModeTwoByteCodes = 0x4000;
constexpr uint16_t kModeOneByteCodes = 0x8000;
constexpr uint16_t kFirstScoreZero = 0x0100;  // CCB +12

// One row per handled kind, matched against kind & 0xFC; a kind without a row makes tag_rjcchk
// return -5.
struct RejectRow {
  uint32_t kind;
  uint32_t fixed;  // bit 0 threshold not moved, bit 1 margin not moved
};
// With these rows, strictness never moves the threshold, since every row has bit 0 set. It moves
// the margin only for 0x90 and 0xA0; 0x60 keeps both.
constexpr RejectRow kRejectTable[] = {{0x90, 1}, {0xA0, 1}, {0x60, 3}};

// Decided candidates start at +160: 20 entries for two-byte kinds, which
// run on over the fields behind the first 8.
uint8_t* decided_area(CCB* ccb) { return reinterpret_cast<uint8_t*>(ccb) + 160; }

// Kinds with bit 0x20 take their codes from the ebcdic column (see tagen_row_code) and get 8
// slots; all other kinds get 20.
uint32_t decided_room(uint32_t kind) { return (kind & 0x20) != 0 ? 8 : 20; }

// Distances to scores: the smallest becomes 1 when it is below 1, none
// stays below 1; with +12 bit 0x100 the first is 0.
std::vector<int16_t> to_scores(const CCB& ccb, const float* d, uint32_t n) {
  // Worked example: distances {0.4, 2.7, 5.0} have minimum 0.4, so each is raised by 0.6 to {1.0,
  // 3.3, 5.6} and truncated to scores {1, 3, 5}. A minimum of 1 or more leaves every value as it
  // is.
  std::vector<float> v(d, d + n);
  if (!v.empty()) {
    const float m = *std::min_element(v.begin(), v.end());
    for (float& x : v) {
      // The same shift is added to every value, so the gaps between candidates are kept.
      if (m < 1.0f) x += 1.0f - m;
      if (x < 1.0f) x = 1.0f;
    }
  }
  std::vector<int16_t> s(n);
  for (uint32_t i = 0; i < n; ++i)
    s[i] = static_cast<int16_t>(static_cast<int32_t>(std::trunc(std::min(v[i], 2.0e9f))));
  if (n != 0 && (ccb.cut_work1 & kFirstScoreZero) != 0) s[0] = 0;
  return s;
}

}  // namespace

// Returns 0 at once when the skip-reject mode bit is set, and -1 when there is no raw candidate or
// no class table. Otherwise it returns tag_rjcchk's verdict.
int tagen_reject_test(const CCB& ccb, uint32_t strictness) {
  if ((ccb.mode & kModeSkipReject) != 0) return 0;
  if (ccb.raw.count == 0 || ccb.class_table == nullptr) return -1;
  const CMP_CODETBL& first = ccb.class_table[ccb.raw.cand[0].row];
  // A nonzero threshold or margin on the CCB, set from a class record, overrides the first
  // candidate's class row.
  const float threshold = ccb.threshold != 0.0f ? ccb.threshold : first.threshold;
  const float margin = ccb.margin != 0.0f ? ccb.margin : first.margin;
  return tag_rjcchk(ccb.kind, ccb.raw.count, strictness, threshold, margin, ccb.raw.cand,
                    ccb.class_table);
}

// Verdicts: 0 accept, -1 no candidates, -2 first distance above the threshold, -3 the nearest
// other class is closer than the margin, -5 kind not in kRejectTable. A zero threshold skips the
// distance test; a zero margin or a single candidate skips the gap test.
int tag_rjcchk(uint32_t kind, uint32_t count, uint32_t strictness, float threshold, float margin,
               const CCB_CAND* raw, const CMP_CODETBL* class_table) {
  if (count == 0) return -1;
  const RejectRow* row = nullptr;
  for (const RejectRow& r : kRejectTable)
    if (r.kind == (kind & 0xFC)) row = &r;
  if (row == nullptr) return -5;
  // g runs from -5 to +5, and strictness 5 gives g = 0, which leaves the values unchanged;
  // strictness 0 skips both adjustments.
  const float g = static_cast<float>(std::min<uint32_t>(strictness, 10)) - 5.0f;
  if (threshold != 0.0f) {
    if (strictness != 0 && (row->fixed & 1) == 0) threshold -= threshold * 0.2f * g;
    if (raw[0].distance > threshold) return -2;
  }
  if (count == 1 || margin == 0.0f) return 0;
  // Example: margin 10 at strictness 8 gives g = 3, so the margin becomes 10 + 10·0.2·3 = 16 and
  // the gap test gets harder.
  if (strictness != 0 && (row->fixed & 2) == 0) margin += margin * 0.2f * g;
  // Candidates whose rows share the first one's template_offset count as the same class and are
  // skipped.
  const uint32_t cls = class_table[raw[0].row].template_offset;
  // Only for kind 0x60, the code that kana_size_partner pairs with the first candidate's code is
  // also skipped as the same class.
  const uint8_t partner = (kind & 0xFC) == 0x60 ? kana_size_partner(class_table[raw[0].row].ebcdic) : 0;
  for (uint32_t i = 1; i < count; ++i) {
    if (class_table[raw[i].row].template_offset == cls) continue;
    if (partner != 0 && class_table[raw[i].row].ebcdic == partner) continue;
    // Only the first candidate of another class is judged. Example: distances 20 and 27 with
    // margin 10 leave a gap of 7, so the result is -3.
    return raw[i].distance - raw[0].distance < margin ? -3 : 0;
  }
  return 0;
}

// fldedt_komoji holds two halves of nine codes each; entry i and entry 9+i map to each other in
// either direction. An input of 0, or a code in neither half, gives 0.
uint8_t kana_size_partner(uint8_t ebcdic) {
  if (ebcdic == 0) return 0;
  for (size_t i = 0; i < 9; ++i) {
    if (fldedt_komoji[i] == ebcdic) return fldedt_komoji[9 + i];
    if (fldedt_komoji[9 + i] == ebcdic) return fldedt_komoji[i];
  }
  return 0;
}

// Removes repeated codes from the raw list in place, keeping the first, lowest-ranked entry of
// each code among the first 20. It then scores the kept entries and writes up to decided_room
// (code, score) pairs at +160. Returns how many pairs it wrote.
uint32_t tagen_cand_unique(CCB* ccb) {
  const uint32_t kind = ccb->kind & 0xFC;
  const CMP_CODETBL* table = ccb->class_table;
  uint32_t kept = 0;
  if (table != nullptr) {
    std::vector<uint16_t> codes;
    for (uint32_t i = 0; i < ccb->raw.count && i < 20; ++i) {
      const uint16_t code = tagen_row_code(kind, table[ccb->raw.cand[i].row]);
      if (std::find(codes.begin(), codes.end(), code) != codes.end()) continue;
      codes.push_back(code);
      ccb->raw.cand[kept++] = ccb->raw.cand[i];
    }
    // The sentinel row marks where the compacted raw list ends when there is room behind it.
    if (kept < 20) ccb->raw.cand[kept] = {kNoCandidateRow, 0.0f};
  }
  ccb->raw.count = kept;
  float d[20] = {};  // zeroed: the optimiser cannot see that only the first `kept` are read
  for (uint32_t i = 0; i < kept; ++i) d[i] = ccb->raw.cand[i].distance;
  const std::vector<int16_t> scores = to_scores(*ccb, d, kept);
  // Example: a one-byte kind with 12 distinct codes writes 8 pairs, yet raw.count stays 12.
  const uint32_t n = std::min(kept, decided_room(kind));
  uint8_t* out = decided_area(ccb);
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t code = tagen_row_code(kind, table[ccb->raw.cand[i].row]);
    CCB_CODE c{code, static_cast<uint16_t>(scores[i])};
    // The decided area is addressed as raw bytes at offset 160, so each entry is copied with
    // memcpy.
    std::memcpy(out + i * sizeof c, &c, sizeof c);
  }
  return n;
}

// Sorts a copy of up to 20 raw entries by distance, keeping ties in order. It then rewrites only
// the score fields of the first decided_count pairs; the codes stay where they are, so scores are
// assigned by rank.
void tagen_cand_sort(CCB* ccb, const CCB_CAND* raw, uint32_t count) {
  std::vector<CCB_CAND> v(raw, raw + std::min<uint32_t>(count, 20));
  std::stable_sort(v.begin(), v.end(),
                   [](const CCB_CAND& a, const CCB_CAND& b) { return a.distance < b.distance; });
  std::vector<float> d;
  for (const CCB_CAND& c : v) d.push_back(c.distance);
  const std::vector<int16_t> scores = to_scores(*ccb, d.data(), static_cast<uint32_t>(d.size()));
  const uint32_t n = std::min<uint32_t>(ccb->decided_count, static_cast<uint32_t>(scores.size()));
  uint8_t* out = decided_area(ccb);
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t score = static_cast<uint16_t>(scores[i]);
    std::memcpy(out + i * sizeof(CCB_CODE) + offsetof(CCB_CODE, score), &score, sizeof score);
  }
}

// tagen_cand_unique must run first: the reject test reads the compacted raw list it leaves behind.
// A CCB is rejected when the test is nonzero or no code was decided.
void tagen_ccb_decide(CCB* ccb) {
  ccb->decided_count = static_cast<uint16_t>(tagen_cand_unique(ccb));
  if (tagen_reject_test(*ccb, ccb->strictness) != 0 || ccb->decided_count == 0) ccb->state |= kCcbRejected;
  ccb->mode |= (ccb->kind & 0x10) != 0 ? kModeTwoByteCodes : kModeOneByteCodes;
  ccb->state |= kCcbDecided;
}

// Swaps only the first byte of the two entries' code fields; the scores stay at their positions.
// Indexes that are equal or 20 or more do nothing.
void cand_swap(CCB* ccb, uint32_t i, uint32_t j) {
  if (i == j || i >= 20 || j >= 20) return;
  uint8_t* area = decided_area(ccb);
  const uint8_t a = area[i * sizeof(CCB_CODE)];
  const uint8_t b = area[j * sizeof(CCB_CODE)];
  std::swap(area[i * sizeof(CCB_CODE)], area[j * sizeof(CCB_CODE)]);
  // The raw entries follow when they carry those very codes.
  const CMP_CODETBL* table = ccb->class_table;
  // The raw candidates are swapped only when both rows' ebcdic values match the bytes that stood
  // there before the swap.
  if (table != nullptr && i < ccb->raw.count && j < ccb->raw.count &&
      table[ccb->raw.cand[i].row].ebcdic == a && table[ccb->raw.cand[j].row].ebcdic == b)
    std::swap(ccb->raw.cand[i], ccb->raw.cand[j]);
}

// Looks for code among the first min(limit, decided_count) entries and returns 0 if it is already
// first, its former position if it was moved to the front, or -1. History bit 0x40 records the
// attempt and 0x80 a move. Example: a code found at position 3 with limit 5 is swapped to the
// front, and the result is 3.
int cand_promote(CCB* ccb, uint8_t code, uint32_t limit) {
  ccb->history |= 0x0040;
  const uint32_t n = std::min<uint32_t>(limit, ccb->decided_count);
  const uint8_t* area = decided_area(ccb);
  for (uint32_t i = 0; i < n; ++i) {
    if (area[i * sizeof(CCB_CODE)] != code) continue;
    if (i == 0) return 0;
    ccb->history |= 0x0080;
    cand_swap(ccb, 0, i);
    return static_cast<int>(i);
  }
  return -1;
}

// Decides only CCBs that are compared but not yet decided, then gives kinds 0x60 and 0xA0 their
// second look. The first nonzero result marks that CCB with kCcbError and stops the pass.
uint32_t tagen_decide_pass(CCB* const* list, const IMGDESC* image) {
  ocr_log(1, kLogDecide, 0, 0);
  uint32_t rc = 0;
  for (CCB* const* p = list; *p != nullptr && rc == 0; ++p) {
    CCB& ccb = **p;
    if ((ccb.state & (kCcbCompared | kCcbDecided)) != kCcbCompared) continue;
    tagen_ccb_decide(&ccb);
    switch (ccb.kind & 0xFC) {
      case 0x60: rc = tanks_char(&ccb); break;
      case 0xA0: rc = hanks_char(&ccb, image); break;
      default: break;
    }
    if (rc != 0) ccb.state |= kCcbError;
  }
  ocr_log(1, kLogDecide, 0x80, static_cast<int32_t>(rc));
  return rc;
}

}  // namespace glyphcore
