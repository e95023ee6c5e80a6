// The line dictionary of a blank form, and the extraction and label steps
// that line matching runs again on the filled page.
//
//   line_image_half     the half-resolution image (OR of 2 x 2, one table)
//   get_lines           rule lines through the rule-line library
//   cut_short_lines     drops short lines, vertical lines first
//   line_labels         sorts the lines and numbers labels of like length
//   make_label          the label array
//   limit_lines         keeps the longest lines of each kind
//   label_usable_check  is any label fit for matching
//   TRW_mk_linedic      the driver
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Rulegrid/rulegrid.h"
#include "pagematch/almatch/alline.h"
#include "pagematch/reform/imgfilter.h"
#include "pagematch/reform/trwlog.h"
#include "pagematch/reform/trwparam.h"

namespace trw {
namespace al {

// Builds the line dictionary of a blank form and provides the extraction and labelling steps that
// line matching repeats on the filled page. The driver clears the caller's record first.
// mk_linedic then may remove halftone in place, halves the image, extracts rule lines, drops short
// ones, connects them, caps their number, labels them, summarizes the labels and checks that at
// least one label is fit for matching. Each step keeps vertical lines (kind 0) ahead of horizontal
// ones, and labelling relies on that order, so each label's lines lie together from its first
// index. The result arrays come from malloc so that linedic_free can release them with free.
int32_t mm_dots(double mm, int32_t dpi) { return static_cast<int32_t>(mm * dpi / 25.4); }

void line_measure(AL_LINE& l) {
  // Integer division truncates the midpoint: x1 = 3 and x2 = 6 give mx = 4. The length is
  // truncated too, so (0,0)-(3,4) gives 5.
  l.mx = static_cast<int16_t>((l.x1 + l.x2) / 2);
  l.my = static_cast<int16_t>((l.y1 + l.y2) / 2);
  const double dx = l.x2 - l.x1, dy = l.y2 - l.y1;
  l.length = static_cast<int16_t>(static_cast<int32_t>(std::sqrt(dx * dx + dy * dy)));
}

AL_LINE make_line(int x1, int y1, int x2, int y2, int kind) {
  AL_LINE l{};
  // Both coordinate sets start equal. Later steps may move x1..y2, while px1..py2 keep the
  // extracted end points that make_eit pairs up.
  l.x1 = l.px1 = static_cast<int16_t>(x1);
  l.y1 = l.py1 = static_cast<int16_t>(y1);
  l.x2 = l.px2 = static_cast<int16_t>(x2);
  l.y2 = l.py2 = static_cast<int16_t>(y2);
  l.kind = static_cast<int16_t>(kind);
  l.label = -1;
  line_measure(l);
  return l;
}

int32_t noise_size(const TRW_PARAM* param, int32_t dpi) {
  if (param == nullptr) return 0;
  // The resolution band picks every other gomi_size entry: 200 dpi reads index 0, 240 reads index
  // 2, 300 reads index 4 and 400 reads index 6.
  const int c = dpi < 220 ? 0 : dpi < 270 ? 1 : dpi < 350 ? 2 : 3;
  return param->gomi_size[2 * c];
}

namespace {

// 8 pixels to 4 by ORing adjacent pairs, except that a black first pair,
// a white second pair and a black fifth pixel give 1, 1, 0 and the OR of the
// last pair: a thin stroke there keeps its gap instead of closing up.
struct HalfTable {
  uint8_t v[256];
  constexpr HalfTable() : v() {
    for (int b = 0; b < 256; ++b) {
      const int p0 = (b >> 6) & 3, p1 = (b >> 4) & 3, p2 = (b >> 2) & 3, p3 = b & 3;
      int o = ((p0 != 0) << 3) | ((p1 != 0) << 2) | ((p2 != 0) << 1) | (p3 != 0);
      // Byte 0xC8 holds the pairs 3, 0, 2, 0. Plain ORing would give 1010; this rule gives 1100.
      if (p0 != 0 && p1 == 0 && (b & 0x08) != 0) o = 0x0C | (p3 != 0);
      v[b] = static_cast<uint8_t>(o);
    }
  }
};
constexpr HalfTable kHalf;

}  // namespace

int line_image_half(const TRW_IMAGE* image, TRW_IMAGE* out) {
  *out = TRW_IMAGE{};
  // An odd last row or column is dropped. Each output row is padded to a multiple of 32 pixels: a
  // width of 2000 gives w = 1000 and (1000 + 31) / 32 * 4 = 128 bytes.
  const int32_t w = image->width / 2, h = image->height / 2;
  const int32_t bytes = (w + 31) / 32 * 4;
  const size_t size = static_cast<size_t>(bytes) * static_cast<size_t>(std::max(h, 1));
  auto* bits = static_cast<uint8_t*>(std::calloc(size, 1));
  if (bits == nullptr) return kNoMemory;
  // Only whole output bytes are made; the cleared rest stays white.
  const int32_t whole = w / 8;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* r0 = image->bits + static_cast<size_t>(2 * y) * image->bytes;
    const uint8_t* r1 = r0 + image->bytes;
    uint8_t* d = bits + static_cast<size_t>(y) * bytes;
    for (int32_t j = 0; j < whole; ++j) {
      // Source rows 2y and 2y+1 are ORed first, so black in either row counts. Then two source
      // bytes (16 pixels) become one output byte through the table.
      const uint8_t a = static_cast<uint8_t>(r0[2 * j] | r1[2 * j]);
      const uint8_t b = static_cast<uint8_t>(r0[2 * j + 1] | r1[2 * j + 1]);
      d[j] = static_cast<uint8_t>((kHalf.v[a] << 4) | kHalf.v[b]);
    }
  }
  *out = TRW_IMAGE{bits, w, h, bytes, image->xdpi / 2, image->ydpi / 2};
  return 0;
}

int get_lines(TRW_IMAGE* half, Lines* out, int32_t half_dpi) {
  out->clear();
  VCT_PRM prm{};
  vct_prm_default(&prm, half_dpi);
  std::unique_ptr<VEC_LINE[]> buf(new (std::nothrow) VEC_LINE[kMaxExtracted]);
  if (!buf) return kNoMemory;
  int count = 0;
  const uint32_t st = ext_wakusenEx(half, nullptr, buf.get(), &count, kMaxExtracted, &prm);
  // When the low 16 bits of the status are 8, the result is kNoMemory. Any other nonzero status
  // gives kBounds, and out stays empty.
  if (st != 0) return (st & 0xFFFFu) == 8 ? kNoMemory : kBounds;
  out->reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const VEC_LINE& v = buf[i];
    out->push_back(make_line(v.x1, v.y1, v.x2, v.y2, v.kind & 1));
  }
  return 0;
}

