// MarkEdit reached by name, offscreen: its property table and ranges, the
// indexed properties, the layout figures, persistence, and clicks over a
// real RRMan moving the CHECKED flags of its result text.
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QMetaObject>
#include <QWidget>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "OCX/RRLIB/RcgResult.h"
#include "RCGCOMM/rcgcomm.h"
#include "RCGCOMM/tests/ctlform.h"
#include "RCGCOMM/tests/ctlresult.h"
#include "platform/msgbox.h"
#include "testkit/reviewpage.h"
#include "testkit/sandbox.h"
#include <QLineEdit>

namespace {

using ctltest::app;
using ctltest::create;
using ctltest::Form;
using ctltest::hr;

// Each test gets a fresh MarkEdit at (10, 10), 200 × 60, on the fixture's form; it has no field
// until a test binds one.
class MarkEditTest : public ctltest::ControlTest {
 protected:
  void SetUp() override {
    mark_ = Make(ctl::CLSID_MarkEdit, QRect(10, 10, 200, 60));
    ASSERT_NE(mark_, nullptr);
  }
  QWidget* mark_ = nullptr;
};

TEST_F(MarkEditTest, PropertyTableAndRanges) {
  struct Default {
    const char* name;
    QVariant value;
  };
  const Default defaults[] = {
      {"Appearance", 1},           {"BorderStyle", 1},       {"ForeColor", 0u},      {"BackColor", 0xFFFFFFu},
      {"RejectBackColor", 0xFFu},  {"LogicalBackColor", 0xFFFF00u}, {"Columns", 0},  {"ListCount", 0},
      {"SelCount", 0},             {"FormatName", QString("")},     {"FieldName", QString("")},
      {"RRManID", QString("")},    {"FieldImage", 1},       {"MultiSelect", 1},
  };
  // Values are compared as strings, so the unsigned colour defaults match whatever numeric type
  // the property returns; RejectBackColor 0xFF is the table's 0x0000FF.
  for (const Default& d : defaults) EXPECT_EQ(mark_->property(d.name).toString(), d.value.toString()) << d.name;
  struct Put {
    const char* name;
    QVariant value;
    int hr;
    QVariant after;
  };
  // Each refused put leaves the previous value: Columns stays 0 for -1 and for 137, and
  // MultiSelect stays 1 for 3. The read-only counts give a set-not-supported error, and 136 and 2
  // are the largest values accepted.
  const Put puts[] = {
      {"Columns", -1, ctl::CTL_E_INVALIDPROPERTYVALUE, 0},
      {"Columns", 137, ctl::CTL_E_INVALIDPROPERTYVALUE, 0},
      {"MultiSelect", 3, ctl::CTL_E_INVALIDPROPERTYVALUE, 1},
      {"ListCount", 3, ctl::CTL_E_SETNOTSUPPORTED, 0},
      {"SelCount", 1, ctl::CTL_E_SETNOTSUPPORTED, 0},
      {"Columns", 136, 0, 136},
      {"MultiSelect", 2, 0, 2},
  };
  for (const Put& p : puts) {
    mark_->setProperty(p.name, p.value);
    EXPECT_EQ(hr(), p.hr) << p.name;
    EXPECT_EQ(mark_->property(p.name).toString(), p.after.toString()) << p.name;
  }
  // Once user_mode is on, Columns can no longer be set.
  form_->user_mode = true;
  mark_->setProperty("Columns", 2);
  EXPECT_EQ(hr(), ctl::CTL_E_SETNOTSUPPORTEDATRUNTIME);
  // Without a list: List answers "" with S_FALSE, Selected is out of range.
  QString text = "x";
  int h = -1;
  ASSERT_TRUE(QMetaObject::invokeMethod(mark_, "List", Qt::DirectConnection, Q_RETURN_ARG(int, h),
                                        Q_ARG(short, 0), Q_ARG(QString&, text)));
  EXPECT_EQ(h, ctl::S_FALSE);
  EXPECT_EQ(text, "");
  short result = -1;
  // Without a field, LogicalCheck fails with E_FAIL and still writes 2049 to its result.
  ASSERT_TRUE(QMetaObject::invokeMethod(mark_, "LogicalCheck", Qt::DirectConnection, Q_RETURN_ARG(int, h),
                                        Q_ARG(short&, result)));
  EXPECT_EQ(h, ctl::E_FAIL);
  EXPECT_EQ(result, 2049);
}

TEST_F(MarkEditTest, LayoutFigures) {
  form_->show();
  struct Case {
    short columns;
    int list_x, list_width, control_width;
  };
  const Case cases[] = {{3, 10, 91, 101}, {4, 10, 88, 98}};
  for (const Case& c : cases) {
    // Columns is refused at run time, so it is set with user_mode off, and user_mode is switched
    // back on before the resize.
    form_->user_mode = false;
    mark_->setProperty("Columns", c.columns);
    form_->user_mode = true;
    // The control sets its own width from the layout: asked for 100, it ends at 101 for three
    // columns and 98 for four, the figures logic_test derives.
    mark_->setGeometry(0, 0, 100, 40);
    QApplication::processEvents();
    QWidget* list = mark_->findChild<QWidget*>("list");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->x(), c.list_x) << c.columns;
    EXPECT_EQ(list->width(), c.list_width) << c.columns;
    EXPECT_EQ(mark_->width(), c.control_width) << c.columns;
  }
}

