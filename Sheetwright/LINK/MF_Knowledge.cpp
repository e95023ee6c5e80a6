// Knowledge processing: the dialog's record and rules, and the view's
// operations that list, show, register and delete the records tying the
// postal-code, reading and kanji fields of one address, name or set of
// personal data together.
//
// Index
//   the record             CKnowledgeDlg slots, Clear, ApplyTypeRules
//   the dialog's steps     OnInitDialog, OnRegister, OnDelete, OnShow, ...
//   lists                  FillKnowledgeList
//   showing                ShowKnowledgeRecord, ShowFieldLimit
//   registering            KnowledgeRegistration (steps, put-back),
//                          RegisterKnowledgeRecord
//   deleting               DeleteKnowledgeRecord
#include <algorithm>
#include <cstring>

#include "Sheetwright/Knowledge.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/dialogs.h"
#include "Sheetwright/errreport.h"
#include "Sheetwright/msgbox.h"

namespace sheetwright {

namespace {

constexpr uint32_t kLocShow = 1897;
constexpr uint32_t kLocRegister = 1898;
constexpr uint32_t kErrKnowledge = 0xE0002CA4u;

constexpr const char* kTxtNoZip = "郵便番号に指定されたﾌｨｰﾙﾄﾞは存在しません。ﾌｨｰﾙﾄﾞ名を修正してください。";
constexpr const char* kTxtNoYomi = "ﾌﾘｶﾞﾅに指定されたﾌｨｰﾙﾄﾞは存在しません。ﾌｨｰﾙﾄﾞ名を修正してください。";
constexpr const char* kTxtNoKnj = "日本語に指定されたﾌｨｰﾙﾄﾞは存在しません。ﾌｨｰﾙﾄﾞ名を修正してください。";
constexpr const char* kTxtBadLimit = "字種限定に無効な情報が指定されています。字種限定を修正してください。";
constexpr const char* kTxtOrderAdvice =
    "字種限定の並び順に不適当な箇所が見つかりました。このまま登録することも可能ですが、認識精度を上げる為に、"
    "並び順を以下の様に変更されることをお勧めします。\n"
    "\n"
    "  処理ﾀｲﾌﾟが住所の場合 : 都道府県 → 住所 → 丁目・番地 → 方書き\n"
    "  処理ﾀｲﾌﾟが氏名の場合 : 姓 → 名、または、姓名のみ\n"
    "  処理ﾀｲﾌﾟが個人の場合 : 字種限定なし\n"
    "\n"
    "登録を続けますか?";

// The seven limits: their names, the codes the order advice works with and
// the category flags they give a field.
struct LimitRow {
  const char* text;
  uint32_t code;
  uint32_t flags;
};
constexpr LimitRow kLimits[] = {{"都道府県", 1, 0x400},    {"住所", 2, 0x800},   {"丁目・番地", 4, 0x80000},
                                {"方書き", 8, 0x100000},   {"姓", 0x20, 0x200},  {"名", 0x40, 0x100},
                                {"姓名", 0x10, 0x300}};
constexpr uint32_t kJpnLimitMask = 0x180F00;
constexpr uint32_t kAllClasses = 0x8000;
constexpr uint32_t kAddressCodes = 1 | 2 | 4 | 8;
constexpr uint32_t kNameCodes = 0x10 | 0x20 | 0x40;

uint32_t limit_code(const std::string& text) {
  for (const LimitRow& r : kLimits)
    if (text == r.text) return r.code;
  return 0;
}

uint16_t type_of(const std::string& text) {
  if (text == "住所") return AI_ADDRESS;
  if (text == "氏名") return AI_NAME;
  if (text == "個人") return AI_PERSONAL;
  return 0;
}

bool is_mark(const CTBFMT_FIELD& f) { return (f.fld_Get_type() & 2) != 0; }

// The category a field reads: its first rectangle's first character
// record's, else the field's own.
const CTBFMT_CAT* category_of(const CTBFMT_FIELD& f) {
  const CTBFMT_RECT* r = f.fld_Get_rectfp();
  if (r && r->rect_Get_charfp()) return r->rect_Get_charfp()->char_Get_constCatp();
  return f.fld_Get_constCatp();
}

std::string name_of(const CTBFMT_FIELD& f) { return static_cast<const char*>(f.fld_Get_constname()); }

int fold(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

void stop(const char* text) {
  MessageBoxRequest r{text, MB_OK | MB_ICONSTOP, 0};
  ShowMessageBox(r);
}

// A fatal inconsistency: the code at `location`, and the editor closes.
void fatal(uint16_t subcode, uint32_t location, uint32_t number) {
  g_ErrBlock.code = kErrKnowledge;
  g_ErrBlock.subcode = subcode;
  PutErrDetail32(g_ErrBlock, 0, number);
  ReportError(kErrKnowledge, location, &g_ErrBlock, 16);
  RequestExit(0xFFFFFFFFu);
}

// A record's content, kept to rebuild it after a refused registration.
struct KeptRecord {
  uint16_t type = 0;
  uint32_t zip[kZipSlots + 1] = {}, yomi[kYomiSlots + 1] = {}, knj[kKnjSlots + 1] = {};
  std::string dict;
};

}  // namespace

// ---------------------------------------------------------------------------
// The texts.

const std::vector<std::string>& KnowledgeTypeTexts() {
  static const std::vector<std::string> t{"住所", "氏名", "個人"};
  return t;
}

const std::vector<std::string>& KnowledgeLimitTexts() {
  static const std::vector<std::string> t{"都道府県", "住所", "丁目・番地", "方書き", "姓", "名", "姓名"};
  return t;
}

const KnowledgeTexts& KnowledgeText() {
  static const KnowledgeTexts t{"知識処理情報",
                                "処理ﾀｲﾌﾟ(&T):",
                                "知識処理名(&G):",
                                "日本語 / ﾏｰｸ",
                                "ﾌﾘｶﾞﾅ",
                                "郵便番号",
                                "字種限定",
                                "個人辞書名(&P):",
                                {"１(&9):", "２:", "３:", "４:", "５:", "６:", "７:", "８:", "９:", "10(&/):"},
                                {"１(&4):", "２(&5):", "３(&6):", "４(&7):", "５(&8):"},
                                {"１(&1):", "２(&2):", "３(&3):"},
                                "表示(&V)",
                                "閉じる(&C)",
                                "登録(&A)",
                                "削除(&D)",
                                "参照(&B)...",
                                "ﾍﾙﾌﾟ",
                                "個人辞書ﾌｧｲﾙ (*.dic)",
                                "dic",
                                "*.dic"};
  return t;
}

std::string KnowledgeLimitOf(uint32_t flags) {
  const uint32_t bits = flags & kJpnLimitMask;
  for (const LimitRow& r : kLimits)
    if (bits == r.flags) return r.text;
  return {};
}

void SortKnowledgeList(std::vector<std::string>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return fold(static_cast<unsigned char>(x)) < fold(static_cast<unsigned char>(y));
    });
  });
}

