// The strategy record: which matching methods a dictionary supports, in the
// order they are tried, with the sections of both methods.
#pragma once
#include <cstdint>

#include "pagematch/almatch/linedic.h"
#include "pagematch/isrch/src/isdic.h"

// Strategy kinds.
enum : int32_t { ALDIC_NONE = 0, ALDIC_ISEARCH = 1, ALDIC_LINES = 2 };

// 140 bytes in the stored layout.
struct TRW_ALDIC {
  int32_t kind1;       // method tried first
  int32_t kind2;       // method tried second
  TRW_ISDIC isdic;     // image search
  TRW_LINEDIC linedic; // line matching
};
