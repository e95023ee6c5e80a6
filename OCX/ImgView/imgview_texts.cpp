// The image view's property table and texts (imgview_texts.h).
#include "OCX/ImgView/imgview_texts.h"

namespace pictshow {

using ctl::PropType;

// Lists the eight properties in the order the control declares them. The defaults given for
// PaintZoom, FieldColor, ImageAttr, ImageCursor and CharColor equal CImgView's member
// initialisers, and the help contexts are the ones the property page's F1 help uses for the same
// properties.
const ctl::PropDesc kImgViewProps[8] = {
    {kDispFormatName, "FormatName", "FormatName", PropType::Bstr, 0, true, 1, 0, 324,
     "書式定義情報ﾌｧｲﾙ内の帳票識別子を設定します。"},
    {kDispFieldName, "FieldName", "FieldName", PropType::Bstr, 0, false, 1, 0, 325,
     "ｺﾝﾄﾛｰﾙに対応する書式定義情報ﾌｧｲﾙ内のﾌｨｰﾙﾄﾞ名を設定します。"},
    {kDispPaintZoom, "PaintZoom", "PaintZoom", PropType::I2, 100, false, 0, 400, 356,
     "表示するｲﾒｰｼﾞﾃﾞｰﾀの拡大縮小率を設定します。"},
    {kDispFieldColor, "FieldColor", "FieldColor", PropType::Color, 0xFF0000, false, 1, 0, 357,
     "ﾎﾟｯﾌﾟｱｯﾌﾟ表示されるｲﾒｰｼﾞ管理ｺﾝﾄﾛｰﾙの枠の色を設定します。"},
    {kDispImageAttr, "ImageAttr", "ImgViewAttr", PropType::I2, 1, true, 0, 2, 354,
     "表示するｲﾒｰｼﾞﾃﾞｰﾀ の種類を設定します。"},
    {kDispImageCursor, "ImageCursor", "ImgViewCursor", PropType::I2, 1, false, 0, 1, 355,
     "ｲﾒｰｼﾞﾃﾞｰﾀｶｰｿﾙを表示するかどうかを設定します。"},
    {kDispCharColor, "CharColor", "CharColor", PropType::Color, 0x0000FF, false, 1, 0, 358,
     "ｲﾒｰｼﾞ管理ｺﾝﾄﾛｰﾙに表示されるｲﾒｰｼﾞﾃﾞｰﾀｶｰｿﾙの色を設定します。"},
    {kDispRRManID, "RRManID", "RRManID", PropType::Bstr, 0, true, 1, 0, 330,
     "ｺﾝﾄﾛｰﾙが対応する認識結果管理ｺﾝﾄﾛｰﾙの識別子を設定します。"},
};

const char* const kTextWholePage = " 全面";
const char* const kTextPopup = " ポップアップ";
const char* const kTextLoadTrace = "CImgView::IPersistStreamInit_Load()\n";
const char* const kAboutName = "ｲﾒｰｼﾞ表示ｺﾝﾄﾛｰﾙ";
// Listed in ViewKind order, because the property page writes the list index straight into
// ImageAttr.
const char* const kImageAttrNames[3] = {"0 - 全面", "1 - ﾌｨｰﾙﾄﾞ", "2 - ﾎﾟｯﾌﾟｱｯﾌﾟ"};
// The cursor list reuses the first two shared show names, so index 0 and 1 are the two ImageCursor
// values the page writes.
const char* const kImageCursorNames[2] = {ctl::kShowNames[0].name, ctl::kShowNames[1].name};

}  // namespace pictshow