// ---------------------------------------------------------------------------
// The record.

std::string& CKnowledgeDlg::Knj(int slot) {
  std::string* const slots[kKnjSlots] = {&m_strKnj1, &m_strKnj2, &m_strKnj3, &m_strKnj4, &m_strKnj5,
                                         &m_strKnj6, &m_strKnj7, &m_strKnj8, &m_strKnj9, &m_strKnj10};
  return *slots[std::clamp(slot, 1, kKnjSlots) - 1];
}

std::string& CKnowledgeDlg::Yomi(int slot) {
  std::string* const slots[kYomiSlots] = {&m_strYomi1, &m_strYomi2, &m_strYomi3, &m_strYomi4, &m_strYomi5};
  return *slots[std::clamp(slot, 1, kYomiSlots) - 1];
}

std::string& CKnowledgeDlg::Zip(int slot) {
  std::string* const slots[kZipSlots] = {&m_strZip1, &m_strZip2, &m_strZip3};
  return *slots[std::clamp(slot, 1, kZipSlots) - 1];
}

std::string* CKnowledgeDlg::Text(uint32_t id) {
  if (id == IDC_AI_TYPE) return &m_strType;
  if (id == IDC_AI_NAME) return &m_strName;
  if (id == IDC_AI_DICT) return &m_strDict;
  if (id >= IDC_AI_KNJ1 && id < IDC_AI_KNJ1 + kKnjSlots) return &Knj(static_cast<int>(id - IDC_AI_KNJ1) + 1);
  if (id >= IDC_AI_YOMI1 && id < IDC_AI_YOMI1 + kYomiSlots) return &Yomi(static_cast<int>(id - IDC_AI_YOMI1) + 1);
  if (id >= IDC_AI_ZIP1 && id < IDC_AI_ZIP1 + kZipSlots) return &Zip(static_cast<int>(id - IDC_AI_ZIP1) + 1);
  if (id >= IDC_AI_LIMIT1 && id < IDC_AI_LIMIT1 + kKnjSlots) return &m_strKnjLimit[id - IDC_AI_LIMIT1];
  return nullptr;
}

