// The field recognition driver: field_rcg_cntl reads the fields of one
// page, field by field, and writes every field's result into the caller's
// buffer.
//
// Steps of a call, in order: the per-call block and the parameter copies;
// the work area; the CCB area; the availability marking; each field (its
// neighbour limits, then per-field recognition, or set-up only for the
// fields a loaded recogniser reads); the last CCB's mark; the recogniser
// passes; the "nothing read" answer; the results (or the all-reject stop);
// the dumps; the release.
#include "Moji_Recog/src/field/fldrcg.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

#include "Moji_Recog/src/Debug_Moji/debug_dump.h"
#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/dtedit/dtedit.h"
#include "Moji_Recog/src/fdedit/fdedit.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/glyphcore_helpers.h"

namespace glyphcore {

bool fld_enabled(const FLDFMT& f) {
  const uint16_t word = static_cast<uint16_t>(f.kind | (f.kind_flags << 8));
  return f.kind_mask == 0 || (f.kind_mask & word) != 0;
}
bool fld_overmark(const FLDFMT& f) {
  return fld_enabled(f) && (f.kind & 0xFC) == 0x90 && f.positions != 0 && f.overmark_group != 0 &&
         (f.char_flags & 0x0002) != 0;
}
bool fld_free_pitch(const FLDFMT& f) {
  return fld_enabled(f) && (f.kind & 0xFC) == 0x90 && f.positions != 0 && !fld_overmark(f) &&
         (f.cut_flags & 0x0004) != 0;
}
bool fld_plain_kanji(const FLDFMT& f) {
  return fld_enabled(f) && (f.kind & 0xFC) == 0x90 && f.positions != 0 && !fld_overmark(f) &&
         (f.cut_flags & 0x0004) == 0;
}

namespace {

constexpr size_t kSpareCcbs = 4;

uint16_t row_value(const uint8_t* table, int row) { return le16(table + row * kParamRowSize + 16); }

// The neighbour limits of a field that is one piece of a group: the
// centres and the midpoints toward the pieces before and after it.
void neighbour_limits(FLDFMT* f, FLDFMT** list) {
  if (f->group_no == 0 || f->group_pos == 0) return;
  f->search_left = f->search_right = f->prev_centre = f->next_centre = 0;
  auto left_edge = [](const FLDFMT& g) { return (g.corners[0].x + g.corners[1].x) / 2; };
  auto right_edge = [](const FLDFMT& g) { return (g.corners[2].x + g.corners[3].x) / 2; };
  for (FLDFMT** p = list; *p != nullptr; ++p) {
    FLDFMT* g = *p;
    if (g == f || g->group_no != f->group_no) continue;
    if (g->group_pos + 1 == f->group_pos) {
      const int centre = (left_edge(*g) + right_edge(*g)) / 2;
      const int mid = (right_edge(*g) + left_edge(*f)) / 2;
      if (f->prev_centre == 0) f->prev_centre = static_cast<uint16_t>(std::max(centre, 1));
      if (f->search_left == 0) f->search_left = static_cast<uint16_t>(std::max(mid, 1));
      if (f->search_right != 0) break;
    } else if (g->group_pos == f->group_pos + 1) {
      if (f->next_centre == 0) f->next_centre = static_cast<uint16_t>((left_edge(*g) + right_edge(*g)) / 2);
      if (f->search_right == 0) f->search_right = static_cast<uint16_t>((right_edge(*f) + left_edge(*g)) / 2);
      if (f->search_left != 0 || f->group_pos == 1) break;
    }
  }
}

// Counts of CCBs of a field with state bit 14 or 15.
uint16_t rejected_ccbs(const CCB* first, uint16_t positions) {
  uint16_t n = 0;
  for (uint16_t i = 0; i < positions && i < kFieldPositionLimit; ++i)
    if ((first[i].state & 0xC000) != 0) ++n;
  return n;
}

// Every field's all-reject result from the start of the buffer, up to the
// first that does not fit.
void write_all_reject(FLDFMT** list, uint8_t* buffer, uint32_t size) {
  uint32_t at = 0;
  for (FLDFMT** p = list; *p != nullptr; ++p) {
    const uint32_t n = fldedt_all_reject(buffer + at, size - at, (*p)->positions);
    if (n == 0) break;
    (*p)->result = reinterpret_cast<FLDRSLT_HDR*>(buffer + at);
    at += n;
  }
}

struct CallState {
  FLDFMT** list;
  DIC_LIST* dic;
  uint8_t* buffer;
  uint32_t size;
  RCGHDR* header;
  CCB* area;
  uint32_t positions = 0;
  size_t fields = 0;
  std::array<uint8_t, 312> para{};
  std::array<uint8_t, 72> cntl{};
};

// The edit record's fixed part.
FLDEDT_REC edit_record(const CallState& s, const FLDFMT& f) {
  FLDEDT_REC r{};
  const uint8_t* table = moji_code_table(s.dic);
  r.mode = s.header != nullptr ? 0 : f.out_code;
  r.ccbs = f.first_ccb;
  r.positions = f.positions;
  r.outputs = f.outputs;
  r.kind = static_cast<uint16_t>(f.kind | (f.kind_flags << 8));
  r.cut_flags = f.cut_flags;
  r.digit_category = row_value(s.para.data(), 0);
  r.digit_exclude = row_value(s.para.data(), 1);
  r.code_table = table;
  r.hw_kinds = table + 32;
  r.out_values = table + 544;
  r.kind_def = f.kind_def;
  r.image = f.image;
  return r;
}

// One field's result in the normal form: the driver writes the all-reject
// result itself for a field that has more positions than CCBs.
uint32_t write_plain(const CallState& s, FLDFMT* f, uint8_t*& out, uint32_t& room) {
  f->result = reinterpret_cast<FLDRSLT_HDR*>(out);
  // A field without positions has no CCBs to edit, and one of more
  // positions than CCBs was never set up: both get the all-reject form.
  if (f->positions == 0 || f->positions > kFieldPositionLimit) {
    const uint32_t n = fldedt_all_reject(out, room, f->positions);
    if (n == 0) return kFdNoRoom;
    out += n;
    room -= n;
    return 0;
  }
  FLDEDT_REC r = edit_record(s, *f);
  r.out = out;
  r.room = room;
  const uint32_t rc = fldedt_ctl(&r);
  if (rc != 0) return rc;
  out = r.out;
  room = r.room;
  return 0;
}

uint32_t write_results(CallState& s) {
  if (s.header == nullptr) {
    uint8_t* out = s.buffer;
    uint32_t room = s.size;
    for (FLDFMT** p = s.list; *p != nullptr; ++p) {
      if (write_plain(s, *p, out, room) != 0) {
        write_all_reject(s.list, s.buffer, s.size);
        return 0;
      }
    }
    return 0;
  }
  // Under an edit header: each field's compact result goes through the
  // work buffer into the data editor, which writes the caller's data.
  size_t largest = 0;
  for (FLDFMT** p = s.list; *p != nullptr; ++p) {
    const size_t per = ((*p)->kind & 0x10) != 0 ? 82 : 26;
    largest = std::max(largest, (*p)->outputs * per + 20);
  }
  largest += std::max<size_t>(sizeof(FLDRSLT_COMPACT), 20);
  WorkArea work(largest + 16);
  if (!work) return ocr_erset(kLogDriver, kFldNoMemory, 0xA03, 0, nullptr);
  RCGHDR& h = *s.header;
  h.status = 0;
  h.total_bytes = 0;
  h.total_positions = h.total_outputs = h.total_rejected = h.fields_rejected = 0;
  uint8_t* out = s.buffer;
  uint32_t room = s.size;
  const uint8_t* table = moji_code_table(s.dic);
  for (FLDFMT** p = s.list; *p != nullptr; ++p) {
    FLDFMT* f = *p;
    f->result = reinterpret_cast<FLDRSLT_HDR*>(out);
    FLDEDT_REC r = edit_record(s, *f);
    r.out = static_cast<uint8_t*>(work.get());
    r.room = static_cast<uint32_t>(largest);
    uint32_t rc = f->positions > kFieldPositionLimit ? kFldTooMany : fldedt_ctl(&r);
    if (rc != 0) return rc;
    uint32_t written = 0;
    rc = dtedit_field(f, static_cast<const FLDRSLT_COMPACT*>(work.get()), &h, table, out, room,
                      &written);
    if (rc != 0) return rc;
    out += written;
    room -= std::min(room, written);
    h.total_bytes += written;
    h.total_positions = static_cast<uint16_t>(h.total_positions + f->positions);
    h.total_outputs = static_cast<uint16_t>(h.total_outputs + f->outputs);
    const uint16_t rejected = rejected_ccbs(f->first_ccb, f->positions);
    h.total_rejected = static_cast<uint16_t>(h.total_rejected + rejected);
    if (rejected != 0) ++h.fields_rejected;
  }
  return 0;
}

uint32_t run_call(CallState& s) {
  const bool edit = s.header != nullptr;
  const uint32_t no_memory = edit ? kFldNoMemory : kFldCallNoMemory;
  FLD_CALL_BLOCK block;
  s.para = fld_paratbl_data;
  s.cntl = fld_cntl_paratbl_data;

  // The work area, found through the context while the call runs.
  void* work = work_alloc(sizeof(FLD_WORK), false);
  if (work == nullptr) {
    ocr_erset(kLogDriver, kFldNoMemory, 0xA03, 0, nullptr);
    return no_memory;
  }
  std::memset(work, 0, sizeof(FLD_WORK));
  struct Release {
    DIC_LIST* dic;
    void* work;
    void* area = nullptr;
    ~Release() {
      if (area != nullptr) work_release(area);
      work_release(work);
      if (dic != nullptr) dic->field_work = nullptr;
    }
  } release{s.dic, work};
  if (s.dic != nullptr) s.dic->field_work = work;

  for (FLDFMT** p = s.list; *p != nullptr; ++p) {
    s.positions += (*p)->positions;
    ++s.fields;
  }
  static_cast<FLD_WORK*>(work)->fields = static_cast<uint32_t>(s.fields);
  static_cast<FLD_WORK*>(work)->positions = s.positions;
  if (s.area == nullptr) {
    const size_t bytes = (s.positions + kSpareCcbs) * sizeof(CCB);
    void* area = work_alloc(bytes, false);
    if (area == nullptr) {
      ocr_erset(kLogDriver, kFldNoMemory, 0xA03, 0, nullptr);
      return no_memory;
    }
    std::memset(area, 0, bytes);
    release.area = area;
    s.area = static_cast<CCB*>(area);
  }

  const uint32_t packed = (static_cast<uint32_t>(row_value(s.cntl.data(), 0)) << 16) |
                          row_value(s.cntl.data(), 1);
  fld_mark_availability(s.list, row_value(s.cntl.data(), 2));

  int recognised = 0, errors = 0, printed_kanji = 0;
  bool any_overmark = false, any_free_pitch = false, stop = false;
  uint32_t stop_code = 0;
  CCB* running = s.area;
  for (FLDFMT** p = s.list; *p != nullptr; ++p) {
    FLDFMT* f = *p;
    f->first_ccb = running;
    bool special = !fld_enabled(*f);
    if (!special) {
      if (fld_overmark(*f)) {
        any_overmark = special = true;
      } else if (fld_free_pitch(*f)) {
        any_free_pitch = special = true;
      } else if (judge_typeknj_field(f, 1) != 0) {
        ++printed_kanji;
        special = true;
      }
    }
    if (special) {
      if (f->positions <= kFieldPositionLimit) setup_ccb(running, f, s.dic, 1, nullptr);
      if (!fld_enabled(*f)) field_reject_boxes(f, 1);
    } else if (!stop) {
      neighbour_limits(f, s.list);
      uint16_t word = 0;
      const uint32_t rc = field_rcg(f, s.dic, &word, &block);
      if (rc == 0) {
        ++recognised;
      } else if ((Vesk_Moji_Recog_Key & kKeyStopOnFieldError) != 0) {
        stop = true;
        stop_code = rc;
      } else if ((rc >> 28) != 0xA) {
        ++errors;
      }
    }
    running += f->positions;
  }
  // The last CCB of the call.
  s.area[s.positions != 0 ? s.positions - 1 : 0].state |= kCcbLastOfCall;

  if (!stop) {
    if (pass_printed_kanji(s.list) == 0) recognised += printed_kanji;
    if (any_overmark) recognised += pass_overmark(s.list);
    const int rc = pass_context(s.area, s.positions, s.dic);
    if (rc != 0 && (Vesk_Moji_Recog_Key & kKeyStopOnContext) != 0) {
      stop = true;
      stop_code = static_cast<uint32_t>(rc);
    }
  }
  if (!stop && any_free_pitch) recognised += pass_free_pitch(s.list, packed);
  if (!stop) {
    const int rc = pass_classread(s.list, packed);
    if (rc != 0 && (Vesk_Moji_Recog_Key & kKeyStopOnClassread) != 0) {
      stop = true;
      stop_code = static_cast<uint32_t>(rc);
    }
  }

  uint32_t answer = 0;
  if (stop) {
    if (!edit) write_all_reject(s.list, s.buffer, s.size);
    else answer = stop_code;
  } else if (s.fields != 0 && recognised == 0 && errors == 0) {
    answer = edit ? kFldNothingReadEdit : kFldNothingRead;
  } else {
    answer = write_results(s);
  }

  if ((Vesk_Moji_Recog_Key & kKeyDumpCcb) != 0 && s.positions != 0) dump_ccbs(s.area);
  if ((Vesk_Moji_Recog_Key & kKeyDumpPictures) != 0 && s.fields != 0)
    dump_picture(s.list, s.fields, -1);
  if ((Vesk_Moji_Recog_Key & kKeyDumpLog) != 0) dump_trace_rings();
  return answer;
}

}  // namespace
}  // namespace glyphcore

extern "C" {

uint32_t field_rcg_cntl(FLDFMT** fields, DIC_LIST* dic, CCB* ccbs, void* buffer, uint32_t size,
                        RCGHDR* header) {
  using namespace glyphcore;
  ocr_log(7, kLogDriver, 0, 0);
  if (fields == nullptr || fields[0] == nullptr) {
    ocr_log(7, kLogDriver, 0x80, 0);
    return 0;
  }
  CallState s{fields, dic, static_cast<uint8_t*>(buffer), buffer != nullptr ? size : 0, header, ccbs};
  const uint32_t answer = run_call(s);
  ocr_log(7, kLogDriver, 0x80, static_cast<int32_t>(answer));
  return answer;
}

int judge_typeknj_field(const FLDFMT* field, int strict) {
  if (field == nullptr) return 0;
  if (!glyphcore::fld_enabled(*field) || (field->kind & 0xFC) != 0x50 || field->positions == 0) return 0;
  if (strict != 0 && (field->rcg_flags & 0x0100) != 0) return 0;
  return 1;
}

}  // extern "C"
