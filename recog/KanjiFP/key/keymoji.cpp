// Key-character search: the request, the blocks of each line, their
// recognition, and the two drivers over them.
//
// Index
//   request     KeyRequest, K_trnsparm, K_trnsparm_sel
//   blocks      KeyBlock, K_integ, K_search, K_division (K_histav, K_histmin,
//               K_decidediv)
//   recognition K_make1char, K_make2char, K_recog, K_mkrctbl
//   drivers     search_lines (steps 2 and 3), K_keymoji, K_keymoji_select
//
// The minimum test's choices, in the parameter text beside the other key
// parameters: word 10 is the distance (in pixels at the reference
// resolution) at which a column is compared with its neighbours, word 11 the
// step between the columns tried, word 12 the depth: a column whose
// smoothed projection exceeds it is never a cut.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/bitimage.h"
#include "platform/bytes.h"
#include "recog/KanjiFP/exs/geom.h"
#include "recog/KanjiFP/key/key.h"
#include "recog/KanjiFP/seg/seg.h"

namespace loosehand {
namespace {

// Side of the square bit image that regulation writes into: 64 × 64 pixels, so the work buffer in
// K_recog holds 64 * 64 / 8 = 512 bytes.
constexpr int kSide = 64;
// Feature extraction yields 392 raw values and reduces them to 120 through the matrix in the
// stage's dictionary body.
constexpr uint16_t kRawFeatures = 392;
constexpr uint16_t kFeatures = 120;
constexpr uint16_t kFeatureMode = 8;
// Largest box draw_block accepts: 511 × 255 = 130305 cells, within kKeyImageCells.
constexpr int kMaxBlockWidth = 511;
constexpr int kMaxBlockHeight = 255;

// A group of pieces taken as one character image. `labels` and `numbers` are parallel arrays over
// the first `pieces` entries, and the box is inclusive, so a block from x 10 to 10 has width 1.
struct KeyBlock {
  uint16_t line;
  int pieces;
  uint16_t labels[kKeyPiecesPerBlock];
  uint16_t numbers[kKeyPiecesPerBlock];
  int32_t x0, y0, x1, y1;
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
};

// One line of the range, already cut at the range's start and end pieces.
struct KeyLine {
  const HKANJI_STR* line;
  uint16_t number;
  int first_piece, last_piece;  // the pieces of the range, [first, last)
  int x0, y0, x1, y1;
};

// Everything K_trnsparm reads from the stage. Mode 1 means the line set has no group and mode 2
// means it has exactly one; more groups are rejected.
struct KeyRequest {
  int mode = 1;
  uint16_t known = 0;     // the prefecture key of mode 2's group
  uint32_t option = 0;
  int x_resolution = 0, y_resolution = 0;
  std::vector<KeyLine> lines;
  std::vector<uint16_t> classes;  // 0-terminated
  std::vector<uint16_t> keys;     // the codes that count as keys, 0-terminated
  KeyParams p;
};

// Converts parameter `word` from the reference resolution in word 9 to the line image's x
// resolution. When word 9 is 0 the reference is the resolution itself, so the word is used as
// stored. Example: word 10 = 4, word 9 = 200, x resolution 400 gives lround(4 * 400 / 200) = 8.
// Results below 1 become 1.
int scaled(const KeyRequest& r, int word) {
  const double ref = r.p.w[9] > 0 ? r.p.w[9] : r.x_resolution;
  return std::max(1, static_cast<int>(std::lround(r.p.w[static_cast<size_t>(word)] * r.x_resolution / ref)));
}

// Little-endian 16-bit word `i` of the entry, counted in words rather than bytes.
uint16_t word_at(const uint8_t* entry, int i) { return plat::get_le16(entry + 2 * i); }

}  // namespace

// Reads the stage into a request: 0, or the trace code of the failure.
uint32_t K_trnsparm(const HKANJI_STAGE& stage, int most_classes, KeyRequest& r) {
  const auto* kp = static_cast<const HKANJI_KEYPARAM*>(stage.param);
  const HKANJI_STRHEAD* set = stage.lines;
  if (kp == nullptr || set == nullptr || set->lines == nullptr || stage.entry == nullptr) return kKeyRequest;
  // The range size is checked first, so an inverted or over-long range reports kKeyRange even when
  // it also lies outside the line set.
  if (kp->last_line < kp->first_line || kp->last_line - kp->first_line + 1 > kKeyLines) return kKeyRange;
  if (kp->first_line < 1 || kp->last_line > set->line_count) return kKeyRequest;
  if (kp->first_line == kp->last_line && kp->end_x < kp->start_x) return kKeyRequest;
  if (set->group_count > 1) return kKeyRequest;
  // A selected code counts as the known prefecture key only if it is one of 都 道 府 県; any other
  // selection leaves `known` at 0.
  r.mode = set->group_count == 0 ? 1 : 2;
  if (r.mode == 2 && set->groups != nullptr) {
    const uint16_t sel = set->groups[0].selected;
    if (sel == kTo || sel == kDo || sel == kFu || sel == kKen) r.known = sel;
  }
  r.option = kp->option;
  // Word 0 is the class count n, which must satisfy 9 < n < most_classes. Classes occupy words 1
  // to n, a 0 is appended as terminator, and the 99 parameters start at word 401 whatever n is.
  const int n = word_at(stage.entry, 0);
  if (n <= kKeyKinds || n >= most_classes) return kKeyRequest;
  r.classes.assign(static_cast<size_t>(n) + 1, 0);
  for (int i = 0; i < n; ++i) r.classes[static_cast<size_t>(i)] = word_at(stage.entry, 1 + i);
  for (int i = 0; i < kKeyParams; ++i)
    r.p.w[static_cast<size_t>(i)] = word_at(stage.entry, kKeyParamWord + i) / 100.0;
  const EXS_IMAGE* image = set->lines[kp->first_line - 1].image;
  if (image == nullptr) return kKeyRequest;
  // Resolutions come from the first line's image only and are raised to at least the reference
  // resolution (word 9, truncated).
  r.x_resolution = std::max<int>(image->x_resolution, static_cast<int>(r.p.w[9]));
  r.y_resolution = std::max<int>(image->y_resolution, static_cast<int>(r.p.w[9]));
  for (int l = kp->first_line; l <= kp->last_line; ++l) {
    const HKANJI_STR& s = set->lines[l - 1];
    // The piece window starts as the whole line; only the first and last lines of the range are
    // narrowed below.
    KeyLine k{&s, static_cast<uint16_t>(l), 0, s.piece_count, s.x0, s.y0, s.x1, s.y1};
    if (s.image == nullptr || s.pieces == nullptr) return kKeyRequest;
    // The range's ends cut the first and last lines.
    if (l == kp->first_line)
      while (k.first_piece < k.last_piece && s.pieces[k.first_piece].x0 < kp->start_x) ++k.first_piece;
    if (l == kp->last_line)
      while (k.last_piece > k.first_piece && s.pieces[k.last_piece - 1].x0 > kp->end_x) --k.last_piece;
    const int pieces = k.last_piece - k.first_piece;
    // A line under 4 pixels high or 2 wide, or left with no piece or more than 256 pieces after
    // the cut, makes the whole request fail.
    if (s.y1 < s.y0 + 3 || s.x1 < s.x0 + 1 || pieces < 1 || pieces > kKeyBlocksPerLine) return kKeyRequest;
    r.lines.push_back(k);
  }
  // The nine keys in level order (prefecture, city, ward, town). The level column is not used
  // here.
  for (const auto& [level, code] : std::array<std::pair<int, uint16_t>, 9>{
           {{1, kTo}, {1, kDo}, {1, kFu}, {1, kKen}, {2, kShi}, {2, kGun}, {3, kKu}, {4, kMachi}, {4, kMura}}}) {
    (void)level;
    r.keys.push_back(code);
  }
  r.keys.push_back(0);
  return 0;
}

// The same for a mark group's line, the group's marks being the only keys.
uint32_t K_trnsparm_sel(const HKANJI_STAGE& stage, const uint16_t* group, KeyRequest& r) {
  // An empty group is refused before the stage is read, so such a call leaves no trace of the
  // range checks.
  if (group == nullptr || group[0] == 0) return kKeyRequest;
  // A limit of 399 classes (one below K_keymoji's 400). Mode is then forced to 2, and the group's
  // codes, up to six and stopping at the first 0, replace the nine keys.
  if (const uint32_t e = K_trnsparm(stage, 399, r); e != 0) return e;
  r.mode = 2;
  r.keys.clear();
  for (int i = 0; i < 6 && group[i] != 0; ++i) r.keys.push_back(group[i]);
  r.keys.push_back(0);
  return 0;
}

// Groups the line's pieces into blocks: 0, or -1 for a block of more than
// 32 pieces or a line of more than 256 blocks.
int K_integ(const KeyLine& l, const KeyParams& p, std::vector<KeyBlock>& out) {
  // Blocks are built left to right. Each piece is compared only with the block currently open,
  // never with earlier ones.
  const int lh = l.y1 - l.y0 + 1;
  KeyBlock b{};
  bool open = false;
  for (int i = l.first_piece; i < l.last_piece; ++i) {
    const HKANJI_PIECE& q = l.line->pieces[i];
    // Pieces numbered 0 take no part in any block.
    if (q.number == 0) continue;
    const int w = q.x1 - q.x0 + 1, h = q.y1 - q.y0 + 1;
    if (w > 512 || h > 256) return -1;
    // Small means under a quarter of the line height wide and under a third of it high.
    const bool small = w * 4 < lh && h * 3 < lh;
    bool joins = false;
    if (open) {
      const int bw = b.width();
      const bool starts_inside = q.x0 >= b.x0 && q.x0 <= b.x1;
      // A piece joins when it lies within the block's columns, or starts inside them and is small,
      // or starts inside them and overlaps by more than word 0 percent of the narrower width.
      // Example: block x 10–29, piece x 25–44 overlap 5 of 20 columns, 25 %. It also joins when it
      // starts left of the block and either runs past its right edge or is small and reaches into
      // it.
      if (q.x0 >= b.x0 && q.x1 <= b.x1) joins = true;
      else if (starts_inside && small) joins = true;
      else if (starts_inside && 100.0 * (b.x1 - q.x0 + 1) / std::min(bw, w) > p.w[0]) joins = true;
      else if (q.x0 < b.x0 && (q.x1 > b.x1 || (small && q.x1 >= b.x0))) joins = true;
    }
    if (joins) {
      if (b.pieces >= kKeyPiecesPerBlock) return -1;
      b.x0 = std::min<int>(b.x0, q.x0), b.y0 = std::min<int>(b.y0, q.y0);
      b.x1 = std::max<int>(b.x1, q.x1), b.y1 = std::max<int>(b.y1, q.y1);
    } else {
      if (open) out.push_back(b);
      // A new block is refused once 256 blocks are closed, so a line yields at most 256.
      if (out.size() >= static_cast<size_t>(kKeyBlocksPerLine)) return -1;
      b = KeyBlock{};
      b.line = l.number;
      b.x0 = q.x0, b.y0 = q.y0, b.x1 = q.x1, b.y1 = q.y1;
      open = true;
    }
    // Runs both for a joining piece and for the first piece of a new block, whose count was just
    // reset to 0.
    b.labels[b.pieces] = q.label;
    b.numbers[b.pieces] = q.number;
    ++b.pieces;
  }
  if (open) out.push_back(b);
  return out.size() > static_cast<size_t>(kKeyBlocksPerLine) ? -1 : 0;
}

namespace {

// Draws the block's own pixels (its labels, inside its box) as bytes.
bool draw_block(const KeyLine& l, const KeyBlock& b, std::vector<uint8_t>& cells) {
  // Only pixels whose label is one of the block's own labels are set, so ink of other pieces
  // inside the box stays blank. Pixels outside the line image are skipped.
  const int w = b.width(), h = b.height();
  if (w > kMaxBlockWidth || h > kMaxBlockHeight) return false;
  cells.assign(static_cast<size_t>(w) * h, 0);
  const EXS_IMAGE& im = *l.line->image;
  for (int y = b.y0; y <= b.y1; ++y) {
    if (y < 0 || y >= im.height) continue;
    for (int x = b.x0; x <= b.x1; ++x) {
      if (x < 0 || x >= im.width) continue;
      const uint16_t lab = im.labels[static_cast<size_t>(y) * im.width + x];
      if (lab == 0) continue;
      for (int k = 0; k < b.pieces; ++k)
        if (b.labels[k] == lab) {
          cells[static_cast<size_t>(y - b.y0) * w + (x - b.x0)] = 1;
          break;
        }
    }
  }
  return true;
}

}  // namespace

// The smoothed column projection of a drawn block.
std::vector<int> K_histav(const std::vector<uint8_t>& cells, int w, int h, int dpi) {
  // Column sums of the drawn cells. They are smoothed with weights 1-2-4-2-1 (divided by 10,
  // rounded) at 250 dpi or more, and with 1-2-1 (divided by 4) below that.
  std::vector<int> raw(static_cast<size_t>(w), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) raw[static_cast<size_t>(x)] += cells[static_cast<size_t>(y) * w + x];
  std::vector<int> out(raw);
  const bool five = dpi >= 250;
  const int reach = five ? 2 : 1;
  for (int x = reach; x < w - reach; ++x) {
    const auto at = [&](int i) { return raw[static_cast<size_t>(i)]; };
    // Example at 300 dpi: raw 0, 2, 6, 2, 0 around x gives (0 + 4 + 24 + 4 + 0 + 5) / 10 = 3.
    out[static_cast<size_t>(x)] = five ? (at(x - 2) + 2 * at(x - 1) + 4 * at(x) + 2 * at(x + 1) + at(x + 2) + 5) / 10
                                       : (at(x - 1) + 2 * at(x) + at(x + 1) + 2) / 4;
  }
  // Edge columns take their inner neighbour's value.
  for (int x = reach - 1; x >= 0 && reach < w; --x) out[static_cast<size_t>(x)] = out[static_cast<size_t>(x + 1)];
  // Blocks no wider than twice the reach keep raw values on the right edge.
  for (int x = w - reach; x < w && x - 1 >= 0 && w > 2 * reach; ++x)
    out[static_cast<size_t>(x)] = out[static_cast<size_t>(x - 1)];
  return out;
}

// Candidate cut columns: lower than the column `dist` to the left, not higher
// than the one `dist` to the right, not equal to both, and not above `depth`.
std::vector<int> K_histmin(const std::vector<int>& proj, int dist, int step, int depth) {
  std::vector<int> out;
  const int w = static_cast<int>(proj.size());
  // Only columns with a neighbour `dist` away on both sides are tried. A step of 0 or less is
  // treated as 1.
  for (int x = dist; x + dist < w; x += std::max(step, 1)) {
    const int c = proj[static_cast<size_t>(x)], l = proj[static_cast<size_t>(x - dist)],
              r = proj[static_cast<size_t>(x + dist)];
    // Example with dist 3 and depth 5: projections 10, 4, 4 at x − 3, x and x + 3 make x a
    // candidate, and 4, 4, 4 does not.
    if (c < l && c <= r && !(c == l && c == r) && c <= depth) out.push_back(x);
  }
  return out;
}

// The cuts chosen near every multiple of half the pitch.
std::vector<int> K_decidediv(const std::vector<uint8_t>& cells, int w, int h, const std::vector<int>& proj,
                             const std::vector<int>& mins, double average_width) {
  std::vector<int> cuts;
  // Expected characters, rounded down to a half. Example: w 100 and average width 40 give floor(5)
  // / 2 = 2.5, so pitch 40 and targets at 20, 40, 60 and 80. A block narrower than half the
  // average width gets no cut.
  const double expected = std::floor(2.0 * w / average_width) / 2.0;
  if (expected <= 0 || mins.empty()) return cuts;
  const double pitch = w / expected;
  auto starts = [&](int x) {
    int n = 0;
    for (int y = 0; y < h; ++y)
      if (cells[static_cast<size_t>(y) * w + x] && (y == 0 || !cells[static_cast<size_t>(y - 1) * w + x])) ++n;
    return n;
  };
  for (int k = 1; k * pitch / 2 < w; ++k) {
    const double target = k * pitch / 2;
    int best = -1;
    long best_score = 0;
    for (int x : mins) {
      // Only minima within a quarter pitch of the target count. Columns where three or more ink
      // runs start are never chosen.
      if (std::abs(x - target) > pitch / 4) continue;
      const int s = starts(x);
      if (s >= 3) continue;
      // Score is projection × (starts + 1), so a column crossing one stroke must have under half
      // the projection of a column crossing none to win.
      const long score = static_cast<long>(proj[static_cast<size_t>(x)]) * (s + 1);
      if (best < 0 || score < best_score) best = x, best_score = score;
    }
    // Cuts stay strictly increasing; a target whose best minimum repeats or precedes the last cut
    // adds nothing.
    if (best >= 0 && (cuts.empty() || best > cuts.back())) cuts.push_back(best);
  }
  // An outer cut beyond which nothing rises above 4/3 of its projection
  // would only shave a tail off the block.
  auto flat_beyond = [&](int x, int from, int to) {
    const double limit = proj[static_cast<size_t>(x)] * 4.0 / 3.0;
    for (int i = from; i < to; ++i)
      if (proj[static_cast<size_t>(i)] > limit) return false;
    return true;
  };
  // Example: a last cut with projection 3 gives a limit of 4, so a tail that never exceeds 4
  // causes the cut to be dropped. The first cut is tested the same way against the columns to its
  // left.
  if (!cuts.empty() && flat_beyond(cuts.back(), cuts.back() + 1, w)) cuts.pop_back();
  if (!cuts.empty() && flat_beyond(cuts.front(), 0, cuts.front())) cuts.erase(cuts.begin());
  return cuts;
}

// Splits the wide blocks of a line in place: 0, or -1 past 256 blocks.
int K_division(const KeyLine& l, const KeyRequest& r, double aw, double ah, std::vector<KeyBlock>& blocks) {
  const KeyParams& p = r.p;
  std::vector<KeyBlock> out;
  std::vector<uint8_t> cells;
  for (const KeyBlock& b : blocks) {
    const double w = b.width(), h = b.height();
    // Wide means wider than word 5 percent of the average width and higher than word 6 percent of
    // the average height. The block must also have an aspect above word 8, or a width over word 8
    // average heights together with a height of at least word 7 percent.
    const bool wide = w > p.w[5] * aw / 100 && h > p.w[6] * ah / 100 &&
                      (w / h > p.w[8] || (w / ah > p.w[8] && h >= p.w[7] * ah / 100));
    std::vector<int> cuts;
    if (wide && draw_block(l, b, cells)) {
      const std::vector<int> proj = K_histav(cells, b.width(), b.height(), r.x_resolution);
      const std::vector<int> mins = K_histmin(proj, scaled(r, 10), scaled(r, 11), scaled(r, 12));
      cuts = K_decidediv(cells, b.width(), b.height(), proj, mins, aw);
    }
    int from = b.x0;
    // Cuts are column offsets: a cut c ends a part at x0 + c − 1, and the appended block width
    // closes the last part at x1. An unsplit block passes through as a single part.
    cuts.push_back(b.x1 - b.x0 + 1);
    for (int c : cuts) {
      KeyBlock part = b;
      part.x0 = from;
      part.x1 = b.x0 + c - 1;
      if (part.x1 < part.x0) continue;
      // The pieces that reach into the part; their pixels are clipped to it.
      part.pieces = 0;
      for (int k = 0; k < b.pieces; ++k) {
        const HKANJI_PIECE* q = nullptr;
        for (int i = l.first_piece; i < l.last_piece; ++i)
          if (l.line->pieces[i].number == b.numbers[k]) q = &l.line->pieces[i];
        // Pieces are found by number in the line, the last match winning. A piece overlapping a
        // cut column range lands in every part it reaches.
        if (q == nullptr || q->x1 < part.x0 || q->x0 > part.x1) continue;
        part.labels[part.pieces] = b.labels[k];
        part.numbers[part.pieces++] = b.numbers[k];
      }
      // A part without pieces is dropped without advancing `from`, so its columns are taken into
      // the next part.
      if (part.pieces == 0) continue;
      // The height is that of the ink inside the part.
      part.y0 = b.y1, part.y1 = b.y0;
      for (int k = 0; k < part.pieces; ++k)
        for (int i = l.first_piece; i < l.last_piece; ++i)
          if (l.line->pieces[i].number == part.numbers[k]) {
            part.y0 = std::min<int>(part.y0, l.line->pieces[i].y0);
            part.y1 = std::max<int>(part.y1, l.line->pieces[i].y1);
          }
      out.push_back(part);
      from = part.x1 + 1;
    }
    if (out.size() > static_cast<size_t>(kKeyBlocksPerLine)) return -1;
  }
  blocks.swap(out);
  return 0;
}

// Character size of the line and the split of its wide blocks: 0 or -1.
int K_search(const KeyLine& l, const KeyRequest& r, std::vector<KeyBlock>& blocks, double& aw, double& ah) {
  const KeyParams& p = r.p;
  // Typical blocks are judged against 80 % of the line height. Their aspect must lie between words
  // 1 and 2, their width between words 3 and 4 of that height, and their height above word 3 of
  // it.
  const double lh = 0.8 * (l.y1 - l.y0 + 1);
  double sw = 0, sh = 0;
  int n = 0;
  for (const KeyBlock& b : blocks) {
    const double w = b.width(), h = b.height();
    if (w / h > p.w[1] && w / h < p.w[2] && w / lh > p.w[3] && w / lh < p.w[4] && h / lh > p.w[3])
      sw += w, sh += h, ++n;
  }
  // When no block is typical, all blocks give the averages; only an empty line fails.
  if (n == 0)
    for (const KeyBlock& b : blocks) sw += b.width(), sh += b.height(), ++n;
  if (n == 0) return -1;
  aw = sw / n, ah = sh / n;
  return K_division(l, r, aw, ah, blocks);
}

// The block's pixels (boxes of one or two blocks) in word order, packed
// into the fixed buffer: false when the box is too large for it.
bool K_make1char(const KeyLine& l, const KeyBlock& b, std::vector<uint8_t>& bits, size_t& stride) {
  std::vector<uint8_t> cells;
  // Refuses boxes of 512 columns or 256 rows and more, the same bounds draw_block applies, before
  // packing the cells into the platform's word-ordered rows.
  if (b.width() >= 512 || b.height() >= 256 || !draw_block(l, b, cells)) return false;
  stride = plat::bits::word_order_stride(b.width());
  bits.assign(stride * static_cast<size_t>(b.height()), 0);
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x)
      if (cells[static_cast<size_t>(y) * b.width() + x]) plat::bits::set_w(bits.data(), stride, x, y, true);
  return true;
}

