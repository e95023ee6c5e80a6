// The handwritten-kanji comparisons that the restricted and the free
// recognisers call: against the context's K1/K2 set with its K3 parameters,
// or against the free recogniser's own dictionary.
#include <algorithm>
#include <bit>
#include <cstring>

#include "Moji_Recog/src/classify.h"
#include "Moji_Recog/src/compare/cmp_request.h"
#include "Moji_Recog/src/ctl/workmem.h"
#include "platform/bytes.h"
#include "Moji_Recog/src/tagen/tagen.h"

namespace glyphcore {
namespace {

// The request parameters from a header in the K3 layout.
void k3_parameters(CMP_REQUEST& r, const uint8_t* k3, uint32_t wanted) {
  // Every request built here uses kind 0x90 at level 1; the K3 header gives k, n1, n2 and the pre
  // count as 16-bit words at offsets 0, 2, 4 and 6, and s and t as floats at offsets 16 and 20.
  r.kind = 0x90;
  r.type = 1;
  r.k = plat::get_le16(k3 + 0);
  r.n1 = plat::get_le16(k3 + 2);
  r.n2 = plat::get_le16(k3 + 4);
  // The pre count is raised to at least wanted, so the narrowed list can fill every wanted entry.
  r.pre_count = static_cast<uint16_t>(std::max<uint32_t>(plat::get_le16(k3 + 6), wanted));
  r.s = std::bit_cast<float>(plat::get_le32(k3 + 16));
  r.t = std::bit_cast<float>(plat::get_le32(k3 + 20));
  // wanted is clamped to fit the 16-bit field.
  r.wanted = static_cast<uint16_t>(std::min<uint32_t>(wanted, 0xFFFF));
}

bool usable(const CMP_CODETBL* row, uint32_t mask) {
  // A row counts if it is present, carries neither exclusion flag, and, when the mask is non-zero,
  // shares a category bit with it; mask 0 accepts any category.
  return row != nullptr && (row->flags & (kRowExcluded | kRowNeverCandidate)) == 0 &&
         (mask == 0 || (row->category & mask) != 0);
}

}  // namespace
}  // namespace glyphcore

using namespace glyphcore;

extern "C" {

GLYPHCORE_API uint32_t Vesk_MjRcg_HKanji_Compare(const float* features, const uint16_t* codes,
                                                 DIC_LIST* context, uint32_t wanted,
                                                 CCB_CAND* out, uint32_t mask) {
  if (context == nullptr || features == nullptr || out == nullptr || wanted == 0) return 0;
  TagenDicSet set;
  // A non-zero answer from tagen_dic_select is failure; the K3 header, the dictionary, the class
  // table and its index are all required.
  if (tagen_dic_select(0x90, 0, context, &set) != 0 || context->k3 == nullptr ||
      set.dictionary == nullptr || set.class_table == nullptr || set.index == nullptr)
    return 0;
  CMP_REQUEST r;
  k3_parameters(r, context->k3, wanted);
  r.dictionary = set.dictionary;
  r.class_table = set.class_table;
  // The work table gives each class-table row its cache slot for the Bayes log term.
  r.work_table = set.work;
  r.features = features;
  r.out = out;

  // One slot for the null terminator plus one per code (the code list ends at 0) or per table row;
  // for example, codes {a, b, 0} need 3.
  size_t room = 1;
  if (codes != nullptr) {
    for (const uint16_t* c = codes; *c != 0; ++c) ++room;
  } else {
    room += set.count;
  }
  WorkArea area(room * sizeof(const CMP_CODETBL*));
  if (!area) return 0;
  auto** list = static_cast<const CMP_CODETBL**>(area.get());
  size_t n = 0;
  if (codes != nullptr) {
    for (const uint16_t* c = codes; *c != 0; ++c) {
      // Codes missing from the index or rejected by usable are dropped, so the list can be shorter
      // than room.
      const CMP_CODETBL* row = Lookup_Convert_Codetbl(set.index, *c);
      if (usable(row, mask)) list[n++] = row;
    }
  } else {
    // Without codes, the table is walked up to its terminator or set.count rows, taking only rows
    // with category bit 15 set.
    for (const CMP_CODETBL* row = set.class_table; !is_terminator(*row) && n < set.count; ++row)
      if ((row->category & 0x8000) != 0 && usable(row, mask)) list[n++] = row;
  }
  list[n] = nullptr;
  r.class_list = list;
  return cmp_request_run(r);
}

GLYPHCORE_API uint32_t Vesk_MjRcg_HKanji_CompareExt(const float* features, const uint16_t* codes,
                                                    DIC_LIST* context, uint32_t count,
                                                    CCB_CAND* out, uint16_t code,
                                                    const FLDFMT* field, uint32_t mask) {
  if (count == 0 || out == nullptr) return 0;
  // A zero code means a real comparison; any other code skips comparison and lists fixed rows at
  // distance 0.
  if (code == 0) return Vesk_MjRcg_HKanji_Compare(features, codes, context, count, out, mask);
  // Every entry is emptied first, so the entries left unfilled read as empty.
  for (uint32_t i = 0; i < count; ++i) out[i] = {kNoCandidateRow, 0.0f};
  if (context == nullptr) return 0;
  const CMP_CODETBL* table = reinterpret_cast<const CMP_CODETBL*>(context->k2);
  const CODETBL_INDEX* index = context->k2_index;
  if (table == nullptr || index == nullptr) return 0;
  uint32_t n = 0;
  const auto add = [&](uint16_t c) {
    const CMP_CODETBL* row = Lookup_Convert_Codetbl(index, c);
    // Indices count in the K2 table; codes missing from it are skipped, and nothing is written
    // past count.
    if (row != nullptr && n < count) out[n++] = {static_cast<uint32_t>(row - table), 0.0f};
  };
  add(code);
  if (field != nullptr) {
    const uint16_t group = field->overmark_group;
    // The first field is itself part of the walk, which follows next while the overmark group
    // stays that of the first field.
    for (const FLDFMT* f = field; f != nullptr && f->overmark_group == group && n < count;
         f = f->next) {
      if (f->ccb_values == nullptr) continue;
      const uint16_t expected = f->ccb_values[0];
      // A zero value or the code itself is skipped, but the same value from two fields is added
      // twice.
      if (expected != 0 && expected != code) add(expected);
    }
  }
  return n;
}

GLYPHCORE_API uint32_t Vesk_MjRcg_HFreeKanji_Compare(const float* features,
                                                     const CMP_CODETBL* const* class_list,
                                                     const HKANJI_DIC_HOLDER* holder,
                                                     uint32_t wanted, CCB_CAND* out) {
  if (holder == nullptr || holder->dictionary == nullptr || holder->header == nullptr ||
      features == nullptr || class_list == nullptr || out == nullptr || wanted == 0)
    return 0;
  CMP_REQUEST r;
  // With no class table, positions are indices in class_list and no cache slot is used.
  k3_parameters(r, holder->header, wanted);
  r.dictionary = holder->dictionary;
  r.features = features;
  r.class_list = class_list;
  r.out = out;
  return cmp_request_run(r);
}

}  // extern "C"
