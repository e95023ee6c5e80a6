// The region settings and the frame detail dialogs over the dialog hook:
// the ordered checks with the edit they select, disabled edits, the choice
// between whole and partial extraction, and the detail dialogs' checks.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Sheetwright/AreaSetting.h"
#include "Sheetwright/Commands.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/dialogs.h"
#include "Sheetwright/tests/fields_helpers.h"

namespace sheetwright {
namespace {

// Answers each showing with the next step: it edits the record and gives
// the button; Cancel when no step is left. Keeps the edit each showing
// selected.
template <class Rec>
struct Script {
  // Steps are taken from the front, one for each showing of the dialog.
  std::deque<std::function<int(Rec&)>> steps;
  // The select value of every request for Rec, including the showings that are answered with
  // Cancel.
  std::vector<uint32_t> selected;
  Script() {
    // Installing replaces any earlier handler and the destructor clears it, so only one Script is
    // active at a time and none outlives its scope.
    SetDialogHandler([this](const DialogRequest& r) {
      Rec* rec = r.Record<Rec>();
      // Requests whose record is not a Rec are cancelled and are not recorded.
      if (!rec) return IDCANCEL;
      // The selection is recorded before the empty check, so the showing that gets Cancel is kept
      // as well.
      selected.push_back(r.select);
      if (steps.empty()) return IDCANCEL;
      auto step = steps.front();
      steps.pop_front();
      return step(*rec);
    });
  }
  ~Script() { SetDialogHandler(nullptr); }
};

// Fixture from the field helpers that provides the view, the box recorder, Open, Area and
// MakeField.
struct AreaSetting : testing::FieldView {};

TEST_F(AreaSetting, OrderedChecksSelectTheirEdit) {
  Open();  // 1,000 x 700 dots at 200 dpi: 127 by 89 mm
  const char* heights = "最小および最大文字枠高さに正しい値を設定してください。";
  const char* widths = "最小および最大文字枠幅に正しい値を設定してください。";
  const char* positive = "正の整数を入力してください。";
  // Each row has exactly one wrong value: below 1 (0.5, 0), beyond the page (100 mm high on an 89
  // mm page, 200 mm wide on a 127 mm page), minimum above maximum, or text that is not a plain
  // decimal; the message and the selected edit name that value.
  struct Case {
    const char *min_w, *max_w, *min_h, *max_h;
    const char* message;
    uint32_t select;
  } cases[] = {
      {"3", "10", "0.5", "10", heights, IDC_MINH},
      {"3", "10", "4", "100", heights, IDC_MAXH},
      {"3", "10", "5", "4", heights, IDC_MINH},
      {"0", "10", "4", "10", widths, IDC_MINW},
      {"3", "200", "4", "10", widths, IDC_MAXW},
      {"9", "8", "4", "10", widths, IDC_MINW},
      {"1.2.3", "10", "4", "10", positive, IDC_MINW},
      {"3", "10", "4", ".", positive, IDC_MAXH},
      {"3", "", "4", "10", positive, IDC_MAXW},
  };
  for (const Case& c : cases) {
    // A new Script for each case whose single step answers Partial, so the dialog reopened after
    // the refusal gets Cancel.
    Script<AREASET_REC> script;
    script.steps.push_back([&](AREASET_REC& r) {
      r.m_nSizeMode = 0;
      r.m_strMinW = c.min_w;
      r.m_strMaxW = c.max_w;
      r.m_strMinH = c.min_h;
      r.m_strMaxH = c.max_h;
      return IDPARTIAL;
    });
    // Clearing the boxes and the partial flag gives every case the same starting state.
    boxes.boxes.clear();
    view->m_bPartialExtract = 0;
    view->RunAreaSetting();
    ASSERT_EQ(boxes.boxes.size(), 1u) << c.min_w << " " << c.max_w << " " << c.min_h << " " << c.max_h;
    EXPECT_EQ(boxes.boxes[0].text, c.message);
    EXPECT_EQ(boxes.boxes[0].type, MB_OK | MB_ICONSTOP);
    // The first showing selects nothing (0); the reopened one selects the edit that the check
    // rejected.
    EXPECT_EQ(script.selected, (std::vector<uint32_t>{0, c.select}));
    EXPECT_EQ(view->m_bPartialExtract, 0u) << "the second showing was cancelled";
  }
}

TEST_F(AreaSetting, PartialExtractionAsksNothingAndDisabledEditsBecomeOne) {
  Open();
  // A field already exists, yet a partial extraction asks nothing about deleting it.
  MakeField(FT_HANK, {Area(100, 100, 200, 160)});
  Script<AREASET_REC> script;
  // Size mode 1 disables the edits, so their empty and malformed texts are not checked, and every
  // size limit becomes 1.0.
  script.steps.push_back([](AREASET_REC& r) {
    r.m_nSizeMode = 1;
    r.m_strMinW = r.m_strMaxW = "";
    r.m_strMinH = "abc";
    r.m_strMaxH = "1.2.3";
    return IDPARTIAL;
  });
  ASSERT_EQ(view->DoCommand(ID_FORM_AREASET), 1);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(view->m_bPartialExtract, 1u);
  EXPECT_EQ(view->m_FieldList.size(), 1u);
  EXPECT_EQ(view->m_AutoFrame.whMin, 1.0);
  EXPECT_EQ(view->m_AutoFrame.whMax, 1.0);
  EXPECT_EQ(view->m_AutoFrame.htMin, 1.0);
  EXPECT_EQ(view->m_AutoFrame.htMax, 1.0);
  EXPECT_EQ(view->m_AutoFrame.setSize, 1u);
  EXPECT_EQ(host.panes.back().second, "抽出範囲を指定してください．抽出を開始するときはﾘﾀｰﾝｷｰを押してください．");
  // Escape ends it.
  view->AddFrame(0, "", 0, 0, 0, 10, 10, 100, 100, FL_EXTRACT, 0, 0, 0);
  // 27 is the ASCII Escape character.
  view->OnChar(27);
  EXPECT_EQ(view->m_bPartialExtract, 0u);
  EXPECT_TRUE(view->m_ExtractList.empty());
}

TEST_F(AreaSetting, WholeExtractionAsksUnlessOnlyPositioningAreasExist) {
  const char* question =
      "読取り領域、ﾌｨｰﾙﾄﾞのいずれかが定義されています。\nこれらの情報は削除されますが、領域設定を開始してよろしいですか?";
  struct Case {
    const char* what;
    std::function<void(AreaSetting&)> setup;
    bool asks;
  } cases[] = {
      {"nothing defined", [](AreaSetting&) {}, false},
      {"a free area", [](AreaSetting& t) { t.Area(100, 100, 200, 160); }, true},
      {"a field", [](AreaSetting& t) { t.MakeField(FT_HANK, {t.Area(100, 100, 200, 160)}); }, true},
  };
  for (const Case& c : cases) {
    boxes.boxes.clear();
    Open();
    c.setup(*this);
    // The area count from before the run shows whether answering No deleted anything.
    const size_t areas = view->m_ReadAreaList.size();
    Script<AREASET_REC> script;
    // The dialog answers OK for whole extraction, and the box recorder answers IDNO to the
    // deletion question.
    script.steps.push_back([](AREASET_REC&) { return IDOK; });
    boxes.boxes.clear();
    boxes.answer = IDNO;
    view->RunAreaSetting();
    if (c.asks) {
      ASSERT_FALSE(boxes.boxes.empty()) << c.what;
      EXPECT_EQ(boxes.boxes[0].text, question) << c.what;
      EXPECT_EQ(view->m_ReadAreaList.size(), areas) << c.what << ": No deletes nothing";
    } else {
      // A blank page: no frame, and the extraction's failure message.
      for (const auto& b : boxes.boxes) EXPECT_NE(b.text, question) << c.what;
    }
    // The default answer is restored for the next case.
    boxes.answer = IDOK;
  }
}

TEST_F(AreaSetting, CharacterDetailChecks) {
  Open();
  struct Case {
    int join;
    const char* gap;
    bool refused;
    double stored;
  } cases[] = {{0, "abc", false, 0.0}, {1, "1.5", false, 1.5}, {1, "-1", true, 0.0}, {1, "500", true, 0.0}};
  for (const Case& c : cases) {
    // Reset before every case, so a value left unstored shows as 0.
    view->m_AutoFrame.cnctWidth = 0.0;
    Script<CHARFRAME_REC> script;
    script.steps.push_back([&](CHARFRAME_REC& r) {
      r.m_bJoin = c.join;
      r.m_strGap = c.gap;
      return IDOK;
    });
    boxes.boxes.clear();
    view->OpenCharFrameDetails();
    EXPECT_EQ(boxes.boxes.size(), c.refused ? 1u : 0u) << c.gap;
    if (c.refused) {
      // A refusal reopens the dialog with the gap edit selected; the script has no second step, so
      // that showing is cancelled and cnctWidth stays 0.
      EXPECT_EQ(script.selected, (std::vector<uint32_t>{0, IDC_CHARGAP})) << c.gap;
    }
    EXPECT_EQ(view->m_AutoFrame.cnctWidth, c.stored) << c.gap;
  }
}

TEST_F(AreaSetting, MarkDetailDirectionAndRange) {
  MARKFRAME_REC rec;
  rec.m_bJoin = 1;
  rec.m_nDirection = 0;
  rec.m_dGapMaxH = 127.5;
  rec.m_dGapMaxV = 300.0;
  rec.m_strGap = "200";
  // A valid gap returns 0; switching to direction 1 clamps 200 to the horizontal maximum 127.5,
  // which is written back as "127".
  EXPECT_EQ(SetMarkDirection(rec, 1), 0u);
  EXPECT_EQ(rec.m_strGap, "127");
  EXPECT_EQ(rec.m_nDirection, 1);
  rec.m_strGap = "1.2.3";
  // A malformed gap returns the gap edit's id and shows the positive-integer message through the
  // fixture's box recorder.
  EXPECT_EQ(SetMarkDirection(rec, 0), IDC_MARKGAP);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "正の整数を入力してください。");
  boxes.boxes.clear();

