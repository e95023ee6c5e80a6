// The controls' error table and shared texts (ctltexts.h). Shift-JIS
// texts: this file holds no Qt header, so it compiles with Shift-JIS narrow
// literals.
#include <cstdint>

#include "RCGCOMM/ctltexts.h"
#include "RCGCOMM/rcgcomm_export.h"

namespace ctl {

struct ErrorText {
  int hresult;
  const char* description;
};

namespace {
// The rows hold the five CTL_E_* property codes of ctlerror.h. CTL_E_DISKFULL has no row, so
// ctl_result records it with no description or source.
constexpr ErrorText kStandardErrors[] = {
    {static_cast<int>(0x800A0007u), "ﾒﾓﾘが不足しています。"},
    {static_cast<int>(0x800A017Cu), "ﾌﾟﾛﾊﾟﾃｨの値が不正です。"},
    {static_cast<int>(0x800A017Du), "ﾌﾟﾛﾊﾟﾃｨ配列のｲﾝﾃﾞｯｸｽが不正です。"},
    {static_cast<int>(0x800A017Eu), "実行時には値を設定できません。"},
    {static_cast<int>(0x800A017Fu), "値を設定できません。値の取得のみ可能なﾌﾟﾛﾊﾟﾃｨです。"},
};
}  // namespace

const char* const kAboutCaption = "ﾊﾞｰｼﾞｮﾝ情報";
const char* const kAboutKit = "Opalithｺﾝﾎﾟｰﾈﾝﾄｷｯﾄ";
const char* const kAboutVersion = "V2.0L20";
const char* const kPageTitle = "ｺﾝﾄﾛｰﾙ";
const char* const kPageErrorCaption = "ﾌﾟﾛﾊﾟﾃｨｴﾗｰ";
const char* const kInvalidValueText = "ﾌﾟﾛﾊﾟﾃｨの値が不正です。";
// Each row pairs a property value with its list text, and the middle field is null in all three
// tables.
const PropValueName kAppearanceNames[2] = {{0, nullptr, "0 - ﾌﾗｯﾄ"}, {1, nullptr, "1 - 3D"}};
const PropValueName kBorderStyleNames[2] = {{0, nullptr, "0 - なし"}, {1, nullptr, "1 - 実線"}};
const PropValueName kShowNames[2] = {{0, nullptr, "0 - 非表示"}, {1, nullptr, "1 - 表示する"}};

RCGCOMM_API const ErrorText* ctl_standard_errors(int* count) {
  // The count comes from the array itself, so adding a row needs no other change; a null count is
  // simply skipped.
  if (count != nullptr) *count = static_cast<int>(sizeof kStandardErrors / sizeof kStandardErrors[0]);
  return kStandardErrors;
}

}  // namespace ctl
