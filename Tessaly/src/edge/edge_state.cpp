// Search states: the tuning table, the state builder, the state's dump and
// the failure record every search leaves in the error ring.
#include <cstring>

#include "Tessaly/src/edge/edge_records.h"
#include "platform/bytes.h"
#include "Moji_Recog/src/glyphcore_helpers.h"

namespace rimfind {
namespace {

constexpr EDGE_TUNING kTuning = {
    0, 0, 9, 9, 3, 14, 2, 0x1D, 0x0A, 16,
    {16, 8, 4, 12, 10, 4, 3, 9, 8, 14, 5, 20, 5, 16, 5, 5, 3},
    0, 0, 524288, 0.6f, 0.5f,
    {1.2, 1.2, 5.08, 0.0, 6.35, 0.8, 6.35, 0.8, 6.985, 3.175, 2.5, 0.2, 15.24, 15.875},
};

void put16(uint8_t* out, size_t offset, uint16_t v) { plat::put_le16(out + offset, v); }
void put32(uint8_t* out, size_t offset, uint32_t v) { plat::put_le32(out + offset, v); }
// Consecutive 16-bit entries from `offset` on.
template <size_t N>
void put16s(uint8_t* out, size_t offset, const uint16_t (&v)[N]) {
  for (size_t i = 0; i < N; ++i) put16(out, offset + 2 * i, v[i]);
}
void putd(uint8_t* out, size_t offset, double d) { plat::put_le_f64(out + offset, d); }
void putf(uint8_t* out, size_t offset, float f) {
  uint32_t v;
  std::memcpy(&v, &f, sizeof v);
  put32(out, offset, v);
}
void put_cand(uint8_t* out, size_t offset, const MARK_CAND& c) {
  put16(out, offset, c.x1);
  put16(out, offset + 2, c.y1);
  put16(out, offset + 4, c.x2);
  put16(out, offset + 6, c.y2);
  put16(out, offset + 8, c.score);
  put16(out, offset + 10, c.label);
}

uint16_t u16(int v) { return static_cast<uint16_t>(v); }

// Whether a row search counts as a mark search at the stage `stage_bit`
// names: a mark was asked for, or the tuning pairs candidates and the
// method runs that stage.
bool row_search_marked(const EDGE_SRCH& s, uint16_t stage_bit) {
  return (s.mark_flag & 0x80) != 0 || (s.tuning.cand_flag != 0 && (s.method_bits & stage_bit) != 0);
}

}  // namespace

const EDGE_TUNING& tuning_table() { return kTuning; }

void build_state(const EDGE_WORK& work, uint16_t height, uint16_t method, uint16_t expected,
                 uint16_t dir, int directional, uint16_t span_from, uint16_t span_to,
                 EDGE_SRCH& s) {
  s = EDGE_SRCH{};
  s.image = work.image;
  s.span_from = span_from;
  s.span_to = span_to;
  s.words_per_line = u16(work.line_bytes / 2);
  s.width = work.width;
  s.height = height;
  s.width_dots = u16(work.line_bytes * 8);
  s.method_bits = static_cast<uint8_t>(method & 0xE0);
  s.method_low = static_cast<uint8_t>(method);
  if (method & kMethodMarkBit) {
    s.mark_flag = 0x80;
    s.mark_w = work.mark_w;
    s.mark_h = work.mark_h;
    s.dist_a = work.exp_lrdist;
    s.dist_b = work.exp_ubdist;
  }
  s.expected = expected;
  s.direction = dir;
  s.dpi_x = work.dpi_x;
  s.dpi_y = work.dpi_y;
  s.handed_on = work.handed_on;
  s.tuning = kTuning;

  if (directional) {
    switch (dir) {
      case kTop: s.margin_a = work.top_disable; break;
      case kRight: s.margin_a = work.right_disable; break;
      case kLeft: s.margin_a = work.left_disable; break;
      default: s.margin_a = work.bottom_disable; break;
    }
    s.margin_b = 0;
  } else {
    // Across a row: the left and right margins.
    s.margin_a = work.left_disable;
    s.margin_b = work.right_disable;
  }

  const uint16_t res = (dir == kRight || dir == kLeft) ? work.dpi_x : work.dpi_y;
  s.mm1 = u16(mm_to_dot(1.0, res));
  s.mm15 = u16(mm_to_dot(15.0, res));
  const int span = span_to > span_from ? span_to - span_from : span_from - span_to;
  const int steps = s.mm15 != 0 ? span / s.mm15 : 0;
  s.steps = steps == 0 ? 8192 : u16(steps);

  s.area_points[0] = work.area.left_x;
  s.area_points[1] = work.area.left_y;
  s.area_points[2] = work.area.right_x;
  s.area_points[3] = work.area.right_y;
  s.area_points[4] = work.area.top_x;
  s.area_points[5] = work.area.top_y;
  s.area_points[6] = work.area.bottom_x;
  s.area_points[7] = work.area.bottom_y;
}

// Layout of the dump (offsets in bytes, little-endian; addresses are not
// meaningful outside the process and are written as 0):
//   0 u16 0, 2 u16 1816, 4 u32 image (0), 8/10 span, 12 1 mm, 14 row,
//   16 words per line, 18 width, 20 height, 22/24 margins, 26 u8 sides,
//   27 u8 method bits, 28 u8 mark flag, 30/32 mark size, 36/38 distances,
//   58 handed-on value, 60 expected distance, 64 direction, 66..78 failure
//   details, 80..88 top slope, top y, left slope, left x, measured distance,
//   90 width in dots, 92 reason, 112 u32 final status, 120..295 tuning table
//   (170 the last edge position), 298..318 saved result words, 326/328 lower
//   point, 330..336 first mark's box, 338 handed back, 340..344 mark values,
//   362..380 re-probe counters, 382..396 row result, 426 candidate count,
//   430 + 12i candidates, 1784 u8 method, 1788/1790 resolutions, 1792 steps,
//   1794 15 mm, 1796..1810 sheet area points.
void dump_state(const EDGE_SRCH& s, uint8_t (&out)[kStateDumpSize]) {
  std::memset(out, 0, sizeof out);
  put16(out, 0, 0);
  put16(out, 2, static_cast<uint16_t>(kStateDumpSize));
  put16(out, 8, s.span_from);
  put16(out, 10, s.span_to);
  put16(out, 12, s.mm1);
  put16(out, 14, s.row);
  put16(out, 16, s.words_per_line);
  put16(out, 18, s.width);
  put16(out, 20, s.height);
  put16(out, 22, s.margin_a);
  put16(out, 24, s.margin_b);
  out[26] = s.sides;
  out[27] = s.method_bits;
  out[28] = s.mark_flag;
  put16(out, 30, s.mark_w);
  put16(out, 32, s.mark_h);
  put16(out, 36, s.dist_a);
  put16(out, 38, s.dist_b);
  put16(out, 58, s.handed_on);
  put16(out, 60, s.expected);
  put16(out, 64, s.direction);
  put16s(out, 66, s.fail);
  put16(out, 80, static_cast<uint16_t>(s.top_slope));
  put16(out, 82, s.top_y);
  put16(out, 84, static_cast<uint16_t>(s.left_slope));
  put16(out, 86, s.left_x);
  put16(out, 88, s.found_lrdist);
  put16(out, 90, s.width_dots);
  put16(out, 92, s.reason);
  put32(out, 112, s.final_status);

  const EDGE_TUNING& t = s.tuning;
  out[120] = t.cand_flag;
  out[121] = t.side_verify_mode;
  out[122] = t.top_verify_rows;
  out[123] = t.side_verify_cols;
  put16(out, 124, t.backing_end_run);
  put16(out, 126, t.band_black_need);
  put16(out, 128, t.sheet_black_allow);
  out[130] = t.flags;
  out[131] = t.flags2;
  put16(out, 132, t.probe_move5);
  put16s(out, 134, t.stage);
  put16(out, 168, t.reserved168);
  put16(out, 170, t.edge_pos);
  put32(out, 172, t.scratch_size);
  putf(out, 176, t.fill_ratio);
  putf(out, 180, t.extent_share);
  for (int i = 0; i < 14; ++i) putd(out, 184 + 8 * static_cast<size_t>(i), t.mm[i]);

  put16s(out, 298, s.saved_result);
  put16s(out, 326, s.lower_point);
  put16s(out, 330, s.box_a);
  put16(out, 338, s.handed_back);
  put16(out, 340, s.mark_h23);
  put16(out, 342, s.tol_a);
  put16(out, 344, s.tol_b);
  const REPROBE& r = s.reprobe;
  const uint16_t rp[10] = {r.a, r.b, r.g, r.g0, r.attempt, r.step,
                           static_cast<uint16_t>(r.mid_offset), r.narrow_turn, r.total, r.reserved};
  put16s(out, 362, rp);
  put16s(out, 382, s.row_result);

  put16(out, 426, s.cands.count);
  put16(out, 428, s.cands.reserved);
  for (int i = 0; i < kStateCandidates; ++i)
    put_cand(out, 430 + 12 * static_cast<size_t>(i), s.cands.items[i]);

  out[1784] = s.method_low;
  put16(out, 1788, s.dpi_x);
  put16(out, 1790, s.dpi_y);
  put16(out, 1792, s.steps);
  put16(out, 1794, s.mm15);
  put16s(out, 1796, s.area_points);
}

uint32_t record_failure(int function, uint32_t code, int32_t value, EDGE_SRCH& state) {
  state.dump_zero = 0;
  state.dump_size = static_cast<uint16_t>(kStateDumpSize);
  uint8_t dump[kStateDumpSize];
  dump_state(state, dump);
  return ocr_erset(function, code, value, sizeof dump, dump);
}

uint32_t map_search_code(const EDGE_SRCH& s, uint32_t internal, bool row_search) {
  const bool mark = (s.mark_flag & 0x80) != 0 || s.tuning.cand_flag != 0;
  switch (internal) {
    case 0x82:
    case 0x8B:
      switch (s.fail[0]) {
        case kTop: return 0xA000E005;
        case kRight: return 0xA000E009;
        case kBottom: return 0xA000E00A;
        case kLeft: return 0xA000E008;
        default: return internal | 0xA0000000;
      }
    case 0x83:
    case 0x84:
      return row_search ? 0xA000E104 : 0xA000E107;
    case 0x85:
    case 0x86:
    case 0x87:
    case 0x88:
      return 0xA000E006;
    case 0x89:
    case 0x8A:
      if (row_search) return row_search_marked(s, kMethodBeside) ? 0xA000E00C : 0xA000E001;
      return mark ? 0xA000E00B : 0xA000E001;
    case 0x8C:
    case 0x8D:
      if (row_search) return row_search_marked(s, kMethodDistance) ? 0xA000E00D : 0xA000E101;
      return mark ? 0xA000E00D : 0xA000E101;
    default:
      return 0xA000E001;
  }
}

}  // namespace rimfind
