// The control road of one free-pitch request: set-up, labelling, line
// extraction, the choice of road, the plain, name and address roads, and
// the clean-up that puts back what the caller handed over.
#include "recog/KanjiFP/ctl/control.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "Moji_Recog/src/classify.h"
#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/glyphcore.h"
#include "platform/bytes.h"
#include "recog/KanjiFP/ctl/reconstruct.h"
#include "recog/KanjiFP/ctl/rest.h"
#include "recog/KanjiFP/exs/exs.h"
#include "recog/KanjiFP/key/key.h"
#include "recog/KanjiFP/label/label.h"
#include "recog/KanjiFP/loosehand.h"
#include "recog/KanjiFP/seg/remake.h"
#include "recog/KanjiFP/word/word.h"

using namespace loosehand;

namespace {

constexpr float kFloatMax = std::numeric_limits<float>::max();
constexpr uint16_t kFeatureDimension = kKanjiFeatureDimension;
constexpr uint16_t kRawDimension = kKanjiRawDimension;
static_assert(kRawDimension == glyphcore::kBayesKanjiRaw && kFeatureDimension == glyphcore::kBayesKanjiMaxD,
              "the K1 shape the recogniser reads is the one the dictionary layer stores");
constexpr uint32_t kFeatureBytes = 480;
constexpr uint32_t kImageBytes = 512;
constexpr size_t kMostCandidates = 20;

const FreeEntries kGlyphcoreEntries{
    {regulate, get_ftr_hkanji, Vesk_MjRcg_HKanji_Compare, Vesk_MjRcg_HFreeKanji_Compare},
    {Vesk_KnjFree_Dynamic_Initial_All, Vesk_KnjFree_Dynamic_Initial, Vesk_KnjFree_Moji_DecisionExt,
     Vesk_KnjFree_Moji_Ftr, Vesk_KnjFree_Moji_Cmp, Vesk_KnjFree_Moji_Info}};

// A member whose projection the extractor reads as 392 raw values into 120
// outputs: any other header would have it read past its table.
bool fits_requests(const uint8_t* member) {
  // A null member fails, and both header words must match, so set_up refuses a K1 or F1 of any
  // other shape with result 1 before anything reads it.
  return member != nullptr && plat::get_le16(member + glyphcore::kDicHeadWord16) == kRawDimension &&
         plat::get_le16(member + glyphcore::kDicHeadDimension) == kFeatureDimension;
}

// Inclusive pixel bounds of a line or rectangle, as line_box and freeknj_covering_fld build them.
struct Box {
  int32_t left, top, right, bottom;
};
// Reads corners as TL, BL, TR, BR pairs: left is the smaller of the TL and BL x, top the smaller
// of the TL and TR y, right the larger of the TR and BR x, and bottom the larger of the BL and BR
// y; TL(10,5) BL(12,40) TR(90,3) BR(88,42) gives {10,3,90,42}.
Box line_box(const HKANJI_LINE& l) {
  const int16_t* c = l.corners;  // TL, BL, TR, BR
  return {std::min(c[0], c[2]), std::min(c[1], c[5]), std::max(c[4], c[6]), std::max(c[3], c[7])};
}

// ORs the category bits of every record of the line and skips null records; a line with no records
// gives 0.
uint32_t line_mask(const HKANJI_LINE& l) {
  uint32_t m = 0;
  for (uint32_t i = 0; i < l.count && l.first != nullptr; ++i)
    if (l.first[i].record != nullptr) m |= l.first[i].record->category;
  return m;
}

// A member of a printed mark group: the field's mark word, and its printed
// code.
bool mark_word(const HKANJI_LINE& l) { return l.field != nullptr && (l.field->char_flags & 0x0002) != 0; }
// Callers use only the first printed value, and mark_groups refuses a member whose pointer is null
// before reading it.
const uint16_t* printed_code(const HKANJI_LINE& l) { return l.field != nullptr ? l.field->ccb_values : nullptr; }
// The high 16 bits of the record's codes word; 0 when there is no record, which mark_groups takes
// as nothing to select.
uint16_t expected_code(const HKANJI_CHARREF& r) {
  return r.record != nullptr ? static_cast<uint16_t>(r.record->codes >> 16) : 0;
}

using Next = std::optional<int>;  // empty: go on; a value: stop with it

// Holds one request's state from set-up to clean-up: run drives the steps in order, and the
// destructor calls close(0), so the clean-up runs on whichever return path was taken; closed_
// keeps it from running twice, and run sets it on early failures, which have nothing to release.
class Road {
 public:
  Road(HKANJI_FREE_BLOCK* b, const FreeEntries& e, uint32_t option)
      : b_(b), cb_(e.callbacks), cls_(e.classifier), option_(option) {}
  ~Road() { close(0); }

  int run();

 private:
  // Steps.
  int set_up();
  Next regions();
  Next mark_groups();
  int close(int r);
  void postal_callback();
  // Logs the code and closes with r; close can still turn r into -1 when the label image cannot be
  // released, or turn 0 into 1 when sticky.
  int stop(uint32_t code, int r) {
    freeknj_log(&ring_, code);
    return close(r);
  }
  // Logs a fault that does not end the request; sticky_ makes a later result of 0 come back as 1.
  void note(uint32_t code) {
    freeknj_log(&ring_, code);
    sticky_ = true;
  }

  // Roads.
  int plain_road(int line, int x);
  int name_road();
  int address_road();

  // Shared pieces.
  HKANJI_STAGE stage(const void* param, const uint8_t* entry, const uint8_t* body) {
    // Bundles the line-set head, the step's own parameter, its dictionary entry and body, the
    // dictionary list and the log ring for the segmenter, key and word calls.
    return HKANJI_STAGE{head_, param, entry, body, dic_, &ring_};
  }
  int last_line() const { return head_->line_count; }
  // Lines of the line set are numbered from 1, so x0_of(1) is where the first line starts.
  int x0_of(int line) const { return head_->lines[line - 1].x0; }
  int x1_of(int line) const { return head_->lines[line - 1].x1; }
  // Segmentation and the alternatives of the stretch from (line, x) on:
  // empty to go on, 2 when there is nothing to read, or a stop's result.
  Next segment(uint16_t best, uint16_t kind, int line, int x);
  void free_alternatives();
  // A walking position over the request's records: region is the 1-based region of the line being
  // read, and counter is the next record within that line.
  struct Cursor {
    int region = -1;
    uint32_t counter = 0;
    int previous_line = -1;
    bool exhausted = false;  // a character found no record left
  };
  HKANJI_CHARREF* next_record(Cursor& c, const HKANJI_CANDCHAR& ch, bool store);
  bool features(const HKANJI_CANDCHAR& ch, HKANJI_CHARREF* ref);
  float score(HKANJI_CANDCHAR* list, bool name, Next& stop);
  int choose(bool name, Next& stop);
  Next final_call(HKANJI_CANDCHAR* list, bool postal);
  // Returns -1 when the block has no dynamic entry; score counts only 0 as success.
  int call_dynamic() { return b_->dynamic_entry != nullptr ? b_->dynamic_entry(dyn_) : -1; }
  void compare_into(HKANJI_CHARREF* ref, uint32_t mask);
  void set_category(HKANJI_CHARREF* ref, uint32_t value) {
    // The callback gets a copy, so whatever it writes through the pointer does not reach value.
    uint32_t v = value;
    cb_.info(nullptr, nullptr, nullptr, ref, &v);
  }
  uint16_t class_code(uint32_t row, bool sjis) const;
  int line_index_of(int set_line) const;  // the request's line of a line-set line

