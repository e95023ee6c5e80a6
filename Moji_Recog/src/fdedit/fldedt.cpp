// Field result edit: rule chains over each position's candidates, the
// result boxes, and the normal and compact result forms.
//
// The rules work on a private candidate list per position and write the
// finished list back into the CCB (at most the 8 decided slots it has);
// the records are made from that list, converted into the field's output
// code through the context's conversion indexes.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/fdedit/fdedit.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/tagen/preclass.h"
#include "platform/bitimage.h"

namespace glyphcore {
namespace {

// Log id that fail passes to ocr_erset for every failure; fldedt_ctl logs the same id on entry and
// on exit.
constexpr int kLogEdit = 0x8761;
// Number of parameter rows copied from fdedit_paratbl_data; row(i) reads the 16-bit value at byte
// 18 of row i.
constexpr int kRows = 29;
// Only the low 16 bits of a status are kept here; fail ORs in 0xB0070000, so kNoRoom becomes
// 0xB007FFFF, the public kFdNoRoom.
constexpr uint32_t kNoRoom = 0xFFFF;   // -1
constexpr uint32_t kOtherKind = 0xFFF7;  // -9

// Answers of the rules.
constexpr int kSettled = 0;
// kAccept lets a chain go on to its next rule, and any other answer ends the chain. After the
// chain, finish_one_byte, finish_two_byte and output tell only kReject apart from the rest.
// Negative answers are error codes.
constexpr int kAccept = 1;
constexpr int kSpaceFirst = 2;
constexpr int kReject = 3;

constexpr uint8_t kVoicedMark = 0xBE;
constexpr uint8_t kSemiVoicedMark = 0xBF;
constexpr uint8_t kPeriod = 0x4B;
constexpr uint8_t kHyphen = 0x60;
// In a handwritten field whose cut_flags bit 4 is set, this code opens or closes a separator zone
// (chain_a); otherwise rule_restriction drops it from the list.
constexpr uint8_t kSeparator = 0xDE;
constexpr uint16_t kWideSpace = 0x4040;

// Which doubt flags (+7 bits 4-7) each handwritten digit may carry.
constexpr uint8_t kDigitAllowedFlags[10] = {0, 0x20, 0x80, 0, 0xA0, 0x80, 0x10, 0x20, 0x80, 0x20};

// Clears bits 0-1 and the high byte, so 0x61 and 0x60 compare equal; write_compact reads bit 0 of
// the unmasked word separately.
uint16_t kind_of(uint16_t kind_word) { return kind_word & 0xFC; }
bool one_byte(uint16_t kind) { return kind == 0x60 || kind == 0xA0; }
bool two_byte(uint16_t kind) { return kind == 0x50 || kind == 0x90; }
bool blank(const CCB& c) { return (c.image_state & kPosBlank) != 0; }

// Bit 4 of the field's cutting mode: the cutters' mode word by kind.
bool cutting_mode_bit4(uint16_t kind, uint16_t cut_flags) {
  // Each kind keeps this bit at its own place in cut_flags. Kinds 0x04 and 0x08 answer false, so
  // shift_positions never moves their CCBs.
  switch (kind) {
    case 0x50:
      return (cut_flags & 0x8000) != 0;
    case 0x60:
      return (cut_flags & 0x0080) != 0;
    case 0x90:
    case 0xA0:
      return (cut_flags & 0x0004) != 0;
    default:
      return false;
  }
}

// Private candidate list of at most 20 entries; push drops codes beyond the 20th without notice.
struct Cands {
  std::array<CCB_CODE, 20> c{};
  int n = 0;
  void clear() { n = 0; }
  void push(uint16_t code, uint16_t score) {
    if (n < static_cast<int>(c.size())) c[n++] = {code, score};
  }
  void push_front(uint16_t code, uint16_t score) {
    // On a full list the last entry falls off: at n = 20, n becomes 19, those 19 move up one, and
    // the new code takes slot 0, leaving n at 20 again.
    if (n == static_cast<int>(c.size())) --n;
    std::memmove(&c[1], &c[0], sizeof(CCB_CODE) * n);
    c[0] = {code, score};
    ++n;
  }
  // The count stays the same; entries before i move up one place. For example, A B C D with i = 2
  // becomes C A B D.
  void move_to_front(int i) {
    const CCB_CODE v = c[i];
    std::memmove(&c[1], &c[0], sizeof(CCB_CODE) * i);
    c[0] = v;
  }
  void erase(int i) {
    std::memmove(&c[i], &c[i + 1], sizeof(CCB_CODE) * (n - i - 1));
    --n;
  }
  // Answers 0 on an empty list, so rules that compare the first code with a real code never match
  // an empty list.
  uint16_t first() const { return n > 0 ? c[0].code : 0; }
  // Keeps the first occurrence of each code in its order, comparing codes only, so a later
  // duplicate's score is lost. For example, F1 F2 F1 becomes F1 F2.
  void dedupe() {
    int out = 0;
    for (int i = 0; i < n; ++i) {
      bool seen = false;
      for (int k = 0; k < out && !seen; ++k) seen = c[k].code == c[i].code;
      if (!seen) c[out++] = c[i];
    }
    n = out;
  }
};

// Ink and cell of a CCB as width, height, top.
struct Box {
  int x, y, w, h;
};
// Copies only the ink rectangle: ink[0] and ink[1] become x and y, and ink[2] and ink[3] become
// width and height.
Box ink_of(const CCB& c) { return {c.ink[0], c.ink[1], c.ink[2], c.ink[3]}; }

// The decided candidates at CCB +160: 8 slots for one-byte kinds, 20 for
// two-byte kinds, whose list runs on over the second list's bytes.
int slots_of(uint16_t kind) { return two_byte(kind) ? 20 : 8; }
// Reads by byte offset from decided rather than indexing the array, so indexes past the array's
// own length reach the bytes that follow it in the CCB.
CCB_CODE slot(const CCB& c, int i) {
  CCB_CODE v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&c) + offsetof(CCB, decided) + i * sizeof v, sizeof v);
  return v;
}
// Same addressing as slot, for writing; finish_two_byte and shift_positions fill all slots of the
// kind this way.
void set_slot(CCB& c, int i, CCB_CODE v) {
  std::memcpy(reinterpret_cast<uint8_t*>(&c) + offsetof(CCB, decided) + i * sizeof v, &v, sizeof v);
}

// One-byte kinds carry their code in the low byte only, and rules compare these bytes against
// one-byte constants.
uint8_t lo(uint16_t code) { return static_cast<uint8_t>(code & 0xFF); }
bool is_digit(uint16_t code) { return code >= 0xF0 && code <= 0xF9; }

// One Editor per fldedt_ctl call. zone_ and prev_code_ carry from one position to the next, so
// positions must be edited in field order.
class Editor {
 public:
  explicit Editor(FLDEDT_REC& rec) : rec_(rec) {}
  uint32_t run();