// Saves Columns 4, MultiSelect 0 and FieldName, then loads every prefix of the saved stream into
// fresh controls.
TEST_F(MarkEditTest, PersistenceRoundTripAndCutStreams) {
  mark_->setProperty("Columns", 4);
  mark_->setProperty("MultiSelect", 0);
  mark_->setProperty("FieldName", "CHECK");
  QByteArray saved;
  ctltest::save(mark_, saved);
  // n runs from 0 to the full size, so the empty stream and every cut-off prefix must fail to
  // load, and only the whole stream succeeds.
  for (int n = 0; n <= saved.size(); ++n) {
    QWidget* other = create(ctl::CLSID_MarkEdit, form_.get());
    const int h = ctltest::load(other, saved.left(n));
    if (n < saved.size()) {
      EXPECT_NE(h, 0) << n;
    } else {
      EXPECT_EQ(h, 0);
      QByteArray again;
      ctltest::save(other, again);
      EXPECT_EQ(again.mid(12).toHex(), saved.mid(12).toHex());  // the extent follows the layout
      // MultiSelect 0 rather than the default 1 shows the saved value was read back.
      EXPECT_EQ(other->property("MultiSelect").toInt(), 0);
    }
    delete other;
  }
}


TEST_F(MarkEditTest, ColumnsAreCheckedByThePageAndByTheControl) {
  std::vector<std::string> boxes;
  // Captures each message box's text and answers OK, so the page's error path runs without a
  // dialog; the previous handler is put back at the end.
  plat::MessageBoxHandler previous = plat::SetMessageBoxHandler([&](const plat::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return plat::IDOK;
  });
  CtlPropertyPage* raw = nullptr;
  // This is the same page identifier that markfix.cpp serves from kMarkEditPage.
  ASSERT_EQ(CtlCreatePropertyPage("{BD790151-94D3-11D2-85D3-00A0C9847CF1}", &raw), 0);
  std::unique_ptr<CtlPropertyPage> page(raw);
  QWidget* w = page->Widget();
  page->SetObjects({mark_});
  // The Columns field is found by its page item number, 212.
  auto* columns = w->findChild<QLineEdit*>("212");
  ASSERT_NE(columns, nullptr);
  EXPECT_EQ(columns->text(), "0");
  std::string invalid;
  // The expected box text, converted to the Shift-JIS form in which the handler receives it.
  ASSERT_TRUE(ctl::ctl_sjis(QString::fromUtf8(u8"ﾌﾟﾛﾊﾟﾃｨの値が不正です。"), invalid));
  // -1 fails the page's own test, which puts the control's value back;
  // 137 passes it and is refused by the control.
  const std::pair<const char*, const char*> cases[] = {{"-1", "0"}, {"137", "137"}};
  for (const auto& [typed, after] : cases) {
    boxes.clear();
    columns->setText(typed);
    // Both cases fail the Apply and show one invalid-value box, and Columns keeps 0.
    EXPECT_EQ(page->Apply(), ctl::E_FAIL) << typed;
    EXPECT_EQ(boxes, std::vector<std::string>{invalid}) << typed;
    EXPECT_EQ(mark_->property("Columns").toInt(), 0);
    EXPECT_EQ(columns->text(), after);
  }
  columns->setText("5");
  // 5 is inside the range and is applied to the control.
  EXPECT_EQ(page->Apply(), 0);
  EXPECT_EQ(mark_->property("Columns").toInt(), 5);
  plat::SetMessageBoxHandler(previous);
}