  // Address road pieces.
  Next commit_chars(int set_line, const uint16_t* codes, int n, int x0, int y0, int x1, int y1);
  Next commit_word(const HKANJI_WORD& w, const HKANJI_KEY* key, bool with_keys);
  Next walk_until(HKANJI_CANDCHAR* list, long last, int& start_line, int& start_x);
  void reset_undecided();
  void reset_from_progress();
  // The records decided after position `from`: how many, and the last of
  // them in `last` (-1 when none).
  long decided_after(long from, long& last) const;
  // Chooses among the stage's roads and makes the final call of the one
  // chosen (`winner`, -1 when none): empty to go on, or a stop's result.
  Next choose_final(bool postal, int& winner);
  // Frees the stage's alternatives and its best segmentation.
  void drop_best();
  Next rest_stage(int& start_line, int& start_x);

  HKANJI_FREE_BLOCK* b_;
  const FreeCallbacks& cb_;
  const SegClassifier& cls_;
  uint32_t option_;
  HKANJI_RING ring_{};
  uint8_t* work_ = nullptr;
  HKANJI_DYNAMIC_BLOCK* dyn_ = nullptr;
  DIC_LIST* dic_ = nullptr;
  // Read from K3 at set-up and 0 when there is none: t_ sets the floor of address scores, and p_
  // is the distance charged to name characters that have no result.
  float t_ = 0, p_ = 0;
  const uint8_t* seg_entry_ = nullptr;
  const uint8_t* key_entry_ = nullptr;
  const uint8_t* word_entry_ = nullptr;
  const uint8_t* k1_body_ = nullptr;
  const uint8_t* f1_body_ = nullptr;

  FREEKNJ_RECT cover_{};
  HKANJI_REGION* regions_ = nullptr;
  uint32_t region_count_ = 0;
  HKANJI_MARKGROUP* groups_ = nullptr;
  int32_t group_count_ = 0;
  HKANJI_LABEL* labels_ = nullptr;
  uint32_t* progress_ = nullptr;
  EXS_IMAGE image_{};
  EXS_FIELD field_{};
  EXS_PARAM param_{};