void CKnowledgeDlg::Clear(bool keep_name) {
  const std::string name = m_strName;
  m_strType.clear();
  m_strName.clear();
  for (int i = 1; i <= kKnjSlots; ++i) Knj(i).clear();
  for (int i = 1; i <= kYomiSlots; ++i) Yomi(i).clear();
  for (int i = 1; i <= kZipSlots; ++i) Zip(i).clear();
  for (std::string& l : m_strKnjLimit) l.clear();
  m_strDict.clear();
  m_nReqId = m_nFocusId = m_nSelectId = 0;
  m_bLimitEnabled.fill(false);
  if (keep_name) m_strName = name;
}

void CKnowledgeDlg::ApplyTypeRules() {
  // Only an address has postal codes.
  m_bZipEnabled = m_strType.empty() || m_strType == "住所";
  if (!m_bZipEnabled)
    for (int i = 1; i <= kZipSlots; ++i) Zip(i).clear();
  for (int i = 0; i < kKnjSlots; ++i) Entries(IDC_AI_LIMIT1 + i) = KnowledgeLimitTexts();
}

// ---------------------------------------------------------------------------
// The dialog's steps.

void CKnowledgeDlg::OnInitDialog() {
  Clear(false);
  m_nDefaultId = IDC_AI_CLOSE;
  m_bZipEnabled = true;
  Entries(IDC_AI_TYPE) = KnowledgeTypeTexts();
  Entries(IDC_AI_NAME).clear();
  for (int i = 0; i < kKnjSlots; ++i) Entries(IDC_AI_LIMIT1 + i) = KnowledgeLimitTexts();
  if (!m_pView) return;
  for (int i = kKnjSlots; i >= 1; --i) {
    m_nReqId = IDC_AI_KNJ1 + i - 1;
    m_pView->FillKnowledgeList(*this);
  }
  for (int i = kYomiSlots; i >= 1; --i) {
    m_nReqId = IDC_AI_YOMI1 + i - 1;
    m_pView->FillKnowledgeList(*this);
  }
  for (int i = kZipSlots; i >= 1; --i) {
    m_nReqId = IDC_AI_ZIP1 + i - 1;
    m_pView->FillKnowledgeList(*this);
  }
  m_nReqId = 0;
}

int CKnowledgeDlg::OnRegister() {
  m_nFocusId = m_nSelectId = 0;
  if (!m_pView) return -1;
  if (m_pView->RegisterKnowledgeRecord(*this) != 0) {
    m_nDefaultId = IDC_AI_REGISTER;
    return -1;
  }
  m_pView->ShowKnowledgeRecord(*this);
  ApplyTypeRules();
  m_nDefaultId = IDC_AI_CLOSE;
  return 0;
}

void CKnowledgeDlg::OnDelete() {
  if (m_pView) m_pView->DeleteKnowledgeRecord(m_strName);
  m_strName.clear();
}

void CKnowledgeDlg::OnShow() {
  if (m_pView) m_pView->ShowKnowledgeRecord(*this);
  ApplyTypeRules();
}

void CKnowledgeDlg::OnTypeChosen() {
  ApplyTypeRules();
  m_nDefaultId = IDC_AI_REGISTER;
}

void CKnowledgeDlg::OnKanjiChosen(int slot) {
  m_nReqId = IDC_AI_KNJ1 + static_cast<uint32_t>(std::clamp(slot, 1, kKnjSlots)) - 1;
  if (m_pView) m_pView->ShowFieldLimit(*this);
  m_nDefaultId = IDC_AI_REGISTER;
}

void CKnowledgeDlg::OnDropDown(uint32_t id) {
  m_nReqId = id;
  if (m_pView) m_pView->FillKnowledgeList(*this);
}

// ---------------------------------------------------------------------------
// The view's operations.

void CSheetwrightView::ShowKnowledgeDialog() {
  m_KnowledgeDlg.m_pView = this;
  m_KnowledgeDlg.OnInitDialog();
  RunDialog(IDD_KNOWLEDGE, m_KnowledgeDlg);
}

