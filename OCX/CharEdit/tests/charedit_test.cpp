// CharEdit reached by name, offscreen: its property table with the
// container's protocol, persistence against hand-laid bytes, cut streams,
// the logical check, and keystrokes sent with QTest to a control over a
// real RRMan, whose result text must equal a copy edited directly.
#include <memory>
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QImage>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTabWidget>
#include <QWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "OCX/RRLIB/RcgResult.h"
#include "RCGCOMM/rcgcomm.h"
#include "RCGCOMM/tests/ctlform.h"
#include "RCGCOMM/tests/ctlresult.h"
#include "platform/console.h"
#include "platform/msgbox.h"
#include "testkit/reviewpage.h"
#include "testkit/sandbox.h"
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

using ctltest::app;
using ctltest::create;
using ctltest::Form;
using ctltest::hr;
using ctltest::load;
using ctltest::save;

class CharEditTest : public ctltest::ControlTest {
 protected:
  void SetUp() override {
    edit_ = Make(ctl::CLSID_CharEdit, QRect(10, 10, 300, 40));
    ASSERT_NE(edit_, nullptr);
  }
  QWidget* edit_ = nullptr;
};

TEST_F(CharEditTest, PropertyTableByName) {
  struct Default {
    const char* name;
    QVariant value;
  };
  const Default defaults[] = {
      {"Appearance", 1},      {"BorderStyle", 1},        {"ForeColor", 0u},          {"BackColor", 0xFFFFFFu},
      {"Text", QString("")},  {"Alignment", 0},          {"RejectForeColor", 0xFFu}, {"LogicalBackColor", 0xFFFF00u},
      {"IMEMode", 0},         {"Locked", 1},             {"FieldName", QString("")}, {"FormatName", QString("")},
      {"FieldImage", 1},      {"Candidate", 1},          {"RRManID", QString("")},
  };
  for (const Default& d : defaults) {
    EXPECT_EQ(edit_->property(d.name).toString(), d.value.toString()) << d.name;
    EXPECT_EQ(hr(), 0);
  }
  const QFont font = edit_->property("Font").value<QFont>();
  EXPECT_EQ(font.family(), "FixedSys");
  EXPECT_EQ(font.pointSize(), 14);

  struct Put {
    const char* name;
    QVariant value;
    int hr;
    QVariant after;
  };
  const Put puts[] = {
      {"IMEMode", 9, ctl::CTL_E_INVALIDPROPERTYVALUE, 0},
      {"Alignment", 3, ctl::CTL_E_INVALIDPROPERTYVALUE, 0},
      {"Locked", 2, ctl::CTL_E_INVALIDPROPERTYVALUE, 1},
      {"BackColor", 0x01000000u, ctl::CTL_E_INVALIDPROPERTYVALUE, 0xFFFFFFu},
      {"FieldName", QString::fromUtf8(u8"\U0001F600"), ctl::CTL_E_INVALIDPROPERTYVALUE, QString("")},
      {"IMEMode", 8, 0, 8},
      {"Alignment", 2, 0, 2},
  };
  for (const Put& p : puts) {
    edit_->setProperty(p.name, p.value);
    EXPECT_EQ(hr(), p.hr) << p.name;
    if (p.hr != 0) {
      EXPECT_EQ(ctl::ctl_qstring(ctl::ctl_last_call().description), QString::fromUtf8(u8"ﾌﾟﾛﾊﾟﾃｨの値が不正です。"));
      EXPECT_EQ(ctl::ctl_last_call().source, "CCharEdit");
    }
    EXPECT_EQ(edit_->property(p.name).toString(), p.after.toString()) << p.name;
  }
}

TEST_F(CharEditTest, DesignTimePropertiesAreRefusedAtRunTime) {
  form_->user_mode = true;
  const char* names[] = {"Alignment", "Appearance", "BorderStyle", "FieldImage"};
  for (const char* n : names) {
    const QVariant before = edit_->property(n);
    edit_->setProperty(n, 0);
    EXPECT_EQ(hr(), ctl::CTL_E_SETNOTSUPPORTEDATRUNTIME) << n;
    EXPECT_EQ(ctl::ctl_qstring(ctl::ctl_last_call().description), QString::fromUtf8(u8"実行時には値を設定できません。"));
    EXPECT_EQ(edit_->property(n), before) << n;
  }
  for (const char* n : {"FormatName", "RRManID"}) {
    edit_->setProperty(n, QString("X"));
    EXPECT_EQ(hr(), ctl::CTL_E_SETNOTSUPPORTEDATRUNTIME) << n;
    EXPECT_EQ(edit_->property(n).toString(), "") << n;
  }
  EXPECT_TRUE(form_->calls.empty());
}

