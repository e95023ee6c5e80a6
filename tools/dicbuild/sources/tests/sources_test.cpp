// The sample sources: what each draws, the splits, and the same bytes for
// any number of threads.
#include "tools/dicbuild/sources/sources.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "platform/files.h"
#include "testkit/fielddraw.h"
#include "testkit/sandbox.h"
#include "tools/dicbuild/sources/raster.h"

namespace {

using dicbuild::Sample;
using dicbuild::SampleKind;
using dicbuild::SampleRequest;
using dicbuild::Split;

// Relative paths, so they resolve against the working directory the tests run in.
const char* kStrokeFixture = "../../../dicdata/tests/data/three-kanji.tsv";
const char* kDigitFixtures = "../../../dicdata/tests/data/";

// A single missing font makes each font-based test skip instead of fail, because their counts
// assume every source can draw.
bool fonts_installed() {
  for (auto f : {testkit::Font::OcrB, testkit::Font::KleeOne, testkit::Font::Seto, testkit::Font::Kiloji,
                 testkit::Font::LiberationSans, testkit::Font::VlGothic, testkit::Font::TakaoGothic})
    if (testkit::font_path(f).empty()) return false;
  return true;
}

// Compares sample by sample in order, since the sources promise a fixed order as well as equal
// pixels.
void expect_same(const std::vector<Sample>& a, const std::vector<Sample>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].sjis, b[i].sjis) << i;
    EXPECT_EQ(a[i].source, b[i].source) << i;
    EXPECT_EQ(a[i].split, b[i].split) << i;
    EXPECT_EQ(a[i].dpi, b[i].dpi) << i;
    EXPECT_TRUE(a[i].image == b[i].image) << i;
  }
}

// Tallies samples per source name. Sources that drew nothing are absent from the map, not zero.
std::map<std::string, int> count_by_source(const std::vector<Sample>& s) {
  std::map<std::string, int> n;
  for (const Sample& x : s) ++n[x.source];
  return n;
}

// Two resolutions × 5 per class gives 10 samples from each of the six handwriting sources.
TEST(Sources, HandwrittenDigitsFromEveryHandwritingSource) {
  if (!fonts_installed()) GTEST_SKIP() << "fonts not installed (scripts/setup)";
  SampleRequest r;
  r.kind = SampleKind::kHandwrittenAnk;
  r.classes = {0x37};  // '7'
  r.dpis = {200, 300};
  r.per_class = 5;
  const std::vector<Sample> s = dicbuild::handwriting_samples(r);
  const auto n = count_by_source(s);
  for (const char* src : {"klee", "klee-semibold", "seto", "hershey-futural", "hershey-rowmans", "hershey-scripts"})
    EXPECT_EQ(n.count(src) ? n.at(src) : 0, 10) << src;
  EXPECT_EQ(n.count("strokes"), 0u);  // no stroke lines for digits
  for (const Sample& x : s) {
    EXPECT_EQ(x.sjis, 0x37);
    EXPECT_EQ(x.kind, SampleKind::kHandwrittenAnk);
    // Trimmed to the ink with a margin of two white pixels.
    const testkit::InkBox box = testkit::ink_box(x.image);
    // A 2 px white margin on the left and top. The width check adds 2 px more on the right.
    EXPECT_EQ(box.x, 2);
    EXPECT_EQ(box.y, 2);
    EXPECT_EQ(box.width + 4, x.image.width());
    // A handwritten 7 at 200 dpi or more is tens of pixels high.
    EXPECT_GT(box.height, 20) << x.source;
    EXPECT_LT(box.height, 120) << x.source;
  }
}

// 5 fonts × 1 resolution × 10 per class = 50 samples. They are ordered by font and then by number,
// so index i % 5 == 4 is number 4 or 9 of its font, the kValid ones.
TEST(Sources, EveryFifthSampleIsForValidation) {
  if (!fonts_installed()) GTEST_SKIP() << "fonts not installed (scripts/setup)";
  SampleRequest r;
  r.kind = SampleKind::kPrintedAnk;
  r.classes = {0x41};
  r.dpis = {240};
  r.per_class = 10;
  const std::vector<Sample> s = dicbuild::printed_samples(r);
  ASSERT_EQ(s.size(), 50u);  // five fonts
  for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i].split, i % 5 == 4 ? Split::kValid : Split::kTrain) << i;
  EXPECT_EQ(s[0].source, "ocrb");
  EXPECT_EQ(s[49].source, "takao");
}

