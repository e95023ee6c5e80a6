// Whole-definition checks of CTBFMT_HEAD: the limit checks, head_AllCheck
// (every finding becomes an error record), the pre-save settings and checks,
// and the post-check operations that go through the certification library.
#include <cstring>

#include "templex/tbinternal.h"

using templex::code;
using templex::nz;

// Format versions above 3 are refused; 0 to 3 pass.
int32_t CTBFMT_HEAD::head_Chk_ver(uint16_t ver) const {
  return ver > 3 ? code(0x80001018u) : 0;
}

// Density bounds come from the registry, with defaults 193 to 410 for x and 186 to 410 for y; each
// registry value is cut to 16 bits.
int32_t CTBFMT_HEAD::head_Chk_dnst(uint16_t x, uint16_t y) const {
  const uint16_t xmin = static_cast<uint16_t>(templex::reg_dword("Def_DX_MIN", 193));
  const uint16_t xmax = static_cast<uint16_t>(templex::reg_dword("Def_DX_MAX", 410));
  const uint16_t ymin = static_cast<uint16_t>(templex::reg_dword("Def_DY_MIN", 186));
  const uint16_t ymax = static_cast<uint16_t>(templex::reg_dword("Def_DY_MAX", 410));
  if (x < xmin || x > xmax || y < ymin || y > ymax) return code(0x80001048u);
  return 0;
}

// The sum is widened to 64 bits so a large add cannot wrap past the limit of 4000 columns for the
// whole definition.
int32_t CTBFMT_HEAD::head_Chk_allcols(uint32_t add) const {
  return static_cast<uint64_t>(allcols_) + add > 4000 ? code(0x800060E2u) : 0;
}

namespace {

// Records a finding and tells the walk to go on.
struct Recorder {
  CTBFMT_HEAD* head;
  int32_t first = 0;
  // Zero is ignored; each nonzero code becomes an error record, and the first one is kept in
  // first.
  void operator()(int32_t c) {
    if (!c) return;
    head->head_err_creat(c);
    if (!first) first = c;
  }
};

}  // namespace

