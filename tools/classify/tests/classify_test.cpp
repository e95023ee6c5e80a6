// quorrel-classify against a tiny set made here: printed OCR-B digits whose
// templates are the features GLYPHCORE extracts from the same field drawing
// the tool uses, installed into a sandbox and opened as any set is.
#include "tools/classify/classify.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Moji_Recog/src/dicwrite.h"
#include "Moji_Recog/src/tagen/tagen.h"
#include "platform/files.h"
#include "testkit/glyph.h"
#include "testkit/sandbox.h"

namespace {

// Black pixels become full ink (255) and white ones 0, stored row by row.
dicdata::InkImage ink_of(const testkit::Bitmap& b) {
  dicdata::InkImage img;
  img.width = b.width();
  img.height = b.height();
  img.ink.resize(static_cast<size_t>(img.width) * img.height);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) img.ink[static_cast<size_t>(y) * img.width + x] = b.get(x, y) ? 255 : 0;
  return img;
}

testkit::Bitmap digit(char d, double points, int dpi) {
  testkit::GlyphRenderer r(testkit::Font::OcrB);
  return r.render(static_cast<char32_t>(d), points, dpi).bitmap;
}

// A printed-ANK reading at 240 dpi; the default category then comes from default_category.
classify::Options printed(double height_mm) {
  classify::Options o;
  o.kind = classify::kPrintedAnk;
  o.dpi = 240;
  o.height_mm = height_mm;
  return o;
}

// Writes the set (B1, T1, T2) of the ten digits into `folder`.
void write_digit_set(const std::string& folder) {
  // The features are taken with a context that is allocated but never opened, and it is freed once
  // all ten templates are made.
  DIC_LIST* bare = Vesk_MojiRecog_Get_Area_of_DIC_LIST();
  ASSERT_NE(bare, nullptr);
  // Ten templates of 240 bytes each: the first 16 bytes of each stay zero and the next 224 take
  // the digit's features.
  std::vector<uint8_t> t1(10 * 240, 0);
  std::vector<CMP_CODETBL> rows;
  uint8_t kinds[256] = {};
  for (int d = 0; d < 10; ++d) {
    const testkit::Bitmap b = digit(static_cast<char>('0' + d), 10.5, 240);
    classify::CharacterField f;
    // A height of b.height() × 25.4 / 240 mm at 240 dpi turns back into b.height() pixels, so the
    // digit is drawn at close to its own size.
    ASSERT_TRUE(classify::make_field(ink_of(b), printed(b.height() * 25.4 / 240), bare, f));
    CCB& c = f.ccbs[0];
    // Features are extracted with the same preparation tagen_rcg uses; a digit that is rejected,
    // or that has fewer than 224 feature bytes, fails the set.
    ASSERT_EQ(glyphcore::tagen_img_prepare(&c, &f.image), 0u);
    glyphcore::tagen_ftr(&c);
    ASSERT_EQ(c.state & glyphcore::kCcbRejected, 0) << d;
    ASSERT_GE(c.feature_length, 224u);
    uint8_t* t = t1.data() + d * 240;
    std::memcpy(t + 16, c.features, 224);
    // The marked entry is the template's last 16 bytes, at offset 16 + 13 × 16 = 224.
    uint8_t* last = t + 16 + 13 * 16;  // one group: its last entry marked
    last[3] |= 0x80, last[2] |= 0x80, last[1] |= 0x80;
    // Each row's ank column holds the ASCII digit, so row_code and code_text later show it as "0"
    // to "9"; the last argument matches the template's offset d × 240 in t1.
    CMP_CODETBL r = dicw::class_row(static_cast<uint8_t>(0xF0 + d), static_cast<uint8_t>('0' + d),
                                    static_cast<uint16_t>(0x2330 + d), static_cast<uint32_t>(d * 240));
    r.category = 0x8001;
    rows.push_back(r);
    // Each digit's internal code 0xF0 + d gets the same entry in the code table.
    kinds[0xF0 + d] = 0x04;
  }
  Vesk_MojiRecog_Free_Area_of_DIC_LIST(bare);
  const dicw::SetMember members[] = {
      {"LEXDICB1.dic", dicw::code_table_bytes(kinds, kinds), "character-code tables"},
      {"LEXDICT1.dic", t1, "printed ANK templates"},
      {"LEXDICT2.dic", dicw::class_table_bytes(rows), "printed ANK class table"},
  };
  // write_set answers 0 on success.
  ASSERT_EQ(dicw::write_set(folder, "Classify", "Classify test", 1, members), 0u);
}

// The context is closed before its area is freed.
struct ContextDeleter {
  void operator()(DIC_LIST* d) const {
    Vesk_MojiRecog_Close(d);
    Vesk_MojiRecog_Free_Area_of_DIC_LIST(d);
  }
};

