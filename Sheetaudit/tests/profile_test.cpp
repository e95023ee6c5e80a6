// The checker's profile: defaults, and what the frame writes read back.
#include "Sheetaudit/src/profile.h"

#include <gtest/gtest.h>

#include "testkit/sandbox.h"

namespace {

using namespace sheetaudit;

// The first LoadProfile, run before anything is saved, must give the defaults. What SaveWindow and
// SaveColors write, plus a font face set straight into the sandbox's user key, must come back from
// a second load, while error_b, never changed, keeps 255.
TEST(SheetauditProfile, DefaultsThenWhatWasSaved) {
  testkit::Sandbox sb;
  const ListColors system = DefaultColors(0x000000, 0xFFFFFF, 0xFFFFFE, 0x800000);
  SheetauditProfile p = LoadProfile(system);
  EXPECT_EQ(std::vector<int>({p.x, p.y, p.cx, p.cy}), std::vector<int>({19, 13, 600, 172}));
  EXPECT_EQ(p.sw, 1u);
  EXPECT_EQ(p.column, 6u);
  EXPECT_EQ(p.errordlg, 1u);
  EXPECT_EQ(p.fontface, "ＭＳ ゴシック");
  EXPECT_EQ(p.fontsize, 0u);
  EXPECT_EQ(p.colors.error_b, 255u);
  EXPECT_EQ(p.colors.errorsel_f, 255u);
  EXPECT_EQ(p.colors.select_b, 0x800000u);

  // A negative x is kept as saved: -40 is read back unchanged.
  p.x = -40;   // a window partly off the left of the screen
  p.cx = 900;
  p.sw = 3;
  p.column = 1;
  p.errordlg = 0;
  SaveWindow(p);
  ListColors c = p.colors;
  c.normal_b = 0x123456;
  SaveColors(c);
  // The font face is read from the Window subkey under kProfileKey, so a string written there
  // takes the place of the default face.
  sb.set_string(HKEY_CURRENT_USER, std::string(kProfileKey) + "\\Window", "fontface", "IPAGothic");
  const SheetauditProfile q = LoadProfile(system);
  EXPECT_EQ(q.x, -40);
  EXPECT_EQ(q.cx, 900);
  EXPECT_EQ(q.sw, 3u);
  EXPECT_EQ(q.column, 1u);
  EXPECT_EQ(q.errordlg, 0u);
  EXPECT_EQ(q.colors.normal_b, 0x123456u);
  EXPECT_EQ(q.colors.error_b, 255u);
  EXPECT_EQ(q.fontface, "IPAGothic");
}

}  // namespace