// Fields (step 6 of the whole check). Answers the code that ends the check,
// or 0 when the walk went through.
int32_t CTBFMT_HEAD::all_check_fields() {
  Recorder rec{this};
  // A definition with no fields ends the check at once.
  if (!fieldfcp_) {
    rec(code(0x800060E3u));
    return code(0x800060E3u);
  }
  CTBFMT_FIELD* start = fieldfcp_;
  bool single = false;
  uint32_t prev = 0;
  // Status bit 1 limits the walk to the SID field alone, and bit 0x8000 to the first field alone.
  // prev then starts one below that field's seq so the order check passes for it.
  if (sts_ & 1) {
    start = head_Get_SIDfieldcp();
    if (!start) {
      rec(code(0x800012E4u));
      return code(0x800012E4u);
    }
    single = true;
  } else if (sts_ & 0x8000) {
    single = true;
  }
  if (single) prev = start->fld_Get_seq() - 1;
  uint32_t running = 0;
  // In single mode the step yields null, so even a continue ends the loop after one field.
  for (CTBFMT_FIELD* f = start; f; f = single ? nullptr : f->fld_Get_np()) {
    head_Put_name(f->fld_Get_constname());
    if (f->fld_Get_namelen() == 0) {
      rec(code(0x80006018u));
    } else {
      rec(f->fld_Chk_name(f->fld_Get_constname()));
    }
    const uint32_t seq = f->fld_Get_seq();
    if (seq == 0) {
      rec(code(0x80006029u));
    } else if (seq != prev + 1) {
      rec(code(0x8000602Cu));
    }
    // A seq above 960 ends the whole check, not just this field.
    if (seq > 960) {
      rec(code(0x800060E1u));
      return code(0x800060E1u);
    }
    prev = seq;
    rec(f->fld_Chk_type(f->fld_Get_type()));
    const int32_t attr_rc = f->fld_Chk_attr(f->fld_Get_attr());
    rec(attr_rc);
    // Rectangles are skipped when the mark count (mark fields) or the attribute (other fields) was
    // refused, but every field must still have a rectangle list.
    bool skip = false;
    if (f->fld_Get_type() == tbf::MARK) {
      if (f->fld_Get_markonlen() == 0) rec(code(0x800060B8u));
      const int32_t mc = f->fld_Chk_markcnt(f->fld_Get_markcnt());
      rec(mc);
      skip = mc != 0;
    } else {
      skip = attr_rc != 0;
    }
    if (!f->fld_Get_rectfp()) {
      rec(code(0x800070E1u));
      return code(0x800070E1u);
    }
    if (skip) continue;
    for (CTBFMT_RECT* r = f->fld_Get_rectfp(); r; r = r->rect_Get_np()) {
      RECT_POINT pt;
      r->rect_Get_rect(&pt);
      rec(r->rect_Chk_rect(&pt));
      rec(r->rect_Chk_type(r->rect_Get_type()));
      const int32_t cut = f->fld_Chk_cut(r->rect_Get_type());
      rec(cut);
      // A refused cut type, or a rectangle without character records, skips the per-character
      // checks. A column count that differs from the record count is recorded and skips them too.
      if (cut || !r->rect_Get_charfp()) continue;
      if (r->rect_Get_cols() != r->rect_Get_charcnt()) {
        rec(code(0x800070E5u));
        continue;
      }
      // running totals the columns of checked rectangles across all fields, so passing 4000 ends
      // the check.
      running += r->rect_Get_cols();
      if (running > 4000) {
        rec(code(0x800060E2u));
        return code(0x800060E2u);
      }
      for (CTBFMT_CHAR* c = r->rect_Get_charfp(); c; c = c->char_Get_np()) {
        const CTBFMT_CAT* cat = c->char_Get_constCatp();
        rec(cat->cat_Chk_catflg(cat->cat_Get_catflg(), c->char_Get_fldtype(),
                                c->char_Get_fldattr()));
      }
    }
  }
  return 0;
}

// Knowledge records (step 7 of the whole check).
int32_t CTBFMT_HEAD::all_check_knowledge() {
  // Every record is checked in full; findings never stop the walk, and the method always answers
  // 0.
  Recorder rec{this};
  for (CTBFMT_AI* a = aifcp_; a; a = a->ai_Get_np()) {
    head_Put_name(a->ai_Get_constname());
    if (a->ai_Get_namelen() == 0) {
      rec(code(0x80005018u));
    } else {
      rec(a->ai_Chk_name(a->ai_Get_constname()));
    }
    rec(a->ai_Chk_type(a->ai_Get_type()));
    // Caps the lists at 3, 5 and 10 fields; the walk below reads at most 10 numbers in any case.
    if (a->ai_Get_zipFLDcnt() > 3) rec(code(0x80005038u));
    if (a->ai_Get_yomiFLDcnt() > 5) rec(code(0x80005048u));
    if (a->ai_Get_knjFLDcnt() > 10) rec(code(0x80005058u));
    rec(a->ai_Chk_FLDcombi(a));
    uint32_t numbers[10];
    struct List {
      uint16_t count;
      uint32_t not_found;
    };
    const List lists[3] = {{a->ai_Get_zipFLDcnt(), 0x800050E4u},
                           {a->ai_Get_yomiFLDcnt(), 0x800050E5u},
                           {a->ai_Get_knjFLDcnt(), 0x800050E6u}};
    for (int g = 0; g < 3; ++g) {
      std::memset(numbers, 0, sizeof(numbers));
      if (g == 0) a->ai_Get_zipno(numbers);
      if (g == 1) a->ai_Get_yomino(numbers);
      if (g == 2) a->ai_Get_knjno(numbers);
      // The walk stops at the count, at ten entries or at the first zero number. A number with no
      // field, or a field with id bit 0 set, records one finding and ends that list.
      for (uint16_t i = 0; i < lists[g].count && i < 10 && numbers[i]; ++i) {
        CTBFMT_FIELD* f = head_field_searchNO(numbers[i]);
        if (!f) {
          rec(code(lists[g].not_found));
          break;
        }
        if (f->fld_Get_id() & 1) {
          rec(code(0x800050E7u));
          break;
        }
      }
    }
  }
  return 0;
}