  // Held until the clean-up.
  bool closed_ = false;
  // How far run got, so that close frees only what was made: step7_ once the label image exists,
  // step10_ once extraction has begun.
  bool step7_ = false, step10_ = false;
  uint16_t* label_image_ = nullptr;
  HKANJI_STRSET* set_ = nullptr;
  HKANJI_STRHEAD* head_ = nullptr;
  // The record category masks, the dynamic categories and the lists[2] count taken at step 11;
  // close puts them back only when saved_ is set.
  uint32_t* saved_masks_ = nullptr;
  bool saved_ = false;
  uint32_t saved_flags_ = 0, saved_postal_ = 0;
  SEG_NBEST** best_ = nullptr;
  SEG_LATTICE** lattice_ = nullptr;
  // Up to three alternative segmentations, each a list hanging off next; choose stops at the first
  // empty one.
  HKANJI_CANDCHAR heads_[3]{};
  bool heads_live_ = false;
  HKANJI_RESTCHAR rest_{};
  HKANJI_LATNODE nodes_{};
  HKANJI_LATANSWER* answer_ = nullptr;
  bool sticky_ = false;
};

// ---------------------------------------------------------------------------
// Steps 1 to 11
// ---------------------------------------------------------------------------

int Road::set_up() {
  // Result -1 when the work area is refused, 1 for input the request cannot read, and 0 to go on;
  // run treats any other result as final and skips the clean-up.
  freeknj_log_init(b_->trace, static_cast<int32_t>(b_->trace_size), &ring_);
  if (freeknj_ctl_memory(b_->work, b_->work_size, b_->trace, b_->trace_size) != 0) {
    freeknj_log(&ring_, kFreeWorkArea);
    return -1;
  }
  work_ = static_cast<uint8_t*>(b_->work);
  dyn_ = b_->dynamic;
  dic_ = dyn_ != nullptr ? dyn_->dic : nullptr;
  // The dictionary list must exist and have bit 0 of its flags set; otherwise the failure is
  // logged as not open.
  if (dic_ == nullptr || (dic_->flags & 1) == 0) {
    freeknj_log(&ring_, kFreeNotOpen);
    return 1;
  }
  if (!fits_requests(dic_->k1)) {
    freeknj_log(&ring_, kFreeNoK1);
    return 1;
  }
  if (!fits_requests(dic_->f1)) {
    freeknj_log(&ring_, kFreeNoF1);
    return 1;
  }
  if (dic_->f4 == nullptr) {
    freeknj_log(&ring_, kFreeNoDirectory);
    return 1;
  }
  if (b_->line_count == 0 || b_->lines == nullptr) {
    freeknj_log(&ring_, kFreeNoLines);
    return 1;
  }
  if (b_->line_count > freeknj::kMaxLines) {
    freeknj_log(&ring_, kFreeTooManyLines);
    return 1;
  }
  // The dynamic block's K3 takes precedence over the dictionary's; with neither, t_ and p_ stay 0.
  const uint8_t* k3 = dyn_->k3 != nullptr ? dyn_->k3 : dic_->k3;
  if (k3 != nullptr)
    t_ = plat::get_le_f32(k3 + glyphcore::kK3FreeT),
    p_ = plat::get_le_f32(k3 + glyphcore::kK3FreeP);
  // Directory entries 2, 3 and 4 are used by segmentation, key search and word reading; entry 1 is
  // read at step 10 for the extraction parameters.
  seg_entry_ = freeknj_dic_find(dic_->f4, 2);
  key_entry_ = freeknj_dic_find(dic_->f4, 3);
  word_entry_ = freeknj_dic_find(dic_->f4, 4);
  k1_body_ = freeknj_dic_body(dic_->k1);
  f1_body_ = freeknj_dic_body(dic_->f1);
  // Tables sit at fixed offsets in the caller's work area, so nothing here is allocated or freed.
  regions_ = reinterpret_cast<HKANJI_REGION*>(work_ + freeknj::kRegionsAt);
  groups_ = reinterpret_cast<HKANJI_MARKGROUP*>(work_ + freeknj::kGroupsAt);
  labels_ = reinterpret_cast<HKANJI_LABEL*>(work_ + freeknj::kLabelsAt);
  progress_ = reinterpret_cast<uint32_t*>(work_ + freeknj::kProgressAt);
  return 0;
}

// Adds one region per line in line order, so region n (1-based) is line n-1, which next_record,
// rest_stage and line_index_of rely on; excluded rectangles follow as regions of kind
// kRegionExcluded.
Next Road::regions() {
  for (uint32_t i = 0; i < b_->line_count; ++i) {
    const HKANJI_LINE& l = b_->lines[i];
    HKANJI_REGION& r = regions_[region_count_++];
    const int16_t* c = l.corners;
    r = HKANJI_REGION{static_cast<uint16_t>(c[0]), static_cast<uint16_t>(c[1]), static_cast<uint16_t>(c[2]),
                      static_cast<uint16_t>(c[3]), static_cast<uint16_t>(c[4]), static_cast<uint16_t>(c[5]),
                      static_cast<uint16_t>(c[6]), static_cast<uint16_t>(c[7]), 0, 0};
    r.kind = freeknj_area_kind(&l);
    r.subkind = freeknj_area_subkind(&l, r.kind);
  }
  // The excluded list is a run of four-int rectangles ended by an end rectangle; a null list adds
  // none, and only the excluded ones are counted against kMaxRegions here.
  for (const int32_t* e = b_->excluded; e != nullptr; e += 4) {
    const FREEKNJ_RECT rect{e[0], e[1], e[2], e[3]};
    if (freeknj_rect_is_end(&rect)) break;
    if (region_count_ >= freeknj::kMaxRegions) {
      freeknj_log(&ring_, kFreeTooManyLines);
      return 1;
    }
    const auto l = static_cast<uint16_t>(rect.left), t = static_cast<uint16_t>(rect.top);
    const auto rr = static_cast<uint16_t>(rect.right), bb = static_cast<uint16_t>(rect.bottom);
    // Stored as corners in the same TL, BL, TR, BR order the line regions use.
    regions_[region_count_++] = HKANJI_REGION{l, t, l, bb, rr, t, rr, bb, kRegionExcluded, 0};
  }
  return std::nullopt;
}

// Consecutive lines sharing a non-zero overmark_group number form one group; a line with 0 ends
// the run, so the same number after a gap starts a new group; every member must be a mark word
// with a printed code and exactly one record, else result 1.
Next Road::mark_groups() {
  int previous = 0;
  bool flagged = false;
  for (uint32_t i = 0; i < b_->line_count; ++i) {
    const HKANJI_LINE& l = b_->lines[i];
    const int number = l.overmark_group;
    if (number == 0) {
      previous = 0;
      continue;
    }
    if (!mark_word(l) || printed_code(l) == nullptr || l.count != 1 || l.first == nullptr) {
      freeknj_log(&ring_, kFreeGroupMember);
      return 1;
    }
    if (number != previous) {
      if (group_count_ >= static_cast<int32_t>(freeknj::kMaxGroups)) {
        freeknj_log(&ring_, kFreeTooManyGroups);
        return 1;
      }
      HKANJI_MARKGROUP& g = groups_[group_count_++];
      g = HKANJI_MARKGROUP{};
      const Box box = line_box(l);
      g.left = static_cast<uint16_t>(box.left), g.top = static_cast<uint16_t>(box.top);
      g.right = static_cast<uint16_t>(box.right), g.bottom = static_cast<uint16_t>(box.bottom);
      previous = number;
      flagged = false;
    }
    // A group holds five codes at most; a sixth member is noted once per group and skipped, and
    // its box is not added.
    HKANJI_MARKGROUP& g = groups_[group_count_ - 1];
    int members = 0;
    while (members < 5 && g.codes[members] != 0) ++members;
    if (members == 5) {
      if (!flagged) note(kFreeGroupMembers);
      flagged = true;
      continue;
    }
    // The group's box grows to the union of its members' boxes.
    g.codes[members] = *printed_code(l);
    const Box box = line_box(l);
    g.left = static_cast<uint16_t>(std::min<int>(g.left, box.left));
    g.top = static_cast<uint16_t>(std::min<int>(g.top, box.top));
    g.right = static_cast<uint16_t>(std::max<int>(g.right, box.right));
    g.bottom = static_cast<uint16_t>(std::max<int>(g.bottom, box.bottom));
    // The last member with a non-zero expected code sets selected.
    if (const uint16_t e = expected_code(l.first[0])) g.selected = e;
  }
  return std::nullopt;
}

// Used when nothing on the page can be read: if the categories ask for address but not name and
// lists[2] is non-empty, the dynamic entry still runs once.
void Road::postal_callback() {
  if (dyn_ == nullptr) return;
  const uint32_t flags = dyn_->categories;
  if ((flags & kAddressBits) != 0 && (flags & kNameBits) == 0 && dyn_->lists[2].count != 0) call_dynamic();
}

// Frees in order the alternatives, the rest characters, the lattice nodes, the analyser answers
// and the segmentation results, then puts back the saved masks, categories and lists[2] count, and
// frees the saved masks and the line set; the label image goes last.
int Road::close(int r) {
  if (closed_) return r;
  closed_ = true;
  if (step10_) {
    free_alternatives();
    freeknj_image_destruct_rest(&rest_);
    rest_.next = nullptr;
    freeknj_lattice_free(&nodes_);
    nodes_.next = nullptr;
    if (answer_ != nullptr) freeknj_lang_freelist(&answer_, dyn_->titleread, &ring_);
    Seg_free_result(best_, lattice_);
    best_ = nullptr, lattice_ = nullptr;
    // Only a request that reached step 11 has anything saved to put back.
    if (saved_) {
      for (uint32_t i = 0; i < b_->ref_count; ++i)
        if (b_->refs[i].record != nullptr) b_->refs[i].record->category = saved_masks_[i];
      dyn_->categories = saved_flags_;
      dyn_->lists[2].count = saved_postal_;
    }
    freeknj_free(saved_masks_);
    saved_masks_ = nullptr;
    exs_free_strset(set_);
    set_ = nullptr;
  }
  if (step7_ && freeknj_vfree(label_image_) != 0) {
    freeknj_log(&ring_, kFreeRelease);
    return -1;
  }
  if (r == 0 && sticky_) return 1;
  return r;
}

int Road::run() {
  if (b_ == nullptr) return -1;
  if (const int r = set_up(); r != 0) {
    closed_ = true;
    return r;
  }
  if (const Next r = regions()) {
    closed_ = true;
    return *r;
  }
  if (const Next r = mark_groups()) {
    closed_ = true;
    return *r;
  }
  // Step 6: the covering rectangle, which labelling reads of the first
  // line's page image; a window outside that image is refused with it.
  if (freeknj_covering_fld(b_->lines, b_->line_count, &cover_) != 0 || cover_.left < 0 || cover_.top < 0 ||
      b_->lines[0].bits == nullptr ||
      (b_->lines[0].width != 0 && cover_.right >= b_->lines[0].width) ||
      (b_->lines[0].height != 0 && cover_.bottom >= b_->lines[0].height) ||
      static_cast<int64_t>(b_->lines[0].row_bytes) * 8 <= cover_.right) {
    freeknj_log(&ring_, kFreeCovering);
    closed_ = true;
    return 1;
  }
  // Step 7.
  const uint64_t width = static_cast<uint64_t>(cover_.right - cover_.left) + 1;
  const uint64_t height = static_cast<uint64_t>(cover_.bottom - cover_.top) + 1;
  label_image_ = static_cast<uint16_t*>(freeknj_valloc(width * height * sizeof(uint16_t)));
  if (label_image_ == nullptr) {
    freeknj_log(&ring_, kFreeMemory);
    closed_ = true;
    return -1;
  }
  step7_ = true;
  // Step 8.
  HKANJI_LABELREQ q{};
  q.image = static_cast<const uint8_t*>(b_->lines[0].bits);
  q.row_words = b_->lines[0].row_bytes / 2u;
  q.labels = label_image_;
  q.scratch = work_ + freeknj::kScratchAt;
  q.scratch_size = freeknj::kScratchSize;
  q.left = static_cast<uint16_t>(cover_.left), q.top = static_cast<uint16_t>(cover_.top);
  q.width = static_cast<uint16_t>(width), q.height = static_cast<uint16_t>(height);
  q.maximum = static_cast<uint16_t>(freeknj::kMaxLabels);
  q.table = labels_;
  const int n = freeknj_label(&q);
  if (n < 0) return stop(kFreeLabelling, 1);
  // No ink at all is not a failure: the postal call is still made and the result is 0, or 1 when
  // sticky.
  if (n == 0) {
    postal_callback();
    return stop(kFreeNoInk, 0);
  }
  // Step 9.
  for (int k = 0; k < n; ++k) {
    HKANJI_LABEL& l = labels_[k];
    if (l.x0 < cover_.left || l.y0 < cover_.top) return stop(kFreeLabelOutside, 1);
    l.x0 = static_cast<uint16_t>(l.x0 - cover_.left), l.x1 = static_cast<uint16_t>(l.x1 - cover_.left);
    l.y0 = static_cast<uint16_t>(l.y0 - cover_.top), l.y1 = static_cast<uint16_t>(l.y1 - cover_.top);
  }
  // Step 10.
  step10_ = true;
  exs_param_read(freeknj_dic_find(dic_->f4, 1), &param_);
  image_ = EXS_IMAGE{label_image_, static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                     b_->lines[0].x_resolution, b_->lines[0].y_resolution};
  field_ = EXS_FIELD{static_cast<uint16_t>(cover_.left), static_cast<uint16_t>(cover_.top), &image_,
                     static_cast<uint32_t>(n), labels_, region_count_, regions_, group_count_, groups_};
  EXS_REQUEST request{1, &field_, nullptr, &param_, &ring_};
  const int x = Seg_remake_main(&request);
  set_ = request.result;
  if (x < 0) return stop(kFreeExtraction, 1);
  // Only the first head of the line set is read.
  head_ = set_ != nullptr ? set_->heads[0] : nullptr;
  if (x == 0 || head_ == nullptr || head_->line_count == 0) {
    postal_callback();
    return stop(kFreeNoText, 0);
  }
  // Step 11.
  saved_masks_ = static_cast<uint32_t*>(freeknj_malloc(sizeof(uint32_t) * std::max<uint32_t>(b_->ref_count, 1)));
  if (saved_masks_ == nullptr) return stop(kFreeMemory, -1);
  for (uint32_t i = 0; i < b_->ref_count; ++i)
    saved_masks_[i] = b_->refs[i].record != nullptr ? b_->refs[i].record->category : 0;
  saved_flags_ = dyn_->categories;
  saved_postal_ = dyn_->lists[2].count;
  saved_ = true;
  // Steps 12 and 13.
  const uint32_t flags = dyn_->categories;
  const bool name = (flags & kNameBits) != 0, address = (flags & kAddressBits) != 0;
  if (name && !address) return name_road();
  if (address && !name) return address_road();
  return plain_road(1, x0_of(1));
}

// ---------------------------------------------------------------------------
// Shared pieces
// ---------------------------------------------------------------------------

uint16_t Road::class_code(uint32_t row, bool sjis) const {
  // Reads a row of the K2 code table; a missing table or a row out of range gives 0, which callers
  // take as no code.
  if (dic_ == nullptr || dic_->k2 == nullptr || row >= dic_->k2_count) return 0;
  const CMP_CODETBL& t = reinterpret_cast<const CMP_CODETBL*>(dic_->k2)[row];
  return sjis ? t.sjis : t.jis;
}

// Maps a line-set line to the request's line through its region number; anything out of range
// gives -1.
int Road::line_index_of(int set_line) const {
  if (set_line < 1 || set_line > head_->line_count) return -1;
  const int region = head_->lines[set_line - 1].region;
  return region >= 1 && region <= static_cast<int>(b_->line_count) ? region - 1 : -1;
}

// heads_live_ keeps the destructor from running twice on the same heads, and clearing next leaves
// choose nothing to score.
void Road::free_alternatives() {
  if (heads_live_) freeknj_image_destruct(heads_);
  heads_live_ = false;
  for (auto& h : heads_) h.next = nullptr;
}

// Asks for `best` segmentations of the given kind from (line, x) to the end of the last line;
// best_ is kept until drop_best, plain_road or close frees it, and a result of 2 comes back
// without a stop so the caller can still end with close(0) or the postal call.
Next Road::segment(uint16_t best, uint16_t kind, int line, int x) {
  HKANJI_SEGPARAM sp{best, kind, static_cast<uint16_t>(line), static_cast<int16_t>(x),
                     static_cast<uint16_t>(last_line()), static_cast<int16_t>(x1_of(last_line()))};
  HKANJI_STAGE s = stage(&sp, seg_entry_, k1_body_);
  best_ = Seg_multi_segment(&s);
  if (best_ == nullptr) return stop(kFreeSegmentation, 1);
  heads_live_ = true;
  const int r = freeknj_image_reconstruct(b_, &s, best_, heads_);
  if (r == 2) return 2;  // nothing to read: the caller decides
  if (r != 0) return stop(kFreeCombination, r);
  return std::nullopt;
}

// When a walk enters a new region its counter resumes at that line's progress_, so it continues
// after records already written; store writes the counter back, while scoring walks leave
// progress_ alone. With progress_[0] at 2, the first character of region 1 gets l.first[2] and the
// counter becomes 3.
HKANJI_CHARREF* Road::next_record(Cursor& c, const HKANJI_CANDCHAR& ch, bool store) {
  const int li = ch.region >= 1 && ch.region <= b_->line_count ? ch.region - 1 : -1;
  if (li < 0) {
    freeknj_log(&ring_, kFreeLineExhausted);
    c.exhausted = true;
    if (store) sticky_ = true;
    return nullptr;
  }
  if (ch.region != c.region) c.region = ch.region, c.counter = progress_[li];
  const HKANJI_REGION& r = regions_[li];
  // In a region of kind 3 and subkind 1, one record is skipped at a break mark when the set has a
  // single line, or otherwise when a character moves on to a new set line after the first.
  if (r.kind == 3 && r.subkind == 1) {
    const bool skip = head_->line_count == 1 ? ch.break_mark != 0
                                             : (ch.line > 1 && static_cast<int>(ch.line) != c.previous_line);
    if (skip) ++c.counter;
  }
  c.previous_line = ch.line;
  const HKANJI_LINE& l = b_->lines[li];
  if (c.counter >= l.count) {
    // A walk that writes the records makes the request's result 1; an
    // alternative being scored only loses (see score).
    freeknj_log(&ring_, kFreeLineExhausted);
    c.exhausted = true;
    if (store) {
      sticky_ = true;
      progress_[li] = c.counter;
    }
    return nullptr;
  }
  HKANJI_CHARREF* ref = &l.first[c.counter++];
  if (store) progress_[li] = c.counter;
  return ref;
}

// The request is in page coordinates: the character's box offset by the covering rectangle's left
// and top, with inclusive widths x1-x0+1.
bool Road::features(const HKANJI_CANDCHAR& ch, HKANJI_CHARREF* ref) {
  const HKANJI_FTR_REQ q{ch.image.source,
                         static_cast<uint32_t>(ch.image.row_bytes),
                         0,
                         0,
                         ch.image.width,
                         ch.image.height,
                         static_cast<uint16_t>(cover_.left + ch.x0),
                         static_cast<uint16_t>(cover_.top + ch.y0),
                         static_cast<uint16_t>(ch.x1 - ch.x0 + 1),
                         static_cast<uint16_t>(ch.y1 - ch.y0 + 1),
                         ref};
  return cb_.ftr(q) != 0;
}

// Walks the alternative without storing, extracts features for each record it reaches, runs the
// dynamic entry once, then scores the records of lists[0] that have results; afterwards it resets
// the records, all of them for names and each line from its progress on for addresses, so the next
// alternative starts from the same state.
float Road::score(HKANJI_CANDCHAR* list, bool name, Next& stopped) {
  Cursor c;
  uint32_t characters = 0;
  for (HKANJI_CANDCHAR* ch = list; ch != nullptr; ch = ch->next) {
    ++characters;
    HKANJI_CHARREF* ref = next_record(c, *ch, false);
    if (ref == nullptr) continue;
    if (!features(*ch, ref)) {
      stopped = stop(kFreeFeatures, 1);
      return kFloatMax;
    }
  }
  float result = kFloatMax;
  if (call_dynamic() == 0) {
    std::vector<float> distances;
    const HKANJI_LIST& own = dyn_->lists[0];
    for (uint32_t i = 0; i < own.count; ++i) {
      HKANJI_CHAR& r = own.records[i];
      if ((r.flags & kHkResults) == 0 || r.raw.count == 0) continue;
      if (!name) {
        distances.push_back(r.raw.cand[0].distance);
        continue;
      }
      // For names each record is compared again against only the code of its own first candidate,
      // and that distance is used, or p_ when nothing matches.
      const uint16_t list_codes[2] = {class_code(r.raw.cand[0].row, false), 0};
      CCB_CAND out[2]{};
      const uint32_t n = r.features != nullptr
                             ? cls_.compare(reinterpret_cast<const float*>(r.features), list_codes, dic_, 1, out, 0)
                             : 0;
      distances.push_back(n >= 1 ? out[0].distance : p_);
    }
    const auto d = static_cast<uint32_t>(distances.size());
    // characters counts every character walked, including those with no record, so name_score
    // charges p_ for each of them.
    result = name ? name_score(distances.data(), d, characters, p_) : address_score(distances.data(), d, t_);
  }
  // An alternative with more characters than the lines have records could
  // not be written back whole: it does not win, and a winner without that
  // fault reads the field.
  if (c.exhausted) result = kFloatMax;
  if (name) {
    cb_.initial_all(b_);
  } else {
    for (uint32_t i = 0; i < b_->line_count; ++i)
      cb_.initial(&b_->lines[i], static_cast<int>(progress_[i]) + 1, static_cast<int>(b_->lines[i].count));
  }
  return result;
}

// Scores up to three alternatives in order and returns the one with the lowest score, or -1 when
// there are none or all score kFloatMax; a feature failure returns -1 with stopped set.
int Road::choose(bool name, Next& stopped) {
  float scores[3] = {kFloatMax, kFloatMax, kFloatMax};
  int n = 0;
  for (; n < 3 && heads_[n].next != nullptr; ++n) {
    scores[n] = score(heads_[n].next, name, stopped);
    if (stopped) return -1;
  }
  return best_alternative(scores, n);
}

// Walks the winner again to extract its features and runs the dynamic entry once; on the postal
// road the saved lists[2] count is put back for just this call and then set to 0 again.
Next Road::final_call(HKANJI_CANDCHAR* list, bool postal) {
  Cursor c;
  for (HKANJI_CANDCHAR* ch = list; ch != nullptr; ch = ch->next) {
    HKANJI_CHARREF* ref = next_record(c, *ch, false);
    if (ref != nullptr && !features(*ch, ref)) return stop(kFreeFeatures, 1);
  }
  if (postal) dyn_->lists[2].count = saved_postal_;
  call_dynamic();
  if (postal) dyn_->lists[2].count = 0;
  return std::nullopt;
}

// Classifies the record's features under mask, keeps at most 20 candidates and converts their rows
// to JIS codes, stopping at the first row with no code; the list is ended with 0 before it goes to
// the cmp callback.
void Road::compare_into(HKANJI_CHARREF* ref, uint32_t mask) {
  HKANJI_CHAR* r = ref->record;
  if (r == nullptr || r->features == nullptr) return;
  const uint32_t n = cls_.compare(reinterpret_cast<const float*>(r->features), nullptr, dic_,
                                  static_cast<uint32_t>(kMostCandidates), r->raw.cand, mask);
  r->raw.count = std::min<uint32_t>(n, kMostCandidates);
  uint16_t codes[kMostCandidates + 1]{};
  size_t k = 0;
  for (; k < r->raw.count; ++k) {
    const uint16_t code = class_code(r->raw.cand[k].row, false);
    if (code == 0) break;
    codes[k] = code;
  }
  codes[k] = 0;
  cb_.cmp(ref, codes);
}

// ---------------------------------------------------------------------------
// The plain and name roads
// ---------------------------------------------------------------------------

int Road::plain_road(int line, int x) {
  free_alternatives();
  Seg_free_result(best_, lattice_);
  best_ = nullptr, lattice_ = nullptr;
  if (const Next r = segment(1, 1, line, x)) return *r == 2 ? close(0) : *r;
  if (heads_[0].next == nullptr) return stop(kFreeEmptyBest, 1);
  Cursor c;
  for (HKANJI_CANDCHAR* ch = heads_[0].next; ch != nullptr; ch = ch->next) {
    HKANJI_CHARREF* ref = next_record(c, *ch, true);
    if (ref == nullptr) continue;
    if (!features(*ch, ref)) return stop(kFreeFeatures, 1);
    compare_into(ref, ref->record != nullptr ? ref->record->category : 0);
  }
  return close(0);
}

// Scores three kind-2 alternatives, sends the winner through the dynamic entry, then compares
// every record still without a result under the name bits, and flags marked ones as having
// results; with no winner it falls back to the plain road from the start.
int Road::name_road() {
  if (const Next r = segment(3, 2, 1, x0_of(1))) return *r == 2 ? close(0) : *r;
  Next stopped;
  const int winner = choose(true, stopped);
  if (stopped) return *stopped;
  if (winner < 0) return plain_road(1, x0_of(1));
  if (const Next r = final_call(heads_[winner].next, false)) return *r;
  for (uint32_t i = 0; i < b_->ref_count; ++i) {
    HKANJI_CHARREF* ref = &b_->refs[i];
    HKANJI_CHAR* r = ref->record;
    if (r == nullptr || r->features == nullptr || (r->flags & kHkResults) != 0) continue;
    compare_into(ref, r->category & kNameBits);
    if ((r->flags & kHkMarked) != 0) r->flags |= kHkResults;
  }
  return close(0);
}

// ---------------------------------------------------------------------------
// The address road
// ---------------------------------------------------------------------------

Next Road::commit_chars(int set_line, const uint16_t* codes, int n, int x0, int y0, int x1, int y1) {
  const int li = line_index_of(set_line);
  if (li < 0) {
    note(kFreeLineExhausted);
    return std::nullopt;
  }
  HKANJI_LINE& l = b_->lines[li];
  for (int k = 0; k < n; ++k) {
    if (progress_[li] >= l.count) {
      note(kFreeLineExhausted);
      return std::nullopt;
    }
    HKANJI_CHARREF* ref = &l.first[progress_[li]];
    const PartColumn column = word_part_column(x0, x1, n, k);
    const int width = column.width;
    const auto px = static_cast<uint16_t>(cover_.left + column.x);
    const auto py = static_cast<uint16_t>(cover_.top + y0);
    const auto pw = static_cast<uint16_t>(width), ph = static_cast<uint16_t>(y1 - y0 + 1);
    const HKANJI_FTR_REQ q{b_->lines[0].bits, b_->lines[0].row_bytes, px, py, pw, ph, px, py, pw, ph, ref};
    if (cb_.ftr(q) == 0) return stop(kFreeFeatures, 1);
    uint8_t image[kImageBytes]{};
    uint8_t feature[kFeatureBytes]{};
    if (ref->record != nullptr && ref->record->ccb != nullptr)
      std::memcpy(image, ref->record->ccb->image, kImageBytes);
    if (ref->record != nullptr && ref->record->features != nullptr)
      std::memcpy(feature, ref->record->features, kFeatureBytes);
    const uint16_t code = codes[k], zero = 0;
    if (cb_.decision_ext(ref, px, py, pw, ph, 1, &code, &zero, kFeatureBytes, feature, kImageBytes, image) == 0)
      return stop(kFreeDecision, 1);
    ++progress_[li];
  }
  return std::nullopt;
}

// Each of at most four parts writes up to six codes, ending at a zero, to the key part's line;
// with keys it then writes the key's mark, which is the word's mark when that is non-zero and
// otherwise the key's code. A part with no codes stops with 1, and without a key the line is 0,
// which commit_chars only notes.
Next Road::commit_word(const HKANJI_WORD& w, const HKANJI_KEY* key, bool with_keys) {
  for (int j = 0; j < w.parts && j < 4; ++j) {
    int n = 0;
    while (n < 6 && w.codes[j][n] != 0) ++n;
    if (n == 0) return stop(kFreeWordCodes, 1);
    const int set_line = key != nullptr ? key->part[j].line : 0;
    if (const Next r = commit_chars(set_line, w.codes[j], n, w.x0[j], w.y0[j], w.x1[j], w.y1[j])) return r;
    if (with_keys && key != nullptr) {
      const HKANJI_KEYPART& kp = key->part[j];
      const uint16_t code = w.marks[j] != 0 && w.marks[j] != kp.code ? w.marks[j] : kp.code;
      if (const Next r = commit_chars(kp.line, &code, 1, kp.x0, kp.y0, kp.x1, kp.y1)) return r;
    }
  }
  return std::nullopt;
}

// The highest record written so far, as a position in the request's array.
long last_written(const HKANJI_FREE_BLOCK* b, const uint32_t* progress) {
  long last = -1;
  for (uint32_t i = 0; i < b->line_count; ++i)
    if (progress[i] != 0) last = std::max<long>(last, b->lines[i].first + progress[i] - 1 - b->refs);
  return last;
}

// Reinitialises, one record at a time by its 1-based index, each record that has no result,
// leaving decided records as they are.
void Road::reset_undecided() {
  for (uint32_t i = 0; i < b_->line_count; ++i) {
    HKANJI_LINE& l = b_->lines[i];
    for (uint32_t k = 0; k < l.count; ++k)
      if (l.first[k].record != nullptr && (l.first[k].record->flags & kHkResults) == 0)
        cb_.initial(&l, static_cast<int>(k) + 1, 1);
  }
}

void Road::reset_from_progress() {
  for (uint32_t i = 0; i < b_->line_count; ++i)
    cb_.initial(&b_->lines[i], static_cast<int>(progress_[i]) + 1, static_cast<int>(b_->lines[i].count));
}

long Road::decided_after(long from, long& last) const {
  long decided = 0;
  last = -1;
  for (long i = from + 1; i < static_cast<long>(b_->ref_count); ++i)
    if (b_->refs[i].record != nullptr && (b_->refs[i].record->flags & kHkResults) != 0) ++decided, last = i;
  return decided;
}

Next Road::choose_final(bool postal, int& winner) {
  Next stopped;
  winner = choose(false, stopped);
  if (stopped) return stopped;
  if (winner >= 0) {
    if (const Next r = final_call(heads_[winner].next, postal)) return r;
  }
  return std::nullopt;
}

// Leaves lattice_ alone; only the rest stage makes one.
void Road::drop_best() {
  free_alternatives();
  Seg_free_result(best_, nullptr);
  best_ = nullptr;
}

// Walks the winner storing progress; records with no candidates get features and a compare against
// an empty code list. The start moves past each character, and the walk ends once it reaches
// record position `last`, so the next stage begins right after the last decided record.
Next Road::walk_until(HKANJI_CANDCHAR* list, long last, int& start_line, int& start_x) {
  Cursor c;
  for (HKANJI_CANDCHAR* ch = list; ch != nullptr; ch = ch->next) {
    HKANJI_CHARREF* ref = next_record(c, *ch, true);
    if (ref == nullptr) continue;
    if (ref->record != nullptr && ref->record->raw.count == 0) {
      if (!features(*ch, ref)) return stop(kFreeFeatures, 1);
      static const uint16_t kAll[1] = {0};
      cb_.cmp(ref, kAll);
    }
    start_line = ch->line, start_x = ch->x1 + 1;
    if (ref - b_->refs >= last) break;
  }
  return std::nullopt;
}

// Segments the rest as a lattice from the start to the end of the last line, builds the rest
// characters and lattice nodes, and runs the language analyser; an analyser failure is only noted.
// Each answer node is matched by start and end to a rest character and written to the next record
// of that character's line.
Next Road::rest_stage(int& start_line, int& start_x) {
  HKANJI_SEGPARAM sp{1, 5, static_cast<uint16_t>(start_line), static_cast<int16_t>(start_x),
                     static_cast<uint16_t>(last_line()), static_cast<int16_t>(x1_of(last_line()))};
  HKANJI_STAGE s = stage(&sp, seg_entry_, k1_body_);
  lattice_ = Seg_multi_segment_lattice(&s);
  if (lattice_ == nullptr) return stop(kFreeRestSegmentation, 1);
  const int r = freeknj_image_reconstruct_rest(b_, &s, lattice_, &rest_);
  if (r == 2) return close(0);
  if (r != 0) return stop(kFreeRestRecords, r);
  if (freeknj_lattice_make(rest_.next, &nodes_, &ring_) != 0) return stop(kFreeLattice, 1);
  const int a = freeknj_lang_analyse(nodes_.next, &answer_, dyn_->titleread, &ring_);
  if (a != 0) {
    note(kFreeAnalyser | static_cast<uint32_t>(a));
    return std::nullopt;
  }
  const HKANJI_RESTCHAR* matched = nullptr;
  for (const HKANJI_LATANSWER* e = answer_; e != nullptr; e = e->next) {
    for (int k = 0; k < e->count && k < static_cast<int>(kLatAnswerNodes); ++k) {
      const HKANJI_LATNODE* node = nodes_.next;
      for (int m = 0; node != nullptr && m < e->nodes[k]; ++m) node = node->next;
      if (node == nullptr) continue;
      const HKANJI_RESTCHAR* rc = rest_.next;
      while (rc != nullptr && (rc->lattice == nullptr || rc->lattice->start != node->start ||
                               rc->lattice->end != node->end))
        rc = rc->next;
      if (rc == nullptr) continue;
      const int li = rc->region >= 1 && rc->region <= b_->line_count ? rc->region - 1 : -1;
      if (li < 0 || progress_[li] >= b_->lines[li].count) {
        note(kFreeLineExhausted);
        continue;
      }
      HKANJI_CHARREF* ref = &b_->lines[li].first[progress_[li]++];
      const uint32_t count = std::min<uint32_t>(rc->count, kRestCandidates);
      float d[kRestCandidateRoom];
      for (uint32_t i = 0; i < count; ++i) d[i] = rc->candidates[i].distance;
      // A negative first distance shifts all distances so the first becomes 1 and the gaps stay
      // the same: {-3, 2} becomes {1, 6}.
      if (count != 0 && d[0] < 0) {
        for (uint32_t i = 1; i < count; ++i) d[i] = d[i] - d[0] + 1.0f;
        d[0] = 1.0f;
      }
      uint16_t codes[kRestCandidateRoom]{}, scores[kRestCandidateRoom]{};
      // A node rank from 1 to count chooses the candidate that goes first; any other rank puts
      // candidate 0 first, and the rest follow in order.
      const uint32_t chosen = node->rank >= 1 && node->rank <= count ? node->rank - 1u : 0u;
      uint32_t n = 0;
      auto put = [&](uint32_t i) {
        const CMP_CODETBL* row = rc->candidates[i].row;
        codes[n] = row != nullptr ? row->jis : 0;
        scores[n++] = static_cast<uint16_t>(std::clamp(d[i], 0.0f, 65535.0f));
      };
      if (count != 0) put(chosen);
      for (uint32_t i = 0; i < count; ++i)
        if (i != chosen) put(i);
      const auto px = static_cast<uint16_t>(cover_.left + rc->x0), py = static_cast<uint16_t>(cover_.top + rc->y0);
      if (cb_.decision_ext(ref, px, py, static_cast<uint16_t>(rc->x1 - rc->x0 + 1),
                           static_cast<uint16_t>(rc->y1 - rc->y0 + 1), n, codes, scores, rc->feature_size,
                           rc->feature.output, kImageBytes, rc->image.work) == 0) {
        return stop(kFreeDecision, 1);
      }
      matched = rc;
    }
  }
  // Kept because freeing the list sets answer_ to null; the start moves only when there were
  // answers and one of them matched.
  const HKANJI_LATANSWER* had = answer_;
  if (answer_ != nullptr) {
    const int f = freeknj_lang_freelist(&answer_, dyn_->titleread, &ring_);
    answer_ = nullptr;
    if (f != 0) return stop(kFreeAnalyser | static_cast<uint32_t>(f), 1);
  }
  if (had != nullptr && matched != nullptr) start_line = matched->line, start_x = matched->x1 + 1;
  freeknj_lattice_free(&nodes_);
  nodes_.next = nullptr;
  freeknj_image_destruct_rest(&rest_);
  rest_.next = nullptr;
  Seg_free_result(nullptr, lattice_);
  lattice_ = nullptr;
  return std::nullopt;
}

// Starts by emptying lists[2] and marking the categories and every record with the main stage;
// later stages add or drop the block and rest bits before the remaining text goes through the rest
// analyser and the plain road.
int Road::address_road() {
  dyn_->lists[2].count = 0;
  dyn_->categories = kStageMain;
  for (uint32_t i = 0; i < b_->ref_count; ++i) set_category(&b_->refs[i], kStageMain);
  long committed = -1;
  auto* words = reinterpret_cast<HKANJI_WORD*>(work_ + freeknj::kWordsAt);
  auto* keys = reinterpret_cast<HKANJI_KEY*>(work_ + freeknj::kKeysAt);
  // The word templates sit at an offset read from the F1 header.
  const uint8_t* templates = dic_->f1 + plat::get_le32(dic_->f1 + glyphcore::kDicHeadTemplates);
  auto word_param = [&](int first, int x0, int last, int x1, const uint16_t* previous) {
    HKANJI_WORDPARAM wp{};
    wp.option = option_;
    wp.first_line = static_cast<uint16_t>(first), wp.start_x = static_cast<int16_t>(x0);
    wp.last_line = static_cast<uint16_t>(last), wp.end_x = static_cast<int16_t>(x1);
    for (int i = 0; previous != nullptr && i < 4; ++i) wp.previous[i] = previous[i];
    wp.templates = templates;
    wp.scratch = work_ + freeknj::kWordScratchAt;
    wp.scratch_size = freeknj::kWordScratchSize;
    return wp;
  };
  int start_line = 1, start_x = x0_of(1);
  // Key search runs when there are no groups, or later when a single group selected one of four
  // given codes.
  bool skip_main = false, key_search = head_->group_count == 0;
  uint16_t previous_id = 0;
  // Step 1: the printed mark groups, each read as one word in front of its
  // marks.
  if (head_->group_count > 0) {
    int last_p = 0, next_line = 1;
    for (int g = 0; g < head_->group_count; ++g) {
      const int p = head_->positions[g];
      if (p != last_p + 1) {
        next_line = last_p + 1;
        if (p == 0 || p <= last_p) skip_main = true;
        break;
      }
      HKANJI_MARKGROUP& group = head_->groups[g];
      const uint16_t* codes = group.codes;
      const HKANJI_WORDPARAM wp = word_param(p, x0_of(p), p, x1_of(p), g == 0 ? nullptr : words[g - 1].ids);
      HKANJI_STAGE ws = stage(&wp, word_entry_, f1_body_);
      // A word result below 0 is noted and ends the loop; 0 commits its first part; anything else
      // searches for key characters and reads the word again, bounded by the first key's left
      // edge.
      int r = Kf_wordrcg(&ws, codes, &words[g]);
      last_p = p;
      next_line = p + 1;
      if (r < 0) {
        note(kFreeWord);
        break;
      }
      if (r == 0) {
        int n = 0;
        while (n < 6 && words[g].codes[0][n] != 0) ++n;
        if (n == 0) return stop(kFreeWordCodes, 1);
        if (const Next s = commit_chars(p, words[g].codes[0], n, words[g].x0[0], words[g].y0[0], words[g].x1[0],
                                        words[g].y1[0]))
          return *s;
        group.selected = words[g].marks[0];
        continue;
      }
      const HKANJI_KEYPARAM kp{option_, static_cast<uint16_t>(p), static_cast<int16_t>(x0_of(p)),
                               static_cast<uint16_t>(p), static_cast<int16_t>(x1_of(p))};
      HKANJI_STAGE ks = stage(&kp, key_entry_, k1_body_);
      const int k = K_keymoji_select(&ks, codes, keys);
      if (k < 0) {
        note(kFreeKeySearch);
        break;
      }
      if (k == 0) break;
      const HKANJI_WORDPARAM wp2 =
          word_param(p, x0_of(p), p, keys[0].part[0].x0, g == 0 ? nullptr : words[g - 1].ids);
      HKANJI_STAGE ws2 = stage(&wp2, word_entry_, f1_body_);
      r = Kf_wordrcg(&ws2, codes, &words[g]);
      if (r < 0) note(kFreeWord);
      if (r != 0) break;
      int n = 0;
      while (n < 6 && words[g].codes[0][n] != 0) ++n;
      if (n == 0) return stop(kFreeWordCodes, 1);
      if (const Next s = commit_chars(p, words[g].codes[0], n, words[g].x0[0], words[g].y0[0], words[g].x1[0],
                                      words[g].y1[0]))
        return *s;
      const HKANJI_KEYPART& key = keys[0].part[0];
      const uint16_t* marks = words[g].marks;
      // The key's code when it is among the word's four marks, otherwise the word's first mark.
      const uint16_t mark = std::find(marks, marks + 4, key.code) != marks + 4 ? key.code : marks[0];
      if (const Next s = commit_chars(key.line, &mark, 1, key.x0, key.y0, key.x1, key.y1)) return *s;
      group.selected = mark;
    }
    committed = last_written(b_, progress_);
    const uint16_t selected = head_->groups[0].selected;
    if (head_->group_count == 1 &&
        (selected == kTo || selected == kDo || selected == kFu || selected == kKen)) {
      key_search = true;
      previous_id = words[0].ids[0];
    } else if (next_line > last_line()) {
      dyn_->lists[2].count = saved_postal_;
      if (saved_postal_ != 0) call_dynamic();
      dyn_->lists[2].count = 0;
      return close(0);
    }
    start_line = std::max(next_line, 1);
    if (start_line <= last_line()) start_x = x0_of(start_line);
  }
  // Step 2: the suffix keys of the body and the words between them.
  if (key_search && start_line <= last_line()) {
    const HKANJI_KEYPARAM kp{option_, static_cast<uint16_t>(start_line), static_cast<int16_t>(start_x),
                             static_cast<uint16_t>(last_line()), static_cast<int16_t>(x1_of(last_line()))};
    HKANJI_STAGE ks = stage(&kp, key_entry_, k1_body_);
    const int k = K_keymoji(&ks, keys);
    if (k < 0) {
      note(kFreeKeySearch);
    } else if (k > 0) {
      const uint16_t previous[4] = {previous_id, 0, 0, 0};
      const HKANJI_WORDPARAM wp = word_param(start_line, start_x, last_line(), x1_of(last_line()), previous);
      HKANJI_STAGE ws = stage(&wp, word_entry_, f1_body_);
      const int r = Kf_wordctl(&ws, keys, k, &words[0]);
      if (r < 0) {
        note(kFreeWord);
      } else if (r == 0) {
        // The word's sequence picks its key, clamped to the last key found.
        const HKANJI_KEY* key = &keys[std::min<int>(words[0].sequence, k - 1)];
        if (const Next s = commit_word(words[0], key, true)) return *s;
        committed = last_written(b_, progress_);
        // Clamps the part count into 1 to 4, so that the start moves past the last part's key.
        const HKANJI_KEYPART& last = key->part[std::max(0, std::min<int>(words[0].parts, 4) - 1)];
        start_line = last.line, start_x = last.x1 + 1;
      }
    }
  }
  if (start_line > last_line()) {
    // Nothing left to read after the words.
    return close(0);
  }
  // e is the last record the main stage decided, or the groups' last written record when it
  // decided none.
  long e = committed;
  bool mark_decided = false;
  bool stage_b = !skip_main;
  // Step 3: the main part, prefecture to town.
  if (!skip_main) {
    // Nothing to read in the main part still ends with the postal call and result 0.
    if (const Next r = segment(3, 3, start_line, start_x)) {
      if (*r != 2) return *r;
      dyn_->lists[2].count = saved_postal_;
      if (saved_postal_ != 0) call_dynamic();
      dyn_->lists[2].count = 0;
      return close(0);
    }
    int winner = -1;
    if (const Next r = choose_final(true, winner)) return *r;
    reset_undecided();
    long last = -1;
    const long decided = decided_after(committed, last);
    if (last >= 0) e = last;
    // A single decided record that heads an overmark ends the address body, and the block stage is
    // skipped.
    if (decided == 1 && b_->refs[last].record->overmark_head != nullptr) mark_decided = true;
    if (e > committed && winner >= 0) {
      if (const Next r = walk_until(heads_[winner].next, e, start_line, start_x)) return *r;
    }
    drop_best();
    // Nothing decided at all, or a mark decided, skips the block stage; the main bit is dropped
    // only in the first case.
    if (e < 0 || mark_decided) {
      stage_b = false;
      if (!mark_decided) dyn_->categories &= ~kStageMain;
    }
  }
  // Step 4: the block number.
  long e2 = e;
  if (stage_b && start_line <= last_line()) {
    dyn_->categories |= kStageBlock;
    // Only records after e take the block category.
    for (long i = e + 1; i < static_cast<long>(b_->ref_count); ++i) set_category(&b_->refs[i], kStageBlock);
    if (const Next r = segment(3, 4, start_line, start_x)) return *r == 2 ? close(0) : *r;
    int winner = -1;
    if (const Next r = choose_final(false, winner)) return *r;
    // Looks only at the first block-stage record with a result: if its first candidate's SJIS code
    // is a sub-area marker, every line is reset from its progress on.
    for (long i = e + 1; i < static_cast<long>(b_->ref_count); ++i) {
      const HKANJI_CHAR* r = b_->refs[i].record;
      if (r == nullptr || (r->flags & kHkResults) == 0 || (r->category & kStageBlock) == 0) continue;
      const uint16_t sjis = r->raw.count != 0 ? class_code(r->raw.cand[0].row, true) : 0;
      if (std::find(kSubAreaMarkers.begin(), kSubAreaMarkers.end(), sjis) != kSubAreaMarkers.end())
        reset_from_progress();
      break;
    }
    reset_undecided();
    long last = -1;
    const long decided = decided_after(e, last);
    if (last >= 0) e2 = last;
    if (decided == 1 && b_->refs[last].record->overmark_head != nullptr) e = last;
    if (e2 > e && winner >= 0) {
      if (const Next r = walk_until(heads_[winner].next, e2, start_line, start_x)) return *r;
    }
    drop_best();
  }
  // Step 5: the rest, through the address-rest analyser.
  if (!stage_b || e2 <= e) dyn_->categories &= ~kStageBlock;
  dyn_->categories |= kStageRest;
  for (long i = e2 + 1; i < static_cast<long>(b_->ref_count); ++i) set_category(&b_->refs[i], kStageRest);
  if (start_line > last_line()) return close(0);
  // Whatever the rest stage leaves unread goes to the plain road from where it stopped.
  if (const Next r = rest_stage(start_line, start_x)) return *r;
  Seg_free_result(nullptr, lattice_);
  lattice_ = nullptr;
  if (start_line > last_line()) return close(0);
  return plain_road(start_line, start_x);
}

}  // namespace

