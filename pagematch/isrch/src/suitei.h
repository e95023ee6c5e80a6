// The transform estimate from point pairs (module suitei): a small skew, a
// magnification per axis and an offset per axis, fitted by least squares to
// matched form and page points. The image search fits its anchor patterns
// with it, line matching its matched line ends.
#pragma once
#include <cstdint>

namespace trw {

// One point of a pair list (five i32 words, 20 bytes). Form points and page
// points lie in two parallel arrays; a pair takes part while its page
// point's score is 0 or more (the statistics checks keep a residual there,
// -1 for a rejected pair).
struct PT_REC {
  int32_t x;
  int32_t y;
  int32_t score;
  int32_t spare;
  int32_t work;
};
static_assert(sizeof(PT_REC) == 20);

// The estimate record (24 bytes): the truncated means of the pairs used,
// unshifted, then the skew.
struct TRI_ESTIMATE {
  int32_t mean_form_x;
  int32_t mean_form_y;
  int32_t mean_page_x;
  int32_t mean_page_y;
  double t;  // skew, radians (small-angle form)
};
static_assert(sizeof(TRI_ESTIMATE) == 24);

// Fits x' = a (x - t y) + ox, y' = d (t x + y) + oy over the pairs that take
// part, both sides shifted by 16. Outputs start as a = d = 1, t = 0, ox = oy
// = 0 and stay so when the pairs cannot fix the transform (collinear form
// points). Returns 0, or -5 (traced) when fewer than 3 pairs take part.
int GetParam_Triangle(const PT_REC* form, const PT_REC* page, int count, double* a, double* d,
                      TRI_ESTIMATE* estimate, int32_t* ox, int32_t* oy);

}  // namespace trw
