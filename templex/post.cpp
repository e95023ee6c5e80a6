// CTBFMT_POST: a field's post-checks. The data-check sentence is certified
// through the certification library; the setters store without checks, so
// callers run the pre-checks first.
#include <cstring>

#include "templex/tbinternal.h"

using templex::code;
using templex::copy_text;
using templex::nz;
using templex::put_text;


// All four sentences start empty with 32-byte capacity, and all status bits start clear.
CTBFMT_POST::CTBFMT_POST()
    : chk_(32u), edit_(32u), calc_(32u), func_(32u), sts_(0), chklen_(0), editlen_(0),
      calclen_(0), funclen_(0), fieldp_(nullptr) {
  chk_ = "";
  edit_ = "";
  calc_ = "";
  func_ = "";
}

// The mapping is inverted: v 1 clears the bit and v 0 sets it. Any other value leaves sts_
// unchanged.
void CTBFMT_POST::put_bit(int bit, int v) {
  if (v == 1) {
    sts_ = static_cast<uint16_t>(sts_ & ~(1u << bit));
  } else if (v == 0) {
    sts_ = static_cast<uint16_t>(sts_ | (1u << bit));
  }
}
void CTBFMT_POST::post_Put_chksts(int v) { put_bit(0, v); }
void CTBFMT_POST::post_Put_editsts(int v) { put_bit(1, v); }
void CTBFMT_POST::post_Put_calcsts(int v) { put_bit(2, v); }
void CTBFMT_POST::post_Put_funcsts(int v) { put_bit(3, v); }

// The knowledge-link code when a knowledge record links the owning field.
int32_t CTBFMT_POST::knowledge_linked(uint32_t c) const {
  // Returns 0 without a field, a head or a knowledge record. It reports code(c) only when
  // ai_Chk_overlap finds the field's number.
  CTBFMT_HEAD* head = fieldp_ ? fieldp_->fld_Get_headp() : nullptr;
  if (head && head->head_Get_aifcp() &&
      head->head_Get_aifcp()->ai_Chk_overlap(fieldp_->fld_Get_no()) != 0)
    return code(c);
  return 0;
}

int32_t CTBFMT_POST::post_PreChk_chk(char* text) const {
  // Null or empty passes at once. Otherwise control codes in the caller's buffer are turned into
  // spaces before the inspection, so the caller sees the rewritten text.
  if (!text || !*text) return 0;
  CTBFMT_HEAD::head_CntlCodeToSp(text);
  if (CTBFMT_HEAD::head_INSPECTION_Post_Chk_edit_calc(text) != 0) return code(0x80006118u);
  // The limit is 512 bytes, tested only after the syntax inspection; the knowledge-link test comes
  // last.
  if (std::strlen(text) > 512) return code(0x80006119u);
  return knowledge_linked(0x8000611Au);
}

int32_t CTBFMT_POST::post_PreChk_edit(char* text) const {
  // Unlike post_PreChk_chk, an empty text is not let through early; it goes through all three
  // tests.
  if (text) CTBFMT_HEAD::head_CntlCodeToSp(text);
  if (CTBFMT_HEAD::head_INSPECTION_Post_Chk_edit_calc(text) != 0) return code(0x80006128u);
  if (std::strlen(text) > 512) return code(0x80006129u);
  return knowledge_linked(0x8000612Au);
}

int32_t CTBFMT_POST::post_PreChk_calc(const char* text) const {
  // This variant leaves control codes as they are; the text is not rewritten.
  if (CTBFMT_HEAD::head_INSPECTION_Post_Chk_edit_calc(text) != 0) return code(0x80006138u);
  if (std::strlen(text) > 512) return code(0x80006139u);
  return knowledge_linked(0x8000613Au);
}

int32_t CTBFMT_POST::post_PreChk_func(const char* text) const {
  // Only the single-byte inspection and the knowledge link apply; there is no length limit.
  if (CTBFMT_HEAD::head_INSPECTION_Single_Chr(text) != 0) return code(0x80006148u);
  return knowledge_linked(0x8000614Au);
}

int32_t CTBFMT_POST::post_Chk_chk(const char* sentence, PPR_CERTINFO* certinfo) const {
  // With the check status off, certinfo->code is cleared and nothing is certified.
  if (!post_Get_chksts()) {
    if (certinfo) certinfo->code = 0;
    return 0;
  }
  const templex::ProofRule& pr = templex::proofrule();
  // A certification library without its certify entry yields kProofRuleMissing.
  if (!pr.certify) return templex::kProofRuleMissing;
  const char* name = fieldp_ ? static_cast<const char*>(fieldp_->fld_Get_constname()) : "";
  return pr.certify(certinfo, name, nz(sentence));
}

// The edit and calc post-checks accept everything.
int32_t CTBFMT_POST::post_Chk_edit(const char*, PPR_CERTINFO*) const { return 0; }
int32_t CTBFMT_POST::post_Chk_calc(const char*, PPR_CERTINFO*) const { return 0; }

int32_t CTBFMT_POST::post_Chk_func(const char* text, PPR_CERTINFO*) const {
  // Repeats the pre-check's inspection but without the knowledge-link test.
  return CTBFMT_HEAD::head_INSPECTION_Single_Chr(text) != 0 ? code(0x80006148u) : 0;
}

int CTBFMT_POST::post_Chk_rechk(const char* text, uint16_t state) const {
  // Returns 1 when the stored sentence or the check status differs from the given one, and 0 when
  // both are unchanged.
  if (std::strcmp(chk_, nz(text)) != 0) return 1;
  return state != post_Get_chksts() ? 1 : 0;
}

int32_t CTBFMT_POST::post_Put_chk(const char* text) {
  // The setters store without checks; the post_PreChk_* functions are the only tests.
  put_text(chk_, chklen_, text);
  return 0;
}
int32_t CTBFMT_POST::post_Put_edit(const char* text) {
  put_text(edit_, editlen_, text);
  return 0;
}
int32_t CTBFMT_POST::post_Put_calc(const char* text) {
  put_text(calc_, calclen_, text);
  return 0;
}
int32_t CTBFMT_POST::post_Put_func(const char* text) {
  put_text(func_, funclen_, text);
  return 0;
}

void CTBFMT_POST::post_Get_chk(unsigned char* out) const { copy_text(chk_, out); }
void CTBFMT_POST::post_Get_edit(unsigned char* out) const { copy_text(edit_, out); }
void CTBFMT_POST::post_Get_calc(unsigned char* out) const { copy_text(calc_, out); }
void CTBFMT_POST::post_Get_func(unsigned char* out) const { copy_text(func_, out); }
