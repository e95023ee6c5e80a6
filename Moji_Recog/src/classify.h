// GLYPHCORE character classification: the exports that normalise a
// character image, compare feature vectors with dictionary templates, and
// the requests they take. LOOSEHAND and CLASSREAD call these as the
// library's own classifier does.
//
// Index
//   normalisation  RGLT_REQ, regulate
//   features       FTR_REQ, get_ftr_hkanji, get_ftr_hanks, get_ftr_tanks
//   engines        comp_tagen, comp_tagen_Ver2, class_bays_F, class_bays_F_Ver2,
//                  comp_bays_F, comp_bays_F_Ver2, comp_bays_W, comp_bays_W_Ver2
//   kanji compare  HKANJI_DIC_HOLDER, Vesk_MjRcg_HKanji_Compare,
//                  Vesk_MjRcg_HKanji_CompareExt, Vesk_MjRcg_HFreeKanji_Compare
//   classifier     tagen_ccb_rd_mod1, tagen_img_cut, tagen_ccb_decide
//
// Images are packed bit images in word order (glyphcore_helpers.h). Every
// `_Ver2` function takes the processor level as `type`; all levels compute
// the same value bit for bit (one summation order), the level only selects
// how candidates are gathered by the caller.
#pragma once
#include <cstdint>

#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/glyphcore.h"