// Binds the control to a real RRMan page: either the generated page's CHECK field or the text a
// subclass gives is loaded, and FieldName selects it.
class MarkEditPageTest : public MarkEditTest {
 protected:
  // The mark field's text in place of the generated page's ("" keeps it).
  virtual std::string mark_field() { return ""; }
  virtual short multi_select() { return 0; }
  void SetUp() override {
    MarkEditTest::SetUp();
    page_ = testkit::review::make_page();
    if (const std::string f = mark_field(); !f.empty()) {
      const size_t a = page_.result.find("<FIELD NAME=\"CHECK\"");
      // 9 is the length of "</FIELD>\n", so the replacement covers the closing tag and its
      // newline.
      const size_t b = page_.result.find("</FIELD>\n", a) + 9;
      page_.result.replace(a, b - a, f);
    }
    page_.result = ctltest::as_rrman_writes(page_.result);
    rrman_ = ctltest::make_rrman(form_.get());
    ASSERT_NE(rrman_, nullptr);
    ASSERT_EQ(ctltest::set_page(rrman_, page_), 0);
    // RRManID and MultiSelect go in while user_mode is still off; FieldName comes last, after the
    // RRMan holds the page.
    mark_->setProperty("RRManID", "P");
    mark_->setProperty("MultiSelect", multi_select());
    form_->user_mode = true;
    mark_->setProperty("FieldName", "CHECK");
    form_->show();
    QApplication::processEvents();
  }
  std::string recog_data() { return ctltest::recog_data(rrman_); }
  testkit::review::Page page_;
  QWidget* rrman_ = nullptr;
};

TEST_F(MarkEditPageTest, ASingleListMovesTheCheck) {
  // The default page's CHECK field has two marks, one of them checked.
  EXPECT_EQ(mark_->property("ListCount").toInt(), 2);
  EXPECT_EQ(mark_->property("SelCount").toInt(), 1);
  QString text;
  int h = -1;
  ASSERT_TRUE(QMetaObject::invokeMethod(mark_, "List", Qt::DirectConnection, Q_RETURN_ARG(int, h),
                                        Q_ARG(short, 1), Q_ARG(QString&, text)));
  EXPECT_EQ(h, 0);
  EXPECT_EQ(text, QString::fromUtf8(u8"２"));
  short value = -1;
  ASSERT_TRUE(QMetaObject::invokeMethod(mark_, "Selected", Qt::DirectConnection, Q_RETURN_ARG(int, h),
                                        Q_ARG(short, 2), Q_ARG(short&, value)));
  // Index 2 is past the two marks.
  EXPECT_EQ(h, ctl::CTL_E_INVALIDPROPERTYARRAYINDEX);

  // Records each Change event the click fires.
  QSignalSpy spy(mark_, SIGNAL(Change(short)));
  QWidget* list = mark_->findChild<QWidget*>("list");
  ASSERT_NE(list, nullptr);
  // Items are the font's height plus 2 pixels tall, below a 2-pixel top offset, so this y is the
  // middle of item 1.
  const int item_height = QFontMetrics(mark_->property("Font").value<QFont>()).height() + 2;
  QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, QPoint(20, 2 + item_height + item_height / 2));
  // Moving the check fires two changes in mark order: 0 unchecked, then 1 checked.
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy.at(0).at(0).toInt(), 0);
  EXPECT_EQ(spy.at(1).at(0).toInt(), 1);
  const std::string data = recog_data();
  // In the result text, the first mark's text now ends without CHECKED and the second mark's ends
  // with it.
  EXPECT_NE(data.find("\"\x82\x50\"</MARK>"), std::string::npos);
  EXPECT_NE(data.find("\"\x82\x51\" CHECKED</MARK>"), std::string::npos);
  EXPECT_EQ(mark_->property("SelCount").toInt(), 1);
  QImage shot = mark_->grab().toImage();
  shot.save(QString(CTL_PNG_DIR "/markedit-single.png"));
  EXPECT_EQ(shot.pixelColor(4, 4), QColor(Qt::white));  // the strip: no mark is rejected
}

