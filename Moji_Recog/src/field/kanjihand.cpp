// The handwritten-kanji hand-off: the blocks that carry a field's chain of
// characters to CLASSREAD and LOOSEHAND, the two passes of the driver that
// build them and take the results back into the CCBs, the check of the
// fields LOOSEHAND read, and the callbacks LOOSEHAND calls while it reads.
//
// The blocks are native structs (handoff.h). Raw candidates come back only
// as far as their class-row indexes lie inside the class table the CCB
// uses: an index past it ends the list there, so a recogniser's bad answer
// can never make the decision read outside the table.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "Moji_Recog/src/classify.h"
#include "Moji_Recog/src/ctl/dllbind.h"
#include "Moji_Recog/src/ctl/recognisers.h"
#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/field/fldpost.h"
#include "Moji_Recog/src/field/fldrcg.h"
#include "Moji_Recog/src/field/kanjihand.h"
#include "Moji_Recog/src/field/titleread.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Moji_Recog/src/handoff.h"
#include "Moji_Recog/src/tagen/preclass.h"
#include "Moji_Recog/src/tagen/tagen.h"

namespace glyphcore {
namespace {

constexpr int kLogClassread = 0x8712;
constexpr int kLogLoosehand = 0x8717;
constexpr uint32_t kRecogniserError = 0xB007C000;  // | (answer & 0xFF)
constexpr uint32_t kNoMemoryDetail = 0x0A03;
constexpr uint32_t kFreeError = 0xC200;            // | (answer & 0xFF)
constexpr uint16_t kCharFixed = 0x0002;            // CCB +42 bit 1
constexpr uint16_t kPageBytes = 0x0100;            // IMGDESC +0 bit 8
constexpr size_t kHKanjiFixedBytes = kHKanjiWorkSize + kHKanjiTraceSize;

template <class F>
void each_ccb(FLDFMT& f, F&& fn) {
  if (f.first_ccb == nullptr) return;
  for (uint16_t i = 0; i < f.positions && i < kFieldPositionLimit; ++i) fn(f.first_ccb[i]);
}

uint32_t ccb_categories(const CCB& c) {
  const uint32_t kind = c.kind & 0xFC;
  if (kind == 0x90 || kind == 0x50) return c.category | (static_cast<uint32_t>(c.value36) << 16);
  return c.category;
}

// A character waits for recognition until it is fixed, excluded or read by
// pre-classification alone. The boxes of a reading field that its
// classifier decided after pre-classifying them wait too: their candidates
// are the readings the name road looks up, and what it decides comes back
// into them.
bool ccb_waiting(const CCB& c) {
  const uint32_t kind = c.kind & 0xFC;
  return !ccb_pre_classified_only(c) && (c.char_flags & kCharFixed) == 0 &&
         (c.image_state & kPosNominal) == 0 && (kind == 0x60 || kind == 0x90 || kind == 0xA0);
}

// An overmark head whose every field expects a code and holds one
// character.
bool whole_overmark_head(const FLDFMT& f) {
  if (!fld_overmark(f) || f.group_pos > 1) return false;
  const FLDFMT* g = &f;
  do {
    if (g->ccb_values == nullptr || g->positions != 1) return false;
    g = g->next;
  } while (g != nullptr && g->overmark_group == f.overmark_group);
  return true;
}

size_t chain_count(FLDFMT* chain) {
  size_t n = 0;
  for (FLDFMT* f = chain; f != nullptr; f = f->next)
    if (f->first_ccb != nullptr) n += std::min<size_t>(f->positions, kFieldPositionLimit);
  return n;
}

void record_reset(HKANJI_CHAR& r) {
  const uint32_t category = r.category;
  const uint32_t first = r.flags & kHkFirst;
  const uint16_t xr = r.x_resolution, yr = r.y_resolution;
  CCB* ccb = r.ccb;
  std::memset(&r, 0, sizeof r);
  r.category = category;
  r.flags = first;
  r.x_resolution = xr;
  r.y_resolution = yr;
  r.ccb = ccb;
}

// Fills the records of one chain; answers how many were written. Every box
// of a whole overmark group carries the group's head: the recogniser tells
// the group's boxes by it, and moving the decision to another unit searches
// the records of the same head.
uint32_t fill_chain(FLDFMT* chain, HKANJI_CHAR* out) {
  uint32_t k = 0;
  FLDFMT* head = nullptr;
  for (FLDFMT* f = chain; f != nullptr; f = f->next) {
    if (whole_overmark_head(*f))
      head = f;
    else if (head == nullptr || !fld_overmark(*f) || f->overmark_group != head->overmark_group)
      head = nullptr;
    const IMGDESC* image = f->image;
    each_ccb(*f, [&](CCB& c) {
      HKANJI_CHAR& r = out[k++];
      std::memset(&r, 0, sizeof r);
      r.flags = kHkFirst;
      r.category = ccb_categories(c);
      r.ccb = &c;
      if (image != nullptr) {
        r.x_resolution = image->x_resolution;
        r.y_resolution = image->y_resolution;
      }
      r.overmark_head = head;
      if ((c.image_state & kPosBlank) != 0) return;
      r.codes = static_cast<uint32_t>(kanji_fixed_code(c)) << 16;
      if (!ccb_waiting(c)) return;
      if ((c.state & kCcbRejected) != 0) r.flags |= kHkWasRejected;
      std::memcpy(r.box, c.ink, sizeof r.box);
      r.features = c.features;
      r.raw = c.raw;
    });
  }
  return k;
}

FLDFMT* list_chain(FLDFMT* field, int list) {
  switch (list) {
    case 0: return field;
    case 1: return field->reading;
    case 2: return field->postal;
    default: return nullptr;  // the chain at +152 is never set
  }
}

// The class table a CCB's raw candidates index, with its row count.
const CMP_CODETBL* ccb_table(CCB& c, uint32_t* rows) {
  TagenDicSet set;
  tagen_dic_select(c.kind, c.alt_selector, c.dic, &set);
  if (c.class_table == nullptr) c.class_table = set.class_table;
  *rows = c.class_table == set.class_table ? set.count : 0;
  return c.class_table;
}

// The raw candidates handed back, as far as they index the table.
void take_raw(CCB& c, const CCB_RAW& raw) {
  uint32_t rows = 0;
  ccb_table(c, &rows);
  const uint32_t n = std::min<uint32_t>(raw.count, 20);
  uint32_t kept = 0;
  while (kept < n && raw.cand[kept].row < rows) ++kept;
  std::memset(&c.raw, 0, sizeof c.raw);
  std::copy(raw.cand, raw.cand + kept, c.raw.cand);
  if (kept < 20) c.raw.cand[kept] = {kNoCandidateRow, 0.0f};
  c.raw.count = kept;
}

void rebuild_decided(CCB& c) {
  c.decided_count = static_cast<uint16_t>(tagen_cand_unique(&c));
  tagen_cand_sort(&c, c.raw.cand, c.raw.count);
}

void copy_back(HKANJI_DYNAMIC_BLOCK& block) {
  for (HKANJI_LIST& list : block.lists) {
    for (uint32_t i = 0; i < list.count; ++i) {
      HKANJI_CHAR& r = list.records[i];
      CCB& c = *r.ccb;
      if (!ccb_waiting(c) || (r.flags & kHkResults) == 0) continue;
      const auto low = static_cast<uint16_t>(r.codes & 0xFFFF);
      if ((r.flags & kHkSingle) != 0) {
        if (low != 0) {
          c.cut_work1 |= 0x0008;
          c.spare92 = low;
        }
        if ((r.flags & kHkMarked) != 0) c.cut_work1 |= 0x0100;
        continue;
      }
      if ((c.state & kCcbFeatures) == 0) continue;
      if ((r.flags & kHkMarked) != 0) c.cut_work1 |= 0x0100;
      take_raw(c, r.raw);
      c.cut_work1 |= 0x0008;
      c.state = static_cast<uint16_t>((c.state & 0x7FFC) | kCcbCompared);
      rebuild_decided(c);
      // A character left without a candidate cannot stand as read.
      if ((r.flags & kHkReject) != 0 || c.decided_count == 0) c.state |= kCcbRejected;
      if (low != 0) c.spare18 = low;
    }
  }
}

void set_boxes(CCB& c, const uint16_t (&box)[4]) {
  std::memcpy(c.cell, box, sizeof box);
  std::memcpy(c.ink, box, sizeof box);
}

}  // namespace

uint16_t kanji_fixed_code(const CCB& c) {
  if ((c.kind & 0xFC) != 0x90 || (c.char_flags & kCharFixed) == 0 || (c.state & kCcbRejected) != 0 ||
      c.decided_count == 0)
    return 0;
  return c.decided[0].code;
}

bool HKanjiDynamic::build(FLDFMT* field, DIC_LIST* dic, uint32_t mask) {
  release();
  error = 0;
  block = {};
  uint32_t categories = 0;
  for (FLDFMT* f = field; f != nullptr; f = f->next) each_ccb(*f, [&](CCB& c) { categories |= ccb_categories(c); });
  if ((categories & mask) == 0) return false;
  size_t counts[4];
  size_t total = 0;
  for (int l = 0; l < 4; ++l) total += counts[l] = chain_count(list_chain(field, l));
  if (counts[0] == 0) return false;
  const size_t bytes = total * sizeof(HKANJI_CHAR) + kHKanjiFixedBytes;
  memory = static_cast<uint8_t*>(work_alloc(bytes, false));
  if (memory == nullptr) {
    error = kNoMemoryDetail;
    return false;
  }
  std::memset(memory, 0, bytes);
  auto* records = reinterpret_cast<HKANJI_CHAR*>(memory);
  for (int l = 0; l < 4; ++l) {
    block.lists[l].records = counts[l] != 0 ? records : nullptr;
    block.lists[l].count = counts[l] != 0 ? fill_chain(list_chain(field, l), records) : 0;
    records += counts[l];
  }
  block.categories = categories;
  block.classread_word = field->classread_word;
  block.dic = dic;
  block.k3 = dic != nullptr ? dic->k3 : nullptr;
  block.titleread = titleread;
  block.restrict_word1 = field->restrict_word1;
  block.restrict_word2 = field->restrict_word2;
  block.work = records;
  block.work_size = kHKanjiWorkSize;
  block.trace = reinterpret_cast<uint8_t*>(records) + kHKanjiWorkSize;
  block.trace_size = kHKanjiTraceSize;
  chain = field;
  return true;
}

void hkanji_refill_others(HKANJI_DYNAMIC_BLOCK& block, FLDFMT* chain) {
  if (chain == nullptr) return;
  for (int l = 1; l < 4; ++l)
    if (block.lists[l].count != 0) fill_chain(list_chain(chain, l), block.lists[l].records);
}

void hkanji_record_reset(HKANJI_CHAR& r) { record_reset(r); }
const CMP_CODETBL* hkanji_class_table(CCB& c, uint32_t* rows) { return ccb_table(c, rows); }
void hkanji_rebuild_decided(CCB& c) { rebuild_decided(c); }

void HKanjiDynamic::take_back() { copy_back(block); }

void HKanjiDynamic::release() {
  if (memory != nullptr) work_release(memory);
  memory = nullptr;
}

// ---------------------------------------------------------------------------
// CLASSREAD
// ---------------------------------------------------------------------------

namespace {

// The characters of list 1 that CLASSREAD left open go to the classifier
// as one list.
void classify_open(HKANJI_DYNAMIC_BLOCK& block, const IMGDESC* image) {
  std::vector<CCB*> open;
  const HKANJI_LIST& l1 = block.lists[0];
  for (uint32_t i = 0; i < l1.count; ++i) {
    CCB* c = l1.records[i].ccb;
    if ((c->state & kCcbFeatures) != 0 && (c->state & (kCcbCompared | kCcbDecided)) == 0) {
      c->classread &= static_cast<uint16_t>(~kSelNotCompared);
      open.push_back(c);
    }
  }
  if (open.empty()) return;
  open.push_back(nullptr);
  if (tagen_ccb_list(open.data(), image) != 0)
    for (CCB* c : open)
      if (c != nullptr && (c->state & kCcbDecided) == 0) c->state |= kCcbRejected | kCcbDecided;
}

bool classread_field(const FLDFMT& f) { return fld_plain_kanji(f) && (f.options & kHaveClassread) != 0; }

}  // namespace

int pass_classread(FLDFMT** list, uint32_t packed) {
  ocr_log(7, kLogClassread, 0, 0);
  uint32_t last = 0;
  plat::Module slot = nullptr;
  // Bound with its stored parameter blocks read, so a changed setting
  // takes effect at this batch.
  const auto entry = reinterpret_cast<HKanjiDynamicFn>(classread_bind(&slot));
  if (entry != nullptr) {
    // TITLEREAD lives for the pass; without it the blocks carry handle 0.
    TitleReadLife title;
    HKanjiDynamic dyn;
    for (FLDFMT** p = list; *p != nullptr; ++p) {
      FLDFMT* f = *p;
      if (!classread_field(*f)) continue;
      DIC_LIST* dic = f->first_ccb != nullptr ? f->first_ccb->dic : nullptr;
      dyn.titleread = title.begin(dic);
      if (!dyn.build(f, dic, packed)) {
        if (dyn.error != 0) last = ocr_erset(kLogClassread, kFldNoMemory, static_cast<int32_t>(kFldNoMemory), 0, nullptr);
        continue;
      }
      const int32_t v = entry(&dyn.block);
      if (v == 0) {
        dyn.take_back();
      } else if (v != 1) {
        last = ocr_erset(kLogClassread, kRecogniserError | (static_cast<uint32_t>(v) & 0xFF), v, kHKanjiTraceSize,
                         dyn.block.trace);
      }
      classify_open(dyn.block, f->image);
      dyn.release();
    }
    title.end(kLogClassread, false);
  }
  if (slot != nullptr) Get_Dll_Function_Address(&slot, nullptr, nullptr);
  ocr_log(7, kLogClassread, 0x80, static_cast<int32_t>(last));
  return static_cast<int>(last);
}

// ---------------------------------------------------------------------------
// LOOSEHAND
// ---------------------------------------------------------------------------

namespace {

// The field's own image while LOOSEHAND reads it: cut out of the page and
// cleaned when the field asks for an image of its own, else the page.
// The descriptor, the corners and the CCB origins are put back after.
class FieldImage {
 public:
  FieldImage(FLDFMT* f) : f_(f), image_(f->image) {
    if (image_ == nullptr) return;
    saved_ = *image_;
    std::memcpy(corners_, f->corners, sizeof corners_);
  }
  ~FieldImage() { restore(); }
  FieldImage(const FieldImage&) = delete;
  FieldImage& operator=(const FieldImage&) = delete;

