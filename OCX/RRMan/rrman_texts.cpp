// RESULTDESK's tables and texts (rrman_texts.h).
#include "OCX/RRMan/rrman_texts.h"

namespace resultdesk {

const ctl::PropDesc kRRManProps[1] = {
    {kDispIdentifier, "Identifier", "Identifier", ctl::PropType::Bstr, 0, true, 1, 0, 301,
     "ｺﾝﾄﾛｰﾙを識別するためのﾕﾆｰｸな識別子を設定します。"},
};

const char* const kAboutName = "認識結果管理ｺﾝﾄﾛｰﾙ";

}  // namespace resultdesk
