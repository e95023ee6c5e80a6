// The exported image operations: thin forwarders that check the caller's
// records before the operations trust them.
#include "pagematch/reform/imgfilter.h"
#include "pagematch/reform/imgreduce.h"
#include "pagematch/reform/imgrotate.h"
#include "pagematch/reform/bitrow.h"
#include "pagematch/trw.h"
#include "pagematch/reform/trwlog.h"

// A record the operation could not work on safely is refused as an
// inconsistent argument; internal errors leave a trace entry that names the
// statement that reported them.
#define TRW_REFUSE(what)                  \
  do {                                    \
    TRW_LOGMSG(TRW_ERR_INTERNAL, (what)); \
    return TRW_ERR_INTERNAL;              \
  } while (0)
// The in-place operations work on whole 32-bit words of each row; a record
// whose words stop short of its width would come back partly unprocessed
// under a success code, so it is refused instead.
#define TRW_CHECK_WORD_IMAGE(image)                                   \
  do {                                                                \
    if (!trw::image_usable(image)) TRW_REFUSE("IMAGE");               \
    if (!trw::words_cover_width(image)) TRW_REFUSE("BYTES PER LINE"); \
  } while (0)
#define TRW_RETURN_TRACED(expr, what)                         \
  do {                                                        \
    const TRW_STATUS st_ = (expr);                            \
    if (st_ == TRW_ERR_INTERNAL) TRW_LOGMSG(st_, (what));     \
    return st_;                                               \
  } while (0)

extern "C" int32_t TRW_image_rot90(const TRW_IMAGE* src, TRW_IMAGE* dst, int32_t turns) {
  return trw::image_rot90(src, dst, turns, &trw::trw_logmsg);
}

extern "C" TRW_STATUS TRW_ImgRedOr(TRW_IMAGE* dst, const TRW_IMAGE* src, int32_t factor) {
  if (factor != 2 && factor != 4) {
    TRW_LOGMSG(TRW_ERR_BADARG, "FACTOR");
    return TRW_ERR_BADARG;
  }
  if (dst == nullptr || !trw::image_usable(src)) TRW_REFUSE("IMAGE");
  return factor == 2 ? trw::image_redor2(dst, src) : trw::image_redor4(dst, src);
}

extern "C" TRW_STATUS TRW_edge_horz(TRW_IMAGE* image, int32_t mode) {
  TRW_CHECK_WORD_IMAGE(image);
  TRW_RETURN_TRACED(trw::edge_horz(image, mode), "MODE");
}

extern "C" TRW_STATUS TRW_edge_vert(TRW_IMAGE* image, int32_t mode) {
  TRW_CHECK_WORD_IMAGE(image);
  TRW_RETURN_TRACED(trw::edge_vert(image, mode), "MODE");
}

extern "C" TRW_STATUS TRW_edge_all(TRW_IMAGE* image, int32_t mode) {
  TRW_CHECK_WORD_IMAGE(image);
  TRW_RETURN_TRACED(trw::edge_all(image, mode), "MODE");
}

extern "C" TRW_STATUS TRW_filter(TRW_IMAGE* image, const TRW_RECT* rect, const uint8_t* table) {
  TRW_CHECK_WORD_IMAGE(image);
  if (table == nullptr) TRW_REFUSE("TABLE");
  TRW_RETURN_TRACED(trw::pattern_filter(image, rect, table), "RECT");
}

extern "C" TRW_STATUS TRW_smooth(TRW_IMAGE* image, const TRW_RECT* rect) {
  TRW_CHECK_WORD_IMAGE(image);
  TRW_RETURN_TRACED(trw::smooth_filter(image, rect), "RECT");
}

extern "C" TRW_STATUS TRW_noisecut_xy(TRW_IMAGE* image, const TRW_RECT* rect, int32_t xlimit, int32_t ylimit) {
  TRW_CHECK_WORD_IMAGE(image);
  TRW_RETURN_TRACED(trw::noisecut_xy(image, rect, xlimit, ylimit), "RECT");
}
