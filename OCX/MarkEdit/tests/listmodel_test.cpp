// The list box: the three selection modes under clicks and keys, the
// program's calls with their error answers, and columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OCX/MarkEdit/listmodel.h"

namespace {

using markfix::ListModel;

// Builds a list of items named 0 to items-1 in the given mode and records every notification code
// the list sends.
struct Watched {
  explicit Watched(int mode, int items = 5) {
    list.SetMode(mode);
    for (int i = 0; i < items; ++i) list.AddString(std::to_string(i));
    list.SetNotify([this](int code) { notes.push_back(code); });
  }
  std::string selection() const {
    std::string s;
    // One character per item, 1 where GetSel answers 1, so five items read like "01110".
    for (int i = 0; i < list.Count(); ++i) s += list.GetSel(i) == 1 ? '1' : '0';
    return s;
  }
  ListModel list;
  std::vector<int> notes;
};

TEST(ListModel, ClicksInTheThreeModes) {
  struct Click {
    int item;
    bool shift, ctrl;
  };
  struct Case {
    const char* name;
    int mode;
    std::vector<Click> clicks;
    const char* selection;
    int caret;
    int notes;
  };
  // Each case lists clicks, then the expected selection, caret and number of notifications. In
  // extended mode a plain click on 1 then Shift on 3 selects 1 through 3, giving "01110". A second
  // click on an already selected single item sends no second notification. A click on item 7 of
  // five changes nothing and leaves the caret at 0.
  const std::vector<Case> cases = {
      {"single moves", ListModel::kSingle, {{1, false, false}, {3, false, false}}, "00010", 3, 2},
      {"single again on the same item", ListModel::kSingle, {{1, false, false}, {1, false, false}}, "01000", 1, 1},
      {"multiple toggles", ListModel::kMultiple, {{1, false, false}, {3, false, false}, {1, false, false}}, "00010", 1, 3},
      {"extended selects one", ListModel::kExtended, {{1, false, false}, {3, false, false}}, "00010", 3, 2},
      {"extended shift extends", ListModel::kExtended, {{1, false, false}, {3, true, false}}, "01110", 3, 2},
      {"extended ctrl toggles", ListModel::kExtended, {{1, false, false}, {3, false, true}}, "01010", 3, 2},
      {"outside the items", ListModel::kMultiple, {{7, false, false}}, "00000", 0, 0},
  };
  for (const Case& c : cases) {
    Watched w(c.mode);
    for (const Click& k : c.clicks) w.list.Click(k.item, k.shift, k.ctrl);
    EXPECT_EQ(w.selection(), c.selection) << c.name;
    EXPECT_EQ(w.list.GetCaretIndex(), c.caret) << c.name;
    EXPECT_EQ(static_cast<int>(w.notes.size()), c.notes) << c.name;
  }
}

// In single mode SetSel is refused, and SetCurSel(-1) answers LB_ERR yet leaves nothing selected.
// In multiple mode SetCurSel is refused instead, and SetSel with -1 reaches every item. Only the
// double click notifies.
TEST(ListModel, ProgramCallsAnswerAsTheListBoxDoesAndNotifyNothing) {
  Watched single(ListModel::kSingle);
  EXPECT_EQ(single.list.SetSel(true, 1), markfix::LB_ERR);
  EXPECT_EQ(single.list.SetCurSel(2), 2);
  EXPECT_EQ(single.list.GetCurSel(), 2);
  EXPECT_EQ(single.list.SetCurSel(9), markfix::LB_ERR);
  EXPECT_EQ(single.list.SetCurSel(-1), markfix::LB_ERR);
  EXPECT_EQ(single.list.GetCurSel(), markfix::LB_ERR);
  EXPECT_EQ(single.list.GetSel(5), markfix::LB_ERR);
  EXPECT_TRUE(single.notes.empty());

  Watched multi(ListModel::kMultiple);
  EXPECT_EQ(multi.list.SetCurSel(1), markfix::LB_ERR);
  EXPECT_EQ(multi.list.SetSel(true, -1), 0);
  EXPECT_EQ(multi.selection(), "11111");
  EXPECT_EQ(multi.list.SetSel(false, 2), 0);
  EXPECT_EQ(multi.list.SelCount(), 4);
  EXPECT_EQ(multi.list.SetCaretIndex(4), 0);
  EXPECT_EQ(multi.list.SetCaretIndex(5), markfix::LB_ERR);
  EXPECT_EQ(multi.list.GetCaretIndex(), 4);
  multi.list.DoubleClick(1);
  EXPECT_EQ(multi.notes, std::vector<int>{markfix::LBN_DBLCLK});
}

// In multiple mode the arrows move the caret without selecting, so Space after two Downs toggles
// item 2; in single mode End selects the last item.
TEST(ListModel, KeysMoveTheCaretAndSpaceToggles) {
  Watched multi(ListModel::kMultiple);
  multi.list.KeyDown(ListModel::Key::Down, false, false);
  multi.list.KeyDown(ListModel::Key::Down, false, false);
  EXPECT_EQ(multi.selection(), "00000");
  multi.list.KeyDown(ListModel::Key::Space, false, false);
  EXPECT_EQ(multi.selection(), "00100");
  Watched single(ListModel::kSingle);
  single.list.KeyDown(ListModel::Key::End, false, false);
  EXPECT_EQ(single.selection(), "00001");
}

TEST(ListModel, ColumnsPlaceItemsTopToBottomThenAcross) {
  ListModel list;
  for (int i = 0; i < 7; ++i) list.AddString("x");
  list.SetColumns(3);
  list.SetColumnWidth(29);
  // Three rows of 10 pixels in a 30-pixel client.
  int x, y;
  // Items fill a column top to bottom: with three rows, item 4 is column 1, row 1, so x = 1 × 29
  // and y = 1 × 10.
  list.ItemOrigin(4, 10, 30, 0, &x, &y);
  EXPECT_EQ(x, 29);
  EXPECT_EQ(y, 10);
  EXPECT_EQ(list.ItemAt(29 + 5, 15, 10, 30, 0), 4);
  EXPECT_EQ(list.ItemAt(58 + 5, 5, 10, 30, 0), 6);
  // Column 2, row 1 would be item 7, past the last item, so the hit test answers -1.
  EXPECT_EQ(list.ItemAt(58 + 5, 15, 10, 30, 0), -1);
}

}  // namespace
