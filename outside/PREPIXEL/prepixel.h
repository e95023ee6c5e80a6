// PREPIXEL stand-in: the product's image pre-processing library
// (libprepixel.so, loaded as "PREPIXEL.DLL").
//
// Its two callers, the page library (before it hands reading rectangles to
// the recognition library, and before it judges mark boxes) and the
// recognition library (on a field's own image), clean a box of a 1-bit
// image in place:
//   - the image is the matcher's image record TRW_IMAGE over bits in byte
//     order (the leftmost pixel in the most significant bit);
//   - the box is {left, top, right, bottom}, inclusive, in pixels; it is
//     clipped to the image, and nothing outside it ever changes;
//   - every entry answers 0, or −1 for a bad record or a box that is
//     reversed or lies wholly outside the image, or −2 when it runs out of
//     memory, leaving the image as it was.
// The decorated names the callers bind, _IPP_img_smooth@12 and
// _IPP_img_noisecut@16, are these entries.
//
// What it leaves out: grey and colour images, any skew handling (runs are
// taken along rows and columns only), and the product's finer speck
// analysis; mode 0 always uses specks of one pixel.
#pragma once
#include <cstdint>

#include "pagematch/trw.h"
#include "platform/export.h"

#if defined(PREPIXEL_BUILD)
#define PREPIXEL_API QUORREL_EXPORT
#else
#define PREPIXEL_API QUORREL_IMPORT
#endif

// A box of the image, inclusive.
struct IPP_BOX {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// The smoothing block (16 bytes). The page library passes {0, mode, 0, 0};
// mode 0 (and 2) writes the speck sizes it used into the last two words.
struct IPP_SMOOTH {
  uint32_t value;
  uint32_t mode;
  uint32_t x_size;
  uint32_t y_size;
};
static_assert(sizeof(IPP_SMOOTH) == 16);

inline constexpr int kIppBadRecord = -1;
inline constexpr int kIppNoMemory = -2;

extern "C" {

// Removes ruled-line remnants across a field: every horizontal black run of
// a row at least 90 % of the box's width long, and every vertical run of a
// column at least 90 % of its height long (runs counted inside the box,
// both found on the image as it was given). No character makes such runs.
// (The name reads "frame and vertical line cut".)
PREPIXEL_API int IPP_img_fvlcut(TRW_IMAGE* image, IPP_BOX* box);

// Mode 0 removes single black pixels (all eight neighbours white) and fills
// single white holes (all eight neighbours black), and writes 1 and 1 into
// the block's sizes. Mode 1 smooths stroke edges: each pixel takes the
// majority of its 3 × 3 neighbourhood. Mode 2 does mode 0, then mode 1.
// Neighbours outside the box are read as they are (outside the image:
// white). Any other mode, or a null block, answers −1.
PREPIXEL_API int IPP_img_smooth(TRW_IMAGE* image, IPP_BOX* box, IPP_SMOOTH* block);

// Removes every 8-connected black component that lies wholly inside the box
// and whose bounding box is at most `x_size` wide and `y_size` high. A
// component that reaches past the box is kept whole. Sizes of 0 or less
// remove nothing.
PREPIXEL_API int IPP_img_noisecut(TRW_IMAGE* image, IPP_BOX* box, int32_t x_size, int32_t y_size);

}  // extern "C"

// The entries as their callers bind them by name: one declaration for the
// library and every caller, so that a call through a bound address has the
// type the library defines.
using IPP_img_fvlcut_fn = decltype(&IPP_img_fvlcut);
using IPP_img_smooth_fn = decltype(&IPP_img_smooth);
using IPP_img_noisecut_fn = decltype(&IPP_img_noisecut);
