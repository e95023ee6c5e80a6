// Changing the kind of fields, and copying one field's settings onto
// another.
//
// A kind change makes the new field and checks it before the old one goes:
// on any failure the old field, its areas and its frame stay as they were.
//
// Index
//   same kind        SameFieldKind
//   copies           CopyFieldSettings, CopyFieldForKindChange, CopyRectChars
//   kind change      ChangeFieldKind (collect, ask, then one frame at a time:
//                    scratch copy, new field, take-over, old field deleted)
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "Sheetwright/LINK/MF_Picture.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/msgbox.h"

namespace sheetwright {

namespace {

constexpr uint32_t kLocCopy = 1892;
constexpr uint32_t kLocKindChange = 2004;
constexpr uint32_t kErrFieldMissing = 0xE0002CA1u;

constexpr const char* kTxtOtherKind = "ﾌｨｰﾙﾄﾞの種類の異なるﾌｨｰﾙﾄﾞに複写することはできません。";
constexpr const char* kTxtKnowledgeKind =
    "ﾌｨｰﾙﾄﾞが知識処理情報で関連付けされているため、記入ﾀｲﾌﾟを変更することはできません。";

void report_editor(uint32_t code, uint16_t subcode, uint32_t location, uint32_t length) {
  g_ErrBlock.code = code;
  g_ErrBlock.subcode = subcode;
  ReportError(code, location, &g_ErrBlock, length);
}

// The printed ANKS attributes count as one.
uint16_t attr_group(uint16_t attr) { return (attr & 0x3C) ? static_cast<uint16_t>(attr | 0x3C) : attr; }

}  // namespace

bool SameFieldKind(const CTBFMT_FIELD& a, const CTBFMT_FIELD& b) {
  if (a.fld_Get_type() != b.fld_Get_type()) return false;
  return a.fld_Get_type() != 1 || attr_group(a.fld_Get_attr()) == attr_group(b.fld_Get_attr());
}

int CSheetwrightView::CopyRectChars(const CTBFMT_RECT& source, CTBFMT_RECT& target, CTBFMT_FIELD& field) {
  if (!source.rect_Get_charfp()) return 0;
  if (!target.rect_Get_charfp()) {
    const uint32_t flags = field.fld_Get_Catp()->cat_Get_catflg();
    unsigned char chars[1024] = {};
    field.fld_Get_Catp()->cat_Get_catslctchr(chars);
    for (uint16_t i = 0; i < source.rect_Get_cols(); ++i) {
      CTBFMT_CHAR* c = nullptr;
      uint32_t no = 0;
      if (int32_t rc = target.rect_char_creat(flags, reinterpret_cast<const char*>(chars), &c, &no)) {
        PutErrDetail32(g_ErrBlock, 0, flags);
        PutErrDetailText(g_ErrBlock, 4, reinterpret_cast<const char*>(chars), 28);
        ReportModelError(rc, 1, kLocCopy, 40);
        return -1;
      }
    }
  }
  const CTBFMT_CHAR* s = source.rect_Get_charfp();
  for (CTBFMT_CHAR* t = target.rect_Get_charfp(); t; t = t->char_Get_np()) {
    t->char_Cpy_char(s);
    if (s->char_Get_np()) s = s->char_Get_np();
  }
  return 0;
}

namespace {

// The copy both operations share: the field's settings, then its
// rectangles in pairs (extra target rectangles copy the source's last).
int copy_rects(CSheetwrightView& v, CTBFMT_FIELD& source, CTBFMT_FIELD& target) {
  target.fld_Cpy_field(&source);
  const CTBFMT_RECT* s = source.fld_Get_rectfp();
  if (!s) return 0;
  for (CTBFMT_RECT* t = target.fld_Get_rectfp(); t; t = t->rect_Get_np()) {
    t->rect_Cpy_rect(s);
    if (v.CopyRectChars(*s, *t, source) != 0) return 1;
    if (s->rect_Get_np()) s = s->rect_Get_np();
  }
  return 0;
}

// The source's KEY flag and IDENT text into the target's record.
int copy_imaging(CTBFMT_FIELD& source, CTBFMT_FIELD& target, uint16_t key_sub, uint16_t ident_sub) {
  CTBFMT_DCVF* s = source.fld_Get_dcvfcp();
  if (!s) return 0;
  target.fld_dcvf_creat();
  CTBFMT_DCVF* t = target.fld_Get_dcvfcp();
  if (int32_t rc = t->dcvf_Put_key(s->dcvf_Get_key())) {
    ReportModelError(rc, key_sub, kLocCopy, 8);
    return 1;
  }
  if (int32_t rc = t->dcvf_Put_ident(s->dcvf_Get_constident())) {
    ReportModelError(rc, ident_sub, kLocCopy, 8);
    return 1;
  }
  return 0;
}

}  // namespace

int CSheetwrightView::CopyFieldSettings(uint32_t source_no, uint32_t target_no, uint32_t& key, uint32_t& ident) {
  CTBFMT_FIELD* s = m_Head.head_field_searchNO(source_no);
  CTBFMT_FIELD* t = m_Head.head_field_searchNO(target_no);
  if (!s || !t) {
    PutErrDetail32(g_ErrBlock, 0, s ? target_no : source_no);
    report_editor(kErrFieldMissing, s ? 2 : 1, kLocCopy, 12);
    RequestExit(0xFFFFFFFFu);
    return 1;
  }
  if (!SameFieldKind(*s, *t)) {
    MessageBoxRequest r{kTxtOtherKind, MB_OK | MB_ICONSTOP, 0};
    ShowMessageBox(r);
    return 1;
  }
  if (copy_rects(*this, *s, *t) != 0) return 1;
  if (copy_imaging(*s, *t, 3, 4) != 0) return 1;
  const CTBFMT_DCVF* d = t->fld_Get_dcvfcp();
  key = d ? d->dcvf_Get_key() : 0;
  ident = d && d->dcvf_Get_identlen() > 0 ? 1 : 0;
  SetModified();
  return 0;
}

int CSheetwrightView::CopyFieldForKindChange(CTBFMT_FIELD& source, CTBFMT_FIELD& target) {
  if (!SameFieldKind(source, target)) return 1;
  if (copy_rects(*this, source, target) != 0) return 1;
  if (int32_t rc = target.fld_Put_name(source.fld_Get_constname())) {
    ReportModelError(rc, 1, kLocCopy, 8);
    return 1;
  }
  target.fld_Put_id(source.fld_Get_id(), 0);
  if (const CTBFMT_POST* p = source.fld_Get_postcp()) {
    CTBFMT_POST* q = target.fld_Get_postcp();
    if (!q)
      if (int32_t rc = target.fld_post_creat(nullptr, nullptr, nullptr, nullptr, &q)) {
        ReportModelError(rc, 2, kLocCopy, 8);
        return 1;
      }
    if (q) {
      if (int32_t rc = q->post_Put_chk(p->post_Get_constchk())) {
        ReportModelError(rc, 2, kLocCopy, 8);
        return 1;
      }
      q->post_Put_chksts(p->post_Get_chksts());
    }
  }
  return copy_imaging(source, target, 3, 4);
}

// One field becoming a field of another kind. Its settings are first
// copied into a scratch field (one rectangle per area, in the order of the
// old rectangles); the new field is made from the same areas beside the old
// one, takes the old rectangle numbers, places and character counts, and
// only then does the old field go. Until that point every failure gives
// the areas back to the old field and leaves the definition as it was.
class FieldKindChange {
 public:
  FieldKindChange(CSheetwrightView& view, CFrameRec& frame, uint32_t kind, CTBFMT_HEAD& scratch)
      : v_(view), frame_(frame), kind_(kind), scratch_(scratch) {}

