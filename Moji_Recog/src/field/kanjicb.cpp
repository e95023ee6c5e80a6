// The callbacks LOOSEHAND calls while it reads a free-pitch chain: resets,
// decisions, the features and comparison of a character it cut, and the
// overmark move. Each works only on the records and CCBs of the block it is
// given; a character fixed in advance is never changed.
#include <algorithm>
#include <bit>
#include <cstring>

#include "Moji_Recog/src/classify.h"
#include "Moji_Recog/src/field/fldrcg.h"
#include "Moji_Recog/src/field/kanjihand.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/handoff.h"
#include "Moji_Recog/src/tagen/tagen.h"

namespace glyphcore {
namespace {

constexpr uint16_t kCharFixed = 0x0002;  // CCB +42 bit 1

// Answers null when the reference or its record is missing, so every callback that starts with it
// refuses a null character with 0.
CCB* ccb_of(HKANJI_CHARREF* ch) {
  return ch != nullptr && ch->record != nullptr ? ch->record->ccb : nullptr;
}

bool fixed(const CCB& c) { return (c.char_flags & kCharFixed) != 0; }

// A CCB reset for a character LOOSEHAND works on: its dictionary mode
// comes back, so that its features are those the classifier would take.
void reset_ccb(CCB& c) {
  ccb_reset(c);
  c.mode |= ccb_dic_flag(c.kind, c.category, c.cut_flags, c.dic);
}

// Clears the LOOSEHAND record, which keeps only its category, its kHkFirst bit, its resolutions
// and its CCB pointer, then resets the CCB with its dictionary mode restored.
void reset_both(HKANJI_CHARREF* ch) {
  hkanji_record_reset(*ch->record);
  reset_ccb(*ch->record->ccb);
}

void set_box(uint16_t* to, uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
  to[0] = x, to[1] = y, to[2] = w, to[3] = h;
}

// A `first` of 0 or less resets the whole line; otherwise `first` is 1-based, so first 3 and count
// 2 reset indexes 2 and 3, clipped at the line's count, and a negative count resets nothing.
void reset_line(HKANJI_LINE* line, int first, int count) {
  if (line == nullptr || line->first == nullptr) return;
  uint32_t from = 0, to = line->count;
  if (first > 0) {
    from = static_cast<uint32_t>(first - 1);
    to = std::min<uint32_t>(line->count, from + static_cast<uint32_t>(std::max(count, 0)));
  }
  for (uint32_t i = from; i < to; ++i) {
    HKANJI_CHARREF* ch = &line->first[i];
    // References without a record, features or CCB are passed over rather than reset.
    if (ch->record == nullptr || ch->record->features == nullptr || ch->record->ccb == nullptr) continue;
    reset_both(ch);
  }
}

}  // namespace
}  // namespace glyphcore

using namespace glyphcore;

