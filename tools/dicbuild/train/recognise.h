// One sample read through the classifier control against an open set:
// drawn into a field image, given its CCB by setup_ccb in a field of its
// kind and category, and classified by tagen_rcg.
#pragma once
#include <cstdint>
#include <vector>

#include "Moji_Recog/src/diclist.h"
#include "tools/dicbuild/sources/sample.h"

namespace dicbuild {

struct Candidate {
  uint16_t code = 0;          // one-byte code, or JIS + 0x8080 for kanji
  uint32_t template_offset = 0;  // the class identity (row +12)
  float distance = 0.0f;
  float threshold = 0.0f, margin = 0.0f;  // the row's +24 and +28
};

struct Reading {
  bool classified = false;  // tagen_rcg ran and gave candidates
  bool rejected = false;    // decided state: rejected (the reject test for
                            // handwritten ANK, applied to its raw candidates)
  std::vector<Candidate> raw;  // raw candidates, best first
};

// Reads a sample in a field of category `category` (CCB +34; 0 for the
// kind's default). Status codes of tagen_rcg leave `classified` false.
Reading read_sample(DIC_LIST* context, const Sample& s, uint16_t category);

}  // namespace dicbuild