namespace loosehand {

// Averages the first-candidate distances, raising any below 1% of t to 0.99 t: with t 100, {0.5,
// 40} gives (99+40)/2 = 69.5; with none decided the score is kFloatMax.
float address_score(const float* first, uint32_t decided, float t) {
  if (decided == 0) return kFloatMax;
  double sum = 0;
  for (uint32_t i = 0; i < decided; ++i) sum += first[i] < 0.01f * t ? 0.99f * t : first[i];
  return static_cast<float>(sum / decided);
}

// Charges p for each character without a decided distance: distances {10, 20} over 4 characters
// with p 50 give (30+100)/4 = 32.5; more decided than characters, or no characters, gives
// kFloatMax.
float name_score(const float* distances, uint32_t decided, uint32_t characters, float p) {
  if (characters == 0 || decided > characters) return kFloatMax;
  double sum = 0;
  for (uint32_t i = 0; i < decided; ++i) sum += distances[i];
  sum += static_cast<double>(p) * (characters - decided);
  return static_cast<float>(sum / characters);
}

// Splits x0..x1 into n equal columns with the last taking the remainder: 0..9 into 3 gives columns
// at 0, 3 and 6, of widths 3, 3 and 4; when the span is narrower than n every column sits at x0
// with the whole span as its width.
PartColumn word_part_column(int32_t x0, int32_t x1, int32_t n, int32_t k) {
  const int32_t span = x1 - x0 + 1;
  const int32_t w = n > 0 ? span / n : 0, rem = n > 0 ? span % n : span;
  const int32_t width = w == 0 ? rem : (k == n - 1 ? w + rem : w);
  return {x0 + k * w, width};
}

// Only a strictly smaller score wins, so ties go to the earliest alternative and all-kFloatMax
// scores give -1.
int best_alternative(const float* scores, int count) {
  int winner = -1;
  float best = kFloatMax;
  for (int i = 0; i < count; ++i)
    if (scores[i] < best) best = scores[i], winner = i;
  return winner;
}

const FreeEntries& glyphcore_entries() { return kGlyphcoreEntries; }

// The given classifier is installed only for the run; the Road sits in its own scope, so its
// destructor's clean-up happens before the earlier classifier is put back.
int32_t free_control(HKANJI_FREE_BLOCK* block, const FreeEntries& entries, uint32_t option) {
  const SegClassifier& before = seg_classifier();
  set_seg_classifier(&entries.classifier);
  int r;
  {
    Road road(block, entries, option);
    r = road.run();
  }
  set_seg_classifier(&before);
  return r;
}

}  // namespace loosehand

