// The comparison cycle: for each character ready to compare, the request of
// its kind and the list of its candidate classes (rebuilt only when the
// selection attributes change), then the comparison one by one or, at a
// processor level above 0, by groups of like characters.
#include <bit>
#include <cstring>
#include <vector>

#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "platform/bytes.h"
#include "Moji_Recog/src/tagen/tagen.h"

namespace glyphcore {
namespace {

constexpr int kLogCmp = 0x8895;
constexpr uint16_t kClassPosition = 0x0100;
constexpr uint8_t kVoiced = 0xBE;
constexpr uint8_t kSemiVoiced = 0xBF;

// What chooses a candidate-class list besides the kind.
struct Selection {
  // The reading mask that tagen_ccb_rd_mod derives from the CCB.
  uint32_t mask;
  uint16_t restricted;
  const uint8_t* restriction;
  uint16_t variant;
  uint16_t selector;
  uint16_t pass;
  uint16_t position_valid;
  uint16_t position_class;
  uint32_t mask120;
  uint32_t mask124;
  // The defaulted comparison checks every member, and it compares the restriction by pointer, not
  // by its contents.
  bool operator==(const Selection&) const = default;
};

Selection selection_of(const CCB& c) {
  Selection s{};
  s.mask = tagen_ccb_rd_mod(&c);
  s.restricted = c.mode & kModeRestricted;
  s.restriction = c.restriction;
  s.variant = c.font_code;
  s.selector = c.alt_selector;
  s.pass = c.pass;
  s.position_valid = c.classread & kSelPositionValid;
  // Rows are chosen by the character's own position class when the test
  // is on, so characters of different classes cannot share a list.
  s.position_class = s.position_valid != 0 ? (c.position_class & 0x0F) : 0;
  s.mask120 = c.restrict_word1;
  s.mask124 = c.restrict_word2;
  return s;
}

// What chooses the dictionary set and the request's parameters.
struct Setup {
  uint32_t kind;
  bool alternative;
  bool pre_only;
  bool operator==(const Setup&) const = default;
};

// Keeps one request and one class list across the CCBs of the list and reuses both while
// consecutive characters share a setup and a selection. Every change first compares the pending
// group, so a group is always compared with the request and list it was gathered under.
class Cycle {
 public:
  explicit Cycle(CCB* const* list) : list_(list) {}
  ~Cycle() { work_release(classes_); }
  Cycle(const Cycle&) = delete;
  Cycle& operator=(const Cycle&) = delete;

  uint32_t run() {
    if (list_[0] == nullptr) return 0;
    // The processor level of the first CCB holds for the whole list; 0 compares each character at
    // once.
    type_ = static_cast<uint8_t>(list_[0]->cpu_level & 0xFF);
    for (CCB* const* p = list_; *p != nullptr; ++p) {
      CCB& ccb = **p;
      // Only characters with features that are not yet decided, compared, or marked not to be
      // compared take part.
      if ((ccb.state & (kCcbFeatures | kCcbDecided)) != kCcbFeatures) continue;
      if ((ccb.state & kCcbCompared) != 0 || (ccb.classread & kSelNotCompared) != 0) continue;
      // On a failed preparation the pending group is still compared, then the error is recorded
      // against this CCB and the rest of the list is left as it is.
      if (const uint32_t code = prepare(ccb); code != 0) {
        close_group();
        ccb.state |= kCcbError;
        return ocr_erset(kLogCmp, code, static_cast<int32_t>(code), 2048, &ccb);
      }
      if (type_ == 0) {
        compare_one(ccb);
      } else {
        group_.push_back(&ccb);
      }
    }
    close_group();
    return 0;
  }

 private:
  // A setup change rebuilds the dictionary set, the request and the list; a selection change alone
  // rebuilds only the list.
  uint32_t prepare(CCB& ccb) {
    const uint32_t kind = ccb.kind & 0xFC;
    // The alternative flag can only be set for kind 0xA0 with a selector, and the pre-only flag
    // only for kind 0x90 with rcg flag 0x0001.
    const Setup setup{kind, kind == 0xA0 && ccb.alt_selector != 0,
                      kind == 0x90 && (ccb.rcg_flags & 0x0001) != 0};
    bool rebuild = false;
    if (!have_setup_ || !(setup == setup_)) {
      close_group();
      if (const uint32_t code = set_up(ccb, setup); code != 0) return code;
      rebuild = true;
    }
    const Selection sel = selection_of(ccb);
    if (rebuild || !have_sel_ || !(sel == sel_)) {
      close_group();
      if (const uint32_t code = build_list(ccb); code != 0) return code;
      sel_ = sel;
      have_sel_ = true;
    }
    return 0;
  }

