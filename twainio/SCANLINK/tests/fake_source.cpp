// A source module for the tests that answers containers whose claims pass
// the end of their blocks: an enumeration counting more items than its block
// holds, and blocks too small for the container type they name.
#include <cstring>

#include "twainio/sources/common/containers.h"
#include "twainio/sources/common/source.h"

namespace {

TW_UINT16 g_condition = TWCC_SUCCESS;
bool g_listed = false;

// A container block of exactly `size` bytes.
TW_UINT16 block(TW_CAPABILITY& cap, uint16_t con, size_t size, const void* bytes) {
  cap.ConType = con;
  cap.hContainer = plat::GlobalAlloc(plat::GHND, size);
  std::memcpy(plat::GlobalLock(cap.hContainer), bytes, size);
  plat::GlobalUnlock(cap.hContainer);
  return TWRC_SUCCESS;
}

// An enumeration of UINT16 or FIX32 items that claims `claimed` of them.
TW_UINT16 short_enumeration(TW_CAPABILITY& cap, uint16_t type, std::initializer_list<double> items, uint32_t claimed) {
  uint8_t buf[kTwEnumerationHeader + 64] = {};
  std::memcpy(buf + offsetof(TW_ENUMERATION, ItemType), &type, 2);
  std::memcpy(buf + offsetof(TW_ENUMERATION, NumItems), &claimed, 4);
  size_t at = kTwEnumerationHeader;
  for (double v : items) {
    tw_put_item(type, v, buf + at);
    at += tw_item_size(type);
  }
  return block(cap, TWON_ENUMERATION, at, buf);
}

TW_UINT16 capability(TW_UINT16 msg, TW_CAPABILITY& cap) {
  const uint8_t zeros[32] = {};
  if (msg == MSG_SET) return TWRC_SUCCESS;
  switch (cap.Cap) {
    case ICAP_PHYSICALWIDTH: return twsrc::make_onevalue(cap, TWTY_FIX32, 8.5) ? 0 : 1;
    case ICAP_PHYSICALHEIGHT: return twsrc::make_onevalue(cap, TWTY_FIX32, 11) ? 0 : 1;
    case ICAP_SUPPORTEDSIZES:
      if (msg == MSG_GETCURRENT) return twsrc::make_onevalue(cap, TWTY_UINT16, 0) ? 0 : 1;
      return short_enumeration(cap, TWTY_UINT16, {1, 3, 11}, 1000);
    case ICAP_XRESOLUTION:
      if (msg == MSG_GETCURRENT) return twsrc::make_onevalue(cap, TWTY_FIX32, 200) ? 0 : 1;
      return short_enumeration(cap, TWTY_FIX32, {200, 300}, 5);
    case ICAP_YRESOLUTION:
      if (msg == MSG_GETCURRENT) return twsrc::make_onevalue(cap, TWTY_FIX32, 200) ? 0 : 1;
      return short_enumeration(cap, TWTY_FIX32, {200, 300, 400}, 3);
    case ICAP_PIXELTYPE: return twsrc::make_onevalue(cap, TWTY_UINT16, TWPT_BW) ? 0 : 1;
    case ICAP_LIGHTSOURCE:
      if (msg == MSG_GETCURRENT) return twsrc::make_onevalue(cap, TWTY_UINT16, TWLS_WHITE) ? 0 : 1;
      return block(cap, TWON_ENUMERATION, kTwEnumerationHeader - 1, zeros);  // too small for its header
    case CAP_DUPLEX: return block(cap, TWON_ONEVALUE, 2, zeros);              // too small for one value
    case ICAP_THRESHOLD:
      if (msg == MSG_GETCURRENT) return twsrc::make_onevalue(cap, TWTY_FIX32, 50) ? 0 : 1;
      return block(cap, TWON_RANGE, 8, zeros);  // too small for a range
    default: g_condition = TWCC_BADCAP; return TWRC_FAILURE;
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) TW_UINT16 DS_Entry(TW_IDENTITY*, TW_IDENTITY* dest, TW_UINT32 dg,
                                                                     TW_UINT16 dat, TW_UINT16 msg, void* data) {
  if (dat == DAT_PARENT) return TWRC_SUCCESS;
  if (!dest && dat == DAT_IDENTITY) {
    if (msg == MSG_GETFIRST) g_listed = false;
    if (g_listed) return TWRC_ENDOFLIST;
    g_listed = true;
    twsrc::fill_identity(*static_cast<TW_IDENTITY*>(data), "test source", 1, 9, "Korvant", "Test", "Fake");
    return TWRC_SUCCESS;
  }
  if (dat == DAT_IDENTITY) return TWRC_SUCCESS;  // open and close
  if (dat == DAT_STATUS) return twsrc::answer_status(g_condition, data);
  if (dat == DAT_CAPABILITY) return capability(msg, *static_cast<TW_CAPABILITY*>(data));
  if (dg == DG_IMAGE && dat == DAT_IMAGELAYOUT && msg == MSG_GET) {
    auto* l = static_cast<TW_IMAGELAYOUT*>(data);
    *l = TW_IMAGELAYOUT{};
    l->Frame.Right = tw_fix32(8.5);
    l->Frame.Bottom = tw_fix32(11);
    return TWRC_SUCCESS;
  }
  g_condition = TWCC_BADPROTOCOL;
  return TWRC_FAILURE;
}
