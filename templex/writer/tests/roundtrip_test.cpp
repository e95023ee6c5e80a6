// Read, write, read: every value a definition text gives survives, and a
// second write gives the same bytes as the first (apart from the date).
#include <dirent.h>

#include <algorithm>

#include "templex/writer/tests/wtest.h"

namespace {

using wtest::U;

class RoundTrip : public wtest::WriterTest {
 protected:
  // Reads `first`, writes it, reads the written file and writes that again.
  // Checks that both reads succeed, the trees are equal and the two written
  // texts differ only in their date line. Returns the second tree's header.
  std::unique_ptr<CTBFMT_HEAD> round_trip(const std::string& first, const std::string& tag) {
    int32_t rc = -1;
    auto h1 = read_file(first, &rc);
    EXPECT_EQ(U(rc), 0u) << tag << "\n" << h1->head_Make_ErrList(0);
    const std::string tree1 = wtest::tree(*h1);
    const std::string out1 = path(tag + ".1.def");
    EXPECT_EQ(U(h1->head_Make_Text(out1.c_str(), nullptr)), 0u) << tag;

    auto h2 = read_file(out1, &rc);
    EXPECT_EQ(U(rc), 0u) << tag << "\n" << h2->head_Make_ErrList(0);
    EXPECT_EQ(wtest::tree(*h2), tree1) << tag;
    const std::string out2 = path(tag + ".2.def");
    EXPECT_EQ(U(h2->head_Make_Text(out2.c_str(), nullptr)), 0u) << tag;

    auto l1 = wtest::lines(wtest::slurp(out1));
    auto l2 = wtest::lines(wtest::slurp(out2));
    EXPECT_GE(l1.size(), 3u);
    EXPECT_EQ(l1.size(), l2.size());
    if (l1.size() >= 2 && l2.size() >= 2) l1[1] = l2[1] = "";  // the date comment
    EXPECT_EQ(l1, l2) << tag;
    return h2;
  }
  std::unique_ptr<CTBFMT_HEAD> round_trip_text(std::string_view text, const std::string& tag) {
    testkit::write_bytes(path(tag + ".0.def"), text);
    return round_trip(path(tag + ".0.def"), tag);
  }
};

// Every definition of the reader's corpus.
TEST_F(RoundTrip, Corpus) {
  const std::string dir = "../../reader/tests/corpus";
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.size() > 4 && n.substr(n.size() - 4) == ".def") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  ASSERT_FALSE(names.empty()) << "no corpus in " << dir;
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    round_trip(dir + "/" + n, n);
  }
}

constexpr std::string_view kHead2 =
    "<FMT_VER VER=02>\r\n<FMT_UNIT X=400 Y=400>\r\n<IMG SRC=\"a.tif\">\r\n<SHEET "
    "SRC=\"a.skl\">\r\n";

std::string field(const char* name, int seq, const char* rest, const char* rect) {
  return std::string("<FIELD NAME=\"") + name + "\" SEQ=" + std::to_string(seq) + " TYPE=RECOG " +
         rest + ">\r\n\t<RECT " + rect + ">\r\n\t</RECT>\r\n</FIELD>\r\n";
}