// Classes the font lacks are skipped without error. The other fonts still deliver their full
// per_class.
TEST(Sources, FontsWithoutTheGlyphArePassedOver) {
  if (!fonts_installed()) GTEST_SKIP() << "fonts not installed (scripts/setup)";
  SampleRequest r;
  r.kind = SampleKind::kPrintedAnk;
  r.classes = {0xB1};  // half-width katakana A: not in OCR-B or DejaVu Sans
  r.dpis = {240};
  r.per_class = 2;
  const auto n = count_by_source(dicbuild::printed_samples(r));
  EXPECT_EQ(n.count("ocrb"), 0u);
  EXPECT_EQ(n.count("dejavu"), 0u);
  EXPECT_EQ(n.at("ipag"), 2);
}

// The same request with 1 and 4 threads must give identical samples for both kinds, held-out
// samples included.
TEST(Sources, SameBytesWithAnyNumberOfThreads) {
  if (!fonts_installed()) GTEST_SKIP() << "fonts not installed (scripts/setup)";
  SampleRequest r;
  r.classes = {0x30, 0x31, 0x4B, 0xB1, 0x2D};
  r.dpis = {200, 400};
  r.per_class = 3;
  r.seed = 7;
  for (SampleKind kind : {SampleKind::kPrintedAnk, SampleKind::kHandwrittenAnk}) {
    r.kind = kind;
    r.threads = 1;
    const auto one = kind == SampleKind::kPrintedAnk ? dicbuild::printed_samples(r) : dicbuild::handwriting_samples(r);
    const auto held_one = dicbuild::heldout_samples(r);
    r.threads = 4;
    const auto four = kind == SampleKind::kPrintedAnk ? dicbuild::printed_samples(r) : dicbuild::handwriting_samples(r);
    EXPECT_FALSE(one.empty());
    expect_same(one, four);
    expect_same(held_one, dicbuild::heldout_samples(r));
  }
  // Another seed, other pixels.
  r.kind = SampleKind::kHandwrittenAnk;
  const auto a = dicbuild::handwriting_samples(r);
  r.seed = 8;
  const auto b = dicbuild::handwriting_samples(r);
  ASSERT_EQ(a.size(), b.size());
  size_t differ = 0;
  for (size_t i = 0; i < a.size(); ++i) differ += !(a[i].image == b[i].image);
  EXPECT_GT(differ, a.size() / 2);
}

TEST(Sources, KanjiFromFontsAndStrokeLines) {
  if (!fonts_installed()) GTEST_SKIP() << "fonts not installed (scripts/setup)";
  SampleRequest r;
  r.kind = SampleKind::kKanji;
  // 0x834C has no stroke lines, so it comes only from fonts. Hershey draws no kanji, so it gives
  // nothing for 0x88EA.
  r.classes = {0x88EA, 0x8F5C, 0x834C};  // 一, 十, katakana KI (no stroke lines)
  r.dpis = {240};
  r.per_class = 2;
  r.strokes_file = kStrokeFixture;
  const std::vector<Sample> s = dicbuild::handwriting_samples(r);
  std::map<std::pair<uint16_t, std::string>, int> n;
  for (const Sample& x : s) ++n[{x.sjis, x.source}];
  EXPECT_EQ((n[{0x88EA, "strokes"}]), 2);
  EXPECT_EQ((n[{0x8F5C, "strokes"}]), 2);
  EXPECT_EQ((n[{0x834C, "strokes"}]), 0);
  EXPECT_EQ((n[{0x834C, "klee"}]), 2);
  EXPECT_EQ((n[{0x88EA, "hershey-rowmans"}]), 0);
}

TEST(Sources, DistortedGothicKanji) {
  if (!fonts_installed()) GTEST_SKIP() << "fonts not installed (scripts/setup)";
  SampleRequest r;
  r.kind = SampleKind::kKanji;
  r.classes = {0x8E52};  // 山
  r.dpis = {240};
  r.per_class = 5;
  const std::vector<Sample> s = dicbuild::distorted_printed_samples(r);
  const auto n = count_by_source(s);
  EXPECT_EQ(n.at("ipag-distorted"), 5);
  EXPECT_EQ(n.at("takao-distorted"), 5);
  // A second, differently threaded run must reproduce the first run's bytes.
  r.threads = 3;
  expect_same(s, dicbuild::distorted_printed_samples(r));
}

