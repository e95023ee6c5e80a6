// Capability containers as a source builds and reads them: values are
// doubles here and are packed by item type in the block.
#pragma once
#include <cmath>
#include <cstring>
#include <vector>

#include "twainio/twaindefs.h"

namespace twsrc {

// Thin twsrc names for the twaindefs conversions, so sources work in doubles.
inline TW_FIX32 to_fix32(double v) { return tw_fix32(v); }
inline double from_fix32(TW_FIX32 f) { return tw_double(f); }
inline void put_item(uint16_t type, double v, uint8_t* p) { tw_put_item(type, v, p); }
inline double get_item(uint16_t type, const uint8_t* p) { return tw_get_item(type, p); }

// Fills the record with a new container; false when memory runs out.
inline bool make_onevalue(TW_CAPABILITY& cap, uint16_t type, double v) {
  // The block has exactly one record's size. When the lock fails, the block is freed and cap is
  // left unchanged. On success, cap holds the new handle.
  plat::HGLOBAL h = plat::GlobalAlloc(plat::GHND, sizeof(TW_ONEVALUE));
  auto* p = h ? static_cast<uint8_t*>(plat::GlobalLock(h)) : nullptr;
  if (!p) {
    if (h) plat::GlobalFree(h);
    return false;
  }
  // ItemType goes in by copying the whole record; the item is then packed over its own slot.
  TW_ONEVALUE one;
  one.ItemType = type;
  std::memcpy(p, &one, sizeof one);
  put_item(type, v, p + offsetof(TW_ONEVALUE, Item));
  plat::GlobalUnlock(h);
  cap.ConType = TWON_ONEVALUE;
  cap.hContainer = h;
  return true;
}

inline bool make_enumeration(TW_CAPABILITY& cap, uint16_t type, const std::vector<double>& items, uint32_t current,
                             uint32_t def) {
  const size_t isz = tw_item_size(type);
  // Items are packed tightly after the header at the item size; for example, three 2-byte items
  // need the header plus 6 bytes. current and def are stored as given and not checked against the
  // count.
  plat::HGLOBAL h = plat::GlobalAlloc(plat::GHND, kTwEnumerationHeader + isz * items.size());
  auto* p = h ? static_cast<uint8_t*>(plat::GlobalLock(h)) : nullptr;
  if (!p) {
    if (h) plat::GlobalFree(h);
    return false;
  }
  const TW_UINT32 n = static_cast<TW_UINT32>(items.size());
  std::memcpy(p + offsetof(TW_ENUMERATION, ItemType), &type, 2);
  std::memcpy(p + offsetof(TW_ENUMERATION, NumItems), &n, 4);
  std::memcpy(p + offsetof(TW_ENUMERATION, CurrentIndex), &current, 4);
  std::memcpy(p + offsetof(TW_ENUMERATION, DefaultIndex), &def, 4);
  for (size_t i = 0; i < items.size(); ++i) put_item(type, items[i], p + kTwEnumerationHeader + i * isz);
  plat::GlobalUnlock(h);
  cap.ConType = TWON_ENUMERATION;
  cap.hContainer = h;
  return true;
}

inline bool make_range(TW_CAPABILITY& cap, uint16_t type, double min, double max, double step, double def,
                       double current) {
  // Builds the range container the same way: one record, each value packed at its field offset by
  // item type.
  plat::HGLOBAL h = plat::GlobalAlloc(plat::GHND, sizeof(TW_RANGE));
  auto* p = h ? static_cast<uint8_t*>(plat::GlobalLock(h)) : nullptr;
  if (!p) {
    if (h) plat::GlobalFree(h);
    return false;
  }
  TW_RANGE r;
  r.ItemType = type;
  std::memcpy(p, &r, sizeof r);
  put_item(type, min, p + offsetof(TW_RANGE, MinValue));
  put_item(type, max, p + offsetof(TW_RANGE, MaxValue));
  put_item(type, step, p + offsetof(TW_RANGE, StepSize));
  put_item(type, def, p + offsetof(TW_RANGE, DefaultValue));
  put_item(type, current, p + offsetof(TW_RANGE, CurrentValue));
  plat::GlobalUnlock(h);
  cap.ConType = TWON_RANGE;
  cap.hContainer = h;
  return true;
}

// The value of a one-value container that an application sent; false when
// the record holds none.
inline bool read_onevalue(const TW_CAPABILITY& cap, double& v) {
  // Returns false when the record is not a one-value container, has no handle, has a block too
  // small for a record, cannot be locked, or holds an unknown item type. v is unchanged whenever
  // it returns false.
  if (cap.ConType != TWON_ONEVALUE || !cap.hContainer) return false;
  if (plat::GlobalSize(cap.hContainer) < sizeof(TW_ONEVALUE)) return false;
  auto* p = static_cast<const uint8_t*>(plat::GlobalLock(cap.hContainer));
  if (!p) return false;
  TW_UINT16 type;
  std::memcpy(&type, p, 2);
  const bool ok = tw_item_size(type) != 0;
  if (ok) v = get_item(type, p + offsetof(TW_ONEVALUE, Item));
  plat::GlobalUnlock(cap.hContainer);
  return ok;
}

}  // namespace twsrc
