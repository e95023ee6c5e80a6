// The knowledge-processing dialog "知識処理情報": its record, its controls and
// what the dialog itself does between the view's operations.
//
// The dialog only holds texts. Every lookup and every change of the model
// is an operation of the view (LINK/MF_Knowledge.cpp) that reads and writes
// this record; the Qt dialog moves its controls into the record before each
// request and shows the record again after it, and tests call the same
// operations directly.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sheetwright {

class CSheetwrightView;

// Dialog 222 and its controls. The ids are this editor's own.
inline constexpr uint32_t IDD_KNOWLEDGE = 222;
inline constexpr uint32_t IDC_AI_TYPE = 1601;
inline constexpr uint32_t IDC_AI_NAME = 1602;
inline constexpr uint32_t IDC_AI_KNJ1 = 1611;    // kanji slots 1-10: 1611-1620
inline constexpr uint32_t IDC_AI_YOMI1 = 1621;   // reading slots 1-5: 1621-1625
inline constexpr uint32_t IDC_AI_ZIP1 = 1626;    // postal-code slots 1-3: 1626-1628
inline constexpr uint32_t IDC_AI_LIMIT1 = 1631;  // limit lists 1-10: 1631-1640
inline constexpr uint32_t IDC_AI_DICT = 1641;
inline constexpr uint32_t IDC_AI_SHOW = 1650;
inline constexpr uint32_t IDC_AI_REGISTER = 1651;
inline constexpr uint32_t IDC_AI_DELETE = 1652;
inline constexpr uint32_t IDC_AI_BROWSE = 1653;
inline constexpr uint32_t IDC_AI_CLOSE = 2;
inline constexpr uint32_t IDC_AI_HELP = 1654;
inline constexpr uint32_t kKnowledgeHelp = 49080;

inline constexpr int kKnjSlots = 10, kYomiSlots = 5, kZipSlots = 3;
// Text limits in Shift-JIS bytes.
inline constexpr int kKnowledgeNameBytes = 32;
inline constexpr int kKnowledgeDictBytes = 123;

// Record types.
inline constexpr uint16_t AI_ADDRESS = 1, AI_NAME = 2, AI_PERSONAL = 4;

// The processing types as the type list offers them, and the seven limit
// names in the order the limit lists hold them.
const std::vector<std::string>& KnowledgeTypeTexts();
const std::vector<std::string>& KnowledgeLimitTexts();
// The limit name of a field's category flags; empty when they hold no
// Japanese limit.
std::string KnowledgeLimitOf(uint32_t flags);
// Sorts a sorted list's entries as the dialog's sorted lists order them:
// by Shift-JIS bytes, ASCII letters without regard to case.
void SortKnowledgeList(std::vector<std::string>& entries);

// The dialog's texts (Shift-JIS).
struct KnowledgeTexts {
  const char *caption, *type, *name, *kanji_group, *yomi_group, *zip_group, *limit, *dict;
  const char *kanji[kKnjSlots], *yomi[kYomiSlots], *zip[kZipSlots];
  const char *show, *close, *reg, *del, *browse, *help;
  const char *filter, *extension, *initial_name;
};
const KnowledgeTexts& KnowledgeText();

struct CKnowledgeDlg {
  // The members, in the dialog's order.
  std::string m_strType;
  std::string m_strName;
  std::string m_strKnj2, m_strKnj3, m_strKnj1, m_strKnj4, m_strKnj5;
  std::string m_strYomi1, m_strYomi2, m_strYomi3, m_strYomi4, m_strYomi5;
  std::string m_strZip1, m_strZip2, m_strZip3;
  std::string m_strKnj6, m_strKnj7, m_strKnj8, m_strKnj9, m_strKnj10;
  std::array<std::string, kKnjSlots> m_strKnjLimit;  // slots 1-10
  std::string m_strDict;
  uint32_t m_nReqId = 0;
  uint32_t m_nFocusId = 0, m_nSelectId = 0;

  // The slots by 1-based number.
  std::string& Knj(int slot);
  std::string& Yomi(int slot);
  std::string& Zip(int slot);
  // The text of a list or box by control id; null for another id.
  std::string* Text(uint32_t id);

  // What the controls show besides their texts: the entries of the lists
  // the view fills, the enabled limit lists and postal-code lists, and the
  // default button (IDC_AI_CLOSE or IDC_AI_REGISTER).
  std::vector<std::string> m_Entries[IDC_AI_DICT - IDC_AI_TYPE + 1];
  std::vector<std::string>& Entries(uint32_t id) { return m_Entries[id - IDC_AI_TYPE]; }
  std::array<bool, kKnjSlots> m_bLimitEnabled{};
  bool m_bZipEnabled = true;
  uint32_t m_nDefaultId = IDC_AI_CLOSE;

  // The view whose operations serve the requests.
  CSheetwrightView* m_pView = nullptr;

  // The dialog's own steps. Each request asks the view and then applies
  // the dialog's rules to the record.
  void OnInitDialog();
  // "登録": 0 registered, -1 refused (then m_nSelectId names the control to
  // focus with its text selected).
  int OnRegister();
  void OnDelete();
  // A name chosen, or "表示".
  void OnShow();
  void OnTypeChosen();
  // A kanji field chosen in `slot` (1-10).
  void OnKanjiChosen(int slot);
  // A list is about to drop down.
  void OnDropDown(uint32_t id);
  // A reading, postal-code or limit chosen, or the path edited.
  void OnEdited() { m_nDefaultId = IDC_AI_REGISTER; }

  // Clears every member but the view, the default button and, with
  // `keep_name`, the name; the limit lists disabled.
  void Clear(bool keep_name);
  // The postal-code lists follow the type; the limit lists get back the
  // seven limits.
  void ApplyTypeRules();
};

}  // namespace sheetwright