// A one-line stroke file with a line the reader refuses. The error must begin with the file path
// and the line number.
TEST(Sources, ADamagedStrokeFileIsNamed) {
  testkit::Sandbox sb;
  const std::string path = sb.make_dir("strokes") + "/medians.tsv";
  const std::string text = "\xE4\xB8\x80\t100,4000\n";
  ASSERT_EQ(plat::write_file_atomic(path, text.data(), text.size(), false), 0u);
  SampleRequest r;
  r.kind = SampleKind::kKanji;
  r.classes = {0x88EA};
  r.strokes_file = path;
  try {
    (void)dicbuild::handwriting_samples(r);
    FAIL() << "no error";
  } catch (const dicbuild::SourceError& e) {
    // rfind(prefix, 0) == 0 is the test for "starts with".
    EXPECT_EQ(std::string(e.what()).rfind(path + ": line 1", 0), 0u) << e.what();
  }
}

// A training source that is named but absent stops the build with its name:
// a set trained without it would silently differ from the shipped one.
TEST(Sources, AMissingTrainingSourceIsNamed) {
  testkit::Sandbox sb;
  const std::string folder = sb.make_dir("nothing");
  SampleRequest r;
  r.kind = SampleKind::kKanji;
  r.classes = {0x88EA};
  r.strokes_file = folder + "/medians.tsv";
  // Runs f and expects a SourceError whose message contains the given name anywhere. No error at
  // all is a failure.
  const auto named = [](const std::function<void()>& f, const std::string& name) {
    try {
      f();
      ADD_FAILURE() << "no error for " << name;
    } catch (const dicbuild::SourceError& e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
  };
  named([&] { (void)dicbuild::handwriting_samples(r); }, folder + "/medians.tsv");
  r.kind = SampleKind::kHandwrittenAnk;
  r.classes = {0x30};
  // The images file is the one named first when the folder holds neither file.
  named([&] { (void)dicbuild::mnist_samples(folder, r); }, folder + "/dev-images-idx3-ubyte");
}

// In the printed kind, Liberation gives digits and letters and VL Gothic only the half-width
// katakana. Exactly three (class, source) pairs rule out any other source.
TEST(Sources, HeldOutFontsDrawOnlyTheirShareAndAreHeldOut) {
  if (!fonts_installed()) GTEST_SKIP() << "fonts not installed (scripts/setup)";
  SampleRequest r;
  r.kind = SampleKind::kPrintedAnk;
  r.classes = {0x35, 0x41, 0xB6};  // 5, A, half-width KA
  r.dpis = {300};
  r.per_class = 2;
  std::map<std::pair<uint16_t, std::string>, int> n;
  for (const Sample& x : dicbuild::heldout_samples(r)) {
    EXPECT_EQ(x.split, Split::kHeldOut);
    ++n[{x.sjis, x.source}];
  }
  EXPECT_EQ(n.size(), 3u);
  EXPECT_EQ((n[{0x35, "liberation"}]), 2);
  EXPECT_EQ((n[{0x41, "liberation"}]), 2);
  EXPECT_EQ((n[{0xB6, "vlgothic"}]), 2);
  EXPECT_EQ((n[{0x35, "vlgothic"}]), 0);

  r.kind = SampleKind::kHandwrittenAnk;
  n.clear();
  for (const Sample& x : dicbuild::heldout_samples(r)) ++n[{x.sjis, x.source}];
  EXPECT_EQ((n[{0x35, "kiloji"}]), 2);
  EXPECT_EQ((n[{0xB6, "kiloji"}]), 2);
  EXPECT_EQ((n[{0x41, "kiloji"}]), 0);  // Kiloji gives digits, katakana and kanji only
}

// EXPECT is used instead of ASSERT because gtest's ASSERT macros need a void function. The
// fixtures are copied under the file names mnist_samples looks for.
std::string digit_folder(const testkit::Sandbox& sb) {
  const std::string dir = sb.make_dir("mnist");
  for (auto [from, to] : {std::pair{"ten-digits-images", "dev-images-idx3-ubyte"},
                          std::pair{"ten-digits-labels", "dev-labels-idx1-ubyte"}}) {
    std::vector<uint8_t> b;
    EXPECT_EQ(plat::read_file(std::string(kDigitFixtures) + from, b), 0u);
    EXPECT_EQ(plat::write_file_atomic(dir + "/" + to, b.data(), b.size(), false), 0u);
  }
  return dir;
}

// Empty classes means all ten digits, and the fixture yields one sample per digit per resolution:
// 10 × 2 = 20. The order is class, then resolution.
TEST(Sources, RealDigitsAtEachResolution) {
  testkit::Sandbox sb;
  const std::string dir = digit_folder(sb);
  SampleRequest r;
  r.dpis = {200, 400};
  const std::vector<Sample> s = dicbuild::mnist_samples(dir, r);
  ASSERT_EQ(s.size(), 20u);
  for (size_t i = 0; i < s.size(); ++i) {
    EXPECT_EQ(s[i].sjis, 0x30 + i / 2);
    EXPECT_EQ(s[i].dpi, i % 2 ? 400 : 200);
    EXPECT_EQ(s[i].source, "mnist");
    // Number 0 within a digit is always kHeldOut.
    EXPECT_EQ(s[i].split, Split::kHeldOut);  // each digit's first image
    const int h = testkit::ink_box(s[i].image).height;
    // Ink height must lie within the kDigitHeightMm range of 3.5 to 7.0 mm at the sample's
    // resolution, give or take 2 px of rounding.
    EXPECT_GE(h, dicbuild::mm_to_px(3.5, s[i].dpi) - 2) << i;
    EXPECT_LE(h, dicbuild::mm_to_px(7.0, s[i].dpi) + 2) << i;
  }
  // For kKanji the classes are full-width digits, so only the requested 2 is drawn, once per
  // resolution.
  r.kind = SampleKind::kKanji;
  r.classes = {0x8251};  // full-width 2
  const std::vector<Sample> two = dicbuild::mnist_samples(dir, r);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].sjis, 0x8251);
}

