// trw-image match, imcan and deskew on the application form's dictionary
// file and a shifted scan of its filled page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "testkit/formgen.h"
#include "testkit/sandbox.h"
#include "testkit/scangen.h"
#include "tools/trw-image/maketool.h"
#include "tools/trw-image/matchtool.h"
#include "tools/trw-image/pbm.h"
#include "tools/trw-image/tests/formfiles.h"

namespace {

TEST(MatchTool, MatchCutOutAndDeskew) {
  testkit::Sandbox sb;
  const std::string dir = sb.make_dir("match");
  const testkit::AppForm app = testkit::application_form(200);
  std::string out, err;
  // The dictionary is written to form.dic in `dir`, which is where show_match and cut_out read it
  // below.
  ASSERT_EQ(trwtest::make_form_dictionary(dir, app, out, err), 0) << err;
  // The filled page, shifted on the scanner.
  const testkit::FormCanvas filled = testkit::fill_application_form(app, 7);
  testkit::ScanPlan plan;
  testkit::set_content(plan, filled.data().data(), filled.stride(), filled.width(), filled.height(), 200);
  // The page is shifted but not turned, so the match should report zero quarter turns.
  plan.corner_x_mm = 4;
  plan.corner_y_mm = 2;
  const testkit::Scan s = testkit::render_scan(plan);
  std::string e;
  ASSERT_TRUE(trwimage::write_pbm(dir + "/page.pbm", s.bytes.bits.data(), s.bytes.width, s.bytes.height,
                                  static_cast<int32_t>(s.bytes.stride), e));

  out.clear();
  // show_match writes the dropout image and the overlay. It returns 0 on a match and 3 when the
  // page is not a form of the dictionary, as tested at the end.
  ASSERT_EQ(trwimage::show_match(dir + "/form.dic", dir + "/page.pbm", dir + "/dropout.pbm", dir + "/overlay.png", 200,
                                 out, err),
            0)
      << err << out;
  EXPECT_EQ(out.rfind("status 0x00000000", 0), 0u) << out;
  EXPECT_NE(out.find("turn 0 quarter turns"), std::string::npos) << out;
  // The grid line is matched as exact text, so any change to the grid size or scale breaks this
  // check.
  EXPECT_NE(out.find("grid 103 x 146 nodes, scale 2"), std::string::npos) << out;
  EXPECT_TRUE(plat::file_exists(dir + "/overlay.png"));
  trwimage::Pbm page, dropout;
  ASSERT_TRUE(trwimage::read_pbm(dir + "/page.pbm", page, e));
  ASSERT_TRUE(trwimage::read_pbm(dir + "/dropout.pbm", dropout, e));
  // The dropout image is the page without the form's printing where the
  // fields are read: the same size, fewer black pixels, none added.
  ASSERT_EQ(dropout.bits.size(), page.bits.size());
  EXPECT_NE(dropout.bits, page.bits);
  // Byte by byte, `dropout & ~page` must be zero, so dropout may only clear bits. For example,
  // dropout 0x0F over page 0x0E leaves 0x01, which fails at that index.
  for (size_t i = 0; i < page.bits.size(); ++i) ASSERT_EQ(dropout.bits[i] & ~page.bits[i], 0) << i;
  EXPECT_NE(out.find("erased "), std::string::npos) << out;
  // The erased count must be reported and must not be zero, which agrees with the bit check above.
  EXPECT_EQ(out.find("erased 0 pixels"), std::string::npos) << out;

  out.clear();
  const auto& f = app.fields.front();
  // The box runs from x1 to x2 inclusive, so the cut width should be x2 - x1 + 1. Mapping through
  // the shifted page is allowed up to 2 pixels of error.
  ASSERT_EQ(trwimage::cut_out(dir + "/form.dic", dir + "/page.pbm", TRW_RECT{f.box.x1, f.box.y1, f.box.x2, f.box.y2},
                              dir + "/field.pbm", 200, out, err),
            0)
      << err;
  trwimage::Pbm cut;
  ASSERT_TRUE(trwimage::read_pbm(dir + "/field.pbm", cut, e));
  EXPECT_NEAR(cut.width, f.box.x2 - f.box.x1 + 1, 2);
  // In this rectangle x2 (10) is left of x1 (20), so cut_out must fail and name its status code in
  // `err`.
  EXPECT_NE(trwimage::cut_out(dir + "/form.dic", dir + "/page.pbm", TRW_RECT{20, 20, 10, 30}, dir + "/bad.pbm", 200,
                              out, err),
            0);
  EXPECT_NE(err.find("0xE0002402"), std::string::npos) << err;

  out.clear();
  // A deskew by 0 degrees must reproduce the page bit for bit.
  ASSERT_EQ(trwimage::deskew_page(0.0, dir + "/page.pbm", dir + "/same.pbm", out, err), 0) << err;
  trwimage::Pbm same;
  ASSERT_TRUE(trwimage::read_pbm(dir + "/same.pbm", same, e));
  EXPECT_EQ(same.bits, page.bits);
  // A page that is no form of the dictionary.
  testkit::FormCanvas blank(210, 297, 200);
  ASSERT_TRUE(blank.write_pbm(dir + "/blank.pbm"));
  out.clear();
  // When the match fails no dropout file may be written; the check needs d2.pbm to be absent from
  // the new sandbox.
  EXPECT_EQ(trwimage::show_match(dir + "/form.dic", dir + "/blank.pbm", dir + "/d2.pbm", dir + "/o2.png", 200, out, err),
            3);
  EXPECT_FALSE(plat::file_exists(dir + "/d2.pbm"));
}

}  // namespace