// Values that only survive when the line spells them beyond the plain rules,
// each read, written and read back.
TEST_F(RoundTrip, EveryValueReadSurvives) {
  // The name category next to another category.
  {
    auto h = round_trip_text(std::string(kHead2) + field("N", 1, "RCG_TYPE=HAND_JPN CAT=NAM:HIR",
                                                         "U=10 D=60 L=10 R=60 TYPE=FIX_HAND_JPN"),
                             "names");
    EXPECT_EQ(h->head_Get_fieldfcp()->fld_Get_constCatp()->cat_Get_catflg(), 0x320u);
  }
  // Postal-code fields of a name record, and DCS=OFF of a personal record.
  {
    const std::string text =
        std::string(kHead2) +
        field("Z", 1, "RCG_TYPE=HAND_ANK", "U=10 D=60 L=10 R=60 TYPE=FIX_HAND_ANK") +
        field("Y", 2, "RCG_TYPE=HAND_ANK", "U=10 D=60 L=70 R=90 TYPE=FIX_HAND_ANK") +
        field("K", 3, "RCG_TYPE=HAND_JPN", "U=10 D=60 L=100 R=160 TYPE=FIX_HAND_JPN") +
        field("P", 4, "RCG_TYPE=HAND_ANK", "U=10 D=60 L=170 R=190 TYPE=FIX_HAND_ANK") +
        "<AI NAME=\"氏名\" TYPE=NAME ZIP=\"Z\" YOMI=\"Y\" KANJI=\"K\">\r\n"
        "<AI NAME=\"個人\" TYPE=PERSONAL DCS=OFF YOMI=\"P\" DICT=\"prs.dic\">\r\n";
    auto h = round_trip_text(text, "knowledge");
    const CTBFMT_AI* name = h->head_Get_aifcp();
    ASSERT_TRUE(name && name->ai_Get_np());
    EXPECT_EQ(name->ai_Get_zipFLDcnt(), 1u);
    EXPECT_EQ(name->ai_Get_np()->ai_Get_dcs(), 0u);
  }
  // A rectangle's rows.
  {
    auto h = round_trip_text(
        std::string(kHead2) + field("R", 1, "RCG_TYPE=HAND_ANK",
                                    "U=10 D=60 L=10 R=60 TYPE=FIX_HAND_ANK ROWS=3 COLS=2"),
        "rows");
    EXPECT_EQ(h->head_Get_fieldfcp()->fld_Get_rectfp()->rect_Get_rows(), 3u);
  }
  // The mark count and a rectangle's own mark text of a version-1 definition.
  {
    const std::string text =
        "<FMT_VER VER=01>\r\n<FMT_UNIT X=400 Y=400>\r\n<IMG SRC=\"a.tif\">\r\n<SHEET "
        "SRC=\"a.skl\">\r\n"
        "<FIELD NAME=\"M\" SEQ=1 TYPE=MARK MARK_TYPE=CHECK MARK_COUNT=2 MARK_ON=\"X\">\r\n"
        "\t<RECT U=10 D=60 L=10 R=60 TYPE=FIX_HAND_ANK>\r\n\t</RECT>\r\n"
        "\t<RECT U=10 D=60 L=70 R=90 TYPE=FIX_HAND_ANK MARK_ON=\"Y\">\r\n\t</RECT>\r\n"
        "\t<RECT U=10 D=60 L=100 R=160 TYPE=FIX_HAND_ANK>\r\n\t</RECT>\r\n</FIELD>\r\n";
    auto h = round_trip_text(text, "marks");
    const CTBFMT_FIELD* f = h->head_Get_fieldfcp();
    EXPECT_EQ(f->fld_Get_markcnt(), 2u);
    EXPECT_STREQ(f->fld_Get_rectfp()->rect_Get_np()->rect_Get_constmarkon(), "Y");
  }
  // The input direction of a sheet found by its pattern.
  {
    auto h = round_trip_text(
        std::string(kHead2) +
            "<FMT_SHT ID_RCG=PATTERN PAGE_RCG=PATTERN>\r\n"
            "<EXTRACT SX=0 SY=0 SKEW=32767 CNV_SX=0 CNV_SY=0 LAYOUT=IMG_R90>\r\n" +
            field("F", 1, "RCG_TYPE=HAND_ANK", "U=10 D=60 L=10 R=60 TYPE=FIX_HAND_ANK"),
        "pattern");
    ASSERT_NE(h->head_Get_extrcp(), nullptr);
    EXPECT_EQ(h->head_Get_extrcp()->extr_Get_layout(), 2u);
  }
  // Names longer than 128 bytes, one of them linked by a knowledge record.
  {
    const std::string longname(150, 'L');
    std::string longai(70, 'A');
    for (int i = 0; i < 30; ++i) longai += "漢字";  // 190 bytes in Shift-JIS
    const std::string text =
        std::string(kHead2) +
        field(longname.c_str(), 1, "RCG_TYPE=HAND_JPN", "U=10 D=60 L=10 R=60 TYPE=FIX_HAND_JPN") +
        "<AI NAME=\"" + longai + "\" TYPE=ADDRESS KANJI=\"" + longname + "\">\r\n";
    auto h = round_trip_text(text, "names128");
    EXPECT_EQ(std::string(h->head_Get_fieldfcp()->fld_Get_constname()), longname);
    EXPECT_EQ(std::string(h->head_Get_aifcp()->ai_Get_constname()), longai);
    EXPECT_EQ(h->head_Get_aifcp()->ai_Get_knjFLDcnt(), 1u);
  }
}

}  // namespace