TEST(Sources, AbsentOrDamagedDigitFolders) {
  testkit::Sandbox sb;
  // No folder named: no real digits. A named folder without its files stops
  // the build with the missing file's name.
  EXPECT_TRUE(dicbuild::mnist_samples("", SampleRequest{}).empty());
  // A folder that does not exist and one that is empty fail alike, with the missing images file
  // named.
  for (const std::string& folder : {sb.root() + "/none", sb.make_dir("empty")}) {
    try {
      (void)dicbuild::mnist_samples(folder, SampleRequest{});
      ADD_FAILURE() << folder << ": no error";
    } catch (const dicbuild::SourceError& e) {
      EXPECT_EQ(std::string(e.what()), folder + "/dev-images-idx3-ubyte: the real digits are missing");
    }
  }
  const std::string dir = digit_folder(sb);
  const std::string labels = dir + "/dev-labels-idx1-ubyte";
  std::vector<uint8_t> b;
  ASSERT_EQ(plat::read_file(labels, b), 0u);
  // Sets the last label to 12, which is no digit. The error must start with the labels path and
  // the bad value.
  b.back() = 12;
  ASSERT_EQ(plat::write_file_atomic(labels, b.data(), b.size(), false), 0u);
  try {
    (void)dicbuild::mnist_samples(dir, SampleRequest{});
    FAIL() << "no error";
  } catch (const dicbuild::SourceError& e) {
    EXPECT_EQ(std::string(e.what()).rfind(labels + ": label 12", 0), 0u) << e.what();
  }
}

TEST(Sources, ClassCodePoints) {
  struct Case {
    uint16_t sjis;
    SampleKind kind;
    std::vector<char32_t> points;
  };
  // Preference order: for printed 0x5C the yen sign comes before the backslash. A handwritten
  // half-width kana prefers its full-width form. Space, 0x80 and 0xFFFF are no characters and get
  // an empty list.
  const Case cases[] = {
      {0x37, SampleKind::kPrintedAnk, {U'7'}},
      {0x5C, SampleKind::kPrintedAnk, {U'\u00A5', U'\\'}},
      {0xB1, SampleKind::kPrintedAnk, {U'\uFF71'}},
      {0xB1, SampleKind::kHandwrittenAnk, {U'\u30A2', U'\uFF71'}},
      {0xDE, SampleKind::kHandwrittenAnk, {U'\u309B', U'\uFF9E'}},
      {0x824F, SampleKind::kKanji, {U'\uFF10'}},
      {0x88EA, SampleKind::kKanji, {U'\u4E00'}},
      {0x834B, SampleKind::kHandwrittenAnk, {U'\u30AC'}},
      {0x20, SampleKind::kPrintedAnk, {}},
      {0x80, SampleKind::kPrintedAnk, {}},
      {0xFFFF, SampleKind::kKanji, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(dicbuild::class_code_points(c.sjis, c.kind), c.points) << std::hex << c.sjis;
}

}  // namespace
