// The library's exports: the parameter and text blocks the recognition
// library fills from the registry, their size functions, and one-line
// forwarders to the core. The texts are written here in UTF-8 and compiled
// to Shift-JIS.
#include "recog/CLASSREAD/classread.h"

#include <type_traits>

#include "recog/CLASSREAD/core/core.h"

extern "C" {

// Dust limits (address 8 x 8, name 5 x 5 in 1/200 inch), character scoring
// for given names, everything else off.
CLASSREAD_API uint8_t Vesk_HKanji_Dynamic_RegPara[26] = {8, 0, 8, 0, 5, 0, 5, 0, 0, 0, 1, 0, 0,
                                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Characters matched as one in pattern mode.
CLASSREAD_API char Vesk_HKanji_Dynamic_RegDic0[2048] = "糟粕　がヶケ";

// The classes of the block-number patterns: each marker, then its members.
CLASSREAD_API char Vesk_HKanji_Dynamic_RegDic1[2048] =
    "％０１２３４５６７８９"
    "　＃一二三四五六七八九十百千０"
    "　＄ＡＢＣ"
    "　＆イロハニトチリヌヲカレケ"
    "　！甲乙丙丁戊";

// The block-number patterns, each followed by the same pattern after 町.
CLASSREAD_API char Vesk_HKanji_Dynamic_RegDic2[4096] =
    "％４－％４　町％４－％４"
    "　"
    "＃２丁目＃２番地＃２号　町＃２丁目＃２番地＃２号"
    "　"
    "＃２丁目＃２番＃２号　町＃２丁目＃２番＃２号"
    "　"
    "＃４番地＃４号　町＃４番地＃４号"
    "　"
    "％２丁目％２番地％２号　町％２丁目％２番地％２号"
    "　"
    "％２丁目％２番％２号　町％２丁目％２番％２号"
    "　"
    "％４番地％４号　町％４番地％４号"
    "　"
    "％％％　町％％％"
    "　"
    "％％％％　町％％％％"
    "　"
    "％４番地　町％４番地"
    "　"
    "％４の％４　町％４の％４"
    "　"
    "％２丁目％３の％３　町％２丁目％３の％３"
    "　"
    "％２丁目％３－％３　町％２丁目％３－％３"
    "　"
    "＃２丁目％３の％３　町＃２丁目％３の％３"
    "　"
    "＃２丁目％３－％３　町＃２丁目％３－％３"
    "　"
    "％３－％３－％３－＄％３　町％３－％３－％３－＄％３"
    "　"
    "＆％４－％４　町＆％４－％４"
    "　"
    "！％４－％４　町！％４－％４"
    "　"
    "％３－％３－％３　町％３－％３－％３"
    "　"
    "％３－％３－％３－％３　町％３－％３－％３－％３"
    "　"
    "％３－％３－％３－％３－％３　町％３－％３－％３－％３－％３"
    "　"
    "％２丁目％３番地　町％２丁目％３番地"
    "　"
    "％２丁目％３－％３－％３　町％２丁目％３－％３－％３"
    "　"
    "＃２丁目％３－％３－％３　町＃２丁目％３－％３－％３"
    "　"
    "％４番％４号　町％４番％４号"
    "　"
    "＆％４　町＆％４";

CLASSREAD_API uint32_t Vesk_HKanji_Dynamic_SizeRegPara(void) { return sizeof Vesk_HKanji_Dynamic_RegPara; }
CLASSREAD_API uint32_t Vesk_HKanji_Dynamic_SizeRegDic0(void) { return sizeof Vesk_HKanji_Dynamic_RegDic0; }
CLASSREAD_API uint32_t Vesk_HKanji_Dynamic_SizeRegDic1(void) { return sizeof Vesk_HKanji_Dynamic_RegDic1; }
CLASSREAD_API uint32_t Vesk_HKanji_Dynamic_SizeRegDic2(void) { return sizeof Vesk_HKanji_Dynamic_RegDic2; }

// The recognition library binds the entry by name as its hand-off declares
// it: the two must stay one type.
static_assert(std::is_same_v<decltype(&Vesk_HKanji_Dynamic), HKanjiDynamicFn>);

CLASSREAD_API int32_t Vesk_HKanji_Dynamic(HKANJI_DYNAMIC_BLOCK* block) {
  const classread::Blocks blocks{Vesk_HKanji_Dynamic_RegPara,
                                 Vesk_HKanji_Dynamic_RegDic0, sizeof Vesk_HKanji_Dynamic_RegDic0,
                                 Vesk_HKanji_Dynamic_RegDic1, sizeof Vesk_HKanji_Dynamic_RegDic1,
                                 Vesk_HKanji_Dynamic_RegDic2, sizeof Vesk_HKanji_Dynamic_RegDic2};
  return classread::dynamic_entry(block, blocks);
}

CLASSREAD_API char* Vesk_HKanji_Dynamic_Dic_List(char* list) { return classread::dic_list(list); }

}  // extern "C"