void cut_short_lines(Lines* lines, double mm, int32_t half_dpi, int mode) {
  // Mode 1, used on the filled page, lowers the limit by 12%. For 10 mm at half_dpi 200, mode 0
  // gives 78 dots and mode 1 gives 69.
  if (mode == 1) mm *= 0.88;
  const int32_t minimum = static_cast<int32_t>(half_dpi * mm / 25.4);
  std::erase_if(*lines, [&](const AL_LINE& l) { return l.length < minimum; });
  // Verticals are moved ahead of horizontals, and the order within each kind is kept.
  // vertical_count, sort_each_kind, line_labels and limit_lines all depend on this split.
  std::stable_partition(lines->begin(), lines->end(), [](const AL_LINE& l) { return l.kind == 0; });
}

int remove_halftone(TRW_IMAGE* image, int32_t noise) {
  ami_delete(image->bits, image->bytes, image->height);
  // Both calls above modify image->bits in place. Only the top four and low sixteen status bits
  // are compared, and any other nonzero status counts as success.
  const uint32_t st = noisecut_sq(image, nullptr, noise) & 0xF000FFFFu;
  if (st == TRW_ERR_NOMEMORY) return kNoMemory;
  if (st == TRW_ERR_INTERNAL) return kBounds;
  return 0;
}

bool cmp_length_desc(const AL_LINE& a, const AL_LINE& b) { return a.length > b.length; }

namespace {

size_t vertical_count(const Lines& lines) {
  size_t n = 0;
  while (n < lines.size() && lines[n].kind == 0) ++n;
  return n;
}

void sort_each_kind(Lines* lines) {
  const auto mid = lines->begin() + static_cast<std::ptrdiff_t>(vertical_count(*lines));
  std::stable_sort(lines->begin(), mid, cmp_length_desc);
  std::stable_sort(mid, lines->end(), cmp_length_desc);
}

double label_threshold(int32_t length) {
  // The threshold is 2.5% of the length, with a floor of 2: length 200 gives 5.0, and length 60
  // gives 1.5, which is raised to 2.0.
  const double t = 0.025 * length;
  return t <= 2.0 ? 2.0 : t;
}

}  // namespace