extern "C" {

int Vesk_KnjFree_Dynamic_Initial_All(HKANJI_FREE_BLOCK* block) {
  if (block == nullptr || block->dynamic == nullptr) return 0;
  // Lists 1 to 3 are filled again from the chain before the lines are reset; answers 0 only when
  // the block or its dynamic block is missing.
  hkanji_refill_others(*block->dynamic, block->first);
  block->trace_size = kHKanjiTraceSize;
  for (uint32_t i = 0; i < block->line_count; ++i) reset_line(&block->lines[i], 0, 0);
  return 1;
}

int Vesk_KnjFree_Dynamic_Initial(HKANJI_LINE* line, int first, int count) {
  if (line == nullptr) return 0;
  reset_line(line, first, count);
  return 1;
}

// Three cases: with `other`, the other character's fixed code moves here and `other` becomes
// blank; with code 0 on a character already decided, that decision is kept and only its box goes
// to the record; otherwise the character is decided by `code`.
int Vesk_KnjFree_Moji_Decision(HKANJI_CHARREF* character, HKANJI_CHARREF* other, uint16_t code) {
  CCB* c = ccb_of(character);
  if (c == nullptr || fixed(*c)) return 0;
  HKANJI_CHAR& r = *character->record;
  CCB* o = ccb_of(other);
  if (other != nullptr) {
    // The other character must have a CCB and a fixed code to give; otherwise nothing changes.
    if (o == nullptr || other->fixed_code == 0) return 0;
    code = other->fixed_code;
    hkanji_record_reset(r);
    hkanji_record_reset(*other->record);
    character->fixed_code = code;
    other->fixed_code = 0;
    o->image_state |= kPosBlank;
    o->decided_count = 0;
    o->decided[0] = {0, 0};
  } else if (code == 0 && c->decided_count != 0) {
    // The record takes the CCB's ink box and its first decided code in the high half of `codes`.
    std::memcpy(r.box, c->ink, sizeof r.box);
    r.codes = static_cast<uint32_t>(c->decided[0].code) << 16;
    if ((c->state & kCcbRejected) != 0) r.flags |= kHkWasRejected;
    c->cut_work1 |= 0x0080;
    return 1;
  }
  reset_ccb(*c);
  c->image_state &= static_cast<uint16_t>(~kPosBlank);
  // A character decided by its code is a result: decided, never the 0x0080
  // that the field check and the result edit read as rejected. Without a
  // box of its own (+12 bit 7) the field check lends it its neighbour's.
  c->state |= kCcbDecided;
  c->mode |= 0x4000;
  c->decided_count = 1;
  c->decided[0] = {code, 0};
  // A code moved from another character takes that character's cell and ink boxes (0x0040); one
  // decided by code alone is marked as having no box of its own.
  if (o != nullptr) {
    c->cut_work1 |= 0x0040;
    std::memcpy(c->cell, o->cell, sizeof c->cell);
    std::memcpy(c->ink, o->ink, sizeof c->ink);
  } else {
    c->cut_work1 |= 0x0080;
  }
  r.codes = static_cast<uint32_t>(code) << 16;
  return 1;
}

int Vesk_KnjFree_Moji_DecisionExt(HKANJI_CHARREF* character, uint16_t x, uint16_t y, uint16_t width,
                                  uint16_t height, uint32_t count, const uint16_t* codes, const uint16_t* scores,
                                  uint32_t feature_length, const void* features, uint32_t image_length,
                                  const void* image) {
  CCB* c = ccb_of(character);
  // A zero width or height refuses the call before anything is reset.
  if (c == nullptr || fixed(*c) || width == 0 || height == 0) return 0;
  HKANJI_CHAR& r = *character->record;
  reset_both(character);
  set_box(c->cell, x, y, width, height);
  set_box(c->ink, x, y, width, height);
  set_box(r.box, x, y, width, height);
  // At most twenty candidates fit the decided area; no codes at all rejects the character, which
  // still answers 1.
  const uint32_t n = codes != nullptr ? std::min<uint32_t>(count, 20) : 0;
  if (n == 0) {
    Vesk_KnjFree_Moji_Reject(character, 1);
    return 1;
  }
  // The decided area runs from +160 on for twenty pairs.
  auto* pairs = reinterpret_cast<uint8_t*>(c->decided);
  for (uint32_t i = 0; i < n; ++i) {
    const CCB_CODE pair{codes[i], scores != nullptr ? scores[i] : uint16_t{0}};
    std::memcpy(pairs + i * sizeof pair, &pair, sizeof pair);
  }
  c->decided_count = static_cast<uint16_t>(n);
  c->image_state &= static_cast<uint16_t>(~kPosBlank);
  // With 0x0080 clear, this is the state pattern the field check takes as a good character whose
  // ink box it lends to boxless neighbours.
  c->state |= 0x0014;
  c->mode |= 0x4000;
  c->cut_work1 |= 0x0080;
  r.codes = static_cast<uint32_t>(codes[0]) << 16;
  if (features != nullptr && feature_length != 0) {
    // Features are cut at 480 bytes and the image at the CCB's image area.
    const uint32_t k = std::min<uint32_t>(feature_length, 480);
    std::memcpy(c->features, features, k);
    c->feature_length = k;
    c->state |= kCcbFeatures;
  }
  if (image != nullptr && image_length != 0) {
    std::memcpy(c->image, image, std::min<uint32_t>(image_length, sizeof c->image));
    c->image_state |= 0x0008;
  }
  return 1;
}

int Vesk_KnjFree_Moji_Ftr(HKANJI_FTR_REQ request) {
  CCB* c = ccb_of(request.character);
  if (c == nullptr || fixed(*c) || request.image == nullptr || request.search_width == 0 ||
      request.search_height == 0)
    return 0;
  HKANJI_CHAR& r = *request.character->record;
  reset_both(request.character);
  uint16_t x0 = request.search_x, y0 = request.search_y;
  // The corners are inclusive: search x 10 with width 5 gives x1 14.
  uint16_t x1 = static_cast<uint16_t>(request.search_x + request.search_width - 1);
  uint16_t y1 = static_cast<uint16_t>(request.search_y + request.search_height - 1);
  // A zero answer from moji_kukei ends the call with 1 and the character left reset; otherwise x0
  // to y1 now bound the ink found.
  if (moji_kukei(request.image, request.row_bytes, &x0, &y0, &x1, &y1) == 0) return 1;
  c->state |= kCcbImage;
  c->mode |= 0x0080;
  c->image_state &= static_cast<uint16_t>(~kPosBlank);
  set_box(c->ink, x0, y0, static_cast<uint16_t>(x1 - x0 + 1), static_cast<uint16_t>(y1 - y0 + 1));
  IMGDESC view{};
  view.x_resolution = r.x_resolution;
  view.y_resolution = r.y_resolution;
  // The view spans the whole row width, capped at 0xFFFF, and every row down to the search area's
  // bottom, so the ink box stays in image coordinates.
  view.width = static_cast<uint16_t>(std::min<uint32_t>(request.row_bytes * 8u, 0xFFFF));
  view.height = static_cast<uint16_t>(request.search_y + request.search_height);
  view.row_bytes = static_cast<uint16_t>(request.row_bytes);
  view.bits = const_cast<uint16_t*>(static_cast<const uint16_t*>(request.image));
  const uint32_t rc = tagen_img_prepare(c, &view);
  // A character the preparation found blank answers 1 without features.
  if (rc == 0 && (c->image_state & kPosBlank) != 0) return 1;  // found empty
  if (rc == 0) tagen_ftr(c);
  // A failed preparation or feature pass leaves the character reset and answers 0.
  if (rc != 0 || (c->state & kCcbFeatures) == 0) {
    reset_both(request.character);
    return 0;
  }
  // After measuring, all three boxes take the request's box in place of the ink box found.
  set_box(c->cell, request.box_x, request.box_y, request.box_width, request.box_height);
  set_box(c->ink, request.box_x, request.box_y, request.box_width, request.box_height);
  set_box(r.box, request.box_x, request.box_y, request.box_width, request.box_height);
  r.features = c->features;
  return 1;
}

int Vesk_KnjFree_Moji_Cmp(HKANJI_CHARREF* character, const uint16_t* class_list) {
  CCB* c = ccb_of(character);
  if (c == nullptr || fixed(*c)) return 0;
  // Up to twenty raw candidates from the given class list; the class table is then the
  // dictionary's k2 and the decided list is rebuilt from them, whose count is the answer.
  c->raw.count = Vesk_MjRcg_HKanji_CompareExt(reinterpret_cast<const float*>(c->features), class_list, c->dic, 20,
                                              c->raw.cand, 0, nullptr, 0);
  c->state |= kCcbCompared | kCcbPreClassified;
  c->class_table = c->dic != nullptr ? reinterpret_cast<const CMP_CODETBL*>(c->dic->k2) : nullptr;
  hkanji_rebuild_decided(*c);
  return c->decided_count;
}

// Rank is 1-based; a blank character answers code 0x4040 with score 0 for any rank.
int Vesk_KnjFree_Moji_Cmp_Get(HKANJI_CHARREF* character, int rank, uint16_t* code, uint32_t* score) {
  CCB* c = ccb_of(character);
  if (c == nullptr || rank < 1) return 0;
  uint16_t out_code = 0;
  uint32_t out_score = 0;
  if ((c->image_state & kPosBlank) != 0) {
    out_code = 0x4040;
  } else {
    // A record flagged with results supplies its own raw list, else the CCB's; a rank past the
    // count, capped at 20, or a row outside the table answers 0.
    const CCB_RAW& raw = (character->record->flags & kHkResults) != 0 ? character->record->raw : c->raw;
    const auto at = static_cast<uint32_t>(rank - 1);
    if (at >= std::min<uint32_t>(raw.count, 20)) return 0;
    uint32_t rows = 0;
    const CMP_CODETBL* table = hkanji_class_table(*c, &rows);
    if (table == nullptr || raw.cand[at].row >= rows) return 0;
    out_code = table[raw.cand[at].row].jis;
    // The score is the float distance's bit pattern.
    out_score = std::bit_cast<uint32_t>(raw.cand[at].distance);
  }
  if (code != nullptr) *code = out_code;
  if (score != nullptr) *score = out_score;
  return 1;
}

int Vesk_KnjFree_Moji_Reject(HKANJI_CHARREF* character, int status) {
  CCB* c = ccb_of(character);
  if (c == nullptr) return 0;
  // Any status but 1 only asks whether the character or its record is rejected.
  if (status != 1)
    return (c->state & kCcbRejected) != 0 || (character->record->flags & kHkReject) != 0 ? 1 : 0;
  if (fixed(*c)) return 0;
  c->image_state &= static_cast<uint16_t>(~kPosBlank);
  c->state |= kCcbRejected;
  character->record->flags |= kHkWasRejected;
  return 1;
}

int Vesk_KnjFree_Moji_Info(HKANJI_FREE_BLOCK* block, uint32_t* word_a, uint32_t* word_b,
                           HKANJI_CHARREF* character, uint32_t* word_c) {
  // A zero word is filled with the stored value; a non-zero one replaces it: *word_a 0 reads
  // restrict_word1, *word_a 5 stores 5.
  auto swap_in = [](uint32_t* word, uint32_t& value) {
    if (word == nullptr) return;
    if (*word == 0) *word = value;
    else value = *word;
  };
  if (block != nullptr && block->dynamic != nullptr) {
    swap_in(word_a, block->dynamic->restrict_word1);
    swap_in(word_b, block->dynamic->restrict_word2);
  }
  if (character != nullptr && character->record != nullptr) swap_in(word_c, character->record->category);
  return 1;
}

int Vesk_MjRcg_Dynamic_Change_Mark(HKANJI_DYNAMIC_BLOCK* block, HKANJI_CHAR* record, uint16_t code) {
  if (block == nullptr || record == nullptr || record->overmark_head == nullptr || record->ccb == nullptr) return 0;
  // The boxes of an overmark group are fixed characters by making (their
  // printed units are the codes they may hold), so the refusal of the other
  // callbacks on fixed characters does not apply: it would refuse every
  // decision this call exists to move.
  CCB& c = *record->ccb;
  // The record given is blanked whatever the code; the high half of `codes`, where decided codes
  // go, is cleared.
  c.image_state |= kPosBlank;
  c.decided_count = 0;
  record->codes &= 0xFFFF;
  if (code == 0) return 1;
  const HKANJI_LIST& l1 = block->lists[0];
  for (uint32_t i = 0; i < l1.count; ++i) {
    HKANJI_CHAR& r = l1.records[i];
    // The first box of the same overmark head whose value94 equals the code takes the decision;
    // when none matches the answer is 0 with the old box still blank.
    if (r.overmark_head != record->overmark_head || r.ccb == nullptr || r.ccb->value94 != code) continue;
    r.ccb->image_state &= static_cast<uint16_t>(~kPosBlank);
    r.ccb->decided[0] = {code, 0};
    r.ccb->decided_count = 1;
    r.codes = static_cast<uint32_t>(code) << 16;
    return 1;
  }
  return 0;
}

}  // extern "C"
