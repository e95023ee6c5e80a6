// quorrel-readfield: its field list, the resolution of a PNG, the tally,
// and the program on a generated page over the built set.
#include "tools/quorrel-readfield/readfield.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "testkit/framefield.h"
#include "testkit/sandbox.h"

namespace {

TEST(ReadField, ParsesFieldLines) {
  const std::string text =
      "# attribute type place columns category out expected\n"
      "PRINT_ANK_O FREE_PRINT_ANK 10,20,300,60 12 04 A 31415926\r\n"
      "\n"
      "HAND_ANK FIX_HAND_ANK 5,40 5,90 400,44 400,94 10 1F S   # skewed\n"
      "HAND_JPN FREE_HAND_JPN 0,0,10,10 3 08000400 J\n"
      "PRINT_ANK_O FIX_PRINT_ANK BLACK 10,20,300,60 4 04 A\n";
  std::vector<readfield::FieldLine> out;
  std::string error;
  ASSERT_TRUE(readfield::parse_fields(text, 500, 200, out, error)) << error;
  ASSERT_EQ(out.size(), 4u);
  EXPECT_FALSE(out[0].spec.black_frame);
  EXPECT_TRUE(out[3].spec.black_frame);
  EXPECT_EQ(out[3].spec.columns, 4);
  EXPECT_EQ(out[0].line, 2u);
  EXPECT_EQ(out[0].spec.attribute, "PRINT_ANK_O");
  EXPECT_EQ(out[0].spec.columns, 12);
  EXPECT_EQ(out[0].spec.category, 0x04);
  EXPECT_EQ(out[0].expected, "31415926");
  const FLDFMT_POINT box[4] = {{10, 20}, {10, 60}, {300, 20}, {300, 60}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(out[0].spec.corners[k].x, box[k].x) << k;
    EXPECT_EQ(out[0].spec.corners[k].y, box[k].y) << k;
  }
  EXPECT_EQ(out[1].line, 4u);
  EXPECT_EQ(out[1].spec.corners[2].y, 44);
  EXPECT_EQ(out[1].spec.corners[3].x, 400);
  EXPECT_EQ(out[1].spec.out_code, 'S');
  EXPECT_TRUE(out[1].expected.empty());
  EXPECT_EQ(out[2].spec.category, 0x0400);
  EXPECT_EQ(out[2].spec.category2, 0x0800);
}

TEST(ReadField, RefusesBadLinesWithTheirNumber) {
  struct Case {
    const char* line;
    const char* says;
  };
  const Case cases[] = {
      {"PRINT_ANK_O FREE_PRINT_ANK 10,20,300,60 12 04", "needs ATTRIBUTE"},
      {"PRINT_ANK_Q FREE_PRINT_ANK 10,20,300,60 12 04 A", "unknown attribute"},
      {"PRINT_ANK_O INVALID 10,20,300,60 12 04 A", "unknown rectangle type"},
      {"PRINT_ANK_O FREE_PRINT_ANK 10,20,300,600 12 04 A", "the box"},  // below the page
      {"PRINT_ANK_O FREE_PRINT_ANK 300,20,10,60 12 04 A", "the box"},   // reversed
      {"PRINT_ANK_O FREE_PRINT_ANK -1,20,300,60 12 04 A", "the box"},
      {"PRINT_ANK_O FREE_PRINT_ANK 10,20,300,60, 12 04 A", "a box or four corners"},
      {"PRINT_ANK_O FREE_PRINT_ANK 1,2 1,9 9,2 9,x 3 04 A", "a corner"},
      {"PRINT_ANK_O FREE_PRINT_ANK 1,9 1,2 9,9 9,2 3 04 A", "the corners"},
      {"PRINT_ANK_O FREE_PRINT_ANK 10,20,300,60 137 04 A", "columns"},
      {"PRINT_ANK_O FREE_PRINT_ANK 10,20,300,60 12 0g A", "hexadecimal"},
      {"PRINT_ANK_O FREE_PRINT_ANK 10,20,300,60 12 04 Q", "output code"},
      {"PRINT_ANK_O FREE_PRINT_ANK 10,20,300,60 12 04 A 12 34", "no blanks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<readfield::FieldLine> out;
    std::string error;
    EXPECT_FALSE(readfield::parse_fields(std::string("# one\n") + c.line + "\n", 500, 200, out, error));
    EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  std::vector<readfield::FieldLine> out;
  std::string error;
  EXPECT_FALSE(readfield::parse_fields("# nothing\n", 500, 200, out, error));
  EXPECT_EQ(error, "no field in the list");
}

// A PNG's pHYs chunk gives its resolution; anything unsure gives 0.
TEST(ReadField, TakesTheResolutionFromThePng) {
  auto chunk = [](const char* type, std::vector<uint8_t> data) {
    std::vector<uint8_t> c = {0, 0, 0, static_cast<uint8_t>(data.size())};
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), data.begin(), data.end());
    c.insert(c.end(), 4, 0);  // the CRC is not checked here
    return c;
  };
  const std::vector<uint8_t> sig = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const std::vector<uint8_t> ihdr = chunk("IHDR", std::vector<uint8_t>(13, 1));
  // 11811 pixels per metre is 300 dpi, 9449 is 240.
  auto phys = [&](uint32_t ppm, uint8_t unit) {
    return chunk("pHYs", {static_cast<uint8_t>(ppm >> 24), static_cast<uint8_t>(ppm >> 16),
                          static_cast<uint8_t>(ppm >> 8), static_cast<uint8_t>(ppm),
                          static_cast<uint8_t>(ppm >> 24), static_cast<uint8_t>(ppm >> 16),
                          static_cast<uint8_t>(ppm >> 8), static_cast<uint8_t>(ppm), unit});
  };
  auto png = [&](std::vector<std::vector<uint8_t>> chunks) {
    std::vector<uint8_t> b = sig;
    for (auto& c : chunks) b.insert(b.end(), c.begin(), c.end());
    return b;
  };
  EXPECT_EQ(readfield::png_dpi(png({ihdr, phys(11811, 1), chunk("IEND", {})})), 300);
  EXPECT_EQ(readfield::png_dpi(png({ihdr, phys(9449, 1), chunk("IEND", {})})), 240);
  EXPECT_EQ(readfield::png_dpi(png({ihdr, phys(9449, 0), chunk("IEND", {})})), 0);   // no unit
  EXPECT_EQ(readfield::png_dpi(png({ihdr, chunk("IDAT", {1}), phys(11811, 1)})), 0);  // after the data
  EXPECT_EQ(readfield::png_dpi(png({ihdr, chunk("IEND", {})})), 0);
  std::vector<uint8_t> cut = png({ihdr, phys(11811, 1)});
  cut.resize(cut.size() - 6);  // the chunk runs past the end
  EXPECT_EQ(readfield::png_dpi(cut), 0);
  EXPECT_EQ(readfield::png_dpi(std::vector<uint8_t>{'P', '4', '\n'}), 0);
}

TEST(ReadField, TalliesReadingsAgainstExpectedTexts) {
  readfield::Tally t;
  t.add("1234", "1234");
  t.add("1234", "1?35");
  t.add("56", "5");
  t.add("78", "7 8 9");
  t.add("ｶﾞ", "ｶﾞ");
  EXPECT_EQ(t.fields, 5u);
  EXPECT_EQ(t.fields_right, 2u);
  EXPECT_EQ(t.fields_wrong_unflagged, 2u);  // "5" and "7 8 9"; "1?35" is flagged
  EXPECT_EQ(t.characters, 14u);
  EXPECT_EQ(t.right, 4u + 2u + 1u + 2u + 2u);
  EXPECT_EQ(t.rejected, 1u);
  EXPECT_EQ(t.substituted, 1u + 1u + 1u);
}

std::string run(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 4096> buf{};
  size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int rc = pclose(p);
  if (status != nullptr) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

// The program reads a generated page over the built set: each field is
// reported with its positions, the driver's answer decides the exit, the
// page with its boxes is written, and bad input is answered with a message.
TEST(ReadField, ReadsAGeneratedPage) {
  testkit::Sandbox sb;
  std::vector<gctest::PageField> fields(2);
  fields[0].text = U"31415926";
  fields[1].writer = gctest::Writer::Handwritten;
  fields[1].text = U"2718";
  fields[1].record.attribute = "HAND_ANK";
  fields[1].record.rect_type = "FIX_HAND_ANK";
  auto page = gctest::make_page(fields, 240);
  const std::string png = sb.root() + "/page.png";
  ASSERT_TRUE(page->image.write_png(png));
  std::ofstream list(sb.root() + "/fields.txt");
  for (size_t i = 0; i < page->records.size(); ++i) {
    const FLDFMT& f = *page->records[i];
    list << fields[i].record.attribute << ' ' << fields[i].record.rect_type;
    for (const FLDFMT_POINT& p : f.corners) list << ' ' << p.x << ',' << p.y;
    list << ' ' << f.positions << " 04 A " << (i == 0 ? "31415926" : "2718") << '\n';
  }
  list.close();
  const std::string tool = std::string(QUORREL_READFIELD) + " --set " + QUORREL_DICT_DIR;
  int status = -1;
  const std::string out = run(tool + " --dpi 240 --png " + sb.root() + "/found.png " + png + " " + sb.root() +
                                  "/fields.txt 2>&1",
                              &status);
  SCOPED_TRACE(out);
  EXPECT_NE(out.find("at 240 dpi, 2 fields"), std::string::npos);
  EXPECT_NE(out.find("field 1 (line 1) PRINT_ANK_O FREE_PRINT_ANK: "), std::string::npos);
  EXPECT_NE(out.find("field 2 (line 2) HAND_ANK FIX_HAND_ANK: "), std::string::npos);
  EXPECT_NE(out.find("expected \"31415926\": "), std::string::npos);
  EXPECT_NE(out.find("characters: 12, right "), std::string::npos);
  const size_t driver = out.find("driver: 0x");
  ASSERT_NE(driver, std::string::npos);
  EXPECT_EQ(status, out.compare(driver, 20, "driver: 0x00000000, ") == 0 ? 0 : 1);
  std::ifstream found(sb.root() + "/found.png");
  EXPECT_TRUE(found.good());

  struct Bad {
    std::string args;
    int status;
    const char* says;
  };
  const Bad bad[] = {
      {png + " " + sb.root() + "/fields.txt", 1, "states no resolution"},
      {"--dpi 240 " + sb.root() + "/none.png " + sb.root() + "/fields.txt", 1, "cannot be read"},
      {"--dpi 240 " + sb.root() + "/fields.txt " + sb.root() + "/fields.txt", 1, "fields.txt: "},
      {"--dpi 40 " + png + " " + sb.root() + "/fields.txt", 2, "--dpi is 100 to 1200"},
      {"--key zz " + png + " " + sb.root() + "/fields.txt", 2, "--key is a hexadecimal word"},
      {png, 2, "give a page image and a field list"},
      {"--set " + sb.root() + "/none --dpi 240 " + png + " " + sb.root() + "/fields.txt", 1,
       "/none: the set does not install (0x"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.args);
    int s = -1;
    const std::string o = run(tool + " " + b.args + " 2>&1", &s);
    EXPECT_EQ(s, b.status);
    EXPECT_NE(o.find(b.says), std::string::npos) << o;
  }

  // The scratch store of --set goes with the program, whether the set
  // installed or not.
  const std::string tmp = sb.make_dir("tmp");
  for (const std::string& set : {std::string(QUORREL_DICT_DIR), sb.root() + "/none"}) {
    SCOPED_TRACE(set);
    int s = -1;
    run("TMPDIR=" + tmp + " " + QUORREL_READFIELD + " --set " + set + " --dpi 240 " + png + " " + sb.root() +
            "/fields.txt >/dev/null 2>&1",
        &s);
    EXPECT_NE(s, 2);
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
  }
}

// A set named by --set reads every kind it has members for: a printed-kanji
// field goes to the printed-kanji recogniser, whose member the install
// copies beside the set's own.
TEST(ReadField, ReadsPrintedKanjiFromTheNamedSet) {
  testkit::Sandbox sb;
  gctest::PageField f;
  f.writer = gctest::Writer::Glyphs;
  f.text = U"会社";
  f.font = testkit::Font::VlGothic;
  f.points = 10.5;
  f.record.attribute = "PRINT_JPN";
  f.record.rect_type = "FIX_HAND_JPN";
  auto page = gctest::make_page({f}, 300);
  const std::string png = sb.root() + "/page.png";
  ASSERT_TRUE(page->image.write_png(png));
  std::ofstream list(sb.root() + "/fields.txt");
  list << "PRINT_JPN FIX_HAND_JPN";
  for (const FLDFMT_POINT& p : page->records[0]->corners) list << ' ' << p.x << ',' << p.y;
  list << " 2 80000000 S\n";
  list.close();
  int status = -1;
  const std::string out = run(std::string(QUORREL_READFIELD) + " --set " + QUORREL_DICT_DIR + " --dpi 300 " + png +
                                  " " + sb.root() + "/fields.txt 2>&1",
                              &status);
  SCOPED_TRACE(out);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("driver: 0x00000000, "), std::string::npos);
  EXPECT_NE(out.find("PRINT_JPN FIX_HAND_JPN: \"\xE4\xBC\x9A\xE7\xA4\xBE\""), std::string::npos);
}

// The figures pages: each kind of page readfield-figures-page draws (printed
// fields in the held-out fonts, plain or in black boxes, and real held-out
// handwritten digits in black combs) is a page and a field list that
// quorrel-readfield reads whole, every field tallied against its text and
// most characters right.
TEST(ReadField, ReadsTheFiguresPagesWithTheirTexts) {
  testkit::Sandbox sb;
  const struct {
    const char* args;
    int dpi;
  } cases[] = {
      {"ank 300 6 11", 300},
      {"katakana 200 6 12", 200},
      {"kanji 300 6 13 %s black", 300},
      {"digits 300 6 14 %s " QUORREL_DIGITS_DIR, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string png = sb.root() + "/figures.png", list = sb.root() + "/figures.txt";
    std::string args = c.args;
    const size_t slot = args.find(" %s");
    const std::string files = " " + png + " " + list;
    if (slot == std::string::npos) args += files;
    else args.replace(slot, 3, files);
    int status = -1;
    const std::string drawn = run(std::string(QUORREL_FIGURES_PAGE) + " " + args + " 2>&1", &status);
    ASSERT_EQ(status, 0) << drawn;
    const std::string out = run(std::string(QUORREL_READFIELD) + " --set " + QUORREL_DICT_DIR + " --dpi " +
                                    std::to_string(c.dpi) + " " + png + " " + list + " 2>&1",
                                &status);
    SCOPED_TRACE(out);
    size_t characters = 0, right = 0, fields = 0;
    const size_t at = out.find("characters: ");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(std::sscanf(out.c_str() + at, "characters: %zu, right %zu", &characters, &right), 2);
    const size_t f = out.find("fields: ");
    ASSERT_NE(f, std::string::npos);
    ASSERT_EQ(std::sscanf(out.c_str() + f, "fields: %zu", &fields), 1);
    EXPECT_EQ(fields, 6u);
    EXPECT_GE(characters, 2 * fields);
    EXPECT_GE(right * 10, characters * 8);
  }
}

// Fields printed in black boxes, drawn as the figures are (letters and
// digits, katakana; 200 and 300 dpi; two pages of 100 fields a cell): the
// checks that keep a character without a position from leaving its field
// read a character short cost no field that reads right. A box line at the
// rectangle's side that closes the last character's box, a character's own
// stroke there, a speck, or the end of a stroke that a box line cut off
// sent such fields to the frame search or rejected their last position
// (ﾄ came back rejected, WRZ84B5X as WRZ84B5?). Floors: the fields these
// pages read right before those checks, less two; wrong fields with no
// rejected position: no more than then.
TEST(ReadField, FieldsInBlackBoxesThatReadRightStayRight) {
  testkit::Sandbox sb;
  const struct {
    const char* kind;
    int dpi;
    size_t right_floor;
    size_t unflagged_cap;
  } cells[] = {
      {"ank", 200, 174, 23},
      {"ank", 300, 162, 26},
      {"katakana", 200, 163, 35},
      {"katakana", 300, 168, 5},
  };
  for (const auto& c : cells) {
    size_t fields = 0, right = 0, unflagged = 0;
    for (int seed : {21, 22}) {
      SCOPED_TRACE(testing::Message() << c.kind << " " << c.dpi << " dpi, seed " << seed);
      const std::string png = sb.root() + "/boxed.png", list = sb.root() + "/boxed.txt";
      int status = -1;
      const std::string drawn = run(std::string(QUORREL_FIGURES_PAGE) + " " + c.kind + " " + std::to_string(c.dpi) +
                                        " 100 " + std::to_string(seed) + " " + png + " " + list + " black 2>&1",
                                    &status);
      ASSERT_EQ(status, 0) << drawn;
      const std::string out = run(std::string(QUORREL_READFIELD) + " --set " + QUORREL_DICT_DIR + " --dpi " +
                                      std::to_string(c.dpi) + " " + png + " " + list + " 2>&1",
                                  &status);
      const size_t at = out.find("fields: ");
      ASSERT_NE(at, std::string::npos) << out;
      size_t f = 0, r = 0, u = 0;
      ASSERT_EQ(std::sscanf(out.c_str() + at, "fields: %zu, right %zu (%*[^)]), wrong with no reject %zu", &f, &r, &u),
                3)
          << out;
      fields += f;
      right += r;
      unflagged += u;
    }
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.dpi << " dpi");
    EXPECT_EQ(fields, 200u);
    EXPECT_GE(right, c.right_floor);
    EXPECT_LE(unflagged, c.unflagged_cap);
  }
}

// A field in black boxes, named BLACK in the list, is read by the
// black-frame reader (printed kanji by the printed-kanji recogniser inside
// the lines, handwritten digits one a box): the lines are found and the
// characters between them read, where the same field without the name takes
// the boxes as ink. A handwritten field's rectangle is its row of boxes with
// 1.5 mm more height, which the reader takes off to expect the boxes' height.
// Printed katakana keep their voiced and semi-voiced marks, each drawn in a
// box of its own, and the two strokes of a kana in one box are one
// character, at 200 and 300 dpi; letters and digits read whole as well.
TEST(ReadField, ReadsFieldsInBlackBoxesNamedBlack) {
  testkit::Sandbox sb;
  struct Case {
    const char* attribute;
    const char* type;
    testkit::Font font;
    std::u32string text;
    int dpi;
    double box_w, box_h, fill;  // mm, mm, share of the box height
    const char* category;
    char out;
    bool printed;
  } cases[] = {
      {"PRINT_ANK_O", "FREE_PRINT_ANK", testkit::Font::LiberationSans, U"30572", 300, 2.54, 3.6, 0.6, "04", 'A', true},
      {"PRINT_ANK_O", "FREE_PRINT_ANK", testkit::Font::IpaGothic, U"ｶﾞﾙﾎﾟｲﾝﾄﾞ", 200, 2.54, 3.6, 0.7, "10", 'A', true},
      {"PRINT_ANK_O", "FREE_PRINT_ANK", testkit::Font::TakaoGothic, U"ﾊﾟｲﾌﾟﾙﾋﾞﾙ", 300, 2.54, 3.6, 0.7, "10", 'A', true},
      {"PRINT_ANK_O", "FREE_PRINT_ANK", testkit::Font::OcrB, U"K7XW40QM", 200, 2.54, 3.6, 0.7, "0C", 'A', true},
      {"PRINT_ANK_O", "FREE_PRINT_ANK", testkit::Font::DejaVuSans, U"R2D8HJ5N", 300, 2.54, 3.6, 0.7, "0C", 'A', true},
      {"PRINT_JPN", "FIX_HAND_JPN", testkit::Font::VlGothic, U"日県回", 300, 5.0, 5.0, 0.6, "80000000", 'S', true},
      {"HAND_ANK", "FIX_HAND_ANK", testkit::Font::HumorSans, U"305728", 300, 5.0, 7.0, 0.6, "04", 'A', false},
      {"HAND_ANK", "FIX_HAND_ANK", testkit::Font::HumorSans, U"416903", 200, 5.0, 7.0, 0.6, "04", 'A', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute);
    testkit::FramePlan p;
    p.layout = testkit::FrameLayout::SharedComb;
    p.boxes = static_cast<int>(c.text.size());
    p.dpi = c.dpi;
    p.line_mm = 0.2;
    p.box_mm_w = c.box_w;
    p.box_mm_h = c.box_h;
    p.font = c.font;
    p.printed = c.printed;
    p.glyph_fill = c.fill;
    p.seed = 5;
    for (char32_t ch : c.text) p.slots.push_back({ch});
    const testkit::FrameField f = testkit::draw_frame_field(p);
    const std::string png = sb.root() + "/boxed.png";
    ASSERT_TRUE(f.image.write_png(png));
    const int height = f.inner_height + f.line_px + (c.printed ? f.inner_height / 2 : 15 * c.dpi / 254);
    const int top = f.expected_centre - height / 2;
    const std::string place = std::to_string(f.expected_left) + "," + std::to_string(top) + "," +
                              std::to_string(f.expected_right) + "," + std::to_string(top + height);
    const std::string rest =
        " " + place + " " + std::to_string(c.text.size()) + " " + c.category + " " + std::string(1, c.out) + "\n";
    {
      std::ofstream list(sb.root() + "/fields.txt");
      list << c.attribute << ' ' << c.type << " BLACK" << rest << c.attribute << ' ' << c.type << rest;
    }
    const std::string out = run(std::string(QUORREL_READFIELD) + " --set " + QUORREL_DICT_DIR + " --dpi " +
                                std::to_string(c.dpi) + " " + png + " " + sb.root() + "/fields.txt 2>&1");
    SCOPED_TRACE(out);
    const std::string want = "\"" + gctest::utf8_text(c.text) + "\"";
    const std::string head = std::string(c.attribute) + " " + c.type + ": ";
    EXPECT_NE(out.find("field 1 (line 1) " + head + want), std::string::npos);
    EXPECT_EQ(out.find("field 2 (line 2) " + head + want), std::string::npos);
  }
}

}  // namespace