  int Run() {
    old_ = v_.m_Head.head_field_searchNO(frame_.m_nNo);
    if (!old_) {
      report_editor(kErrFieldMissing, 4, kLocKindChange, 8);
      return 1;
    }
    old_kind_ = FindFieldKind(CSheetwrightView::FieldKindOf(*old_));
    save_areas();
    if (!make_scratch_copy()) return 1;
    if (v_.CopyFieldForKindChange(*old_, *dmy_) != 0) return drop_scratch(), 1;
    v_.m_nKeepSeq = old_->fld_Get_seq();
    if (!make_new_field()) return 1;
    if (!match_columns()) return 1;
    if (int32_t rc = v_.m_Head.head_field_delete(frame_.m_nNo)) return give_back(rc, 4), 1;
    take_old_numbers();
    update_frame();
    // A data check written for the old kind no longer applies.
    if (made_->fld_Chk_postchk(2) != 0)
      if (int32_t rc = made_->fld_Put_postchk_MUKO(2)) ReportModelError(rc, 7, kLocKindChange, 8);
    // The scratch copy goes; the field's areas and frame are no longer
    // selected.
    if (int32_t rc = scratch_.head_field_delete(dmy_no_)) ReportModelError(rc, 8, kLocKindChange, 8);
    for (const Saved& s : saved_) s.area->m_bSelected = 0;
    frame_.m_bSelected = 0;
    return 0;
  }

