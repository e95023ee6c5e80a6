/*
 * Draws synthetic label images for segmentation tests and turns them into the inputs the segmenter
 * takes. The constructor allocates a zeroed width × height grid of 16-bit labels and points image_
 * and the trace ring at member storage. box, shape and ink write labels into that grid, and box
 * and shape also record a piece for a line. build turns the recorded pieces into the line set on
 * the first call of lines, stage, work or contexts, so pieces added later are not seen. stage and
 * work serialise param as it is at that call, while run, paths and trace drive the segmenter and
 * read its answers back.
 */
#include "recog/KanjiFP/tests/seglines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/bytes.h"
#include "platform/files.h"

namespace loosehand::test {

// Values are assigned here rather than read from a file, so a case computed by hand against them
// keeps its expected result when the committed parameter text changes.
SEG_PARAM seg_test_param() {
  SEG_PARAM p;
  p.contain_window = 3;
  p.a_window = 2, p.a_width_share = 0.5f, p.a_vertical_ratio = 0.1f;
  p.b_window = 2, p.b_width_share = 0.8f, p.b_uncovered = 0.25f;
  p.c_window = 2, p.c_area_ratio = 0.6f, p.c_edge_ratio = 0.5f, p.c_width_share = 0.7f;
  p.small_size = 0.2f, p.small_contrast = 1.5f, p.small_gap = 0.15f;
  p.d_overlap = 0.6f, p.d_smaller = 0.05f;
  p.e_margin = 0.25f, p.e_overlap = 0.5f, p.e_smaller = 0.05f;
  p.hy_width_share = 0.5f, p.hy_end_ratio = 3.0f, p.hy_small_size = 0.3f, p.hy_small_gap = 0.1f;
  p.hy_band_margin = 0.2f, p.hy_override = 4.0f, p.hy_cross_limit = 3, p.hy_persist = 0.15f;
  p.hy_column_height = 0.25f, p.hy_bend = 0.35f, p.hy_double_share = 0.2f, p.hy_double_runs = 2;
  p.height_lower = 0.7f, p.height_upper = 1.3f, p.height_group_width = 1.4f;
  p.ratio_lower = 0.5f, p.ratio_upper = 1.3f, p.width_lower = 0.7f, p.width_upper = 1.3f;
  p.ratio_spread = 20.0f, p.width_spread = 1.0f, p.pitch_iterations = 3, p.pitch_converge = 0.05f;
  p.pitch_tolerance = 0.3f, p.pitch_growth = 1.0f, p.short_group = 0.5f, p.default_ratio = 0.9f, p.short_cell = 0.3f;
  p.unit_capacity = 2.0f;
  p.cand_max_width = 1.45f, p.cand_max_ratio = 1.6f;
  p.guide_width_lo = 0.4f, p.guide_width_hi = 1.5f, p.guide_height_lo = 0.6f, p.guide_height_hi = 1.5f;
  p.smooth5_factor = 1.1f, p.search_margin = 3.0f, p.depth_level = 9.0f, p.search_step = 1;
  p.cut_distance1 = 10.0f, p.cut_distance2 = 14.0f, p.cut_share = 0.5f;
  p.nodiv_width = 1.25f, p.nodiv_height = 0.5f, p.div_ratio = 1.35f, p.div_width_height = 1.5f, p.div_height = 0.7f;
  p.cut_margin = 2, p.edge_strip = 0.3f;
  p.recognise = 0;
  p.hyphen_combined = 1.0f, p.weight_distance = 0.04f, p.weight_gap = 0.01f;
  p.even_min_mean = 0.8f, p.even_max_mean = 1.2f, p.even_min_height = 0.6f, p.even_max_height = 1.3f, p.even_gap = 0.1f;
  p.single_width = 1.0f, p.single_height = 0.3f, p.single_size = 0.5f, p.single_centre = 0.3f;
  p.single_inset_max = 0.2f, p.single_inset_sum = 0.1f;
  p.pair_distance = 0.2f, p.pair_size = 0.5f, p.pair_gap = 0.5f, p.pair_width = 0.3f, p.pair_height = 0.1f;
  p.triple_distance = 0.3f, p.triple_angle = 0.1f, p.triple_gap = 0.2f, p.triple_size = 0.3f, p.triple_width = 0.2f;
  p.triple_spacing = 0.1f, p.triple_inner_plus = 1.0f;
  p.hyphen_bonus = 0.5f, p.low_ratio = 0.2f, p.low_ratio_bonus = 0.3f, p.narrow_limit = 0.35f, p.narrow_weight = 1.0f;
  p.wide_limit = 1.25f, p.wide_weight = 2.0f, p.weight_adjust = 1.0f;
  p.duplicate_distance = 30.0f, p.duplicate_gap = 10.0f, p.duplicate_penalty = 1.0f;
  return p;
}

// A nonzero read status gives false before out is touched; otherwise the parser's result is
// returned.
bool committed_seg_params(SEG_PARAM (&out)[kSegParamSets]) {
  std::vector<uint8_t> bytes;
  if (plat::read_file(QUORREL_FREE_PITCH_SEGMENTATION, bytes) != 0) return false;
  return seg_params_from_text(std::string(bytes.begin(), bytes.end()), out);
}

bool measured_seg_params(SEG_PARAM (&out)[kSegParamSets]) {
  // An unset variable falls back to the committed text, but a set one naming an unreadable file
  // returns false instead of falling back.
  const char* path = std::getenv("LOOSEHAND_SEG_PARAMS");
  if (path == nullptr) return committed_seg_params(out);
  std::vector<uint8_t> bytes;
  if (plat::read_file(path, bytes) != 0) return false;
  return seg_params_from_text(std::string(bytes.begin(), bytes.end()), out);
}

// The size is multiplied in size_t so width × height cannot overflow int. Value-initialisation
// leaves every cell 0, a label no piece gets because next_label_ starts at 1. trace_buf_ and ring_
// are set up by their member initialisers before this body runs.
SegLines::SegLines(int width, int height, int dpi)
    : width_(width), height_(height), cells_(static_cast<size_t>(width) * height) {
  // cells_ is only written by index and never resized, and copying is deleted, so this raw pointer
  // stays valid for the object's life.
  image_.labels = cells_.data();
  image_.width = static_cast<uint16_t>(width);
  image_.height = static_cast<uint16_t>(height);
  image_.x_resolution = image_.y_resolution = static_cast<uint16_t>(dpi);
  freeknj_log_init(trace_buf_.data(), static_cast<int32_t>(trace_buf_.size()), &ring_);
}

SegLines::~SegLines() {
  free_contexts();
  exs_free_strset(set_);
}

int SegLines::add_line() {
  pieces_.emplace_back();
  return static_cast<int>(pieces_.size()) - 1;
}

// The rectangle is inclusive, so box(l, 10, 10, 40, 40) inks 31 × 31 cells and records a piece
// with exactly that box.
uint16_t SegLines::box(int line, int x0, int y0, int x1, int y1) {
  const uint16_t label = next_label_++;
  ink(label, x0, y0, x1, y1);
  pieces_[static_cast<size_t>(line)].push_back(Piece{label, x0, y0, x1, y1});
  return label;
}

// No piece is recorded, so an existing piece gains pixels while its recorded box stays unchanged.
void SegLines::ink(uint16_t label, int x0, int y0, int x1, int y1) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) cells_[static_cast<size_t>(y) * width_ + x] = label;
}

