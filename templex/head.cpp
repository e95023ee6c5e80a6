// CTBFMT_HEAD: the root of a form definition. Creates, finds, orders and
// deletes its children, keeps the error records of a checking run and reads
// registry values. The field list is kept in ascending output sequence.
#include <cstring>
#include <new>

#include "templex/tbinternal.h"

using templex::code;
using templex::nz;
using templex::TraceScope;
using templex::trace_ptr;

CTBFMT_HEAD::CTBFMT_HEAD()
    : tagflags_(0), fmtver_(0), sts_(0), dnstx_(0), dnsty_(0), aicnt_(0), fldcnt_(0),
      allcols_(0), cmndcnt_(0), cmndserial_(0), aiserial_(0), fldserial_(0), maxseq_(0),
      bodycp_(nullptr), modelcp_(nullptr), ftrcp_(nullptr), fshtcp_(nullptr), extrcp_(nullptr),
      usrprgcp_(nullptr), cmndfcp_(nullptr), cmndlcp_(nullptr), aifcp_(nullptr), ailcp_(nullptr),
      fieldfcp_(nullptr), fieldacp_(nullptr), fieldlcp_(nullptr), errfcp_(nullptr),
      errlcp_(nullptr), errcnt_(0), fatal_(0), textline_(1), curname_(32u),
      cmojirecog_(nullptr) {
  curname_ = "";
  // The two embedded members get a pointer back to this head, so that their own methods can reach
  // it.
  dcvp_.dcvp_Put_headp(this);
  pmark_.pmark_Put_headp(this);
}

// Each single child is deleted, then every list is walked with its next pointer saved before the
// delete, since a node cannot be read after it is freed.
CTBFMT_HEAD::~CTBFMT_HEAD() {
  delete bodycp_;
  delete modelcp_;
  delete ftrcp_;
  delete fshtcp_;
  delete extrcp_;
  delete usrprgcp_;
  for (CTBFMT_CMND* c = cmndfcp_; c;) {
    CTBFMT_CMND* n = c->cmnd_Get_np();
    delete c;
    c = n;
  }
  for (CTBFMT_AI* a = aifcp_; a;) {
    CTBFMT_AI* n = a->ai_Get_np();
    delete a;
    a = n;
  }
  for (CTBFMT_FIELD* f = fieldfcp_; f;) {
    CTBFMT_FIELD* n = f->fld_Get_np();
    delete f;
    f = n;
  }
  for (CTBFMT_ERR* e = errfcp_; e;) {
    CTBFMT_ERR* n = e->err_Get_np();
    delete e;
    e = n;
  }
  head_CMojiRecog_delete();
}

int32_t CTBFMT_HEAD::head_Put_ver(uint16_t ver) {
  // A nonzero code from head_Chk_ver is passed back and fmtver_ keeps its old value.
  if (int32_t rc = head_Chk_ver(ver)) return rc;
  fmtver_ = ver;
  return 0;
}

// Unchecked overload: the version is stored only when flag is zero, and nothing reports whether it
// was stored.
void CTBFMT_HEAD::head_Put_ver(uint16_t ver, uint16_t flag) {
  if (!flag) fmtver_ = ver;
}

int32_t CTBFMT_HEAD::head_Put_dnst(uint16_t x, uint16_t y) {
  // Both densities are checked together and stored only if head_Chk_dnst returns zero, so a bad
  // pair changes neither value.
  if (int32_t rc = head_Chk_dnst(x, y)) return rc;
  dnstx_ = x;
  dnsty_ = y;
  return 0;
}

void CTBFMT_HEAD::head_Put_dnst(uint16_t x, uint16_t y, uint16_t flag) {
  // Unchecked overload: a nonzero flag leaves both densities as they were.
  if (flag) return;
  dnstx_ = x;
  dnsty_ = y;
}

void CTBFMT_HEAD::head_Put_name(const char* name) { curname_ = nz(name); }

// Walks in sequence order and returns the first field whose id has its low bit set, or null if no
// field does.
CTBFMT_FIELD* CTBFMT_HEAD::head_Get_SIDfieldcp() const {
  for (CTBFMT_FIELD* f = fieldfcp_; f; f = f->fld_Get_np()) {
    if (f->fld_Get_id() & 1) return f;
  }
  return nullptr;
}