 private:
  // Marks the CCB with kCcbError only for another kind's CCB. The caller's status is whatever
  // ocr_erset answers.
  uint32_t fail(uint32_t code, CCB* ccb) {
    const uint32_t status = 0xB0070000u | (code & 0xFFFF);
    if (ccb != nullptr) {
      if (code == kOtherKind) ccb->state |= kCcbError;
      // The documented 2048 bytes only: the pointer tail stays private.
      return ocr_erset(kLogEdit, status, static_cast<int32_t>(code & 0xFFFF), 2048, ccb);
    }
    return ocr_erset(kLogEdit, status, static_cast<int32_t>(code & 0xFFFF), 0, nullptr);
  }
  // Rows are kParamRowSize bytes long; the value read comes from the per-call copy after
  // init_paratbl has received it with the image resolution.
  uint16_t row(int i) const { return le16(rows_.data() + i * kParamRowSize + 18); }
  uint8_t table(int offset) const { return rec_.code_table[offset]; }
  // Byte 0 of the code table is the one-byte reject code; the 16-bit words at bytes 2 and 4 are
  // the two-byte reject code and the two-byte filler.
  uint8_t reject_code() const { return table(0); }
  uint16_t reject_code2() const { return le16(rec_.code_table + 2); }
  uint16_t filler2() const { return le16(rec_.code_table + 4); }
  // Kind bits of a code, indexed by its low byte. The handwritten table is used only while
  // field_kind_ is 0xA0, so a mixed field decided as printed reads the table at +288.
  uint8_t kinds_of(uint16_t code) const {
    const uint8_t* t = field_kind_ == 0xA0 ? rec_.hw_kinds : rec_.code_table + 288;
    return t[lo(code)];
  }
  const FLDEDT_MARKDEF* markdef() const { return static_cast<const FLDEDT_MARKDEF*>(rec_.kind_def); }

  void decide_mixed_kind();
  int chain_a(int i, CCB& c, Cands& k);
  int chain_b(CCB& c, Cands& k);
  void load(const CCB& c, Cands& k) const;
  int rule_never_reject(CCB& c, const Cands& k) const;
  int rule_mark(CCB& c, Cands& k);
  int rule_check_box(CCB& c, Cands& k) const;
  int rule_size(CCB& c, Cands& k) const;
  int rule_doubt(int i, const CCB& c, const Cands& k) const;
  bool hyphen_neighbours(int i) const;
  int rule_voiced(int i, CCB& c, Cands& k) const;
  void rule_small_kana(int i, CCB& c, Cands& k) const;
  void rule_printed_kana_size(int i, CCB& c, Cands& k) const;
  int rule_restriction(CCB& c, Cands& k);
  void finish_one_byte(CCB& c, Cands& k, int answer) const;
  void finish_two_byte(CCB& c, Cands& k, int answer) const;
  bool shift_positions(int i);
  uint32_t output(CCB& c, const Cands& k, int answer);
  uint32_t write_record(const CCB& c, CCB_CODE* codes, int n, bool blank_pos, uint8_t continued);
  int convert(const CCB& c, CCB_CODE* codes, int n) const;
  uint32_t write_compact(const CCB& c, const Cands& k);
  void result_box(CCB& c) const;
  uint32_t ink_pixels(const CCB& c) const;

  FLDEDT_REC& rec_;
  std::array<uint8_t, kRows * kParamRowSize> rows_{};
  CCB* ccbs_ = nullptr;
  int count_ = 0;           // CCBs of the field that the walk may visit
  uint16_t kind_ = 0;       // the field's kind
  uint16_t field_kind_ = 0; // the kind the rules use (mixed fields decide it)
  bool compact_ = false;
  bool zone_ = false;       // inside a separator zone
  uint16_t prev_code_ = 0;  // first code of the previous position
  uint8_t* data_ = nullptr; // next byte of the result
  uint32_t left_ = 0;       // room left after the header
  uint32_t records_ = 0;
  uint32_t rejected_ = 0;
};

