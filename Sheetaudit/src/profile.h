// The checker's user profile: window placement, column groups, the error
// dialog option, the eight list colours and the list font, under
// HKEY_CURRENT_USER Software\Korvant\Quorrel\Sheetaudit\{Window, View,
// Color} in the platform registry. Numbers and colours (0x00BBGGRR) are
// DWORDs, the font face a text.
#pragma once
#include <cstdint>
#include <string>

#include "Sheetaudit/src/ListModel.h"

namespace sheetaudit {

inline constexpr const char* kProfileKey = "Software\\Korvant\\Quorrel\\Sheetaudit";

struct SheetauditProfile {
  int x = 19, y = 13, cx = 600, cy = 172;
  uint32_t sw = 1;          // 3 maximised, 2 minimised, else 1
  uint32_t column = 6;      // shown column groups
  uint32_t errordlg = 1;    // show the definition error dialog
  ListColors colors;
  std::string fontface;     // Shift-JIS; "ＭＳ ゴシック" unless the profile names one
  uint32_t fontsize = 0;    // tenths of a point; 0 keeps the list's size
};

// Reads the profile; a missing value takes its default, the colours those
// of `system` (the palette's window text, window, highlight text and
// highlight through DefaultColors).
SheetauditProfile LoadProfile(const ListColors& system);
void SaveColors(const ListColors& colors);
// Writes "View" column and errordlg, and "Window" sw, x, y, cx, cy.
void SaveWindow(const SheetauditProfile& profile);

}  // namespace sheetaudit
