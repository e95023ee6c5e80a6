// Bar-code fields: the NW-7 reader and its control.
#include "Moji_Recog/src/barcode/barcode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "platform/bitimage.h"

namespace glyphcore {
namespace {

constexpr int kElements = 7;  // four bars and three spaces a character

struct Reader {
  const BAR_REQUEST& q;
  int top = 0, bottom = 0;  // the rows that hold bars, trimmed
  int hl = 0, hr = 0;       // the symbol's horizontal extent
  std::array<uint8_t, 256> bar_wide{}, space_wide{};
  int nominal = 0;          // a character's nominal width
  int narrow_bar = 0, narrow_space = 0;

  int drift(int x) const {
    if (q.skew == nullptr || q.skew_entries == 0) return 0;
    auto at = [&](int c) {
      const size_t i = std::min(static_cast<size_t>(std::max(c, 0)) / 16, q.skew_entries - 1);
      return static_cast<int>(q.skew[i]);
    };
    return at(x) - at(q.left_x);
  }
  bool black(int x, int y) const {
    y += drift(x);
    if (x < 0 || y < 0 || x >= q.width || y >= q.height) return false;
    return plat::bits::get_w(reinterpret_cast<const uint8_t*>(q.bits), q.row_bytes, x, y);
  }

  // The runs of one line from `from` to `to`: first a bar, then spaces and
  // bars in turn (the line's leading white is skipped).
  std::vector<int> runs(int y, int from, int to) const {
    std::vector<int> out;
    int x = std::max(from, 0);
    while (x <= to && !black(x, y)) ++x;
    while (x <= to) {
      const bool b = black(x, y);
      int n = 0;
      while (x <= to && black(x, y) == b) {
        ++x;
        ++n;
      }
      if (x > to && !b) break;  // trailing white
      out.push_back(n);
    }
    return out;
  }

  int bar_runs(int y) const {
    const std::vector<int> r = runs(y, q.left_x, q.right_x);
    return static_cast<int>(r.size() + 1) / 2;
  }

  // Step 2: the rows that hold bars (at least two characters' worth).
  bool extent() {
    const int half = q.char_height / 2;
    const int from = std::max(q.y - half, 0), to = std::min(q.y + half, q.height - 1);
    int first = -1, last = -1;
    for (int y = from; y <= to; ++y) {
      if (bar_runs(y) < 8) continue;
      if (first < 0) first = y;
      last = y;
    }
    if (first < 0 || last - first + 1 < kBarMinHeight) return false;
    top = first + kBarTrim;
    bottom = last - kBarTrim;
    if (top > bottom) top = bottom = (first + last) / 2;
    // The horizontal extent on the middle row (or the nearest row with bars).
    const int mid = (top + bottom) / 2;
    for (int d = 0; d <= (bottom - top) / 2 + 1; ++d) {
      for (const int y : {mid - d, mid + d}) {
        if (bar_runs(y) < 8) continue;
        hl = q.right_x;
        hr = q.left_x;
        for (int x = q.left_x; x <= q.right_x; ++x) {
          if (!black(x, y)) continue;
          hl = std::min(hl, x);
          hr = std::max(hr, x);
        }
        return true;
      }
    }
    hl = q.left_x;
    hr = q.right_x;
    return true;
  }

  // The width that parts narrow from wide in a histogram: the split that
  // best separates its two groups (between-group variance); 0 when the
  // widths do not fall into two groups.
  static int split(const std::array<uint32_t, kBarClasses>& h) {
    double total = 0, sum = 0;
    for (int i = 0; i < kBarClasses; ++i) {
      total += h[i];
      sum += static_cast<double>(i) * h[i];
    }
    if (total == 0) return 0;
    double w0 = 0, s0 = 0, best = -1;
    int at = 0;
    for (int t = 0; t < kBarClasses - 1; ++t) {
      w0 += h[t];
      s0 += static_cast<double>(t) * h[t];
      const double w1 = total - w0;
      if (w0 == 0 || w1 == 0) continue;
      const double m0 = s0 / w0, m1 = (sum - s0) / w1;
      const double v = w0 * w1 * (m1 - m0) * (m1 - m0);
      if (v > best) {
        best = v;
        at = t;
      }
    }
    if (best < 0) return 0;
    // Means of the two groups must differ by a whole class and by a third.
    double a = 0, an = 0, b = 0, bn = 0;
    for (int i = 0; i < kBarClasses; ++i) {
      if (i <= at) { a += static_cast<double>(i) * h[i]; an += h[i]; }
      else { b += static_cast<double>(i) * h[i]; bn += h[i]; }
    }
    const double ma = a / an, mb = b / bn;
    if (mb - ma < 1.0 || mb < ma * 1.3) return 0;
    return at;
  }

