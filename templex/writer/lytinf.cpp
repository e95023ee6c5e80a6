// CTBFMT_LYTINF: a definition opened by path, its image and sheet file names
// replaced, written back and closed, for programs that do not handle the
// record tree themselves.
#include <new>

#include "templex/reader/tbreader.h"
#include "templex/writer/tbwriter.h"

CTBFMT_LYTINF::CTBFMT_LYTINF() : headp_(nullptr), valid_(1) {}

CTBFMT_LYTINF::~CTBFMT_LYTINF() { lytinf_Close(); }

int32_t CTBFMT_LYTINF::lytinf_Open(const char* path) {
  // Its one caller closes between opens; a second open keeps what is held.
  if (headp_) return 0;
  CTBFMT_HEAD* head = nullptr;
  try {
    head = new (std::nothrow) CTBFMT_HEAD();
  } catch (...) {
    head = nullptr;
  }
  if (!head) return static_cast<int32_t>(0x800010FFu);
  // Held whatever the reading answers: a partly read definition is freed by
  // lytinf_Close or the destructor.
  headp_ = head;
  return tbreader::head_Make_Class(*head, path, nullptr);
}

int CTBFMT_LYTINF::lytinf_Chg_ImgAndSheet(const char* image, const char* sheet) {
  if (!headp_) return 0;
  CTBFMT_MODEL* model = headp_->head_Get_modelcp();
  CTBFMT_FTR* ftr = headp_->head_Get_ftrcp();
  // Only a failed reading leaves a record missing; nothing is changed then.
  if ((image && !model) || (sheet && !ftr)) return 0;
  try {
    if (image && model->model_Put_basic(image) != 0) return 0;
    if (!sheet) return 1;
    return ftr->ftr_Put_basic(sheet) == 0 ? 1 : 0;
  } catch (...) {  // a name that could not get memory
    return 0;
  }
}

int CTBFMT_LYTINF::lytinf_Write(const char* path) {
  if (!headp_) return 0;
  return tbwriter::head_Make_Text(*headp_, path, nullptr) == 0 ? 1 : 0;
}

void CTBFMT_LYTINF::lytinf_Close() {
  delete headp_;
  headp_ = nullptr;
}