// ---- single children ------------------------------------------------------

int32_t CTBFMT_HEAD::head_body_creat(const char* title, CTBFMT_BODY** out) {
  // Only one body may exist, so a second create returns an error code and the existing body is
  // kept.
  if (bodycp_) return code(0x800011E0u);
  CTBFMT_BODY* b = templex::make_record<CTBFMT_BODY>();
  if (!b) return code(0x800011FFu);
  b->body_Put_headp(this);
  // If storing the title fails, the new body is freed and bodycp_ stays null, so a failed create
  // leaves no half-built child.
  if (int32_t rc = templex::guarded(code(0x800011FFu), [&] { return b->body_Put_title(title); })) {
    delete b;
    return rc;
  }
  bodycp_ = b;
  if (out) *out = b;
  return 0;
}

// Unlike head_body_creat, an existing body is reused and its title overwritten. The title setter's
// result is not checked, so this returns 0 unless make_record gives null.
int32_t CTBFMT_HEAD::head_body_creat_For_Docuvane(char* title, CTBFMT_BODY** out) {
  CTBFMT_BODY* b = bodycp_;
  if (!b) {
    b = templex::make_record<CTBFMT_BODY>();
    if (!b) return code(0x800011FFu);
    b->body_Put_headp(this);
  }
  b->body_Put_title_For_Docuvane(title);
  bodycp_ = b;
  if (out) *out = b;
  return 0;
}

int32_t CTBFMT_HEAD::head_model_creat(const char* path) {
  TraceScope trace(0x340, 0);
  // The model is single, like the body. Every return goes through trace.exit so the trace scope
  // records the result code.
  if (modelcp_) return trace.exit(code(0x800030E0u));
  CTBFMT_MODEL* m = templex::make_record<CTBFMT_MODEL>();
  if (!m) return trace.exit(code(0x800030FFu));
  m->model_Put_headp(this);
  if (int32_t rc = templex::guarded(code(0x800030FFu), [&] { return m->model_Put_basic(path); })) {
    delete m;
    return trace.exit(rc);
  }
  modelcp_ = m;
  return trace.exit(0);
}

int32_t CTBFMT_HEAD::head_ftr_creat(const char* path) {
  TraceScope trace(0x341, 0);
  if (ftrcp_) return trace.exit(code(0x800040E0u));
  CTBFMT_FTR* f = templex::make_record<CTBFMT_FTR>();
  if (!f) return trace.exit(code(0x800040FFu));
  f->ftr_Put_headp(this);
  if (int32_t rc = templex::guarded(code(0x800040FFu), [&] { return f->ftr_Put_basic(path); })) {
    delete f;
    return trace.exit(rc);
  }
  ftrcp_ = f;
  return trace.exit(0);
}

int32_t CTBFMT_HEAD::head_fsht_creat(uint16_t idrcg, uint16_t pagercg, CTBFMT_FSHT** out) {
  if (fshtcp_) return code(0x800012E0u);
  CTBFMT_FSHT* s = templex::make_record<CTBFMT_FSHT>();
  if (!s) return code(0x800012FFu);
  s->fsht_Put_headp(this);
  // The recognition settings are set without guarded. A nonzero result frees the record and leaves
  // fshtcp_ untouched.
  if (int32_t rc = s->fsht_Put_rcg(idrcg, pagercg)) {
    delete s;
    return rc;
  }
  fshtcp_ = s;
  if (out) *out = s;
  return 0;
}

