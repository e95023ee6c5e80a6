// The field property sheet on the offscreen platform.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <fstream>

#include "Sheetwright/Commands.h"
#include "Sheetwright/SheetwrightView.h"
#include "Sheetwright/dialogs.h"
#include "Sheetwright/tests/box_recorder.h"
#include "Sheetwright/tests/fields_helpers.h"
#include "Sheetwright/tests/matcher_helpers.h"
#include "Sheetwright/tests/qt_helpers.h"
#include "Sheetwright/widgets/FieldPropDlg.h"
#include "Sheetwright/widgets/FormInfoDlg.h"
#include "platform/text.h"
#include "testkit/imagefiles.h"
#include "testkit/sandbox.h"

namespace sheetwright {
namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// Sends one key press and one key release per QChar, with Qt::Key_unknown and the character as the
// event text, so the widget's own input handling, including any length limit or filter, sees the
// typing (setText bypasses it). A character outside the BMP, such as the emoji in
// TextLimitsCountShiftJisBytes, is two UTF-16 code units and so arrives as two events, one per
// surrogate.
void type(QWidget* w, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
  }
}

// Keeps the tab labels in tab order, so comparing with an expected vector checks labels, order and
// count at once.
std::vector<QString> tab_texts(const CFieldPropDlg& dlg) {
  std::vector<QString> out;
  for (int i = 0; i < dlg.Tabs()->count(); ++i) out.push_back(dlg.Tabs()->tabText(i));
  return out;
}

// The view over the committed fixture of one field of each kind.
struct SheetView : ::testing::Test {
  QApplication& qt = testing::qt();
  testkit::Sandbox sb;
  // The sandbox is declared before this member and so is constructed first; dir needs it to exist.
  std::string dir = sb.make_dir("forms");
  BoxRecorder boxes;
  ViewHost host;
  CSheetwrightApp app;
  // Members are destroyed in reverse order, so the view goes before the app, host, recorder and
  // sandbox it was built over.
  std::unique_ptr<CSheetwrightView> view;
  void SetUp() override {
    // ASSERT_NO_FATAL_FAILURE stops SetUp when an ASSERT inside the helper fails, since that
    // ASSERT only returns from the helper.
    ASSERT_NO_FATAL_FAILURE(testing::OpenOverBlankPage(app, host, view, dir, "props",
                                                       std::string(SHEETWRIGHT_TEST_DATA) + "/props.lyt"));
    // Opening the fixture must not have shown any message box.
    ASSERT_TRUE(boxes.boxes.empty());
  }
  // Resets the handler so one that captured a test's locals is not used after that test ends.
  void TearDown() override { SetDialogHandler(nullptr); }
  // The field frame at this place of the fixture (0 the digits field, 2
  // the three-rectangle field, 11 the first image field).
  CFrameRec* FieldAt(size_t n) {
    // There is no bounds check, so n must be below the size of m_FieldList.
    auto it = view->m_FieldList.begin();
    std::advance(it, n);
    return it->get();
  }
  // Deselects every field and reading area, so each case starts from its own selection only.
  void Clear() {
    for (auto& f : view->m_FieldList) f->m_bSelected = 0;
    for (auto& a : view->m_ReadAreaList) a->m_bSelected = 0;
  }
};

