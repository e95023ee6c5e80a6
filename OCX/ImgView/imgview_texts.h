// The image view's constant tables and texts: its property table and the
// Shift-JIS texts it shows or writes. Defined in imgview_texts.cpp, which
// holds no Qt header so that its literals are Shift-JIS bytes.
#pragma once
#include "RCGCOMM/proptable.h"
#include "RCGCOMM/ctltexts.h"

namespace pictshow {

// Dispatch identifiers of the properties.
enum : int {
  kDispFormatName = 1,
  kDispFieldName = 2,
  kDispPaintZoom = 3,
  kDispFieldColor = 4,
  kDispImageAttr = 5,
  kDispImageCursor = 6,
  kDispCharColor = 7,
  kDispRRManID = 8,
};

// The properties in the order of the property map.
extern const ctl::PropDesc kImgViewProps[8];
inline constexpr int kImgViewPropCount = 8;

// Texts.
extern const char* const kTextWholePage;     // " 全面"
extern const char* const kTextPopup;         // " ポップアップ"
extern const char* const kTextLoadTrace;     // "CImgView::IPersistStreamInit_Load()\n"
extern const char* const kAboutName;  // the control's line in the version box
// The names offered for ImageAttr (3) and ImageCursor (2).
extern const char* const kImageAttrNames[3];
extern const char* const kImageCursorNames[2];

}  // namespace pictshow