// The union box of two blocks. `a`'s line and pieces are kept and `b`'s pieces are appended while
// fewer than 32 are held, so extra pieces of `b` are left out.
KeyBlock K_make2char(const KeyBlock& a, const KeyBlock& b) {
  KeyBlock j = a;
  j.x0 = std::min(a.x0, b.x0), j.y0 = std::min(a.y0, b.y0);
  j.x1 = std::max(a.x1, b.x1), j.y1 = std::max(a.y1, b.y1);
  for (int k = 0; k < b.pieces && j.pieces < kKeyPiecesPerBlock; ++k) {
    j.labels[j.pieces] = b.labels[k];
    j.numbers[j.pieces++] = b.numbers[k];
  }
  return j;
}

// Classifies a drawn block against the class list: 0 or -1.
int K_recog(const std::vector<uint8_t>& bits, size_t stride, int w, int h, const HKANJI_STAGE& stage,
            const KeyRequest& r, KeyHypo& out) {
  const SegClassifier& k = seg_classifier();
  uint8_t image[kSide * kSide / 8] = {};
  float features[kRawFeatures] = {};
  RGLT_REQ g{};
  g.width = static_cast<uint16_t>(w);
  g.height = static_cast<uint16_t>(h);
  g.row_bytes = static_cast<int32_t>(stride);
  g.source = bits.data();
  g.side = kSide;
  g.size = kSide;
  g.work = image;
  // Regulation writes a 64-pixel bit image into `image` and reports the ink box inside it that
  // feature extraction reads.
  if (k.regulate(&g) != 0) return -1;
  FTR_REQ f{};
  f.x = g.box_x, f.y = g.box_y, f.width = g.box_width, f.height = g.box_height;
  f.image = image;
  f.output = features;
  f.row_bytes = kSide / 8;
  f.request_word = kFeatureMode;
  f.matrix = reinterpret_cast<const float*>(stage.body);
  f.raw_dimension = kRawFeatures;
  f.out_dimension = kFeatures;
  if (k.features(&f) != 0) return -1;
  CCB_CAND found[kSegCandidates + 1] = {};
  // Matches are limited to the request's class list. Each match row is mapped to its JIS code
  // through the context's code table. Reading stops at the empty-row marker, a missing table or a
  // row past the table's count, and at most 10 candidates are kept.
  const uint32_t n = k.compare(features, r.classes.data(), stage.context, kSegCandidates, found, 0);
  const auto* table = reinterpret_cast<const CMP_CODETBL*>(stage.context->k2);
  out.count = 0;
  for (uint32_t j = 0; j < n && out.count < kKeyCandidates; ++j) {
    if (found[j].row == kNoCandidateRow || table == nullptr || found[j].row >= stage.context->k2_count) break;
    out.codes[out.count] = table[found[j].row].jis;
    out.distances[out.count++] = found[j].distance;
  }
  // Success even with no candidates; `key`, `level` and `status` are left for K_decidekey.
  return 0;
}

