// The classifier control (internal): classifies the CCBs of one field with
// the recognition dictionaries, pass by pass, and decides their candidates.
//
// Index
//   entry       tagen_rcg, tagen_ccb_sort, tagen_ccb_list
//   image       tagen_img_prepare, tagen_img_mode, tagen_img_cut
//   features    tagen_ftr
//   selection   tagen_dic_select, tagen_ccb_rd_mod, search_moji_list,
//               tagen_class_pass, tagen_position_check, tagen_class_next
//   comparison  tagen_cmp, tagen_class_list
//   decision    tagen_decide_pass, tagen_ccb_decide, tagen_cand_unique,
//               tagen_cand_sort, tag_rjcchk, cand_promote
#pragma once
#include <cstdint>

#include "Moji_Recog/src/compare/cmp_request.h"
#include "Moji_Recog/src/fldfmt.h"

namespace glyphcore {

// Status codes of the classifier control.
inline constexpr uint32_t kTagenNoMemory = 0x80077001;
inline constexpr uint32_t kTagenNoDicSet = 0x80077004;
inline constexpr uint32_t kTagenDicMissing = 0x80077006;

// CCB +20 bits.
inline constexpr uint16_t kSelNotCompared = 0x0001;
inline constexpr uint16_t kSelNoFeatures = 0x0002;
inline constexpr uint16_t kSelPositionValid = 0x0004;

// Classifies the CCBs of one field in place (the array ends with the CCB
// whose +0 bit 0x1000 is set). 0 or a status code of severity 3.
uint32_t tagen_rcg(CCB* ccbs, const IMGDESC* image);
// The sort of one CCB: 1 decided already, 2 not classified here, 3 finished
// as empty, 4 classified with the dictionary, 5 by its rule program.
int tagen_ccb_sort(CCB* ccb);
// Classifies the listed CCBs (null-terminated) with the dictionary.
uint32_t tagen_ccb_list(CCB* const* list, const IMGDESC* image);

// The image form a CCB needs (2 plain, 4 normalised), or 0 when it holds it.
int tagen_img_mode(const CCB* ccb);
uint32_t tagen_img_cut(CCB* ccb, int form, const IMGDESC* image);
uint32_t tagen_img_prepare(CCB* ccb, const IMGDESC* image);
// Features of a prepared CCB into +688 (length at +684); a CCB whose
// dictionary or extractor is missing or fails is rejected. Always 0.
uint32_t tagen_ftr(CCB* ccb);

struct TagenDicSet {
  const uint8_t* dictionary = nullptr;
  const CMP_CODETBL* class_table = nullptr;
  const CODETBL_INDEX* index = nullptr;
  double* work = nullptr;
  uint32_t count = 0;
};
// The dictionary set of a kind: 0, or 1 for a kind without one (cleared).
int tagen_dic_select(uint32_t kind, uint32_t selector, const DIC_LIST* dic, TagenDicSet* out);
uint32_t tagen_ccb_rd_mod(const CCB* ccb);
// The place after `code` in a restricted list, or null.
const uint8_t* search_moji_list(uint32_t kind, uint32_t code, const uint8_t* list);

uint32_t tagen_class_pass(CCB* const* list);
void tagen_position_check(CCB* ccb);
uint32_t tagen_class_next(CCB* const* list);
uint32_t tagen_cmp(CCB* const* list);

uint32_t tagen_decide_pass(CCB* const* list, const IMGDESC* image);
void tagen_ccb_decide(CCB* ccb);
uint32_t tagen_cand_unique(CCB* ccb);
void tagen_cand_sort(CCB* ccb, const CCB_CAND* raw, uint32_t count);
int tag_rjcchk(uint32_t kind, uint32_t count, uint32_t strictness, float threshold, float margin,
               const CCB_CAND* raw, const CMP_CODETBL* class_table);
int cand_promote(CCB* ccb, uint8_t code, uint32_t limit);

// Clears the raw and decided candidates of a CCB.
void tagen_clear_candidates(CCB* ccb);
// The code of a class row for the kind: the 1-byte code for kinds with bit
// 0x20, else the JIS code.
uint16_t tagen_row_code(uint32_t kind, const CMP_CODETBL& row);

}  // namespace glyphcore