// The second parameter is unnamed and ignored. method selects which parameter set is stored: 2
// uses the edge values, 4 the base-mark values.
int32_t CTBFMT_HEAD::head_extr_creat(uint16_t method, uint16_t, int16_t sx, int16_t sy,
                                     int16_t skew, uint16_t cnvsx, uint16_t cnvsy,
                                     uint16_t swdth, uint16_t shigh, uint16_t markw,
                                     uint16_t markh, uint16_t lrdist, uint16_t ubdist,
                                     CTBFMT_EXTR** out) {
  if (extrcp_) return code(0x800015E0u);
  CTBFMT_EXTR* e = templex::make_record<CTBFMT_EXTR>();
  if (!e) return code(0x800015FFu);
  e->extr_Put_headp(this);
  int32_t rc = 0;
  if (method == 2) {
    rc = e->extr_Put_edge(sx, sy, skew, cnvsx, cnvsy, swdth, shigh, lrdist);
  } else if (method == 4) {
    rc = e->extr_Put_basemark(sx, sy, skew, cnvsx, cnvsy, markw, markh, lrdist, ubdist);
  }
  if (rc) {
    delete e;
    return rc;
  }
  extrcp_ = e;
  if (out) *out = e;
  return 0;
}

int32_t CTBFMT_HEAD::head_usrprg_creat(const char* f1, const char* a1, const char* f2,
                                       const char* a2, const char* f3, const char* a3,
                                       CTBFMT_USRPRG** out) {
  // Unlike the other single children, an existing user program is replaced rather than refused.
  CTBFMT_USRPRG* u = templex::make_record<CTBFMT_USRPRG>();
  if (!u) return code(0x800013FFu);
  u->usrprg_Put_headp(this);
  const int32_t rc = templex::guarded(code(0x800013FFu), [&] {
    int32_t r = 0;
    // A null function name skips that slot. The slots are filled in order and filling stops at the
    // first nonzero result.
    if (f1) r = u->usrprg_Put_func1(f1, a1);
    if (!r && f2) r = u->usrprg_Put_func2(f2, a2);
    if (!r && f3) r = u->usrprg_Put_func3(f3, a3);
    return r;
  });
  if (rc) {
    delete u;
    return rc;
  }
  // The old record is freed only after the new one is fully built, so a failed create keeps the
  // previous user program.
  delete usrprgcp_;
  usrprgcp_ = u;
  if (out) *out = u;
  return 0;
}

void CTBFMT_HEAD::head_body_delete() {
  // Setting the pointer to null keeps the destructor from freeing the body a second time. The same
  // holds for each delete below.
  delete bodycp_;
  bodycp_ = nullptr;
}
void CTBFMT_HEAD::head_model_delete() {
  TraceScope trace(0x354, 0);
  delete modelcp_;
  modelcp_ = nullptr;
  trace.exit(0);
}
void CTBFMT_HEAD::head_ftr_delete() {
  TraceScope trace(0x355, 0);
  delete ftrcp_;
  ftrcp_ = nullptr;
  trace.exit(0);
}
void CTBFMT_HEAD::head_fsht_delete() {
  delete fshtcp_;
  fshtcp_ = nullptr;
}
void CTBFMT_HEAD::head_extr_delete() {
  delete extrcp_;
  extrcp_ = nullptr;
}
void CTBFMT_HEAD::head_usrprg_delete() {
  delete usrprgcp_;
  usrprgcp_ = nullptr;
}

// ---- commands and knowledge records -----------------------------------------

int32_t CTBFMT_HEAD::head_cmnd_creat(const char* order, CTBFMT_CMND** out, uint32_t* no) {
  // New commands are appended at the tail of the doubly linked list.
  CTBFMT_CMND* c = templex::make_record<CTBFMT_CMND>();
  if (!c) return code(0x800014FFu);
  c->cmnd_Put_headp(this);
  if (int32_t rc = templex::guarded(code(0x800014FFu), [&] { return c->cmnd_Put_order(order); })) {
    delete c;
    return rc;
  }
  c->cmnd_Put_bp(cmndlcp_);
  if (cmndlcp_) {
    cmndlcp_->cmnd_Put_np(c);
  } else {
    cmndfcp_ = c;
  }
  cmndlcp_ = c;
  ++cmndcnt_;
  // cmndserial_ only grows, so numbers are never reused while cmndcnt_ counts live commands. For
  // example, after creating 1, 2 and 3 and deleting 2, the next command gets 4 and cmndcnt_ is 3.
  ++cmndserial_;
  c->cmnd_Put_no(cmndserial_);
  if (out) *out = c;
  if (no) *no = cmndserial_;
  return 0;
}