// For rows {"#.", ".#"} at x 5, y 3, cells (5, 3) and (6, 4) are inked and the piece's box is 5, 3
// to 6, 4. Characters other than '#' leave cells untouched.
uint16_t SegLines::shape(int line, int x, int y, const std::vector<std::string>& rows) {
  const uint16_t label = next_label_++;
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      if (rows[r][c] == '#') {
        const int px = x + static_cast<int>(c), py = y + static_cast<int>(r);
        cells_[static_cast<size_t>(py) * width_ + px] = label;
        x0 = std::min(x0, px), y0 = std::min(y0, py), x1 = std::max(x1, px), y1 = std::max(y1, py);
      }
  pieces_[static_cast<size_t>(line)].push_back(Piece{label, x0, y0, x1, y1});
  return label;
}

// Later calls return at once, so box or shape after the set is built change only the grid.
void SegLines::build() {
  if (set_ != nullptr) return;
  set_ = strset_alloc(pieces_.size(), 0, nullptr);
  if (set_ == nullptr) throw std::runtime_error("no memory");
  for (size_t l = 0; l < pieces_.size(); ++l) {
    // Sorting a copy keeps pieces_ in insertion order, and the stable sort keeps pieces with equal
    // x0 in the order they were added, which fixes their numbers.
    std::vector<Piece> ps = pieces_[l];
    std::stable_sort(ps.begin(), ps.end(), [](const Piece& a, const Piece& b) { return a.x0 < b.x0; });
    HKANJI_STR& line = set_->head.lines[l];
    if (!line_alloc_pieces(line, ps.size())) throw std::runtime_error("no memory");
    line.image = &image_;
    line.region = 1;
    int x0 = 0xFFFF, y0 = 0xFFFF, x1 = 0, y1 = 0;
    for (size_t i = 0; i < ps.size(); ++i) {
      const Piece& p = ps[i];
      // Pieces are numbered from 1 in left-to-right order rather than by label, and paths()
      // reports these numbers.
      line.pieces[i] = HKANJI_PIECE{static_cast<uint16_t>(i + 1), static_cast<uint16_t>(p.x0), static_cast<uint16_t>(p.y0),
                                    static_cast<uint16_t>(p.x1), static_cast<uint16_t>(p.y1), p.label,
                                    static_cast<uint16_t>(p.x0), static_cast<uint16_t>(p.y0),
                                    static_cast<uint16_t>(p.x1), static_cast<uint16_t>(p.y1)};
      x0 = std::min(x0, p.x0), y0 = std::min(y0, p.y0), x1 = std::max(x1, p.x1), y1 = std::max(y1, p.y1);
    }
    if (!ps.empty()) line.x0 = static_cast<uint16_t>(x0), line.y0 = static_cast<uint16_t>(y0), line.x1 = static_cast<uint16_t>(x1), line.y1 = static_cast<uint16_t>(y1);
  }
}

