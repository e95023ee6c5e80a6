// The profile's reads and writes, one value at a time.
#include "Sheetaudit/src/profile.h"

#include "platform/registry.h"

namespace sheetaudit {
namespace {

// Builds the key path of one section under the profile's root key, joined by a single backslash;
// "Window", for example, gives the root followed by "\Window".
std::string section(const char* name) { return std::string(kProfileKey) + "\\" + name; }

// Reads one DWORD from the current user's section. Each caller passes the field's present value as
// `fallback`, so a value the profile lacks leaves that field at its default.
uint32_t get(const char* sec, const char* value, uint32_t fallback) {
  return plat::reg_get_dword(HKEY_CURRENT_USER, section(sec).c_str(), value, fallback);
}

// Writes one value as a DWORD. The result of the registry write is dropped, so saving never
// reports a failure to its callers.
void put(const char* sec, const char* value, uint32_t v) {
  (void)plat::reg_set_value(HKEY_CURRENT_USER, section(sec).c_str(), value, REG_DWORD, &v, sizeof v);
}

// Pairs a value name in the "Color" section with the ListColors member it fills, so loading and
// saving walk the same table and name the same values.
struct ColorKey {
  const char* name;
  uint32_t ListColors::*field;
};
constexpr ColorKey kColorKeys[] = {
    {"normal_f", &ListColors::normal_f}, {"normal_b", &ListColors::normal_b},
    {"select_f", &ListColors::select_f}, {"select_b", &ListColors::select_b},
    {"error_f", &ListColors::error_f},   {"error_b", &ListColors::error_b},
    {"errorsel_f", &ListColors::errorsel_f}, {"errorsel_b", &ListColors::errorsel_b},
};

}  // namespace

// Starts from the struct's defaults and replaces each one with the stored value when there is one.
// Signed window coordinates pass through uint32_t and back, so a stored position of -8 is written
// as 0xFFFFFFF8 and read back as -8.
SheetauditProfile LoadProfile(const ListColors& system) {
  SheetauditProfile p;
  p.x = static_cast<int32_t>(get("Window", "x", static_cast<uint32_t>(p.x)));
  p.y = static_cast<int32_t>(get("Window", "y", static_cast<uint32_t>(p.y)));
  p.cx = static_cast<int32_t>(get("Window", "cx", static_cast<uint32_t>(p.cx)));
  p.cy = static_cast<int32_t>(get("Window", "cy", static_cast<uint32_t>(p.cy)));
  p.sw = get("Window", "sw", p.sw);
  p.column = get("View", "column", p.column);
  p.errordlg = get("View", "errordlg", p.errordlg);
  p.fontface = plat::reg_get_string(HKEY_CURRENT_USER, section("Window").c_str(), "fontface", "ＭＳ ゴシック");
  p.fontsize = get("Window", "fontsize", p.fontsize);
  // The colours start as the system ones, so each colour value the profile lacks falls back to the
  // matching member of `system`.
  p.colors = system;
  for (const ColorKey& k : kColorKeys) p.colors.*k.field = get("Color", k.name, system.*k.field);
  return p;
}

// Writes all eight colours in table order and touches no other section.
void SaveColors(const ListColors& colors) {
  for (const ColorKey& k : kColorKeys) put("Color", k.name, colors.*k.field);
}

// Font face and size are not written here, so whatever font setting the profile holds stays as it
// was.
void SaveWindow(const SheetauditProfile& p) {
  put("View", "column", p.column);
  put("View", "errordlg", p.errordlg);
  put("Window", "sw", p.sw);
  put("Window", "x", static_cast<uint32_t>(p.x));
  put("Window", "y", static_cast<uint32_t>(p.y));
  put("Window", "cx", static_cast<uint32_t>(p.cx));
  put("Window", "cy", static_cast<uint32_t>(p.cy));
}

}  // namespace sheetaudit
