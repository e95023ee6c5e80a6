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
//   registering            RegisterKnowledgeRecord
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
  // 2.
  const CTBFMT_AI* ai = m_Head.head_ai_search(dlg.m_strName.c_str());
  if (!ai) {
    dlg.Clear(true);
    return 1;
  }
  // 3.
  switch (ai->ai_Get_type()) {
    case AI_ADDRESS: dlg.m_strType = "住所"; break;
    case AI_NAME: dlg.m_strType = "氏名"; break;
    case AI_PERSONAL: dlg.m_strType = "個人"; break;
    default: break;
  }
  // 4. A number that names no field means the model and the marks have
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
  // 5.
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

int CSheetwrightView::RegisterKnowledgeRecord(CKnowledgeDlg& dlg) {
  const std::string name = dlg.m_strName;
  // 1.
  std::optional<KeptRecord> kept;
  if (const CTBFMT_AI* old = m_Head.head_ai_search(name.c_str())) {
    KeptRecord k;
    k.type = old->ai_Get_type();
    old->ai_Get_zipno(k.zip);
    old->ai_Get_yomino(k.yomi);
    old->ai_Get_knjno(k.knj);
    k.dict = static_cast<const char*>(old->ai_Get_constprsdic());
    kept = k;
    if (DeleteKnowledgeRecord(name) != 0) return -1;
  }
  DataCheckStates checks;
  CTBFMT_AI* ai = nullptr;
  uint32_t select = 0;
  // A refusal of the model: its own message, and the control to show.
  auto refused = [&](int32_t rc, uint16_t subcode, uint32_t control) {
    ReportModelError(rc, subcode, kLocRegister, 8);
    select = control;
  };
  auto register_steps = [&]() -> bool {
    // 2.
    uint32_t no = 0;
    if (const int32_t rc = m_Head.head_ai_creat(name.c_str(), 1, 1, &ai, &no)) {
      ai = nullptr;
      refused(rc, 1, IDC_AI_NAME);
      return false;
    }
    // 3.
    if (const int32_t rc = ai->ai_Put_type(type_of(dlg.m_strType))) {
      refused(rc, 2, IDC_AI_TYPE);
      return false;
    }
    // 4-5. Empty slots close up.
    auto numbers = [&](int slots, std::string& (CKnowledgeDlg::*slot)(int), uint32_t first_id, const char* missing,
                       uint32_t* out) {
      int n = 0;
      for (int i = 1; i <= slots; ++i) {
        const std::string& text = (dlg.*slot)(i);
        if (text.empty()) continue;
        const CTBFMT_FIELD* f = m_Head.head_field_search(text.c_str());
        if (!f) {
          stop(missing);
          select = first_id + static_cast<uint32_t>(i) - 1;
          return false;
        }
        out[n++] = f->fld_Get_no();
      }
      return true;
    };
    uint32_t zip[kZipSlots + 1] = {}, yomi[kYomiSlots + 1] = {}, knj[kKnjSlots + 1] = {};
    if (!numbers(kZipSlots, &CKnowledgeDlg::Zip, IDC_AI_ZIP1, kTxtNoZip, zip)) return false;
    if (const int32_t rc = ai->ai_Put_zipno(zip)) {
      refused(rc, 3, IDC_AI_ZIP1);
      return false;
    }
    if (!numbers(kYomiSlots, &CKnowledgeDlg::Yomi, IDC_AI_YOMI1, kTxtNoYomi, yomi)) return false;
    if (const int32_t rc = ai->ai_Put_yomino(yomi)) {
      refused(rc, 4, IDC_AI_YOMI1);
      return false;
    }
    // 6. Each kanji field with its limit.
    uint32_t codes[kKnjSlots] = {};
    int count = 0;
    for (int i = 1; i <= kKnjSlots; ++i) {
      const std::string& text = dlg.Knj(i);
      if (text.empty()) continue;
      const CTBFMT_FIELD* f = m_Head.head_field_search(text.c_str());
      if (!f) {
        stop(kTxtNoKnj);
        select = IDC_AI_KNJ1 + static_cast<uint32_t>(i) - 1;
        return false;
      }
      const std::string& limit = dlg.m_strKnjLimit[i - 1];
      const uint32_t code = limit_code(limit);
      if (code == 0 && !limit.empty()) {
        stop(kTxtBadLimit);
        select = IDC_AI_LIMIT1 + static_cast<uint32_t>(i) - 1;
        return false;
      }
      codes[count] = code;
      knj[count++] = f->fld_Get_no();
    }
    if (const int32_t rc = ai->ai_Put_knjno(knj)) {
      refused(rc, 5, IDC_AI_KNJ1);
      return false;
    }
    // 7.
    if (const int32_t rc = ai->ai_Put_prsdic(dlg.m_strDict.c_str())) {
      refused(rc, 6, IDC_AI_DICT);
      return false;
    }
    // 8.
    if (const int32_t rc = ai->ai_Chk_FLDcombi(ai)) {
      refused(rc, 7, 0);
      return false;
    }
    // 9. A linked field's data check: the operator decides.
    if (const int32_t rc = ai->ai_Chk_postchk()) {
      const uint32_t c = static_cast<uint32_t>(rc);
      const bool question = (GetMessageFlags(c, 1) & kMsgNoQuestion) == 0;
      int answer = IDNO;
      g_ErrBlock.code = c;
      g_ErrBlock.subcode = 8;
      g_ErrBlock.table = 1;
      ReportError(c, kLocRegister, &g_ErrBlock, 8, CTBFMT_HEAD::head_Get_errmsg(rc), 1, &answer, question ? 1 : 0, 1);
      if (!question || answer != IDYES) return false;
      checks.note(m_Head);
      if (const int32_t rc2 = ai->ai_Put_postchk_MUKO()) {
        refused(rc2, 9, 0);
        return false;
      }
    }
    // 10. The order of the limits.
    const uint16_t type = ai->ai_Get_type();
    uint32_t seen = 0;
    for (int i = 0, slot = 0; i < kKnjSlots && slot < count; ++i) {
      if (dlg.Knj(i + 1).empty()) continue;
      const int at = slot++;
      const CTBFMT_FIELD* f = m_Head.head_field_searchNO(knj[at]);
      if (!f || is_mark(*f)) continue;
      const uint32_t code = codes[at];
      // A field without a limit says nothing about the order.
      if (code == 0) continue;
      bool fits;
      if (type == AI_ADDRESS)
        // No later part may have come before.
        fits = (code & kAddressCodes) && (seen & kAddressCodes & ~((code << 1) - 1)) == 0;
      else if (type == AI_NAME)
        fits = (code & kNameCodes) &&
               (code == 0x10 ? !(seen & (0x20 | 0x40)) : code == 0x20 ? !(seen & (0x10 | 0x40)) : !(seen & 0x10));
      else
        fits = false;
      if (!fits) {
        MessageBoxRequest r{kTxtOrderAdvice, MB_YESNO | MB_ICONQUESTION, 0};
        if (ShowMessageBox(r) != IDYES) {
          select = IDC_AI_LIMIT1 + static_cast<uint32_t>(i);
          return false;
        }
        break;
      }
      seen |= code;
    }
    // 11. A refusal here is reported and the registration goes on.
    for (int at = 0; at < count; ++at) {
      CTBFMT_FIELD* f = m_Head.head_field_searchNO(knj[at]);
      if (!f || is_mark(*f)) continue;
      uint32_t flags = 0;
      if (codes[at] != 0)
        for (const LimitRow& r : kLimits)
          if (r.code == codes[at]) flags = r.flags;
      if (flags == 0 && IsSameInField(13, f) && (category_of(*f)->cat_Get_catflg() & kJpnLimitMask) != 0)
        flags = kAllClasses;
      if (flags != 0) ApplyCategories(*f, nullptr, flags, 0, nullptr, 0, 0, 0, 0);
    }
    return true;
  };
  if (register_steps()) {
    // 12.
    if (MarkKnowledgeFields() == 0) return -1;
    SetModified();
    return 0;
  }
  // The record goes back to what it was, and so do the data checks the
  // registration switched off and the fields' marks.
  // Any record under the name now is the one this registration made.
  if (CTBFMT_AI* made = m_Head.head_ai_search(name.c_str()))
    if (const int32_t rc = m_Head.head_ai_delete(made->ai_Get_no())) {
      PutErrDetail32(g_ErrBlock, 0, made->ai_Get_no());
      ReportModelError(rc, 10, kLocRegister, 24);
      RequestExit(0xFFFFFFFFu);
      return -1;
    }
  checks.restore(m_Head);
  if (kept) {
    CTBFMT_AI* again = nullptr;
    uint32_t no = 0;
    const bool rebuilt = m_Head.head_ai_creat(name.c_str(), 1, 1, &again, &no) == 0 &&
                         again->ai_Put_type(kept->type) == 0 && again->ai_Put_zipno(kept->zip) == 0 &&
                         again->ai_Put_yomino(kept->yomi) == 0 && again->ai_Put_knjno(kept->knj) == 0 &&
                         again->ai_Put_prsdic(kept->dict.c_str()) == 0;
    if (!rebuilt) {
      fatal(2, kLocRegister, no);
      return -1;
    }
  }
  if (MarkKnowledgeFields() == 0) return -1;
  dlg.m_nFocusId = 0;
  dlg.m_nSelectId = select;
  return -1;
}

}  // namespace sheetwright