// Recognises the line's blocks into the table (from `base` on): 0 or -1.
int K_mkrctbl(const KeyLine& l, const HKANJI_STAGE& stage, const KeyRequest& r, const std::vector<KeyBlock>& blocks,
              double aw, KeyTable& t) {
  const KeyParams& p = r.p;
  const int n = static_cast<int>(blocks.size());
  // The whole line must fit in the table's 2048 entries before any block is added.
  if (t.cands.size() + blocks.size() > static_cast<size_t>(kKeyTableSize)) return -1;
  std::vector<uint8_t> bits;
  size_t stride = 0;
  for (int i = 0; i < n; ++i) {
    const KeyBlock& b = blocks[static_cast<size_t>(i)];
    KeyCand c{};
    c.line = b.line;
    c.first = i == 0;
    c.last = i == n - 1;
    c.x0 = b.x0, c.y0 = b.y0, c.x1 = b.x1, c.y1 = b.y1;
    c.alone.x0 = b.x0, c.alone.y0 = b.y0, c.alone.x1 = b.x1, c.alone.y1 = b.y1;
    // Blocks not recognised alone keep kNotAlone, which makes decide skip them.
    c.alone.status = kNotAlone;
    // The first block of each line is never recognised alone. The second block is also skipped
    // when the line has at least three blocks and the first block is narrower than half the
    // average width.
    const bool skipped = i == 0 || (i == 1 && n >= 3 && blocks[0].width() < aw / 2);
    const double w = b.width(), h = b.height();
    if (!skipped && w / aw >= p.w[18] && w / h >= p.w[18]) {
      if (!K_make1char(l, b, bits, stride)) return -1;
      c.alone.status = kNoKey;
      if (K_recog(bits, stride, b.width(), b.height(), stage, r, c.alone) != 0) return -1;
    }
    if (i + 1 < n) {
      const KeyBlock j = K_make2char(b, blocks[static_cast<size_t>(i + 1)]);
      c.pair.x0 = j.x0, c.pair.y0 = j.y0, c.pair.x1 = j.x1, c.pair.y1 = j.y1;
      const double jw = j.width(), jh = j.height();
      // The pair is recognised only when its aspect is at most word 13 and its width at most
      // round(average width × word 14). Otherwise its status stays kNoKey with no candidates. The
      // pair's box is recorded either way.
      if (jw / jh <= p.w[13] && jw <= static_cast<int>(aw * p.w[14] + 0.5)) {
        if (!K_make1char(l, j, bits, stride)) return -1;
        if (K_recog(bits, stride, j.width(), j.height(), stage, r, c.pair) != 0) return -1;
      }
    }
    t.cands.push_back(c);
  }
  return 0;
}

