// The texts every review control shows alike (Shift-JIS): the version box,
// the property pages' title and error box, and the value names of the rows
// the field controls share. Defined in ctlerror_texts.cpp, which holds no
// Qt header so that its literals are Shift-JIS bytes.
#pragma once
#include "RCGCOMM/proptable.h"
#include "RCGCOMM/rcgcomm_export.h"

namespace ctl {

// The version box: its caption, and the lines around a control's own name.
RCGCOMM_API extern const char* const kAboutCaption;  // "ﾊﾞｰｼﾞｮﾝ情報"
RCGCOMM_API extern const char* const kAboutKit;      // "Opalithｺﾝﾎﾟｰﾈﾝﾄｷｯﾄ"
RCGCOMM_API extern const char* const kAboutVersion;  // "V2.0L20"

// The property pages.
RCGCOMM_API extern const char* const kPageTitle;         // "ｺﾝﾄﾛｰﾙ"
RCGCOMM_API extern const char* const kPageErrorCaption;  // "ﾌﾟﾛﾊﾟﾃｨｴﾗｰ"
RCGCOMM_API extern const char* const kInvalidValueText;  // "ﾌﾟﾛﾊﾟﾃｨの値が不正です。"

// Appearance ("0 - ﾌﾗｯﾄ", "1 - 3D"), BorderStyle ("0 - なし", "1 - 実線")
// and the show switches ("0 - 非表示", "1 - 表示する").
RCGCOMM_API extern const PropValueName kAppearanceNames[2];
RCGCOMM_API extern const PropValueName kBorderStyleNames[2];
RCGCOMM_API extern const PropValueName kShowNames[2];

}  // namespace ctl
