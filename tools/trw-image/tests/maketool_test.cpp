// trw-image features and makedict on the application form: the report, the
// overlay, and a dictionary file that the restore accepts; the field file's
// refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "testkit/formgen.h"
#include "testkit/sandbox.h"
#include "tools/trw-image/inspect.h"
#include "tools/trw-image/maketool.h"
#include "tools/trw-image/tests/formfiles.h"

namespace {

TEST(MakeTool, FeaturesAndDictionaryOfTheApplicationForm) {
  testkit::Sandbox sb;
  const std::string dir = sb.make_dir("make");
  const testkit::AppForm app = testkit::application_form(200);
  ASSERT_TRUE(app.canvas.write_pbm(dir + "/form.pbm"));
  std::string out, err;
  ASSERT_EQ(trwimage::show_features(dir + "/form.pbm", dir + "/features.png", 200, out, err), 0) << err;
  // rfind with position 0 can only match at the start, so this checks that the report begins with
  // the status line.
  EXPECT_EQ(out.rfind("features 0x00000000", 0), 0u) << out;
  EXPECT_NE(out.find("windows "), std::string::npos) << out;
  EXPECT_TRUE(plat::file_exists(dir + "/features.png"));

  // The field file opens with a comment line, which parse_fields skips, followed by one line per
  // field of the generated form.
  const std::string fields = "# the application form\n" + trwtest::field_lines(app);
  // write_file_atomic returns 0 on success and a nonzero error code otherwise.
  ASSERT_EQ(plat::write_file_atomic(dir + "/fields.txt", fields.data(), fields.size()), 0u);
  out.clear();
  ASSERT_EQ(trwimage::make_dictionary(dir + "/form.pbm", dir + "/fields.txt", dir + "/form.dic", 200, out, err), 0)
      << err;
  EXPECT_NE(out.find("written "), std::string::npos);
  std::string shown, shown_err;
  // The second argument is left empty. The check only asks that the number of fields appears
  // somewhere in the shown dictionary.
  EXPECT_EQ(trwimage::inspect_dictionary(dir + "/form.dic", "", shown, shown_err), 0) << shown_err;
  EXPECT_NE(shown.find(std::to_string(app.fields.size())), std::string::npos);
}

TEST(MakeTool, FieldFileRefusals) {
  struct Case {
    const char* text;
    const char* error;  // empty: accepted
  };
  // Only the first text is accepted, with its blank line, comment and CRLF endings; the rest name
  // the 1-based line at fault. Kinds run 0 to 255, so 132 passes and 256 fails, and a value too
  // large for a number is refused as a bad number.
  const Case cases[] = {
      {"1 2 3 4 1\n\n# note\r\n5 6 7 8 132\r\n", ""},
      {"1 2 3 4\n", "line 1: a field is x1 y1 x2 y2 kind"},
      {"1 2 3 4 256\n", "line 1: kind 256 (0 to 255)"},
      {"1 2 3 x 1\n", "line 1: bad number x"},
      {"1 2 3 4 1\nmarks 1 2 3 4 5 6 0.5\n", "line 2: marks needs W H X Y DX DY S1 S2"},
      {"marks 1 2 3 4 5 6 inf 0\n", "line 1: bad slope"},
      {"99999999999 0 0 0 1\n", "line 1: bad number 99999999999"},
  };
  for (const Case& k : cases) {
    trwimage::FieldFile ff;
    std::string error;
    // parse_fields must return true exactly when the expected error is empty, and must leave
    // `error` empty when it does.
    EXPECT_EQ(trwimage::parse_fields(k.text, ff, error), k.error[0] == 0) << k.text;
    EXPECT_EQ(error, k.error);
  }
  trwimage::FieldFile ff;
  std::string error;
  // A marks line takes eight values in the order W H X Y DX DY S1 S2, so 40 lands in mark_height
  // and 0.25 in slope_lr. Because 0.25 is exact in float, EXPECT_EQ can compare it.
  ASSERT_TRUE(trwimage::parse_fields("1 2 3 4 1\nmarks 39 40 63 64 1000 2000 0.25 0\n", ff, error));
  EXPECT_TRUE(ff.has_marks);
  EXPECT_EQ(ff.marks.mark_height, 40);
  EXPECT_EQ(ff.marks.slope_lr, 0.25f);
  ASSERT_EQ(ff.fields.size(), 1u);
  EXPECT_EQ(ff.fields[0].kind, 1);
}

}  // namespace
