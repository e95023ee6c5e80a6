// Class lists of the members.
#include "tools/dicbuild/train/classes.h"

#include <string>

#include "control/common/code_cnv.h"
#include "platform/text.h"
#include "tools/dicbuild/train/codes.h"

namespace dicbuild {
namespace {

// About 500 kanji frequent on forms: numerals, dates, prefectures and
// cities, common surnames and given names, form words; then the kanji of
// the first school years. All of JIS X 0208 level 1.
constexpr const char* kFormKanji =
    "一二三四五六七八九十百千万億円年月日時分秒曜火水木金土東京都北海道府県市区町村郡大阪神奈川埼玉葉愛知兵庫福岡静茨城広島宮新潟長野岐阜群馬栃山重熊本鹿児沖縄口媛良青森岩手秋田形富石井梨滋賀和歌鳥取根徳香高佐崎札幌仙台横浜相模原名古屋堺戸松江浦所沢船橋柏王子藤豊中枚方姫路西尼倉敷下関久留米鈴渡辺伊小林加吉清池阿部斎坂後近遠谷内菊地上杉菅太郎次花美智恵幸雄正明博之浩誠健治勇進裕直樹修隆弘由紀真理織優陽菜結輝蓮悠人氏住生電話番号郵便会社課係代表締役職業勤務先申込書契約者受額合計税抜数量単価品目備考記入欄様御殿印鑑署性別男女続柄世帯主配偶供父母兄弟姉妹届出付期間開始終了変更登録確認承請求領収支払振座銀行店普通当預貯義保険料証発交再種類項容有無可否済未載注意事左右前外短旧第回件度以算細引値割増減残借貸資産負債利益損失売買昭平成令元暦満才歳現在転居姓国籍自体場庁省局雨音貝学気休空犬見校糸字耳車夕赤早草足竹虫天白文立力羽雲園何科夏家画絵角楽活丸顔汽帰弓牛魚強教言午語工公光黄黒今作止矢思紙寺室弱首週春少色食心親図声星晴切雪線組走多茶昼朝点刀冬答頭同読南肉麦半風聞歩毎鳴毛門夜友用来里悪安暗医委育員院飲運泳";

// The symbols of forms drawn as two-byte characters.
constexpr const char* kFormSymbols = "、。，．・：；？！ー－／（）「」＋＝％＄￥＃＆＊＠〒※○●◎△▲□■";

std::vector<uint16_t> sjis_codes(const char* utf8) {
  std::string sjis;
  std::vector<uint16_t> out;
  if (!plat::utf8_to_sjis(utf8, sjis)) return out;
  for (size_t i = 0; i + 1 < sjis.size(); i += 2)
    out.push_back(static_cast<uint16_t>((static_cast<uint8_t>(sjis[i]) << 8) | static_cast<uint8_t>(sjis[i + 1])));
  return out;
}

}  // namespace

bool small_kana(uint16_t sjis) { return sjis >= 0xA7 && sjis <= 0xAF; }

std::vector<uint16_t> ank_classes(Scope scope, bool handwritten) {
  std::vector<uint16_t> out;
  for (uint8_t e : ank_output_codes(handwritten)) {
    const uint8_t jis8 = code_EbcdicToJis8(e);
    const bool digit = jis8 >= '0' && jis8 <= '9';
    if (scope == Scope::kDigits && !digit) continue;
    if (e == 0x40) continue;  // the space is never drawn
    if (jis8 != 0) {
      if (!handwritten || !small_kana(jis8)) out.push_back(jis8);
      continue;
    }
    // A code that stands for a kana with its sound mark is written in its
    // box as the full-width voiced kana: the class is that Shift-JIS code.
    const unsigned short pair = code_EbcdicToHankana(e);
    const unsigned short wide = code_KanjiCodeToSjis(code_EbcdicToZenkaku(e));
    if (handwritten && (pair & 0xFF) >= 0xDE && wide != 0) out.push_back(wide);
  }
  return out;
}

std::vector<uint16_t> kanji_classes(Scope scope) {
  std::vector<uint16_t> out;
  if (scope == Scope::kDigits) {
    for (uint16_t c = 0x824F; c <= 0x8258; ++c) out.push_back(c);  // full-width digits
    return out;
  }
  if (scope == Scope::kFull) {
    for (unsigned row = 0x30; row <= 0x4F; ++row)
      for (unsigned cell = 0x21; cell <= 0x7E; ++cell) {
        if (row == 0x4F && cell > 0x53) break;
        const uint16_t sjis = code_KanjiCodeToSjis(static_cast<unsigned short>(((row << 8) | cell) | 0x8080));
        if (sjis != 0) out.push_back(sjis);
      }
  } else {
    out = sjis_codes(kFormKanji);
  }
  for (uint16_t c = 0x829F; c <= 0x82F1; ++c) out.push_back(c);  // hiragana
  for (uint16_t c = 0x8340; c <= 0x8396; ++c)
    if (c != 0x837F) out.push_back(c);  // katakana
  for (uint16_t c = 0x824F; c <= 0x8258; ++c) out.push_back(c);  // digits
  for (uint16_t c = 0x8260; c <= 0x8279; ++c) out.push_back(c);  // capitals
  for (uint16_t c : sjis_codes(kFormSymbols)) out.push_back(c);
  return out;
}

}  // namespace dicbuild