namespace {

void decide(KeyHypo& h, const KeyRequest& r) {
  // kNotAlone marks a hypothesis that was never recognised, so it gets no key decision.
  if (h.status == kNotAlone) return;
  K_decidekey(h, r.p, r.keys.data());
}

void log(const HKANJI_STAGE& s, uint32_t code) {
  if (s.ring != nullptr) freeknj_log(s.ring, code);
}

// Steps 2 and 3 over the request's lines: 0, or the failure's code.
uint32_t search_lines(const HKANJI_STAGE& stage, const KeyRequest& r, KeyTable& t, KeyInventory& inv,
                      bool& one_block_each) {
  // True at the end only if every line read produced exactly one block.
  one_block_each = true;
  for (const KeyLine& l : r.lines) {
    std::vector<KeyBlock> blocks;
    if (K_integ(l, r.p, blocks) != 0) return kKeyIntegration;
    double aw = 0, ah = 0;
    if (K_search(l, r, blocks, aw, ah) != 0 || blocks.empty()) return kKeySearch;
    if (blocks.size() != 1) one_block_each = false;
    const int base = static_cast<int>(t.cands.size());
    if (K_mkrctbl(l, stage, r, blocks, aw, t) != 0) return kKeySearch;
    const int end = static_cast<int>(t.cands.size()) - 1;
    for (int i = base; i <= end; ++i) {
      KeyCand& c = t.cands[static_cast<size_t>(i)];
      decide(c.alone, r);
      decide(c.pair, r);
      // Accepted keys are indexed by the table position, which counts across all lines of the
      // range.
      if (c.alone.status == kAccepted) inv.add(c.alone.key, i);
      if (c.pair.status == kAccepted) inv.add(c.pair.key, i);
    }
    // Conflicts are resolved only after every block of the line is in the inventory, since the
    // loser is removed from its key's list.
    for (int i = base; i <= end; ++i) K_decidekey_conflict(t, inv, i);
    // Stops at a line whose end says not to read on; the lines read so far stand and 0 is
    // returned.
    if (!K_endcheck(t, inv, end)) break;
  }
  return 0;
}

}  // namespace

}  // namespace loosehand

