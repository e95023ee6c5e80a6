// The list model: the hand-worked set's rows against their golden file,
// column groups, the sort and the pure pieces of a cell.
#include "Sheetaudit/src/ListModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sheetaudit/src/SheetauditDoc.h"
#include "Sheetaudit/tests/sa_helpers.h"
#include "testkit/golden.h"
#include "testkit/sandbox.h"

namespace {

using sheetaudit::CListModel;

class HandSetList : public ::testing::Test {
 protected:
  void SetUp() override {
    sb_.set_dword(HKEY_LOCAL_MACHINE, testkit::family("TBFormat"), "Def_SIDFLG", 1);
    const std::string dir = satest::prepare_hand_set(sb_.make_dir("forms"));
    satest::RecordingUi ui;
    sheetaudit::CommandLine cmd;
    for (const char* n : {"d_todoke.lyt", "b_seikyu.lyt", "c_moushikomi.lyt", "a_nohin.lyt"}) {
      cmd.definitions.push_back(dir + "/" + n);
    }
    doc_.Run(cmd, ui, true);
    ASSERT_EQ(doc_.GetCount(), 4u);
  }

  testkit::Sandbox sb_;
  sheetaudit::CSheetauditDoc doc_;
};

TEST_F(HandSetList, RowsMatchTheGoldenFile) {
  CListModel list;
  list.Rebuild(doc_, 6);   // the profile's default: sheet edges and areas shown
  EXPECT_TRUE(testkit::matches_golden("golden/hand_rows.txt", list.WriteRows()));
  // Columns 8 to 11 are hidden, and there is one area group.
  EXPECT_EQ(list.Columns().size(), 22u);
  for (size_t c = 0; c < list.Columns().size(); ++c) EXPECT_EQ(list.Hidden(c), c >= 8 && c <= 11) << c;
}

TEST_F(HandSetList, SortingTwiceReversesAndKeepsFaults) {
  CListModel list;
  list.Rebuild(doc_, 7);
  const size_t sid = 14;
  list.Sort(sid);
  EXPECT_EQ(list.SortState(), 14);
  // C and D have no sheet ID: empty texts first, in their current order.
  std::vector<size_t> order;
  for (const auto& r : list.Rows()) order.push_back(r.index);
  EXPECT_EQ(order, (std::vector<size_t>{2, 3, 0, 1}));
  list.Sort(sid);
  EXPECT_EQ(list.SortState(), ~14);
  order.clear();
  for (const auto& r : list.Rows()) order.push_back(r.index);
  EXPECT_EQ(order, (std::vector<size_t>{1, 0, 2, 3}));
  // B's sheet ID cell is at fault wherever its row went.
  EXPECT_EQ(list.Rows()[0].cells[0].text, "2");
  EXPECT_TRUE(list.Rows()[0].cells[sid].fault);
  EXPECT_FALSE(list.Rows()[1].cells[sid].fault);
  // B, A, C, D: the cells at fault in that column are in rows 1, 3 and 4.
  std::vector<bool> faults;
  for (const auto& r : list.Rows()) faults.push_back(r.cells[sid].fault);
  EXPECT_EQ(faults, (std::vector<bool>{true, false, true, true}));

  list.Rebuild(doc_, 0);
  EXPECT_EQ(list.SortState(), -1);
  const std::string text = list.WriteRows();
  EXPECT_NE(text.find("\t-帳票幅\t-帳票高さ\t"), std::string::npos);
  EXPECT_NE(text.find("\t-読取り領域 1\t-桁数\t-記入方式\t-文字種\n"), std::string::npos);
}

TEST(ListPieces, MultibyteCompare) {
  struct Case {
    std::string a, b;
    int sign;
  } cases[] = {
      {"ｱ", "ア", -1},   // a half-width kana before every double-byte character
      {"ﾝ", "　", -1},
      {"A", "B", -1},
      {"AB", "A", 1},
      {"帳票", "帳票", 0},
      {"", "a", -1},
      {"ア", "ヂ", -1},
  };
  for (const Case& c : cases) {
    const int d = sheetaudit::MultibyteCompare(c.a, c.b);
    EXPECT_EQ((d > 0) - (d < 0), c.sign) << c.a << " " << c.b;
  }
}

TEST(ListPieces, Millimetres) {
  struct Case {
    uint32_t dots;
    uint16_t density;
    const char* text;
  } cases[] = {
      {1654, 200, "210.1"}, {2338, 200, "296.9"}, {1630, 200, "207.0"},
      {0, 200, "0.0"},      {100, 0, "0.0"},      {2338, 400, "148.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(sheetaudit::MillimetreText(c.dots, c.density), c.text) << c.dots;

  IDCHK_AREA a;
  a.cnvleft = 1300;
  a.cnvtop = 30;
  a.cnvright = 1460;
  a.cnvbottom = 80;
  EXPECT_EQ(sheetaudit::AreaText(a, 200, 200), "(165,4) - (185, 10)");
  EXPECT_EQ(sheetaudit::AreaText(IDCHK_AREA{}, 200, 0), "(0,0) - (0, 0)");
}

TEST(ListPieces, CutText) {
  // One unit a byte: a double-byte character is two units wide.
  const auto bytes = [](const std::string& t) { return static_cast<int>(t.size()); };
  struct Case {
    std::string text;
    int width;
    std::string cut;
  } cases[] = {
      {"帳票ID", 6, "帳票ID"},
      {"帳票ID", 5, "帳..."},   // "帳票..." would take 7
      {"帳票ID", 8, "帳票ID"},
      {"ABCDEFG", 6, "ABC..."},
      {"帳票", 3, "..."},
      {"ｱｲｳｴｵ", 4, "ｱ..."},
  };
  for (const Case& c : cases) EXPECT_EQ(sheetaudit::CutText(c.text, c.width, bytes), c.cut) << c.text << c.width;
}

TEST(ListPieces, Colours) {
  const sheetaudit::ListColors c = sheetaudit::DefaultColors(0x000000, 0xFFFFFF, 0xFFFFFE, 0x800000);
  struct Case {
    bool selected, fault;
    uint32_t text, back;
  } cases[] = {
      {false, false, 0x000000, 0xFFFFFF},
      {true, false, 0xFFFFFE, 0x800000},
      {false, true, 0x000000, 0x0000FF},
      {true, true, 0x0000FF, 0xFFFFFF},
  };
  for (const Case& k : cases) {
    const sheetaudit::CellColors got = sheetaudit::ChooseColors(c, k.selected, k.fault);
    EXPECT_EQ(got.text, k.text);
    EXPECT_EQ(got.back, k.back);
  }
}

TEST(ListRows, UntitledMatchingDefinitionIsAtFault) {
  testkit::Sandbox sb;
  const std::string dir = sb.make_dir("forms");
  satest::RecordingUi ui;
  sheetaudit::CSheetauditDoc doc;
  doc.LoadDefinitions({satest::write_definition(dir, "u.lyt", nullptr, ""),
                       satest::write_definition(dir, "m.lyt", "M", "")},
                      ui);
  ASSERT_EQ(doc.GetCount(), 2u);
  EXPECT_EQ(doc.CheckDefinitions(), 0);
  CListModel list;
  list.Rebuild(doc, 6);
  // The untitled one goes after the titled one it was loaded before.
  EXPECT_EQ(list.Rows()[0].cells[1].text, "M");
  EXPECT_FALSE(list.Rows()[0].cells[1].fault);
  const sheetaudit::ListCell& name = list.Rows()[1].cells[1];
  EXPECT_EQ(name.text, "(無題)");
  EXPECT_TRUE(name.fault);
}

}  // namespace