void line_labels(Lines* lines) {
  Lines& v = *lines;
  sort_each_kind(lines);
  if (v.empty()) return;
  int label = 0;
  double t = label_threshold(v[0].length);
  std::vector<size_t> starts{0};
  v[0].label = 0;
  for (size_t i = 1; i < v.size(); ++i) {
    // A new label starts when the kind changes, or when a line is shorter than the previous one by
    // more than the threshold of the group's first line. Because each line is compared with its
    // predecessor, a slow taper stays in one label. For lengths 400, 392, 385 and 370, t = 10, so
    // the first three share a label and 370 starts a new one with t = 9.25.
    if (v[i].kind != v[i - 1].kind || v[i - 1].length - v[i].length > t) {
      ++label;
      t = label_threshold(v[i].length);
      starts.push_back(i);
    }
    v[i].label = static_cast<int16_t>(label);
  }
  starts.push_back(v.size());
  // Neighbours beyond the margin, measured from the group's longest line:
  // 16 across the lines, half that line's length along them.
  for (size_t g = 0; g + 1 < starts.size(); ++g) {
    const size_t a = starts[g], b = starts[g + 1];
    const int32_t along = v[a].length / 2;
    const int32_t mx = v[a].kind == 0 ? 16 : along;
    const int32_t my = v[a].kind == 0 ? along : 16;
    // Each line is compared with every line of its own group, itself included; it never counts
    // itself because its offset is zero.
    for (size_t i = a; i < b; ++i) {
      int32_t above = 0, below = 0, left = 0, right = 0;
      for (size_t j = a; j < b; ++j) {
        if (v[j].my < v[i].my - my) ++above;
        if (v[j].my > v[i].my + my) ++below;
        if (v[j].mx < v[i].mx - mx) ++left;
        if (v[j].mx > v[i].mx + mx) ++right;
      }
      v[i].above = static_cast<int16_t>(above);
      v[i].below = static_cast<int16_t>(below);
      v[i].left = static_cast<int16_t>(left);
      v[i].right = static_cast<int16_t>(right);
    }
  }
}

int make_label(const Lines& lines, Labels* out) {
  out->clear();
  int highest = -1;
  for (const AL_LINE& l : lines) highest = std::max<int>(highest, l.label);
  // Labels at kMaxLabels or above get no record, and their lines are skipped below.
  const int n = std::min(highest + 1, kMaxLabels);
  try {
    out->assign(static_cast<size_t>(n), AL_LABEL{0, 0, 0, 0, -1});
  } catch (const std::bad_alloc&) {
    TRW_LOGMSG(static_cast<uint32_t>(kNoMemory), "make_label()");
    return kNoMemory;
  }
  std::vector<int64_t> sums(static_cast<size_t>(n), 0);
  for (size_t i = 0; i < lines.size(); ++i) {
    const AL_LINE& l = lines[i];
    if (l.label < 0 || l.label >= n) continue;
    AL_LABEL& b = (*out)[static_cast<size_t>(l.label)];
    // The first line met fixes kind and first. Since labels were numbered in vector order, a
    // label's lines run contiguously from first.
    if (b.count++ == 0) {
      b.kind = l.kind;
      b.first = static_cast<int32_t>(i);
    }
    // Neighbours are counted along the line's own axis: left plus right for horizontals, above
    // plus below for verticals.
    b.collinear += l.kind == 1 ? l.left + l.right : l.above + l.below;
    sums[static_cast<size_t>(l.label)] += l.length;
  }
  for (int k = 0; k < n; ++k) {
    AL_LABEL& b = (*out)[static_cast<size_t>(k)];
    if (b.count > 0) b.avg_length = static_cast<int32_t>(sums[static_cast<size_t>(k)] / b.count);
  }
  return 0;
}