int32_t CTBFMT_HEAD::head_ai_creat(const char* name, uint16_t type, uint16_t dcs, CTBFMT_AI** out,
                                   uint32_t* no) {
  TraceScope trace(0x342, 0);
  CTBFMT_AI* a = templex::make_record<CTBFMT_AI>();
  if (!a) return trace.exit(code(0x800050FFu));
  a->ai_Put_headp(this);
  // The checks run in order, uniqueness against the existing list, then name form, then type, and
  // the first nonzero code wins.
  int32_t rc = a->ai_Chk_name_toLast(aifcp_, name);
  if (!rc) rc = a->ai_Chk_name(name);
  if (!rc) rc = a->ai_Chk_type(type);
  if (!rc) {
    try {
      a->ai_Put_name(name, 0);
    } catch (...) {
      rc = code(0x800050FFu);
    }
  }
  if (rc) {
    delete a;
    return trace.exit(rc);
  }
  a->ai_Put_bp(ailcp_);
  if (ailcp_) {
    ailcp_->ai_Put_np(a);
  } else {
    aifcp_ = a;
  }
  ailcp_ = a;
  ++aicnt_;
  ++aiserial_;
  a->ai_Put_no(aiserial_);
  // Type and decimal settings are stored only after linking, with flag 0, since they were already
  // checked above.
  a->ai_Put_type(type, 0);
  a->ai_Put_dcs(dcs, 0);
  if (out) *out = a;
  if (no) *no = aiserial_;
  return trace.exit(0);
}

CTBFMT_CMND* CTBFMT_HEAD::head_cmnd_searchNO(uint32_t no) const {
  for (CTBFMT_CMND* c = cmndfcp_; c; c = c->cmnd_Get_np()) {
    if (c->cmnd_Get_no() == no) return c;
  }
  return nullptr;
}

CTBFMT_AI* CTBFMT_HEAD::head_ai_searchNO(uint32_t no) const {
  for (CTBFMT_AI* a = aifcp_; a; a = a->ai_Get_np()) {
    if (a->ai_Get_no() == no) return a;
  }
  return nullptr;
}

CTBFMT_AI* CTBFMT_HEAD::head_ai_search(const char* name) const {
  TraceScope trace(0x352, 0);
  for (CTBFMT_AI* a = aifcp_; a; a = a->ai_Get_np()) {
    // Names are compared exactly with strcmp. On a hit the trace exit records the found pointer.
    if (std::strcmp(a->ai_Get_constname(), nz(name)) == 0) {
      trace.exit(static_cast<int32_t>(trace_ptr(a)));
      return a;
    }
  }
  trace.exit(0);
  return nullptr;
}

// Unlinks p and moves the first or last pointer when p was at an end. It neither frees p nor
// changes cmndcnt_, and p keeps its own stale links.
void CTBFMT_HEAD::head_cmnd_ListDlt(CTBFMT_CMND* p) {
  CTBFMT_CMND* prev = p->cmnd_Get_bp();
  CTBFMT_CMND* next = p->cmnd_Get_np();
  if (prev) prev->cmnd_Put_np(next); else cmndfcp_ = next;
  if (next) next->cmnd_Put_bp(prev); else cmndlcp_ = prev;
}

void CTBFMT_HEAD::head_ai_ListDlt(CTBFMT_AI* p) {
  TraceScope trace(0x360, trace_ptr(p));
  CTBFMT_AI* prev = p->ai_Get_bp();
  CTBFMT_AI* next = p->ai_Get_np();
  if (prev) prev->ai_Put_np(next); else aifcp_ = next;
  if (next) next->ai_Put_bp(prev); else ailcp_ = prev;
  trace.exit(0);
}

int32_t CTBFMT_HEAD::head_cmnd_delete(uint32_t no) {
  CTBFMT_CMND* c = head_cmnd_searchNO(no);
  // An unknown number returns an error code without changing the list. The serial numbers of the
  // other commands are left as they are.
  if (!c) return code(0x800014E3u);
  head_cmnd_ListDlt(c);
  delete c;
  --cmndcnt_;
  return 0;
}

int32_t CTBFMT_HEAD::head_ai_delete(uint32_t no) {
  TraceScope trace(0x356, no);
  CTBFMT_AI* a = head_ai_searchNO(no);
  if (!a) return trace.exit(code(0x800050E3u));
  head_ai_ListDlt(a);
  delete a;
  --aicnt_;
  return trace.exit(0);
}

