// Compare requests (internal): one comparison of a feature vector with a
// list of candidate classes, keeping the nearest ones with the library's tie
// rules, optionally narrowed first by the linear pre-classifier.
//
// Candidates are {row index, distance}: the index counts in the request's
// class table, or in its class list when it has no table.
#pragma once
#include <cstdint>

#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/fldfmt.h"

namespace glyphcore {

struct CMP_REQUEST {
  uint16_t kind = 0;       // character kind (0x60, 0x90, 0xA0, 0x50)
  uint8_t type = 0;        // processor level
  uint16_t pre_count = 0;  // candidates the pre-classifier keeps (0: none)
  uint16_t wanted = 20;
  uint16_t k = 0;          // eigenvectors used (0 with a pre count: pre-classifier alone)
  uint16_t n1 = 0, n2 = 0;
  float s = 0.0f, t = 0.0f;
  const uint8_t* dictionary = nullptr;  // the member's payload (header below)
  const void* features = nullptr;
  uint32_t count = 0;     // held so far
  uint32_t worst = 0;     // index of the held entry with the largest distance
  uint32_t capacity = 0;  // on return: the final count
  CCB_CAND* out = nullptr;
  const CMP_CODETBL* class_table = nullptr;
  const CMP_CODETBL* row = nullptr;         // the row being evaluated
  const CMP_CODETBL* const* class_list = nullptr;  // null-terminated
  double* work_table = nullptr;             // one slot per class-table row
};

// The Bayes dictionaries' header (kDicHead*) is one of the stored forms of
// dicfile.h.

static_assert(sizeof(CMP_REQUEST) <= sizeof(CCB::group_request));

// Whether the kind has a pre-classifier (the handwritten kinds and printed
// kanji).
bool cmp_has_preclass(uint16_t kind);
// The distance of the request's current row by the kind's comparison
// (`pre`: by its pre-classifier).
float cmp_evaluate(const CMP_REQUEST& request, bool pre);
// Runs the comparison over the class list into `out` (room for `wanted`
// entries plus the empty entry after them); answers the number of
// candidates, also left in `capacity`.
uint32_t cmp_request_run(CMP_REQUEST& request);
// The same for the n CCBs of a group at once: each ready CCB gets a copy of
// the request with its own features and its own raw candidates; the class
// list is walked once for the whole group. Answers the number of CCBs that
// found candidates.
uint32_t cmp_group_run(const CMP_REQUEST& request, CCB* const* ccbs, uint32_t n);

// The engines' distance of the request's current row: the grouped
// printed-ANK template distance, the linear pre-classifier, and the modified
// Bayes discriminant in the dictionary's form.
float cmp_engine_tagen(const CMP_REQUEST& request);
float cmp_engine_preclass(const CMP_REQUEST& request);
float cmp_engine_bayes(const CMP_REQUEST& request);

}  // namespace glyphcore
