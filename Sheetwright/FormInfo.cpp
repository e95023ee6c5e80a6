// The form-information command: the dialog filled from the model, the
// boxes turned into methods, and every value checked by the model's own
// checks before any of them is stored, so a refusal leaves the definition
// as it was.
#include "Sheetwright/FormInfo.h"

#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/dialogs.h"
#include "Sheetwright/errreport.h"

namespace sheetwright {

namespace {

constexpr uint32_t kLocFormInfo = 1899;
constexpr const char* kTxtBaseAlone =
    "基準ﾏｰｸ付き帳票は単独では指定できません。ﾄﾞﾛｯﾌﾟｱｳﾄｶﾗｰ帳票、帳票IDﾌｨｰﾙﾄﾞ付き帳票と組み合わせてください。";
constexpr const char* kTxtNeedBase =
    "ﾄﾞﾛｯﾌﾟｱｳﾄｶﾗｰ帳票、帳票IDﾌｨｰﾙﾄﾞ付き帳票を指定する場合は、基準ﾏｰｸと組み合わせてください。";
constexpr const char* kTxtNoFormId = "帳票IDを入力してください。";

void stop(const char* text) {
  MessageBoxRequest r{text, MB_OK | MB_ICONSTOP, 0};
  ShowMessageBox(r);
}

}  // namespace

const FormInfoTexts& FormInfoText() {
  static const FormInfoTexts t{"帳票情報",
                               "書式定義名(&S):",
                               "ﾄﾞﾛｯﾌﾟｱｳﾄｶﾗｰ帳票(&D)",
                               "基準ﾏｰｸ付き帳票(&B)",
                               "帳票IDﾌｨｰﾙﾄﾞ付き帳票(&I)",
                               "帳票ID(&M):",
                               "OK",
                               "ｷｬﾝｾﾙ",
                               "ﾍﾙﾌﾟ"};
  return t;
}

bool FormMethods(const FORMINFO_REC& r, uint16_t& id, uint16_t& page) {
  const unsigned boxes = (r.m_bDropOut ? 1 : 0) | (r.m_bBaseMark ? 2 : 0) | (r.m_bIdForm ? 4 : 0);
  switch (boxes) {
    case 0: id = 1, page = 1; return true;
    case 1:
    case 5: id = 2, page = 2; return true;
    case 3:
    case 7: id = 4, page = 4; return true;
    case 4: id = 2, page = 1; return true;
    case 6: id = 4, page = 1; return true;
    default: return false;  // base marks alone
  }
}

void FormBoxes(uint16_t id, uint16_t page, bool sid, FORMINFO_REC& r) {
  r.m_bDropOut = r.m_bBaseMark = r.m_bIdForm = 0;
  id &= 7;
  page &= 7;
  if (sid) {
    if (id == 2 && page == 2) r.m_bDropOut = r.m_bIdForm = 1;
    if (id == 2 && page == 1) r.m_bIdForm = 1;
    if (id == 4 && page == 4) r.m_bDropOut = r.m_bBaseMark = r.m_bIdForm = 1;
    if (id == 4 && page == 1) r.m_bBaseMark = r.m_bIdForm = 1;
  } else {
    if (page == 2) r.m_bDropOut = 1;
    if (page == 4) r.m_bDropOut = r.m_bBaseMark = 1;
  }
}

namespace {

// The dialog's record from the definition: title, form ID and the
// recognition methods.
FORMINFO_REC record_of(CTBFMT_HEAD& head, const CTBFMT_FSHT* fsht) {
  FORMINFO_REC rec;
  if (const CTBFMT_BODY* b = head.head_Get_bodycp()) rec.m_strTitle = static_cast<const char*>(b->body_Get_consttitle());
  if (fsht) {
    rec.m_strFormId = static_cast<const char*>(fsht->fsht_Get_constsid());
    FormBoxes(fsht->fsht_Get_idrcg(), fsht->fsht_Get_pagercg(), !rec.m_strFormId.empty(), rec);
  }
  return rec;
}

// The rules of the boxes themselves, with the method boxes turned into the
// sheet record's ID and page words: the control to correct after the
// refusal's message, or 0 when they pass.
uint32_t refuse_boxes(const FORMINFO_REC& rec, uint32_t black_frame, uint16_t& id, uint16_t& page) {
  // A base-mark method alone identifies nothing.
  if (!FormMethods(rec, id, page)) {
    stop(kTxtBaseAlone);
    return IDC_FORMINFO_METHODS;
  }
  // Without a black background these forms need base marks.
  if (black_frame == 0 && id == 2) {
    stop(kTxtNeedBase);
    return IDC_FORMINFO_METHODS;
  }
  if (rec.m_bIdForm && rec.m_strFormId.empty()) {
    stop(kTxtNoFormId);
    return IDC_FORMINFO_FORMID;
  }
  return 0;
}

// A value the model refused, reported with the model's own message.
void report_model_refusal(int32_t rc) {
  g_ErrBlock.code = static_cast<uint32_t>(rc);
  g_ErrBlock.subcode = 1;
  g_ErrBlock.table = 1;
  ReportError(static_cast<uint32_t>(rc), kLocFormInfo, &g_ErrBlock, 8, CTBFMT_HEAD::head_Get_errmsg(rc), 1, nullptr, 0,
              1);
}

// The model's checks of every value, all before anything is written so
// that a refusal leaves the definition as it was (records the definition
// lacks are checked on blank ones): the control to correct after the
// report, or 0 when all pass.
uint32_t refuse_values(CTBFMT_HEAD& head, const CTBFMT_FSHT* fsht, const FORMINFO_REC& rec, uint16_t id_word,
                       uint16_t page_word) {
  const CTBFMT_FSHT probe_fsht;
  const CTBFMT_BODY probe_body;
  const CTBFMT_FSHT& sheet = fsht ? *fsht : probe_fsht;
  if (int32_t rc = sheet.fsht_Chk_rcg(id_word, page_word)) {
    report_model_refusal(rc);
    return IDC_FORMINFO_METHODS;
  }
  if (rec.m_bIdForm)
    if (int32_t rc = sheet.fsht_Chk_sid(rec.m_strFormId.c_str())) {
      report_model_refusal(rc);
      return IDC_FORMINFO_FORMID;
    }
  const CTBFMT_BODY* body = head.head_Get_bodycp();
  if (int32_t rc = (body ? *body : probe_body).body_Chk_title(rec.m_strTitle.c_str())) {
    report_model_refusal(rc);
    return IDC_FORMINFO_TITLE;
  }
  return 0;
}

// Writes the checked values: the sheet record (made when the definition
// has none), then the form ID (cleared when the form is no longer an ID
// form), then the title. 0, or the model's code.
int32_t store_values(CTBFMT_HEAD& head, CTBFMT_FSHT*& fsht, const FORMINFO_REC& rec, uint16_t id, uint16_t page,
                     uint16_t id_word, uint16_t page_word) {
  int32_t rc = fsht ? fsht->fsht_Put_rcg(id_word, page_word) : head.head_fsht_creat(id, page, &fsht);
  if (rc == 0 && rec.m_bIdForm) rc = fsht->fsht_Put_sid(rec.m_strFormId.c_str());
  if (rc == 0 && !rec.m_bIdForm && fsht && fsht->fsht_Get_sidlen() > 0) fsht->fsht_Rst_sid();
  CTBFMT_BODY* body = head.head_Get_bodycp();
  if (rc == 0) rc = body ? body->body_Put_title(rec.m_strTitle.c_str()) : head.head_body_creat(rec.m_strTitle.c_str(), nullptr);
  return rc;
}

}  // namespace

int CSheetwrightView::RunFormInfo() {
  CTBFMT_FSHT* fsht = m_Head.head_Get_fshtcp();
  FORMINFO_REC rec = record_of(m_Head, fsht);
  // The dialog until its values pass or it is cancelled; a refusal shows it
  // again at the control to correct.
  uint32_t focus = 0;
  for (;;) {
    if (RunDialog(IDD_FORMINFO, rec, focus) != IDOK) return 0;
    uint16_t id = 0, page = 0;
    focus = refuse_boxes(rec, m_app.m_nBlackFrame, id, page);
    if (focus != 0) continue;
    // An existing record keeps the high bits of its words.
    const uint16_t id_word = fsht ? static_cast<uint16_t>((fsht->fsht_Get_idrcg() & ~7) | id) : id;
    const uint16_t page_word = fsht ? static_cast<uint16_t>((fsht->fsht_Get_pagercg() & ~7) | page) : page;
    focus = refuse_values(m_Head, fsht, rec, id_word, page_word);
    if (focus != 0) continue;
    if (int32_t rc = store_values(m_Head, fsht, rec, id, page, id_word, page_word)) {
      report_model_refusal(rc);
      focus = IDC_FORMINFO_METHODS;
      continue;
    }
    // The definition has changed and must be saved.
    SetModified();
    return 1;
  }
}

}  // namespace sheetwright
