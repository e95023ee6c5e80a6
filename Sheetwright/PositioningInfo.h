// The "位置決め情報" dialog's record: which kind of positioning frame the
// selected areas or frames become.
#pragma once
#include <cstdint>

namespace sheetwright {

// The dialog's record (dialog 172). `m_nKind` is the checked button of the
// radio group: 0 pre-printed matter, 1 positioning mark, 2 base mark, 3
// matching-ignore area; any other value checks none (selected frames of
// several types) and an answer with none checked reads back as -1.
struct POSITIONING_REC {
  int m_nKind = 0;
};

inline constexpr uint32_t IDD_POSITIONING = 172;
// The radio buttons, in the group's order of kinds 0 to 3.
inline constexpr uint32_t IDC_POS_PREPRINT = 1173;
inline constexpr uint32_t IDC_POS_POSMARK = 1174;
inline constexpr uint32_t IDC_POS_BASEMARK = 1288;
inline constexpr uint32_t IDC_POS_IGNORE = 1287;
// The dialog's help topic.
inline constexpr uint32_t kPositioningHelp = 49110;

// The frame type of a radio index, and back; 0 and -1 for none.
uint32_t PositioningTypeOfKind(int kind);
int PositioningKindOfType(uint32_t type);

// The dialog's texts (Shift-JIS).
struct PositioningTexts {
  const char *caption, *anchor_group, *preprint, *posmark, *attr_group, *basemark, *ignore, *ok, *cancel, *help;
};
const PositioningTexts& PositioningText();

}  // namespace sheetwright