int32_t CTBFMT_HEAD::head_AllCheck() {
  // Old error records are dropped first so that the records left describe this run only.
  head_err_ALL_delete();
  Recorder rec{this};
  auto end = [&](int32_t c) {
    rec(c);
    head_Put_name("");
    return c;
  };
  // Header findings end the run at the first failure. The one exception is a missing extrcp_ when
  // the methods carry bit 2 or 4: it is only recorded, and the run goes on.
  if (int32_t rc = head_Chk_ver(fmtver_)) return end(rc);
  if (int32_t rc = head_Chk_dnst(dnstx_, dnsty_)) return end(rc);
  if (!modelcp_) return end(code(0x800030E1u));
  if (modelcp_->model_Get_srclen() == 0) return end(code(0x80003018u));
  if (!ftrcp_) return end(code(0x800040E1u));
  if (ftrcp_->ftr_Get_srclen() == 0) return end(code(0x80004018u));
  if (fshtcp_) {
    const uint16_t methods = fshtcp_->fsht_Get_idrcg() | fshtcp_->fsht_Get_pagercg();
    if ((methods & 6) && !extrcp_) rec(code(0x800015E3u));
    if (fshtcp_->fsht_Get_sidlen() > 0 && !head_Get_SIDfieldcp())
      return end(code(0x800012E4u));
  }
  // A field finding that ends the walk is answered as it is, and the knowledge records are then
  // not checked.
  if (int32_t rc = all_check_fields()) {
    head_Put_name("");
    return rc;
  }
  head_Put_name("");
  all_check_knowledge();
  head_Put_name("");
  // Otherwise the code of the first error record answers for the whole run.
  if (errfcp_) return errfcp_->err_Get_code();
  // Findings were counted but none could be recorded: memory ran out, and
  // the check must not read as passed.
  return errcnt_ ? static_cast<int32_t>(fatal_) : 0;
}

// Writes before it checks: each knowledge record's DCS flag is updated even when the checks below
// then fail.
int32_t CTBFMT_HEAD::head_ChkOrSet_BeforeSave() {
  // The DCS flag of each knowledge record follows the categories of its
  // kanji fields.
  for (CTBFMT_AI* a = aifcp_; a; a = a->ai_Get_np()) {
    uint32_t numbers[10] = {};
    a->ai_Get_knjno(numbers);
    uint32_t flags = 0;
    // Rectangles without character records add the field's own flags; a kanji field whose set
    // carries 0x100, for example, makes DCS 1.
    for (uint16_t i = 0; i < a->ai_Get_knjFLDcnt() && i < 10; ++i) {
      const CTBFMT_FIELD* f = head_field_searchNO(numbers[i]);
      if (!f) continue;
      for (const CTBFMT_RECT* r = f->fld_Get_rectfp(); r; r = r->rect_Get_np()) {
        if (!r->rect_Get_charfp()) {
          flags |= f->fld_Get_constCatp()->cat_Get_catflg();
          continue;
        }
        for (const CTBFMT_CHAR* c = r->rect_Get_charfp(); c; c = c->char_Get_np())
          flags |= c->char_Get_constCatp()->cat_Get_catflg();
      }
    }
    a->ai_Put_dcs((flags & 0x180F00) ? 1 : 0);
  }
  CTBFMT_FIELD* sid_field = head_Get_SIDfieldcp();
  if (!fshtcp_) {
    if (sid_field) return code(0x800012E4u);
  } else {
    const bool has_sid = fshtcp_->fsht_Get_sidlen() > 0;
    // A sheet SID and a SID field must both be present or both absent; when present, the field's
    // column count and column sets must match the SID.
    if (has_sid != (sid_field != nullptr)) return code(0x800012E4u);
    if (has_sid) {
      if (int32_t rc = sid_field->fld_Chk_idcnt()) return rc;
      if (int32_t rc = sid_field->fld_Chk_idCAT(sid_field->fld_Get_id())) return rc;
    }
  }
  for (CTBFMT_AI* a = aifcp_; a; a = a->ai_Get_np()) {
    uint32_t numbers[10] = {};
    a->ai_Get_knjno(numbers);
    // The columns of a record's kanji fields may total at most 680; numbers with no field are
    // skipped.
    uint32_t cols = 0;
    for (uint16_t i = 0; i < a->ai_Get_knjFLDcnt() && i < 10; ++i) {
      if (const CTBFMT_FIELD* f = head_field_searchNO(numbers[i])) cols += f->fld_Get_allcols();
    }
    if (cols > 680) return code(0x8000505Du);
  }
  return 0;
}