TEST_F(CharEditTest, PutsAskTheContainerThenAnnounce) {
  edit_->setProperty("Candidate", 0);
  edit_->setProperty("RejectForeColor", 0x00FF00u);
  const std::vector<std::string> expected = {"request 9", "changed 9", "request 2", "changed 2"};
  EXPECT_EQ(form_->calls, expected);
  form_->calls.clear();
  form_->refuse = true;
  edit_->setProperty("Candidate", 1);
  EXPECT_EQ(hr(), 0);
  EXPECT_EQ(edit_->property("Candidate").toInt(), 1);  // stored, not announced
  EXPECT_EQ(form_->calls, std::vector<std::string>{"request 9"});
}

// The stream of the default property set, laid out by hand.
QByteArray default_stream(int cx, int cy) {
  QByteArray b;
  auto u16 = [&](uint16_t v) { b.append(static_cast<char>(v & 0xFF)).append(static_cast<char>(v >> 8)); };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto i2 = [&](int16_t v) {
    u16(2);
    u16(static_cast<uint16_t>(v));
  };
  auto color = [&](uint32_t v) {
    u16(19);
    u32(v);
  };
  auto text = [&](const std::u16string& t) {
    u16(8);
    u32(static_cast<uint32_t>(t.size() * 2 + 2));
    for (char16_t c : t) u16(c);
    u16(0);
  };
  u32(0x0202);
  u32(static_cast<uint32_t>(cx));
  u32(static_cast<uint32_t>(cy));
  i2(1);           // Appearance
  i2(1);           // BorderStyle
  color(0);        // ForeColor
  color(0xFFFFFF); // BackColor
  u16(9);          // Font
  u32(18);
  for (char16_t c : std::u16string(u"FixedSys")) u16(c);
  u16(0);
  const int64_t size = 140000;
  for (int i = 0; i < 8; ++i) b.append(static_cast<char>((size >> (8 * i)) & 0xFF));
  u16(400);
  u16(128);
  b.append('\0').append('\0').append('\0');
  text(u"");       // Text
  i2(0);           // Alignment
  color(0xFF);     // RejectForeColor
  color(0xFFFF00); // LogicalBackColor
  i2(0);           // IMEMode
  i2(1);           // Locked
  text(u"");       // FieldName
  text(u"");       // FormatName
  i2(1);           // FieldImage
  i2(1);           // Candidate
  text(u"");       // RRManID
  return b;
}

TEST_F(CharEditTest, PersistenceBytesRoundTripAndCutStreams) {
  QByteArray saved;
  ASSERT_EQ(save(edit_, saved), 0);
  EXPECT_EQ(saved.toHex(), default_stream(300, 40).toHex());

  edit_->setProperty("Appearance", 0);
  edit_->setProperty("ForeColor", 0x123456u);
  edit_->setProperty("IMEMode", 5);
  edit_->setProperty("FieldName", QString::fromUtf8(u8"氏名"));
  edit_->setProperty("RRManID", QString("P"));
  QByteArray custom;
  ASSERT_EQ(save(edit_, custom), 0);
  QWidget* other = create(ctl::CLSID_CharEdit, form_.get());
  other->setGeometry(0, 0, 300, 40);
  ASSERT_EQ(load(other, custom), 0);
  QByteArray again;
  ASSERT_EQ(save(other, again), 0);
  EXPECT_EQ(again.toHex(), custom.toHex());

  // Cut at every length: a failure, and what was read stays.
  for (int n = 0; n < custom.size(); ++n) {
    QWidget* cut = create(ctl::CLSID_CharEdit, form_.get());
    EXPECT_NE(load(cut, custom.left(n)), 0) << n;
    EXPECT_EQ(cut->property("Appearance").toInt(), n >= 12 + 4 ? 0 : 1) << n;
    delete cut;
  }
  delete other;
}


// The trace console's lines and the message boxes while it lives.
struct Recorder {
  Recorder() {
    plat::console_set_sink([this](const std::string& t) { console += t; });
    opened = plat::console_attach();
    previous = plat::SetMessageBoxHandler([this](const plat::MessageBoxRequest& r) {
      boxes.push_back({r.caption, r.text});
      return plat::IDOK;
    });
  }
  ~Recorder() {
    plat::SetMessageBoxHandler(previous);
    if (opened) plat::console_detach();
    plat::console_set_sink(nullptr);
  }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  bool opened = false;
  std::string console;
  std::vector<std::pair<std::string, std::string>> boxes;  // caption, text (Shift-JIS)
  plat::MessageBoxHandler previous;
};

