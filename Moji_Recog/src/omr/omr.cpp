// Mark fields: the timing search, the dot search and the column results.
#include "Moji_Recog/src/omr/omr.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "platform/bitimage.h"

namespace glyphcore {

// Picks one 64-byte record of eight doubles from omr_mark, read at 8-byte steps in the order of
// the fields. Any layout row outside 0-4 falls back to record 0, so layout 7 gets the same
// geometry as layout 0.
OMR_GEOMETRY omr_geometry(int layout_row) {
  if (layout_row < 0 || layout_row > 4) layout_row = 0;
  const uint8_t* p = omr_mark.data() + static_cast<size_t>(layout_row) * 64;
  OMR_GEOMETRY g;
  g.timing_height = load_f64(p + 0);
  g.timing_width = load_f64(p + 8);
  g.cell_width = load_f64(p + 16);
  g.first_row = load_f64(p + 24);
  g.band_half = load_f64(p + 32);
  g.search_depth = load_f64(p + 40);
  g.column_pitch = load_f64(p + 48);
  g.row_pitch = load_f64(p + 56);
  return g;
}

namespace {

// The parameter rows at the page's resolution.
struct OmrParams {
  int r[18] = {};
};

// Scales a copy of the parameter table, so the shared table stays as it is, with init_paratbl at
// the image's two resolutions. It then takes the 16-bit value at byte 18 of each of the 18 rows.
OmrParams load_params(const IMGDESC& image) {
  std::array<uint8_t, 432> t = omr_paratbl_data;
  init_paratbl(t.data(), static_cast<uint32_t>(t.size()), image.x_resolution, image.y_resolution);
  OmrParams p;
  for (int i = 0; i < 18; ++i) p.r[i] = le16(t.data() + i * kParamRowSize + 18);
  return p;
}

// Millimetres in dots. The geometry comes from the registry: a value that is
// no number, or lies outside any image, is held to what an image can hold.
double dots(double mm, int resolution) {
  // Example: 5 mm at 240 dpi gives 5 * 240 / 25.4 ≈ 47.2 dots. A NaN or infinite product gives 0
  // rather than a clamped value.
  const double d = mm * resolution / 25.4;
  if (!std::isfinite(d)) return 0.0;
  return std::clamp(d, -65535.0, 65535.0);
}

// Pixels of the current image; anything outside reads white.
struct Pixels {
  const uint8_t* bits;
  size_t stride;
  int w, h;
  bool at(int x, int y) const {
    // Because outside pixels read white, every scan below stops at the image edge instead of
    // indexing past the buffer.
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    return plat::bits::get_w(bits, stride, x, y);
  }
};

struct Mark {
  double x = 0, y = 0;
};

struct Search {
  const Pixels& px;
  const OmrParams& p;
  int left, right, top, bottom;
  bool downwards;            // layout 4: the timing row is at the top
  // Timing-mark height and width, scan depth and column pitch, all in dots; omr_main fills them
  // from omr_geometry.
  double th, tw, depth, pitch;
  int columns;

  // One scan line through (left, y0) along slope t: three rows ORed.
  bool line_at(int x, double y0, double t) const {
    // The row follows the slope from the left edge. With t = 0.01 and x = left + 150, y lies 1.5
    // rows below y0 and is rounded. ORing the rows above and below catches a mark edge that falls
    // between rows.
    const int y = static_cast<int>(std::lround(y0 + t * (x - left)));
    return px.at(x, y - 1) || px.at(x, y) || px.at(x, y + 1);
  }

  // The black run through (x, y) on row y, bridging nothing: its ends.
  void run_ends(int x, int y, int& a, int& b) const {
    // Grows the run one pixel at a time until the first white pixel. It may reach up to twice the
    // timing width beyond the search window, so a mark straddling the window edge keeps its full
    // width.
    a = b = x;
    while (a - 1 >= left - 2 * static_cast<int>(tw) && px.at(a - 1, y)) --a;
    while (b + 1 <= right + 2 * static_cast<int>(tw) && px.at(b + 1, y)) ++b;
  }

