// The ANK after-processing of handwritten fields (internal): positions
// whose first candidate is easily taken for a digit (or the reverse) are
// revised by what their neighbours were read as.
#pragma once
#include <cstdint>

#include "Moji_Recog/src/fldfmt.h"

namespace glyphcore {

// Revises the CCBs of one handwritten-ANK field (`ccbs` up to the CCB with
// +0 bit 0x1000) by the rules that `rec_chngflg` switches on, over the
// codes of `rec_chngtbl` and `rec_symtbl`. A changed CCB has its candidates
// reordered (the codes change places, the scores stay), +2 bit 0x0400, +12
// bit 0x0100, its reject bit cleared and its former first code at +211.
// Always 0.
uint32_t recanks_af(CCB* ccbs);

}  // namespace glyphcore
