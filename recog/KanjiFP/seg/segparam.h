// The segmentation parameter set: 548 stored bytes (little-endian f32
// ratios and i32 counts and switches), four of them one after another in
// entry 2 of the parameter directory. One list names every field with its
// stored offset; the native record, the reader, the writer and the text
// form of the dictionary builder are all made from it, so code only ever
// uses the names.
//
// Index
//   fields   LOOSEHAND_SEG_PARAM_FIELDS
//   record   SEG_PARAM
//   bytes    seg_param_read, seg_param_write, loosehand::seg_param_set
//   text     loosehand::seg_param_from_text
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// X(name, stored offset, type)
#define LOOSEHAND_SEG_PARAM_FIELDS(X)                                                   \
  /* unit integration */                                                                \
  X(contain_window, 4, int32_t)                                                         \
  X(a_window, 8, int32_t)                                                               \
  X(a_width_share, 12, float)                                                           \
  X(a_vertical_ratio, 16, float)                                                        \
  X(b_window, 20, int32_t)                                                              \
  X(b_width_share, 24, float)                                                           \
  X(b_uncovered, 28, float)                                                             \
  X(c_window, 32, int32_t)                                                              \
  X(c_area_ratio, 36, float)                                                            \
  X(c_edge_ratio, 40, float)                                                            \
  X(c_width_share, 44, float)                                                           \
  X(small_size, 48, float)                                                              \
  X(small_contrast, 52, float)                                                          \
  X(small_gap, 56, float)                                                               \
  X(d_overlap, 60, float)                                                               \
  X(d_smaller, 64, float)                                                               \
  X(e_margin, 68, float)                                                                \
  X(e_overlap, 72, float)                                                               \
  X(e_smaller, 76, float)                                                               \
  /* hyphens */                                                                         \
  X(hy_width_share, 80, float)                                                          \
  X(hy_end_ratio, 84, float)                                                            \
  X(hy_small_size, 88, float)                                                           \
  X(hy_small_gap, 92, float)                                                            \
  X(hy_band_margin, 96, float)                                                          \
  X(hy_override, 100, float)                                                            \
  X(hy_cross_limit, 104, int32_t)                                                       \
  X(hy_persist, 108, float)                                                             \
  X(hy_column_height, 112, float)                                                       \
  X(hy_bend, 116, float)                                                                \
  X(hy_double_share, 120, float)                                                        \
  X(hy_double_runs, 124, int32_t)                                                       \
  /* height and width */                                                                \
  X(height_lower, 128, float)                                                           \
  X(height_upper, 132, float)                                                           \
  X(height_group_width, 136, float)                                                     \
  X(ratio_lower, 140, float)                                                            \
  X(ratio_upper, 144, float)                                                            \
  X(width_lower, 148, float)                                                            \
  X(width_upper, 152, float)                                                            \
  X(ratio_spread, 156, float)                                                           \
  X(width_spread, 160, float)                                                           \
  X(pitch_iterations, 164, int32_t)                                                     \
  X(pitch_converge, 168, float)                                                         \
  X(pitch_tolerance, 172, float)                                                        \
  X(pitch_growth, 176, float)                                                           \
  X(short_group, 180, float)                                                            \
  X(default_ratio, 184, float)                                                          \
  X(short_cell, 188, float)                                                             \
  X(unit_capacity, 192, float)                                                          \
  /* candidates */                                                                      \
  X(cand_max_width, 196, float)                                                         \
  X(cand_max_ratio, 200, float)                                                         \
  /* guide lines */                                                                     \
  X(guide_width_lo, 204, float)                                                         \
  X(guide_width_hi, 208, float)                                                         \
  X(guide_height_lo, 212, float)                                                        \
  X(guide_height_hi, 216, float)                                                        \
  /* division */                                                                        \
  X(smooth5_factor, 220, float)                                                         \
  X(search_margin, 224, float)                                                          \
  X(depth_level, 228, float)                                                            \
  X(search_step, 232, int32_t)                                                          \
  X(cut_distance1, 236, float)                                                          \
  X(cut_distance2, 240, float)                                                          \
  X(cut_share, 244, float)                                                              \
  X(nodiv_width, 248, float)                                                            \
  X(nodiv_height, 252, float)                                                           \
  X(div_ratio, 256, float)                                                              \
  X(div_width_height, 260, float)                                                       \
  X(div_height, 264, float)                                                             \
  X(cut_margin, 268, int32_t)                                                           \
  X(edge_strip, 272, float)                                                             \
  /* recognition and costs */                                                           \
  X(recognise, 284, int32_t)                                                            \
  X(bonus_one, 288, float)                                                              \
  X(bonus_two, 292, float)                                                              \
  X(hyphen_combined, 296, float)                                                        \
  X(weight_distance, 304, float)                                                        \
  X(weight_gap, 308, float)                                                             \
  X(even_min_mean, 316, float)                                                          \
  X(even_max_mean, 320, float)                                                          \
  X(even_min_height, 324, float)                                                        \
  X(even_max_height, 328, float)                                                        \
  X(even_gap, 332, float)                                                               \
  X(single_width, 336, float)                                                           \
  X(single_height, 340, float)                                                          \
  X(single_size, 344, float)                                                            \
  X(single_centre, 348, float)                                                          \
  X(single_inset_max, 352, float)                                                       \
  X(single_inset_sum, 356, float)                                                       \
  X(pair_distance, 360, float)                                                          \
  X(pair_size, 364, float)                                                              \
  X(pair_gap, 368, float)                                                               \
  X(pair_width, 372, float)                                                             \
  X(pair_height, 376, float)                                                            \
  X(triple_distance, 380, float)                                                        \
  X(triple_angle, 384, float)                                                           \
  X(triple_gap, 388, float)                                                             \
  X(triple_size, 392, float)                                                            \
  X(triple_width, 396, float)                                                           \
  X(triple_spacing, 416, float)                                                         \
  X(triple_inner_plus, 420, float)                                                      \
  X(triple_inner_minus, 424, float)                                                     \
  X(hyphen_bonus, 428, float)                                                           \
  X(low_ratio, 432, float)                                                              \
  X(low_ratio_bonus, 436, float)                                                        \
  X(narrow_limit, 440, float)                                                           \
  X(narrow_weight, 444, float)                                                          \
  X(wide_limit, 448, float)                                                             \
  X(wide_weight, 452, float)                                                            \
  X(weight_adjust, 456, float)                                                          \
  X(weight_confidence, 460, float)                                                      \
  X(reestimate, 496, int32_t)                                                           \
  X(reestimate_ratio, 500, float)                                                       \
  X(duplicate, 504, int32_t)                                                            \
  X(duplicate_distance, 508, float)                                                     \
  X(duplicate_gap, 512, float)                                                          \
  X(duplicate_penalty, 516, float)                                                      \
  X(small_merge, 520, int32_t)                                                          \
  X(small_merge_width, 524, float)                                                      \
  X(small_merge_height, 528, float)                                                     \
  X(trim, 532, int32_t)                                                                 \
  X(trim_before, 536, int32_t)                                                          \
  X(trim_last, 540, int32_t)

