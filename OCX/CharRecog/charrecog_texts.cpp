// READPANEL's tables and texts (charrecog_texts.h).
#include "OCX/CharRecog/charrecog_texts.h"

namespace readpanel {

// Rows are kept in persisted order, path first. The AI row's external name is "EnableAI", not
// "AI".
const ctl::PropDesc kCharRecogProps[2] = {
    {kDispReadSeerPath, "ReadSeerPath", "ReadSeerPath", ctl::PropType::Bstr, 0, false, 1, 0, 151,
     "文字認識を行うための認識ｴﾝｼﾞﾝ(READSEER.EXE)のﾌｧｲﾙ名をﾌﾙﾊﾟｽで設定します。"},
    {kDispAI, "AI", "EnableAI", ctl::PropType::I2, 1, false, 0, 1, 153,
     "書式定義に設定された知識処理を実行するかどうか設定します。"},
};

// Init shows this in a message box titled kControlCaption when IsEnginePath fails.
const char* const kWrongEnginePath = "誤ったパス、あるいは、認識エンジンでないパスを指定しています。";
const char* const kControlCaption = "文字認識コントロール";

const char* const kAboutName = "文字認識ｺﾝﾄﾛｰﾙ";

const char* const kAIItems[2] = {"0 - 知識処理をしない", "1 - 知識処理をする"};

}  // namespace readpanel
