// TYPECUTR stand-in: cutting printed ANK fields by ink columns at the pitch.
#include "outside/TYPECUTR/typecutr.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/bitimage.h"
#include "platform/bytes.h"
#include "platform/module.h"

QUORREL_FILE_VERSION(kTcVersion[0], kTcVersion[1], kTcVersion[2], kTcVersion[3]);

extern "C" {
uint8_t wf_KK_WinTaCut_RegPara[kTcParaSize] = {
    static_cast<uint8_t>(kTcParaSize), 0,
    static_cast<uint8_t>(kTcDefaultSpeck & 0xFF), static_cast<uint8_t>(kTcDefaultSpeck >> 8),
    static_cast<uint8_t>(kTcDefaultReach & 0xFF), static_cast<uint8_t>(kTcDefaultReach >> 8),
    0, 0};
}

namespace {

using Context = glyphcore::TYPEANKS_CTX;

struct Params {
  int speck = kTcDefaultSpeck;
  int reach = kTcDefaultReach;
};

// The block as the registry last filled it; a block whose size mark is not
// ours keeps the defaults.
Params read_params() {
  Params p;
  if (plat::get_le16(wf_KK_WinTaCut_RegPara) != kTcParaSize) return p;
  p.speck = plat::get_le16(wf_KK_WinTaCut_RegPara + 2);
  const int reach = plat::get_le16(wf_KK_WinTaCut_RegPara + 4);
  if (reach > 0) p.reach = reach;
  return p;
}

struct Image {
  const uint8_t* bits = nullptr;
  size_t stride = 0;
  int width = 0, height = 0;
  // Outside the image reads as paper.
  bool at(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && plat::bits::get_w(bits, stride, x, y);
  }
  // A dot with no black neighbour is a speck, not ink.
  bool ink(int x, int y) const {
    if (!at(x, y)) return false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if ((dx != 0 || dy != 0) && at(x + dx, y + dy)) return true;
    return false;
  }
};

bool usable(const IMGDESC* d, Image& out) {
  if (d == nullptr || d->bits == nullptr || d->width == 0 || d->height == 0) return false;
  if (d->row_bytes < plat::bits::word_order_stride(d->width)) return false;
  out.bits = reinterpret_cast<const uint8_t*>(d->bits);
  out.stride = d->row_bytes;
  out.width = d->width;
  out.height = d->height;
  return true;
}

// The line's vertical drift at column x.
int drift(const Context& c, int x) {
  if (c.skew == nullptr || c.skew_entries == 0) return 0;
  const int64_t i = std::clamp<int64_t>(x / 16, 0, int64_t{c.skew_entries} - 1);
  return c.skew[i];
}

struct Box {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive; x1 < x0: empty
  bool empty() const { return x1 < x0; }
  void add(int x, int y) {
    if (empty()) {
      x0 = x1 = x;
      y0 = y1 = y;
      return;
    }
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
};

void put_box(uint16_t (&dst)[4], int x0, int y0, int x1, int y1, const Image& img) {
  x0 = std::clamp(x0, 0, img.width - 1);
  x1 = std::clamp(x1, x0, img.width - 1);
  y0 = std::clamp(y0, 0, img.height - 1);
  y1 = std::clamp(y1, y0, img.height - 1);
  dst[0] = static_cast<uint16_t>(x0);
  dst[1] = static_cast<uint16_t>(y0);
  dst[2] = static_cast<uint16_t>(x1 - x0 + 1);
  dst[3] = static_cast<uint16_t>(y1 - y0 + 1);
}

// Leaves the CCB undecided: no state of a reading, no candidate.
void undecided(CCB& ccb) {
  ccb.state = static_cast<uint16_t>(ccb.state & ~(glyphcore::kCcbDecided | glyphcore::kCcbNotClassified |
                                                  glyphcore::kCcbRejected));
  ccb.decided_count = 0;
  ccb.alt_count = 0;
  std::memset(ccb.decided, 0, sizeof ccb.decided);
}

void set_blank(CCB& ccb, bool blank) {
  if (blank) {
    ccb.image_state |= glyphcore::kPosBlank;
    std::memcpy(ccb.ink, ccb.cell, sizeof ccb.ink);
  } else {
    ccb.image_state = static_cast<uint16_t>(ccb.image_state & ~glyphcore::kPosBlank);
  }
}

int32_t cut_single(const Context& c, const Image& img, const Params& p) {
  CCB& ccb = *c.single;
  const int x0 = ccb.cell[0], y0 = ccb.cell[1];
  const int x1 = x0 + ccb.cell[2] - 1, y1 = y0 + ccb.cell[3] - 1;
  Box box;
  int dots = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (img.ink(x, y)) {
        box.add(x, y);
        ++dots;
      }
  undecided(ccb);
  if (box.empty() || dots < p.speck) {
    set_blank(ccb, true);
    return kTcOk;
  }
  put_box(ccb.ink, box.x0, box.y0, box.x1, box.y1, img);
  set_blank(ccb, false);
  return kTcOk;
}

int32_t cut_field(const Context& c, const Image& img, const Params& p) {
  const int x_start = std::max(0, c.x_start);
  const int x_end = std::min(c.x_end, img.width - 1);
  if (x_start > x_end) return kTcBadContext;
  const int scale = c.pitch_scale == 0 ? 2048 : c.pitch_scale;
  int pitch = static_cast<int>((static_cast<int64_t>(c.nominal_pitch) * scale + 1024) / 2048);
  if (pitch <= 0) pitch = (x_end - x_start + 1) / c.count;
  if (pitch <= 0) return kTcNoPitch;
  // A pitch wider than the field makes one cell of it.
  pitch = std::min(pitch, x_end - x_start + 1);

  // The line's rows: the run of inked rows (gaps of one row bridged) that
  // holds the most inked row near the centre, searched along the skew.
  // Never more rows than the image has (the reads are clipped anyway).
  const int reach = static_cast<int>(
      std::min<int64_t>(std::max<int64_t>(2, int64_t{pitch} * p.reach / 100), std::max(2, img.height)));
  std::vector<int> rows(static_cast<size_t>(2 * reach + 1), 0);
  for (int d = -reach; d <= reach; ++d)
    for (int x = x_start; x <= x_end; ++x)
      if (img.ink(x, c.centre_row + d + drift(c, x))) ++rows[static_cast<size_t>(d + reach)];
  int peak = 0;
  for (int d = -reach / 2; d <= reach / 2; ++d)
    if (rows[static_cast<size_t>(d + reach)] > rows[static_cast<size_t>(peak + reach)]) peak = d;
  int top = peak, bottom = peak;
  if (rows[static_cast<size_t>(peak + reach)] > 0) {
    auto inked = [&](int d) { return d >= -reach && d <= reach && rows[static_cast<size_t>(d + reach)] > 0; };
    while (inked(top - 1) || inked(top - 2)) top -= inked(top - 1) ? 1 : 2;
    while (inked(bottom + 1) || inked(bottom + 2)) bottom += inked(bottom + 1) ? 1 : 2;
  } else {
    top = -pitch / 2;
    bottom = pitch / 2;
  }

  // Ink per column within the line's rows.
  const int span = x_end - x_start + 1;
  std::vector<int> cols(static_cast<size_t>(span), 0);
  for (int x = x_start; x <= x_end; ++x)
    for (int d = top; d <= bottom; ++d)
      if (img.ink(x, c.centre_row + d + drift(c, x))) ++cols[static_cast<size_t>(x - x_start)];

  // The phase of the cell borders: the one that leaves least ink on them;
  // among equals the middle of the longest run, so that the borders fall in
  // the middle of the gaps.
  std::vector<int64_t> cost(static_cast<size_t>(pitch), 0);
  for (int phase = 0; phase < pitch; ++phase)
    for (int b = phase; b < span; b += pitch) cost[static_cast<size_t>(phase)] += cols[static_cast<size_t>(b)];
  const int64_t least = *std::min_element(cost.begin(), cost.end());
  int best = 0, best_len = 0;
  for (int start = 0; start < pitch; ++start) {
    if (cost[static_cast<size_t>(start)] != least) continue;
    if (cost[static_cast<size_t>((start + pitch - 1) % pitch)] == least && best_len < pitch) continue;
    int len = 0;
    while (len < pitch && cost[static_cast<size_t>((start + len) % pitch)] == least) ++len;
    if (len > best_len) {
      best_len = len;
      best = (start + len / 2) % pitch;
    }
  }

  // Cells from one pitch before the span on; a cell holds its ink dots.
  const int origin = x_start + best - pitch;
  const int cells = (x_end - origin) / pitch + 1;
  std::vector<int> dots(static_cast<size_t>(cells), 0);
  for (int k = 0; k < cells; ++k)
    for (int x = std::max(origin + k * pitch, x_start); x < std::min(origin + (k + 1) * pitch, x_end + 1); ++x)
      dots[static_cast<size_t>(k)] += cols[static_cast<size_t>(x - x_start)];
  int first = 0;
  while (first < cells && dots[static_cast<size_t>(first)] < p.speck) ++first;
  if (first == cells) first = 1;  // a blank field: its cells from the span's start

  for (int i = 0; i < c.count; ++i) {
    CCB& ccb = c.ccbs[i];
    const int k = first + i;
    const int cx0 = origin + k * pitch, cx1 = cx0 + pitch - 1;
    const int shift = drift(c, (cx0 + cx1) / 2);
    undecided(ccb);
    put_box(ccb.cell, cx0, c.centre_row + top + shift, cx1, c.centre_row + bottom + shift, img);
    if (k >= cells || dots[static_cast<size_t>(k)] < p.speck || cx0 > img.width - 1) {
      set_blank(ccb, true);
      continue;
    }
    Box box;
    for (int x = std::max(cx0, x_start); x <= std::min(cx1, x_end); ++x)
      for (int d = top; d <= bottom; ++d) {
        const int y = c.centre_row + d + drift(c, x);
        if (img.ink(x, y)) box.add(x, y);
      }
    if (box.empty()) {
      set_blank(ccb, true);
      continue;
    }
    put_box(ccb.ink, box.x0, box.y0, box.x1, box.y1, img);
    set_blank(ccb, false);
  }
  return kTcOk;
}

}  // namespace

// The entry has the form the recognition library calls.
static_assert(std::is_same_v<decltype(&WinTypeAnk_Main), WinTypeAnkMainFn>);

extern "C" {

uint32_t wf_KK_WinTaCut_SizeRegPara(void) { return kTcParaSize; }

int32_t WinTypeAnk_Main(glyphcore::TYPEANKS_CTX* context) {
  if (context == nullptr) return kTcBadContext;
  const Context& c = *context;
  Image img;
  if (!usable(c.image, img)) return kTcBadContext;
  const Params p = read_params();
  if ((c.mode & 0x04) != 0) {
    if (c.single == nullptr) return kTcBadContext;
    return cut_single(c, img, p);
  }
  if (c.ccbs == nullptr || c.count == 0 || c.x_end < c.x_start || c.x_start >= img.width || c.centre_row < 0 ||
      c.centre_row >= img.height)
    return kTcBadContext;
  return cut_field(c, img, p);
}

}  // extern "C"