 private:
  // An area of the old field and what the change may have to give back.
  struct Saved {
    CFrameRec* area;
    uint32_t used_by, rect_no, pp, selected;
  };

  // In the order of the old field's rectangles, which the scratch copy
  // pairs with its own.
  void save_areas() {
    for (const CTBFMT_RECT* r = old_->fld_Get_rectfp(); r; r = r->rect_Get_np())
      for (auto& a : v_.m_ReadAreaList)
        if (a->m_nUsedBy == frame_.m_nNo && a->m_nRectNo == r->rect_Get_no())
          saved_.push_back({a.get(), a->m_nUsedBy, a->m_nRectNo, a->m_nPpElm, a->m_bSelected});
  }
  void restore_areas() {
    for (auto& a : v_.m_ReadAreaList) a->m_bSelected = 0;
    for (const Saved& s : saved_) {
      s.area->m_nUsedBy = s.used_by;
      s.area->m_nRectNo = s.rect_no;
      s.area->m_nPpElm = s.pp;
      s.area->m_bSelected = s.selected;
    }
  }
  void drop_scratch() {
    if (dmy_) (void)scratch_.head_field_delete(dmy_no_);
  }
  // After the new field was made: it goes, the areas return to the old
  // field, and the refusal is reported.
  void give_back(int32_t rc, uint16_t subcode) {
    (void)v_.m_Head.head_field_delete(no_);
    restore_areas();
    ReportModelError(rc, subcode, kLocKindChange, 8);
    drop_scratch();
  }

  // The old settings in a scratch field, one rectangle per area.
  bool make_scratch_copy() {
    if (int32_t rc = scratch_.head_field_creat("dmy", 0, 0, old_->fld_Get_type(), &dmy_, &dmy_no_); rc || !dmy_) {
      ReportModelError(rc, 1, kLocKindChange, 8);
      return false;
    }
    if (int32_t rc = dmy_->fld_Put_attr(old_->fld_Get_attr())) {
      ReportModelError(rc, 2, kLocKindChange, 8);
      drop_scratch();
      return false;
    }
    for (const Saved& s : saved_) {
      const CRect& d = s.area->m_rcDots;
      const RECT_POINT p{d.left, d.top, d.right, d.bottom};
      CTBFMT_RECT* r = nullptr;
      uint32_t rno = 0;
      if (int32_t rc = dmy_->fld_rect_creat(&p, old_kind_ ? old_kind_->rect_type : 1, old_->fld_Get_type(),
                                            old_->fld_Get_attr(), &r, &rno)) {
        ReportModelError(rc, 3, kLocKindChange, 8);
        drop_scratch();
        return false;
      }
    }
    return true;
  }

  // The new field from the same areas, beside the old one.
  bool make_new_field() {
    v_.ClearSelection(FL_READAREA);
    for (const Saved& s : saved_) s.area->m_bSelected = 1;
    uint32_t seq = 0, key = 0, ident = 0;
    std::string name;
    if (v_.MakeFieldsFromAreas(kind_, 0, 0, no_, name, seq, key, ident) != 0) {
      restore_areas();
      drop_scratch();
      return false;
    }
    made_ = v_.m_Head.head_field_searchNO(no_);
    return true;
  }

  // The old character counts: each area knows its new rectangle, and its
  // scratch twin holds the old count (a mark rectangle holds one).
  bool match_columns() {
    const CTBFMT_RECT* twin = dmy_->fld_Get_rectfp();
    for (size_t i = 0; i < saved_.size() && made_; ++i, twin = twin ? twin->rect_Get_np() : nullptr) {
      CTBFMT_RECT* r = made_->fld_rect_searchNO(saved_[i].area->m_nRectNo);
      if (!r || !twin) continue;
      const uint16_t cols = kind_ == FT_MARK ? 1 : twin->rect_Get_cols();
      if (cols != r->rect_Get_cols())
        if (int32_t rc = r->rect_Put_cols(cols)) {
          give_back(rc, 6);
          return false;
        }
      renumber_.emplace_back(r, i);
    }
    return true;
  }

  // From here nothing can refuse: the old rectangle numbers and places, the
  // old name and output place.
  void take_old_numbers() {
    uint32_t serial = made_->fld_Get_rectserial();
    for (auto& [r, i] : renumber_) {
      CFrameRec* a = saved_[i].area;
      const RECT_POINT p{a->m_rcDots.left, a->m_rcDots.top, a->m_rcDots.right, a->m_rcDots.bottom};
      r->rect_Put_basic(saved_[i].rect_no, &p, r->rect_Get_type(), 0);
      a->m_nRectNo = saved_[i].rect_no;
      serial = std::max(serial, saved_[i].rect_no);
      if (kind_ == FT_MARK) a->m_nPpElm = r->rect_Get_pp();
    }
    made_->fld_Put_rectserial(serial);
    (void)made_->fld_Put_name(dmy_->fld_Get_constname());
    (void)v_.m_Head.head_field_reseq(made_, v_.m_nKeepSeq);
  }