  enum class Verdict { Ok, Height, Width };

  // Follows a candidate vertically through its centre column.
  Verdict follow(double cx, double cy, double t, Mark& out) const {
    // Moves the sampling column against the slope as y leaves cy, so a skewed mark is followed
    // down its own centre.
    auto col = [&](int y) { return static_cast<int>(std::lround(cx - t * (y - cy))); };
    const int y0 = static_cast<int>(std::lround(cy));
    int hi = y0, lo = y0;
    // Walks up, then down, bridging white gaps of up to 4 pixels; a fifth white pixel in a row
    // ends the walk. hi and lo keep the last black rows seen.
    for (int gap = 0, y = y0 - 1; y >= top - static_cast<int>(th) - 1; --y) {
      if (px.at(col(y), y)) { hi = y; gap = 0; }
      else if (++gap > 4) break;
    }
    for (int gap = 0, y = y0 + 1; y <= bottom + static_cast<int>(th) + 1; ++y) {
      if (px.at(col(y), y)) { lo = y; gap = 0; }
      else if (++gap > 4) break;
    }
    const int height = lo - hi + 1;
    // With th = 24 and r[3] = 3, heights 21 to 27 pass.
    if (height < th - p.r[3] || height > th + p.r[3]) return Verdict::Height;
    // The width band is asymmetric: r[5] below the timing width and r[4] above it.
    const double wmin = tw - p.r[5], wmax = tw + p.r[4];
    int good = 0, rows = 0;
    double sx = 0;
    // Each black row's run is measured. Rows of acceptable width add their run centre, shifted
    // back by t * (y - cy) so every centre refers to the row cy.
    for (int y = hi; y <= lo; ++y) {
      const int x = col(y);
      if (!px.at(x, y)) continue;
      ++rows;
      int a, b;
      run_ends(x, y, a, b);
      const int w = b - a + 1;
      if (w >= wmin && w <= wmax) {
        ++good;
        sx += (a + b) / 2.0 + t * (y - cy);
      }
    }
    // At least half the black rows must have a good width: 9 good rows out of 20 fails with Width.
    if (rows == 0 || good * 2 < rows) return Verdict::Width;
    out.x = sx / good;
    out.y = (hi + lo) / 2.0;
    return Verdict::Ok;
  }

  // One scan line: the candidates, then their marks. 0 found, or an answer.
  uint32_t try_line(double y0, double t, std::vector<Mark>& marks, bool& enough) const {
    // enough stays false unless enough width-matching candidates turn up. run uses it to tell
    // lines that merely missed from lines whose marks failed a test.
    enough = false;
    struct Cand {
      int start, length;
    };
    std::vector<Cand> cands;
    int x = left;
    // Collection stops after kOmrCandidateLimit candidates, even if the line goes on.
    while (x <= right && static_cast<int>(cands.size()) < kOmrCandidateLimit) {
      if (!line_at(x, y0, t)) {
        ++x;
        continue;
      }
      const int start = x;
      while (x <= right && line_at(x, y0, t)) ++x;
      const int length = x - start;
      // A run is kept only if it is at least r[16] long and is followed by r[17] white pixels or
      // the window end. A run closed by a shorter gap is dropped, and the black after that gap
      // starts a new run.
      int white = 0;
      while (x + white <= right && !line_at(x + white, y0, t) && white < p.r[17]) ++white;
      const bool closed = white >= p.r[17] || x + white > right;
      if (length >= p.r[16] && closed) cands.push_back({start, length});
      x += white;
    }
    std::vector<Cand> counted;
    for (const Cand& c : cands)
      if (c.length >= tw - p.r[5] && c.length <= tw + p.r[4]) counted.push_back(c);
    // Here enough stays false, so run does not take this code as its answer.
    if (static_cast<int>(counted.size()) < columns) return kOmrFewMarks;
    enough = true;
    marks.clear();
    int bad_height = 0, bad_width = 0;
    for (const Cand& c : counted) {
      // Example: start 100 and length 20 give cx = 109.5. The following y is the scan line's
      // height at that x.
      const double cx = c.start + (c.length - 1) / 2.0;
      Mark m;
      switch (follow(cx, y0 + t * (cx - left), t, m)) {
        case Verdict::Ok: marks.push_back(m); break;
        case Verdict::Height: ++bad_height; break;
        case Verdict::Width: ++bad_width; break;
      }
    }
    if (static_cast<int>(marks.size()) < columns) {
      // Ties go to height: 2 height failures against 2 width failures give kOmrBadHeight.
      if (bad_height > 0 && bad_height >= bad_width) return kOmrBadHeight;
      if (bad_width > 0) return kOmrBadWidth;
      return kOmrFewMarks;
    }
    // Marks come in left-to-right order, so surplus marks past the column count are dropped from
    // the right.
    marks.resize(static_cast<size_t>(columns));
    // With pitch 60 and r[6] = 10, neighbours closer than 50 dots fail.
    for (size_t i = 1; i < marks.size(); ++i)
      if (marks[i].x - marks[i - 1].x < pitch - p.r[6]) return kOmrCloseMarks;
    return 0;
  }

