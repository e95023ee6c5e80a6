// The steps of the line dictionary and of line matching, shared by both
// sides so that the form and the page are described in the same terms.
//
//   extraction   line_image_half, get_lines, cut_short_lines
//   labels       line_labels, make_label, limit_lines, label_usable_check
//   connection   connect_main, search_closevecs, get_txty_line, line_chain_merge
//   skew         get_skew, lines_rotate, line_normalize_origin
//   matching     label_match_main, label_match, dp_line_main, dp_line,
//                Split_VecRow, DP_Vecs
//   DP           page_dpmatch (normal_dat, dp_run, dp_init, dp_fill,
//                path_trace, dp_seq_offset, DumpPath)
//   pairs        make_eit, pair_thin, Stat_Check, prevlines_save, prevlines_turn
//
// Steps answer small negative numbers: -10 no memory, -4 a buffer or
// argument out of its bounds, -5 nothing usable. Line lists are
// std::vector<AL_LINE>, the vertical lines first.
#pragma once
#include <cstdint>
#include <vector>

#include "pagematch/almatch/linedic.h"
#include "pagematch/almatch/linematch.h"
#include "pagematch/isrch/src/suitei.h"
#include "pagematch/trw.h"

namespace trw::al {

using Lines = std::vector<AL_LINE>;
using Labels = std::vector<AL_LABEL>;

inline constexpr int kNoMemory = -10;
inline constexpr int kBounds = -4;
inline constexpr int kUnusable = -5;
inline constexpr int32_t kInf = 2147483647;
inline constexpr int kMaxExtracted = 32000;
inline constexpr int kMaxLabels = 256;

// Millimetres to dots as truncate(mm x resolution / 25.4).
int32_t mm_dots(double mm, int32_t dpi);
// Recomputes the midpoint and the length from words 0-3.
void line_measure(AL_LINE& l);
// A line whose page words 4-7 equal its end points, measured.
AL_LINE make_line(int x1, int y1, int x2, int y2, int kind);
// The noise size of gomi_size for the resolution class of `dpi`.
int32_t noise_size(const TRW_PARAM* param, int32_t dpi);

// --- extraction -----------------------------------------------------------
// The half-resolution image (C heap bits, free()); 0 or -10.
int line_image_half(const TRW_IMAGE* image, TRW_IMAGE* out);
// The rule lines of the half image; 0, -10 or -4.
int get_lines(TRW_IMAGE* half, Lines* out, int32_t half_dpi);
// Drops lines shorter than `mm` (x 0.88 in mode 1), vertical lines first.
void cut_short_lines(Lines* lines, double mm, int32_t half_dpi, int mode);
// Halftone removal and the noise cut; 0, -10 or -4.
int remove_halftone(TRW_IMAGE* image, int32_t noise);

// --- labels ---------------------------------------------------------------
bool cmp_length_desc(const AL_LINE& a, const AL_LINE& b);
void line_labels(Lines* lines);
int make_label(const Lines& lines, Labels* out);
void limit_lines(Lines* lines, int32_t maximum);
int label_usable_check(const Labels& labels, const Lines& lines, int32_t half_dpi);

// --- connection -----------------------------------------------------------
int connect_main(const Lines& in, Lines* out, int32_t half_dpi, int32_t height, int mode);
inline constexpr int kColumns = 4096;
struct TXTY_INDEX {
  std::vector<int32_t> first, last;  // per column; last -1 when empty
  std::vector<int32_t> y, index;     // the entries, by x then y
};
int get_txty_line(const Lines& lines, TXTY_INDEX* out, int width_bound, int mode);
int search_closevecs(const Lines& lines, std::vector<int32_t>* prev, std::vector<int32_t>* next, int32_t along,
                     int32_t across, int width_bound, int32_t height);
void line_chain_merge(Lines* lines, std::vector<int32_t>* prev, std::vector<int32_t>* next);

// --- skew -----------------------------------------------------------------
int get_skew(const Lines& lines, double* angle);
void lines_rotate(Lines* lines, double angle);
void line_normalize_origin(Lines* lines, int32_t width, int32_t height);

// --- label and row matching -----------------------------------------------
int label_match_main(const AL_LABEL* dic, int dic_count, const AL_LABEL* page, int page_count,
                     std::vector<int32_t>* corr, int64_t* cost_v, int64_t* cost_h);
int label_match(const AL_LABEL* dic, int dic_count, const AL_LABEL* page, int page_count, int32_t* corr,
                int64_t* cost);
int dp_line_main(const LINE_DIC& dic, const Labels& page_labels, const Lines& page_lines,
                 const std::vector<int32_t>& label_corr, std::vector<int32_t>* line_corr, int32_t half_dpi);
int dp_line(const AL_LABEL& dl, const AL_LINE* dic_lines, const AL_LABEL& pl, const Lines& page_lines,
            std::vector<int32_t>* line_corr, int32_t half_dpi);
int DP_Vecs(Lines* dic_row, Lines* page_row, std::vector<int32_t>* row_corr, const AL_LABEL& dl, double scale,
            int32_t half_dpi);

// --- DP alignment ---------------------------------------------------------
inline constexpr int kDpElems = 512;
inline constexpr int kSeqMax = 8192;
inline constexpr int32_t kNoAlignment = 99999999;
struct SEQ_ELEM {
  int32_t key;
  int32_t length;
};
struct DP_PATH {
  int32_t count[2] = {0, 0};
  int32_t pairs[2][kDpElems][2] = {};  // (dictionary key, page key)
};
int page_dpmatch(const Lines& dic, const Lines& page, DP_PATH* path, int64_t* cost, int32_t half_dpi);
// The densified page sequence (elements from 1); 0 or -4.
int normal_dat(std::vector<SEQ_ELEM>* seq);
void dp_seq_offset(std::vector<SEQ_ELEM>* seq);

// --- pairs ----------------------------------------------------------------
int make_eit(const LINE_DIC& dic, const Lines& page, const std::vector<int32_t>& line_corr, PTPAIR_LIST* result,
             int32_t factor);
void pair_thin(PT_REC* page, int count);
int Stat_Check(const PT_REC* form, PT_REC* page, int count, double xmag, double ymag, const TRI_ESTIMATE& angles,
               int32_t ox, int32_t oy);
int prevlines_save(PREV_LINES* prev, const Lines& lines);
int prevlines_turn(const PREV_LINES& prev, Lines* out, int32_t half_width, int32_t half_height);

}  // namespace trw::al
