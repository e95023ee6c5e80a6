// The matcher's process-wide settings: the strategy values of the image
// search and of line matching, `thread_trans` and the all-fields switch.
//
// trw_loadparam replaces them all at every call; the stages only read them.
// Like every call into the matcher, nothing here is guarded.
#pragma once
#include <cstdint>

#include "pagematch/trw.h"

namespace trw {

struct TRW_STRATEGY {
  // First group: the image search.
  int32_t is_threxor;      // least score of the mismatch-count pattern search
  int32_t is_thremark;     // least score of the mark search
  double is_ratemark;      // least share of a perfect mark score
  double is_gomirate;      // black pixels around a mark / isolation distance
  double is_reformchk;     // least triangle score of the reform check
  double is_linescore;     // share of edge pixels that makes thin lines
  int32_t is_triuse;       // most triangles one anchor may serve
  double is_blackmax;      // black-rate bounds of an anchor triangle
  double is_blackmin;
  double is_amimax;        // greatest halftone rate of an anchor triangle
  double is_triheight;     // least triangle height / least side
  double is_difok;         // greatest distance of a pre-check condition
  int32_t is_dmeanok;      // least mean separation in the pre-check
  double is_lenthre;       // smallest rejection distance of the statistics check
  int32_t is_areamgn;      // margin of the anchor search areas
  int32_t is_precheck;     // number of pre-check conditions (0 off)
  // Second group: line matching.
  double is_frame_lmin;    // box-size limits of line connection, mm
  double is_frame_lmax;
  double is_frame_dist;    // along reach of the first connection pass, mm
  double is_line_dist;     // along reach of the later passes, mm
  int32_t is_area_width;   // least across reach of line connection, dots
  double is_cut_vec;       // lines shorter than this (mm) are dropped
  double is_mag_range;     // allowed magnification 1 +- this
  double is_min_len;       // least line length for labels and DP, mm
  double is_dist_margin;   // length allowance of DP matching
  double is_dif_rate;      // greatest relative difference of line counts
  double is_ami_beta;      // halftone + solid share that starts halftone removal
  double is_ambt_border;   // halftone or solid share that refuses the dictionary
  int32_t is_match_mode;   // which recorded strategies a match tries
  int32_t is_mkdic_mode;   // how dictionary making orders the strategies
  int32_t is_max_okline;   // most lines kept
};

// The built-in values.
TRW_STRATEGY strategy_defaults();
// Writes the built-in defaults of the parameter block into `param` (the
// fields that have one; nothing else is touched).
void param_defaults(TRW_PARAM* param);

// Process-wide values, valid after the first trw_loadparam (defaults before).
const TRW_STRATEGY& strategy();
uint8_t thread_trans();
// The TRW_setallers switch (read by the dictionary restore).
int32_t setallers();
void set_setallers(int32_t on);

}  // namespace trw