void limit_lines(Lines* lines, int32_t maximum) {
  sort_each_kind(lines);
  const size_t nv = vertical_count(*lines);
  // Each kind keeps at most maximum / 2 of its longest lines, and room left unused by one kind is
  // not given to the other. For maximum 300 with 40 verticals and 500 horizontals, 40 and 150
  // lines are kept.
  const size_t keep = static_cast<size_t>(std::max(maximum, 0) / 2);
  Lines kept;
  kept.reserve(std::min(lines->size(), 2 * keep));
  kept.insert(kept.end(), lines->begin(), lines->begin() + static_cast<std::ptrdiff_t>(std::min(nv, keep)));
  const size_t nh = lines->size() - nv;
  kept.insert(kept.end(), lines->begin() + static_cast<std::ptrdiff_t>(nv),
              lines->begin() + static_cast<std::ptrdiff_t>(nv + std::min(nh, keep)));
  lines->swap(kept);
}

int label_usable_check(const Labels& labels, const Lines& lines, int32_t half_dpi) {
  const int32_t minimum = static_cast<int32_t>(half_dpi * strategy().is_min_len / 25.4);
  for (const AL_LABEL& b : labels) {
    // Labels with no lines, or whose range would run past the line array, are skipped.
    if (b.count <= 0 || b.first < 0 || static_cast<size_t>(b.first) + static_cast<size_t>(b.count) > lines.size())
      continue;
    int32_t na = 0, nb = 0;
    int32_t a_lo = INT32_MAX, a_hi = INT32_MIN, b_lo = INT32_MAX, b_hi = INT32_MIN;
    for (int32_t i = b.first; i < b.first + b.count; ++i) {
      const AL_LINE& l = lines[static_cast<size_t>(i)];
      // For a vertical label, set a holds the lines with nothing above them and set b the lines
      // with nothing below. For a horizontal label the sets use left and right instead. The
      // position is taken across the lines: x1 for verticals, y1 for horizontals.
      const bool in_a = b.kind == 0 ? l.above == 0 : l.left == 0;
      const bool in_b = b.kind == 0 ? l.below == 0 : l.right == 0;
      const int32_t at = b.kind == 0 ? l.x1 : l.y1;
      if (in_a) {
        ++na;
        a_lo = std::min(a_lo, at);
        a_hi = std::max(a_hi, at);
      }
      if (in_b) {
        ++nb;
        b_lo = std::min(b_lo, at);
        b_hi = std::max(b_hi, at);
      }
    }
    int32_t spacing = 0;
    // Spacing is the spread of positions divided by a line count. Five verticals at x1 = 100, 140,
    // 180, 220 and 260, all in both sets and with collinear 0, give (260 - 100) / 5 = 32, which
    // passes the 8-dot minimum.
    if (na > 0 && nb > 0) {
      if (b.collinear == 0)
        spacing = (std::max(a_hi, b_hi) - std::min(a_lo, b_lo)) / b.count;
      else
        spacing = std::max((a_hi - a_lo) / na, (b_hi - b_lo) / nb);
    }
    const bool sparse = b.collinear == 0 ? b.count < 401 : (na < 401 || nb < 401);
    // The first label that meets the length, spacing and size tests ends the search. An empty
    // label list gives kUnusable.
    if (b.avg_length >= minimum && spacing >= 8 && sparse) return 0;
  }
  return kUnusable;
}