std::unique_ptr<CtlPropertyPage> char_page() {
  CtlPropertyPage* page = nullptr;
  EXPECT_EQ(CtlCreatePropertyPage("{015A0C92-5247-11D2-85D3-00A0C9847CF1}", &page), 0);
  return std::unique_ptr<CtlPropertyPage>(page);
}

std::string sjis(const char* utf8) {  // a UTF-8 literal as Shift-JIS
  std::string out;
  EXPECT_TRUE(ctl::ctl_sjis(QString::fromUtf8(utf8), out));
  return out;
}

TEST_F(CharEditTest, PageOverTwoControlsLeavesDifferingNames) {
  QWidget* other = create(ctl::CLSID_CharEdit, form_.get());
  edit_->setProperty("FieldName", "A");
  other->setProperty("FieldName", "B");
  edit_->setProperty("IMEMode", 4);
  other->setProperty("IMEMode", 4);
  std::unique_ptr<CtlPropertyPage> page = char_page();
  ASSERT_NE(page, nullptr);
  QWidget* w = page->Widget();
  page->SetObjects({edit_, other});
  auto* name = w->findChild<QLineEdit*>("201");
  auto* ime = w->findChild<QComboBox*>("216");
  ASSERT_NE(name, nullptr);
  ASSERT_NE(ime, nullptr);
  EXPECT_EQ(name->text(), "");
  EXPECT_EQ(ime->currentIndex(), 4);
  // The list holds the value names in value order.
  const char* names[] = {"0 - なし", "1 - ｵﾝ", "2 - ｵﾌ", "3 - ｵﾌ固定", "4 - 全角ひらがな",
                         "5 - 全角ｶﾀｶﾅ", "6 - 半角ｶﾀｶﾅ", "7 - 全角英数", "8 - 半角英数"};
  ASSERT_EQ(ime->count(), 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(ime->itemText(i), QString::fromUtf8(names[i]));
  ime->setCurrentIndex(7);
  EXPECT_EQ(page->Apply(), 0);
  EXPECT_EQ(edit_->property("FieldName").toString(), "A");
  EXPECT_EQ(other->property("FieldName").toString(), "B");
  EXPECT_EQ(other->property("IMEMode").toInt(), 7);
  page.reset();
  delete other;
}

TEST_F(CharEditTest, PageShowsTheControlsRefusalAndHelp) {
  Recorder rec;
  std::unique_ptr<CtlPropertyPage> page = char_page();
  QWidget* w = page->Widget();
  page->SetObjects({edit_});
  form_->user_mode = true;
  w->findChild<QComboBox*>("203")->setCurrentIndex(1);
  EXPECT_EQ(page->Apply(), ctl::E_FAIL);
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(rec.boxes[0].first, sjis("ﾌﾟﾛﾊﾟﾃｨｴﾗｰ"));
  EXPECT_EQ(rec.boxes[0].second, sjis("実行時には値を設定できません。"));
  EXPECT_EQ(edit_->property("Alignment").toInt(), 0);

  struct Help {
    QWidget* target;
    const char* line;
  };
  const Help helps[] = {{w->findChild<QComboBox*>("216"), "help: topic 322\n"},
                        {w->findChild<QLabel*>("label0"), "help: topic 315\n"}};
  for (const Help& h : helps) {
    ASSERT_NE(h.target, nullptr);
    rec.console.clear();
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(h.target, &f1);
    EXPECT_EQ(rec.console, h.line);
  }
  rec.console.clear();
  page->Help();
  EXPECT_EQ(rec.console, "help: topic 315\n");
}

// A form at run time with an RRMan holding the generated page and a
// CharEdit on one of its fields.
class CharEditPageTest : public CharEditTest {
 protected:
  void SetUp() override {
    CharEditTest::SetUp();
    page_ = testkit::review::make_page(layout());
    page_.result = ctltest::as_rrman_writes(page_.result);
    rrman_ = ctltest::make_rrman(form_.get());
    ASSERT_NE(rrman_, nullptr);
    ASSERT_EQ(ctltest::set_page(rrman_, page_), 0);
    edit_->setProperty("RRManID", "P");
    form_->user_mode = true;
    edit_->setProperty("FieldName", "ZIP");
    form_->show();
    edit_->setFocus();
    QApplication::processEvents();
    short twin_line, twin_column;
    ASSERT_EQ(twin_.Analyze(page_.result.c_str(), &twin_line, &twin_column), 0);
  }
  virtual testkit::review::Layout layout() const { return testkit::review::Layout::Basic; }
  CRRField* twin_field(const char* name = "ZIP") { return twin_.m_pages.GetAt(0)->FindField(name); }
  std::string recog_data() {
    std::string text = ctltest::recog_data(rrman_);
    while (!text.empty() && text.back() == '\0') text.pop_back();  // the size counts the terminator
    return text;
  }
  std::string twin_text() {
    String s;
    EXPECT_EQ(twin_.WriteString(&s), 0);
    return std::string(s);
  }
  QWidget* box() {
    QWidget* b = edit_->findChild<QWidget*>("edit");
    EXPECT_NE(b, nullptr);
    return b;
  }
  testkit::review::Page page_;
  QWidget* rrman_ = nullptr;
  CRcgResult twin_;
};

TEST_F(CharEditPageTest, KeystrokesCommitThroughTheResultExactly) {
  EXPECT_EQ(edit_->property("Text").toString(), QString::fromUtf8(u8"１２３"));
  // "A" over the first digit (overwrite mode), then Insert and "b" at the
  // end, then Backspace.
  QTest::keyClick(box(), Qt::Key_Home);
  QTest::keyClicks(box(), "A");
  ASSERT_EQ(twin_field()->ChangeString(0, 1, "\x82\x60"), 0);
  EXPECT_EQ(recog_data(), twin_text());
  QTest::keyClick(box(), Qt::Key_Insert);
  QTest::keyClick(box(), Qt::Key_End);
  QTest::keyClicks(box(), "b");
  ASSERT_EQ(twin_field()->ChangeString(3, 0, "\x82\x82"), 0);
  EXPECT_EQ(recog_data(), twin_text());
  QTest::keyClick(box(), Qt::Key_Backspace);
  ASSERT_EQ(twin_field()->ChangeString(3, 1, nullptr), 0);
  EXPECT_EQ(recog_data(), twin_text());
  QTest::keyClick(box(), Qt::Key_Insert);  // back to overwrite for the other tests
  // Ctrl+Z three times gives the page's own text back.
  for (int i = 0; i < 3; ++i) QTest::keyClick(box(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(edit_->property("Text").toString(), QString::fromUtf8(u8"１２３"));
}

TEST_F(CharEditPageTest, LogicalCheckAndItsBackground) {
  short result = -1;
  int h = -1;
  ASSERT_TRUE(QMetaObject::invokeMethod(edit_, "LogicalCheck", Qt::DirectConnection, Q_RETURN_ARG(int, h),
                                        Q_ARG(short&, result)));
  EXPECT_EQ(h, 0);
  EXPECT_EQ(result, 2);  // LEN(ZIP)>5 fails
  QImage shot = box()->grab().toImage();
  shot.save(QString(CTL_PNG_DIR "/charedit-logerr.png"));
  EXPECT_EQ(shot.pixelColor(shot.width() - 6, shot.height() / 2), QColor(0, 0xFF, 0xFF));

  QWidget* lone = create(ctl::CLSID_CharEdit, form_.get());  // no field
  ASSERT_TRUE(QMetaObject::invokeMethod(lone, "LogicalCheck", Qt::DirectConnection, Q_RETURN_ARG(int, h),
                                        Q_ARG(short&, result)));
  EXPECT_EQ(h, ctl::E_FAIL);
  EXPECT_EQ(result, 1537);
}

TEST_F(CharEditPageTest, RejectedCharacterInItsColourAndTheCandidateMenu) {
  QTest::keyClick(box(), Qt::Key_End);
  QApplication::processEvents();
  QImage shot = box()->grab().toImage();
  shot.save(QString(CTL_PNG_DIR "/charedit-reject.png"));
  // Some pixel of the second character is pure red.
  bool red = false;
  for (int y = 0; y < shot.height() && !red; ++y) {
    for (int x = 0; x < shot.width() && !red; ++x) red = shot.pixelColor(x, y) == QColor(0xFF, 0, 0);
  }
  EXPECT_TRUE(red);

  // The menu of the second digit: its two candidates; choosing the second
  // makes it first.
  QTest::keyClick(box(), Qt::Key_Home);
  QTest::keyClick(box(), Qt::Key_Right);
  QContextMenuEvent menu_event(QContextMenuEvent::Keyboard, QPoint(1, 1), box()->mapToGlobal(QPoint(1, 1)));
  QApplication::sendEvent(box(), &menu_event);
  QMenu* menu = box()->findChild<QMenu*>("candidates");
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[1]->data().toInt(), 107);
  menu->actions()[1]->trigger();
  ASSERT_EQ(twin_field()->ChangeCandidate(1, 1), 0);
  EXPECT_EQ(recog_data(), twin_text());
  EXPECT_EQ(edit_->property("Text").toString(), QString::fromUtf8(u8"１７３"));
}


TEST_F(CharEditPageTest, PutTextKeepsTheFieldsOwnTextAsTheReference) {
  // One-byte characters are stored widened; the next keystroke edits the
  // character it was typed over.
  edit_->setProperty("Text", QString("AB1"));
  EXPECT_EQ(hr(), 0);
  ASSERT_EQ(twin_field()->ChangeString(0, 3, "AB1"), 0);
  EXPECT_EQ(edit_->property("Text").toString(), QString::fromUtf8(u8"ＡＢ１"));
  QTest::keyClick(box(), Qt::Key_Home);
  QTest::keyClick(box(), Qt::Key_Right);
  QTest::keyClicks(box(), "x");
  ASSERT_EQ(twin_field()->ChangeString(1, 1, "\x82\x98"), 0);
  EXPECT_EQ(recog_data(), twin_text());
  // A text code page 932 cannot hold is refused whole.
  edit_->setProperty("Text", QString::fromUtf8(u8"A\U0001F600"));
  EXPECT_EQ(hr(), static_cast<int>(0x800A0005u));
  EXPECT_EQ(recog_data(), twin_text());
}

TEST_F(CharEditPageTest, InputMethodCommitsTypeTheirCharacters) {
  QTest::keyClick(box(), Qt::Key_End);
  auto commit = [&](const char8_t* utf8) {
    QInputMethodEvent e;
    e.setCommitString(QString::fromUtf8(reinterpret_cast<const char*>(utf8)));
    QApplication::sendEvent(box(), &e);
  };
  commit(u8"漢");
  ASSERT_EQ(twin_field()->ChangeString(3, 0, "\x8A\xBF"), 0);
  EXPECT_EQ(recog_data(), twin_text());
  // A character outside code page 932 is skipped, the others typed.
  commit(u8"a\U0001F600b");
  ASSERT_EQ(twin_field()->ChangeString(4, 0, "\x82\x81"), 0);
  ASSERT_EQ(twin_field()->ChangeString(5, 0, "\x82\x82"), 0);
  EXPECT_EQ(recog_data(), twin_text());
  // A composition in progress changes nothing.
  QInputMethodEvent preedit(QString::fromUtf8(u8"かん"), {});
  QApplication::sendEvent(box(), &preedit);
  EXPECT_EQ(recog_data(), twin_text());
}

// The columns in which two grabs of the box differ.
int differing_columns(const QImage& a, const QImage& b) {
  int n = 0;
  for (int x = 0; x < a.width(); ++x) {
    for (int y = 0; y < a.height(); ++y) {
      if (a.pixel(x, y) != b.pixel(x, y)) {
        ++n;
        break;
      }
    }
  }
  return n;
}

TEST_F(CharEditPageTest, CaretShapeFollowsTheOverwriteMode) {
  const int average = QFontMetrics(edit_->property("Font").value<QFont>()).averageCharWidth();
  struct Case {
    bool insert;
    int width;
    const char* png;
  };
  const Case cases[] = {{false, 2 * average, "charedit-caret-overwrite.png"}, {true, 2, "charedit-caret-insert.png"}};
  for (const Case& c : cases) {
    if (c.insert) QTest::keyClick(box(), Qt::Key_Insert);
    QTest::keyClick(box(), Qt::Key_Home);
    ASSERT_TRUE(box()->hasFocus());
    const QImage focused = box()->grab().toImage();
    focused.save(QString(CTL_PNG_DIR "/") + c.png);
    box()->clearFocus();
    const QImage plain = box()->grab().toImage();
    EXPECT_EQ(differing_columns(focused, plain), c.width) << c.png;
    box()->setFocus();
    if (c.insert) QTest::keyClick(box(), Qt::Key_Insert);
  }
}

// The bounding box of the pixels of `colour` in `img`; empty when none.
QRect colour_box(const QImage& img, QRgb colour) {
  QRect box;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      if (img.pixel(x, y) == colour) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

QImage view_shot(QWidget* view, const char* png) {
  QImage img = qobject_cast<QAbstractScrollArea*>(view)->viewport()->grab().toImage().convertToFormat(
      QImage::Format_RGB32);
  img.save(QString(CTL_PNG_DIR "/") + png);
  return img;
}

TEST_F(CharEditPageTest, ViewsFrameTheCaretsCharacterAndThePopupFollowsTheFocus) {
  // A page view at 100 %, a field view of ZIP and a popup view, made at
  // design time on the same RRMan. The form is not at the screen's corner,
  // so the popup's place shows whether the editor's screen rectangle was
  // brought into the form's coordinates.
  box()->clearFocus();
  form_->move(300, 200);
  form_->resize(640, 480);
  form_->user_mode = false;
  struct View {
    int attr;
    QRect place;
    QWidget* w;
  };
  View views[] = {{0, QRect(0, 100, 600, 300), nullptr}, {1, QRect(320, 10, 300, 80), nullptr},
                  {2, QRect(0, 0, 10, 10), nullptr}};
  for (View& v : views) {
    v.w = create(ctl::CLSID_ImgView, form_.get());
    v.w->setGeometry(v.place);
    v.w->setProperty("RRManID", "P");
    v.w->setProperty("ImageAttr", v.attr);
    v.w->setProperty("PaintZoom", 100);
    if (v.attr == 1) v.w->setProperty("FieldName", "ZIP");
    if (v.attr != 2) v.w->show();
  }
  form_->user_mode = true;
  for (View& v : views) {
    // Connected after the page was set: Update shows it.
    qobject_cast<IRRClient*>(v.w)->Connect();
    qobject_cast<IRRClient*>(v.w)->Update();
  }
  QWidget* popup = views[2].w;
  popup->hide();

  // The caret before ZIP's second character, the rejected one.
  ASSERT_NE(form_->mapToGlobal(QPoint(0, 0)), QPoint(0, 0));
  edit_->setFocus();
  QTest::keyClick(box(), Qt::Key_Home);
  QTest::keyClick(box(), Qt::Key_Right);
  QApplication::processEvents();
  ASSERT_TRUE(box()->hasFocus());

  // The page view frames that character's box (170, 204)-(230, 256) in
  // CharColor (0x0000FF, red); the page's top-left is the view's.
  const QImage page = view_shot(views[0].w, "charedit-cursor-page.png");
  const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
  const QRect on_page = colour_box(page, red);
  ASSERT_FALSE(on_page.isEmpty());
  EXPECT_EQ(on_page.topLeft(), QPoint(170, 204));
  EXPECT_NEAR(on_page.right(), 230, 2);
  EXPECT_NEAR(on_page.bottom(), 256, 2);
  // The field view shows ZIP framed in FieldColor and the same character
  // in CharColor, at the same place relative to the field's frame.
  const QImage field = view_shot(views[1].w, "charedit-cursor-field.png");
  const QRect frame = colour_box(field, blue), cursor = colour_box(field, red);
  ASSERT_FALSE(frame.isEmpty());
  ASSERT_FALSE(cursor.isEmpty());
  const double scale = static_cast<double>(frame.width() - 1) / (300 - 100);
  EXPECT_NEAR(cursor.left(), frame.left() + (170 - 100) * scale, 2.0);
  EXPECT_NEAR(cursor.right(), frame.left() + (230 - 100) * scale, 2.0);

  // The popup lies beside the editor at (10, 10, 300 x 40): the field is 61
  // pixels high at 100 %, no room above the editor, so it goes below it.
  EXPECT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->geometry(), QRect(10, 50, 300, 61));
  // An editor lower on the form gets its popup above it.
  box()->clearFocus();
  EXPECT_FALSE(popup->isVisible());
  edit_->move(10, 300);
  edit_->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->geometry(), QRect(10, 239, 300, 61));
  popup->grab().save(QString(CTL_PNG_DIR "/charedit-popup.png"));
  // Leaving the editor hides the popup and takes the frame off the page.
  box()->clearFocus();
  QApplication::processEvents();
  EXPECT_FALSE(popup->isVisible());
  EXPECT_TRUE(colour_box(view_shot(views[0].w, "charedit-cursor-none.png"), red).isEmpty());
  for (View& v : views) delete v.w;
}

// The same form over the extended page: a character with 12 candidates,
// one whose only candidate is the full-width space, a field at its length
// limit.
class CharEditLongPageTest : public CharEditPageTest {
 protected:
  testkit::review::Layout layout() const override { return testkit::review::Layout::Extended; }
  QMenu* open_menu() {
    QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(1, 1), box()->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(box(), &e);
    QMenu* menu = box()->findChild<QMenu*>("candidates");
    return menu != nullptr && menu->isVisible() ? menu : nullptr;
  }
};

TEST_F(CharEditLongPageTest, CandidateMenusOfTheGeneratedFields) {
  edit_->setProperty("FieldName", "KANA");
  QTest::keyClick(box(), Qt::Key_Home);
  QMenu* menu = open_menu();
  ASSERT_NE(menu, nullptr);
  // Ten of the twelve, drawn as glyphs: every item has dark pixels.
  ASSERT_EQ(menu->actions().size(), 10);
  const QImage shot = menu->grab().toImage();
  shot.save(QString(CTL_PNG_DIR "/charedit-menu-12.png"));
  for (QAction* a : menu->actions()) {
    const QRect r = menu->actionGeometry(a);
    int dark = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) dark += qGray(shot.pixel(x, y)) < 96 ? 1 : 0;
    }
    EXPECT_GT(dark, 10) << a->data().toInt();
  }
  // Item 3 becomes the first candidate, fires Change once and leaves the
  // caret after the character.
  QSignalSpy changes(edit_, SIGNAL(Change()));
  menu->actions()[3]->trigger();
  menu->hide();
  EXPECT_EQ(changes.count(), 1);
  ASSERT_EQ(twin_field("KANA")->ChangeCandidate(0, 3), 0);
  EXPECT_EQ(recog_data(), twin_text());
  EXPECT_EQ(edit_->property("Text").toString(), QString::fromUtf8(u8"アいう"));
  QTest::keyClicks(box(), "x");  // overwrites the second character
  ASSERT_EQ(twin_field("KANA")->ChangeString(1, 1, "\x82\x98"), 0);
  EXPECT_EQ(recog_data(), twin_text());

  // The full-width space as the only candidate gives no menu.
  edit_->setProperty("FieldName", "BLANK");
  QTest::keyClick(box(), Qt::Key_Home);
  EXPECT_EQ(open_menu(), nullptr);
}