  // A 210 x 20 mm page: 30 mm is accepted horizontally, refused vertically.
  Open(1654, 158);
  // Direction 1 accepts 30 mm within the 210 mm span; direction 0 refuses it against the 20 mm
  // span and leaves markWh at 0.
  for (uint32_t direction : {1u, 0u}) {
    view->m_AutoFrame.markWh = 0.0;
    Script<MARKFRAME_REC> script;
    script.steps.push_back([&](MARKFRAME_REC& r) {
      r.m_bJoin = 1;
      r.m_nDirection = static_cast<int>(direction);
      r.m_strGap = "30";
      return IDOK;
    });
    boxes.boxes.clear();
    view->OpenMarkFrameDetails();
    if (direction == 1) {
      EXPECT_TRUE(boxes.boxes.empty());
      EXPECT_EQ(view->m_AutoFrame.markWh, 30.0);
    } else {
      ASSERT_EQ(boxes.boxes.size(), 1u);
      EXPECT_EQ(boxes.boxes[0].text, "ﾏｰｸ枠間の隙間に正しい値を設定してください。");
      EXPECT_EQ(view->m_AutoFrame.markWh, 0.0);
    }
  }
}

// ParseDecimal accepts digits with at most one point; it refuses a second point, a lone point,
// empty text, a sign and an exponent.
TEST(DecimalText, OneNumberOfDigitsAndPoints) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {{"12", true, 12.0}, {"1.5", true, 1.5}, {"0", true, 0.0}, {"1.2.3", false, 0},
               {".", false, 0},    {"", false, 0},     {"-1", false, 0}, {"1e3", false, 0}};
  for (const Case& c : cases) {
    // A sentinel value, so a success that did not write v would show up in the comparison.
    double v = -7;
    EXPECT_EQ(ParseDecimal(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

}  // namespace
}  // namespace sheetwright
