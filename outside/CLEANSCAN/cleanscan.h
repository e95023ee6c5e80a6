// CLEANSCAN stand-in: the product's scan clean-up library (libcleanscan.so).
//
// The form-definition editor deskews and despeckles the image of a new form
// through it. Between `call_init_SF` and `call_term_SF` each call answers a
// new image in the caller's row layout (a device-independent bitmap: rows
// bottom-up, each a whole number of 32-bit words, 1 = black, the leftmost
// dot in the high bit); the images stay the library's until `call_term_SF`.
//
// What the stand-in does:
//  - Deskew estimates the skew with the rule-line library's `IMG_getskew`.
//    When the estimate reaches kCsDeskewMinDegrees it turns the image back
//    about its centre at the same size (nearest dot); below that angle the
//    image comes back unchanged. The corners the turn uncovers are black with
//    the black-frame flag (the scanner's dark backing continues), white
//    without it. `done` is 1 also when no turn was needed.
//  - Despeckle removes 8-connected black components at most
//    kCsSpeckMillimetres wide and high (the sheet matcher's `TRW_noisecut_xy`).
// What it leaves out: the window argument (a progress display), grey and
// colour images, warping and the product's other clean-ups.
#pragma once
#include <cstdint>

#include "platform/export.h"

#if defined(CLEANSCAN_BUILD)
#define CLEANSCAN_API QUORREL_EXPORT
#else
#define CLEANSCAN_API QUORREL_IMPORT
#endif

// The result of a clean-up call.
struct CLEANSCAN_RESULT {
  int32_t width;
  int32_t height;
  uint8_t* bits;  // owned by the library until call_term_SF
  uint8_t done;   // 1 when the image was processed
};

// Smallest skew that deskew corrects, in degrees: the estimate of a straight
// page is a few hundredths of a degree.
inline constexpr double kCsDeskewMinDegrees = 0.1;
// Largest speck despeckle removes, in millimetres on each side.
inline constexpr double kCsSpeckMillimetres = 0.3;

// Status answers of the calls.
inline constexpr int kCsOk = 0;
inline constexpr int kCsBadArgument = 1;
inline constexpr int kCsNotStarted = 2;
inline constexpr int kCsNoMemory = 3;

extern "C" {

// Starts a session (answers 0); a second start without an end answers 0 too.
CLEANSCAN_API int call_init_SF(void* window);
// `bits` rows bottom-up of ((width + 31) / 32 * 4) bytes; `planes` must be 1;
// densities in dots per inch, positive; `black_frame` 1 fills uncovered
// corners black. Answers 0 with `result` filled, or a status above.
CLEANSCAN_API int call_DeSkew(const uint8_t* bits, int32_t width, int32_t height, int32_t planes, int32_t xdpi,
                              int32_t ydpi, CLEANSCAN_RESULT* result, int32_t black_frame);
// As call_DeSkew; the last argument is not used.
CLEANSCAN_API int call_DeSpeck(const uint8_t* bits, int32_t width, int32_t height, int32_t planes, int32_t xdpi,
                               int32_t ydpi, CLEANSCAN_RESULT* result, int32_t unused);
// Ends the session and releases every image it answered; 0.
CLEANSCAN_API int call_term_SF();

}  // extern "C"