uint32_t Editor::run() {
  // 1. Header room.
  compact_ = rec_.mode == 0;
  // The header size comes from the structure sizes themselves; the rec's compact_header and
  // normal_header fields are not read here.
  const uint32_t header = compact_ ? sizeof(FLDRSLT_COMPACT) : sizeof(FLDRSLT_HDR);
  ccbs_ = rec_.ccbs;
  // Both forms need room for the whole header before any record. ccbs_ may be null here, and fail
  // then records no CCB bytes.
  if (rec_.out == nullptr || rec_.room < header) return fail(kNoRoom, ccbs_);
  // 2. Checks before editing.
  kind_ = kind_of(rec_.kind);
  if (rec_.code_table == nullptr) return fail(kFdNoCodeTable, ccbs_);
  if (rec_.hw_kinds == nullptr) return fail(kFdNoKindTable, ccbs_);
  if (rec_.positions > kFdPositionLimit) return fail(kFdTooManyPositions, ccbs_);
  // Mark fields need the definition, because rule_mark, convert, write_compact and the compact
  // header all dereference it.
  if (kind_ == 0x04 && markdef() == nullptr) return fail(kFdNoMarkDef, ccbs_);
  // field_kind_ starts as the field's kind; only decide_mixed_kind changes it.
  field_kind_ = kind_;

  // Each call works on its own copy of the rows and hands it to init_paratbl; the shared
  // fdedit_paratbl_data is only read.
  rows_ = [] {
    std::array<uint8_t, kRows * kParamRowSize> r{};
    std::memcpy(r.data(), fdedit_paratbl_data.data(), r.size());
    return r;
  }();
  // A missing image or a zero resolution falls back to 240 on that axis alone.
  const uint16_t xres = rec_.image != nullptr && rec_.image->x_resolution ? rec_.image->x_resolution : 240;
  const uint16_t yres = rec_.image != nullptr && rec_.image->y_resolution ? rec_.image->y_resolution : 240;
  init_paratbl(rows_.data(), static_cast<uint32_t>(rows_.size()), xres, yres);

  // The walk ends at the field's last CCB, so it never reads the next
  // field's CCBs however many outputs the field allows.
  count_ = 0;
  // count_ stops at the CCB flagged last of the field or at positions. For example, with positions
  // = 10 and the flag on the third CCB, count_ = 3. A null ccbs leaves count_ at 0 and a header
  // with no records.
  if (ccbs_ != nullptr) {
    while (count_ < rec_.positions) {
      ++count_;
      if (ccbs_[count_ - 1].state & kCcbLastOfField) break;
    }
  }
  // Records start after the header, which is written last, once the counts are known.
  data_ = rec_.out + header;
  left_ = rec_.room - header;

  if (kind_ == 0xA0 && (rec_.cut_flags & 0x0020)) decide_mixed_kind();

  // Chain B serves the two-byte kinds and mark fields with mark code 0x80; kind 0x08 only loads
  // its codes and skips both chains and the finishing rules.
  const bool chain_b_kind =
      two_byte(kind_) || (kind_ == 0x04 && markdef()->mark_code == 0x80);
  const bool chain_c = kind_ == 0x08;
  // The walk ends at count_ or once records_ reaches outputs. i advances only at the bottom, so a
  // shift can edit the same index again.
  for (int i = 0; i < count_ && records_ < rec_.outputs;) {
    CCB& c = ccbs_[i];
    // 5. Another kind's CCB.
    if (kind_of(c.kind) != kind_) return fail(kOtherKind, &c);
    Cands k;
    int answer = kAccept;
    // A one-byte position keeps only its last-of-field and last-of-call bits and becomes a
    // rejected reject code. A two-byte position gets the filler, and other kinds get code 0.
    if (ccb_pre_classified_only(c)) {
      // A result forced for a CCB that was never classified here.
      k.clear();
      if (one_byte(kind_)) {
        c.state = static_cast<uint16_t>(c.state & (kCcbLastOfField | kCcbLastOfCall));
        k.push(reject_code(), 0);
        answer = kReject;
      } else if (two_byte(kind_)) {
        k.push(filler2(), 0);
        answer = kSettled;
      } else {
        k.push(0, 0);
        answer = kSettled;
      }
    } else if (chain_c) {
      load(c, k);
      answer = kSettled;
    } else if (chain_b_kind) {
      answer = chain_b(c, k);
    } else {
      answer = chain_a(i, c, k);
    }
    // A negative answer is an error code. rule_mark's -5 becomes 0xFFFFFFFB; fail keeps 0xFFFB,
    // giving kFdNoCodeList. rule_restriction's -8 gives kFdNoCandidates the same way.
    if (answer < 0) return fail(static_cast<uint32_t>(answer), &c);

    // Second rules.
    if (chain_b_kind) {
      finish_two_byte(c, k, answer);
    } else if (!chain_c) {
      finish_one_byte(c, k, answer);
    }
    // After a shift, index i holds the next CCB, which is edited from the start; its result box
    // and record are made only on that pass.
    if (!chain_c && shift_positions(i)) continue;  // the same place again
    result_box(c);
    if (const uint32_t code = output(c, k, answer); code != 0) return fail(code, &c);
    // Bit 0x4000 is set by finish_one_byte when the reject code stands first.
    if (c.state & (kCcbRejected | 0x4000)) ++rejected_;
    c.state |= 0x0020;
    // Read after the finishing rules have rewritten the slots; rule_voiced tests this code's
    // attributes for the next position.
    prev_code_ = c.output_count > 0 ? slot(c, 0).code : 0;
    ++i;
  }

  // 7, 8. Padding and header.
  if (compact_) {
    // The compact data is padded to an even length with the reject code. For example, five
    // one-byte entries become six bytes, while entries stays 5.
    uint32_t data_bytes = static_cast<uint32_t>(data_ - (rec_.out + header));
    if (data_bytes & 1) {
      if (left_ < 1) return fail(kNoRoom, ccbs_);
      *data_++ = reject_code();
      --left_;
      ++data_bytes;
    }
    FLDRSLT_COMPACT h{};
    // 0x1000 when any position was counted rejected, otherwise 0x0800.
    h.status = rejected_ ? 0x1000 : 0x0800;
    h.data_bytes = static_cast<uint16_t>(data_bytes);
    h.entries = static_cast<uint16_t>(records_);
    h.rejected = static_cast<uint16_t>(rejected_);
    h.mark_code = kind_ == 0x04 ? markdef()->mark_code : 0;
    // The header points into the caller's buffer, just after itself.
    h.data = rec_.out + header;
    std::memcpy(rec_.out, &h, sizeof h);
  } else {
    FLDRSLT_HDR h{};
    // Counts header plus records: three 52-byte records give 8 + 156 = 164.
    h.total_bytes = static_cast<uint32_t>(data_ - rec_.out);
    h.records = records_;
    std::memcpy(rec_.out, &h, sizeof h);
  }
  // Advancing out and lowering room lets the next field's call write straight after this one.
  const uint32_t used = static_cast<uint32_t>(data_ - rec_.out);
  rec_.out += used;
  rec_.room -= used;
  return 0;
}

// The kind of a mixed handwritten-ANK field: printed when at least as many
// positions stand by their printed reading as by their handwritten one.
void Editor::decide_mixed_kind() {
  // k counts positions read both ways whose printed reading is usable. n counts those whose
  // handwritten reading is usable, plus unrejected positions read one way only.
  int k = 0, n = 0;
  int digit_tops[2] = {-1, -1};
  bool close_digits = false;
  // cut_work1 bit 0x0004 marks a position that carries both readings: decided codes and
  // alternatives.
  auto both = [](const CCB& c) { return (c.cut_work1 & 0x0004) != 0; };
  auto printed_ok = [](const CCB& c) { return (c.state & 0x0200) == 0 && c.alt_count > 0; };
  auto hand_ok = [](const CCB& c) { return (c.state & kCcbRejected) == 0 && c.decided_count > 0; };
  for (int i = 0; i < count_; ++i) {
    const CCB& c = ccbs_[i];
    if (both(c)) {
      if (printed_ok(c)) ++k;
      if (hand_ok(c)) ++n;
      // Two positions read as digits both ways set close_digits when their cell tops differ by at
      // most row(12); for example, tops 100 and 104 with row(12) = 5. Slot 0 keeps the first top,
      // and slot 1 the most recent.
      if (hand_ok(c) && printed_ok(c) && is_digit(c.decided[0].code) && is_digit(c.alternatives[0].code)) {
        for (int t : digit_tops)
          if (t >= 0 && std::abs(t - c.cell[1]) <= row(12)) close_digits = true;
        digit_tops[digit_tops[0] < 0 ? 0 : 1] = c.cell[1];
      }
    } else if ((c.state & kCcbRejected) == 0) {
      ++n;
    }
  }
  // Close digits force n to 0; k is never negative, so the field becomes printed.
  if (row(12) != 0 && close_digits) n = 0;
  // A tie goes to printed: with k = 2 and n = 2 the kind is 0x60.
  field_kind_ = k < n ? 0xA0 : 0x60;
  // Bit 0x0080 makes load return an empty list. Single-reading positions lose their result in a
  // printed field. Both-reading positions lose their rejected flag and lose their result only when
  // the chosen reading is unusable.
  for (int i = 0; i < count_; ++i) {
    CCB& c = ccbs_[i];
    if (!both(c)) {
      if (field_kind_ == 0x60) c.state |= 0x0080;
      continue;
    }
    c.state &= static_cast<uint16_t>(~kCcbRejected);
    const bool ok = field_kind_ == 0x60 ? printed_ok(c) : hand_ok(c);
    if (!ok) c.state |= 0x0080;
  }
}

void Editor::load(const CCB& c, Cands& k) const {
  k.clear();
  if (c.state & 0x0080) return;  // no result
  // Blank positions of all kinds except 0x08 get one space, wide for two-byte kinds.
  if (blank(c) && kind_ != 0x08) {
    k.push(two_byte(kind_) ? kWideSpace : 0x40, 0);
    return;
  }
  // The printed reading of a mixed handwritten field comes from at most four alternatives, low
  // bytes only.
  const bool alternatives = field_kind_ == 0x60 && kind_ == 0xA0;
  if (alternatives) {
    const int n = std::min<int>(c.alt_count, 4);
    for (int i = 0; i < n; ++i) k.push(lo(c.alternatives[i].code), c.alternatives[i].score);
    return;
  }
  // Otherwise the decided slots: up to 8 or 20 by kind. Two-byte kinds keep the full code.
  const int n = std::min<int>(c.decided_count, slots_of(kind_));
  for (int i = 0; i < n; ++i) {
    const CCB_CODE v = slot(c, i);
    k.push(two_byte(kind_) ? v.code : lo(v.code), v.score);
  }
}