TEST(Classify, ReadsPrintedDigitsWithTheirOwnTemplates) {
  if (testkit::font_path(testkit::Font::OcrB).empty()) GTEST_SKIP() << "OCR-B not installed";
  testkit::Sandbox sb;
  const std::string src = sb.make_dir("set") + "/src";
  write_digit_set(src);
  // The set is installed into the sandbox and then opened like any installed set.
  ASSERT_EQ(Vesk_MojiRecog_Install(src.c_str(), (sb.root() + "/set/inst").c_str(), nullptr, 'C', 0), 0u);
  std::unique_ptr<DIC_LIST, ContextDeleter> ctx(Vesk_MojiRecog_Get_Area_of_DIC_LIST());
  ASSERT_EQ(Vesk_MojiRecog_Open(ctx.get()), 0u);
  for (int d = 0; d < 10; ++d) {
    // Drawn at another size and resolution than the templates.
    const testkit::Bitmap b = digit(static_cast<char>('0' + d), 12, 300);
    const classify::Reading r = classify::read_character(ctx.get(), ink_of(b), printed(b.height() * 25.4 / 300));
    ASSERT_EQ(r.status, 0u) << d;
    ASSERT_FALSE(r.candidates.empty()) << d;
    EXPECT_EQ(r.candidates[0].text, std::string(1, static_cast<char>('0' + d)));
    // The default of Options keeps at most five candidates.
    EXPECT_LE(r.candidates.size(), 5u);
    // An accepted reading must decide the same character as its first candidate.
    if (!r.rejected) {
      EXPECT_EQ(r.decided_text, r.candidates[0].text);
    }
  }
  // An image without ink at this size is reported empty, not read.
  dicdata::InkImage blank;
  // An 8 by 8 image with no ink scales to nothing, so make_field fails and the reading is marked
  // empty.
  blank.width = blank.height = 8;
  blank.ink.assign(64, 0);
  EXPECT_TRUE(classify::read_character(ctx.get(), blank, printed(3)).empty);
}

// Only the command's standard output is captured, so every call below adds 2>&1 to see the tool's
// error messages too.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(Classify, TheCommandReadsFilesAndIdxImagesAndCountsRates) {
  if (testkit::font_path(testkit::Font::OcrB).empty()) GTEST_SKIP() << "OCR-B not installed";
  testkit::Sandbox sb;
  const std::string src = sb.make_dir("set") + "/src";
  write_digit_set(src);
  const std::string images = sb.make_dir("images");
  std::string files;
  for (char d : std::string("3141592")) {
    // The running length of files keeps the names distinct even though 1 occurs twice in 3141592.
    const std::string path = images + "/" + d + "-" + std::to_string(files.size()) + ".png";
    ASSERT_TRUE(digit(d, 10.5, 240).write_png(path));
    files += " " + path;
  }
  const std::string tool = QUORREL_CLASSIFY;
  const std::string out =
      run(tool + " --set " + src + " --kind printed --dpi 240 --height 2.7 --expect 3141592" + files + " 2>&1");
  EXPECT_NE(out.find("characters 7\tcorrect 100.00%\tsubstitution 0.00%\treject 0.00%"), std::string::npos) << out;
  EXPECT_NE(out.find("time per character"), std::string::npos) << out;
  // A wrong expectation counts as a substitution.
  const std::string wrong = run(tool + " --set " + src + " --kind printed --height 2.7 --expect 8 " + images + "/3-0.png 2>&1");
  EXPECT_NE(wrong.find("expected 8"), std::string::npos) << wrong;
  EXPECT_NE(wrong.find("substitution 100.00%"), std::string::npos) << wrong;

  // The idx fixture: one line per image, and the rates.
  const std::string data = "../../dicdata/tests/data/";
  const std::string idx = run(tool + " --set " + src + " --kind printed --height 3 --idx " + data +
                              "ten-digits-images " + data + "ten-digits-labels --limit 4 2>&1");
  EXPECT_NE(idx.find("ten-digits-images#3\t"), std::string::npos) << idx;
  // --limit 4 keeps images #0 to #3 only.
  EXPECT_EQ(idx.find("ten-digits-images#4\t"), std::string::npos) << idx;
  EXPECT_NE(idx.find("characters 4\t"), std::string::npos) << idx;
  // The digits the builder holds back (the first of each label in these ten
  // different digits), and the substitution when the least sure 5 % (one
  // of them, rounded up) are rejected.
  const std::string held = run(tool + " --set " + src + " --kind printed --height 3 --idx " + data +
                               "ten-digits-images " + data + "ten-digits-labels --held-out 2>&1");
  // Ten held-out digits at 5 % rejection give ceil(0.5) = 1 rejected reading.
  EXPECT_NE(held.find("characters 10\t"), std::string::npos) << held;
  EXPECT_NE(held.find("at 5% rejection by margin\trejected 1\tsubstitution "), std::string::npos) << held;
  // --held-out without --idx is a usage error.
  EXPECT_NE(run(tool + " --held-out " + images + "/3-0.png 2>&1").find("--held-out reads an idx file"),
            std::string::npos);
}

TEST(Classify, TheCommandNamesWhatItCannotRead) {
  testkit::Sandbox sb;
  const std::string tool = QUORREL_CLASSIFY;
  const std::string dir = sb.make_dir("bad");
  const std::string bad = dir + "/bad.pgm";
  // The P5 header promises a 2 by 2 raster but no raster bytes follow.
  ASSERT_EQ(plat::write_file_atomic(bad, "P5 2 2 255\n", 11, false), 0u);
  EXPECT_NE(run(tool + " " + bad + " 2>&1").find(bad + ": the raster is shorter"), std::string::npos);
  const std::string idx = run(tool + " --idx " + bad + " " + bad + " 2>&1");
  EXPECT_NE(idx.find(bad + ": too short for an idx image header"), std::string::npos) << idx;
  // Neither --idx nor any file gives the usage text.
  EXPECT_NE(run(tool + " 2>&1").find("usage"), std::string::npos);
  // The images are read before the set is opened, so the raster error is reported even though the
  // folder holds no set.
  EXPECT_NE(run(tool + " --set " + dir + " " + bad + " 2>&1").find("the raster is shorter"), std::string::npos);
  testkit::Bitmap one = testkit::Bitmap::from_text({"#"});
  ASSERT_TRUE(one.write_png(dir + "/one.png"));
  // A valid one-pixel image gets past reading, so the failure now comes from opening a folder that
  // holds no install list.
  EXPECT_NE(run(tool + " --set " + dir + " " + dir + "/one.png 2>&1").find("does not install"), std::string::npos);
}

}  // namespace