void CTBFMT_HEAD::head_cmnd_ALL_delete() {
  for (CTBFMT_CMND* c = cmndfcp_; c;) {
    CTBFMT_CMND* n = c->cmnd_Get_np();
    delete c;
    c = n;
  }
  // The serial counter is not reset, so numbering continues after the list is cleared.
  cmndfcp_ = cmndlcp_ = nullptr;
  cmndcnt_ = 0;
}

void CTBFMT_HEAD::head_ai_ALL_delete() {
  TraceScope trace(0x357, 0);
  for (CTBFMT_AI* a = aifcp_; a;) {
    CTBFMT_AI* n = a->ai_Get_np();
    delete a;
    a = n;
  }
  aifcp_ = ailcp_ = nullptr;
  aicnt_ = 0;
  trace.exit(0);
}

// ---- fields ---------------------------------------------------------------

int32_t CTBFMT_HEAD::head_field_creat(const char* name, uint16_t, uint32_t seq, uint16_t type,
                                      CTBFMT_FIELD** out, uint32_t* no) {
  TraceScope trace(0x343, 0);
  CTBFMT_FIELD* f = templex::make_record<CTBFMT_FIELD>();
  if (!f) return trace.exit(code(0x800060FFu));
  f->fld_Put_headp(this);
  // Checks run in order: name unique in the list, name form, sequence against the list, type, then
  // a cap of 960 live fields.
  int32_t rc = f->fld_Chk_name_toLast(fieldfcp_, name);
  if (!rc) rc = f->fld_Chk_name(name);
  if (!rc) rc = f->fld_Chk_seq(fieldfcp_, seq);
  if (!rc) rc = f->fld_Chk_type(type);
  if (!rc && fldcnt_ >= 960) rc = code(0x800060E1u);
  if (!rc) {
    // The texts are set before the field is linked, so that a text that
    // cannot get memory leaves the list as it was.
    try {
      f->fld_Put_name(name, 0);
    } catch (...) {
      rc = code(0x800060FFu);
    }
  }
  if (rc) {
    delete f;
    return trace.exit(rc);
  }
  f->fld_Put_type(type, 0);
  if (!fieldfcp_) {
    // In an empty list a zero sequence becomes 1. maxseq_ is bumped here and then raised to seq
    // below if seq is larger.
    if (seq == 0) seq = 1;
    ++maxseq_;
    head_field_ListAdd(nullptr, nullptr, f);
  } else {
    // A zero sequence means append after the highest one. For example, with maxseq_ 4 the field
    // gets 5 and goes to the tail.
    if (seq == 0) seq = maxseq_ + 1;
    CTBFMT_FIELD* at = fieldfcp_;
    // The list is ascending, so the walk stops at the first larger sequence. For example, with 1,
    // 2, 4 and a new 3, it stops at 4 and inserts between 2 and 4.
    for (; at; at = at->fld_Get_np()) {
      // A duplicate sequence frees the unlinked field and fails, leaving the list unchanged.
      if (at->fld_Get_seq() == seq) {
        delete f;
        return trace.exit(code(0x8000602Au));
      }
      if (at->fld_Get_seq() > seq) break;
    }
    if (at) {
      head_field_ListAdd(at->fld_Get_bp(), at, f);
    } else {
      head_field_ListAdd(fieldlcp_, nullptr, f);
    }
  }
  ++fldcnt_;
  ++fldserial_;
  if (seq > maxseq_) maxseq_ = seq;
  f->fld_Put_no(fldserial_);
  f->fld_Put_seq(seq);
  if (out) *out = f;
  if (no) *no = fldserial_;
  return trace.exit(0);
}

CTBFMT_FIELD* CTBFMT_HEAD::head_field_searchNO(uint32_t no) const {
  for (CTBFMT_FIELD* f = fieldfcp_; f; f = f->fld_Get_np()) {
    if (f->fld_Get_no() == no) return f;
  }
  return nullptr;
}