int Editor::rule_never_reject(CCB& c, const Cands& k) const {
  if (k.n == 0) return kAccept;
  // One-byte and mark fields lift the rejection only when char_flags bit 1 is clear; that bit
  // instead sends the position to rule_check_box in chain_a. The answer is always kAccept, so the
  // chain goes on.
  if (one_byte(kind_) || kind_ == 0x04) {
    if ((c.rcg_flags & 0x0001) && (c.char_flags & 0x0002) == 0) c.state &= static_cast<uint16_t>(~kCcbRejected);
  } else if (two_byte(kind_)) {
    if ((c.rcg_flags & 0x8000) && !blank(c) && (c.image_state & kPosNominal) == 0)
      c.state &= static_cast<uint16_t>(~kCcbRejected);
  }
  return kAccept;
}

int Editor::rule_mark(CCB& c, Cands& k) {
  // Blank marks settle as they are; a rejected or empty mark is rejected.
  if (blank(c)) return kSettled;
  if ((c.state & kCcbRejected) || k.n == 0) return kReject;
  const FLDEDT_MARKDEF& m = *markdef();
  // Only mark code 0x40 translates codes; other mark codes keep the recognised code.
  if (m.mark_code != 0x40) return kSettled;
  if (m.rows == 0) return -static_cast<int>(0x10000 - 0xFFFB);  // no code list
  const uint16_t value = k.c[0].code;
  // The first code becomes its row index in the code list, looking at no more than 12 rows. For
  // example, list {A, B, C} with first code B gives 1. A code not in the list is rejected.
  for (int r = 0; r < m.rows && r < 12; ++r) {
    if (m.codes[r] == value) {
      k.c[0].code = static_cast<uint16_t>(r);
      return kSettled;
    }
  }
  return kReject;
}

// Always settles with one code. The box counts as marked when the ink is wider or taller than the
// CCB's size limits, or than rows 10 and 11 when those are 0. It then gets code-table byte 14,
// otherwise a space.
int Editor::rule_check_box(CCB& c, Cands& k) const {
  c.state &= static_cast<uint16_t>(~kCcbRejected);
  const uint16_t lw = c.size_width ? c.size_width : row(10);
  const uint16_t lh = c.size_height ? c.size_height : row(11);
  k.clear();
  const bool inked = !blank(c) && (c.ink[2] > lw || c.ink[3] > lh);
  k.push(inked ? table(14) : 0x40, 0);
  return kSettled;
}

// Counts set pixels inside the ink rectangle, clipped to the image. 0xFFFFFFFF means no image
// bits, and rule_size then skips its pixel test.
uint32_t Editor::ink_pixels(const CCB& c) const {
  const IMGDESC* img = rec_.image;
  if (img == nullptr || img->bits == nullptr) return 0xFFFFFFFFu;
  const auto* bits = reinterpret_cast<const uint8_t*>(img->bits);
  uint32_t n = 0;
  for (int y = c.ink[1]; y < c.ink[1] + c.ink[3] && y < img->height; ++y)
    for (int x = c.ink[0]; x < c.ink[0] + c.ink[2] && x < img->width; ++x)
      n += plat::bits::get_w(bits, img->row_bytes, x, y) ? 1 : 0;
  return n;
}

int Editor::rule_size(CCB& c, Cands& k) const {
  if (blank(c) || k.n == 0) return kAccept;
  const uint16_t cat = c.category;
  // Only categories lying wholly inside the row(13) mask are size-checked; category 0 passes.
  if (cat == 0 || (cat & ~row(13)) != 0) return kAccept;
  const int w = c.ink[2], h = c.ink[3];
  const uint16_t lw = c.size_width ? c.size_width : row(0);
  const uint16_t lh = c.size_height ? c.size_height : row(1);
  // Ink within the size limits counts as a stray speck: a space goes in front, the rejection is
  // lifted, and the chain goes on.
  if (w <= lw && h <= lh) {
    c.state &= static_cast<uint16_t>(~kCcbRejected);
    k.push_front(0x40, 0);
    return kAccept;
  }
  // Still too small for a character: limits are rows 2 and 3 when the first code is 0xF0, and rows
  // 4 and 5 otherwise.
  if (k.first() == 0xF0 ? (w <= row(2) && h <= row(3)) : (w <= row(4) && h <= row(5))) return kReject;
  const uint32_t pixels = ink_pixels(c);
  const uint32_t side = static_cast<uint32_t>(std::max(w, h));
  // Sparse ink is rejected. For example, 30 pixels with side 40 and row(14) = 100 gives 3000 <
  // 4000, which rejects if 30 is also under row(6).
  if (pixels != 0xFFFFFFFFu && pixels < row(6) && pixels * 100 < row(14) * side) return kReject;
  return kAccept;
}

// A hyphen whose neighbours are written characters and whose ink centre
// lies within the rows of both of them.
bool Editor::hyphen_neighbours(int i) const {
  // The first and last positions have no neighbour on one side and never qualify.
  if (i == 0 || i + 1 >= count_) return false;
  const CCB& c = ccbs_[i];
  // Centre = top + height / 2: top 10 and height 9 give 14, which must lie in [neighbour top,
  // neighbour top + neighbour height).
  const int centre = c.ink[1] + c.ink[3] / 2;
  for (const CCB* n : {&ccbs_[i - 1], &ccbs_[i + 1]}) {
    if (blank(*n) || n->ink[3] == 0) return false;
    if (centre < n->ink[1] || centre >= n->ink[1] + n->ink[3]) return false;
  }
  return true;
}

int Editor::rule_doubt(int i, const CCB& c, const Cands& k) const {
  // Takes bits 12-15 of image_state down to bits 4-7; with no flag set, the position passes.
  const uint8_t flags = static_cast<uint8_t>((c.image_state >> 8) & 0xF0);
  if (flags == 0 || k.n == 0) return kAccept;
  if (field_kind_ == 0xA0 && (Vesk_Moji_Recog_Parameter & 0x2)) return kAccept;
  const uint16_t first = k.first();
  // Applies only while row(24) is 0. A handwritten digit passes when all its flags are allowed for
  // it: 0xF4 allows 0xA0, so flags 0x80 pass and 0x40 reject.
  if (field_kind_ == 0xA0 && row(24) == 0 && is_digit(first) &&
      (flags & ~kDigitAllowedFlags[first - 0xF0]) == 0)
    return kAccept;
  // A hyphen without flags 0x30 passes when its flags lie within row(22), or when both neighbours
  // bracket its centre. Any other flagged position is rejected.
  if (first == kHyphen && (flags & 0x30) == 0 &&
      ((flags & ~row(22) & 0xF0) == 0 || hyphen_neighbours(i)))
    return kAccept;
  return kReject;
}