// The native set. Bytes the list does not name are not read and are stored
// as zero.
struct SEG_PARAM {
// Each field gets its listed type and a default of 0, so a default SEG_PARAM has every field zero.
// The defaulted operator== compares every field, which lets a read of written bytes be checked
// against the record.
#define LOOSEHAND_SEG_PARAM_MEMBER(name, offset, type) type name = 0;
  // Members follow the order of the list, not the stored offsets, so the record's memory layout is
  // not the stored form and conversion always goes through seg_param_read and seg_param_write.
  LOOSEHAND_SEG_PARAM_FIELDS(LOOSEHAND_SEG_PARAM_MEMBER)
#undef LOOSEHAND_SEG_PARAM_MEMBER
  bool operator==(const SEG_PARAM&) const = default;
};

namespace loosehand {
// The listed fields end at 544 (trim_last at 540). Bytes 0..3, 276..283, 300..303, 312..315,
// 400..415, 464..495 and 544..547 are named by no field.
inline constexpr size_t kSegParamSize = 548;
// The set headers in seg_params_from_text accept only the digits below this count, '0' to '3'.
inline constexpr int kSegParamSets = 4;
// The set a kind of reading uses: kinds 1 and 2 set 0, 3 set 1, 4 set 2,
// 5 set 3 (-1 for another kind).
constexpr int seg_param_set(int kind) {
  // Kinds 3 to 5 map to kind - 2. For kind 4 this gives set 2, which segment reads from bytes 1096
  // .. 1643 of the entry. Kinds 0, 6 and every other value give -1, and segment then returns null.
  return kind == 1 || kind == 2 ? 0 : kind >= 3 && kind <= 5 ? kind - 2 : -1;
}
// Reads one set from its text: `name = value` a line, `#` starting a
// comment, every field exactly once. False with the first fault in `error`.
bool seg_param_from_text(const std::string& text, SEG_PARAM& out, std::string* error = nullptr);
// Reads the four sets from one text: each begins with a line `[set N]`,
// N = 0 .. 3, every set exactly once.
bool seg_params_from_text(const std::string& text, SEG_PARAM (&out)[kSegParamSets], std::string* error = nullptr);
}  // namespace loosehand

extern "C" {
// One set from its 548 stored bytes.
void seg_param_read(const uint8_t* set, SEG_PARAM* out);
// One set into 548 bytes (unnamed bytes zero).
void seg_param_write(const SEG_PARAM* param, uint8_t* set);
}