CTBFMT_FIELD* CTBFMT_HEAD::head_field_search(uint32_t seq) const {
  for (CTBFMT_FIELD* f = fieldfcp_; f; f = f->fld_Get_np()) {
    if (f->fld_Get_seq() == seq) return f;
  }
  return nullptr;
}

CTBFMT_FIELD* CTBFMT_HEAD::head_field_search(const char* name) const {
  TraceScope trace(0x353, 0);
  for (CTBFMT_FIELD* f = fieldfcp_; f; f = f->fld_Get_np()) {
    if (std::strcmp(f->fld_Get_constname(), nz(name)) == 0) {
      trace.exit(static_cast<int32_t>(trace_ptr(f)));
      return f;
    }
  }
  trace.exit(0);
  return nullptr;
}

// Besides unlinking, this clears p's own links so that a later head_field_ListAdd starts from
// clean pointers, as head_field_reseq needs.
void CTBFMT_HEAD::head_field_ListDlt(CTBFMT_FIELD* p) {
  TraceScope trace(0x361, trace_ptr(p));
  CTBFMT_FIELD* prev = p->fld_Get_bp();
  CTBFMT_FIELD* next = p->fld_Get_np();
  if (prev) prev->fld_Put_np(next); else fieldfcp_ = next;
  if (next) next->fld_Put_bp(prev); else fieldlcp_ = prev;
  p->fld_Put_bp(nullptr);
  p->fld_Put_np(nullptr);
  trace.exit(0);
}

// before and after must be adjacent, or null at an end. A null before makes f the first field and
// a null after makes it the last.
void CTBFMT_HEAD::head_field_ListAdd(CTBFMT_FIELD* before, CTBFMT_FIELD* after, CTBFMT_FIELD* f) {
  TraceScope trace(0x362, trace_ptr(f));
  f->fld_Put_bp(before);
  f->fld_Put_np(after);
  if (before) before->fld_Put_np(f); else fieldfcp_ = f;
  if (after) after->fld_Put_bp(f); else fieldlcp_ = f;
  trace.exit(0);
}

int32_t CTBFMT_HEAD::head_field_delete(uint32_t no) {
  TraceScope trace(0x358, no);
  CTBFMT_FIELD* f = head_field_searchNO(no);
  if (!f) return trace.exit(code(0x800060E5u));
  uint32_t s = f->fld_Get_seq();
  // The next pointer is saved first because head_field_ListDlt clears f's links.
  CTBFMT_FIELD* next = f->fld_Get_np();
  head_field_ListDlt(f);
  // The active field pointer is dropped if it named this field, so it cannot dangle.
  if (fieldacp_ == f) fieldacp_ = nullptr;
  delete f;
  --fldcnt_;
  if (maxseq_) --maxseq_;
  // Later fields are renumbered down to close the gap. For example, deleting 3 from 1 to 5 makes
  // the old 4 and 5 into 3 and 4, and maxseq_ goes from 5 to 4.
  for (CTBFMT_FIELD* g = next; g; g = g->fld_Get_np()) g->fld_Put_seq(s++);
  return trace.exit(0);
}

void CTBFMT_HEAD::head_field_ALL_delete() {
  TraceScope trace(0x359, 0);
  for (CTBFMT_FIELD* f = fieldfcp_; f;) {
    CTBFMT_FIELD* n = f->fld_Get_np();
    delete f;
    f = n;
  }
  fieldfcp_ = fieldlcp_ = fieldacp_ = nullptr;
  fldcnt_ = 0;
  // No field is left to hold a sequence: the next field must start again at
  // 1, or new fields would leave a gap that the whole check refuses.
  maxseq_ = 0;
  trace.exit(0);
}