int Editor::rule_voiced(int i, CCB& c, Cands& k) const {
  // Only the first row(20) candidates are searched; with none of the voiced mark, semi-voiced mark
  // or period among them, the list stays as it is.
  const int considered = std::min<int>(k.n, row(20));
  int mark_at = -1;
  for (int j = 0; j < considered && mark_at < 0; ++j) {
    const uint16_t code = k.c[j].code;
    if (code == kVoicedMark || code == kSemiVoicedMark || code == kPeriod) mark_at = j;
  }
  if (mark_at < 0) return kAccept;
  const CCB* prev = i > 0 ? &ccbs_[i - 1] : nullptr;
  const bool after_blank = prev == nullptr || blank(*prev);
  const Box ink = ink_of(c);
  bool large = false;
  // The ink counts as large when it exceeds rows 8 and 9 after a blank, or exceeds row(16) percent
  // of the previous ink's area, or is too elongated. For example, area 100 against 400 with
  // row(16) = 20 gives 10000 > 8000, so large. A zero shorter side makes any ink elongated.
  if (after_blank && (ink.w > row(8) || ink.h > row(9))) large = true;
  if (prev != nullptr && !after_blank) {
    const uint32_t area = static_cast<uint32_t>(ink.w) * ink.h;
    const uint32_t prev_area = static_cast<uint32_t>(prev->ink[2]) * prev->ink[3];
    if (area * 100 > prev_area * row(16)) large = true;
  }
  const int longer = std::max(ink.w, ink.h), shorter = std::min(ink.w, ink.h);
  if (static_cast<uint32_t>(longer) * 100 > static_cast<uint32_t>(shorter) * row(21)) large = true;

  // Position against the previous character (or the own cell).
  int ref_top, ref_h;
  if (prev != nullptr && !after_blank) {
    ref_top = prev->ink[1];
    ref_h = prev->ink[3];
  } else {
    ref_top = c.cell[1];
    ref_h = c.cell[3];
  }
  const int bottom = ink.y + ink.h - 1;
  // The percentage is row(18) when the ink starts above the reference top, else row(17). With
  // reference top 100, height 40 and 50 %, the ink is high when its bottom is below 120.
  const int pct = ink.y < ref_top ? row(18) : row(17);
  const bool high = bottom * 100 < ref_top * 100 + pct * ref_h;
  const bool low = ink.y * 100 >= ref_top * 100 + row(19) * ref_h;
  auto matches = [&](uint16_t code) {
    // Both marks must be high, and the semi-voiced mark must not be large; a period must be low
    // and not large.
    if (code == kVoicedMark || code == kSemiVoicedMark) return high && (!large || code == kVoicedMark);
    if (code == kPeriod) return low && !large;
    return false;
  };
  const uint16_t first = k.first();
  // When the first candidate is one of these four codes and stands where a mark would, it keeps
  // its place.
  const bool first_keeps = (high && (first == 0x42 || first == 0x43)) ||
                           (low && !large && (first == 0x7D || first == 0x6B));
  int found = -1;
  for (int j = 0; j < considered && found < 0; ++j)
    if (matches(k.c[j].code)) found = j;
  // A matching candidate found after the first moves to the front, and spare4 bit 0x0008 records
  // it. A voiced mark in first place with no match at all is rejected.
  if (found > 0 && !first_keeps) {
    k.move_to_front(found);
    c.spare4 |= 0x0008;
  } else if (found < 0 && first == kVoicedMark) {
    return kReject;
  }
  const uint16_t now = k.first();
  // Attributes of the previous position's first code. Bit 0x02 admits a voiced mark and 0x04 a
  // semi-voiced one; at position 0 both marks are rejected.
  const uint8_t prev_attr = i > 0 ? fldedt_ebcdic[lo(prev_code_)] : 0;
  if (now == kVoicedMark && (prev_attr & 0x02) == 0) return kReject;
  if (now == kSemiVoicedMark && (prev_attr & 0x04) == 0) return kReject;
  // Any other character whose ink fits within rows 2 and 3 is rejected as too small.
  if (now != kVoicedMark && now != kSemiVoicedMark && now != kPeriod && ink.w <= row(2) &&
      ink.h <= row(3))
    return kReject;
  return kAccept;
}

void Editor::rule_small_kana(int i, CCB& c, Cands& k) const {
  if (i == 0 || k.n == 0 || blank(c)) return;
  const CCB& p = ccbs_[i - 1];
  if (blank(p) || (p.image_state & kPosNominal)) return;
  const auto& t = fldedt_komoji;
  // Entry j of the first nine codes pairs with entry 9 + j.
  for (int j = 0; j < 9; ++j) {
    if (t[j] != k.first()) continue;
    if (c.ink[3] >= row(7)) return;
    const int centre = c.ink[1] + c.ink[3] / 2;
    // The centre must lie in the lower third of the previous character. With that character at top
    // 0 and height 30, the centre must be at least 20.
    if (centre * 100 < p.ink[1] * 100 + 66 * p.ink[3]) return;
    const uint8_t small = t[9 + j];
    if ((kinds_of(small) & c.category) == 0) return;
    // The paired code goes in front with the first code's score, and the original code stays
    // second.
    k.push_front(small, k.c[0].score);
    c.spare4 |= 0x0020;
    return;
  }
}

// A printed small kana is its large form's shape drawn smaller and set on
// the line's foot; the cut scales both to one size, so the recogniser reads
// either of the pair and the choice is made here, by the character's size
// and place against the line the field's other characters set: how high it
// reaches above the line's foot plus its own height, in thousandths of the
// line's height (the two together, since at print sizes one pixel is a
// large part of either). The other characters are those no lower than 60 %
// of the tallest of them (marks, bars and specks left out); the line may be
// skewed, so it follows the median slope of their feet, and its foot and
// top are the lowest foot and the highest top along it (nearly every kana
// stands on the foot, and a field holds some that reach the top). Each pair
// has its own split, fitted on fields of the printed training fonts at 200
// and 300 dpi (ｴ and ﾕ are drawn low and short themselves, their small
// forms lower and shorter still). CCB byte +4 bit 5 records a change, as
// for handwriting.
void Editor::rule_printed_kana_size(int i, CCB& c, Cands& k) const {
  // Splits in thousandths, one per pair in table order.
  static constexpr int kSplit[9] = {1673, 1804, 1872, 1404, 1820, 1804, 1410, 1526, 1649};
  if (k.n == 0 || blank(c)) return;
  const auto& t = fldedt_komoji;
  int pair = -1;
  for (int j = 0; j < 9 && pair < 0; ++j)
    if (t[j] == k.first() || t[9 + j] == k.first()) pair = j;
  if (pair < 0) return;
  int tallest = 0;
  for (int j = 0; j < count_; ++j) {
    const CCB& n = ccbs_[j];
    if (j != i && !blank(n) && (n.image_state & kPosNominal) == 0) tallest = std::max<int>(tallest, n.ink[3]);
  }
  struct Ink {
    double x;
    int top, foot;
  };
  std::vector<Ink> line;
  for (int j = 0; j < count_; ++j) {
    const CCB& n = ccbs_[j];
    // With the tallest at 50, only characters at least 30 high set the line.
    if (j == i || blank(n) || (n.image_state & kPosNominal) || n.ink[3] * 100 < 60 * tallest) continue;
    line.push_back({n.ink[0] + n.ink[2] / 2.0, n.ink[1], n.ink[1] + n.ink[3] - 1});
  }
  if (line.empty()) return;
  std::vector<double> slopes;
  // Slopes of all feet taken in pairs; characters with equal centres are left out.
  for (size_t a = 0; a < line.size(); ++a)
    for (size_t b = a + 1; b < line.size(); ++b)
      if (line[b].x != line[a].x) slopes.push_back((line[b].foot - line[a].foot) / (line[b].x - line[a].x));
  double slope = 0;
  if (!slopes.empty()) {
    // For an even count this takes the upper of the two middle slopes.
    std::nth_element(slopes.begin(), slopes.begin() + static_cast<long>(slopes.size() / 2), slopes.end());
    slope = slopes[slopes.size() / 2];
  }
  // Along the line, taken to this character's centre.
  const double x = c.ink[0] + c.ink[2] / 2.0;
  double top = 1e9, foot = -1e9;
  for (const Ink& n : line) {
    top = std::min(top, n.top + slope * (x - n.x));
    foot = std::max(foot, n.foot + slope * (x - n.x));
  }
  if (foot <= top) return;
  // Foot 120, top 80, ink top 100 and height 20 give size 40 against a line of 40. With split
  // 1673, 40000 < 66920, so the small form is chosen.
  const double size = foot - c.ink[1] + c.ink[3];
  const bool small = size * 1000 < kSplit[pair] * (foot - top);
  const uint8_t want = small ? t[9 + pair] : t[pair];
  // No change when the wanted code already stands first or the position's category does not admit
  // it.
  if (want == k.first() || (kinds_of(want) & c.category) == 0) return;
  k.push_front(want, k.c[0].score);
  c.spare4 |= 0x0020;
}