void CSheetwrightView::FillKnowledgeList(CKnowledgeDlg& dlg) {
  const uint32_t id = dlg.m_nReqId;
  if (id < IDC_AI_TYPE || id > IDC_AI_DICT || !dlg.Text(id) || id == IDC_AI_DICT || id == IDC_AI_TYPE) return;
  std::vector<std::string>& list = dlg.Entries(id);
  list.clear();
  if (id == IDC_AI_NAME) {
    for (const CTBFMT_AI* ai = m_Head.head_Get_aifcp(); ai; ai = ai->ai_Get_np())
      list.emplace_back(static_cast<const char*>(ai->ai_Get_constname()));
    SortKnowledgeList(list);
    return;
  }
  if (id >= IDC_AI_LIMIT1) {
    // What earlier slots use rules out what may follow; later slots are not
    // looked at.
    const int slot = static_cast<int>(id - IDC_AI_LIMIT1);
    uint32_t used = 0;
    for (int i = 0; i < slot; ++i) used |= limit_code(dlg.m_strKnjLimit[i]);
    if (dlg.m_strType == "住所") {
      if (!(used & (2 | 4 | 8))) list.emplace_back("都道府県");
      if (!(used & (4 | 8))) list.emplace_back("住所");
      if (!(used & 8)) list.emplace_back("丁目・番地");
      list.emplace_back("方書き");
    } else if (dlg.m_strType == "氏名") {
      // A surname comes once, and before the given name.
      if (!(used & 0x10)) {
        if (!(used & (0x20 | 0x40))) list.emplace_back("姓");
        list.emplace_back("名");
      }
      if (!(used & (0x20 | 0x40))) list.emplace_back("姓名");
    }
    return;
  }
  // A field list: every field that may play the role, and an empty entry
  // that clears the slot.
  const bool zip = id >= IDC_AI_ZIP1 && id < IDC_AI_ZIP1 + kZipSlots;
  const bool yomi = id >= IDC_AI_YOMI1 && id < IDC_AI_YOMI1 + kYomiSlots;
  for (const CTBFMT_FIELD* f = m_Head.head_Get_fieldfcp(); f; f = f->fld_Get_np()) {
    const uint16_t type = f->fld_Get_type(), attr = f->fld_Get_attr();
    bool fits;
    if (zip)
      fits = (type & 1) && (attr & (0x01 | 0x04 | 0x08 | 0x10 | 0x20));
    else if (yomi)
      fits = (type & 1) && (attr & (0x01 | 0x04));
    else
      fits = ((type & 1) && (attr & 0x02)) || ((type & 2) && (attr & 0x01));
    if (fits) list.push_back(name_of(*f));
  }
  list.emplace_back();
  SortKnowledgeList(list);
}

int CSheetwrightView::ShowKnowledgeRecord(CKnowledgeDlg& dlg) {
  // A name without a record empties the dialog for a new one.
  const CTBFMT_AI* ai = m_Head.head_ai_search(dlg.m_strName.c_str());
  if (!ai) {
    dlg.Clear(true);
    return 1;
  }
  // The record's type as the dialog names it.
  switch (ai->ai_Get_type()) {
    case AI_ADDRESS: dlg.m_strType = "住所"; break;
    case AI_NAME: dlg.m_strType = "氏名"; break;
    case AI_PERSONAL: dlg.m_strType = "個人"; break;
    default: break;
  }
  // A number that names no field means the model and the marks have
  // parted; the editor cannot go on.
  auto field_name = [&](uint32_t no, std::string& out, const CTBFMT_FIELD** field) {
    const CTBFMT_FIELD* f = m_Head.head_field_searchNO(no);
    if (!f) {
      fatal(1, kLocShow, ai->ai_Get_no());
      return false;
    }
    out = name_of(*f);
    if (field) *field = f;
    return true;
  };
  uint32_t zip[kZipSlots] = {}, yomi[kYomiSlots] = {}, knj[kKnjSlots] = {};
  ai->ai_Get_zipno(zip);
  ai->ai_Get_yomino(yomi);
  ai->ai_Get_knjno(knj);
  for (int i = kZipSlots; i >= 1; --i) {
    dlg.Zip(i).clear();
    if (i <= ai->ai_Get_zipFLDcnt() && !field_name(zip[i - 1], dlg.Zip(i), nullptr)) return 0;
  }
  for (int i = kYomiSlots; i >= 1; --i) {
    dlg.Yomi(i).clear();
    if (i <= ai->ai_Get_yomiFLDcnt() && !field_name(yomi[i - 1], dlg.Yomi(i), nullptr)) return 0;
  }
  for (int i = kKnjSlots; i >= 1; --i) {
    dlg.Knj(i).clear();
    dlg.m_strKnjLimit[i - 1].clear();
    dlg.m_bLimitEnabled[i - 1] = false;
    if (i > ai->ai_Get_knjFLDcnt()) continue;
    const CTBFMT_FIELD* f = nullptr;
    if (!field_name(knj[i - 1], dlg.Knj(i), &f)) return 0;
    if (is_mark(*f) || !IsSameInField(13, const_cast<CTBFMT_FIELD*>(f))) continue;
    dlg.m_bLimitEnabled[i - 1] = true;
    dlg.m_strKnjLimit[i - 1] = KnowledgeLimitOf(category_of(*f)->cat_Get_catflg());
  }
  // The dictionary of the personal data.
  dlg.m_strDict = static_cast<const char*>(ai->ai_Get_constprsdic());
  return 1;
}

