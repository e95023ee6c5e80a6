// Field image cleaning and the field post-step (internal).
//
// Index
//   cleaning    fld_noise_filter, fld_prepixel_asks, fld_prepixel
//   post-step   fld_post_step, fld_checkbox_pass, knj_post_process
//
// Before a field is cut its image may be cleaned by the outside
// preprocessing library PREPIXEL or by the built-in filter; after it has
// been cut and classified, the post-step runs its kind's after-processing.
// Field images are packed bit images in word order (glyphcore_helpers.h).
#pragma once
#include <cstdint>

#include "Moji_Recog/src/fldfmt.h"

namespace glyphcore {

// Label capacity of the built-in filter.
inline constexpr uint32_t kNoiseLabelCapacity = 1000;

// The built-in noise filter. Every connected component no larger than
// x_size by y_size is erased; a larger one whose box is at most
// pixel_limit on both sides is erased when it holds at most pixel_limit
// black pixels; others stay. Answers the number of pixels erased, or -1
// (image unchanged) when its work area cannot be had. Components past the
// label capacity are left as they are.
int fld_noise_filter(uint16_t* bits, uint32_t row_bytes, uint32_t width, uint32_t height,
                     uint32_t capacity, uint32_t x_size, uint32_t y_size, uint32_t pixel_limit);

// 1 when the field asks for outside cleaning (FLDFMT +196 non-zero, or
// +200 and +202 both) and PREPIXEL loads with one of its entries; the
// library is freed again.
int fld_prepixel_asks(const FLDFMT& field);

// Cleans the field image in place through PREPIXEL: the noise cut with
// x_size by y_size dots when both are non-zero, and smoothing when FLDFMT
// +196 is non-zero, in the order FLDFMT +194 bit 0 gives. The library sees
// the image in byte order; it is turned back to word order afterwards.
// Always 0.
uint32_t fld_prepixel(const FLDFMT& field, uint16_t* bits, uint32_t row_bytes, uint32_t width,
                      uint32_t height, uint16_t x_resolution, uint16_t y_resolution,
                      uint32_t x_size, uint32_t y_size);

// The post-step of a field whose CCBs start at `ccbs`, over the field
// image `image`. 0, or the error of the printed-text editor, which fails
// the field.
uint32_t fld_post_step(FLDFMT* field, CCB* ccbs, const IMGDESC* image);

// Check-box positions (per-character flag bit 4) of a field: their reject
// and doubt marks are cleared, and a nominal box is replaced by the ink
// found in the cell, or the position made blank.
void fld_checkbox_pass(CCB* ccbs, const IMGDESC* image);

// The kanji after-processing of a handwritten-kanji field: blank specks,
// look-alike candidates reordered by size, shape and the position before,
// small kana and stray voiced marks.
void knj_post_process(CCB* ccbs, const IMGDESC* image);

}  // namespace glyphcore
