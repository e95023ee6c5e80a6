// The field recognition driver's inside (internal): per-field recognition,
// the cutting control of handwritten, printed and jikan fields, the retry of
// doubtful characters, the failure boxes, the CCB reset and the passes of
// the loaded recognisers.
//
// Index
//   records     FLD_CALL_BLOCK, FLD_WORK, FLD_FRAME_RESULT, FLD_GEOMETRY
//   per field   field_rcg, field_image_cut_size, field_image_cut,
//               field_retry, fld_geometry_check
//   cutting     fcut_hand, typank_ctl, jikan_rcg, ta_extra_shift,
//               ta_align_extras, mixed_field_read, mixed_class_close
//   failures    fallback_ccb_boxes, ccb_reset, field_reject_boxes,
//               field_reject_box_plain
//   passes      fld_enabled, fld_overmark, fld_free_pitch, fld_plain_kanji,
//               fld_mark_availability, the five recogniser passes
//   hooks       set_black_frame_reader, set_jikan_segmenter (tests)
#pragma once
#include <cstddef>
#include <cstdint>

#include "Moji_Recog/src/pair/pair.h"
#include "Moji_Recog/src/fieldrcg.h"
#include "Moji_Recog/src/fldfmt.h"

namespace glyphcore {

// Log ids.
inline constexpr int kLogDriver = 0x8701;
inline constexpr int kLogField = 0x8702;
inline constexpr int kLogHandCut = 0x8704;
inline constexpr int kLogPrinted = 0x8705;
inline constexpr int kLogMixed = 0x8706;
inline constexpr int kLogAlign = 0x8708;
inline constexpr int kLogJikan = 0x8711;
inline constexpr int kLogSingle = 0x8714;
inline constexpr int kLogRetry = 0x8715;
inline constexpr int kLogTypeCutr = 0x8719;

// Status codes of the driver.
inline constexpr uint32_t kFldError = 0xB0070000;      // | detail
inline constexpr uint32_t kFldNoMemory = 0xB0070A03;
inline constexpr uint32_t kFldBadGeometry = 0xA0070A11;
inline constexpr uint32_t kFldNoFrame = 0xA0070A12;
inline constexpr uint32_t kFldUnknownKind = 0xB0070A05;
inline constexpr uint32_t kFldBadFont = 0xB0070A07;
inline constexpr uint32_t kFldNoDictionary = 0xB0070A08;
inline constexpr uint32_t kFldTooMany = 0xB0070A09;
inline constexpr uint32_t kFldNothingRead = 0xE0002800;
inline constexpr uint32_t kFldNothingReadEdit = 0xA0070A10;
inline constexpr uint32_t kFldCallNoMemory = 0xE0002841;
inline constexpr uint32_t kJikanError = 0xB0073000;    // | (answer & 0xFF)
inline constexpr uint32_t kJikanNoMemory = 0xB0073001;
inline constexpr uint32_t kJikanRecutFailed = 0xB0073003;

// FLDFMT +22 availability bits of the loaded recognisers: "wanted" and
// "present" for CLASSREAD, LOOSEHAND and MARKSENSE.
inline constexpr uint16_t kWantClassread = 0x0400;
inline constexpr uint16_t kHaveClassread = 0x0800;
inline constexpr uint16_t kWantLoosehand = 0x1000;
inline constexpr uint16_t kHaveLoosehand = 0x2000;
inline constexpr uint16_t kWantMarksense = 0x4000;
inline constexpr uint16_t kHaveMarksense = 0x8000;

// The block every per-field call of one driver call shares: the jikan
// fields read so far and the width the jikan segmenter carries from one
// field to the next.
struct FLD_CALL_BLOCK {
  uint32_t jikan_count = 0;
  uint32_t carried_width = 0;
};

// The driver's work area, whose address the context's `field_work` word
// holds during a call (the pair-rule check finds it there).
struct FLD_WORK {
  uint32_t fields = 0;     // fields of the call
  uint32_t positions = 0;  // their positions
  PAIR_CACHE pair;         // the pair rules' trees of this call
};

// The black-frame reader's result: eight corners, the frame's inner corners
// first (top-left, bottom-left, top-right, bottom-right), then its outer ones.
struct FLD_FRAME_RESULT {
  FLDFMT_POINT inner[4];
  FLDFMT_POINT outer[4];
};
static_assert(sizeof(FLD_FRAME_RESULT) == 32);

// The black-frame reader: (field, descriptor, skew table, CCBs, left x,
// right x, left y, per-call word, result) -> 0 found, 7 read completely,
// 3 or 4 no usable frame, 1, 2, 5, 6 failures.
using BlackFrameReader = int (*)(FLDFMT* field, IMGDESC* image, const int16_t* skew, CCB* ccbs,
                                 int left_x, int right_x, int left_y, uint16_t* call_word,
                                 FLD_FRAME_RESULT* result);
struct JKN_CONTEXT;
// What the jikan loop hands its segmenter each pass: the field's records,
// the converted parameters, the sort buffer and the segmenter's own work
// context (JKN_CONTEXT, sized with sizeof).
struct JIKAN_WORK {
  FLDFMT* field;
  CCB* ccbs;
  IMGDESC* image;
  const uint8_t* code_table;
  const uint8_t* parameters;   // fld_jikan_paratbl_data at the page resolution
  const int16_t* skew;
  int left_x, right_x, left_y, height;
  uint32_t fields_read;        // jikan fields read before in this call
  FLD_CALL_BLOCK* block;
  uint8_t* sort_buffer;        // 65,552 bytes
  JKN_CONTEXT* context;
};
// The jikan segmenter: (work, pass) -> 0 done, -2 not cut, -3 classify
// and call again, -4 re-cut the field image and call again, else a failure.
using JikanSegmenter = int (*)(JIKAN_WORK* work, int pass);

// The context of the outside magnetic-ink reader MICRFONT (entry
// `fe13b_main`, answering 0 when it read the field).
struct MICRFONT_CTX {
  CCB* ccbs;
  const int16_t* skew;
  uint16_t positions;
  int x_start, x_end, centre_row;
  uint32_t option;
  uint8_t mode;                 // bit 2 single-character mode
  uint16_t width, height, row_bytes;
  const uint16_t* bits;
  uint16_t x_resolution, y_resolution;
  const uint8_t* dictionary;    // LEXDICTE.dic's payload
  uint32_t dictionary_size;
};
using MicrFontMainFn = int32_t (*)(MICRFONT_CTX* ctx);

// Test hooks: replace the reader or the segmenter (null restores the
// built-in place) and answer the one in use before.
BlackFrameReader set_black_frame_reader(BlackFrameReader reader);
JikanSegmenter set_jikan_segmenter(JikanSegmenter segmenter);

// The field's measures from its corners (step 4 of per-field recognition).
struct FLD_GEOMETRY {
  int left_x = 0, right_x = 0, left_y = 0, right_y = 0;
};

// Field tests (1 or 0).
bool fld_enabled(const FLDFMT& f);
bool fld_overmark(const FLDFMT& f);
bool fld_free_pitch(const FLDFMT& f);
bool fld_plain_kanji(const FLDFMT& f);

// Reads one field that the driver keeps (0 or a status code).
uint32_t field_rcg(FLDFMT* field, DIC_LIST* dic, uint16_t* call_word, FLD_CALL_BLOCK* block);

// Bytes the cut of the field's image needs (0: nothing to cut), with the
// cut rectangle and edge masks written into `image`'s cut fields.
uint32_t field_image_cut_size(const FLDFMT& field, IMGDESC* image, int margin_x, int margin_y);
// Cuts that rectangle of the page into `buffer` and makes it the current
// image. 0 or 1 (nothing to cut).
int field_image_cut(IMGDESC* image, uint16_t* buffer);

// The geometry check: true when the field may be read on this image.
bool fld_geometry_check(const FLD_GEOMETRY& g, const IMGDESC& image, uint16_t min_ratio);

// Retries the field's doubtful characters alone without their small specks.
// Always 0.
uint32_t field_retry(CCB* ccbs, const IMGDESC* image);

// Cutting control. Each answers 0 or a status code.
uint32_t fcut_hand(FLDFMT* field, IMGDESC* image, CCB* ccbs, const int16_t* skew, int left_x,
                   int right_x, int left_y, int frame_left, int frame_right, uint16_t option,
                   uint16_t mask_a, uint16_t mask_b, uint16_t* call_word);
uint32_t typank_ctl(FLDFMT* field, CCB* ccbs, IMGDESC* image, const int16_t* skew,
                    size_t skew_entries, int left_x, int right_x, int left_y, uint32_t option,
                    int single);
// Reads one printed character alone through typank_ctl and moves its
// candidates, which the reader leaves in the second list, into the first,
// where the pick and the result editor read them. 0 or the reader's status.
uint32_t typank_read_alone(CCB& c, IMGDESC* image, const int16_t* skew, int left_x, int right_x, int mid_y);
// 0, -2 (not cut; the field stays rejected) or a status code.
int32_t jikan_rcg(FLDFMT* field, CCB* ccbs, IMGDESC* image, int left_y, int left_x, int right_x,
                  const int16_t* skew, FLD_CALL_BLOCK* block);
// The shift of the extra-position alignment: -4..4 in use, larger values
// fail the field; 257 no body, 258 no leading, 259 no trailing extras.
int ta_extra_shift(const CCB* ccbs, int total, int positions, uint16_t justification);
// Moves the window of the shift to the field's first CCB. 0, or the shift
// when it is beyond 4 positions either way.
int ta_align_extras(CCB* ccbs, int total, int positions, uint16_t justification);
// The mixed-field reading of a handwritten-ANK field (cutting flags bit 5).
uint32_t mixed_field_read(FLDFMT* field, CCB* ccbs, const IMGDESC* image, uint16_t option);
// The class comparison of a classified printed copy: true when the first
// raw candidate of another class lies within the margin of the first one
// (the CCB's margin, else its first class row's; no strictness applied).
bool mixed_class_close(const CCB& copy);

// Failure boxes: the CCBs from `first` to the last of the field become
// rejected, evenly spaced boxes along the field; extra positions are
// dropped.
void fallback_ccb_boxes(CCB* first, int left_x, int right_x, int centre_y, int height,
                        int positions, const int16_t* skew, size_t skew_entries,
                        uint8_t bar_reject);
// The reset of one CCB.
void ccb_reset(CCB& c);
// Rejected boxes for the first n fields of a chain (-1: all): each CCB
// reset, rejected and decided, nominal, with the field's bounding box.
void field_reject_boxes(FLDFMT* chain, int n);
// The box round a field's corners: x, y, width, height (at least 1 each).
void field_box(const FLDFMT& f, uint16_t (&box)[4]);
// The driver's variant: reset, the field's box and the decided bit.
void field_reject_box_plain(FLDFMT* field);

// Availability marking over the list; `suppress` holds bits never set.
void fld_mark_availability(FLDFMT** list, uint16_t suppress);
// The passes of the loaded recognisers: INKKANJI's control entry and
// MARKSENSE's overmark entry are bound by name for their passes; the others
// count as absent.
// 0 when INKKANJI read the list's printed-kanji fields; 1 when there were
// none, or it is missing or failed (its fields are then rejected boxes).
int pass_printed_kanji(FLDFMT** list);
// Gives every overmark group its results (MARKSENSE's, or none usable);
// answers the number of fields written.
int pass_overmark(FLDFMT** list);
// 1 when MARKSENSE loads and has its overmark entry (freed again).
bool marksense_present();
// The context check of the batch's decided characters by AMBIENCE, kind by
// kind (handwritten and printed alphanumerics, handwritten kanji): 0, also
// when AMBIENCE or the context's LEXDICE1.dic is missing (nothing is
// called then); else the error code it recorded.
int pass_context(CCB* area, uint32_t positions, const DIC_LIST* dic);
int pass_free_pitch(FLDFMT** list, uint32_t packed);
int pass_classread(FLDFMT** list, uint32_t packed);

// Debug dumps of the driver: the CCBs of the call (.CCB), the picture of
// one field or of the list (.BMP). `field_no` < 0 names the list picture.
void dump_ccbs(const CCB* first);
void dump_picture(FLDFMT* const* fields, size_t count, int field_no);
// The .CCB record of one CCB (2048 stored bytes).
void ccb_dump_record(const CCB& c, uint8_t (&out)[2048]);

}  // namespace glyphcore