  // The frame names the new field; a printed field that stays a character
  // field keeps its imaging settings, and with them its key and ident.
  void update_frame() {
    frame_.m_nNo = no_;
    frame_.m_nType = kind_;
    frame_.m_strName = static_cast<const char*>(made_->fld_Get_constname());
    frame_.m_nSeq = made_->fld_Get_seq();
    frame_.m_bKeyField = frame_.m_bIdentField = 0;
    if (old_kind_ && old_kind_->field_type == 1 && kind_ != FT_MARK && dmy_->fld_Get_dcvfcp())
      if (copy_imaging(*dmy_, *made_, 5, 5) == 0)
        if (const CTBFMT_DCVF* d = made_->fld_Get_dcvfcp()) {
          frame_.m_bKeyField = d->dcvf_Get_key();
          frame_.m_bIdentField = d->dcvf_Get_identlen() > 0 ? 1 : 0;
        }
  }

  CSheetwrightView& v_;
  CFrameRec& frame_;
  const uint32_t kind_;
  CTBFMT_HEAD& scratch_;
  CTBFMT_FIELD* old_ = nullptr;
  const FieldKindInfo* old_kind_ = nullptr;
  std::vector<Saved> saved_;
  CTBFMT_FIELD* dmy_ = nullptr;
  uint32_t dmy_no_ = 0;
  uint32_t no_ = 0;
  CTBFMT_FIELD* made_ = nullptr;
  std::vector<std::pair<CTBFMT_RECT*, uint32_t>> renumber_;
};

int CSheetwrightView::ChangeFieldKind() {
  const uint32_t kind = m_nCurType;
  // Image fields keep their kind: an image field has no recognition settings
  // to carry over.
  if (m_FieldList.empty() || kind == FT_IMAG) return 0;
  // The selected fields of another kind (never image fields), which must
  // exist; the first data check that names one of them is found.
  std::vector<CFrameRec*> frames;
  int32_t finding = 0;
  for (auto& fr : m_FieldList) {
    if (fr->m_bSelected != 1 || fr->m_nType == kind || fr->m_nType == FT_IMAG) continue;
    const CTBFMT_FIELD* f = m_Head.head_field_searchNO(fr->m_nNo);
    if (!f) {
      PutErrDetail32(g_ErrBlock, 0, fr->m_nNo);
      report_editor(kErrFieldMissing, 1, kLocKindChange, 12);
      return 1;
    }
    if (f->fld_Get_sts() & 1) {
      MessageBoxRequest r{kTxtKnowledgeKind, MB_OK | MB_ICONSTOP, 0};
      ShowMessageBox(r);
      return 1;
    }
    if (!finding) finding = f->fld_Chk_postchk(2);
    frames.push_back(fr.get());
  }
  // A data check written for the old kinds would no longer hold: the operator
  // decides.
  if (frames.empty()) return 0;
  if (finding) {
    int answer = 0;
    g_ErrBlock.code = static_cast<uint32_t>(finding);
    ReportError(static_cast<uint32_t>(finding), kLocKindChange, &g_ErrBlock, 8, CTBFMT_HEAD::head_Get_errmsg(finding),
                1, &answer, 1, 1);
    if (answer == IDNO) return 1;
  }
  // The selection is cleared while the fields change; each change builds its
  // field on a scratch definition, and every failure selects the fields again.
  ClearSelection(FL_FIELD);
  std::unique_ptr<CTBFMT_HEAD> scratch;
  try {
    scratch = std::make_unique<CTBFMT_HEAD>();
  } catch (const std::bad_alloc&) {
    report_editor(kErrNoMemory, 3, kLocKindChange, 8);
    for (CFrameRec* f : frames) f->m_bSelected = 1;
    return 1;
  }
  // One field at a time: a failure leaves the fields not yet changed as they
  // were.
  for (CFrameRec* frame : frames)
    if (FieldKindChange(*this, *frame, kind, *scratch).Run() != 0) {
      for (CFrameRec* f : frames) f->m_bSelected = 1;
      return 1;
    }
  // The labels show the new kinds and output places.
  RefreshFrameOrder();
  SetModified();
  for (CFrameRec* f : frames) {
    f->m_bSelected = 1;
    m_host.Repaint(ViewPicture(*this).RepaintRegion(*f, true));
  }
  return 0;
}

}  // namespace sheetwright
