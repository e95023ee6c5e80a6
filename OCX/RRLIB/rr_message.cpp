// RRLIB_MessageBox: the parse error report of the result library.
#include "platform/console.h"
#include "OCX/RRLIB/rr_internal.h"

namespace {
const char* error_text(long code) {
  switch (code) {
    case -1: return "未定義の属性を検出しました。";
    case -2: return "記述されている文字列が長すぎます。";
    case -3: return "記述されている数値が大きすぎます。";
    case -4: return "構文に誤りがあります。";
    case -5: return "必要な属性が記述されていません。";
    case -6: return "必要なタグが記述されていません。";
    case -7: return "メモリ不足です。";
    case -8: return "未定義の文字列を検出しました。";
    default: return "未定義のエラーコードです。デバッグしましょう。";
  }
}
}  // namespace

// There is no message box here: the box's title and text go to the trace
// console, and the call returns as a box that the person dismissed.
void RRLIB_MessageBox(long code, short line, short column) {
  plat::cprintf("%s\n", "認識結果解析エラー");
  plat::cprintf("エラー行：%d, 桁：%d\n%s\n", line, column, error_text(code));
}

void rrlib::message_box(const char* title, const char* text) {
  plat::cprintf("%s\n", title);
  plat::cprintf("%s\n", text);
}
