// Template recognition of printed ANK characters against the printed
// pattern dictionaries (TB, TM): pattern selection by census and category
// lists, the masked XOR matcher with its early stop, the eight shifted
// trials and their merge, the reject rule and the pair check, and the
// writing of the CCB in field and single-character mode.
//
// Index
//   dictionary   Patterns (reader over the payload)
//   selection    select_patterns
//   window       Window, cut_window
//   matching     match_window, best_insert, merge_trials
//   pair check   pair_check
//   result       write_result, write_blank
//   entries      ta_recognise_ccb, ta_recognise_field
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Moji_Recog/src/hfld/chrcut.h"
#include "Moji_Recog/src/typeanks/typeanks.h"
#include "platform/bitimage.h"
#include "platform/bytes.h"

namespace glyphcore {
namespace {

using plat::get_le16;

// The patterns of a dictionary payload (checked at install and open; the
// reader still holds every read inside the payload).
struct Patterns {
  const uint8_t* base = nullptr;
  size_t size = 0;
  size_t count = 0;
  bool usable() const { return base != nullptr && count > 0; }
  const uint8_t* record(size_t i) const {
    const size_t at = (i + 1) * kPatternBlock;
    return i < count && at + kPatternBlock <= size ? base + at : nullptr;
  }
  uint8_t code(size_t i) const {
    const uint8_t* r = record(i);
    return r == nullptr ? 0 : r[kPatternCode];
  }
};

Patterns patterns_of(const TYPEANKS_CTX& c) {
  Patterns p;
  if (c.dictionary == nullptr || c.dictionary_size < kPatternBlock) return p;
  p.base = c.dictionary;
  p.size = c.dictionary_size;
  p.count = std::min<size_t>(pattern_count(c.dictionary), c.dictionary_size / kPatternBlock - 1);
  return p;
}

// Appends the patterns of one list (count, first pairs) once each.
void take_list(const Patterns& d, size_t offset, std::vector<uint8_t>& out, std::vector<uint8_t>& seen,
               const TYPEANKS_CTX& c, uint8_t category, bool by_table) {
  if (offset < kPatternListArea || offset >= kPatternListEnd) return;
  for (size_t at = offset; at + 1 < kPatternListEnd && d.base[at] != 0; at += 2) {
    const size_t n = d.base[at], first = d.base[at + 1];
    for (size_t k = first; k < first + n && k < d.count; ++k) {
      if (seen[k]) continue;
      if (by_table && c.category_table != nullptr && (c.category_table[d.code(k)] & category) == 0) continue;
      seen[k] = 1;
      out.push_back(static_cast<uint8_t>(k));
    }
  }
}

// The patterns to try for a CCB's categories: 0, 430 (none selected) or
// 431 (no category).
uint32_t select_patterns(const TYPEANKS_CTX& c, const Patterns& d, uint16_t category, std::vector<uint8_t>& out) {
  out.clear();
  const uint8_t cats = static_cast<uint8_t>(category & 0x1F);
  if (cats == 0) return kTaNoPattern;
  std::vector<uint8_t> seen(d.count, 0);
  const bool by_table = (Init_Typeanks[0] & 0x02) != 0;
  if (Init_Typeanks[16] != 0 && std::has_single_bit(static_cast<unsigned>(c.set_mask)) &&
      std::has_single_bit(static_cast<unsigned>(cats))) {
    // Census: a set's list of one category used as it stands when it holds
    // exactly the patterns whose code is of that category.
    const size_t set = static_cast<size_t>(std::countr_zero(static_cast<unsigned>(c.set_mask)));
    size_t slot = 0;
    while (kPatternListCategories[slot] != cats) ++slot;
    if (set < kPatternSetLimit) {
      const uint8_t offset = d.base[kPatternSets + set * kPatternSetSize + 3 + slot];
      std::vector<uint8_t> list;
      std::vector<uint8_t> seen_list(d.count, 0);
      take_list(d, offset, list, seen_list, c, cats, false);
      size_t of_category = 0;
      for (size_t i = 0; i < d.count; ++i)
        if (c.category_table != nullptr && (c.category_table[d.code(i)] & cats) != 0) ++of_category;
      if (!list.empty() && list.size() == of_category) {
        out = std::move(list);
        return 0;
      }
    }
  }
  for (size_t set = 0; set < kPatternSetLimit; ++set) {
    if ((c.set_mask & (1u << set)) == 0) continue;
    for (size_t slot = 0; slot < 5; ++slot) {
      if ((cats & kPatternListCategories[slot]) == 0) continue;
      take_list(d, d.base[kPatternSets + set * kPatternSetSize + 3 + slot], out, seen, c, cats, by_table);
    }
  }
  return out.empty() ? kTaFieldRejected : 0;
}

// The 26-row window of a character; rows outside the image read white.
struct Window {
  uint16_t rows[kPatternRows];
};

// Where the window comes from: the field image, or the CCB's own image.
struct Source {
  IMGDESC image{};  // the bits to read (the CCB's image in single mode)
  int cx = 0, cy = 0;  // the character box's centre
};

Window cut_window(const TYPEANKS_CTX& c, const Source& s, uint8_t shift) {
  int left = s.cx - c.pattern_width / 2, top = s.cy - c.pattern_height / 2;
  if (shift & 1) ++left;
  if (shift & 2) --left;
  if (shift & 4) ++top;
  if (shift & 8) --top;
  Window w{};
  for (size_t r = 0; r < kPatternRows; ++r) w.rows[r] = ta_window_row(s.image, left, top + static_cast<int>(r));
  return w;
}

// The masked distance of a pattern, stopping once it exceeds the limit.
int match_pattern(const uint8_t* rec, const Window& w, int limit) {
  int d = 0;
  for (size_t k = 0; k < kPatternRowListSize; ++k) {
    const uint8_t index = rec[kPatternRowList + k];
    if (index == kPatternRowEnd || index >= 2 * kPatternRows) break;
    const size_t row = index / 2;
    const uint16_t m = static_cast<uint16_t>(get_le16(rec + kPatternTemplate + index) ^ w.rows[row]);
    d += 2 * std::popcount(static_cast<unsigned>(m & get_le16(rec + kPatternMask1 + index))) +
         std::popcount(static_cast<unsigned>(m & get_le16(rec + kPatternMask2 + index)));
    if (d > limit) return d;
  }
  return d;
}

void clear_best(TA_BEST (&b)[3]) {
  for (TA_BEST& e : b) e = {0, kTaEmpty, 0, 0};
}

// Enters a candidate: ties keep the earlier entry; a code already listed
// only improves its own place.
void best_insert(TA_BEST (&b)[3], const TA_BEST& e) {
  for (int i = 0; i < 3; ++i) {
    if (b[i].distance == kTaEmpty || b[i].code != e.code) continue;
    if (e.distance >= b[i].distance) return;
    b[i] = e;
    for (int k = i; k > 0 && b[k].distance < b[k - 1].distance; --k) std::swap(b[k], b[k - 1]);
    return;
  }
  int at = 3;
  while (at > 0 && (b[at - 1].distance == kTaEmpty || e.distance < b[at - 1].distance)) --at;
  if (at >= 3) return;
  for (int k = 2; k > at; --k) b[k] = b[k - 1];
  b[at] = e;
}

// One trial: every selected pattern against the window at a shift.
void trial(const TYPEANKS_CTX& c, const Patterns& d, const std::vector<uint8_t>& list, const Window& w, int limit,
           uint8_t shift, TA_BEST (&out)[3]) {
  clear_best(out);
  for (uint8_t i : list) {
    const uint8_t* rec = d.record(i);
    if (rec == nullptr) continue;
    const int dist = match_pattern(rec, w, limit);
    if (dist > limit) continue;
    best_insert(out, {rec[kPatternCode], static_cast<uint8_t>(std::min(dist, 254)), i, shift});
  }
  (void)c;
}

// Whether pattern `a` lists `code` as confusable (with the partner byte
// when it is required).
bool lists_confusable(const uint8_t* a, uint8_t code, bool need_partner) {
  for (size_t at : kPatternConfusable) {
    if (a[at] != code || code == 0) continue;
    if (!need_partner || a[at + kPatternPartnerStep] == kPatternPartner) return true;
  }
  return false;
}

// Mismatches of a window against a template in the pixels where the two
// templates differ.
int differing_mismatches(const uint8_t* rec, const uint8_t* other, const Window& w) {
  int n = 0;
  for (size_t row = 0; row < kPatternRows; ++row) {
    const uint16_t t = get_le16(rec + kPatternTemplate + 2 * row);
    const uint16_t u = get_le16(other + kPatternTemplate + 2 * row);
    n += std::popcount(static_cast<unsigned>((t ^ w.rows[row]) & (t ^ u)));
  }
  return n;
}

// The pair check: two candidates that list each other as confusable swap
// when the second fits the pixels where their templates differ better.
void pair_check(const TYPEANKS_CTX& c, const Patterns& d, const Source& s, TA_BEST (&b)[3], bool mode_bits) {
  if (b[1].distance == kTaEmpty) return;
  const uint8_t* r0 = d.record(b[0].pattern);
  const uint8_t* r1 = d.record(b[1].pattern);
  if (r0 == nullptr || r1 == nullptr) return;
  if (!lists_confusable(r0, b[1].code, !mode_bits) || !lists_confusable(r1, b[0].code, !mode_bits)) return;
  const int m0 = differing_mismatches(r0, r1, cut_window(c, s, b[0].shift));
  const int m1 = differing_mismatches(r1, r0, cut_window(c, s, b[1].shift));
  if (m1 < m0) std::swap(b[0], b[1]);
}

bool has_mode_bits(const CCB& ccb) { return (ccb.mode & 0x000C) != 0; }

// A blank CCB: the code 0x40 at distance 0, count 1, not rejected.
void write_blank(CCB& ccb, bool single) {
  CCB_CODE* list = single ? ccb.alternatives : ccb.decided;
  for (int i = 0; i < 4; ++i) list[i] = {0, 0xFFFF};
  list[0] = {0x40, 0};
  (single ? ccb.alt_count : ccb.decided_count) = 1;
  ccb.state = static_cast<uint16_t>((ccb.state | kCcbDecided) & ~kCcbRejected);
  ccb.image_state |= kPosBlank;
}

void write_result(const TYPEANKS_CTX& c, CCB& ccb, const TA_BEST (&b)[3], bool single, bool rejected) {
  CCB_CODE* list = single ? ccb.alternatives : ccb.decided;
  uint16_t count = 0;
  for (int i = 0; i < 4; ++i) list[i] = {0, 0xFFFF};
  for (int i = 0; i < 3; ++i) {
    if (b[i].distance == kTaEmpty) continue;
    list[i] = {b[i].code, b[i].distance};
    if (b[i].distance <= c.base_threshold) ++count;
  }
  (single ? ccb.alt_count : ccb.decided_count) = count;
  ccb.state |= kCcbDecided;
  if (rejected || count == 0 || b[0].distance == kTaEmpty || b[0].distance > c.base_threshold) {
    // The reject lives in the first flags word, where the result editor
    // reads it; the second flags word carries it too.
    ccb.mode |= 0x0080;
    ccb.state |= kCcbRejected;
  }
}

// The box a CCB is read from: its character box, else its cell.
void box_of(const CCB& ccb, int& x, int& y, int& w, int& h) {
  const bool ink = ccb.ink[2] != 0 && ccb.ink[3] != 0;
  const uint16_t* b = ink ? ccb.ink : ccb.cell;
  x = b[0];
  y = b[1];
  w = b[2];
  h = b[3];
}

// The distance threshold of a CCB: the gap threshold plus the header's base
// threshold, adjusted by the rejection strictness.
int threshold_of(const TYPEANKS_CTX& c, const CCB& ccb) {
  const int t = c.retry[1] + c.base_threshold;
  const int d = ccb.strictness;
  return std::max(0, d < 5 ? t - 2 * d : t + 2 * d - 10);
}

}  // namespace

uint32_t ta_recognise_ccb(TYPEANKS_CTX* ctx, CCB* ccb_ptr, bool single) {
  TYPEANKS_CTX& c = *ctx;
  CCB& ccb = *ccb_ptr;
  if (ccb.image_state & kPosBlank) {
    write_blank(ccb, single);
    return 0;
  }
  const Patterns d = patterns_of(c);
  int x = 0, y = 0, w = 0, h = 0;
  box_of(ccb, x, y, w, h);
  const int tol = c.pitch / 2;
  if (w == 0 || h == 0 ||
      (!single && (x < c.x_start - 2 * c.pitch - tol || x + w - 1 > c.x_end + 2 * c.pitch + tol))) {
    write_blank(ccb, single);
    return kTaBlank;
  }
  if (w < c.min_width && h < c.min_height) {
    // Too small to be a character: left blank, no candidate.
    CCB_CODE* list = single ? ccb.alternatives : ccb.decided;
    for (int i = 0; i < 4; ++i) list[i] = {0, 0xFFFF};
    (single ? ccb.alt_count : ccb.decided_count) = 0;
    ccb.image_state |= kPosBlank;
    return kTaTooSmall;
  }
  const bool own_mode = single || has_mode_bits(ccb);
  Source s;
  if (own_mode && (ccb.image_state & kImageReady) != 0 && ccb.image_row_bytes != 0) {
    // The CCB's own image, placed by its image box.
    s.image.bits = reinterpret_cast<uint16_t*>(ccb.image);
    s.image.row_bytes = ccb.image_row_bytes;
    s.image.width = static_cast<uint16_t>(ccb.image_row_bytes * 8);
    s.image.height = static_cast<uint16_t>(sizeof ccb.image / ccb.image_row_bytes);
    s.cx = ccb.norm_box[0] + ccb.norm_box[2] / 2;
    s.cy = ccb.norm_box[1] + ccb.norm_box[3] / 2;
  } else if (c.image != nullptr) {
    s.image = *c.image;
    s.cx = x + w / 2;
    s.cy = y + h / 2;
  } else {
    write_blank(ccb, single);
    return kTaBlank;
  }
  std::vector<uint8_t> list;
  if (uint32_t rc = select_patterns(c, d, ccb.category, list)) return rc;
  const int limit = threshold_of(c, ccb);

  TA_BEST all[3];
  trial(c, d, list, cut_window(c, s, 0), limit, 0, all);
  const auto gap = [](const TA_BEST (&b)[3]) {
    return b[1].distance == kTaEmpty ? 255 : b[1].distance - b[0].distance;
  };
  if (all[0].distance > c.retry[0] || gap(all) < c.retry[1]) {
    ++c.shifted_trials;
    static constexpr uint8_t kShifts[8] = {8, 9, 1, 5, 4, 6, 2, 10};
    for (uint8_t sh : kShifts) {
      TA_BEST t[3];
      trial(c, d, list, cut_window(c, s, sh), limit, sh, t);
      for (const TA_BEST& e : t)
        if (e.distance != kTaEmpty) best_insert(all, e);
    }
  }
  bool rejected = false;
  if ((Init_Typeanks[0] & 0x04) != 0 && all[0].distance != kTaEmpty && gap(all) < c.retry[1]) rejected = true;
  else if (all[0].distance <= c.retry[2]) pair_check(c, d, s, all, has_mode_bits(ccb));
  std::copy(std::begin(all), std::end(all), std::begin(c.best));
  write_result(c, ccb, all, single, rejected);
  return 0;
}

uint32_t ta_recognise_field(TYPEANKS_CTX* ctx) {
  TYPEANKS_CTX& c = *ctx;
  ocr_log(7, kTaRecogId, 0, 0);
  c.shifted_trials = 0;
  const int total = c.count + 2 * kTaSpares;
  for (int i = 0; i < total; ++i) {
    CCB& ccb = c.ccbs[i];
    if ((ccb.image_state & kPosBlank) == 0) {
      CHR_CUT cut{&ccb, c.image->bits, c.image->row_bytes, 2, c.image->height};
      if (ccb.ink[2] != 0 && chr_imgnml(&cut) != 0) {
        ocr_log(0, kTaRecogId, 128, static_cast<int32_t>(c.shifted_trials));
        return kTaCutFailed;
      }
    }
    const uint32_t rc = ta_recognise_ccb(ctx, &ccb, false);
    if (rc == kTaFieldRejected || rc == kTaNoPattern) {
      ocr_log(0, kTaRecogId, 128, static_cast<int32_t>(c.shifted_trials));
      return rc;
    }
  }
  ocr_log(0, kTaRecogId, 128, static_cast<int32_t>(c.shifted_trials));
  return 0;
}

}  // namespace glyphcore