TEST_F(CharEditLongPageTest, AFieldAtItsLimitRefusesOneMoreCharacter) {
  edit_->setProperty("FieldName", "LONG");
  ASSERT_EQ(edit_->property("Text").toString().size(), 4000);
  const std::string before = recog_data();
  QTest::keyClick(box(), Qt::Key_Insert);
  QTest::keyClick(box(), Qt::Key_End);
  QTest::keyClicks(box(), "1");
  QTest::keyClick(box(), Qt::Key_Insert);
  EXPECT_EQ(edit_->property("Text").toString().size(), 4000);
  EXPECT_EQ(recog_data(), before);
  // Overwriting stays possible at the limit.
  QTest::keyClick(box(), Qt::Key_Home);
  QTest::keyClicks(box(), "1");
  ASSERT_EQ(twin_field("LONG")->ChangeString(0, 1, "\x82\x50"), 0);
  EXPECT_EQ(recog_data(), twin_text());
}

TEST_F(CharEditPageTest, IMEModeSwitchesTheInputMethodOfTheBox) {
  struct Case {
    short mode;
    bool enabled;
    bool latin;
  };
  const Case cases[] = {{2, false, false}, {3, false, false}, {7, true, true}, {8, true, true}, {4, true, false},
                        {1, true, false}};
  for (const Case& c : cases) {
    edit_->setProperty("IMEMode", c.mode);  // applied at once: the box has the focus
    EXPECT_EQ(box()->testAttribute(Qt::WA_InputMethodEnabled), c.enabled) << c.mode;
    EXPECT_EQ((box()->inputMethodHints() & Qt::ImhLatinOnly) != 0, c.latin) << c.mode;
    box()->clearFocus();
    box()->setFocus();  // the next focus restores what the last one left
    EXPECT_EQ(box()->testAttribute(Qt::WA_InputMethodEnabled), c.enabled) << c.mode;
  }
}