TEST_F(SheetView, OffersThePagesOfTheSelection) {
  struct Case {
    const char* what;
    std::function<void(SheetView&)> select;
    std::vector<QString> tabs;
  };
  const Case cases[] = {
      {"a handwritten ANKS field", [](SheetView& t) { t.FieldAt(0)->m_bSelected = 1; },
       {u("一般"), u("拡張"), u("ｵﾌﾟｼｮﾝ")}},
      {"one of its reading frames",
       [](SheetView& t) {
         // Selects only the first reading area whose m_nUsedBy equals field 2's number; the break
         // stops after that one.
         const uint32_t no = t.FieldAt(2)->m_nNo;
         for (auto& a : t.view->m_ReadAreaList)
           if (a->m_nUsedBy == no) {
             a->m_bSelected = 1;
             break;
           }
       },
       {u("一般")}},
      {"an image field", [](SheetView& t) { t.FieldAt(11)->m_bSelected = 1; }, {u("一般"), u("ｵﾌﾟｼｮﾝ")}},
  };
  // Dialog requests are answered by real Qt modals, which the queued lambda below then inspects.
  SetDialogHandler(QtDialogHandler(nullptr));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    c.select(*this);
    bool seen = false;
    // The zero-delay timer runs once ShowFieldProperties has entered the dialog's modal loop, when
    // the sheet is the active modal widget. A failed ASSERT here only leaves the lambda, so a
    // missing dialog is caught by the check of seen below.
    QTimer::singleShot(0, [&] {
      auto* dlg = dynamic_cast<CFieldPropDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      seen = true;
      EXPECT_EQ(dlg->windowTitle(), u("ﾌｨｰﾙﾄﾞ情報"));
      EXPECT_EQ(tab_texts(*dlg), c.tabs);
      auto* buttons = dlg->findChild<QDialogButtonBox*>();
      ASSERT_NE(buttons, nullptr);
      EXPECT_EQ(buttons->buttons().size(), 3) << "OK, cancel and help; no apply";
      EXPECT_TRUE(dlg->HelpButton()->isVisible());
      // Rejecting ends the modal loop so that ShowFieldProperties returns.
      dlg->reject();
    });
    view->ShowFieldProperties();
    EXPECT_TRUE(seen);
  }
  // None of the three selections may produce a message box.
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(SheetView, MixedKindsAndPrintedJapaneseShowNoSheet) {
  int shown = 0;
  // The comma operator counts the request and then answers IDCANCEL, so shown stays 0 only if no
  // dialog at all was requested.
  SetDialogHandler([&](const DialogRequest&) { return ++shown, IDCANCEL; });
  FieldAt(0)->m_bSelected = 1;
  FieldAt(9)->m_bSelected = 1;  // a mark field
  view->ShowFieldProperties();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(plat::sjis_to_utf8(boxes.boxes[0].text),
            "ﾌｨｰﾙﾄﾞを複数選択するときは、同じﾀｲﾌﾟのﾌｨｰﾙﾄﾞを選択してください。");
  Clear();
  FieldAt(13)->m_bSelected = 1;  // printed Japanese
  view->ShowFieldProperties();
  // Because the count is still 1, the printed Japanese selection added no box, and shown proves
  // that it opened no sheet either.
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(shown, 0);
}

// OK pressed in the Qt sheet over a refused value: the apply reports it and
// the sheet comes back on the page of the control to fix, with that control
// focused and its whole text selected.
TEST_F(SheetView, OkOverARefusedValueBringsTheSheetBackAtTheControl) {
  struct Case {
    const char* what;
    int tab;         // where the operator types
    uint32_t box;    // the box turned on first
    uint32_t edit;   // the text typed into
    const char* text;
    int back_tab;
    const char* message;  // the box shown; null for the certification library's
  };
  const Case cases[] = {
      {"hiragana in the limit text", 0, IDC_CATLIMIT, IDC_HAND_LIMIT, "1あ", 0,
       "字種限定に無効な文字が指示されています。"},
      {"a sentence the certification library refuses", 1, IDC_DATACHECK, IDC_HAND_SENTENCE, "LEN(数字欄", 1,
       nullptr},
  };
  SetDialogHandler(QtDialogHandler(nullptr));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.boxes.clear();
    Clear();
    FieldAt(0)->m_bSelected = 1;
    // The model text before the attempt, compared at the end to show that the refused apply
    // changed nothing.
    const std::string before = view->m_Head.head_Make_TextBytes(0);
    int shown = 0;
    // The lambda runs for each showing of the sheet with n counting the showings. On the first it
    // types and presses OK; on the second it checks where the sheet came back, then rejects.
    auto answer = testing::answer_modals<CFieldPropDlg>([&](CFieldPropDlg& dlg, int n) {
      shown = n;
      if (n == 1) {
        dlg.Tabs()->setCurrentIndex(c.tab);
        qobject_cast<QCheckBox*>(dlg.Control(c.tab, c.box))->click();
        auto* e = qobject_cast<QLineEdit*>(dlg.Control(c.tab, c.edit));
        ASSERT_NE(e, nullptr);
        // The edit is cleared and then typed into through key events, so the edit's input limits
        // apply as they would for an operator.
        e->clear();
        type(e, u(c.text));
        dlg.findChild<QPushButton*>("ok")->click();
        return;
      }
      EXPECT_EQ(dlg.Tabs()->currentIndex(), c.back_tab);
      auto* e = qobject_cast<QLineEdit*>(dlg.Control(c.back_tab, c.edit));
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(dlg.focusWidget(), e);
      EXPECT_EQ(e->text(), u(c.text));
      EXPECT_EQ(e->selectedText(), u(c.text));
      dlg.reject();
    });
    view->DoCommand(ID_FIELD_INFO);
    // Resetting ends the answering before the next case, because the lambda holds references to
    // this iteration's c and shown.
    answer.reset();
    EXPECT_EQ(shown, 2);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    // The second case gives no text, so only the count of boxes is checked for it.
    if (c.message) {
      EXPECT_EQ(plat::sjis_to_utf8(boxes.boxes[0].text), c.message);
    }
    EXPECT_EQ(view->m_Head.head_Make_TextBytes(0), before);
  }
}

