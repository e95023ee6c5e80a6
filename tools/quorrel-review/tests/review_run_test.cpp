// quorrel-review started as a person would start it, on a real X display
// (xvfb-run): it opens a generated page and its result, its script selects
// a field, grabs the window, saves the result and closes it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>
#include <tiffio.h>

#include "OCX/CharRecog/tests/trainedset.h"
#include "OCX/RRLIB/RcgResult.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "testkit/golden.h"
#include "testkit/imagefiles.h"
#include "testkit/reviewpage.h"
#include "testkit/sandbox.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void spill(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The bounding boxes of the 4-connected runs of `colour` in `img`: each
// frame drawn in that colour is one.
struct Found {
  int l, t, r, b;
};
std::vector<Found> boxes_of(const QImage& img, QRgb colour) {
  const int w = img.width(), h = img.height();
  std::vector<uint8_t> seen(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  std::vector<Found> out;
  for (int y0 = 0; y0 < h; ++y0) {
    for (int x0 = 0; x0 < w; ++x0) {
      if (seen[static_cast<size_t>(y0) * w + x0] != 0 || img.pixel(x0, y0) != colour) continue;
      Found f{x0, y0, x0, y0};
      std::vector<std::pair<int, int>> todo = {{x0, y0}};
      seen[static_cast<size_t>(y0) * w + x0] = 1;
      while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        f = {std::min(f.l, x), std::min(f.t, y), std::max(f.r, x), std::max(f.b, y)};
        const int next[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
        for (const auto& n : next) {
          if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h) continue;
          uint8_t& s = seen[static_cast<size_t>(n[1]) * w + n[0]];
          if (s != 0 || img.pixel(n[0], n[1]) != colour) continue;
          s = 1;
          todo.push_back({n[0], n[1]});
        }
      }
      out.push_back(f);
    }
  }
  return out;
}

// Is every field of `page` framed in the grab at its place in one fitted
// view? The first and last fields' frames fix the view's scale and offset
// on each axis; every field's frame must then stand where they put it.
bool fields_framed_in_place(const std::vector<Found>& boxes, const testkit::review::Page& page) {
  const testkit::review::Box first = page.fields.front().box, last = page.fields.back().box;
  auto near = [](const Found& f, double l, double t, double r, double b) {
    return std::abs(f.l - l) <= 2 && std::abs(f.t - t) <= 2 && std::abs(f.r - r) <= 2 && std::abs(f.b - b) <= 2;
  };
  for (const Found& a : boxes) {
    for (const Found& z : boxes) {
      const double sx = static_cast<double>(z.r - a.l) / (last.r - first.l);
      const double sy = static_cast<double>(z.b - a.t) / (last.d - first.u);
      if (sx <= 0 || sy <= 0) continue;
      bool all = true;
      for (const testkit::review::FieldInfo& field : page.fields) {
        const testkit::review::Box& k = field.box;
        const double l = a.l + (k.l - first.l) * sx, t = a.t + (k.u - first.u) * sy;
        const double r = a.l + (k.r - first.l) * sx, b = a.t + (k.d - first.u) * sy;
        all = all && std::any_of(boxes.begin(), boxes.end(), [&](const Found& f) { return near(f, l, t, r, b); });
      }
      if (all) return true;
    }
  }
  return false;
}