int32_t CTBFMT_HEAD::head_field_reseq(CTBFMT_FIELD* field, uint32_t n) {
  TraceScope trace(0x351, n);
  // The field must belong to this head, and n must be a sequence that is currently in use.
  if (!field || field->fld_Get_headp() != this) return trace.exit(code(0x8000602Bu));
  if (n == 0) return trace.exit(code(0x80006029u));
  const uint32_t c = field->fld_Get_seq();
  if (n == c) return trace.exit(0);
  CTBFMT_FIELD* target = n > maxseq_ ? nullptr : head_field_search(n);
  if (!target) return trace.exit(code(0x8000602Bu));
  CTBFMT_FIELD* old_next = field->fld_Get_np();
  head_field_ListDlt(field);
  uint32_t s = 0;
  CTBFMT_FIELD* from = nullptr;
  // Moving down the list puts the field after the target and renumbers from its old successor. For
  // example, moving 2 to 4 in 1 to 5 numbers the old 3 as 2, the old 4 as 3, the moved field as 4,
  // and the old 5 as 5.
  if (c < n) {
    head_field_ListAdd(target, target->fld_Get_np(), field);
    from = old_next;
    s = c;
  } else {
    // Moving up puts the field before the target and renumbers from the field itself starting at
    // n. For example, moving 4 to 2 gives the moved field 2, the old 2 becomes 3, and the old 3
    // becomes 4.
    head_field_ListAdd(target->fld_Get_bp(), target, field);
    from = field;
    s = n;
  }
  for (CTBFMT_FIELD* g = from; g; g = g->fld_Get_np()) g->fld_Put_seq(s++);
  return trace.exit(0);
}

// ---- error records ----------------------------------------------------------

void CTBFMT_HEAD::head_err_creat(int32_t c) {
  TraceScope trace(0x344, static_cast<uint32_t>(c));
  CTBFMT_ERR* e = templex::make_record<CTBFMT_ERR>();
  // The count rises before allocation, so it includes errors whose record could not be kept. Such
  // a loss sets fatal_ instead of adding a record.
  ++errcnt_;
  if (!e) {
    fatal_ = 0x8000A0FFu;
    trace.exit(0);
    return;
  }
  e->err_Put_code(c);
  try {
    // The record takes curname_ and textline_ as they are at this call, so callers must set the
    // current name and line first.
    e->err_Put_name(curname_);
  } catch (...) {
    delete e;
    fatal_ = 0x8000A0FFu;
    trace.exit(0);
    return;
  }
  e->err_Put_TextLine(textline_);
  e->err_Put_bp(errlcp_);
  if (errlcp_) {
    errlcp_->err_Put_np(e);
  } else {
    errfcp_ = e;
  }
  errlcp_ = e;
  trace.exit(0);
}

void CTBFMT_HEAD::head_err_ALL_delete() {
  TraceScope trace(0x35A, 0);
  for (CTBFMT_ERR* e = errfcp_; e;) {
    CTBFMT_ERR* n = e->err_Get_np();
    delete e;
    e = n;
  }
  // fatal_ is not reset here, only the records and their count.
  errfcp_ = errlcp_ = nullptr;
  errcnt_ = 0;
  trace.exit(0);
}

void CTBFMT_HEAD::head_Put_AllMarkNoRjct() {
  for (CTBFMT_FIELD* f = fieldfcp_; f; f = f->fld_Get_np()) {
    // Every field of MARK type gets a threshold of 0.
    if (f->fld_Get_type() == tbf::MARK) f->fld_Put_thres(0);
  }
}

int CTBFMT_HEAD::head_Get_reg(const HKEY* root, const char* key, const char* value,
                              uint32_t* type, void* buffer, uint32_t* size) const {
  // root, key and size are required. Any nonzero result from the platform call is reduced to -1,
  // so its own code is not passed on.
  if (!root || !key || !size) return -1;
  return plat::reg_get_value(*root, key, value, type, buffer, size) == 0 ? 0 : -1;
}

// ---- certification messages ---------------------------------------------

int CTBFMT_HEAD::head_Get_PPR_Message(int32_t c, char* buffer, int size) const {
  const templex::ProofRule& pr = templex::proofrule();
  // Without a message function the buffer is emptied when it is writable and 0 is returned.
  // Otherwise the call and its result are delegated.
  if (!pr.message) {
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  return pr.message(c, buffer, size);
}

int CTBFMT_HEAD::head_Get_PPRPT_Message(const PPR_CERTINFO* info, char* buffer, int size) const {
  const templex::ProofRule& pr = templex::proofrule();
  // Same fallback as head_Get_PPR_Message, for the certificate-info message function.
  if (!pr.pt_message) {
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  return pr.pt_message(info, buffer, size);
}