extern "C" {

// ---------------------------------------------------------------------------
// Normalisation
// ---------------------------------------------------------------------------
// Resamples a character of the source image into the top-left corner of a
// square work image, its centroid in the middle, its size capped at `size`.
struct RGLT_REQ {
  uint16_t x;            // left edge of the character in the source (pixels)
  uint16_t y;            // top edge
  uint16_t width;
  uint16_t height;
  int32_t row_bytes;     // bytes per source row (even)
  const void* source;    // word-order image
  int32_t side;          // n: side of the work image, a multiple of 16
  int32_t size;          // s: 1 .. 64, at most n
  int32_t phase;         // 0: sample at the start of each step, else the middle
  uint8_t box_x;         // out: black box of the work image (all 0: none)
  uint8_t box_y;
  uint8_t box_width;
  uint8_t box_height;
  void* work;            // n × n bits, rows of n / 8 bytes
  uint16_t black_count;  // out: black pixels of the character (65535 at most)
  int16_t scale_x;       // horizontal percent (0 = 100)
  int16_t scale_y;       // vertical percent (0 = 100)
};
// 0 when the work image was made (also for a character without black
// pixels: zero box, count 0), 0x7002 for a bad request (odd source, row size
// or work address; a side not a multiple of 16; an empty box; a box that
// does not lie in the source rows; a size of 0, above 64 or above the side).
// Nothing is written on failure.
GLYPHCORE_API uint32_t regulate(RGLT_REQ* request);

// ---------------------------------------------------------------------------
// Features
// ---------------------------------------------------------------------------
// A feature request over a normalised character image.
struct FTR_REQ {
  uint16_t x;              // the character's box in the image
  uint16_t y;
  uint16_t width;
  uint16_t height;
  const void* image;       // word-order square image of side 8 × row_bytes
  void* output;            // float vector (out_dimension floats)
  uint16_t row_bytes;      // bytes per image row
  uint16_t request_word;   // the caller's kind or value; not read here
  const float* matrix;     // out_dimension × raw_dimension floats, row by row
  uint16_t raw_dimension;
  uint16_t out_dimension;
  uint16_t out_length;     // out: bytes written to `output`
};
// Kanji features: 392 raw values (8 directions on a 7 × 7 grid), rooted and
// projected. 0 done; 1 no work memory; 3 refused (bytes per row 0 or above
// 8, raw dimension not 392, output dimension above 120, a box outside the
// square image, null pointers), nothing written; 5 extraction failed (more
// than 2000 contour points, or no point with a direction): the output is
// not valid.
GLYPHCORE_API int get_ftr_hkanji(FTR_REQ* request);
// Handwritten alphanumeric features over a 48-pixel image (bytes per row
// 6): 128 directional outline elements and 48 outline-profile values (raw
// dimension 176), rooted and projected to at most 90 values. Results as for
// kanji; 5 when the box holds no ink.
GLYPHCORE_API int get_ftr_hanks(FTR_REQ* request);
// Printed alphanumeric features over a 48-pixel image: 224 bytes of 0 to
// 126 (profiles, relation profiles, directional elements); the matrix and
// dimensions are not read. Results as for kanji; 5 when the box holds no ink.
GLYPHCORE_API int get_ftr_tanks(FTR_REQ* request);

// ---------------------------------------------------------------------------
// Classifier engines. Templates are the dictionaries' stored bytes (little
// endian), mapped in place.
// ---------------------------------------------------------------------------
// Grouped city-block distance of a printed-ANK feature block string (224
// bytes, 14 blocks of four u32) to a template (16 bytes of head, then
// 16-byte blocks; bit 31 of a block's first word ends an alternative, bit 23
// a group, bit 15 the template). 10000 once the total passes a non-zero
// limit, or when an alternative runs past the 14 feature blocks.
GLYPHCORE_API int32_t comp_tagen(const uint32_t* features, const void* tmpl, uint32_t limit);
GLYPHCORE_API int32_t comp_tagen_Ver2(const uint32_t* features, const void* tmpl, uint32_t limit,
                                      int type);
// Linear pre-classifier: -(bias + mean · features) over d components.
GLYPHCORE_API float class_bays_F(const float* features, const void* tmpl, int d, double bias);
GLYPHCORE_API float class_bays_F_Ver2(const float* features, const void* tmpl, int d, double bias,
                                      int type);
// Modified Bayes discriminant with float ('F') or 16-bit ('W', component =
// value / scale) eigenvectors. `cache` (types 1 to 4 only) holds the class's
// log term: 0 asks for it to be computed and stored. 10000 without scratch
// memory.
GLYPHCORE_API float comp_bays_F(const float* features, const void* tmpl, int d, int k, int n1,
                                int n2, double s, double t);
GLYPHCORE_API float comp_bays_F_Ver2(const float* features, const void* tmpl, int d, int k,
                                     int n1, int n2, double s, double t, int type, double* cache);
GLYPHCORE_API float comp_bays_W(const float* features, const void* tmpl, int d, int k, int n1,
                                int n2, double s, double t, double scale);
GLYPHCORE_API float comp_bays_W_Ver2(const float* features, const void* tmpl, int d, int k,
                                     int n1, int n2, double s, double t, double scale, int type,
                                     double* cache);

// ---------------------------------------------------------------------------
// Handwritten-kanji comparison for the restricted and free recognisers.
// Candidates are {class-row index, distance}, best first; when fewer than
// wanted are found, the entry after the last is the empty entry
// (kNoCandidateRow).
// ---------------------------------------------------------------------------
// Compares kanji features (the K1 dictionary's dimension) with the classes
// of the listed JIS codes (0-terminated; rows excluded or never candidates
// are skipped, and with a non-zero mask rows sharing no category bit), or
// without a list with every row of K2 that has category bit 0x8000 and
// meets the mask. Indexes count in K2. Answers the number of candidates
// (at most `wanted`); 0 without a context, a K1/K2 set or a K3 header.
GLYPHCORE_API uint32_t Vesk_MjRcg_HKanji_Compare(const float* features, const uint16_t* codes,
                                                 DIC_LIST* context, uint32_t wanted,
                                                 CCB_CAND* out, uint32_t mask);
// With code 0 as Vesk_MjRcg_HKanji_Compare (count as wanted). Otherwise no
// comparison: the code's K2 row first with distance 0, then, along the
// chain of field records of the given one's overmark group, each field's
// expected code that differs from the code, distance 0; at most `count`
// entries (the others cleared). Answers the number of entries.
GLYPHCORE_API uint32_t Vesk_MjRcg_HKanji_CompareExt(const float* features, const uint16_t* codes,
                                                    DIC_LIST* context, uint32_t count,
                                                    CCB_CAND* out, uint16_t code,
                                                    const FLDFMT* field, uint32_t mask);
// The free recogniser's dictionary: the dictionary (header at +0 as the
// Bayes dictionaries), its parameter header in the K3 layout (+0 k, +2 N1,
// +4 N2, +6 pre count, +16 s, +20 t) and its class table.
struct HKANJI_DIC_HOLDER {
  const uint8_t* dictionary;
  const uint8_t* header;
  const CMP_CODETBL* class_table;
};
// Compares with the rows of a null-terminated class list; indexes count in
// the list. 0 without holder, dictionary or header.
GLYPHCORE_API uint32_t Vesk_MjRcg_HFreeKanji_Compare(const float* features,
                                                     const CMP_CODETBL* const* class_list,
                                                     const HKANJI_DIC_HOLDER* holder,
                                                     uint32_t wanted, CCB_CAND* out);

// The category mask by which a CCB's candidate classes are chosen.
GLYPHCORE_API uint32_t tagen_ccb_rd_mod1(const CCB* ccb);

}  // extern "C"

namespace glyphcore {

// The classifier's own steps, for a reader that measures and decides its
// characters as the library does (the printed-kanji recogniser):
//
// Cuts the character of the CCB's ink box out of `image` into the CCB's
// image in `form` (2 plain, 4 normalised by its kind's normaliser); 0, or
// the cut's status code. A box without ink sets the CCB's blank bit.
GLYPHCORE_API uint32_t tagen_img_cut(CCB* ccb, int form, const IMGDESC* image);
// Decides a compared CCB from its raw candidates: its distinct decided
// codes and their scores, the reject test with the CCB's strictness, and
// the decided and code-width bits.
GLYPHCORE_API void tagen_ccb_decide(CCB* ccb);

}  // namespace glyphcore