int Editor::rule_restriction(CCB& c, Cands& k) {
  // An empty list on a position not marked rejected is an error: -8 becomes kFdNoCandidates.
  if (k.n == 0 && (c.state & kCcbRejected) == 0) return -static_cast<int>(0x10000 - 0xFFF8);
  uint16_t cat = c.category;
  // A restricted written position allows no kinds, so only listed codes and fixed codes survive.
  if ((c.mode & kModeRestricted) && !blank(c)) cat = 0;
  // Bit 4 of the cutting flags is separator handling only in a handwritten
  // ANK field; in a printed ANK field it is part of the font selector (0x1C
  // for PRINT_ANK_O and _W), and katakana must stay allowed there.
  if (field_kind_ == 0xA0 && (c.cut_flags & 0x0010)) cat = zone_ ? 0x10 : static_cast<uint16_t>(cat & ~0x10);
  // Inside a zone only category 0x10 stays allowed; outside it, 0x10 is removed. In digit-check
  // mode the first code must be among the first 1 or 16 codes of fdedit_val_init. A first code
  // other than 0xF0 also ends that mode for the position.
  if (field_kind_ == 0xA0 && (c.mode_bits & 0x0030) && (cat & rec_.digit_category) &&
      (cat & rec_.digit_exclude) == 0 && k.n > 0) {
    const int allowed = (c.mode_bits & 0x0020) ? 1 : 16;
    bool in = false;
    for (int j = 0; j < allowed && !in; ++j) in = fdedit_val_init[j] == k.first();
    if (!in) return kReject;
    if (k.first() != 0xF0) c.mode_bits &= static_cast<uint16_t>(~0x0030);
  }
  const uint8_t* restriction = c.restriction;
  // The restriction is a zero-terminated byte list; null allows nothing extra.
  auto listed = [&](uint8_t code) {
    if (restriction == nullptr) return false;
    for (const uint8_t* p = restriction; *p != 0; ++p)
      if (*p == code) return true;
    return false;
  };
  auto allowed = [&](uint8_t code) { return (kinds_of(code) & cat) != 0 || listed(code); };
  int out = 0;
  for (int j = 0; j < k.n; ++j) {
    CCB_CODE v = k.c[j];
    const uint8_t code = lo(v.code);
    if (code == kSeparator && (c.cut_flags & 0x0010) == 0) continue;
    uint8_t base = 0, mark = 0;
    bool keep = allowed(code);
    // A voiced kana not allowed itself survives when split_dakhan splits it and both base and mark
    // are allowed.
    if (!keep && split_dakhan(code, &base, &mark)) keep = allowed(base) && allowed(mark);
    // Kinds the position writes as a fixed code (value bits 5-7: special,
    // symbol, digit).
    const uint8_t fixed = static_cast<uint8_t>((kinds_of(code) << 5) & c.value36 & 0xE0);
    // Fixed kinds take precedence, in the order 0x20, 0x40, 0x80, for code-table bytes 8, 7 and 6;
    // spare4 bit 0x0080 records the substitution.
    if (fixed != 0) {
      v.code = fixed & 0x20 ? table(8) : fixed & 0x40 ? table(7) : table(6);
      c.spare4 |= 0x0080;
      keep = true;
    }
    // Compacts the list in place, keeping order.
    if (keep) k.c[out++] = v;
  }
  k.n = out;
  c.spare4 |= 0x0040;
  // A position still marked rejected is rejected even with codes left; a space in front answers
  // kSpaceFirst.
  if (k.n == 0 || (c.state & kCcbRejected)) return kReject;
  if (k.first() == 0x40) return kSpaceFirst;
  return kAccept;
}

int Editor::chain_a(int i, CCB& c, Cands& k) {
  const bool hw = field_kind_ == 0xA0;
  load(c, k);
  // An empty list marks the position rejected, and rule_never_reject returns early on an empty
  // list, so the mark stays.
  if (k.n == 0) c.state |= kCcbRejected;
  rule_never_reject(c, k);
  if (kind_ == 0x04) {
    // rule_mark never answers kAccept, so a mark field's chain always ends here.
    const int r = rule_mark(c, k);
    if (r != kAccept) return r;
  }
  if (one_byte(kind_) && (c.char_flags & 0x0002)) return rule_check_box(c, k);
  // In one-candidate mode a handwritten first code equal to row(23), at a position flagged top or
  // bottom, becomes code-table byte 15 when that byte is nonzero.
  if (hw && (c.mode_bits & 0x0001) && table(15) != 0 && k.first() == row(23) &&
      (c.image_state & (kPosTop | kPosBottom)))
    k.c[0].code = table(15);
  if (hw) {
    const int r = rule_size(c, k);
    if (r != kAccept) return r;
  }
  // The separator becomes a space and toggles zone_, which rule_restriction reads for this and
  // later positions.
  if (hw && (c.cut_flags & 0x0010) && k.first() == kSeparator) {
    k.c[0].code = 0x40;
    zone_ = !zone_;
  }
  // One-candidate mode rejects a position left with two or more candidates.
  if ((c.mode_bits & 0x0001) && k.n >= 2) return kReject;
  // Only code-table byte 13 may stand first here; it is rewritten as byte 14 and settles.
  if (c.char_flags & 0x0001) {
    if (k.first() != table(13)) return kReject;
    k.c[0].code = table(14);
    return kSettled;
  }
  if (const int r = rule_doubt(i, c, k); r != kAccept) return r;
  if (hw && (c.category & 0x10) && !blank(c)) {
    const int r = rule_voiced(i, c, k);
    if (r != kAccept) return r;
  }
  if (hw) rule_small_kana(i, c, k);
  else if (field_kind_ == 0x60 && (c.category & 0x10)) rule_printed_kana_size(i, c, k);
  return rule_restriction(c, k);
}

