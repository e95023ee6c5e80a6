// The code-table holder of the form-definition model and its lookups.
//
// The editor builds one holder per definition header; it opens a recognition
// context of the recognition library and keeps conversion indexes over the
// dictionaries' class tables, by which the field checks test identification
// codes and output characters. Failures are not reported: they show as the
// open flag 0 and null indexes, whose checks pass.
#include "templex/codetbl.h"

#include <new>

#include "Moji_Recog/src/diclist.h"
#include "templex/tbformat.h"

namespace templex {
namespace {

CODETBL_INDEX* index_of(const uint8_t* class_table, int kind) {
  if (class_table == nullptr) return nullptr;
  return Make_Convert_Codetbl(reinterpret_cast<const CMP_CODETBL*>(class_table), nullptr, kind);
}

void free_index(void*& index) {
  if (index != nullptr) Free_Convert_Codetbl(static_cast<CODETBL_INDEX*>(index));
  index = nullptr;
}

}  // namespace

CMoji_Recog* cmojirecog_create() {
  CMoji_Recog* holder = new (std::nothrow) CMoji_Recog;
  if (holder == nullptr) return nullptr;
  DIC_LIST* dic = Vesk_MojiRecog_Get_Area_of_DIC_LIST();
  if (dic == nullptr) {
    delete holder;
    return nullptr;
  }
  holder->context = dic;
  holder->open_flag = Vesk_MojiRecog_Open(dic) == 0 ? 1 : 0;
  // Built whether or not the open succeeded: a failed open has released
  // every member, so the indexes are then null.
  holder->a4_a = index_of(dic->a4, 'A');
  holder->a4_s = index_of(dic->a4, 'S');
  holder->t2_a = index_of(dic->t2, 'A');
  holder->t2_s = index_of(dic->t2, 'S');
  holder->k2_s = index_of(dic->k2, 'S');
  holder->n2_s = index_of(dic->n2, 'S');
  return holder;
}

void cmojirecog_delete(CMoji_Recog* holder) {
  if (holder == nullptr) return;
  free_index(holder->a4_a);
  free_index(holder->a4_s);
  free_index(holder->t2_a);
  free_index(holder->t2_s);
  free_index(holder->k2_s);
  free_index(holder->n2_s);
  auto* dic = static_cast<DIC_LIST*>(holder->context);
  if (dic != nullptr) {
    Vesk_MojiRecog_Close(dic);
    Vesk_MojiRecog_Free_Area_of_DIC_LIST(dic);
  }
  delete holder;
}

bool codetbl_index_accepts(const void* index, unsigned int code) {
  if (index == nullptr) return true;
  return Lookup_Convert_Codetbl(static_cast<const CODETBL_INDEX*>(index), code) != nullptr;
}

bool codetbl_index_category(const void* index, unsigned int code, uint32_t* category) {
  if (index == nullptr) return false;
  const CMP_CODETBL* row = Lookup_Convert_Codetbl(static_cast<const CODETBL_INDEX*>(index), code);
  if (row == nullptr) return false;
  *category = row->category;
  return true;
}

}  // namespace templex

void CTBFMT_HEAD::head_CMojiRecog_creat() {
  CMoji_Recog* holder = templex::cmojirecog_create();
  if (holder == nullptr) return;
  // A holder made before would keep its context open for good.
  templex::cmojirecog_delete(cmojirecog_);
  cmojirecog_ = holder;
}

void CTBFMT_HEAD::head_CMojiRecog_delete() {
  templex::cmojirecog_delete(cmojirecog_);
  cmojirecog_ = nullptr;
}
