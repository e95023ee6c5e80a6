// The character correction control's tables and texts (charedit_texts.h).
#include "OCX/CharEdit/charedit_texts.h"

#include "RCGCOMM/ctltexts.h"

namespace charfix {

using ctl::PropType;

// Short properties with a value-name table take its values only; the
// number range here is the same table's.
const ctl::PropDesc kCharEditProps[kCharEditPropCount] = {
    {ctl::kDispStockAppearance, "Appearance", "Appearance", PropType::I2, 1, true, 0, 1, 328, ""},
    {ctl::kDispStockBorderStyle, "BorderStyle", "BorderStyle", PropType::I2, 1, true, 0, 1, 329, ""},
    {ctl::kDispStockForeColor, "ForeColor", "ForeColor", PropType::Color, 0x000000, false, 1, 0, 0, ""},
    {ctl::kDispStockBackColor, "BackColor", "BackColor", PropType::Color, 0xFFFFFF, false, 1, 0, 0, ""},
    {ctl::kDispStockFont, "Font", "Font", PropType::Font, 0, false, 1, 0, 0, ""},
    {ctl::kDispStockText, "Text", "Text", PropType::Bstr, 0, false, 1, 0, 0, ""},
    {kDispAlignment, "Alignment", "Alignment", PropType::I2, 0, true, 0, 2, 316, ""},
    {kDispRejectForeColor, "RejectForeColor", "RejectForeColor", PropType::Color, 0x0000FF, false, 1, 0, 0, ""},
    {kDispLogicalBackColor, "LogicalBackColor", "LogicalBackColor", PropType::Color, 0xFFFF00, false, 1, 0, 0, ""},
    {kDispIMEMode, "IMEMode", "IMEMode", PropType::I2, 0, false, 0, 8, 322, ""},
    {kDispLocked, "Locked", "Locked", PropType::I2, 1, false, 0, 1, 323, ""},
    {kDispFieldName, "FieldName", "FieldName", PropType::Bstr, 0, false, 1, 0, 325, ""},
    {kDispFormatName, "FormatName", "FormatName", PropType::Bstr, 0, true, 1, 0, 324, ""},
    {kDispFieldImage, "FieldImage", "FieldImage", PropType::I2, 1, true, 0, 1, 326, ""},
    {kDispCandidate, "Candidate", "Candidate", PropType::I2, 1, false, 0, 1, 327, ""},
    {kDispRRManID, "RRManID", "RRManID", PropType::Bstr, 0, true, 1, 0, 330, ""},
};

namespace {
// Describes the control's properties to the shared ctl property code. Each row of kCharEditProps
// gives a property's dispatch id, names, type and default. kCharEditValues lists value names for
// the short properties whose values form a fixed set. kCharEditPage lays out the property page
// from parallel tables of items and labels, and the about and trace texts follow. The tables
// depend on each other by position and count, so adding a property means changing the row, the
// page item, the label and the counts together.
const ctl::PropValueName kAlignment[] = {{0, nullptr, "0 - 左揃え"}, {1, nullptr, "1 - 右揃え"}, {2, nullptr, "2 - 中央揃え"}};
const ctl::PropValueName kIMEMode[] = {
    {0, nullptr, "0 - なし"},         {1, nullptr, "1 - ｵﾝ"},          {2, nullptr, "2 - ｵﾌ"},
    {3, nullptr, "3 - ｵﾌ固定"},       {4, nullptr, "4 - 全角ひらがな"}, {5, nullptr, "5 - 全角ｶﾀｶﾅ"},
    {6, nullptr, "6 - 半角ｶﾀｶﾅ"},     {7, nullptr, "7 - 全角英数"},     {8, nullptr, "8 - 半角英数"}};
const ctl::PropValueName kLocked[] = {{0, nullptr, "0 - 不可能"}, {1, nullptr, "1 - 可能"}};

// Each item pairs a number with a property's dispatch id, and its last number equals that
// property's last number in kCharEditProps (316 for Alignment). The ten items run in the same
// order as kPageLabels.
const ctl::PageItem kPageItems[] = {
    {203, kDispAlignment, 2, 316}, {209, ctl::kDispStockAppearance, 2, 328}, {220, ctl::kDispStockBorderStyle, 2, 329},
    {216, kDispIMEMode, 2, 322},   {217, kDispLocked, 2, 323},     {218, kDispFieldImage, 2, 326},
    {219, kDispCandidate, 2, 327}, {201, kDispFieldName, 0, 325},  {222, kDispFormatName, 0, 324},
    {223, kDispRRManID, 0, 330},
};
// These labels are matched to kPageItems by position: entry 4 labels the IMEMode item, entry 8 the
// FieldName item.
const char* const kPageLabels[] = {"Alignment(&G):", "Appearance(&P):", "BorderStyle(&B):", "IMEMode(&M):",
                                   "Locked(&L):",    "FieldImage(&I):", "Candidate(&C):",   "FieldName(&F):",
                                   "FormatName(&N):", "RRManID(&R):"};
}  // namespace

// Each count must equal the length of its name list, for example 9 for kIMEMode's 0 to 8.
// FieldImage and Candidate share the library's show names.
const ctl::ValueNames kCharEditValues[kCharEditValueCount] = {
    {kDispAlignment, kAlignment, 3}, {ctl::kDispStockAppearance, ctl::kAppearanceNames, 2}, {ctl::kDispStockBorderStyle, ctl::kBorderStyleNames, 2},
    {kDispIMEMode, kIMEMode, 9},     {kDispLocked, kLocked, 2},         {kDispFieldImage, ctl::kShowNames, 2},
    {kDispCandidate, ctl::kShowNames, 2},
};

// The 10 here is the length of both kPageItems and kPageLabels. Item order on the page follows
// them.
const ctl::PageSpec kCharEditPage = {kPageItems,      10,  kPageLabels,          kCharEditValues, kCharEditValueCount,
                                     kCharEditProps,  kCharEditPropCount, 315, ctl::kPageTitle, ctl::kPageErrorCaption,
                                     ctl::kInvalidValueText};

// The control's name as shown in the about box.
const char* const kAboutName = "文字修正ｺﾝﾄﾛｰﾙ";
// One trace line is written for each focus change of the control and of its edit box.
const char* const kTraceSetFocus = "CCharEdit::OnSetFoucus()\n";
const char* const kTraceKillFocus = "CCharEdit::OnKillFoucus()\n";
const char* const kTraceSetFocusEdit = "CCharEdit::OnSetFoucusEdit()\n";
const char* const kTraceKillFocusEdit = "CCharEdit::OnKillFoucusEdit()\n";

}  // namespace charfix
