// Recording test double of the image pre-processing library PREPIXEL.
//
// Built as libprepixel.so into a folder of its own, which a test names in
// QUORREL_LIB_DIR. Each call appends one line to the file that
// QUORREL_TEST_PREPIXEL_LOG names, with the image record, the box and the
// call's own arguments, and the first byte of the image as the call sees it:
//   "noisecut W H BYTES XDPI YDPI box L T R B size X Y first=XX"
//   "smooth W H BYTES XDPI YDPI box L T R B value V mode M size X Y first=XX"
// With QUORREL_TEST_PREPIXEL_EDIT set, the noise cut clears the image's top
// left pixel (the most significant bit of its first byte), and smoothing in
// mode 0 hands back the sizes 3 and 4. Otherwise nothing changes.
#include <cstdio>
#include <cstdlib>

// The double defines the library's entries as its header declares them.
#define PREPIXEL_BUILD 1
#include "outside/PREPIXEL/prepixel.h"

namespace {

void record(const char* what, const TRW_IMAGE* img, const IPP_BOX* box, const char* tail) {
  const char* log = std::getenv("QUORREL_TEST_PREPIXEL_LOG");
  if (log == nullptr) return;
  if (FILE* f = std::fopen(log, "a")) {
    std::fprintf(f, "%s %d %d %d %u %u box %d %d %d %d %s first=%02X\n", what, img->width, img->height,
                 img->bytes, img->xdpi, img->ydpi, box->left, box->top, box->right, box->bottom, tail,
                 img->bits[0]);
    std::fclose(f);
  }
}

bool edits() { return std::getenv("QUORREL_TEST_PREPIXEL_EDIT") != nullptr; }

}  // namespace

PREPIXEL_API int IPP_img_noisecut(TRW_IMAGE* img, IPP_BOX* box, int32_t x, int32_t y) {
  char tail[64];
  std::snprintf(tail, sizeof tail, "size %d %d", x, y);
  record("noisecut", img, box, tail);
  if (edits()) img->bits[0] &= 0x7F;
  return 0;
}

PREPIXEL_API int IPP_img_smooth(TRW_IMAGE* img, IPP_BOX* box, IPP_SMOOTH* s) {
  char tail[96];
  std::snprintf(tail, sizeof tail, "value %u mode %u size %u %u", s->value, s->mode, s->x_size, s->y_size);
  record("smooth", img, box, tail);
  if (edits() && s->mode == 0) {
    s->x_size = 3;
    s->y_size = 4;
  }
  return 0;
}
