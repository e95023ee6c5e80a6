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
//               tagen_cand_sort, tag_rjcchk, tagen_reject_test, cand_promote,
//               cand_swap
//   re-checks   tanks_char, hanks_char, hanks_rule_run, hanks_string_check,
//               tagen_rule_engine, tanks_regpara_write
#pragma once
#include <cstdint>

#include "Moji_Recog/src/classify.h"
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
// tagen_img_cut (classify.h): the normalised or plain image of a CCB.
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
// tagen_ccb_decide (classify.h): the plain decision of a compared CCB.
uint32_t tagen_cand_unique(CCB* ccb);
void tagen_cand_sort(CCB* ccb, const CCB_CAND* raw, uint32_t count);
// In a printed ANK field a small kana and its large form are one shape
// (the cut scales both to one size), so the margin is measured to the
// nearest class outside the pair: the field result edit tells the two
// apart by size and place. 0: no runner-up class, or one nearer than the
// margin.
int tag_rjcchk(uint32_t kind, uint32_t count, uint32_t strictness, float threshold, float margin,
               const CCB_CAND* raw, const CMP_CODETBL* class_table);
// The other form of a half-width kana that has a small form (ｱ and ｧ, ...),
// as EBCDIC codes; 0 for any other code.
uint8_t kana_size_partner(uint8_t ebcdic);
// The reject test of a decided CCB with the given strictness: 0 when +2
// bit 0x0200 skips it, -1 without raw candidates, else tag_rjcchk with the
// CCB's threshold and margin (the first class row's when they are 0).
int tagen_reject_test(const CCB& ccb, uint32_t strictness);
int cand_promote(CCB* ccb, uint8_t code, uint32_t limit);
// Exchanges the decided code bytes of places i and j (the scores stay), and
// the raw entries at those places when they carry those very codes.
void cand_swap(CCB* ccb, uint32_t i, uint32_t j);

// ---------------------------------------------------------------------------
// Re-checks of the decision cycle. Each answers 0 or a status code; a
// status code ends the cycle and the CCB carries +0 bit 0x2000.
// ---------------------------------------------------------------------------
// Answer of a rule run whose engine number has no engine.
inline constexpr uint32_t kRuleEngineEmpty = 0xA31;
// A string of the string check runs past its area (as answered, and as
// recorded under the handwritten check's log id).
inline constexpr uint32_t kStringOverrun = 0xA32;
inline constexpr uint32_t kStringOverrunCode = 0x80070A32;

// A rule engine: works on `copy` (a copy of `ccb` prepared by the caller)
// with the A1 and A2 members of the context; 0 or a status code.
using RuleEngineFn = uint32_t (*)(CCB* copy, const uint8_t* a1, const uint8_t* a2, CCB* ccb);
// The rule engine of an engine number (0 rule programs, 1 and 2 the pair
// rules' two entries, 3 none), or null for an empty place.
RuleEngineFn tagen_rule_engine(uint32_t number);

// Printed ANK: a rejected character with a second look in its class row is
// re-read by a rule program, by REREADER or by the pair rules.
uint32_t tanks_char(CCB* ccb);
// Handwritten ANK: the reject test with the class record's strictness and
// the record's further checks (DP chain, string check, rule engine).
uint32_t hanks_char(CCB* ccb, const IMGDESC* image);
// Runs rule engine `engine` on a copy of `ccb` (in `copy`) with the image in
// `form` (2 plain, 4 normalised). 0xA31 for an engine number of 4 or more
// or an empty place, else the engine's answer.
uint32_t hanks_rule_run(CCB* ccb, CCB* copy, const IMGDESC* image, int form, uint32_t engine);
// The string check of a class record: 0 when one of its strings matches
// the decided candidates, -1 when none does, 0xA32 for a string running past
// the string area.
int hanks_string_check(CCB* ccb, const uint8_t* record);
// Writes REREADER's parameter block under `root` and `settings_path` (by
// the library's file name; nothing when it does not load).
uint32_t tanks_regpara_write(HKEY root, const char* settings_path);

// Clears the raw and decided candidates of a CCB.
void tagen_clear_candidates(CCB* ccb);
// The code of a class row for the kind: the 1-byte code for kinds with bit
// 0x20, else the JIS code.
uint16_t tagen_row_code(uint32_t kind, const CMP_CODETBL& row);

}  // namespace glyphcore