// Refuses when any field has a post-check text whose status is 0.
int32_t CTBFMT_HEAD::head_Chk_MUKOPOST_inquiry() const {
  for (const CTBFMT_FIELD* f = fieldfcp_; f; f = f->fld_Get_np()) {
    const CTBFMT_POST* p = f->fld_Get_postcp();
    if (p && p->post_Get_chklen() > 0 && !p->post_Get_chksts()) return code(0x800061E1u);
  }
  return 0;
}

// Runs the post-check of each field that has a text and status set. Mode 0 keeps findings in
// order, up to capacity. Other modes write each result into findings[0] and clear the status of a
// field that had a finding. count gets the number kept, also when a check fails and its code is
// answered.
int32_t CTBFMT_HEAD::head_ChkOrSet_postchk(PPR_CERTINFO* findings, int capacity, int mode,
                                           int* count) {
  int kept = 0;
  if (count) *count = 0;
  if (!findings || capacity <= 0) return 0;
  for (CTBFMT_FIELD* f = fieldfcp_; f; f = f->fld_Get_np()) {
    CTBFMT_POST* p = f->fld_Get_postcp();
    if (!p || p->post_Get_chklen() == 0 || !p->post_Get_chksts()) continue;
    PPR_CERTINFO* entry = &findings[mode == 0 ? kept : 0];
    const int32_t rc = p->post_Chk_chk(p->post_Get_constchk(), entry);
    if (rc) {
      if (count) *count = kept;
      return rc;
    }
    if (entry->code == 0) continue;
    if (mode == 0) {
      ++kept;
      if (kept >= capacity) break;
    } else {
      p->post_Put_chksts(0);
    }
  }
  if (count) *count = kept;
  return 0;
}

// Checks each post-check against fieldname with chkfld; scope 1 or 2 skips the field of that name.
// A zero result[0] is a hit: mode 0 answers -1 at once, and mode 1 clears that field's status and
// goes on. Without chkfld, or when a call answers with both top bits set, the answer is 0.
int CTBFMT_HEAD::head_ChkOrSet_postchk_sentence(const char* fieldname, int mode, int scope) {
  const templex::ProofRule& pr = templex::proofrule();
  if (!pr.chkfld) return 0;
  const char* name = nz(fieldname);
  for (CTBFMT_FIELD* f = fieldfcp_; f; f = f->fld_Get_np()) {
    CTBFMT_POST* p = f->fld_Get_postcp();
    if (!p || p->post_Get_chklen() == 0 || !p->post_Get_chksts()) continue;
    if ((scope == 1 || scope == 2) && std::strcmp(f->fld_Get_constname(), name) == 0) continue;
    int32_t result[2] = {0, 0};
    const char* names[2] = {name, nullptr};
    const int rc = pr.chkfld(result, names, p->post_Get_constchk());
    if ((static_cast<uint32_t>(rc) >> 30) == 3) return 0;  // the library failed
    if (result[0] != 0) continue;
    if (mode == 0) return -1;
    if (mode == 1) p->post_Put_chksts(0);
  }
  return 0;
}