  uint32_t set_up(const CCB& ccb, const Setup& setup) {
    // Both flags are cleared first, so after a failure the next character runs set_up again
    // instead of using a half-built request.
    have_setup_ = false;
    have_sel_ = false;
    dic_ = ccb.dic;
    if (tagen_dic_select(setup.kind, ccb.alt_selector, dic_, &set_) != 0) return kTagenNoDicSet;
    req_ = CMP_REQUEST{};
    req_.kind = static_cast<uint16_t>(setup.kind);
    req_.type = type_;
    req_.wanted = 20;
    // For kind 0x90 the k3 block gives little-endian words at offsets 0, 2, 4 and 6 and floats at
    // 16 and 20. Pre-only characters get k = 0.
    if (setup.kind == 0x90) {
      const uint8_t* k3 = dic_->k3;
      if (k3 == nullptr) return kTagenDicMissing;
      req_.k = plat::get_le16(k3 + 0);
      req_.n1 = plat::get_le16(k3 + 2);
      req_.n2 = plat::get_le16(k3 + 4);
      req_.pre_count = plat::get_le16(k3 + 6);
      req_.s = std::bit_cast<float>(plat::get_le32(k3 + 16));
      req_.t = std::bit_cast<float>(plat::get_le32(k3 + 20));
      if (setup.pre_only) req_.k = 0;
    } else if (setup.kind != 0x60 && setup.kind != 0xA0) {
      return kTagenNoDicSet;
    }
    if (set_.dictionary == nullptr || set_.class_table == nullptr || set_.index == nullptr ||
        set_.count == 0)
      return kTagenDicMissing;
    // One place more than the class count, so the full list still has room for its null
    // terminator.
    const size_t room = static_cast<size_t>(set_.count) + 1;
    // The list only grows, and the old list is released only after the new one is obtained.
    if (room > room_) {
      void* grown = work_alloc(room * sizeof(const CMP_CODETBL*), false);
      if (grown == nullptr) return kTagenNoMemory;
      work_release(classes_);
      classes_ = static_cast<const CMP_CODETBL**>(grown);
      room_ = room;
    }
    classes_[0] = nullptr;
    req_.dictionary = set_.dictionary;
    req_.class_table = set_.class_table;
    req_.work_table = set_.work;
    req_.class_list = classes_;
    // Only kinds with bit 0x20 take their category bits from the kind table.
    kind_table_ = (setup.kind & 0x20) != 0 ? moji_kind_table(setup.kind, dic_) : nullptr;
    setup_ = setup;
    have_setup_ = true;
    return 0;
  }

  // The variant, pass and position tests of a row for this character.
  bool row_fits(const CMP_CODETBL& row, const CCB& ccb, bool position_on) const {
    // A variant of 0 counts as 1 on either side, and a row fits when the two share a bit. For
    // example, row 0 with character 0 gives 1 & 1 and fits; row 2 with character 1 does not.
    const uint16_t rv = row.variant != 0 ? row.variant : 1;
    const uint16_t cv = ccb.font_code != 0 ? ccb.font_code : 1;
    if ((rv & cv) == 0) return false;
    // For kind 0xA0, a character of pass 0 takes rows of pass 0 or 1; any other pass must match
    // exactly.
    if (setup_.kind == 0xA0 && (ccb.pass == 0 ? row.pass >= 2 : row.pass != ccb.pass)) return false;
    if (position_on && (row.position & 0x0F) != (ccb.position_class & 0x0F)) return false;
    return true;
  }

  bool listed(const CMP_CODETBL* row) const {
    for (size_t i = 0; i < used_; ++i)
      if (classes_[i] == row) return true;
    return false;
  }

  // Adds a row; when the list is full its repeated entries are removed
  // first, and the row is added only if that made room.
  void add(const CMP_CODETBL* row) {
    // used_ + 1 reaching room_ means only the terminator's place is left. Compaction keeps the
    // first copy of each row, in order.
    if (used_ + 1 >= room_) {
      size_t kept = 0;
      for (size_t i = 0; i < used_; ++i) {
        bool seen = false;
        for (size_t j = 0; j < kept && !seen; ++j) seen = classes_[j] == classes_[i];
        if (!seen) classes_[kept++] = classes_[i];
      }
      used_ = kept;
      if (used_ + 1 >= room_) return;
    }
    classes_[used_++] = row;
  }

