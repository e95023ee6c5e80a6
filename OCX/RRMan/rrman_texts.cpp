// RESULTDESK's tables and texts (rrman_texts.h).
#include "OCX/RRMan/rrman_texts.h"

namespace resultdesk {

const ctl::PropDesc kRRManProps[1] = {
    {kDispIdentifier, "Identifier", "Identifier", ctl::PropType::Bstr, 0, true, 1, 0, 301,
     "ｺﾝﾄﾛｰﾙを識別するためのﾕﾆｰｸな識別子を設定します。"},
};

const char* const kAboutCaption = "ﾊﾞｰｼﾞｮﾝ情報";
const char* const kAboutLines[3] = {"Opalithｺﾝﾎﾟｰﾈﾝﾄｷｯﾄ", "認識結果管理ｺﾝﾄﾛｰﾙ", "V2.0L20"};

}  // namespace resultdesk

namespace resultdesk {
const char* const kPageTitle = "ｺﾝﾄﾛｰﾙ";
}  // namespace resultdesk
