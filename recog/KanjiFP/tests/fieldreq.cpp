// Test support: the records the control builds for line extraction.
#include "recog/KanjiFP/tests/fieldreq.h"

#include <algorithm>

#include <stdexcept>

#include "Moji_Recog/src/dicwrite.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "recog/KanjiFP/label/label.h"
#include "recog/KanjiFP/seg/remake.h"

namespace loosehand::test {

// Passes the values through the dictionary's byte layout: the writer fills a kF4LinesSize buffer
// and exs_param_read decodes it. The returned EXS_PARAM is therefore what the extractor sees after
// reading a written entry, not a direct field copy.
EXS_PARAM to_param(const glyphcore::DicExsParam& v) {
  std::vector<uint8_t> bytes(glyphcore::kF4LinesSize);
  glyphcore::dic_exs_param_write(v, bytes.data());
  EXS_PARAM p{};
  exs_param_read(bytes.data(), &p);
  return p;
}

// These values are fixed here rather than read from the parameter text, so cases written against
// them stay put when that text is retuned. They still pass through to_param, so they get the same
// byte encoding.
EXS_PARAM default_param() {
  glyphcore::DicExsParam v;
  v.noise_width = 3;
  v.noise_height = 3;
  v.link_overlap = 0.3f;
  v.gap_normal = 1.0f;
  v.gap_dense = 0.8f;
  v.band_normal = 1.3f;
  v.band_dense = 1.15f;
  v.dense_union_height = 30;
  v.near_factor = 0.5f;
  v.max_line_height = 1.6f;
  v.max_union_height = 1.8f;
  v.cell_ratio = 1.0f;
  v.upper_sample = 1.5f;
  v.lower_sample = 0.5f;
  v.min_line_height_ratio = 0.3f;
  v.row_tolerance = 0.5f;
  v.min_line_height = 6;
  return to_param(v);
}

// A failed read or a failed parse throws runtime_error carrying the path and the parser's message;
// there is no fallback to default_param().
EXS_PARAM committed_param() {
  std::vector<uint8_t> bytes;
  glyphcore::DicExsParam v;
  std::string error;
  if (plat::read_file(QUORREL_FREE_PITCH_PARAMS, bytes) != 0 ||
      !dicw::exs_param_from_text(std::string(bytes.begin(), bytes.end()), v, &error))
    throw std::runtime_error(std::string(QUORREL_FREE_PITCH_PARAMS) + ": " + error);
  return to_param(v);
}

// The ring points into trace_, so the buffer is a member that lives as long as the ring, and
// trace() can read the same bytes after extraction.
Field::Field() : trace_(256, 0) { freeknj_log_init(trace_.data(), static_cast<int32_t>(trace_.size()), &ring_); }

// Frees the set that the last extraction left in request_.result.
Field::~Field() { exs_free_strset(request_.result); }

// Numbers start at 1 and follow the order labels are added. Coordinates are cast to 16 bits, so
// negative or oversized values wrap.
uint16_t Field::label(int x0, int y0, int x1, int y1) {
  const uint16_t n = static_cast<uint16_t>(labels_.size() + 1);
  labels_.push_back(HKANJI_LABEL{n, static_cast<uint16_t>(x0), static_cast<uint16_t>(y0), static_cast<uint16_t>(x1),
                                 static_cast<uint16_t>(y1)});
  return n;
}

// Corners go in the order top-left, bottom-left, top-right, bottom-right. The trailing 0 is the
// subkind, which take() overwrites afterwards.
void Field::region(int tlx, int tly, int blx, int bly, int trx, int try_, int brx, int bry, uint16_t kind) {
  auto u = [](int v) { return static_cast<uint16_t>(v); };
  regions_.push_back(HKANJI_REGION{u(tlx), u(tly), u(blx), u(bly), u(trx), u(try_), u(brx), u(bry), kind, 0});
}

// Only the first five codes are kept. Unused slots stay zero from value-initialisation.
void Field::group(std::vector<uint16_t> codes, int left, int top, int right, int bottom) {
  HKANJI_MARKGROUP g{};
  for (size_t i = 0; i < codes.size() && i < 5; ++i) g.codes[i] = codes[i];
  g.left = static_cast<uint16_t>(left);
  g.top = static_cast<uint16_t>(top);
  g.right = static_cast<uint16_t>(right);
  g.bottom = static_cast<uint16_t>(bottom);
  groups_.push_back(g);
}

// Each call points the image, field and request at the vectors' current storage, so call it again
// after adding labels, regions or groups. Empty vectors give a null pointer with a count of 0. The
// old set is freed before request_ is overwritten, and the result slot starts as nullptr.
EXS_REQUEST& Field::request() {
  image_ = EXS_IMAGE{image_cells_.empty() ? nullptr : image_cells_.data(), image_width_, image_height_, x_resolution,
                     y_resolution};
  field_ = EXS_FIELD{origin_x,
                     origin_y,
                     &image_,
                     static_cast<uint32_t>(labels_.size()),
                     labels_.empty() ? nullptr : labels_.data(),
                     static_cast<uint32_t>(regions_.size()),
                     regions_.empty() ? nullptr : regions_.data(),
                     static_cast<int32_t>(groups_.size()),
                     groups_.empty() ? nullptr : groups_.data()};
  exs_free_strset(request_.result);
  request_ = EXS_REQUEST{enable, &field_, nullptr, &param, &ring_};
  return request_;
}

// Both return the callee's status unchanged; fields_test treats 1 as success.
int Field::extract() { return Seg_remake_main(&request()); }
int Field::extract_only() { return exs_extstr(&request()); }

// Returns nothing until an extraction has produced a set. Each line's pieces contribute their
// label numbers in piece order.
std::vector<LineView> Field::lines() const {
  std::vector<LineView> out;
  if (request_.result == nullptr) return out;
  const HKANJI_STRHEAD& h = request_.result->head;
  for (int32_t i = 0; i < h.line_count; ++i) {
    const HKANJI_STR& l = h.lines[i];
    LineView v{l.x0, l.y0, l.x1, l.y1, l.region, {}};
    for (int p = 0; p < l.piece_count; ++p) v.labels.push_back(l.pieces[p].label);
    out.push_back(v);
  }
  return out;
}

// Copies group_count positions, one per group, straight from the set's head.
std::vector<uint16_t> Field::positions() const {
  if (request_.result == nullptr) return {};
  const HKANJI_STRHEAD& h = request_.result->head;
  return std::vector<uint16_t>(h.positions, h.positions + h.group_count);
}

// Reads the buffer as 8-byte entries and takes the little-endian code at offset 4 of each. Zero
// codes, which are unwritten slots, are skipped. Once the ring wraps, the order is buffer order,
// not recording order.
std::vector<uint32_t> Field::trace() const {
  std::vector<uint32_t> out;
  for (size_t at = 0; at + 8 <= trace_.size(); at += 8)
    if (uint32_t code = plat::get_le32(&trace_[at + 4])) out.push_back(code);
  return out;
}

// Labels the generated bitmap the way the control does. The word-order packed image goes to
// freeknj_label, which writes the label image into image_cells_ and the label boxes into a
// 65535-entry table. Then resolution comes from the field's dpi, and regions and groups are
// replaced.
void Field::take(const testkit::FreeField& g) {
  const testkit::PackedImage packed = g.image.to_word_order();
  const int w = g.image.width(), h = g.image.height();
  image_cells_.assign(static_cast<size_t>(w) * h, 0);
  image_width_ = static_cast<uint16_t>(w);
  image_height_ = static_cast<uint16_t>(h);
  std::vector<HKANJI_LABEL> table(65535);
  std::vector<uint8_t> scratch(4 * (static_cast<size_t>(w) + 16));
  HKANJI_LABELREQ r{packed.bits.data(), static_cast<uint32_t>(packed.stride / 2), image_cells_.data(),
                    scratch.data(), scratch.size(), 0, 0, static_cast<uint16_t>(w), static_cast<uint16_t>(h),
                    65535, table.data()};
  const int n = freeknj_label(&r);
  // A negative label count yields no labels instead of a negative range.
  labels_.assign(table.begin(), table.begin() + std::max(n, 0));
  x_resolution = y_resolution = static_cast<uint16_t>(g.dpi);
  regions_.clear();
  for (const testkit::FreeRegion& fr : g.regions) {
    const testkit::FreeQuad& q = fr.quad;
    region(q.tl_x, q.tl_y, q.bl_x, q.bl_y, q.tr_x, q.tr_y, q.br_x, q.br_y, fr.kind);
    regions_.back().subkind = fr.subkind;
  }
  groups_.clear();
  // The generator's x, y, width and height become inclusive edges; for example, x 10 with width 5
  // gives right 14.
  for (const testkit::FreeGroup& fg : g.groups)
    group(fg.codes, fg.box.x, fg.box.y, fg.box.x + fg.box.width - 1, fg.box.y + fg.box.height - 1);
}

}  // namespace loosehand::test