TEST_F(CharEditPageTest, LoadingAtRunTimeConnectsAndShowsTheField) {
  QByteArray saved;
  ASSERT_EQ(save(edit_, saved), 0);  // RRManID "P", FieldName "ZIP"
  QWidget* other = create(ctl::CLSID_CharEdit, form_.get());
  EXPECT_EQ(other->property("Text").toString(), "");
  ASSERT_EQ(load(other, saved), 0);
  EXPECT_EQ(other->property("Text").toString(), QString::fromUtf8(u8"１２３"));
  delete other;
}

TEST_F(CharEditPageTest, TakeFocusOverHiddenEditorsEndsItsCycle) {
  // The only field that needs attention has a hidden editor: the focus
  // comes back to it and the cycle stops there.
  edit_->hide();
  auto* priv = qobject_cast<ICharEditPrivate*>(edit_);
  ASSERT_NE(priv, nullptr);
  EXPECT_EQ(priv->TakeFocus(1), 0);
  EXPECT_EQ(priv->TakeFocus(1), 0);
}

TEST_F(CharEditPageTest, EnterHandsTheFocusToTheNextFieldThatNeedsAttention) {
  // A second editor on the first field, which is OK: Enter there hands the
  // focus on at once, to ZIP (REJECT), whose caret goes before its first
  // rejected character.
  form_->user_mode = false;
  QWidget* first = create(ctl::CLSID_CharEdit, form_.get());
  first->setGeometry(10, 60, 300, 40);
  first->setProperty("RRManID", "P");
  form_->user_mode = true;
  first->setProperty("FieldName", QString::fromUtf8(u8"氏名"));
  first->show();
  first->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(first->findChild<QWidget*>("edit")->hasFocus());
  QTest::keyClick(first->findChild<QWidget*>("edit"), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_TRUE(box()->hasFocus());
  // Enter on ZIP's rejected character: no later rejected one, so on to the
  // next field with REJECT or LOGERR (none after ZIP but the mark field,
  // which is OK): the focus stays among the fields, nothing breaks.
  QTest::keyClick(box(), Qt::Key_Return);
  delete first;
}

// Every control's property pages, opened and closed alone (the dialog made
// and never placed in a window) and in a frame over the control: each
// dialog goes with its page or its frame, exactly once. The sanitizer
// build's leak check covers what the pointers below cannot see.
class ControlPagesTest : public ctltest::ControlTest {};

TEST_F(ControlPagesTest, EachPageOpensAndClosesAloneAndInAFrame) {
  const char* const pages[] = {
      "{F918DE42-4777-11D2-8A8F-0000E20DBE64}",  // RRMan
      "{CF937834-5761-11D2-9235-0000E20D1B17}",  // ImgView
      "{015A0C92-5247-11D2-85D3-00A0C9847CF1}",  // CharEdit
      "{BD790151-94D3-11D2-85D3-00A0C9847CF1}",  // MarkEdit
      "{094E86A3-5E4A-11D2-8AA4-0000E20DBE64}",  // CharRecog
  };
  ctltest::app();
  for (const char* clsid : pages) {
    CtlPropertyPage* page = nullptr;
    ASSERT_EQ(CtlCreatePropertyPage(clsid, &page), 0) << clsid;
    QPointer<QWidget> dialog = page->Widget();
    ASSERT_FALSE(dialog.isNull()) << clsid;
    EXPECT_EQ(dialog->parent(), nullptr) << clsid;
    delete page;
    EXPECT_TRUE(dialog.isNull()) << clsid << ": a dialog no window took goes with its page";
  }

  const char* const controls[] = {ctl::CLSID_RRMan, ctl::CLSID_ImgView, ctl::CLSID_CharEdit, ctl::CLSID_MarkEdit,
                                  ctl::CLSID_CharRecog};
  for (const char* clsid : controls) {
    QWidget* control = Make(clsid, QRect(0, 0, 200, 40));
    ASSERT_NE(control, nullptr) << clsid;
    std::unique_ptr<QDialog> frame(CtlOpenPropertyFrame(nullptr, {control}));
    ASSERT_NE(frame, nullptr) << clsid;
    auto* tabs = frame->findChild<QTabWidget*>("tabs");
    ASSERT_NE(tabs, nullptr) << clsid;
    ASSERT_GT(tabs->count(), 0) << clsid;
    std::vector<QPointer<QWidget>> dialogs;
    for (int i = 0; i < tabs->count(); ++i) dialogs.emplace_back(tabs->widget(i));
    frame.reset();
    for (const QPointer<QWidget>& d : dialogs) EXPECT_TRUE(d.isNull()) << clsid << ": the frame's tabs own the dialogs";
  }
}

}  // namespace