// A sheet record with no view behind it. Each test builds a CFieldPropDlg directly over it.
struct Sheet : ::testing::Test {
  QApplication& qt = testing::qt();
  BoxRecorder boxes;
  CFieldPropSheet sheet;
};

TEST_F(Sheet, ABadNumberKeepsThePageAndAClickShowsNoMessage) {
  sheet.SetKindPages(kPropHandAnk, 0);
  CFieldPropDlg dlg(sheet);
  dlg.show();
  QApplication::setActiveWindow(&dlg);
  QApplication::processEvents();
  auto* cols = qobject_cast<QLineEdit*>(dlg.Control(0, IDC_HAND_COLS));
  ASSERT_NE(cols, nullptr);
  // setText skips typed-input handling, so the edit holds text that is not a number.
  cols->setText("abc");
  auto* num = qobject_cast<QCheckBox*>(dlg.Control(0, IDC_HAND_NUM));
  // The box click changes the record at once (m_nNum becomes 1) and, as the next checks show,
  // raises no message even though the column text is bad.
  num->click();
  EXPECT_EQ(num->checkState(), Qt::Checked);
  EXPECT_EQ(sheet.m_HandPage1.m_nNum, 1);
  EXPECT_TRUE(boxes.boxes.empty());
  // Changing page is refused while the text is bad: one stop box is shown, the page stays 0 and
  // the bad text is focused with all of it selected.
  dlg.Tabs()->setCurrentIndex(1);
  QApplication::processEvents();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(plat::sjis_to_utf8(boxes.boxes[0].text), "正の整数を入力してください。");
  EXPECT_EQ(boxes.boxes[0].type, MB_OK | MB_ICONSTOP);
  EXPECT_EQ(dlg.Tabs()->currentIndex(), 0);
  EXPECT_TRUE(cols->hasFocus());
  EXPECT_EQ(cols->selectedText(), "abc");
  // With a number the page may be left, and the record takes it.
  cols->setText("12");
  dlg.Tabs()->setCurrentIndex(2);
  EXPECT_EQ(dlg.Tabs()->currentIndex(), 2);
  EXPECT_EQ(sheet.m_HandPage1.m_nCols, 12u);
  EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(Sheet, AFailedApplyBringsBackTheControlToFix) {
  struct Case {
    int32_t focus, select;
    bool focused;
  };
  // In the first case the focus id is 0 and the select id names the sentence, which is then
  // focused with its text selected. In the second case there is a focus id but no select id, and
  // the sentence is not focused.
  for (const Case& c : {Case{0, IDC_HAND_SENTENCE, true}, Case{1407, 0, false}}) {
    // The sheet is made fresh for each case so that values from the previous one do not carry
    // over.
    sheet = CFieldPropSheet();
    sheet.SetKindPages(kPropHandAnk, 0);
    sheet.m_HandPage3.m_bDataCheck = 1;
    sheet.m_HandPage3.m_strDataCheck = "A=1";
    sheet.m_nPage = 1;
    sheet.m_nFocusId = c.focus;
    sheet.m_nSelectId = c.select;
    CFieldPropDlg dlg(sheet);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    QApplication::processEvents();
    EXPECT_EQ(dlg.Tabs()->currentIndex(), 1);
    auto* sentence = qobject_cast<QLineEdit*>(dlg.Control(1, IDC_HAND_SENTENCE));
    ASSERT_NE(sentence, nullptr);
    EXPECT_EQ(sentence->hasFocus(), c.focused);
    EXPECT_EQ(sentence->selectedText(), c.focused ? "A=1" : "");
    // Showing the sheet resets both ids to 0.
    EXPECT_EQ(sheet.m_nFocusId, 0);
    EXPECT_EQ(sheet.m_nSelectId, 0);
  }
}

TEST_F(Sheet, TheSecondShowingOpensWhereTheFirstWasLeft) {
  sheet.SetKindPages(kPropImage, 0);
  QPoint moved;
  {
    CFieldPropDlg dlg(sheet);
    dlg.show();
    QApplication::processEvents();
    dlg.move(dlg.x() + 37, dlg.y() + 23);
    QApplication::processEvents();
    moved = dlg.pos();
    dlg.reject();
  }
  EXPECT_EQ(sheet.m_bFirstShow, 0);
  CFieldPropDlg again(sheet);
  again.show();
  QApplication::processEvents();
  EXPECT_EQ(again.pos(), moved);
}

// Worked limits: 17 kanji are typed and 16 are kept, at two bytes each giving 32 bytes. For
// half-width katakana, 33 are typed and 32 kept, at one byte each, so the same 32-byte limit
// applies.
TEST_F(Sheet, TextLimitsCountShiftJisBytes) {
  sheet.SetKindPages(kPropHandAnk, 0);
  CFieldPropDlg dlg(sheet);
  dlg.show();
  QApplication::processEvents();
  auto* name = qobject_cast<QLineEdit*>(dlg.Control(0, IDC_HAND_NAME));
  type(name, u("売上伝票売上伝票売上伝票売上伝票売"));
  EXPECT_EQ(name->text(), u("売上伝票売上伝票売上伝票売上伝票"));
  name->clear();
  type(name, QString(33, QChar(0xFF76)));  // half-width katakana
  EXPECT_EQ(name->text(), QString(32, QChar(0xFF76)));
  name->clear();
  type(name, u("A😀B"));
  // Both surrogate events of the emoji are dropped, leaving only A and B.
  EXPECT_EQ(name->text(), "AB") << "a character without a Shift-JIS form";
  // The limit text holds 256 bytes once its box is on.
  auto* limit = qobject_cast<QLineEdit*>(dlg.Control(0, IDC_HAND_LIMIT));
  // The edit is enabled directly instead of through its box, and keeps 256 of the 257 one-byte
  // characters typed.
  limit->setEnabled(true);
  type(limit, QString(257, '1'));
  EXPECT_EQ(limit->text().size(), 256);

  CFieldPropSheet marks;
  marks.SetKindPages(kPropMark, kModeReading);
  CFieldPropDlg mark(marks);
  mark.show();
  QApplication::processEvents();
  auto* out = qobject_cast<QLineEdit*>(mark.Control(0, IDC_MARK_OUTCHAR));
  type(out, "XYZ");
  // A mark sheet's output character edit keeps two of the three typed characters.
  EXPECT_EQ(out->text(), "XY");
}

TEST_F(Sheet, JapaneseLabelsAreDrawnAsGlyphs) {
  sheet.SetKindPages(kPropHandAnk, 0);
  CFieldPropDlg hand(sheet);
  hand.show();
  QApplication::processEvents();
  CFieldPropSheet jpn_sheet;
  jpn_sheet.SetKindPages(kPropHandJpn, 0);
  CFieldPropDlg jpn(jpn_sheet);
  jpn.show();
  QApplication::processEvents();
  // The grabbed page is only saved to the output path; no check reads the file.
  hand.Page(0)->grab().save(QString::fromStdString(testing::out_path("fieldprop-hand-general.png")));
  auto* kind = qobject_cast<QLabel*>(hand.Control(0, IDC_PAGE_KIND));
  auto* name = qobject_cast<QLabel*>(hand.Control(0, IDC_LBL_NAME));
  ASSERT_NE(kind, nullptr);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(kind->text(), u("手書きANKS"));
  EXPECT_EQ(name->text(), u("ﾌｨｰﾙﾄﾞ名(&F):"));
  const QImage a = kind->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage b = name->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // More than five rows with ink show that the label was drawn with glyphs.
  EXPECT_GT(testing::ink_rows(a), 5);
  EXPECT_GT(testing::ink_rows(b), 5);
  // The kind's area differs between the handwritten ANKS and Japanese pages.
  const QImage c = jpn.Control(0, IDC_PAGE_KIND)->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Only the overlapping top-left region is compared, because the two grabs may differ in size.
  const int w = std::min(a.width(), c.width()), h = std::min(a.height(), c.height());
  EXPECT_NE(a.copy(0, 0, w, h), c.copy(0, 0, w, h));
}

}  // namespace
}  // namespace sheetwright