void CSheetwrightView::ShowFieldLimit(CKnowledgeDlg& dlg) {
  if (dlg.m_nReqId < IDC_AI_KNJ1 || dlg.m_nReqId >= IDC_AI_KNJ1 + kKnjSlots) return;
  const int slot = static_cast<int>(dlg.m_nReqId - IDC_AI_KNJ1);
  const std::string& name = dlg.Knj(slot + 1);
  CTBFMT_FIELD* f = name.empty() ? nullptr : m_Head.head_field_search(name.c_str());
  if (f && !is_mark(*f) && IsSameInField(13, f)) {
    dlg.m_strKnjLimit[slot] = KnowledgeLimitOf(category_of(*f)->cat_Get_catflg());
    dlg.m_bLimitEnabled[slot] = true;
  } else {
    dlg.m_strKnjLimit[slot].clear();
    dlg.m_bLimitEnabled[slot] = false;
  }
}

int CSheetwrightView::DeleteKnowledgeRecord(const std::string& name) {
  if (const CTBFMT_AI* ai = m_Head.head_ai_search(name.c_str())) {
    const uint32_t no = ai->ai_Get_no();
    if (const int32_t rc = m_Head.head_ai_delete(no)) {
      PutErrDetail32(g_ErrBlock, 0, no);
      ReportModelError(rc, 10, kLocRegister, 24);
      RequestExit(0xFFFFFFFFu);
      return -1;
    }
  }
  if (MarkKnowledgeFields() == 0) return -1;
  SetModified();
  return 0;
}

namespace {

// Registering the dialog's record. A record of the same name is kept aside
// and deleted; the new one is made step by step, each refusal leaving the
// control to correct. On a refusal the new record goes, the data checks
// the registration switched off come back, and the kept record is made
// again, so the definition is as it was.
class KnowledgeRegistration {
 public:
  KnowledgeRegistration(CSheetwrightView& view, CKnowledgeDlg& dlg)
      : view_(view), head_(view.m_Head), dlg_(dlg), name_(dlg.m_strName) {}

  int Run() {
    if (!set_aside_old()) return -1;
    if (register_steps()) {
      if (view_.MarkKnowledgeFields() == 0) return -1;
      view_.SetModified();
      return 0;
    }
    return put_back();
  }

 private:
  // The record of this name, if any, kept as it was and deleted: false
  // after its deletion failed (reported, the editor closing).
  bool set_aside_old() {
    const CTBFMT_AI* old = head_.head_ai_search(name_.c_str());
    if (!old) return true;
    KeptRecord k;
    k.type = old->ai_Get_type();
    old->ai_Get_zipno(k.zip);
    old->ai_Get_yomino(k.yomi);
    old->ai_Get_knjno(k.knj);
    k.dict = static_cast<const char*>(old->ai_Get_constprsdic());
    kept_ = k;
    return view_.DeleteKnowledgeRecord(name_) == 0;
  }

  // A refusal of the model: its own message, and the control to show.
  bool refused(int32_t rc, uint16_t subcode, uint32_t control) {
    ReportModelError(rc, subcode, kLocRegister, 8);
    select_ = control;
    return false;
  }
  bool missing(const char* text, uint32_t control) {
    stop(text);
    select_ = control;
    return false;
  }

