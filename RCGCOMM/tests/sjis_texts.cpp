// The Shift-JIS texts the tests expect, in a file without Qt headers so
// that its narrow literals compile as Shift-JIS bytes.
extern const char* const kErrorTexts[5] = {
    "ﾒﾓﾘが不足しています。",
    "ﾌﾟﾛﾊﾟﾃｨの値が不正です。",
    "ﾌﾟﾛﾊﾟﾃｨ配列のｲﾝﾃﾞｯｸｽが不正です。",
    "実行時には値を設定できません。",
    "値を設定できません。値の取得のみ可能なﾌﾟﾛﾊﾟﾃｨです。",
};
extern const char* const kControlWord = "ｺﾝﾄﾛｰﾙ 全面";
