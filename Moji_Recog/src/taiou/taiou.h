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

// A DP chain without memory for the matcher's work area, and a matcher
// that refused the work area it was given.
inline constexpr uint32_t kDpNoMemory = 0xA33;
inline constexpr uint32_t kDpWorkRefused = 0xA34;

// Asks the contour matcher about the CCB with the DP parameter row `row`,
// the rule engine's answer `rule_code` and a work area of kDpWorkAllocated
// bytes: the matcher's answer.
uint8_t hanks_dp_request(CCB* ccb, uint8_t rule_code, const uint8_t* row, void* work);

// Runs the DP chain on a handwritten-ANK CCB. 0 when the chain decided the
// character (its last step code in `*step`), 1 when the ordinary checks are
// to decide, else a status code.
uint32_t hanks_taio(CCB* ccb, uint16_t* step, const IMGDESC* image);

}  // namespace glyphcore