  bool register_steps() {
    uint32_t no = 0;
    if (const int32_t rc = head_.head_ai_creat(name_.c_str(), 1, 1, &ai_, &no)) {
      ai_ = nullptr;
      return refused(rc, 1, IDC_AI_NAME);
    }
    if (const int32_t rc = ai_->ai_Put_type(type_of(dlg_.m_strType))) return refused(rc, 2, IDC_AI_TYPE);
    return put_zip_and_yomi() && put_kanji_fields() && put_dictionary() && check_data_checks() &&
           limits_in_order() && (apply_limits(), true);
  }

  // The field numbers of one list of slots; empty slots close up. False at
  // a name the definition lacks.
  bool numbers(int slots, std::string& (CKnowledgeDlg::*slot)(int), uint32_t first_id, const char* missing_text,
               uint32_t* out) {
    int n = 0;
    for (int i = 1; i <= slots; ++i) {
      const std::string& text = (dlg_.*slot)(i);
      if (text.empty()) continue;
      const CTBFMT_FIELD* f = head_.head_field_search(text.c_str());
      if (!f) return missing(missing_text, first_id + static_cast<uint32_t>(i) - 1);
      out[n++] = f->fld_Get_no();
    }
    return true;
  }

  bool put_zip_and_yomi() {
    uint32_t zip[kZipSlots + 1] = {}, yomi[kYomiSlots + 1] = {};
    if (!numbers(kZipSlots, &CKnowledgeDlg::Zip, IDC_AI_ZIP1, kTxtNoZip, zip)) return false;
    if (const int32_t rc = ai_->ai_Put_zipno(zip)) return refused(rc, 3, IDC_AI_ZIP1);
    if (!numbers(kYomiSlots, &CKnowledgeDlg::Yomi, IDC_AI_YOMI1, kTxtNoYomi, yomi)) return false;
    if (const int32_t rc = ai_->ai_Put_yomino(yomi)) return refused(rc, 4, IDC_AI_YOMI1);
    return true;
  }

  // Each kanji field with its limit, whose code the later steps read.
  bool put_kanji_fields() {
    for (int i = 1; i <= kKnjSlots; ++i) {
      const std::string& text = dlg_.Knj(i);
      if (text.empty()) continue;
      const CTBFMT_FIELD* f = head_.head_field_search(text.c_str());
      if (!f) return missing(kTxtNoKnj, IDC_AI_KNJ1 + static_cast<uint32_t>(i) - 1);
      const std::string& limit = dlg_.m_strKnjLimit[i - 1];
      const uint32_t code = limit_code(limit);
      if (code == 0 && !limit.empty()) return missing(kTxtBadLimit, IDC_AI_LIMIT1 + static_cast<uint32_t>(i) - 1);
      codes_[count_] = code;
      knj_[count_++] = f->fld_Get_no();
    }
    if (const int32_t rc = ai_->ai_Put_knjno(knj_)) return refused(rc, 5, IDC_AI_KNJ1);
    return true;
  }

  // The dictionary, then the model's check of the fields' combination.
  bool put_dictionary() {
    if (const int32_t rc = ai_->ai_Put_prsdic(dlg_.m_strDict.c_str())) return refused(rc, 6, IDC_AI_DICT);
    if (const int32_t rc = ai_->ai_Chk_FLDcombi(ai_)) return refused(rc, 7, 0);
    return true;
  }

  // A linked field's data check: the operator decides whether it is
  // switched off (and switched on again if the registration fails).
  bool check_data_checks() {
    const int32_t rc = ai_->ai_Chk_postchk();
    if (rc == 0) return true;
    const uint32_t c = static_cast<uint32_t>(rc);
    const bool question = (GetMessageFlags(c, 1) & kMsgNoQuestion) == 0;
    int answer = IDNO;
    g_ErrBlock.code = c;
    g_ErrBlock.subcode = 8;
    g_ErrBlock.table = 1;
    ReportError(c, kLocRegister, &g_ErrBlock, 8, CTBFMT_HEAD::head_Get_errmsg(rc), 1, &answer, question ? 1 : 0, 1);
    if (!question || answer != IDYES) return false;
    checks_.note(head_);
    if (const int32_t rc2 = ai_->ai_Put_postchk_MUKO()) return refused(rc2, 9, 0);
    return true;
  }