using namespace loosehand;

extern "C" {

int32_t K_keymoji(HKANJI_STAGE* stage, HKANJI_KEY* keys) {
  // These checks fail without a trace code, before the request is read.
  if (stage == nullptr || stage->body == nullptr || stage->context == nullptr) return -1;
  KeyRequest r;
  if (const uint32_t e = K_trnsparm(*stage, 400, r); e != 0) {
    log(*stage, e);
    return -1;
  }
  KeyTable t;
  KeyInventory inv;
  // All 32 records are cleared, so unused records after the returned count are zero.
  for (int i = 0; i < kKeyResults; ++i) keys[i] = HKANJI_KEY{};
  bool one_block_each = true;
  if (const uint32_t e = search_lines(*stage, r, t, inv, one_block_each); e != 0) {
    log(*stage, e);
    return -1;
  }
  // When every line read was a single block, no sequence is searched and 0 is returned without a
  // trace code.
  if (one_block_each) return 0;
  const uint16_t pref = K_keycheck(r.mode, r.known, t, inv);
  int written = 0;
  // Sequences are filtered in K_groupmatch's order. After the 32nd record is written, no further
  // sequence is tested.
  for (const KeySeq& s : K_groupmatch(r.mode, pref, r.option, inv))
    if (written < kKeyResults && K_selectgrp(s, t, r.p)) K_write_key(s, t, keys[written++]);
  if (written == 0) log(*stage, kKeyNoSequence);
  return written;
}

int32_t K_keymoji_select(HKANJI_STAGE* stage, const uint16_t* group, HKANJI_KEY* keys) {
  if (stage == nullptr || stage->body == nullptr || stage->context == nullptr) return -1;
  KeyRequest r;
  if (const uint32_t e = K_trnsparm_sel(*stage, group, r); e != 0) {
    log(*stage, e);
    return -1;
  }
  KeyTable t;
  KeyInventory inv;
  bool one_block_each = true;
  if (const uint32_t e = search_lines(*stage, r, t, inv, one_block_each); e != 0) {
    log(*stage, e);
    return -1;
  }
  // Records come straight from the table's blocks and the group codes; no prefecture check or
  // sequence search runs here, and the caller's records are not cleared first.
  return K_extkey_sel(t, group, keys);
}

}  // extern "C"
