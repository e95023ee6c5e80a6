// DP matching of line rows: inside each pair of labels the lines are paired
// one to one by aligning their orders across the lines (Part of line
// matching; the alignment itself is page_dpmatch).
//
//   dp_line_main   every label pair
//   dp_line        one label pair; collinear pieces are aligned per end
//   Split_VecRow   the end row and the start row of a label's pieces
//   DP_Vecs        aligns two rows and pairs their lines
#include <algorithm>
#include <cstdlib>
#include <new>

#include "pagematch/almatch/alline.h"
#include "pagematch/reform/trwlog.h"
#include "pagematch/reform/trwparam.h"

namespace trw::al {

namespace {

// The position across the line that rows are sorted and aligned on: midpoint y for kind 1,
// midpoint x otherwise, the same key sequence_of uses.
bool cmp_mid_y(const AL_LINE& a, const AL_LINE& b) { return a.my < b.my; }
bool cmp_mid_x(const AL_LINE& a, const AL_LINE& b) { return a.mx < b.mx; }
int32_t key_of(const AL_LINE& l) { return l.kind == 1 ? l.my : l.mx; }

// The row's first line's key is held by no other line of its kind.
bool first_key_unique(const Lines& row) {
  // Only lines of the first line's kind are compared, and a row of zero or one line passes.
  for (size_t i = 1; i < row.size(); ++i)
    if (row[i].kind == row[0].kind && key_of(row[i]) == key_of(row[0])) return false;
  return true;
}

// A line with nothing joined on its far side (right for kind 1, above otherwise) goes to the end
// row, and one with nothing on its near side goes to the start row; a lone line goes to both. Rows
// are appended to, not cleared.
void Split_VecRow(const Lines& lines, Lines* end_row, Lines* start_row) {
  for (const AL_LINE& l : lines) {
    const bool at_end = l.kind == 1 ? l.right == 0 : l.above == 0;
    const bool at_start = l.kind == 1 ? l.left == 0 : l.below == 0;
    if (at_end) end_row->push_back(l);
    if (at_start) start_row->push_back(l);
  }
}

// Writes the pairs of one row alignment; a short label writes only every
// tenth line of its row plus the first and the last paired one.
void write_pairs(const Lines& dic_row, const Lines& page_row, const std::vector<int32_t>& row_corr, bool short_label,
                 std::vector<int32_t>* line_corr) {
  int first = -1, last = -1;
  for (size_t p = 0; p < row_corr.size(); ++p)
    if (row_corr[p] >= 0) {
      if (first < 0) first = static_cast<int>(p);
      last = static_cast<int>(p);
    }
  for (size_t p = 0; p < row_corr.size(); ++p) {
    if (row_corr[p] < 0) continue;
    // A short label whose paired positions run 0 to 24 writes only 0, 10, 20 and 24.
    if (short_label && p % 10 != 0 && static_cast<int>(p) != first && static_cast<int>(p) != last) continue;
    // work holds the index dp_line gave the line in its full list, so pairs land on the right
    // lines after sorting or splitting. An unpaired position writes nothing, so an earlier row's
    // pair survives.
    const int32_t d = dic_row[p].work, q = page_row[static_cast<size_t>(row_corr[p])].work;
    if (d >= 0 && static_cast<size_t>(d) < line_corr->size()) (*line_corr)[static_cast<size_t>(d)] = q;
  }
}

}  // namespace

int DP_Vecs(Lines* dic_row, Lines* page_row, std::vector<int32_t>* row_corr, const AL_LABEL& dl, double scale,
            int32_t half_dpi) {
  const TRW_STRATEGY& s = strategy();
  const int n = static_cast<int>(dic_row->size()), m = static_cast<int>(page_row->size());
  row_corr->assign(dic_row->size(), -1);
  // Each row needs 2 to 511 lines, and the counts may differ by at most n x is_dif_rate,
  // truncated: with a rate of 0.2, 20 dictionary lines accept 24 page lines but not 25. Each
  // rejection returns 0 with no pairs.
  if (n < 2 || n > 511 || m < 2 || m > 511 || std::abs(n - m) > static_cast<int>(n * s.is_dif_rate)) return 0;
  const auto cmp = dl.kind == 1 ? cmp_mid_y : cmp_mid_x;
  // Sorting is in place, so row_corr and write_pairs read positions in these sorted rows.
  std::stable_sort(dic_row->begin(), dic_row->end(), cmp);
  std::stable_sort(page_row->begin(), page_row->end(), cmp);
  if (!first_key_unique(*dic_row) || !first_key_unique(*page_row)) return 0;
  DP_PATH path;
  int64_t cost = 0;
  const int r = page_dpmatch(*dic_row, *page_row, &path, &cost, half_dpi);
  if (r != 0) {
    TRW_LOGMSG(static_cast<uint32_t>(r), "DP_Vecs()");
    return r;
  }
  // n x e is taken off the cost before it is compared with the allowance. Example: avg 100 and
  // scale 1.05 give e 5; with n = m = 20 the allowance is 100, so cost 250 leaves 150 and the row
  // is rejected.
  const int64_t avg = dl.avg_length;
  const int64_t e = std::abs(avg - static_cast<int64_t>(static_cast<double>(avg) * scale));
  const int64_t allowance = std::max<int64_t>(
      static_cast<int64_t>(static_cast<double>(std::abs(n - m)) * static_cast<double>(avg) * s.is_dist_margin), avg);
  if (allowance < cost - n * e) return 0;
  const int kind = dl.kind == 1 ? 1 : 0;
  const int count = path.count[kind];
  if (count < 2) return 0;
  // The page span must be 0.88 to 1.12 of the dictionary span: keys 100-500 against 110-530 give
  // 1.05 and pass.
  const int32_t dspan = path.pairs[kind][count - 1][0] - path.pairs[kind][0][0];
  const int32_t pspan = path.pairs[kind][count - 1][1] - path.pairs[kind][0][1];
  if (dspan == 0) return 0;
  const double ratio = static_cast<double>(pspan) / dspan;
  if (ratio < 0.88 || ratio > 1.12) return 0;
  for (int k = 0; k < count; ++k) {
    int di = -1, pi = -1;
    // A key is mapped back to the first row line holding it; a later pair for the same dictionary
    // line overwrites an earlier one.
    for (int i = 0; i < n && di < 0; ++i)
      if (key_of((*dic_row)[static_cast<size_t>(i)]) == path.pairs[kind][k][0]) di = i;
    for (int i = 0; i < m && pi < 0; ++i)
      if (key_of((*page_row)[static_cast<size_t>(i)]) == path.pairs[kind][k][1]) pi = i;
    if (di >= 0 && pi >= 0) (*row_corr)[static_cast<size_t>(di)] = pi;
  }
  return 0;
}

int dp_line(const AL_LABEL& dl, const AL_LINE* dic_lines, const AL_LABEL& pl, const Lines& page_lines,
            std::vector<int32_t>* line_corr, int32_t half_dpi) {
  Lines drow, prow;
  try {
    for (int32_t i = 0; i < dl.count; ++i) {
      AL_LINE l = dic_lines[dl.first + i];
      l.work = static_cast<int16_t>(dl.first + i);
      drow.push_back(l);
    }
    for (int32_t i = 0; i < pl.count; ++i) {
      AL_LINE l = page_lines[static_cast<size_t>(pl.first + i)];
      l.work = static_cast<int16_t>(pl.first + i);
      prow.push_back(l);
    }
  } catch (const std::bad_alloc&) {
    TRW_LOGMSG(static_cast<uint32_t>(kNoMemory), "dp_line()");
    return kNoMemory;
  }
  const double scale = static_cast<double>(pl.avg_length) / dl.avg_length;
  // min_len is is_min_len millimetres in half-resolution dots: 5 mm at 200 dpi gives 39, so a
  // dictionary average of 19 makes a short label and 20 does not.
  const int32_t min_len = static_cast<int32_t>(half_dpi * strategy().is_min_len / 25.4);
  const bool short_label = 2 * int64_t{dl.avg_length} < min_len;
  std::vector<int32_t> row_corr;
  int r = 0;
  if (dl.collinear == 0) {
    r = DP_Vecs(&drow, &prow, &row_corr, dl, scale, half_dpi);
    if (r == 0) write_pairs(drow, prow, row_corr, short_label, line_corr);
  } else {
    Lines dend, dstart, pend, pstart;
    try {
      Split_VecRow(drow, &dend, &dstart);
      Split_VecRow(prow, &pend, &pstart);
    } catch (const std::bad_alloc&) {
      TRW_LOGMSG(static_cast<uint32_t>(kNoMemory), "Split_VecRow()");
      return kNoMemory;
    }
    r = DP_Vecs(&dend, &pend, &row_corr, dl, scale, half_dpi);
    if (r == 0) {
      write_pairs(dend, pend, row_corr, short_label, line_corr);
      // The start row runs only after the end row succeeds, and its writes come last, so a line in
      // both rows keeps the start row's pair when it has one.
      r = DP_Vecs(&dstart, &pstart, &row_corr, dl, scale, half_dpi);
      if (r == 0) write_pairs(dstart, pstart, row_corr, short_label, line_corr);
    }
  }
  if (r != 0) TRW_LOGMSG(static_cast<uint32_t>(r), "dp_line()");
  return r;
}

int dp_line_main(const LINE_DIC& dic, const Labels& page_labels, const Lines& page_lines,
                 const std::vector<int32_t>& label_corr, std::vector<int32_t>* line_corr, int32_t half_dpi) {
  try {
    line_corr->assign(static_cast<size_t>(std::max(dic.line_count, 0)), -1);
  } catch (const std::bad_alloc&) {
    TRW_LOGMSG(static_cast<uint32_t>(kNoMemory), "dp_line_main()");
    return kNoMemory;
  }
  for (int32_t i = 0; i < dic.label_count; ++i) {
    // Unpaired or out-of-range page labels are passed over; the first error returns with the
    // earlier pairs left in line_corr.
    const int32_t j = label_corr[static_cast<size_t>(i)];
    if (j < 0 || static_cast<size_t>(j) >= page_labels.size()) continue;
    const int r = dp_line(dic.labels[i], dic.lines, page_labels[static_cast<size_t>(j)], page_lines, line_corr,
                          half_dpi);
    if (r != 0) {
      TRW_LOGMSG(static_cast<uint32_t>(r), "dp_line_main()");
      return r;
    }
  }
  return 0;
}

}  // namespace trw::al
