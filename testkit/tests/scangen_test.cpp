// The scan generator with sheet content: each page dot takes the content
// pixel under its centre, and form_pixel_point answers where a content
// pixel lands under angle, magnification and corner.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/bitimage.h"
#include "testkit/formgen.h"
#include "testkit/scangen.h"

namespace {

testkit::FormCanvas dots_form() {
  // Isolated 3 x 3 dots on a 60 x 40 mm sheet at 200 dpi.
  testkit::FormCanvas c(60, 40, 200);
  for (int y = 40; y < 300; y += 60)
    for (int x = 40; x < 450; x += 70) c.fill(x - 1, y - 1, x + 1, y + 1);
  return c;
}

TEST(ScanContent, TheIdentityPlanCopiesTheSheet) {
  const testkit::FormCanvas c = dots_form();
  testkit::ScanPlan plan;
  testkit::set_content(plan, c.data().data(), c.stride(), c.width(), c.height(), 200);
  const testkit::Scan s = testkit::render_scan(plan);
  ASSERT_EQ(s.image.width(), c.width());
  ASSERT_EQ(s.image.height(), c.height());
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) ASSERT_EQ(s.image.get(x, y), c.get(x, y)) << x << "," << y;
  const testkit::PointD p = s.form_pixel_point(40, 100);
  EXPECT_NEAR(p.x, 40, 1e-9);
  EXPECT_NEAR(p.y, 100, 1e-9);
  // The byte-order page is the same image, rows of whole 32-bit words.
  EXPECT_EQ(s.bytes.stride % 4, 0u);
  for (int y = 0; y < c.height(); y += 7)
    for (int x = 0; x < c.width(); ++x)
      ASSERT_EQ(plat::bits::get_b(s.bytes.bits.data(), s.bytes.stride, x, y), s.image.get(x, y));
}

TEST(ScanContent, EveryDotLandsWhereTheTransformSays) {
  const testkit::FormCanvas c = dots_form();
  struct Case {
    double angle, mx, my, cx, cy;
  } cases[] = {{0, 1.03, 0.98, 3, 2}, {1.5, 1, 1, 5, 0}, {-0.7, 0.97, 0.97, 2, 4}};
  for (const Case& k : cases) {
    testkit::ScanPlan plan;
    testkit::set_content(plan, c.data().data(), c.stride(), c.width(), c.height(), 200);
    plan.angle_deg = k.angle;
    plan.mag_x = k.mx;
    plan.mag_y = k.my;
    plan.corner_x_mm = k.cx;
    plan.corner_y_mm = k.cy;
    plan.image_w_mm = 75;
    plan.image_h_mm = 55;
    const testkit::Scan s = testkit::render_scan(plan);
    for (int y = 40; y < 300; y += 60)
      for (int x = 40; x < 450; x += 70) {
        // The centre of the dot's ink on the page lies at the predicted point.
        const testkit::PointD p = s.form_pixel_point(x, y);
        double sx = 0, sy = 0;
        int n = 0;
        for (int v = static_cast<int>(p.y) - 5; v <= static_cast<int>(p.y) + 5; ++v)
          for (int u = static_cast<int>(p.x) - 5; u <= static_cast<int>(p.x) + 5; ++u)
            if (s.image.in(u, v) && s.image.get(u, v)) {
              sx += u;
              sy += v;
              ++n;
            }
        ASSERT_GT(n, 0) << x << "," << y;
        EXPECT_NEAR(sx / n, p.x, 0.75) << k.angle << " " << x << "," << y;
        EXPECT_NEAR(sy / n, p.y, 0.75) << k.angle << " " << x << "," << y;
      }
    // Around the sheet the page is white.
    EXPECT_FALSE(s.image.get(s.image.width() - 1, s.image.height() - 1));
  }
}

TEST(ScanContent, TheApplicationFormHasItsFieldsAndMarks) {
  const testkit::AppForm f = testkit::application_form(200);
  EXPECT_EQ(f.marks.size(), 3u);
  int kinds[256] = {};
  for (const testkit::FormField& fld : f.fields) {
    ++kinds[fld.kind];
    EXPECT_LT(fld.box.x1, fld.box.x2);
    EXPECT_LT(fld.box.y1, fld.box.y2);
  }
  for (int k : {1, 2, 3, 4, 5, 6, 7, 8, 0x81}) EXPECT_GT(kinds[k], 0) << k;
  // Filling in changes the page inside the reading fields only, and across
  // a few rule lines.
  const testkit::FormCanvas filled = testkit::fill_application_form(f, 5);
  EXPECT_NE(filled.data(), f.canvas.data());
  EXPECT_EQ(filled.lines().size(), f.canvas.lines().size());
}

}  // namespace