int Editor::chain_b(CCB& c, Cands& k) {
  load(c, k);
  rule_never_reject(c, k);
  // A kind 0x90 position whose small ink fits the size limits, or rows 26 and 27 when those are 0,
  // becomes blank. kPosBlank then makes finish_two_byte and output treat it as a space.
  if (kind_ == 0x90 && (c.image_state & kPosNominal) == 0 && (c.cut_flags & 0x0004) == 0 && !blank(c)) {
    const uint16_t lw = c.size_width ? c.size_width : row(26);
    const uint16_t lh = c.size_height ? c.size_height : row(27);
    if (c.ink[2] <= lw && c.ink[3] <= lh) {
      c.state &= static_cast<uint16_t>(~kCcbRejected);
      c.image_state |= kPosBlank;
      k.clear();
      k.push(kWideSpace, 0);
      return kSettled;
    }
  }
  return kAccept;
}

void Editor::finish_one_byte(CCB& c, Cands& k, int answer) const {
  // After this the list is never empty: a rejected or empty position leads with the reject code.
  if (answer == kReject || k.n == 0) k.push_front(reject_code(), 0);
  if (k.first() == reject_code()) c.state |= 0x4000;
  if (k.first() == 0x40) c.image_state |= kPosBlank;
  k.dedupe();
  // At most 8 codes go back into decided, and the unused slots are zeroed.
  const int n = std::min(k.n, 8);
  std::memset(c.decided, 0, sizeof c.decided);
  for (int j = 0; j < n; ++j) c.decided[j] = k.c[j];
  c.output_count = static_cast<uint16_t>(n);
}

void Editor::finish_two_byte(CCB& c, Cands& k, int answer) const {
  if (blank(c)) {
    k.clear();
    k.push(kWideSpace, 0);
  } else if ((c.state & kCcbRejected) || answer == kReject || k.n == 0) {
    k.push_front(reject_code2(), 0);
  }
  k.dedupe();
  const int n = std::min(k.n, 20);
  // All 20 slots are written, with unused ones holding the filler, which output skips; k.n is
  // trimmed to match the stored count.
  for (int j = 0; j < 20; ++j) set_slot(c, j, j < n ? k.c[j] : CCB_CODE{filler2(), 0});
  c.output_count = static_cast<uint16_t>(n);
  k.n = n;
}

// Removes a space that has written characters after it: the following
// CCBs move down one place and the last becomes an empty blank one.
bool Editor::shift_positions(int i) {
  // Shifting is off when row(15) bit 0 is set or the kind's cutting bit 4 is clear.
  if ((row(15) & 1) != 0 || !cutting_mode_bit4(kind_, rec_.cut_flags)) return false;
  CCB& c = ccbs_[i];
  if (!blank(c) || i + 1 >= count_) return false;
  bool later = false;
  for (int j = i + 1; j < count_ && !later; ++j) later = !blank(ccbs_[j]);
  if (!later) return false;
  // For positions A _ B _ and i = 1, B moves to index 1 and the CCB at index 3 is rebuilt blank,
  // giving A B _ _. The last-of flags move with the last place, not with the moved CCBs.
  const uint16_t last_bits = static_cast<uint16_t>(ccbs_[count_ - 1].state & (kCcbLastOfField | kCcbLastOfCall));
  std::memmove(static_cast<void*>(&ccbs_[i]), &ccbs_[i + 1], sizeof(CCB) * (count_ - 1 - i));
  for (int j = i; j < count_ - 1; ++j) {
    ccbs_[j].state &= static_cast<uint16_t>(~(kCcbLastOfField | kCcbLastOfCall));
    // Positions are renumbered from 1.
    ccbs_[j].position = static_cast<uint16_t>(j + 1);
  }
  CCB& last = ccbs_[count_ - 1];
  last.state = last_bits;
  last.image_state = kPosBlank;
  last.decided_count = 0;
  last.alt_count = 0;
  last.output_count = 0;
  for (int j = 0; j < slots_of(kind_); ++j) set_slot(last, j, CCB_CODE{0, 0});
  last.ink[2] = last.ink[3] = 0;
  last.position = static_cast<uint16_t>(count_);
  return true;
}

void Editor::result_box(CCB& c) const {
  // Blank positions use their ink, others their cell, shifted by the origin into page coordinates.
  // For example, cell x 30 with origin 1000 gives 1030.
  const uint16_t* box = blank(c) ? c.ink : c.cell;
  std::memset(c.result_box, 0, sizeof c.result_box);
  if (box[2] == 0 || box[3] == 0) return;
  const uint32_t x = static_cast<uint32_t>(box[0]) + c.origin_x;
  const uint32_t y = static_cast<uint32_t>(box[1]) + c.origin_y;
  const IMGDESC* img = rec_.image;
  // The box stays zero when its size is zero, when it passes a known page size, or when it would
  // not fit in 16 bits.
  if (img != nullptr && img->page_width != 0 &&
      (x + box[2] > img->page_width || y + box[3] > img->page_height))
    return;
  if (x + box[2] > 0xFFFF || y + box[3] > 0xFFFF) return;
  c.result_box[0] = static_cast<uint16_t>(x);
  c.result_box[1] = static_cast<uint16_t>(y);
  c.result_box[2] = box[2];
  c.result_box[3] = box[3];
}

// The conversion of codes into the output code; answers the codes kept.
int Editor::convert(const CCB& c, CCB_CODE* codes, int n) const {
  const uint8_t out = rec_.mode;
  char target = 0;
  const CODETBL_INDEX* index = nullptr;
  const DIC_LIST* dic = c.dic;
  const bool mark_values = kind_ == 0x04 && markdef()->mark_code != 0 &&
                           (markdef()->mark_code == 0x40 || markdef()->mark_code == 0x80);
  if (two_byte(kind_)) {
    // Two-byte kinds convert only for 'J' and 'S', and kind 0x50 only for 'J'; other outputs keep
    // every code.
    if (out != 'J' && out != 'S') return n;
    if (kind_ == 0x50 && out == 'S') return n;
    target = static_cast<char>(out);
    index = dic != nullptr ? dic->k2_index : nullptr;
  } else if (!mark_values) {
    if (out != 'A') return n;  // 'E' and other letters keep the internal code
    target = 'A';
    // With no dictionary list the index stays null and every code is dropped, so the record gets
    // flag 0x02.
    if (dic != nullptr) index = kind_ == 0x60 || field_kind_ == 0x60 ? dic->t2_index : dic->a4_index;
  } else {
    return n;
  }
  int kept = 0;
  for (int j = 0; j < n; ++j) {
    const CMP_CODETBL* r = index != nullptr ? Lookup_Convert_Codetbl(index, codes[j].code) : nullptr;
    // A code without an entry is looked up again with bit 7 of both bytes cleared.
    if (r == nullptr && two_byte(kind_) && index != nullptr)
      r = Lookup_Convert_Codetbl(index, codes[j].code & 0x7F7F);
    if (r == nullptr) continue;
    const uint16_t value = target == 'A' ? r->ank : target == 'J' ? r->jis : r->sjis;
    // Codes without an entry or with a zero value are dropped; the order of the rest is kept.
    if (value == 0) continue;
    codes[kept++] = {value, codes[j].score};
  }
  return kept;
}