  void take() {
    if (image_ == nullptr) return;
    const bool own = (Vesk_Moji_Recog_Key & (kKeyAlwaysCut | kKeyCutAndClean)) != 0 || (f_->kind & 0x02) != 0 ||
                     (f_->mode_flags & 0x02) != 0 || (image_->flags & kPageBytes) != 0 ||
                     fld_prepixel_asks(*f_) != 0;
    if (own) {
      const uint32_t bytes = field_image_cut_size(*f_, image_, 0, 0);
      if (bytes != 0) bits_ = static_cast<uint16_t*>(work_alloc(bytes + 16, false));
      if (bits_ != nullptr && field_image_cut(image_, bits_) == 0) {
        if (fld_prepixel_asks(*f_) != 0) {
          const uint32_t xs = f_->noise_width * static_cast<uint32_t>(image_->x_resolution) / 254;
          const uint32_t ys = f_->noise_height * static_cast<uint32_t>(image_->y_resolution) / 254;
          fld_prepixel(*f_, image_->bits, image_->row_bytes, image_->width, image_->height, image_->x_resolution,
                       image_->y_resolution, xs, ys);
        }
        move(image_->cut_left, image_->cut_top);
        return;
      }
      if (bits_ != nullptr) work_release(bits_);
      bits_ = nullptr;
      *image_ = saved_;
    }
    image_->width = image_->page_width;
    image_->height = image_->page_height;
    image_->row_bytes = image_->page_row_bytes;
    image_->bits = const_cast<uint16_t*>(static_cast<const uint16_t*>(image_->page_bits));
  }