extern "C" {

// 0 for an empty line or one mixing address and name categories, kRegionMarks for a member of a
// mark group, 2 for address, 3 for name and 1 for neither.
uint16_t freeknj_area_kind(const HKANJI_LINE* line) {
  if (line == nullptr || line->count == 0) return 0;
  if (line->overmark_group != 0) return kRegionMarks;
  const uint32_t m = line_mask(*line);
  const bool address = (m & kAddressBits) != 0, name = (m & kNameBits) != 0;
  if (address && name) return 0;
  if (address) return 2;
  if (name) return 3;
  return 1;
}

uint16_t freeknj_area_subkind(const HKANJI_LINE* line, uint16_t kind) {
  if (line == nullptr || line->count == 0) return 0;
  const uint32_t m = line_mask(*line);
  switch (kind) {
    case kRegionMarks:
      return mark_word(*line) ? 1 : 2;
    case 2:
      // An address mask of exactly the rest bit gives 4, exactly the block bit gives 3; otherwise
      // any of the rest, block or place bits gives 1, and none gives 2.
      if ((m & kAddressBits) == kCatRest) return 4;
      if ((m & kAddressBits) == kCatBlock) return 3;
      return (m & (kCatRest | kCatBlock | kCatPlace)) != 0 ? 1 : 2;
    case 3:
      if ((m & kNameBits) == kCatGivenName) return 3;
      if ((m & kNameBits) == kCatSurname) return 2;
      return 1;
    default:
      return 0;
  }
}

// The union of every line's box; an inverted box or empty input gives -1, and out is then left
// unfinished.
int freeknj_covering_fld(const HKANJI_LINE* lines, uint32_t count, FREEKNJ_RECT* out) {
  if (lines == nullptr || count == 0 || out == nullptr) return -1;
  for (uint32_t i = 0; i < count; ++i) {
    const Box b = line_box(lines[i]);
    if (b.right < b.left || b.bottom < b.top) return -1;
    const FREEKNJ_RECT r{b.left, b.top, b.right, b.bottom};
    if (i == 0) *out = r;
    else freeknj_rect_union(&r, out);
  }
  return 0;
}

}  // extern "C"
