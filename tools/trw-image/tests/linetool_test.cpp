// trw-image lines and linematch on the application form and a skewed scan
// of it filled in: the report a person reads and the overlays it writes.
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "testkit/formgen.h"
#include "testkit/sandbox.h"
#include "testkit/scangen.h"
#include "tools/trw-image/linetool.h"
#include "tools/trw-image/pbm.h"

namespace {

std::string write_form(const std::string& path, const testkit::FormCanvas& c) {
  EXPECT_TRUE(c.write_pbm(path));
  return path;
}

TEST(LineTool, PrintsAndDrawsTheLinesAndThePairs) {
  testkit::Sandbox sb;
  const std::string dir = sb.make_dir("lines");
  const testkit::AppForm app = testkit::application_form(200);
  const std::string form = write_form(dir + "/form.pbm", app.canvas);
  std::string out, err;
  // show_lines returns 0 on success; `err` is printed only if it does not, so a failing run shows
  // why.
  ASSERT_EQ(trwimage::show_lines(form, dir + "/lines.png", 200, out, err), 0) << err;
  EXPECT_NE(out.find("lines "), std::string::npos);
  // The report must number its labels and lines from 0 and give each a kind; the whole report is
  // printed when the label entry is missing.
  EXPECT_NE(out.find("label 0: kind 0"), std::string::npos) << out;
  EXPECT_NE(out.find("line 0: kind 0"), std::string::npos);
  EXPECT_TRUE(plat::file_exists(dir + "/lines.png"));

  // The filled form is rendered as a scan turned 0.8 degrees with its corner moved 2 mm along x,
  // so linematch has to pair the form's lines with those of a skewed page.
  const testkit::FormCanvas filled = testkit::fill_application_form(app, 3);
  testkit::ScanPlan plan;
  testkit::set_content(plan, filled.data().data(), filled.stride(), filled.width(), filled.height(), 200);
  plan.angle_deg = 0.8;
  plan.corner_x_mm = 2;
  const testkit::Scan scan = testkit::render_scan(plan);
  std::string error;
  // write_pbm takes the stride as int32_t, so the scan's stride is narrowed to that type.
  ASSERT_TRUE(trwimage::write_pbm(dir + "/page.pbm", scan.bytes.bits.data(), scan.bytes.width, scan.bytes.height,
                                  static_cast<int32_t>(scan.bytes.stride), error));
  // `out` is cleared so the checks below see only the linematch report and not the lines report
  // from the first call.
  out.clear();
  ASSERT_EQ(trwimage::show_linematch(form, dir + "/page.pbm", dir + "/pairs.png", 200, out, err), 0) << err << out;
  EXPECT_NE(out.find("status 0x00000000"), std::string::npos) << out;
  // A pair numbered 9 must appear, so the skewed page has to yield many matched lines, not just a
  // few.
  EXPECT_NE(out.find("pair 9: form"), std::string::npos) << out;
  EXPECT_TRUE(plat::file_exists(dir + "/pairs.png"));
}

// A blank canvas has no lines, and show_lines returns 3 with the status code named in `err`. A
// missing input file returns 2 instead.
TEST(LineTool, ARefusedFormAndAMissingFileAreNamed) {
  testkit::Sandbox sb;
  const std::string dir = sb.make_dir("refused");
  testkit::FormCanvas blank(100, 80, 200);
  const std::string form = write_form(dir + "/blank.pbm", blank);
  std::string out, err;
  EXPECT_EQ(trwimage::show_lines(form, dir + "/x.png", 200, out, err), 3);
  EXPECT_NE(err.find("0xE2022420"), std::string::npos) << err;
  err.clear();
  // The missing file here is the form, the first path, while the page is the blank form written
  // above.
  EXPECT_EQ(trwimage::show_linematch(dir + "/none.pbm", form, dir + "/y.png", 200, out, err), 2);
  EXPECT_FALSE(err.empty());
}

}  // namespace