TEST(ReviewWindow, OpensSelectsGrabsSavesAndCloses) {
  testkit::Sandbox sandbox;
  const std::string dir = sandbox.make_dir("review");
  const testkit::review::Page page = testkit::review::make_page();
  const std::vector<uint8_t> tiff = testkit::review::tiff_bytes(page, 4);
  spill(dir + "/page.tif", std::string(tiff.begin(), tiff.end()));
  spill(dir + "/page.txt", page.result);
  spill(dir + "/script", "1001\ngrab " + dir + "/window.png\n302\nclose\n");
  const std::string command = "QUORREL_UI_SCRIPT='" + dir + "/script' '" REVIEW_PROGRAM "' '" + dir + "/page.tif' '" +
                              dir + "/page.txt' '" + dir + "/saved.txt'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // The saved result is the text RRMan gives: the parsed page written back.
  CRcgResult parsed;
  short line = 0, column = 0;
  ASSERT_EQ(parsed.Analyze(page.result.c_str(), &line, &column), 0);
  String written;
  parsed.WriteString(&written);
  EXPECT_EQ(slurp(dir + "/saved.txt"), std::string(static_cast<const char*>(written), written.GetLength()));

  QImage shot(QString::fromStdString(dir + "/window.png"));
  ASSERT_FALSE(shot.isNull());
  shot.save(QString(REVIEW_PNG_DIR "/review_window.png"));
  EXPECT_GT(shot.width(), 500);
  // The page view shows every field's frame in FieldColor (0xFF0000, blue)
  // at its place in the fitted page.
  const std::vector<Found> frames = boxes_of(shot.convertToFormat(QImage::Format_RGB32), qRgb(0, 0, 255));
  EXPECT_TRUE(fields_framed_in_place(frames, page)) << frames.size() << " frames in FieldColor";
}

// An empty file named as the page is refused with a message and status 1,
// whatever its kind, before any window opens.
TEST(ReviewWindow, AnEmptyPageFileIsRefused) {
  testkit::Sandbox sandbox;
  const std::string dir = sandbox.make_dir("empty");
  const testkit::review::Page page = testkit::review::make_page();
  spill(dir + "/page.txt", page.result);
  spill(dir + "/script", "close\n");
  for (const char* name : {"page.tif", "page.bmp"}) {
    spill(dir + "/" + name, "");
    const std::string command = "QUORREL_UI_SCRIPT='" + dir + "/script' '" REVIEW_PROGRAM "' '" + dir + "/" + name +
                                "' '" + dir + "/page.txt' 2> '" + dir + "/err'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << name;
    EXPECT_EQ(WEXITSTATUS(status), 1) << name;
    EXPECT_EQ(slurp(dir + "/err"), "quorrel-review: " + dir + "/" + name + " is empty: no page to show\n");
  }
}

// The frames of `colour` drawn three dots wide: the page's mark of the
// chosen field.
std::vector<Found> thick_boxes(const QImage& img, QRgb colour) {
  std::vector<Found> out;
  for (const Found& f : boxes_of(img, colour)) {
    const int y = (f.t + f.b) / 2;
    if (f.r - f.l > 6 && img.pixel(f.l + 2, y) == colour && img.pixel(f.r - 2, y) == colour) out.push_back(f);
  }
  return out;
}

// The line of a "rows" file that names the field.
std::string row_of(const std::string& rows, const std::string& field) {
  size_t at = 0;
  while (at < rows.size()) {
    const size_t end = rows.find('\n', at);
    const std::string line = rows.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.find("  " + field + "  ") != std::string::npos || line.rfind("* " + field + "  ", 0) == 0) return line;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return {};
}

// A correction shows in the result list at once, with the field's new
// status; the page marks the chosen field with a wide frame, which moves
// when another field is chosen; the list names statuses as the result
// text does.
TEST(ReviewWindow, TheListFollowsACorrectionAndThePageMarksTheChosenField) {
  testkit::Sandbox sandbox;
  const std::string dir = sandbox.make_dir("follow");
  const testkit::review::Page page = testkit::review::make_page(testkit::review::Layout::Extended);
  const std::vector<uint8_t> tiff = testkit::review::tiff_bytes(page, 4);
  spill(dir + "/page.tif", std::string(tiff.begin(), tiff.end()));
  spill(dir + "/page.txt", page.result);
  // ZIP (the second field) is REJECT; its rejected character becomes "5".
  spill(dir + "/script", "1001\ngrab " + dir + "/zip.png\nrows " + dir + "/before.txt\nkey Home\nkey Right\ntype 5\n" +
                             "rows " + dir + "/after.txt\n1000\ngrab " + dir + "/first.png\nclose\n");
  const std::string command = "QUORREL_UI_SCRIPT='" + dir + "/script' '" REVIEW_PROGRAM "' '" + dir + "/page.tif' '" +
                              dir + "/page.txt' '" + dir + "/saved.txt' 2> '" + dir + "/err'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << slurp(dir + "/err");

  const std::string before = row_of(slurp(dir + "/before.txt"), "ZIP");
  const std::string after = row_of(slurp(dir + "/after.txt"), "ZIP");
  EXPECT_EQ(before.rfind("* ZIP  REJECT  ", 0), 0u) << before;
  EXPECT_NE(after, before);
  EXPECT_EQ(after.find("REJECT"), std::string::npos) << after;
  EXPECT_NE(after.find("５"), std::string::npos) << after;
  EXPECT_EQ(slurp(dir + "/before.txt").find("["), std::string::npos) << "statuses are named, not numbered";

  const QImage zip = QImage(QString::fromStdString(dir + "/zip.png")).convertToFormat(QImage::Format_RGB32);
  const QImage first = QImage(QString::fromStdString(dir + "/first.png")).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(zip.isNull());
  ASSERT_FALSE(first.isNull());
  zip.save(QString(REVIEW_PNG_DIR "/review_chosen_field.png"));
  const std::vector<Found> zip_marks = thick_boxes(zip, qRgb(0, 0, 255));
  const std::vector<Found> first_marks = thick_boxes(first, qRgb(0, 0, 255));
  ASSERT_EQ(zip_marks.size(), 1u);
  ASSERT_EQ(first_marks.size(), 1u);
  EXPECT_TRUE(zip_marks[0].l != first_marks[0].l || zip_marks[0].t != first_marks[0].t);
}

