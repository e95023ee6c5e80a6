// Character image cut (`chr_imgnml`): one character's ink box cut out of
// the field image into its CCB's image area, as a plain copy (form 2) or
// normalised by its kind's normaliser (form 4). Internal to the library;
// the classifier's image step and the segmenters call it.
#pragma once
#include <cstdint>

#include "Moji_Recog/src/classify.h"
#include "Moji_Recog/src/fldfmt.h"

// The cut request. The field image is a word-order bit image.
struct CHR_CUT {
  CCB* ccb;
  const void* image;       // first line of the field image
  uint16_t row_bytes;      // bytes per image line
  uint16_t form;           // 2 plain copy, 4 normalised; others only mark the CCB blank
  uint16_t image_height;   // lines of the field image: the box must lie in them
};

// Image forms held in CCB +6 bits 1-2, and the state bits beside them.
inline constexpr uint16_t kImageBlank = 0x0001;
inline constexpr uint16_t kImageFormBits = 0x0006;
inline constexpr uint16_t kImageReady = 0x0008;
inline constexpr uint16_t kImageNominalCell = 0x0400;

// Status codes of the cut.
inline constexpr uint32_t kCutNoMemory = 0x80070501;
inline constexpr uint32_t kCutEngineBase = 0x80070000;
inline constexpr uint32_t kCutTooLarge = 0x80071101;
inline constexpr uint32_t kCutOutside = 0x80071102;
inline constexpr uint32_t kCutInverted = 0x80071103;

// The normaliser of a kind (kind & 0xFC): the one the classifier's engine
// table binds to it, none for a kind without a row.
using NormaliseEngine = uint32_t (*)(RGLT_REQ*);
NormaliseEngine chr_normaliser(uint32_t kind);

// 0 when the CCB holds its image (or had nothing to do), else the status
// recorded in the error ring; the CCB is unchanged on failure. The whole
// ink box (CCB +64 .. +70) must lie in the field image, or 0x80071102.
uint32_t chr_imgnml(const CHR_CUT* request);

// 1 when the CCB's position holds no character image (+6 bit 0), else 0.
uint32_t ccb_chk_blank(const CCB* ccb);