  uint32_t build_list(CCB& ccb) {
    used_ = 0;
    const uint32_t kind = setup_.kind;
    bool position_on = false;
    if (kind == 0xA0) {
      // For kind 0xA0 the character's class record supplies the request parameters and decides
      // whether the position test applies.
      const uint8_t* rec = ccb_class_record(&ccb);
      if (rec == nullptr) return kTagenDicMissing;
      const DicClassRecord r = dic_class_record_read(rec);
      position_on = (ccb.classread & kSelPositionValid) != 0 && (r.flags & kClassPosition) != 0;
      req_.k = r.k;
      req_.n1 = r.n1;
      req_.n2 = r.n2;
      req_.s = r.s;
      req_.t = r.t;
      req_.pre_count = r.pre_count;
    }
    const uint32_t mask = tagen_ccb_rd_mod(&ccb);
    const bool restricted = (ccb.mode & kModeRestricted) != 0;
    // For kind 0x90 with either restriction word set, rows are chosen by those masks alone; the
    // category and the restriction list are ignored.
    const bool kanji_masks = kind == 0x90 && (ccb.restrict_word1 != 0 || ccb.restrict_word2 != 0);
    for (const CMP_CODETBL* row = set_.class_table; !is_terminator(*row); ++row) {
      if ((row->flags & (kRowExcluded | kRowNeverCandidate)) != 0) continue;
      if (!row_fits(*row, ccb, position_on)) continue;
      bool take;
      if (kanji_masks) {
        take = (ccb.restrict_word1 & row_mask1(*row)) != 0 || (ccb.restrict_word2 & row->mask2) != 0;
      } else {
        const uint16_t code = tagen_row_code(kind, *row);
        // Kinds with bit 0x20 look up the low byte of the code in the kind table, which counts as
        // 0 when absent; other kinds use the row's category.
        const uint32_t bits = (kind & 0x20) != 0
                                  ? (kind_table_ != nullptr ? kind_table_[code & 0xFF] : 0u)
                                  : row->category;
        // In restricted mode only the restriction list admits a row; otherwise the mask or the
        // list does.
        take = ((bits & mask) != 0 && !restricted) ||
               search_moji_list(kind, code, ccb.restriction) != nullptr;
      }
      if (take) add(row);
    }
    // Mask bit 0x10000 asks for voiced forms and bit 0x20000 for semi-voiced forms.
    if (kind == 0xA0 && (mask & 0x30000) != 0) add_voiced(ccb, mask, position_on);
    // add always leaves this place free.
    classes_[used_] = nullptr;
    return 0;
  }

  // The voiced and semi-voiced forms of the listed base kana.
  void add_voiced(const CCB& ccb, uint32_t mask, bool position_on) {
    // Only bases listed by the main pass count, not forms added in this loop.
    const size_t base_rows = used_;
    for (uint32_t code = 64; code <= 255; ++code) {
      uint8_t base = 0, mark = 0;
      if (split_dakhan(static_cast<uint8_t>(code), &base, &mark) == 0) continue;
      if (!((mark == kVoiced && (mask & 0x10000) != 0) ||
            (mark == kSemiVoiced && (mask & 0x20000) != 0)))
        continue;
      bool base_listed = false;
      for (size_t i = 0; i < base_rows && !base_listed; ++i) base_listed = classes_[i]->ebcdic == base;
      if (!base_listed) continue;
      // The index row is tried first; if it is missing or does not fit, the first fitting,
      // non-excluded table row with that code is used instead.
      const CMP_CODETBL* row = Lookup_Convert_Codetbl(set_.index, code);
      if (row == nullptr || !row_fits(*row, ccb, position_on)) {
        row = nullptr;
        for (const CMP_CODETBL* r = set_.class_table; !is_terminator(*r); ++r) {
          if (r->ebcdic == code && (r->flags & (kRowExcluded | kRowNeverCandidate)) == 0 &&
              row_fits(*r, ccb, position_on)) {
            row = r;
            break;
          }
        }
      }
      // listed keeps a form out when its row is already in the list.
      if (row != nullptr && !listed(row)) add(row);
    }
  }

  void compare_one(CCB& ccb) {
    // The shared request is copied, so each character's features and output never leak into the
    // next request.
    CMP_REQUEST r = req_;
    r.features = ccb.features;
    r.out = ccb.raw.cand;
    ccb.class_table = set_.class_table;
    const uint32_t n = cmp_request_run(r);
    // With no candidates the character is finished as rejected and decided, and it gets no
    // compared mark.
    if (n == 0) {
      ccb.state |= kCcbRejected | kCcbDecided;
      tagen_clear_candidates(&ccb);
      return;
    }
    ccb.raw.count = n;
    ccb.state |= kCcbCompared;
    // The pre-classified mark is set only when the kind has a pre-classifier and the request asks
    // for pre-classes.
    if (cmp_has_preclass(r.kind) && r.pre_count != 0) ccb.state |= kCcbPreClassified;
    ++ccb.compare_count;
  }

  void close_group() {
    if (group_.empty()) return;
    // The group is compared with the current request and list, which is why every setup or
    // selection change calls this first.
    cmp_group_run(req_, group_.data(), static_cast<uint32_t>(group_.size()));
    group_.clear();
  }

  CCB* const* list_;
  uint8_t type_ = 0;
  const DIC_LIST* dic_ = nullptr;
  TagenDicSet set_;
  CMP_REQUEST req_;
  Setup setup_{};
  bool have_setup_ = false;
  Selection sel_{};
  bool have_sel_ = false;
  const uint8_t* kind_table_ = nullptr;
  const CMP_CODETBL** classes_ = nullptr;
  size_t room_ = 0;
  size_t used_ = 0;
  std::vector<CCB*> group_;
};

}  // namespace

uint32_t tagen_cmp(CCB* const* list) {
  ocr_log(1, kLogCmp, 0, 0);
  Cycle cycle(list);
  const uint32_t rc = cycle.run();
  // The exit is logged at severity 1, or at 3 when a status code is returned.
  ocr_log(rc == 0 ? 1 : 3, kLogCmp, 0x80, static_cast<int32_t>(rc));
  return rc;
}

}  // namespace glyphcore