// The number of pixels in which two grabs of the same size differ.
int differing_pixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
  }
  return n;
}

TEST(ReviewWindow, ScriptCorrectsAFieldTicksAMarkAndSavesTheGoldenResult) {
  testkit::Sandbox sandbox;
  const std::string dir = sandbox.make_dir("review");
  const testkit::review::Page page = testkit::review::make_page(testkit::review::Layout::Extended);
  const std::vector<uint8_t> tiff = testkit::review::tiff_bytes(page, 4);
  spill(dir + "/page.tif", std::string(tiff.begin(), tiff.end()));
  spill(dir + "/page.txt", page.result);
  // ZIP (the second field, REJECT) gets "５" over its rejected "２"; Enter
  // then finds no rejected character after the caret and moves to the next
  // field that needs attention, MARKS, whose fourth mark is ticked.
  spill(dir + "/script",
        "1001\nkey Home\nkey Right\ngrab " + dir + "/before.png\ntype 5\ngrab " + dir +
            "/after.png\nkey Return\nitem 3\n302\ngrab " + dir + "/window.png\nclose\n");
  const std::string command = "QUORREL_UI_SCRIPT='" + dir + "/script' '" REVIEW_PROGRAM "' '" + dir + "/page.tif' '" +
                              dir + "/page.txt' '" + dir + "/saved.txt'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  std::string saved = slurp(dir + "/saved.txt");
  spill(REVIEW_PNG_DIR "/review_corrected.txt", saved);
  // The golden text leaves out the 4,000 characters of LONG, which the run
  // does not touch: they are compared with the parsed page's own below.
  const size_t long_from = saved.find("<FIELD NAME=\"LONG\"");
  ASSERT_NE(long_from, std::string::npos);
  const size_t long_to = saved.find("</FIELD>", long_from) + 9;
  const std::string saved_long = saved.substr(long_from, long_to - long_from);
  saved.erase(long_from, long_to - long_from);
  EXPECT_TRUE(testkit::matches_golden(REVIEW_GOLDEN_DIR "/corrected.txt", saved));
  // The correction is the one edit of the rejected character: the same
  // change made straight on the parsed page gives the same ZIP field.
  CRcgResult twin;
  short line = 0, column = 0;
  ASSERT_EQ(twin.Analyze(page.result.c_str(), &line, &column), 0);
  CRRField* zip = twin.m_pages.GetAt(0)->FindField("ZIP");
  ASSERT_NE(zip, nullptr);
  ASSERT_EQ(zip->ChangeString(1, 1, "\x82\x54"), 0);
  String written;
  twin.WriteString(&written);
  const std::string expected(static_cast<const char*>(written), written.GetLength());
  const size_t from = expected.find("NAME=\"ZIP\""), to = expected.find("</FIELD>", from);
  ASSERT_NE(from, std::string::npos);
  EXPECT_NE(saved.find(expected.substr(from, to - from)), std::string::npos);
  const size_t twin_long = expected.find("<FIELD NAME=\"LONG\"");
  ASSERT_NE(twin_long, std::string::npos);
  EXPECT_EQ(expected.substr(twin_long, expected.find("</FIELD>", twin_long) + 9 - twin_long), saved_long);

  // The grabs: typing changed what the window shows; the last is kept for
  // a person to look at.
  const QImage before(QString::fromStdString(dir + "/before.png"));
  const QImage after(QString::fromStdString(dir + "/after.png"));
  const QImage shot(QString::fromStdString(dir + "/window.png"));
  ASSERT_FALSE(before.isNull());
  ASSERT_FALSE(shot.isNull());
  EXPECT_GT(differing_pixels(before, after), 20);
  after.save(QString(REVIEW_PNG_DIR "/review_typed.png"));
  shot.save(QString(REVIEW_PNG_DIR "/review_corrected.png"));
}