HKANJI_STRHEAD* SegLines::lines() {
  build();
  return &set_->head;
}

// Every one of the kSegParamSets slots receives the same serialised param, taken now. The returned
// reference is to the member, so a caller's edits to its fields last only until the next call
// rebuilds it.
HKANJI_STAGE& SegLines::stage() {
  build();
  entry_.assign(kSegParamSets * kSegParamSize, 0);
  for (int i = 0; i < kSegParamSets; ++i) seg_param_write(&param, entry_.data() + static_cast<size_t>(i) * kSegParamSize);
  stage_ = HKANJI_STAGE{&set_->head, &segparam, entry_.data(), nullptr, nullptr, &ring_};
  return stage_;
}

// work_ is cleared first so nothing from an earlier call survives. param points at work_'s own
// copy, so later edits to param reach it only through another work() call. first_piece 1 matches
// build's numbering.
SEG_WORK& SegLines::work() {
  work_ = SEG_WORK{};
  work_.param_copy = param;
  work_.param = &work_.param_copy;
  work_.segparam = &segparam;
  work_.ring = &ring_;
  work_.lines = lines();
  work_.first_piece = 1;
  return work_;
}

SEG_NBEST** SegLines::run() { return Seg_multi_segment(&stage()); }
SEG_LATTICE** SegLines::run_lattice() { return Seg_multi_segment_lattice(&stage()); }

// result is a null-ended array with one entry per line. Each line's paths run until an entry whose
// characters is null. Each character is a 0-ended list of piece numbers, so pieces {1,2} then {3}
// give characters {{1,2},{3}}.
std::vector<std::vector<Path>> SegLines::paths(SEG_NBEST** result) {
  std::vector<std::vector<Path>> out;
  for (SEG_NBEST** l = result; *l != nullptr; ++l) {
    std::vector<Path> line;
    for (SEG_NBEST* b = *l; b->characters != nullptr; ++b) {
      Path p;
      p.score = b->score;
      p.split = b->split;
      for (int16_t** c = b->characters; *c != nullptr; ++c) {
        std::vector<int> pieces;
        for (int16_t* n = *c; *n != 0; ++n) pieces.push_back(*n);
        p.characters.push_back(pieces);
      }
      line.push_back(p);
    }
    out.push_back(line);
  }
  return out;
}

// The 256-byte buffer is read as 32 records of 8 bytes, with a little-endian code in the second
// half. Records with code 0 are skipped.
std::vector<uint32_t> SegLines::trace() const {
  std::vector<uint32_t> out;
  for (size_t at = 0; at + 8 <= trace_buf_.size(); at += 8) {
    const uint32_t code = plat::get_le32(&trace_buf_[at + 4]);
    if (code != 0) out.push_back(code);
  }
  return out;
}

// Earlier contexts are freed first, so repeated calls do not leak. The tables use the current
// param and segparam through work(). A nonzero Seg_make_table result throws.
std::vector<SEG_LINECTX>& SegLines::contexts() {
  free_contexts();
  HKANJI_STRHEAD* head = lines();
  SEG_WORK& w = work();
  contexts_.assign(static_cast<size_t>(head->line_count), SEG_LINECTX{});
  for (int l = 0; l < head->line_count; ++l) {
    contexts_[static_cast<size_t>(l)].line = &head->lines[l];
    contexts_[static_cast<size_t>(l)].pieces = head->lines[l].pieces;
    contexts_[static_cast<size_t>(l)].piece_count = head->lines[l].piece_count;
  }
  if (Seg_make_table(static_cast<int>(contexts_.size()), contexts_.data(), &w) != 0) throw std::runtime_error("no memory");
  return contexts_;
}

// The clear means a later call, such as the destructor's after an explicit one, finds nothing to
// free twice.
void SegLines::free_contexts() {
  for (SEG_LINECTX& c : contexts_) {
    freeknj_free(c.units);
    freeknj_free(c.best);
    freeknj_free(c.lattice);
    freeknj_free(c.pointers);
    freeknj_free(c.numbers);
  }
  contexts_.clear();
}

}  // namespace loosehand::test
