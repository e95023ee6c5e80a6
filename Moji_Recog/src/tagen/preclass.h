// Whether a character's reading is no more than a pre-classification.
#pragma once

#include "Moji_Recog/src/fldfmt.h"

namespace glyphcore {

// Pre-classification narrows the class list before the main comparison,
// and the classifier marks every character it compares that way. A
// character it went on to decide is read like any other. Only one that
// carries nothing but the mark (compared through the free-pitch callback
// and never decided), or that the mixed-field reader marked doubtful, has
// no reading of its own: the result edit forces its result, and the
// restricted recognisers are not handed it as waiting for recognition.
inline bool ccb_pre_classified_only(const CCB& c) {
  return (c.state & kCcbPreClassified) != 0 && ((c.state & kCcbDecided) == 0 || (c.cut_work1 & 0x0004) != 0);
}

}  // namespace glyphcore