TEST(ReviewWindow, ScriptChoosesACandidateAndCommitsInputMethodText) {
  testkit::Sandbox sandbox;
  const std::string dir = sandbox.make_dir("review");
  const testkit::review::Page page = testkit::review::make_page(testkit::review::Layout::Extended);
  const std::vector<uint8_t> tiff = testkit::review::tiff_bytes(page, 1);
  spill(dir + "/page.tif", std::string(tiff.begin(), tiff.end()));
  spill(dir + "/page.txt", page.result);
  // KANA (the fifth field): its first character's fourth candidate, then
  // "漢" from the input method over the second character.
  spill(dir + "/script", "1004\nkey Home\ncandidate 3\nime \xe6\xbc\xa2\n302\nclose\n");
  const std::string command = "QUORREL_UI_SCRIPT='" + dir + "/script' '" REVIEW_PROGRAM "' '" + dir + "/page.tif' '" +
                              dir + "/page.txt' '" + dir + "/saved.txt'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // The whole saved text is the parsed page with the same two edits.
  CRcgResult twin;
  short line = 0, column = 0;
  ASSERT_EQ(twin.Analyze(page.result.c_str(), &line, &column), 0);
  CRRField* kana = twin.m_pages.GetAt(0)->FindField("KANA");
  ASSERT_NE(kana, nullptr);
  ASSERT_EQ(kana->ChangeCandidate(0, 3), 0);
  ASSERT_EQ(kana->ChangeString(1, 1, "\x8A\xBF"), 0);
  String written;
  twin.WriteString(&written);
  EXPECT_EQ(slurp(dir + "/saved.txt"), std::string(static_cast<const char*>(written), written.GetLength()));
}

// --recognise: the filled order form recognised through the recognition
// control and the engine beside the program, its first page opened for
// review, its result saved and the window closed. Over the trained
// dictionaries; skipped while they are not built.
TEST(ReviewWindow, RecognisesAFileAndOpensItsFirstPage) {
  if (!readpanel_test::trained_set_built(QUORREL_DICT_DIR)) GTEST_SKIP() << "the trained dictionaries are not built";
  testkit::Sandbox sandbox;
  ASSERT_EQ(readpanel_test::install_trained_set(QUORREL_DICT_DIR, SEED_SETTINGS, sandbox.root()), "");
  const std::string dir = sandbox.make_dir("recognise");
  spill(dir + "/order.lyt", slurp(ORDER_FORM));
  spill(dir + "/order.skl", "");
  ASSERT_EQ(std::system(("'" PAGE_TOOL "' '" + dir + "/page.tif' --page 1 > /dev/null").c_str()), 0);
  spill(dir + "/script", "grab " + dir + "/window.png\n302\nclose\n");
  const std::string command = "QUORREL_UI_SCRIPT='" + dir + "/script' '" REVIEW_PROGRAM "' --recognise '" + dir +
                              "/order.lyt' '" + dir + "/page.tif'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The saved result is the recognised page's, with its form and sheet ID.
  const std::string saved = slurp(dir + "/page.tif.out");
  CRcgResult parsed;
  short line = 0, column = 0;
  ASSERT_EQ(parsed.Analyze(saved.c_str(), &line, &column), 0) << saved.substr(0, 200);
  ASSERT_NE(parsed.m_pages.GetAt(0), nullptr);
  EXPECT_STREQ(*parsed.m_pages.GetAt(0)->m_class.GetSid(), "0001");
  QImage shot(QString::fromStdString(dir + "/window.png"));
  ASSERT_FALSE(shot.isNull());
  shot.save(QString(REVIEW_PNG_DIR "/review_recognised.png"));
}

