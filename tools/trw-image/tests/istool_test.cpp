// trw-image's image-search views on the text-only form's dictionary file:
// the anchors and triangles that inspect prints and draws, and the pairs,
// found patterns and accepted triangle of isearch on a shifted scan.
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "testkit/formgen.h"
#include "testkit/sandbox.h"
#include "testkit/scangen.h"
#include "tools/trw-image/inspect.h"
#include "tools/trw-image/istool.h"
#include "tools/trw-image/maketool.h"
#include "tools/trw-image/pbm.h"
#include "tools/trw-image/tests/formfiles.h"

namespace {

// Makes a text-only form's dictionary at 200 dpi through makedict, checks inspect's anchors and
// triangles, then runs isearch on a filled scan placed 4 mm right and 2 mm down. A blank page must
// give 3.
TEST(IsearchTool, InspectShowsAnchorsAndIsearchTheFoundPatterns) {
  testkit::Sandbox sb;
  const std::string dir = sb.make_dir("isearch");
  const testkit::AppForm form = testkit::text_form(200);
  std::string out, err;
  ASSERT_EQ(trwtest::make_form_dictionary(dir, form, out, err), 0) << err;

  // Only out is cleared, so each check sees only the latest tool's report.
  out.clear();
  ASSERT_EQ(trwimage::inspect_dictionary(dir + "/form.dic", dir + "/parts", out, err), 0) << err;
  EXPECT_NE(out.find("kinds 1, 0"), std::string::npos) << out;
  EXPECT_NE(out.find("  anchor  0: corner "), std::string::npos) << out;
  EXPECT_NE(out.find("  triangle  0: anchors "), std::string::npos) << out;
  EXPECT_TRUE(plat::file_exists(dir + "/parts/anchors.png"));

  const testkit::FormCanvas filled = testkit::fill_application_form(form, 7);
  testkit::ScanPlan plan;
  testkit::set_content(plan, filled.data().data(), filled.stride(), filled.width(), filled.height(), 200);
  plan.corner_x_mm = 4;
  plan.corner_y_mm = 2;
  const testkit::Scan s = testkit::render_scan(plan);
  std::string e;
  ASSERT_TRUE(trwimage::write_pbm(dir + "/page.pbm", s.bytes.bits.data(), s.bytes.width, s.bytes.height,
                                  static_cast<int32_t>(s.bytes.stride), e));
  out.clear();
  ASSERT_EQ(trwimage::show_isearch(dir + "/form.dic", dir + "/page.pbm", dir + "/found.png", 200, out, err), 0)
      << err << out;
  // rfind with position 0 checks that the report begins with the success status.
  EXPECT_EQ(out.rfind("status 0x00000000", 0), 0u) << out;
  EXPECT_NE(out.find("pairs "), std::string::npos) << out;
  EXPECT_NE(out.find("accepted triangle "), std::string::npos) << out;
  EXPECT_TRUE(plat::file_exists(dir + "/found.png"));

  // A blank page is rejected.
  testkit::FormCanvas blank(210, 297, 200);
  ASSERT_TRUE(blank.write_pbm(dir + "/blank.pbm"));
  out.clear();
  // The blank page fails with result 3, and its status code appears in err.
  EXPECT_EQ(trwimage::show_isearch(dir + "/form.dic", dir + "/blank.pbm", dir + "/b.png", 200, out, err), 3);
  EXPECT_NE(err.find("0xE2002441"), std::string::npos) << err;
}

}  // namespace
