// The form information: the definition's title, its sheet ID and how its
// forms are identified and positioned, as the "帳票情報" dialog edits them.
#pragma once
#include <cstdint>
#include <string>

namespace sheetwright {

// The dialog's record (dialog 200).
struct FORMINFO_REC {
  uint32_t m_bDropOut = 0;   // a drop-out colour form
  std::string m_strTitle;    // the definition's name (Shift-JIS)
  uint32_t m_bBaseMark = 0;  // the form carries base marks
  uint32_t m_bIdForm = 0;    // the form carries a sheet-ID field
  std::string m_strFormId;   // the sheet ID (Shift-JIS)
};

// Controls of the dialog.
inline constexpr uint32_t IDC_FORMINFO_TITLE = 1319;
inline constexpr uint32_t IDC_FORMINFO_METHODS = 1320;
inline constexpr uint32_t IDC_FORMINFO_FORMID = 1324;
// Text limits in Shift-JIS bytes.
inline constexpr int kFormTitleBytes = 32;
inline constexpr int kFormIdBytes = 12;
// The dialog's help topic.
inline constexpr uint32_t kFormInfoHelp = 49100;

// The identification and page-recognition methods the boxes give (1 sheet
// matching, 2 sheet edges, 4 base marks). False for base marks alone.
bool FormMethods(const FORMINFO_REC& rec, uint16_t& id_method, uint16_t& page_method);
// The boxes that a method pair and sheet ID show.
void FormBoxes(uint16_t id_method, uint16_t page_method, bool has_sheet_id, FORMINFO_REC& rec);

// The dialog's texts (Shift-JIS).
struct FormInfoTexts {
  const char *caption, *title, *drop_out, *base_mark, *id_form, *form_id, *ok, *cancel, *help;
};
const FormInfoTexts& FormInfoText();

}  // namespace sheetwright
