// The engine table of the classifier (internal): one built-in row per
// character kind binding its normaliser, feature extractor, pre-classifier
// and comparison.
#pragma once
#include <cstdint>

#include "Moji_Recog/src/classify.h"

namespace glyphcore {

struct CMP_REQUEST;

using NormaliseFn = uint32_t (*)(RGLT_REQ*);
using FeatureFn = int (*)(FTR_REQ*);
using DistanceFn = float (*)(const CMP_REQUEST&);

struct TAGEN_ENGINE {
  uint16_t kind;  // 0 ends the table
  NormaliseFn normalise;
  FeatureFn features;
  DistanceFn pre;      // null: the kind has no pre-classifier
  DistanceFn compare;
};

// The row of kind & 0xFC, or null.
const TAGEN_ENGINE* tagen_engine_row(uint32_t kind);

// Function n (0 normaliser, 1 feature extractor, 2 pre-classifier,
// 3 comparison) of the kind's row, or null. The caller casts it back to the
// type of that column.
using EngineFunc = void (*)();
EngineFunc tagen_engine_func(uint32_t kind, int n);

}  // namespace glyphcore