  // Three attempts at finer and finer steps, the skew's sign turned after
  // the first failure and after a failure on the marks' height.
  uint32_t run(double t, std::vector<Mark>& marks) const {
    // With th = 24 the steps are 12, 8 and 6, so the first pass scans depths 6, 18, 30 and so on.
    // Depth is measured down from top for layout 4 and up from bottom otherwise. The answer is the
    // code of the last line that had enough candidates.
    uint32_t answer = kOmrFewMarks;
    for (int attempt = 0; attempt < 3; ++attempt) {
      const double step = std::max(1.0, th / (attempt + 2));
      answer = kOmrFewMarks;
      for (double d = step / 2; d <= depth; d += step) {
        const double y0 = downwards ? top + d : bottom - d;
        bool enough = false;
        const uint32_t rc = try_line(y0, t, marks, enough);
        if (rc == 0) return 0;
        if (enough) answer = rc;
      }
      // The flip after the third attempt has no effect, since the loop ends there.
      if (attempt == 0 || answer == kOmrBadHeight) t = -t;
    }
    return answer;
  }
};

// The code a column's cells give (and whether the column is rejected).
struct ColumnValue {
  uint16_t value = 0;
  bool rejected = false;
  uint16_t mask = 0;  // marked rows
};

// Bit j of mask is set when row j is marked, whatever the mark code.
ColumnValue column_value(const uint8_t* cells, int rows, uint8_t mark_code) {
  ColumnValue v;
  for (int j = 0; j < rows; ++j)
    if (cells[j] == kCellMarked) v.mask = static_cast<uint16_t>(v.mask | (1u << j));
  if (mark_code == 0x40) {
    v.value = v.mask;
    for (int j = 0; j < rows; ++j) {
      if (cells[j] != kCellDoubtful) continue;
      // A doubtful row of a field of up to 6 rows sets bit 6 of the mask;
      // with more rows that bit is a row's own, so a doubtful row 0-7
      // rejects the column and rows 8-11 set bit 6 of the high byte.
      if (rows <= 6) v.value |= 0x0040;
      else if (j <= 7) v.rejected = true;
      else v.value |= 0x4000;
    }
    if (v.rejected) v.value = 0;
  } else if (mark_code == 0x80) {
    // Rows 0-5 fill the low byte and rows 6-11 the high byte. With rows 2 and 7 marked the value
    // is 0x0204. A byte with no mark and no doubt becomes 0x80, so an empty column gives 0x8080.
    uint8_t b[2] = {0, 0};
    for (int j = 0; j < rows; ++j) {
      const int k = j < 6 ? 0 : 1;
      if (cells[j] == kCellMarked) b[k] = static_cast<uint8_t>(b[k] | (1u << (j - 6 * k)));
      else if (cells[j] == kCellDoubtful) b[k] |= 0x40;
    }
    for (uint8_t& x : b)
      if (x == 0) x = 0x80;
    v.value = static_cast<uint16_t>(b[0] | (b[1] << 8));
  } else {
    // Exactly one mark is allowed. With 10 rows and the mark in row 3 the value is 0xF0 | 6 =
    // 0xF6; no mark gives 0x40. A second mark or any doubtful row rejects the column.
    int first = -1;
    for (int j = 0; j < rows; ++j) {
      if (cells[j] == kCellDoubtful) v.rejected = true;
      if (cells[j] != kCellMarked) continue;
      if (first >= 0) v.rejected = true;
      else first = j;
    }
    v.value = first < 0 ? 0x40 : static_cast<uint16_t>(0xF0 | (rows - first - 1));
    if (v.rejected) v.value = 0;
  }
  return v;
}

// A rejected column has no candidates. Its code is 0x4040 under mark code 0x80 and 0 otherwise,
// and it loses its blank flag.
void reject_column(CCB& c, uint8_t mark_code) {
  c.state |= kCcbRejected;
  c.decided_count = 0;
  c.decided[0].code = mark_code == 0x80 ? 0x4040 : 0;
  c.decided[0].score = 0;
  c.image_state &= static_cast<uint16_t>(~kPosBlank);
}

void set_column(CCB& c, uint16_t value) {
  c.state |= kCcbDecided;
  c.decided_count = 1;
  c.decided[0].code = value;
  c.decided[0].score = 0;
  c.image_state &= static_cast<uint16_t>(~kPosBlank);
}

// The column results (log id 0x88D5), with the cancel marks.
void column_results(CCB* ccbs, const MARKDEF& def, int columns,
                    const std::vector<std::array<uint8_t, 12>>& cells, bool found) {
  // Clearing both state bits first keeps flags from an earlier pass off columns that this pass
  // decides differently.
  ocr_log(3, kLogOmrColumns, 0, columns);
  bool cancelled = false;
  for (int i = 0; i < columns; ++i) {
    CCB& c = ccbs[i];
    c.state &= static_cast<uint16_t>(~(kCcbRejected | kCcbDecided));
    // Once a column has cancelled, every later column is forced: under 0x40 to a decided blank
    // with no candidate, otherwise to the empty code 0x8080 or 0x40.
    if (cancelled) {
      if (def.mark_code == 0x40) {
        c.state |= kCcbDecided;
        c.decided_count = 0;
        c.decided[0].code = 0;
        c.image_state |= kPosBlank;
      } else {
        set_column(c, def.mark_code == 0x80 ? 0x8080 : 0x40);
      }
      continue;
    }
    // Without timing marks every column is rejected; cancelling cannot happen then, as it needs a
    // column value.
    if (!found) {
      reject_column(c, def.mark_code);
      continue;
    }
    const ColumnValue v = column_value(cells[static_cast<size_t>(i)].data(), def.rows, def.mark_code);
    if (v.rejected) reject_column(c, def.mark_code);
    else set_column(c, v.value);
    // In mode 2 a column marked in exactly rows 0-1 or rows 0-3 keeps its own value but cancels
    // all columns after it.
    if ((def.mode & 0x0F) == 2 && (v.mask == 3 || v.mask == 15)) cancelled = true;
  }
  ocr_log(3, kLogOmrColumns, 0x80, 0);
}

}  // namespace

// The result is 0 even when the timing search fails. That code goes only to the trace and the log,
// and the columns come out rejected.
uint32_t omr_main(CCB* ccbs, const MARKDEF& def, const IMGDESC& image, int columns, int top,
                  int bottom, int left, int right, OMR_TRACE* trace) {
  ocr_log(3, kLogOmrMain, 0, columns);
  if (def.rows > kOmrRowLimit) {
    const uint32_t rc = ocr_erset(kLogOmrMain, kOmrTooManyRows, def.rows, 0, nullptr);
    ocr_log(3, kLogOmrMain, 0x80, static_cast<int32_t>(rc));
    return kOmrTooManyRows;
  }
  // 136 matches the trace arrays, whose loop also stops at 136.
  columns = std::clamp(columns, 0, 136);
  const int xres = image.x_resolution != 0 ? image.x_resolution : 240;
  const int yres = image.y_resolution != 0 ? image.y_resolution : 240;
  const OmrParams p = load_params(image);
  const int layout = def.layout >> 4;
  const OMR_GEOMETRY geo = omr_geometry(layout);
  const Pixels px{reinterpret_cast<const uint8_t*>(image.bits), image.row_bytes, image.width,
                  image.height};
  const bool downwards = layout == 4;

  Search s{px, p, left, right, top, bottom, downwards, dots(geo.timing_height, yres),
           dots(geo.timing_width, xres), 0, dots(geo.column_pitch, xres), columns};
  // Depth is at least one timing height, so each attempt scans at least one line, and at most the
  // image height.
  s.depth = std::min(std::max(dots(geo.search_depth, yres), s.th), static_cast<double>(image.height));
  double t = 0;
  // Example: skew 200 gives a starting slope of 0.005. Skew values 0 and 8192 start the search
  // level.
  if (image.skew != 0 && image.skew != 8192) t = 1.0 / image.skew;

  std::vector<Mark> marks;
  uint32_t found = image.bits != nullptr && columns > 0 && columns <= kOmrCandidateLimit
                       ? s.run(t, marks)
                       : kOmrFewMarks;
  // At least one entry is kept; cells start zeroed until a row is measured.
  std::vector<std::array<uint8_t, 12>> cells(static_cast<size_t>(std::max(columns, 1)));
  if (found == 0) {
    // The skew the timing marks show: x per y from the first mark to the last.
    const Mark& a = marks.front();
    const Mark& b = marks.back();
    // The measured slope replaces the starting one. Marks at (100, 500) and (1300, 506) give t = 6
    // / 1200 = 0.005.
    t = b.x != a.x ? (b.y - a.y) / (b.x - a.x) : 0.0;
    const int dir = downwards ? -1 : 1;  // +1: rows stack upwards
    // def.offset shifts cells right in layouts 0-1, left in layouts 2-3, and not at all in layout
    // 4.
    const int side = layout <= 1 ? 1 : layout <= 3 ? -1 : 0;
    // A cell never reaches past the image, whatever the parameter rows say.
    const double band = std::min<double>((def.options & 0x01) != 0 ? p.r[10] / 2.0 : p.r[10], image.height);
    const double central = dots(geo.band_half, xres);
    const double half_width = std::min<double>((dots(geo.cell_width, xres) + p.r[9]) / 2.0, image.width);
    // A half width of 10.4 gives full = lround(20.8) + 1 = 22 pixels per row.
    const int full = static_cast<int>(std::lround(2 * half_width)) + 1;
    // Option bits come from bytes 16-17 of the unscaled table.
    const uint16_t opt = static_cast<uint16_t>(le16(omr_paratbl_data.data() + 16));
    double correction = 0;
    for (int j = 0; j < def.rows; ++j) {
      const double d = dots(geo.first_row, yres) + j * dots(geo.row_pitch, yres);
      double sum_shift = 0;
      int contributions = 0;
      for (int i = 0; i < columns; ++i) {
        // The cell sits d dots from its timing mark along the skew, above it unless the layout
        // runs downwards. correction moves every cell of the row.
        const double xc = marks[i].x + dir * t * d + side * def.offset;
        const double yc = marks[i].y - dir * d + correction;
        int inked = 0, inked_central = 0, rows = 0, first_ink = -1, last_ink = -1;
        bool solid_row = false;
        double ink_y = 0;
        int ink_n = 0;
        const int y_from = static_cast<int>(std::ceil(yc - band));
        const int y_to = static_cast<int>(std::floor(yc + band));
        // Rows with fewer than r[12] black pixels are not counted. A fully black row is not
        // counted either, but sets solid_row.
        for (int y = y_from; y <= y_to; ++y, ++rows) {
          const double xs = xc - t * (y - yc);
          const int x0 = static_cast<int>(std::lround(xs - half_width));
          int count = 0;
          for (int x = x0; x < x0 + full; ++x) count += px.at(x, y) ? 1 : 0;
          if (count >= full) solid_row = true;
          if (count < p.r[12] || count >= full) continue;
          ++inked;
          if (std::fabs(y - yc) <= central) ++inked_central;
          if (first_ink < 0) first_ink = rows;
          last_ink = rows;
          ink_y += y;
          ++ink_n;
        }
        uint8_t value = kCellEmpty;
        // r[13] counts inked rows across the whole band, while r[14] and r[15] count only rows
        // within central of the centre.
        if (inked >= p.r[13] || inked_central > p.r[14]) value = kCellMarked;
        else if (inked_central > p.r[15]) value = kCellDoubtful;
        // Option bit 0 makes a band inked in every row doubtful; bit 1 does the same for any fully
        // black row.
        if ((opt & 0x01) != 0 && rows > 0 && inked == rows) value = kCellDoubtful;
        if ((opt & 0x02) != 0 && solid_row) value = kCellDoubtful;
        cells[static_cast<size_t>(i)][static_cast<size_t>(j)] = value;
        // A mark that lies wholly inside its band and covers enough of it
        // shows where the row really is.
        if (value == kCellMarked && first_ink > 0 && last_ink < rows - 1 &&
            inked * 100 > p.r[11] * rows && ink_n > 0) {
          sum_shift += ink_y / ink_n - yc;
          ++contributions;
        }
        CCB& c = ccbs[i];
        const int cx0 = static_cast<int>(std::lround(xc - half_width));
        // x and width come from row 0 only. The vertical extent grows to the union of every row's
        // band, with negative y held at 0, and result_box receives a copy after each row.
        if (j == 0) {
          c.cell[0] = static_cast<uint16_t>(std::max(cx0, 0));
          c.cell[2] = static_cast<uint16_t>(full);
        }
        const int band_top = std::max(y_from, 0), band_bottom = std::max(y_to, 0);
        const int top_y = j == 0 ? band_top : std::min<int>(c.cell[1], band_top);
        const int bottom_y = j == 0 ? band_bottom : std::max(c.cell[1] + c.cell[3] - 1, band_bottom);
        c.cell[1] = static_cast<uint16_t>(top_y);
        c.cell[3] = static_cast<uint16_t>(bottom_y - top_y + 1);
        std::memcpy(c.result_box, c.cell, sizeof c.cell);
      }
      // Only downward layouts correct. The mean shift adds to the running correction, held within
      // a quarter row pitch (10 dots for a 40-dot pitch), and it moves the rows after this one.
      if (downwards && contributions > 0) {
        const double limit = dots(geo.row_pitch, yres) / 4;
        correction = std::clamp(correction + sum_shift / contributions, -limit, limit);
      }
    }
  }
  // mark and cell data are copied only when the search succeeded; otherwise the marks count is 0.
  if (trace != nullptr) {
    trace->timing = found;
    trace->marks = found == 0 ? columns : 0;
    for (int i = 0; i < columns && found == 0 && i < 136; ++i) {
      trace->mark_x[i] = marks[i].x;
      trace->mark_y[i] = marks[i].y;
      std::memcpy(trace->cells[i], cells[static_cast<size_t>(i)].data(), 12);
    }
  }
  column_results(ccbs, def, columns, cells,
                 found == 0);
  ocr_log(3, kLogOmrMain, 0x80, static_cast<int32_t>(found));
  return 0;
}

// A field without a mark definition returns 0xB0070A05 without running the search.
uint32_t omr_field(FLDFMT* field, const IMGDESC& image, int top, int bottom, int left, int right) {
  ocr_log(3, kLogOmrControl, 0, field->field_no);
  const auto* def = static_cast<const MARKDEF*>(field->kind_def);
  if (def == nullptr) return 0xB0070A05;
  const uint32_t rc =
      omr_main(field->first_ccb, *def, image, field->positions, top, bottom, left, right);
  ocr_log(3, kLogOmrControl, 0x80, static_cast<int32_t>(rc));
  return rc;
}

}  // namespace glyphcore
