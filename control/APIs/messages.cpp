// The page library's message table: the 54 texts by message number (the
// low 16 bits of a code) and the two fixed texts, in Shift-JIS.
#include <cstring>

#include "control/APIs/pgctx.h"

namespace {

// Pairs a message number with its Shift-JIS text; only the low 16 bits of a code are ever compared
// against `number`.
struct Message {
  uint16_t number;
  const char* text;
};

// Searched from the start, so the first entry with a matching number is the one returned. Two
// numbers may share a text, as 0x0008 and 0x2841 do.
constexpr Message kMessages[] = {
    {0x0008, "ﾒﾓﾘが不足しているため処理を行うことができません。"},
    {0x0070, "ﾊｰﾄﾞﾃﾞｨｽｸの空き容量が不足しているため、処理を続行できません。"},
    {0x03F4, "ﾚｼﾞｽﾄﾘからﾃﾞｰﾀを読み出せません。再ｲﾝｽﾄｰﾙしてください。"},
    {0x03F5, "ﾚｼﾞｽﾄﾘにﾃﾞｰﾀを書き込めません。再ｲﾝｽﾄｰﾙしてください。"},
    {0x2010, "共有ｵﾌﾞｼﾞｪｸﾄｻｰﾊﾞへのｺﾏﾝﾄﾞに誤りがあります。"},
    {0x2200, "入力ｲﾒｰｼﾞを回転してから、認識しました。"},
    {0x2230, "帳票ｲﾒｰｼﾞﾌｧｲﾙが存在しません。"},
    {0x2231, "帳票ｲﾒｰｼﾞﾌｧｲﾙのﾊﾟｽ設定に誤りがあります。"},
    {0x2232, "帳票ｲﾒｰｼﾞﾌｧｲﾙが読み込めません。"},
    {0x2233, "帳票ｲﾒｰｼﾞﾌｧｲﾙに書き込めません。"},
    {0x2234, "帳票ｲﾒｰｼﾞﾌｧｲﾙに対して、ｱｸｾｽできません。"},
    {0x2235, "帳票ｲﾒｰｼﾞﾌｧｲﾙが破損しています。"},
    {0x2236, "未ｻﾎﾟｰﾄの帳票ｲﾒｰｼﾞﾌｧｲﾙを指定されました。"},
    {0x2237, "2値以外の帳票ｲﾒｰｼﾞは認識できません。"},
    {0x2240, "帳票照合辞書ﾌｧｲﾙのﾊﾟｽが長すぎます。"},
    {0x2241, "帳票照合辞書ﾌｧｲﾙが存在しません。"},
    {0x2242, "帳票照合辞書ﾌｧｲﾙが読み込めません。"},
    {0x2243, "帳票照合辞書ﾌｧｲﾙに対して、ｱｸｾｽできません。"},
    {0x2244, "帳票照合辞書ﾌｧｲﾙが破損しています。書式定義をやり直してください。"},
    {0x2245, "帳票照合辞書ﾌｧｲﾙの排他的獲得処理でﾀｲﾑｱｳﾄしました。"},
    {0x2248, "帳票ﾚｲｱｳﾄ識別辞書ﾌｧｲﾙのﾊﾟｽが長すぎます。"},
    {0x2249, "帳票ﾚｲｱｳﾄ識別辞書ﾌｧｲﾙが存在しません。"},
    {0x224A, "帳票ﾚｲｱｳﾄ識別辞書ﾌｧｲﾙが読み込めません。"},
    {0x224B, "帳票ﾚｲｱｳﾄ識別辞書ﾌｧｲﾙに対して、ｱｸｾｽできません。"},
    {0x224C, "帳票ﾚｲｱｳﾄ識別辞書ﾌｧｲﾙが破損しています。帳票ﾚｲｱｳﾄ識別辞書ﾌｧｲﾙを作成し直してください。"},
    {0x224D, "帳票ﾚｲｱｳﾄ識別辞書ﾌｧｲﾙの排他的獲得処理でﾀｲﾑｱｳﾄしました。"},
    {0x2250, "認識ｴﾝｼﾞﾝの実行ﾌｧｲﾙか、関連するDLLﾌｧｲﾙが存在しません。"},
    {0x2251, "認識ｴﾝｼﾞﾝの実行ﾌｧｲﾙか、関連するDLLﾌｧｲﾙに対して、ｱｸｾｽできません。"},
    {0x2252, "認識ｴﾝｼﾞﾝの実行ﾌｧｲﾙか、関連するDLLﾌｧｲﾙが破損しています。"},
    {0x2253, "認識ｴﾝｼﾞﾝが制限時間内に処理を完了できませんでした。"},
    {0x2270, "ﾛｸﾞﾌｧｲﾙに対して、ｱｸｾｽできません。"},
    {0x2271, "ﾛｸﾞﾌｧｲﾙのﾊﾟｽ設定に誤りがあります。"},
    {0x2280, "認識結果出力ﾌｧｲﾙに対して、ｱｸｾｽできません。"},
    {0x2281, "認識結果出力ﾌｧｲﾙのﾊﾟｽ設定に誤りがあります。"},
    {0x2290, "ｲﾒｰｼﾞﾌｨｰﾙﾄﾞのｲﾒｰｼﾞﾀｲﾌﾟに指示された属性はｻﾎﾟｰﾄしていません。"},
    {0x22A0, "IDﾌｨｰﾙﾄﾞの認識に失敗しました。"},
    {0x22A1, "帳票に記入されているIDと、書式定義体のIDが一致しませんでした。"},
    {0x22A2, "帳票の位置決めに失敗しましたため読取りできません。"},
    {0x22A3, "帳票の大きさが、書式定義と異なっています。"},
    {0x2800, "帳票ｲﾒｰｼﾞの品質が悪いため読取りできません。"},
    {0x2841, "ﾒﾓﾘが不足しているため処理を行うことができません。"},
    {0x2842, "ﾚｼﾞｽﾄﾘからﾃﾞｰﾀを読み出せません。再ｲﾝｽﾄｰﾙしてください。"},
    {0x2843, "ﾚｼﾞｽﾄﾘにﾃﾞｰﾀを書き込めません。再ｲﾝｽﾄｰﾙしてください。"},
    {0x2844, "ﾊｰﾄﾞﾃﾞｨｽｸの空き容量が不足しているため、処理を続行できません。"},
    {0x2845, "文字認識辞書のｲﾝﾃﾞｯｸｽが破損しています。再ｲﾝｽﾄｰﾙしてください。"},
    {0x2846, "文字認識辞書の展開に失敗しました。再ｲﾝｽﾄｰﾙしてください。"},
    {0x2847, "文字認識辞書ﾌｧｲﾙが存在しません。再ｲﾝｽﾄｰﾙしてください。"},
    {0x3210, "異種帳票処理方式が混在しているため、帳票認識処理は行えません。"},
    {0x3211, "帳票IDが重複しているため、帳票認識処理は行えません。"},
    {0x3212, "類似した帳票があるために、帳票ﾚｲｱｳﾄ識別辞書が作成できませんでした。"},
    {0x3213, "帳票ﾚｲｱｳﾄ識別のための特徴が不足しているため、帳票ﾚｲｱｳﾄ識別辞書が作成できませんでした。"},
    {0x3214, "帳票ﾚｲｱｳﾄ識別辞書ﾌｧｲﾙのﾊﾟｽ設定に誤りがあります。"},
    {0x3215, "帳票ﾚｲｱｳﾄ辞書ﾌｧｲﾙに対して、ｱｸｾｽできません。"},
    {0x3216, "帳票ﾚｲｱｳﾄ識別辞書の作成に失敗しました。"},
};
// Keeps the table at exactly 54 entries, so adding or removing a message also means changing this
// count.
static_assert(sizeof kMessages / sizeof kMessages[0] == 54);

// Returned when no entry has the number, or when the test hook sets failure 1814.
constexpr const char* kUnexpected = "予期せぬｴﾗｰが発生しました。";
// Returned when the test hook sets any nonzero failure other than 1814.
constexpr const char* kNoResource = "ﾒﾓﾘが不足しているためにﾒｯｾｰｼﾞﾘｿｰｽをﾛｰﾄﾞ出来ません。";

// Windows error of the failing lookup (1814: no such text); 0 looks up.
uint32_t g_lookup_failure = 0;

// Copies `text` into buffer, cut to size - 1 bytes and terminated.
void copy_text(const char* text, char* buffer, uint32_t size) {
  // A null buffer or a zero size gets nothing written. The zero check also stops `size - 1` from
  // wrapping around to the largest unsigned value.
  if (!buffer || size == 0) return;
  size_t n = std::strlen(text);
  // For example, with size 10 and a 30-byte text, 9 bytes are copied and the terminator goes into
  // buffer[9].
  if (n > size - 1) n = size - 1;
  std::memcpy(buffer, text, n);
  buffer[n] = 0;
}

}  // namespace

namespace pgctl {
// While this is nonzero, every lookup skips the table and returns 0 with one of the two fixed
// texts; setting it back to 0 restores normal lookups.
void set_message_lookup_failure_for_test(uint32_t windows_error) { g_lookup_failure = windows_error; }
}  // namespace pgctl

extern "C" int Get_pgctl_Message(uint32_t code, char* buffer, uint32_t size) {
  // The severity and export bits are dropped, so 0xC1012241 and 0xE1922241 both get the text for
  // 0x2241.
  const uint32_t number = code & 0xFFFF;
  uint32_t failure = g_lookup_failure;
  if (!failure) {
    for (const Message& m : kMessages)
      if (m.number == number) {
        copy_text(m.text, buffer, size);
        return 1;
      }
    failure = 1814;  // no text of that number
  }
  // A short buffer gets as much of the text as fits, terminated within size.
  copy_text(failure == 1814 ? kUnexpected : kNoResource, buffer, size);
  // Returns 0 even though the buffer now holds a fallback text; a caller can only tell a real hit
  // from a fallback by checking for 1.
  return 0;
}
