/*
 * Rebuilds the character images of the best segmentation choices across a range of lines. Each
 * line of the range brings a list of alternative cuttings. Every combination of one cutting per
 * line is scored as the sum of its cuttings' scores, and at most three of the lowest are kept. For
 * each kept combination, one node per character is appended to that combination's list head,
 * holding the character's box and a bitmap of its labelled ink. freeknj_image_destruct releases
 * what these lists collected, including nodes left by a run that stopped early.
 */
#include "recog/KanjiFP/ctl/reconstruct.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "platform/bitimage.h"
#include "recog/KanjiFP/exs/geom.h"

using namespace loosehand;

namespace {

constexpr int kOutputSide = 64;

// Counts the alternatives up to the one whose characters pointer is null; a null list counts 0.
int alternatives(const SEG_NBEST* list) {
  int n = 0;
  if (list != nullptr)
    while (list[n].characters != nullptr) ++n;
  return n;
}

void log(HKANJI_STAGE* stage, uint32_t code) {
  if (stage->ring != nullptr) freeknj_log(stage->ring, code);
}

}  // namespace

extern "C" {

// Pieces are named by a zero-terminated list of 1-based indices. The result is the union of their
// boxes, or -1 for an empty list or any invalid piece box.
int freeknj_label_rect(const HKANJI_PIECE* pieces, const int16_t* list, FREEKNJ_RECT* out) {
  freeknj_rect_clear(out);
  if (list == nullptr || list[0] == 0) return -1;
  bool first = true;
  for (const int16_t* n = list; *n != 0; ++n) {
    const HKANJI_PIECE& p = pieces[*n - 1];
    FREEKNJ_RECT r{p.x0, p.y0, p.x1, p.y1};
    if (!freeknj_rect_valid(&r)) return -1;
    if (first) freeknj_rect_copy(&r, out);
    else freeknj_rect_union(&r, out);
    first = false;
  }
  return 0;
}

// Sets a bit for each pixel of a listed piece whose label matches that piece's, placed relative to
// the box's top-left corner. Fails with -1 if the box leaves the image or a piece leaves the box.
// A row spans words_per_row two-byte words.
int freeknj_label_to_image(const HKANJI_PIECE* pieces, const int16_t* list, const FREEKNJ_RECT* box,
                           const EXS_IMAGE* image, int words_per_row, uint8_t* bits) {
  if (box->left < 0 || box->top < 0 || box->right >= image->width || box->bottom >= image->height) return -1;
  const size_t stride = static_cast<size_t>(words_per_row) * 2;
  for (const int16_t* n = list; *n != 0; ++n) {
    const HKANJI_PIECE& p = pieces[*n - 1];
    if (p.x0 < box->left || p.y0 < box->top || p.x1 > box->right || p.y1 > box->bottom) return -1;
    for (int y = p.y0; y <= p.y1; ++y)
      for (int x = p.x0; x <= p.x1; ++x)
        if (image->labels[static_cast<size_t>(y) * image->width + x] == p.label)
          plat::bits::set_w(bits, stride, x - box->left, y - box->top, true);
  }
  return 0;
}

int freeknj_image_reconstruct(HKANJI_FREE_BLOCK* block, HKANJI_STAGE* stage, SEG_NBEST* const* cuts,
                              HKANJI_CANDCHAR* heads) {
  (void)block;
  const auto& sp = *static_cast<const HKANJI_SEGPARAM*>(stage->param);
  HKANJI_STRHEAD& set = *stage->lines;
  const int range = sp.last_line >= sp.first_line ? sp.last_line - sp.first_line + 1 : 0;
  Buffer<uint32_t> counts;
  if (!counts.get(static_cast<size_t>(set.line_count) + 1)) {
    log(stage, kCtlMemory);
    return -1;
  }
  uint64_t product = 0;
  bool stopped = false;
  int lines = 0;  // lines of the range that the input covers
  // Walks the range only until the first null cut list. A line with no alternatives counts 0 and
  // does not enter the product. Once the product would pass kCtlMaxCombinations, that line and
  // every later one count 0, so their lines are left out.
  for (int i = 0; i < range && cuts[i] != nullptr; ++i, ++lines) {
    uint32_t a = stopped ? 0 : static_cast<uint32_t>(alternatives(cuts[i]));
    if (a > 0) {
      const uint64_t next = (product == 0 ? 1 : product) * a;
      if (next > kCtlMaxCombinations) {
        a = 0;
        stopped = true;
      } else {
        product = next;
      }
    }
    counts[static_cast<size_t>(i)] = a;
  }
  // Returns 2 when no line has any alternative to combine.
  if (product == 0) {
    log(stage, kCtlNothing);
    return 2;
  }
  // Keeps at most three choices, never more than the combinations that exist or the parameter's
  // best count.
  const int keep = static_cast<int>(std::min<uint64_t>({product, std::max<uint16_t>(sp.best, 0), 3}));
  // Three rows of choices and totals, and a spare one for shifting.
  const size_t width = static_cast<size_t>(lines) + 1;
  Buffer<int32_t> choices;
  Buffer<float> totals;
  if (!choices.get(4 * width) || !totals.get(4)) {
    log(stage, kCtlMemory);
    return -1;
  }
  for (int r = 0; r < 3; ++r) totals[static_cast<size_t>(r)] = FLT_MAX;
  int32_t* spare = &choices[3 * width];
  // Each c is read as a mixed-radix number, one digit per line. With counts 2 and 3 there are 6
  // combinations, and c = 4 gives digit 0 for the first line (4 % 2) and then 2 for the second (2
  // % 3).
  for (uint64_t c = 0; c < product; ++c) {
    uint64_t rest = c;
    float total = 0;
    for (int i = 0; i < lines; ++i) {
      const uint32_t a = counts[static_cast<size_t>(i)];
      if (a == 0) {
        spare[i] = -1;
        continue;
      }
      spare[i] = static_cast<int32_t>(rest % a);
      rest /= a;
      total += cuts[i][spare[i]].score;
    }
    for (int r = 0; r < keep; ++r) {
      // The strict comparison keeps the earlier combination on a tie. Worse entries shift down a
      // row, and the last one falls off.
      if (totals[static_cast<size_t>(r)] > total) {
        for (int k = keep - 1; k > r; --k) {
          totals[static_cast<size_t>(k)] = totals[static_cast<size_t>(k - 1)];
          std::memcpy(&choices[static_cast<size_t>(k) * width], &choices[static_cast<size_t>(k - 1) * width],
                      width * sizeof(int32_t));
        }
        totals[static_cast<size_t>(r)] = total;
        std::memcpy(&choices[static_cast<size_t>(r) * width], spare, width * sizeof(int32_t));
        break;
      }
    }
  }
  // Nodes are appended after any already linked to each head.
  for (int j = 0; j < keep; ++j) {
    HKANJI_CANDCHAR* tail = &heads[j];
    while (tail->next != nullptr) tail = tail->next;
    for (int i = 0; i < lines; ++i) {
      const int32_t choice = choices[static_cast<size_t>(j) * width + i];
      if (choice < 0) continue;
      const int line_no = sp.first_line + i;
      const HKANJI_STR& line = set.lines[line_no - 1];
      const SEG_NBEST& cut = cuts[i][choice];
      for (int k = 0; cut.characters[k] != nullptr; ++k) {
        auto* node = static_cast<HKANJI_CANDCHAR*>(freeknj_malloc(sizeof(HKANJI_CANDCHAR)));
        if (node == nullptr) {
          log(stage, kCtlMemory);
          return -1;
        }
        tail->next = node;
        tail = node;
        node->line = static_cast<uint16_t>(line_no);
        node->region = line.region;
        node->number = static_cast<uint16_t>(k + 1);
        // Marks only the character whose number equals the split's nonzero low half.
        node->break_mark = (cut.split & 0xFFFF) != 0 && (cut.split & 0xFFFF) == k ? 1 : 0;
        node->cut = &cut;
        FREEKNJ_RECT box;
        if (freeknj_label_rect(line.pieces, cut.characters[k], &box) != 0) {
          log(stage, kCtlBox);
          return 1;
        }
        node->x0 = box.left, node->y0 = box.top, node->x1 = box.right, node->y1 = box.bottom;
        const int w = box.right - box.left + 1, h = box.bottom - box.top + 1;
        const size_t stride = plat::bits::word_order_stride(w);
        auto* bits = static_cast<uint8_t*>(freeknj_malloc(stride * static_cast<size_t>(h)));
        if (bits == nullptr) {
          log(stage, kCtlMemory);
          return -1;
        }
        // Recorded before filling, so the image destructor frees it even when filling fails.
        node->image.source = bits;
        if (freeknj_label_to_image(line.pieces, cut.characters[k], &box, line.image,
                                   static_cast<int>(stride / 2), bits) != 0) {
          log(stage, kCtlImage);
          return 1;
        }
        node->image.width = static_cast<uint16_t>(w);
        node->image.height = static_cast<uint16_t>(h);
        node->image.row_bytes = static_cast<int32_t>(stride);
        node->image.side = kOutputSide;
        node->image.size = kOutputSide;
      }
    }
  }
  return 0;
}

// The three heads are kept and only unlinked from their nodes.
void freeknj_image_destruct(HKANJI_CANDCHAR* heads) {
  for (int j = 0; j < 3; ++j) {
    HKANJI_CANDCHAR* node = heads[j].next;
    while (node != nullptr) {
      HKANJI_CANDCHAR* next = node->next;
      freeknj_free(const_cast<void*>(node->image.source));
      freeknj_free(node);
      node = next;
    }
    heads[j].next = nullptr;
  }
}

}  // extern "C"