  // Step 3: the narrow and wide widths of bars and of spaces.
  bool widths() {
    std::array<uint32_t, kBarClasses> bars{}, spaces{};
    int seen = 0;
    for (int phase = kBarPhases - 1; phase >= 0 && seen <= kBarWidthTotal; --phase) {
      for (int y = top + phase; y <= bottom && seen <= kBarWidthTotal; y += kBarPhases) {
        const std::vector<int> r = runs(y, hl - 3, hr + 3);
        for (size_t i = 0; i < r.size(); ++i) {
          const int w = r[i];
          if ((i % 2) == 1 && w > kBarStepLimit) continue;  // a gap, not an element
          ++((i % 2) == 0 ? bars : spaces)[std::min(w, kBarClasses - 1)];
          seen += w;
        }
      }
    }
    const int tb = split(bars), ts = split(spaces);
    if (tb == 0 || ts == 0) return false;
    for (int w = 0; w < 256; ++w) {
      bar_wide[w] = w > tb ? 1 : 0;
      space_wide[w] = w > ts ? 1 : 0;
    }
    narrow_bar = tb;
    narrow_space = ts;
    // A character: five narrow and two wide elements, or four and three.
    double n = 0, nn = 0, wsum = 0, wn = 0;
    for (int i = 0; i < kBarClasses; ++i) {
      const double c = bars[i] + spaces[i];
      if (i <= std::min(tb, ts)) { n += i * c; nn += c; }
      else if (i > std::max(tb, ts)) { wsum += i * c; wn += c; }
    }
    const double narrow = nn > 0 ? n / nn : 1, wide = wn > 0 ? wsum / wn : 3;
    nominal = static_cast<int>(5 * narrow + 2.5 * wide + 0.5);
    return true;
  }

  // One line's characters: a code per position of the symbol, the reject
  // code for an unknown pattern, 0 once the line has ended. False when
  // the line does not hold the whole symbol between start/stop characters.
  bool decode(int y, int chars, std::vector<uint8_t>& codes, std::vector<int>* spans) const {
    const std::vector<int> r = runs(y, hl - 3, hr + 3);
    codes.assign(static_cast<size_t>(chars), 0);
    size_t i = 0;
    int x = 0;
    bool whole = true;
    for (int k = 0; k < chars; ++k) {
      if (i + kElements > r.size()) {
        whole = false;
        break;
      }
      int pattern = 0, width = 0;
      bool ended = false;
      for (int e = 0; e < kElements; ++e) {
        const int w = r[i + e];
        if (w > kBarStepLimit) ended = true;
        const auto& table = (e % 2) == 0 ? bar_wide : space_wide;
        pattern = (pattern << 1) | table[std::min(w, 255)];
        width += w;
      }
      if (ended) {
        whole = false;
        break;
      }
      uint8_t code = q.table[kBarPatterns + static_cast<size_t>(pattern)];
      if (width * 100 < nominal * 45 || width * 100 > nominal * 155) code = 0;
      codes[static_cast<size_t>(k)] = code != 0 ? code : q.reject;
      if (spans != nullptr) {
        (*spans)[2 * static_cast<size_t>(k)] = x;
        (*spans)[2 * static_cast<size_t>(k) + 1] = x + width - 1;
      }
      x += width;
      i += kElements;
      if (k + 1 < chars) {
        if (i >= r.size() || r[i] > kBarStepLimit) {
          whole = false;
          break;
        }
        x += r[i];
        ++i;
      }
    }
    if (!whole) {
      for (uint8_t& c : codes)
        if (c == 0) c = q.undecodable;
      return false;
    }
    // The symbol ends here: nothing but its quiet zone may follow.
    if (i < r.size() && r[i] <= kBarStepLimit) return false;
    return is_start_stop(codes.front()) && is_start_stop(codes.back());
  }