uint32_t Editor::write_record(const CCB& c, CCB_CODE* codes, int n, bool blank_pos, uint8_t continued) {
  // Room is checked before conversion. At most 10 codes are converted, and records_ counts each
  // record written.
  if (left_ < sizeof(FLDRSLT_REC)) return kNoRoom;
  n = convert(c, codes, std::min(n, 10));
  FLDRSLT_REC r{};
  r.flags = static_cast<uint8_t>((blank_pos ? 0x01 : 0) | (n == 0 ? 0x02 : 0));
  r.continued = continued;
  if (c.result_box[2] != 0 && c.result_box[3] != 0) {
    r.left = c.result_box[0];
    r.top = c.result_box[1];
    // Corners are inclusive: left 1030 with width 20 gives right 1049.
    r.right = static_cast<uint16_t>(c.result_box[0] + c.result_box[2] - 1);
    r.bottom = static_cast<uint16_t>(c.result_box[1] + c.result_box[3] - 1);
  }
  for (int j = 0; j < n; ++j) r.cand[j] = codes[j];
  std::memcpy(data_, &r, sizeof r);
  data_ += sizeof r;
  left_ -= sizeof r;
  ++records_;
  return 0;
}

uint32_t Editor::output(CCB& c, const Cands& k, int answer) {
  if (compact_) return write_compact(c, k);
  CCB_CODE codes[10]{};
  int n = 0;
  const bool rejected = answer == kReject || (c.state & kCcbRejected) != 0;
  // Kind 0x08 writes only its first code's low byte, with score 0.
  if (kind_ == 0x08) {
    if (k.n > 0) codes[n++] = {lo(k.c[0].code), 0};
  } else {
    for (int j = 0; j < k.n && n < 10; ++j) {
      if (two_byte(kind_) && k.c[j].code == filler2()) continue;
      // Kind 0x50 writes every score as 0.
      codes[n++] = {k.c[j].code, kind_ == 0x50 ? uint16_t{0} : k.c[j].score};
    }
  }
  const uint16_t reject = two_byte(kind_) ? reject_code2() : reject_code();
  // A rejected position carries no code at all.
  if (n > 0 && rejected && codes[0].code == reject) n = 0;
  const uint16_t space = two_byte(kind_) ? kWideSpace : 0x40;
  // A position counts as blank when its CCB is blank or its first code is the kind's space.
  const bool blank_pos = blank(c) || (n > 0 && codes[0].code == space);
  uint8_t base = 0, mark = 0;
  // In handwritten ANK output as 'A', a voiced kana becomes two records: the base, then the mark
  // with continued 0x80. When outputs runs out after the base, the mark is not written.
  if (field_kind_ == 0xA0 && kind_ == 0xA0 && rec_.mode == 'A' && n > 0 &&
      split_dakhan(lo(codes[0].code), &base, &mark)) {
    // The voiced kana as its base and its mark, the mark continuing it.
    CCB_CODE first[1] = {{base, codes[0].score}};
    if (const uint32_t e = write_record(c, first, 1, false, 0); e != 0) return e;
    if (records_ >= rec_.outputs) return 0;
    CCB_CODE second[1] = {{mark, codes[0].score}};
    return write_record(c, second, 1, false, 0x80);
  }
  return write_record(c, codes, n, blank_pos, 0);
}

uint32_t Editor::write_compact(const CCB& c, const Cands& k) {
  uint8_t entry[82]{};
  uint32_t size = 0;
  // Bit 0 of the unmasked kind word selects entries with candidates.
  const bool with_cands = (rec_.kind & 0x01) != 0;
  const uint16_t first = k.n > 0 ? k.c[0].code : 0;
  if (kind_ == 0x04) {
    const bool wide = markdef()->mark_code == 0x80;
    if (wide) {
      put16(entry, first);
      size = 2;
    } else {
      entry[0] = lo(first);
      size = 1;
    }
  } else if (kind_ == 0x08) {
    entry[0] = lo(first);
    size = 1;
  } else if (two_byte(kind_)) {
    // With candidates, a two-byte entry holds a count, a reject flag, 20 codes from byte 2 and 20
    // scores from byte 42: 82 bytes in all.
    if (with_cands) {
      const int n = std::min(k.n, 20);
      entry[0] = static_cast<uint8_t>(n);
      entry[1] = first == reject_code2() ? 1 : 0;
      for (int j = 0; j < n; ++j) {
        put16(entry + 2 + 2 * j, k.c[j].code);
        put16(entry + 42 + 2 * j, k.c[j].score);
      }
      size = 82;
    } else {
      put16(entry, first);
      size = 2;
    }
  } else {
    // With candidates, a one-byte entry holds a count, a reject flag, 8 codes from byte 2 and 8
    // scores from byte 10: 26 bytes.
    if (with_cands) {
      const int n = std::min(k.n, 8);
      entry[0] = static_cast<uint8_t>(n);
      entry[1] = lo(first) == reject_code() ? 1 : 0;
      for (int j = 0; j < n; ++j) {
        entry[2 + j] = lo(k.c[j].code);
        put16(entry + 10 + 2 * j, k.c[j].score);
      }
      size = 26;
    } else {
      // Without candidates, an empty list writes the reject code.
      entry[0] = k.n > 0 ? lo(first) : reject_code();
      size = 1;
    }
  }
  (void)c;
  // Room is checked per entry; a partial entry is never written.
  if (left_ < size) return kNoRoom;
  std::memcpy(data_, entry, size);
  data_ += size;
  left_ -= size;
  ++records_;
  return 0;
}

}  // namespace
}  // namespace glyphcore

uint32_t fldedt_ctl(FLDEDT_REC* rec) {
  // A null rec answers kFdNoRoom without logging or recording an error.
  if (rec == nullptr) return glyphcore::kFdNoRoom;
  ocr_log(7, 0x8761, 0, 0);
  glyphcore::Editor editor(*rec);
  const uint32_t status = editor.run();
  ocr_log(7, 0x8761, 0x80, static_cast<int32_t>(status));
  return status;
}

uint32_t fldedt_all_reject(uint8_t* out, uint32_t room, uint32_t positions) {
  if (out == nullptr || room < sizeof(FLDRSLT_HDR)) return 0;
  // Summed in 64 bits, so a huge position count fails the room test instead of wrapping; for
  // example, 3 positions need 8 + 156 = 164 bytes.
  const uint64_t need = sizeof(FLDRSLT_HDR) + static_cast<uint64_t>(positions) * sizeof(FLDRSLT_REC);
  if (need > room) return 0;
  FLDRSLT_HDR h{static_cast<uint32_t>(need), positions};
  std::memcpy(out, &h, sizeof h);
  FLDRSLT_REC r{};
  // Flag 0x02 is the same flag write_record sets when no code survives conversion.
  r.flags = 0x02;
  for (uint32_t i = 0; i < positions; ++i)
    std::memcpy(out + sizeof h + i * sizeof r, &r, sizeof r);
  return static_cast<uint32_t>(need);
}
