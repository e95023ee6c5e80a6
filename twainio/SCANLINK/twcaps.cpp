// Capability access: one value set, containers read, numbers, lists and
// ranges, and the conversions between item types, fixed point, inches and
// millimetres. A container from the source is read only within its block:
// items past the block's end are not there, and a block too small for its
// container type counts as a container of another type.
#include <cmath>
#include <cstring>

#include "twainio/SCANLINK/twint.h"

namespace scanlink {

namespace {

// Exchanges capability values with the source through DAT_CAPABILITY. set_one builds a one-value
// container in its own 4096-byte block, sends MSG_SET and frees the block itself. get_container
// instead asks the source for a container, which the caller then owns. get_number, get_list and
// probe_range wrap each answer in Locked, whose destructor unlocks and frees that container, so it
// never outlives its reader. A container type a reader does not handle still gives success, with
// an empty result.
constexpr size_t kContainerBlock = 4096;

// The source's container, locked, with its size.
struct Locked {
  TW_CAPABILITY& cap;
  const uint8_t* p = nullptr;
  size_t size = 0;
  // The size is taken before locking. A failed lock leaves p null, which is() treats as no data,
  // and the destructor still frees the block.
  explicit Locked(TW_CAPABILITY& c) : cap(c) {
    size = plat::GlobalSize(c.hContainer);
    p = static_cast<const uint8_t*>(plat::GlobalLock(c.hContainer));
  }
  // Locked owns the container from here on. It unlocks only after a successful lock, but it frees
  // the block and nulls the handle in every case, so the caller's TW_CAPABILITY never keeps a
  // freed handle.
  ~Locked() {
    if (p) plat::GlobalUnlock(cap.hContainer);
    plat::GlobalFree(cap.hContainer);
    cap.hContainer = nullptr;
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  bool is(uint16_t con, size_t need) const { return p && cap.ConType == con && size >= need; }
  template <class T>
  T field(size_t offset) const {
    T v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
  }
  // Items of an enumeration that lie inside the block.
  uint32_t items_inside(uint16_t type, uint32_t claimed) const {
    const size_t isz = tw_item_size(type);
    if (!isz) return 0;
    // Assumes size is at least the header, which get_list checks with is() first. Example: 2-byte
    // items with 100 bytes after the header give room 50, so a claimed 80 items is cut to 50.
    const size_t room = (size - kTwEnumerationHeader) / isz;
    return claimed < room ? claimed : static_cast<uint32_t>(room);
  }
};

}  // namespace

double fix_to_double(TW_FIX32 f) { return tw_double(f); }
TW_FIX32 double_to_fix(double v) { return tw_fix32(v); }

// The raw 32 bits of a TW_FIX32, the form in which set_one carries it.
uint32_t fix_bits(TW_FIX32 f) {
  uint32_t v;
  std::memcpy(&v, &f, sizeof v);
  return v;
}

double inches_from_mm(double mm) { return mm * 0.03937007874015748; }
double mm_from_inches(double in) { return in * 25.4; }
// A zero or negative resolution gives 0 instead of a division.
double inches_from_pixels(double pixels, double dpi) { return dpi > 0 ? pixels / dpi : 0; }
TW_FIX32 fix_from_int(int16_t v) { return TW_FIX32{v, 0}; }

bool in_list(int16_t v, const int16_t* list, int count) {
  for (int i = 0; i < count; ++i)
    if (list[i] == v) return true;
  return false;
}

double item_value(const uint8_t* items, uint16_t type, uint32_t index) {
  const size_t isz = tw_item_size(type);
  // An item type with no known size reads as 0.
  return isz ? tw_get_item(type, items + isz * index) : 0;
}

uint16_t set_one(uint16_t cap, uint16_t type, uint32_t value) {
  plat::HGLOBAL h = plat::GlobalAlloc(plat::GHND, kContainerBlock);
  if (!h) return TWST_NOMEMORY;
  auto* p = static_cast<uint8_t*>(plat::GlobalLock(h));
  if (!p) {
    plat::GlobalFree(h);
    return TWST_NOMEMORY;
  }
  TW_ONEVALUE one;
  one.ItemType = type;
  std::memcpy(p, &one, sizeof one);
  // The item sits in the low bytes of its 32-bit field, as the source reads it.
  const size_t isz = tw_item_size(type) ? tw_item_size(type) : 4;
  // A type of unknown size copies all 4 bytes of value.
  std::memcpy(p + offsetof(TW_ONEVALUE, Item), &value, isz);
  plat::GlobalUnlock(h);
  TW_CAPABILITY c{cap, TWON_ONEVALUE, h};
  const uint16_t rc = send_to_source(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c);
  // The block is freed here whatever the source answered.
  plat::GlobalFree(h);
  return rc;
}

uint16_t set_fix32(uint16_t cap, double value) { return set_one(cap, TWTY_FIX32, fix_bits(double_to_fix(value))); }

uint16_t get_container(uint16_t msg, uint16_t cap, TW_CAPABILITY& out) {
  // ConType and the handle are reset so that the source fills in both. On success the caller owns
  // hContainer, and Locked frees it.
  out = TW_CAPABILITY{cap, TWON_DONTCARE16, nullptr};
  return send_to_source(DG_CONTROL, DAT_CAPABILITY, msg, &out);
}

uint16_t get_number(uint16_t msg, uint16_t cap, double& out) {
  // out stays 0 on every failure and for any container other than a one-value.
  out = 0;
  TW_CAPABILITY c;
  const uint16_t rc = get_container(msg, cap, c);
  if (rc != TWRC_SUCCESS) return rc;
  Locked l(c);
  // A container that cannot be locked answers 1 instead of success; l still frees it.
  if (!l.p) return 1;
  if (l.is(TWON_ONEVALUE, sizeof(TW_ONEVALUE))) {
    const uint16_t type = l.field<uint16_t>(offsetof(TW_ONEVALUE, ItemType));
    out = item_value(l.p + offsetof(TW_ONEVALUE, Item), type, 0);
  }
  return TWRC_SUCCESS;
}

uint16_t get_list(uint16_t cap, int16_t* out, int16_t& count, int maximum) {
  count = 0;
  TW_CAPABILITY c;
  const uint16_t rc = get_container(MSG_GET, cap, c);
  if (rc != TWRC_SUCCESS) return rc;
  Locked l(c);
  // Only enumerations and one-values are read, each item truncated to int16 and at most maximum of
  // them stored. Any other container leaves count 0 and still answers success.
  if (l.is(TWON_ENUMERATION, kTwEnumerationHeader)) {
    const uint16_t type = l.field<uint16_t>(offsetof(TW_ENUMERATION, ItemType));
    // NumItems is cut to the items that fit in the block, so a short block is never read past its
    // end.
    const uint32_t n = l.items_inside(type, l.field<uint32_t>(offsetof(TW_ENUMERATION, NumItems)));
    for (uint32_t i = 0; i < n && count < maximum; ++i)
      out[count++] = static_cast<int16_t>(item_value(l.p + kTwEnumerationHeader, type, i));
  } else if (l.is(TWON_ONEVALUE, sizeof(TW_ONEVALUE)) && maximum > 0) {
    const uint16_t type = l.field<uint16_t>(offsetof(TW_ONEVALUE, ItemType));
    out[count++] = static_cast<int16_t>(item_value(l.p + offsetof(TW_ONEVALUE, Item), type, 0));
  }
  return TWRC_SUCCESS;
}

void probe_range(uint16_t cap, uint16_t type, int16_t& support, int16_t& min, int16_t& max) {
  // support stays 0 on any failure. min and max are written only when a range comes back.
  support = 0;
  double current;
  if (get_number(MSG_GETCURRENT, cap, current) != TWRC_SUCCESS) return;
  if (type == TWTY_BOOL) {
    // A boolean counts as supported when both 0 and 1 can be set. The current value is then
    // restored, and min and max are left untouched.
    if (set_one(cap, TWTY_BOOL, 0) != TWRC_SUCCESS || set_one(cap, TWTY_BOOL, 1) != TWRC_SUCCESS) return;
    set_one(cap, TWTY_BOOL, static_cast<uint32_t>(current));
    support = 1;
    return;
  }
  // Setting the current value back tests that the capability can be set without changing it. For
  // integer types the value is truncated to int32.
  const uint16_t rc = type == TWTY_FIX32 ? set_fix32(cap, current)
                                         : set_one(cap, type, static_cast<uint32_t>(static_cast<int32_t>(current)));
  if (rc != TWRC_SUCCESS) return;
  TW_CAPABILITY c;
  if (get_container(MSG_GET, cap, c) != TWRC_SUCCESS) return;
  Locked l(c);
  if (!l.p) {
    // A failed lock records the low-memory status; the container is still freed.
    set_status(TWRC_FAILURE, TWCC_LOWMEMORY);
    return;
  }
  // Only a range container marks support, with its limits truncated to int16.
  if (l.is(TWON_RANGE, sizeof(TW_RANGE))) {
    const uint16_t it = l.field<uint16_t>(offsetof(TW_RANGE, ItemType));
    support = 1;
    min = static_cast<int16_t>(item_value(l.p + offsetof(TW_RANGE, MinValue), it, 0));
    max = static_cast<int16_t>(item_value(l.p + offsetof(TW_RANGE, MaxValue), it, 0));
  }
}

}  // namespace scanlink
