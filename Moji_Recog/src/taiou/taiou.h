// The DP chain of handwritten ANK characters (internal): a class with a DP
// parameter row in the class-record member has its character matched
// against its candidates' contours before the ordinary checks decide.
#pragma once
#include <cstdint>

#include "Moji_Recog/src/fldfmt.h"

namespace glyphcore {

// The DP parameter row of the context's class-record member whose key is
// the CCB's category & 0x1F, or null.
const uint8_t* hanks_dp_row(const CCB& ccb);

// Runs the DP chain on a handwritten-ANK CCB. 0 when the chain decided the
// character (its last step code in `*step`), 1 when the ordinary checks are
// to decide, else a status code.
uint32_t hanks_taio(CCB* ccb, uint16_t* step, const IMGDESC* image);

}  // namespace glyphcore