  static bool is_start_stop(uint8_t c) { return c >= 0xC1 && c <= 0xC4; }
};

uint8_t category_byte(const uint8_t* table, uint8_t code) {
  for (size_t i = 0; i < std::size(kBarCodes); ++i)
    if (kBarCodes[i] == code) return table[kBarCategories + i];
  return 0;
}

// Every position decided with one candidate: the space with the blank bit
// for a field without bars, the reject code otherwise.
void fill(const BAR_REQUEST& q, int answer) {
  for (int p = 0; p < q.count; ++p) {
    CCB& c = q.ccbs[p];
    c.state = static_cast<uint16_t>((c.state & ~kCcbRejected) | kCcbDecided);
    c.decided_count = 1;
    c.decided[0] = {0, 0};
    if (answer == kBarNoBars) {
      c.decided[0].code = 0x40;
      c.image_state |= kPosBlank;
    } else {
      c.decided[0].code = q.reject;
      c.state |= kCcbRejected;
      c.image_state &= static_cast<uint16_t>(~kPosBlank);
    }
  }
}

}  // namespace

int bar_read(const BAR_REQUEST& q, BAR_TRACE* trace) {
  ocr_log(3, kLogBarReader, 0, q.count);
  auto done = [&](int answer) {
    if (answer != 0 && answer != kBarCategory) fill(q, answer);
    ocr_log(3, kLogBarReader, 0x80, answer);
    return answer;
  };
  if (q.ccbs == nullptr || q.count == 0) return done(0);
  if (q.table == nullptr || q.bits == nullptr) return done(kBarWrongType);
  const uint16_t type = le16(q.table + kBarType);
  if (type != q.ccbs[0].cut_flags || type != kBarTypeNw7) return done(kBarWrongType);
  const bool start_stop_data = (le16(q.table + kBarFlags) & 0x0001) != 0;
  const int chars = q.count + (start_stop_data ? 0 : 2);
  const int skip = start_stop_data ? 0 : 1;

  Reader r{q};
  if (!r.extent()) return done(kBarNoBars);
  if (!r.widths()) return done(kBarNoWidths);
  if (trace != nullptr) {
    trace->narrow_bar = r.narrow_bar;
    trace->narrow_space = r.narrow_space;
  }

  // Step 4: the votes of the lines, phase 9 down to 0.
  std::vector<std::array<uint16_t, 256>> votes(static_cast<size_t>(chars));
  for (auto& v : votes) v.fill(0);
  std::vector<int> decoded(static_cast<size_t>(chars), 0);
  std::vector<int> spans(2 * static_cast<size_t>(chars), 0);
  std::vector<int> kept_spans;
  std::vector<uint8_t> codes;
  int lines = 0;
  for (int phase = kBarPhases - 1; phase >= 0 && lines < kBarLinesEnough; --phase) {
    for (int y = r.top + phase; y <= r.bottom && lines < kBarLinesEnough; y += kBarPhases) {
      if (!r.decode(y, chars, codes, &spans)) continue;
      ++lines;
      if (kept_spans.empty()) kept_spans = spans;
      for (int k = 0; k < chars; ++k) {
        const uint8_t c = codes[static_cast<size_t>(k)];
        if (c == q.reject || c == q.undecodable) continue;
        ++votes[static_cast<size_t>(k)][c];
        ++decoded[static_cast<size_t>(k)];
      }
    }
  }
  const int weakest = *std::min_element(decoded.begin(), decoded.end());
  if (trace != nullptr) {
    trace->lines = lines;
    trace->weakest = weakest;
  }
  if (weakest < kBarLinesNeeded) return done(kBarTooFewLines);

  // Step 5: the decision.
  int answer = 0;
  for (int p = 0; p < q.count; ++p) {
    const int k = p + skip;
    const auto& v = votes[static_cast<size_t>(k)];
    const auto best = std::max_element(v.begin(), v.end());
    uint8_t code = *best > kBarVotesNeeded ? static_cast<uint8_t>(best - v.begin()) : q.reject;
    bool rejected = code == q.reject;
    if (!rejected && (category_byte(q.table, code) & q.ccbs[p].category) == 0) {
      rejected = true;
      answer = kBarCategory;
    }
    if (!rejected && start_stop_data && (p == 0 || p == q.count - 1) &&
        !Reader::is_start_stop(code))
      rejected = true;
    CCB& c = q.ccbs[p];
    c.state = static_cast<uint16_t>((c.state & ~kCcbRejected) | kCcbDecided |
                                    (rejected ? kCcbRejected : 0));
    c.image_state &= static_cast<uint16_t>(~kPosBlank);
    c.decided_count = 1;
    c.decided[0] = {rejected ? q.reject : code, 0};
    const int x0 = kept_spans[2 * static_cast<size_t>(k)], x1 = kept_spans[2 * static_cast<size_t>(k) + 1];
    c.cell[0] = static_cast<uint16_t>(std::max(r.hl + x0, 0));
    c.cell[1] = static_cast<uint16_t>(std::max(r.top - kBarTrim, 0));
    c.cell[2] = static_cast<uint16_t>(std::max(x1 - x0 + 1, 1));
    c.cell[3] = static_cast<uint16_t>(r.bottom - r.top + 1 + 2 * kBarTrim);
    std::memcpy(c.result_box, c.cell, sizeof c.cell);
  }
  return done(answer);
}

uint32_t bar_field(FLDFMT* field, const IMGDESC& image, const int16_t* skew, size_t skew_entries,
                   int left_x, int right_x, int centre_y) {
  ocr_log(3, kLogBarControl, 0, field->field_no);
  CCB* first = field->first_ccb;
  const DIC_LIST* dic = first != nullptr ? first->dic : nullptr;
  const uint8_t* code_table = moji_code_table(dic);
  BAR_REQUEST q;
  q.ccbs = first;
  q.skew = skew;
  q.skew_entries = skew_entries;
  q.table = dic != nullptr ? dic->br : nullptr;
  q.bits = image.bits;
  q.row_bytes = image.row_bytes;
  q.width = image.width;
  q.height = image.height;
  q.left_x = left_x;
  q.right_x = right_x;
  q.y = centre_y;
  q.char_height = field->height_used;
  q.count = field->positions;
  q.reject = code_table[kCodeRejectByte];
  q.undecodable = code_table[kCodeBarReject];
  const int answer = bar_read(q);
  uint32_t rc = 0;
  if ((answer & 0x8000) != 0)
    rc = ocr_erset(kLogBarControl, kBarFieldError | (static_cast<uint32_t>(answer) & 0xFFF), 0, 0,
                   nullptr);
  ocr_log(3, kLogBarControl, 0x80, static_cast<int32_t>(rc));
  return rc;
}

}  // namespace glyphcore
