// Class-table code tables: conversion indexes, usable-row counts and the
// classifier's work tables.
//
// An index is one vm_alloc block: a 64-byte head that records the block as
// an index and its slot count, then the slots. The head lets every lookup
// check a code against the slots the block really has, whichever kind of
// index a caller hands over.
#include <cstring>

#include "Moji_Recog/src/diclist.h"
#include "platform/memory.h"

namespace glyphcore {
namespace {

constexpr size_t kIndexHead = 64;
constexpr uint32_t kIndexMagic = 0x58444943;  // "CIDX"

struct IndexHead {
  uint32_t magic;
  uint32_t slots;
  int32_t kind;
};

uint32_t slots_for(int kind) { return (kind == 'J' || kind == 'S') ? 65536u : 256u; }

IndexHead* head_of(const CODETBL_INDEX* index) {
  if (index == nullptr) return nullptr;
  auto* head = reinterpret_cast<IndexHead*>(
      const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(index)) - kIndexHead);
  // Only blocks made here carry the head; anything else is refused.
  if (vm_size(head) < kIndexHead || head->magic != kIndexMagic) return nullptr;
  return head;
}

uint32_t row_code(const CMP_CODETBL& row, int kind) {
  switch (kind) {
    case 'A':
      return row.ank;
    case 'J':
      return row.jis;
    case 'S':
      return row.sjis;
    default:
      return row.ebcdic;
  }
}

}  // namespace
}  // namespace glyphcore

extern "C" {

GLYPHCORE_API CODETBL_INDEX* Make_Convert_Codetbl(const CMP_CODETBL* table, CODETBL_INDEX* index,
                                                  int kind) {
  using namespace glyphcore;
  if (table == nullptr) return nullptr;
  const uint32_t slots = slots_for(kind);
  IndexHead* head = head_of(index);
  if (head == nullptr || head->slots != slots) {
    if (head != nullptr) vm_free(head);
    head = static_cast<IndexHead*>(vm_alloc(kIndexHead + slots * sizeof(CODETBL_INDEX)));
    if (head == nullptr) return nullptr;
    head->magic = kIndexMagic;
    head->slots = slots;
  }
  head->kind = kind;
  auto* out = reinterpret_cast<CODETBL_INDEX*>(reinterpret_cast<uint8_t*>(head) + kIndexHead);
  std::memset(out, 0, slots * sizeof(CODETBL_INDEX));
  for (const CMP_CODETBL* row = table; !is_terminator(*row); ++row) {
    if ((row->flags & kRowExcluded) != 0) continue;
    const uint16_t variant = row->variant == 0 ? 1 : row->variant;
    if ((variant & 1) == 0) continue;
    const uint32_t code = row_code(*row, kind);
    if (code < slots && out[code] == nullptr) out[code] = row;
  }
  return out;
}

GLYPHCORE_API int Free_Convert_Codetbl(CODETBL_INDEX* index) {
  if (index == nullptr) return 1;
  glyphcore::IndexHead* head = glyphcore::head_of(index);
  if (head == nullptr) return 0;
  head->magic = 0;
  vm_free(head);
  return 1;
}

GLYPHCORE_API const CMP_CODETBL* Lookup_Convert_Codetbl(const CODETBL_INDEX* index, uint32_t code) {
  const glyphcore::IndexHead* head = glyphcore::head_of(index);
  if (head == nullptr || code >= head->slots) return nullptr;
  return index[code];
}

GLYPHCORE_API uint32_t Set_Count_Codetbl(const CMP_CODETBL* table) {
  if (table == nullptr) return 0;
  uint32_t n = 0;
  for (const CMP_CODETBL* row = table; !glyphcore::is_terminator(*row); ++row)
    if ((row->flags & glyphcore::kRowExcluded) == 0) ++n;
  return n;
}

GLYPHCORE_API void* Make_Work_Codetbl(const CMP_CODETBL* table) {
  if (table == nullptr) return nullptr;
  size_t rows = 0;
  for (const CMP_CODETBL* row = table; !glyphcore::is_terminator(*row); ++row) ++rows;
  if (rows == 0) return nullptr;
  return vm_alloc(rows * 8 + 64);
}

GLYPHCORE_API int Free_Work_Codetbl(void* work) {
  if (work != nullptr) vm_free(work);
  return 1;
}

}  // extern "C"
