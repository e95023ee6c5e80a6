// The engine table: which normaliser, extractor and classifiers serve each
// character kind.
#include "Moji_Recog/src/tagen/engine.h"

#include "Moji_Recog/src/compare/cmp_request.h"

namespace glyphcore {
namespace {

// The lookup stops at the row of kind 0, so that row must stay last. Kind 0x60 has no
// pre-classifier and compares with the tagen engine.
constexpr TAGEN_ENGINE kEngines[] = {
    {0xA0, regulate, get_ftr_hanks, cmp_engine_preclass, cmp_engine_bayes},
    {0x90, regulate, get_ftr_hkanji, cmp_engine_preclass, cmp_engine_bayes},
    {0x60, regulate, get_ftr_tanks, nullptr, cmp_engine_tagen},
    {0x50, regulate, get_ftr_hkanji, cmp_engine_preclass, cmp_engine_bayes},
    {0, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

const TAGEN_ENGINE* tagen_engine_row(uint32_t kind) {
  // Only bits 0xFC select a row, so kinds that differ in the low two bits share one; for example,
  // 0xA3 finds the 0xA0 row.
  const uint32_t k = kind & 0xFC;
  for (const TAGEN_ENGINE* e = kEngines; e->kind != 0; ++e)
    if (e->kind == k) return e;
  return nullptr;
}

EngineFunc tagen_engine_func(uint32_t kind, int n) {
  const TAGEN_ENGINE* e = tagen_engine_row(kind);
  if (e == nullptr) return nullptr;
  // Any n outside 0..3 gives null, as an unknown kind does.
  switch (n) {
    case 0: return reinterpret_cast<EngineFunc>(e->normalise);
    case 1: return reinterpret_cast<EngineFunc>(e->features);
    case 2: return reinterpret_cast<EngineFunc>(e->pre);
    case 3: return reinterpret_cast<EngineFunc>(e->compare);
    default: return nullptr;
  }
}

}  // namespace glyphcore