  // Whether a limit may follow the ones before it: no later part of an
  // address before an earlier one; a name's surname, given name and full
  // name never mixed.
  static bool fits_order(uint16_t type, uint32_t code, uint32_t seen) {
    if (type == AI_ADDRESS) return (code & kAddressCodes) && (seen & kAddressCodes & ~((code << 1) - 1)) == 0;
    if (type == AI_NAME)
      return (code & kNameCodes) &&
             (code == 0x10 ? !(seen & (0x20 | 0x40)) : code == 0x20 ? !(seen & (0x10 | 0x40)) : !(seen & 0x10));
    return false;
  }

  // Limits out of order are only advice: the operator may keep them.
  bool limits_in_order() {
    const uint16_t type = ai_->ai_Get_type();
    uint32_t seen = 0;
    for (int i = 0, slot = 0; i < kKnjSlots && slot < count_; ++i) {
      if (dlg_.Knj(i + 1).empty()) continue;
      const int at = slot++;
      const CTBFMT_FIELD* f = head_.head_field_searchNO(knj_[at]);
      if (!f || is_mark(*f)) continue;
      const uint32_t code = codes_[at];
      // A field without a limit says nothing about the order.
      if (code == 0) continue;
      if (!fits_order(type, code, seen)) {
        MessageBoxRequest r{kTxtOrderAdvice, MB_YESNO | MB_ICONQUESTION, 0};
        if (ShowMessageBox(r) != IDYES) {
          select_ = IDC_AI_LIMIT1 + static_cast<uint32_t>(i);
          return false;
        }
        break;
      }
      seen |= code;
    }
    return true;
  }

  // Each kanji field takes the categories of its limit (a field limited
  // before and now without a limit takes every class). A refusal here is
  // reported and the registration goes on.
  void apply_limits() {
    for (int at = 0; at < count_; ++at) {
      CTBFMT_FIELD* f = head_.head_field_searchNO(knj_[at]);
      if (!f || is_mark(*f)) continue;
      uint32_t flags = 0;
      if (codes_[at] != 0)
        for (const LimitRow& r : kLimits)
          if (r.code == codes_[at]) flags = r.flags;
      if (flags == 0 && view_.IsSameInField(13, f) && (category_of(*f)->cat_Get_catflg() & kJpnLimitMask) != 0)
        flags = kAllClasses;
      if (flags != 0) view_.ApplyCategories(*f, nullptr, flags, 0, nullptr, 0, 0, 0, 0);
    }
  }

  // The definition as it was before the registration; the dialog comes
  // back at the control to correct. -1.
  int put_back() {
    // Any record under the name now is the one this registration made.
    if (CTBFMT_AI* made = head_.head_ai_search(name_.c_str()))
      if (const int32_t rc = head_.head_ai_delete(made->ai_Get_no())) {
        PutErrDetail32(g_ErrBlock, 0, made->ai_Get_no());
        ReportModelError(rc, 10, kLocRegister, 24);
        RequestExit(0xFFFFFFFFu);
        return -1;
      }
    checks_.restore(head_);
    if (kept_ && !remake_kept()) return -1;
    if (view_.MarkKnowledgeFields() == 0) return -1;
    dlg_.m_nFocusId = 0;
    dlg_.m_nSelectId = select_;
    return -1;
  }

  bool remake_kept() {
    CTBFMT_AI* again = nullptr;
    uint32_t no = 0;
    const bool rebuilt = head_.head_ai_creat(name_.c_str(), 1, 1, &again, &no) == 0 &&
                         again->ai_Put_type(kept_->type) == 0 && again->ai_Put_zipno(kept_->zip) == 0 &&
                         again->ai_Put_yomino(kept_->yomi) == 0 && again->ai_Put_knjno(kept_->knj) == 0 &&
                         again->ai_Put_prsdic(kept_->dict.c_str()) == 0;
    if (!rebuilt) fatal(2, kLocRegister, no);
    return rebuilt;
  }

  CSheetwrightView& view_;
  CTBFMT_HEAD& head_;
  CKnowledgeDlg& dlg_;
  const std::string name_;
  std::optional<KeptRecord> kept_;
  DataCheckStates checks_;
  CTBFMT_AI* ai_ = nullptr;
  uint32_t select_ = 0;
  uint32_t knj_[kKnjSlots + 1] = {};
  uint32_t codes_[kKnjSlots] = {};
  int count_ = 0;
};

}  // namespace

int CSheetwrightView::RegisterKnowledgeRecord(CKnowledgeDlg& dlg) { return KnowledgeRegistration(*this, dlg).Run(); }

}  // namespace sheetwright