  void restore() {
    if (image_ == nullptr) return;
    if (dx_ != 0 || dy_ != 0) move(-dx_, -dy_);
    std::memcpy(f_->corners, corners_, sizeof corners_);
    *image_ = saved_;
    if (bits_ != nullptr) work_release(bits_);
    bits_ = nullptr;
  }

 private:
  void move(int dx, int dy) {
    for (FLDFMT_POINT& p : f_->corners) {
      p.x = static_cast<uint16_t>(std::max(0, p.x - dx));
      p.y = static_cast<uint16_t>(std::max(0, p.y - dy));
    }
    each_ccb(*f_, [&](CCB& c) {
      c.origin_x = static_cast<uint16_t>(c.origin_x - dx);
      c.origin_y = static_cast<uint16_t>(c.origin_y - dy);
    });
    dx_ += dx;
    dy_ += dy;
  }

  FLDFMT* f_;
  IMGDESC* image_;
  IMGDESC saved_{};
  FLDFMT_POINT corners_[4]{};
  uint16_t* bits_ = nullptr;
  int dx_ = 0, dy_ = 0;
};

// The free block of a chain: its lines and character references in one
// allocation with the work area and the trace buffer.
struct FreeBuild {
  HKANJI_FREE_BLOCK block{};
  uint8_t* memory = nullptr;
  ~FreeBuild() {
    if (memory != nullptr) work_release(memory);
  }
  bool build(FLDFMT* chain, HKanjiDynamic& dyn, HKanjiDynamicFn entry) {
    size_t fields = 0;
    for (FLDFMT* f = chain; f != nullptr; f = f->next) ++fields;
    const uint32_t refs = dyn.block.lists[0].count;
    const size_t bytes = fields * sizeof(HKANJI_LINE) + refs * sizeof(HKANJI_CHARREF) + kHKanjiFixedBytes;
    memory = static_cast<uint8_t*>(work_alloc(bytes, false));
    if (memory == nullptr) return false;
    std::memset(memory, 0, bytes);
    auto* lines = reinterpret_cast<HKANJI_LINE*>(memory);
    auto* charrefs = reinterpret_cast<HKANJI_CHARREF*>(lines + fields);
    uint32_t line_count = 0, k = 0;
    for (FLDFMT* f = chain; f != nullptr; f = f->next) {
      const uint32_t n = f->first_ccb != nullptr ? std::min<uint32_t>(f->positions, kFieldPositionLimit) : 0;
      if (n == 0) continue;
      HKANJI_LINE& line = lines[line_count++];
      for (int i = 0; i < 4; ++i) {
        line.corners[2 * i] = static_cast<int16_t>(f->corners[i].x);
        line.corners[2 * i + 1] = static_cast<int16_t>(f->corners[i].y);
      }
      if (const IMGDESC* image = f->image) {
        line.x_resolution = image->x_resolution;
        line.y_resolution = image->y_resolution;
        line.width = image->width;
        line.height = image->height;
        line.row_bytes = image->row_bytes;
        line.bits = image->bits;
      }
      line.overmark_group = fld_overmark(*f) ? f->overmark_group : 0;
      line.count = n;
      line.first = charrefs + k;
      line.field = f;
      for (uint32_t i = 0; i < n && k < refs; ++i, ++k) {
        HKANJI_CHAR& r = dyn.block.lists[0].records[k];
        charrefs[k].fixed_code = kanji_fixed_code(*r.ccb);
        charrefs[k].record = &r;
      }
    }
    uint8_t* tail = reinterpret_cast<uint8_t*>(charrefs + refs);
    block.dynamic_entry = entry;
    block.dynamic = &dyn.block;
    block.lines = lines;
    block.line_count = line_count;
    block.refs = charrefs;
    block.ref_count = k;
    block.first = chain;
    block.excluded = chain->excluded;
    block.work = tail;
    block.work_size = kHKanjiWorkSize;
    block.trace = tail + kHKanjiWorkSize;
    block.trace_size = kHKanjiTraceSize;
    return true;
  }
};

// What LOOSEHAND read stands as the field's reading only once every
// character it worked on is decided; the check that follows the pass
// rejects a whole field over one open character. A character it compared
// (through the comparison callback, or with the candidates the restricted
// recogniser handed back) is decided as the classifier decides its own:
// unique candidates, the reject test, the decided mark. A character it cut
// and measured but never compared has nothing to read and is rejected on
// its own. Fixed characters and positions holding no character are left
// as they are.
void decide_open(const HKANJI_DYNAMIC_BLOCK& block) {
  const HKANJI_LIST& l1 = block.lists[0];
  for (uint32_t i = 0; i < l1.count; ++i) {
    CCB& c = *l1.records[i].ccb;
    if ((c.char_flags & kCharFixed) != 0 || (c.image_state & (kPosBlank | kPosNominal)) != 0 ||
        (c.state & kCcbDecided) != 0)
      continue;
    if ((c.state & kCcbCompared) != 0) tagen_ccb_decide(&c);
    else c.state |= kCcbRejected | kCcbDecided;
  }
}

bool boxes_meet(const uint16_t* a, const uint16_t (&b)[4]) {
  return a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
}

}  // namespace

int loosehand_field_check(FLDFMT* f) {
  uint16_t box[4];
  field_box(*f, box);
  const IMGDESC* image = f->image;
  int limit_w = 0, limit_h = 0;
  if (image != nullptr) {
    limit_w = image->width != 0 ? image->width : image->page_width;
    limit_h = image->height != 0 ? image->height : image->page_height;
  }
  CCB* inside = nullptr;
  CCB* const first = f->first_ccb;
  const uint16_t n = first != nullptr ? std::min(f->positions, kFieldPositionLimit) : 0;
  for (uint16_t i = 0; i < n; ++i) {
    CCB& c = first[i];
    if ((c.image_state & (kPosBlank | kPosNominal)) != 0) continue;
    if ((c.state & kCcbDecided) == 0) {
      field_reject_boxes(f, 1);
      c.state |= kCcbError;
      return 0;
    }
    if ((c.state & 0x94) != 0x14) continue;
    const uint16_t* b = c.ink;
    const bool outside = b[2] == 0 || b[3] == 0 || !boxes_meet(b, box) || b[0] + b[2] > limit_w ||
                         b[1] + b[3] > limit_h;
    if (outside) {
      c.state |= kCcbRejected;
      c.image_state |= kPosNominal;
      set_boxes(c, box);
    } else if (inside == nullptr) {
      inside = &c;
    }
  }
  int count = 0;
  const CCB* good = nullptr;
  for (uint16_t i = 0; i < n; ++i) {
    CCB& c = first[i];
    if ((c.image_state & kPosNominal) != 0) continue;
    ++count;
    // Blank, rejected, or decided by code alone (no box of its own): each
    // takes the box of the last good character.
    const bool boxless = (c.cut_work1 & 0x0080) != 0 && ((c.state & 0x0080) != 0 || c.ink[2] == 0 || c.ink[3] == 0);
    if ((c.image_state & kPosBlank) != 0 || boxless) {
      const CCB* from = good != nullptr ? good : inside;
      uint16_t take[4];
      if (from != nullptr) std::memcpy(take, from->ink, sizeof take);
      else std::memcpy(take, box, sizeof take);
      set_boxes(c, take);
    } else if ((c.state & 0x94) == 0x14) {
      good = &c;
    }
  }
  return count;
}

int pass_free_pitch(FLDFMT** list, uint32_t packed) {
  ocr_log(7, kLogLoosehand, 0, 0);
  plat::Module free_slot = nullptr, dynamic_slot = nullptr;
  // Both bound with their stored parameter blocks read.
  const auto free_entry = reinterpret_cast<HKanjiFreeFn>(loosehand_bind(&free_slot));
  const auto dynamic_entry = reinterpret_cast<HKanjiDynamicFn>(classread_bind(&dynamic_slot));
  // TITLEREAD lives for the pass; without it the blocks carry handle 0.
  TitleReadLife title;
  for (FLDFMT** p = list; *p != nullptr; ++p) {
    FLDFMT* f = *p;
    if (!fld_free_pitch(*f)) continue;
    uint32_t error = 0;
    const void* trace = nullptr;
    uint32_t trace_size = 0;
    std::vector<uint8_t> trace_copy;
    if (free_entry != nullptr && dynamic_entry != nullptr) {
      for (FLDFMT* g = f; g != nullptr; g = g->next)
        each_ccb(*g, [](CCB& c) {
          if ((c.char_flags & kCharFixed) == 0) ccb_reset(c);
        });
      HKanjiDynamic dyn;
      DIC_LIST* dic = f->first_ccb != nullptr ? f->first_ccb->dic : nullptr;
      dyn.titleread = title.begin(dic);
      if (dyn.build(f, dic, packed)) {
        FieldImage image(f);
        image.take();
        FreeBuild fb;
        if (!fb.build(f, dyn, dynamic_entry)) {
          error = kNoMemoryDetail;
        } else {
          const int32_t v = free_entry(&fb.block);
          if (v == 0) {
            dyn.take_back();
            decide_open(dyn.block);
            continue;
          }
          error = kFreeError | (static_cast<uint32_t>(v) & 0xFF);
          trace_size = std::min<uint32_t>(fb.block.trace_size, kHKanjiTraceSize);
          trace_copy.assign(static_cast<const uint8_t*>(fb.block.trace),
                            static_cast<const uint8_t*>(fb.block.trace) + trace_size);
          trace = trace_copy.data();
        }
      } else {
        error = dyn.error;
      }
    }
    if (error != 0) ocr_erset(kLogLoosehand, kFldError | error, static_cast<int32_t>(kFldError | error), trace_size, trace);
    field_reject_boxes(f, -1);
  }
  title.end(kLogLoosehand, false);
  int kept = 0;
  for (FLDFMT** p = list; *p != nullptr; ++p)
    if (fld_free_pitch(**p) && loosehand_field_check(*p) > 0) ++kept;
  if (free_slot != nullptr) Get_Dll_Function_Address(&free_slot, nullptr, nullptr);
  if (dynamic_slot != nullptr) Get_Dll_Function_Address(&dynamic_slot, nullptr, nullptr);
  ocr_log(7, kLogLoosehand, 0x80, kept);
  return kept;
}

}  // namespace glyphcore