// Five marks: "1" REJECT, "2" OK checked, "3" OK, "4" REJECT checked, "5" OK,
// in a field whose status is exactly REJECT.
class FiveMarksTest : public MarkEditPageTest {
 protected:
  // Marks start at x = 404 + 50i inside a field running from 400 to 700; the field status is
  // REJECT, and so are marks 1 and 4.
  std::string mark_field() override {
    std::string t = "<FIELD NAME=\"CHECK\" SEQ=3 TYPE=MARK MARK_TYPE=CHECK MARK_COUNT=5 STATUS=REJECT L=400 R=700 U=100 D=140>\n";
    const char* rows[5][2] = {{"REJECT", ""}, {"OK", " CHECKED"}, {"OK", ""}, {"REJECT", " CHECKED"}, {"OK", ""}};
    for (int i = 0; i < 5; ++i) {
      t += "<MARK L=" + std::to_string(404 + 50 * i) + " R=" + std::to_string(440 + 50 * i) +
           " U=104 D=136 STATUS=" + rows[i][0] + " CODE=S_JIS>\"" + std::to_string(i + 1) + "\"" + rows[i][1] +
           "</MARK>\n";
    }
    return t + "</FIELD>\n";
  }
  // Read by the base SetUp; subclasses change mode_ before that SetUp runs.
  short multi_select() override { return mode_; }
  short mode_ = 1;
  // The middle of item i, using the same height and offset as ASingleListMovesTheCheck.
  QPoint item(int i) {
    const int h = QFontMetrics(mark_->property("Font").value<QFont>()).height() + 2;
    return QPoint(20, 2 + h * i + h / 2);
  }
  QWidget* list() { return mark_->findChild<QWidget*>("list"); }
  // Reads each mark through the Selected method: 1 means checked, and anything else counts as
  // unchecked.
  std::string checks() {
    std::string s;
    for (short i = 0; i < 5; ++i) {
      short v = -1;
      int h = -1;
      QMetaObject::invokeMethod(mark_, "Selected", Qt::DirectConnection, Q_RETURN_ARG(int, h), Q_ARG(short, i),
                                Q_ARG(short&, v));
      s += v == 1 ? '1' : '0';
    }
    return s;
  }
};

TEST_F(FiveMarksTest, AMultipleListTogglesAndTheStripFollowsTheStatus) {
  QImage before = mark_->grab().toImage();
  // RejectBackColor 0xFF paints as pure red, so the colour's low byte is red.
  EXPECT_EQ(before.pixelColor(4, 4), QColor(0xFF, 0, 0));  // RejectBackColor
  QTest::mouseClick(list(), Qt::LeftButton, Qt::NoModifier, item(0));  // 1 checked: its REJECT goes
  QTest::mouseClick(list(), Qt::LeftButton, Qt::NoModifier, item(1));  // 2 unchecked
  EXPECT_EQ(checks(), "10010");
  EXPECT_EQ(mark_->grab().toImage().pixelColor(4, 4), QColor(0xFF, 0, 0));  // 4 is still rejected
  QTest::mouseClick(list(), Qt::LeftButton, Qt::NoModifier, item(3));  // 4 unchecked: none rejected now
  QTest::mouseClick(list(), Qt::LeftButton, Qt::NoModifier, item(3));  // and checked again
  // Unchecking and then rechecking mark 4 leaves the same checks as before, but it has cleared
  // that mark's REJECT.
  EXPECT_EQ(checks(), "10010");
  QImage after = mark_->grab().toImage();
  after.save(QString(CTL_PNG_DIR "/markedit-five.png"));
  EXPECT_EQ(after.pixelColor(4, 4), QColor(Qt::white));  // BackColor
  const std::string data = recog_data();
  EXPECT_NE(data.find("STATUS=REJECT"), std::string::npos);  // the ZIP field keeps its own
  EXPECT_EQ(data.find("MARK_COUNT=5 STATUS=REJECT"), std::string::npos);
}

class FiveMarksExtendedTest : public FiveMarksTest {
 protected:
  void SetUp() override {
    // Set before the base SetUp, which reads multi_select() to choose extended mode.
    mode_ = 2;
    FiveMarksTest::SetUp();
  }
};

TEST_F(FiveMarksExtendedTest, ShiftExtendsTheSelection) {
  QTest::mouseClick(list(), Qt::LeftButton, Qt::NoModifier, item(1));
  // A plain click in extended mode leaves only mark 2 checked, so mark 4 loses its check.
  EXPECT_EQ(checks(), "01000");
  QTest::mouseClick(list(), Qt::LeftButton, Qt::ShiftModifier, item(3));
  EXPECT_EQ(checks(), "01110");
  // Enter from the caret item walks to the next rejected mark... none after 4.
  QSignalSpy spy(mark_, SIGNAL(KeyDown(short, short)));
  QTest::keyClick(list(), Qt::Key_Return);
  // Return still reaches the control's KeyDown event, exactly once.
  EXPECT_EQ(spy.count(), 1);
}

}  // namespace

