// The definition model, shared declarations: the records' forward declarations, the rectangle corners and the field
// types, reading kinds and rectangle types.
//
// One record group of the model; templex/tbformat.h includes them all.
#pragma once
#include <cstdint>
#include <string>

#include "common/VeskShare/VeskString.h"
#include "outside/PROOFRULE/proofrule.h"
#include "platform/registry.h"
#include "templex/templex_export.h"

class CTBFMT_HEAD;
class CTBFMT_FIELD;
class CTBFMT_RECT;
class CTBFMT_CHAR;
class CTBFMT_POST;
class CMoji_Recog;

// Corners of a rectangle in dots: left X, top Y, right X, bottom Y.
struct RECT_POINT {
  int32_t leftx;
  int32_t lefty;
  int32_t rightx;
  int32_t righty;
};

// Field types, reading kinds and rectangle types.
namespace tbf {
inline constexpr uint16_t RECOG = 1, MARK = 2, IMAGE = 4, BAR_CODE = 8;
inline constexpr uint16_t HAND_ANK = 1, HAND_JPN = 2, PRINT_ANK_B = 4, PRINT_ANK_M = 8,
                          PRINT_ANK_O = 0x10, PRINT_ANK_W = 0x20, PRINT_JPN = 0x100;
inline constexpr uint16_t FIX_HAND_ANK = 1, FREE_HAND_ANK = 2, FIX_PRINT_ANK = 4,
                          FREE_PRINT_ANK = 8, FIX_HAND_JPN = 0x10, FREE_HAND_JPN = 0x20,
                          DCV_PRINT_JPN = 0x40, FREE_TRUE_ANK = 0x100, RECT_INVALID = 0x400,
                          RECT_IMAGE = 0x8000;
}  // namespace tbf