// --recognise on a three-page TIFF of the order form under the definition
// as the project ships it (data/forms/order.def with its placeholder
// dictionary order.skl): the script moves to the next page twice, tries to
// go past the last, comes back one and saves; every page's result is saved
// to its own file and holds that page's amounts.
TEST(ReviewWindow, ReviewsEveryPageOfAMultiPageTiffUnderTheShippedDefinition) {
  if (!readpanel_test::trained_set_built(QUORREL_DICT_DIR)) GTEST_SKIP() << "the trained dictionaries are not built";
  testkit::Sandbox sandbox;
  ASSERT_EQ(readpanel_test::install_trained_set(QUORREL_DICT_DIR, SEED_SETTINGS, sandbox.root()), "");
  const std::string dir = sandbox.make_dir("pages");
  std::vector<testkit::TiffPage> pages;
  std::vector<std::string> amounts;  // each page's first amount, full-width as written
  for (int n = 1; n <= 3; ++n) {
    const std::string one = dir + "/p" + std::to_string(n) + ".tif";
    ASSERT_EQ(std::system(("'" PAGE_TOOL "' '" + one + "' --page " + std::to_string(n) + " > '" + one + ".expect'").c_str()), 0);
    testkit::TiffPage page;
    ASSERT_TRUE(testkit::read_tiff_page(one, 0, page));
    page.compression = COMPRESSION_CCITTFAX4;
    pages.push_back(std::move(page));
    const std::string expect = slurp(one + ".expect");
    const std::string key = "expect32 金額1 ";
    const size_t at = expect.find(key);
    ASSERT_NE(at, std::string::npos) << expect;
    std::string value = expect.substr(at + key.size(), expect.find('\n', at) - at - key.size());
    while (value.size() >= 3 && value.compare(value.size() - 3, 3, "\u3000") == 0) value.resize(value.size() - 3);
    amounts.push_back(value);
  }
  ASSERT_TRUE(testkit::write_tiff_file(dir + "/pages.tif", pages));
  spill(dir + "/script", "303\ngrab " + dir + "/second.png\n303\n303\n304\n302\nclose\n");
  const std::string command = "QUORREL_UI_SCRIPT='" + dir + "/script' '" REVIEW_PROGRAM "' --recognise '" ORDER_FORM
                              "' '" + dir + "/pages.tif' 2> '" + dir + "/err'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << slurp(dir + "/err");
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    const std::string saved = slurp(dir + "/pages.tif." + std::to_string(n) + ".out");
    CRcgResult parsed;
    short line = 0, column = 0;
    ASSERT_EQ(parsed.Analyze(saved.c_str(), &line, &column), 0) << saved.substr(0, 200);
    // The first amount's text, as the result library reads it.
    std::string amount;
    std::string name;
    ASSERT_TRUE(plat::utf8_to_sjis("金額1", name));
    CRRPage* page = parsed.m_pages.GetAt(0);
    ASSERT_NE(page, nullptr);
    for (int i = 0; i <= page->m_fields.GetTail(); ++i) {
      CRRField* f = page->m_fields.GetAt(i);
      if (f == nullptr || name != static_cast<const char*>(*f->GetName())) continue;
      String text;
      f->GetText(&text);
      amount = plat::sjis_to_utf8(static_cast<const char*>(text));
    }
    EXPECT_EQ(amount.substr(0, amounts[static_cast<size_t>(n - 1)].size()), amounts[static_cast<size_t>(n - 1)]);
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/pages.tif.out"));
  QImage shot(QString::fromStdString(dir + "/second.png"));
  ASSERT_FALSE(shot.isNull());
  shot.save(QString(REVIEW_PNG_DIR "/review_second_page.png"));
}

}  // namespace
