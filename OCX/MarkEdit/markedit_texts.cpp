// The mark correction control's tables and texts (markedit_texts.h).
#include "OCX/MarkEdit/markedit_texts.h"

#include "RCGCOMM/ctltexts.h"

namespace markfix {

using ctl::PropType;

// Thirteen rows, one per property; List, ListCount, SelCount and Selected have dispatch
// identifiers in the header but no row here. RejectBackColor's default 0x0000FF reads back as 0xFF
// and paints pure red in markedit_test, so colours keep red in the low byte.
const ctl::PropDesc kMarkEditProps[kMarkEditPropCount] = {
    {ctl::kDispStockAppearance, "Appearance", "Appearance", PropType::I2, 1, true, 0, 1, 328, ""},
    {ctl::kDispStockBorderStyle, "BorderStyle", "BorderStyle", PropType::I2, 1, true, 0, 1, 329, ""},
    {ctl::kDispStockForeColor, "ForeColor", "ForeColor", PropType::Color, 0x000000, false, 1, 0, 0, ""},
    {ctl::kDispStockBackColor, "BackColor", "BackColor", PropType::Color, 0xFFFFFF, false, 1, 0, 0, ""},
    {ctl::kDispStockFont, "Font", "Font", PropType::Font, 0, false, 1, 0, 0, ""},
    {kDispRejectBackColor, "RejectBackColor", "RejectBackColor", PropType::Color, 0x0000FF, false, 1, 0, 0, ""},
    {kDispLogicalBackColor, "LogicalBackColor", "LogicalBackColor", PropType::Color, 0xFFFF00, false, 1, 0, 0, ""},
    {kDispColumns, "Columns", "Columns", PropType::I2, 0, true, 0, 136, 343, ""},
    {kDispFormatName, "FormatName", "FormatName", PropType::Bstr, 0, true, 1, 0, 324, ""},
    {kDispFieldName, "FieldName", "FieldName", PropType::Bstr, 0, false, 1, 0, 325, ""},
    {kDispRRManID, "RRManID", "RRManID", PropType::Bstr, 0, true, 1, 0, 330, ""},
    {kDispFieldImage, "FieldImage", "FieldImage", PropType::I2, 1, true, 0, 1, 326, ""},
    {kDispMultiSelect, "MultiSelect", "MultiSelect", PropType::I2, 1, true, 0, 2, 362, ""},
};

namespace {
// Names for MultiSelect's three values 0, 1 and 2; kMarkEditValues gives this array's length as 3,
// so the two must agree.
const ctl::PropValueName kMulti[] = {{0, nullptr, "0 - なし"}, {1, nullptr, "1 - 標準"}, {2, nullptr, "2 - 拡張"}};

// The first number names the page's edit widget (markedit_test finds Columns as "212"), and the
// last repeats the ninth value of that property's row in kMarkEditProps. The third is 2 for the
// four properties with value-name tables, 1 for Columns and 0 for the three string properties.
const ctl::PageItem kPageItems[] = {
    {209, ctl::kDispStockAppearance, 2, 328}, {220, ctl::kDispStockBorderStyle, 2, 329}, {218, kDispFieldImage, 2, 326},
    {219, kDispMultiSelect, 2, 362}, {212, kDispColumns, 1, 343},    {201, kDispFieldName, 0, 325},
    {222, kDispFormatName, 0, 324}, {223, kDispRRManID, 0, 330},
};
// Labels pair with kPageItems by position, so both arrays must keep the same order and the length
// of eight that kMarkEditPage passes.
const char* const kPageLabels[] = {"Appearance(&P):", "BorderStyle(&B):", "FieldImage(&I):", "MultiSelect(&M):",
                                   "Columns(&C):",    "FieldName(&F):",   "FormatName(&N):", "RRManID(&R):"};
}  // namespace

// Each count must equal the length of its name array; kMulti has three entries.
const ctl::ValueNames kMarkEditValues[kMarkEditValueCount] = {
    {ctl::kDispStockAppearance, ctl::kAppearanceNames, 2},
    {ctl::kDispStockBorderStyle, ctl::kBorderStyleNames, 2},
    {kDispFieldImage, ctl::kShowNames, 2},
    {kDispMultiSelect, kMulti, 3},
};

const ctl::PageSpec kMarkEditPage = {kPageItems,     8,   kPageLabels,          kMarkEditValues, kMarkEditValueCount,
                                     kMarkEditProps, kMarkEditPropCount, 342, ctl::kPageTitle, ctl::kPageErrorCaption,
                                     ctl::kInvalidValueText};

const char* const kAboutName = "ﾏｰｸ修正ｺﾝﾄﾛｰﾙ";

}  // namespace markfix
