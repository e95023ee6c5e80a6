// Mark candidates and their extraction, shared by the mark passes and the
// row search's window search.
#pragma once
#include <vector>

#include "Tessaly/src/edge/edge_records.h"

namespace rimfind {

// A candidate box (inclusive) in window coordinates, with score and label.
struct Cand {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int score = 0;
  uint16_t label = 0;
};

// The values of one extraction, in dots.
struct MarkParams {
  int win_x = 0, win_y = 0, win_w = 0, win_h = 0;  // window in the page
  int W = 0, H = 0;      // expected mark size
  int tW = 0, tH = 0;    // size tolerances
  int D = 0, tD = 0;     // expected gap and its tolerance
  int aW = 0, aH = 0;    // skew allowances of the boxes
  int L = 0;             // drift limit (15 mm)
  float fill = 0.6f;     // least black share of the refined box
  float share = 0.5f;    // least share of lines of the refined extent
};

MarkParams mark_params(const EDGE_SRCH& s, int win_x, int win_y, int win_w, int win_h, int D);

// Extracts candidates in the window (flags: 1 pair after each strip, 2 take
// the first acceptable pair, 4 label every candidate without pairing).
// Answers the number of labels (copied to `labelled` in label order), -2 for
// no candidate, -3 for candidates without a pair, -0x89 when the window is
// too wide for the scratch area and -0xF0 when the scratch area cannot be
// had. `cands` keeps every candidate.
int extract_candidates(const EDGE_SRCH& s, const MarkParams& m, int flags,
                       std::vector<Cand>& cands, std::vector<Cand>* labelled);

// Pairs (or, with flag 4, lists) held candidates; the same answers.
int pair_candidates(std::vector<Cand>& cands, const MarkParams& m, int flags,
                    std::vector<Cand>* labelled);

}  // namespace rimfind