namespace {

uint32_t mk_linedic_status(int r) {
  switch (r) {
    case 0: return TRW_OK;
    case kNoMemory: return 0xC2020008u;
    case -7: return 0xE2022401u;
    case kUnusable: return 0xE2022420u;
    default: return 0xE2022402u;
  }
}

int mk_linedic(TRW_IMAGE* image, TRW_LINEDIC* ld, int32_t factor, int32_t xdpi, double ratio_a, double ratio_b,
               const TRW_PARAM* param) {
  const TRW_STRATEGY& s = strategy();
  if (factor <= 0 || xdpi / factor <= 0 || image == nullptr || image->bits == nullptr || image->width < 2 ||
      image->height < 2 || image->bytes < (image->width + 7) / 8)
    return -7;
  const int32_t half_dpi = xdpi / factor;
  // Halftone removal changes the caller's image. The flag is stored in the dictionary, so line
  // matching removes halftone from a copy of each page as well.
  const int32_t halftone = ratio_a + ratio_b > s.is_ami_beta ? 1 : 0;
  if (halftone) {
    const int r = remove_halftone(image, noise_size(param, xdpi));
    if (r != 0) return r;
  }
  TRW_IMAGE half{};
  int r = line_image_half(image, &half);
  if (r != 0) return r;
  Lines lines;
  r = get_lines(&half, &lines, half_dpi);
  // The height is saved because the half image is freed before connect_main needs it.
  const int32_t half_height = half.height;
  std::free(half.bits);
  if (r != 0) return r;
  cut_short_lines(&lines, s.is_cut_vec, half_dpi, 0);
  Lines connected;
  r = connect_main(lines, &connected, half_dpi, half_height, 0);
  if (r != 0) return r;
  lines.swap(connected);
  // Capping happens before labelling, so labels and their first indices refer only to the kept
  // lines.
  if (static_cast<int64_t>(lines.size()) > s.is_max_okline) limit_lines(&lines, s.is_max_okline);
  line_labels(&lines);
  Labels labels;
  r = make_label(lines, &labels);
  if (r != 0) return r;
  const int usable = label_usable_check(labels, lines, half_dpi);
  // Extraction runs in full even when a ratio already exceeds is_ambt_border. Any of these
  // conditions returns kUnusable and leaves ld empty.
  if (ratio_a > s.is_ambt_border || ratio_b > s.is_ambt_border || usable != 0 || lines.size() < 2)
    return kUnusable;
  auto* la = static_cast<AL_LINE*>(std::malloc(sizeof(AL_LINE) * lines.size()));
  // The label array gets at least one element, so malloc is never asked for zero bytes.
  auto* lb = static_cast<AL_LABEL*>(std::malloc(sizeof(AL_LABEL) * std::max<size_t>(labels.size(), 1)));
  if (la == nullptr || lb == nullptr) {
    std::free(la);
    std::free(lb);
    return kNoMemory;
  }
  std::memcpy(la, lines.data(), sizeof(AL_LINE) * lines.size());
  if (!labels.empty()) std::memcpy(lb, labels.data(), sizeof(AL_LABEL) * labels.size());
  // ld is filled only after both copies succeed, so a failure leaves the record as TRW_mk_linedic
  // cleared it.
  ld->lines = la;
  ld->labels = lb;
  ld->line_count = static_cast<int32_t>(lines.size());
  ld->label_count = static_cast<int32_t>(labels.size());
  ld->halftone = halftone;
  return 0;
}

}  // namespace
}  // namespace al

LINE_DIC line_dic_of(const TRW_LINEDIC& ld) {
  return LINE_DIC{ld.line_count, ld.label_count, ld.halftone, ld.lines, ld.labels};
}

LINE_DIC line_dic_of(TRW_DICT* dict) {
  const TrwDictView v(dict);
  return LINE_DIC{v.line_count(), static_cast<int32_t>(std::min<uint32_t>(v.label_count(), INT32_MAX)),
                  static_cast<int32_t>(v.line_word(3)), v.at<const AL_LINE>(v.lines()),
                  v.at<const AL_LABEL>(v.labels())};
}

void linedic_free(TRW_LINEDIC* ld) {
  // The pointers are nulled, so a second call frees null; halftone is left unchanged.
  std::free(ld->lines);
  std::free(ld->labels);
  ld->lines = nullptr;
  ld->labels = nullptr;
  ld->line_count = 0;
  ld->label_count = 0;
}

}  // namespace trw

TRW_STATUS TRW_mk_linedic(TRW_IMAGE* image, TRW_LINEDIC* ld, int32_t factor, int32_t xdpi, double ratio_a,
                          double ratio_b, const TRW_PARAM* param) {
  using namespace trw::al;
  // Clearing the record before any work means every failure returns null arrays and zero counts.
  ld->lines = nullptr;
  ld->labels = nullptr;
  ld->line_count = 0;
  ld->label_count = 0;
  ld->halftone = 0;
  int r = 0;
  // Vector growth inside the steps can throw bad_alloc. It is turned into kNoMemory here and does
  // not leave this function.
  try {
    r = mk_linedic(image, ld, factor, xdpi, ratio_a, ratio_b, param);
  } catch (const std::bad_alloc&) {
    r = kNoMemory;
  }
  const uint32_t st = mk_linedic_status(r);
  if (st != TRW_OK) TRW_LOGMSG(st, "TRW_mk_linedic()");
  return st;
}
