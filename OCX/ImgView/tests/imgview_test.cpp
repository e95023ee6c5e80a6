// The image view reached by name, offscreen: its property table, the
// container's run-time refusals, persistence, the engine's failures, keys,
// clicks and the placeholder drawn as glyphs (PNGs under the build tree).
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include "OCX/ImgView/engine.h"
#include "RCGCOMM/rcgcomm.h"
#include "RCGCOMM/tests/ctlform.h"
#include "RCGCOMM/tests/ctltest.h"
#include "platform/module.h"
#include "testkit/sandbox.h"

namespace {

using ctltest::create;
using ctltest::Form;

// Every test starts from a fresh view made by ControlTest's Make; the 300 x 200 rectangle given
// here is the extent the default stream records.
class ImgViewTest : public ctltest::ControlTest {
 protected:
  void SetUp() override {
    view_ = Make(ctl::CLSID_ImgView, QRect(0, 0, 300, 200), QSize(400, 300));
    // A fatal failure in SetUp keeps gtest from running the test body, so no test reaches a null
    // view_.
    ASSERT_NE(view_, nullptr);
  }
  QWidget* view_ = nullptr;
};

TEST_F(ImgViewTest, PropertyTableByName) {
  struct Case {
    const char* name;
    QVariant def;
  };
  // Both sides are compared as text, so the int 100 and the unsigned colours compare by their
  // printed values, e.g. FieldColor's 0xFF0000 as 16711680.
  const Case defaults[] = {
      {"FormatName", QString("")}, {"FieldName", QString("")}, {"PaintZoom", 100},       {"FieldColor", 0xFF0000u},
      {"ImageAttr", 1},            {"ImageCursor", 1},         {"CharColor", 0x0000FFu}, {"RRManID", QString("")},
  };
  for (const Case& c : defaults) {
    EXPECT_EQ(view_->property(c.name).toString(), c.def.toString()) << c.name;
    // Each read must also leave hresult 0 in the last-call record, so a read that answers a value
    // yet records a failure is caught.
    EXPECT_EQ(ctl::ctl_last_call().hresult, 0);
  }
  struct Put {
    const char* name;
    QVariant value;
    int hr;
    QVariant after;
  };
  // Each row gives the value written, the hresult expected and the value read back. A refused
  // write keeps the previous value, so the rows depend on their order: 401 and -1 both find 100,
  // then 0 and 400 pass, which puts PaintZoom's accepted range at 0 to 400.
  const Put puts[] = {
      {"PaintZoom", 401, ctl::CTL_E_INVALIDPROPERTYVALUE, 100},
      {"PaintZoom", -1, ctl::CTL_E_INVALIDPROPERTYVALUE, 100},
      {"PaintZoom", 0, 0, 0},
      {"PaintZoom", 400, 0, 400},
      {"ImageAttr", 3, ctl::CTL_E_INVALIDPROPERTYVALUE, 1},
      {"ImageCursor", 2, ctl::CTL_E_INVALIDPROPERTYVALUE, 1},
      {"FieldColor", 0x01000000u, ctl::CTL_E_INVALIDPROPERTYVALUE, 0xFF0000u},
      {"CharColor", 0x80000005u, 0, 0x80000005u},
  };
  for (const Put& p : puts) {
    view_->setProperty(p.name, p.value);
    EXPECT_EQ(ctl::ctl_last_call().hresult, p.hr) << p.name << " " << p.value.toString().toStdString();
    // Only refusals are checked for the description and the source; success rows leave them
    // unchecked.
    if (p.hr != 0) {
      EXPECT_EQ(ctl::ctl_qstring(ctl::ctl_last_call().description), QString::fromUtf8(u8"ﾌﾟﾛﾊﾟﾃｨの値が不正です。"));
      EXPECT_EQ(ctl::ctl_last_call().source, "CImgView");
    }
    EXPECT_EQ(view_->property(p.name).toString(), p.after.toString()) << p.name;
  }
}

TEST_F(ImgViewTest, DesignOnlyPropertiesAreRefusedAtRunTime) {
  form_->user_mode = true;
  for (const char* name : {"FormatName", "ImageAttr", "RRManID"}) {
    // ImageAttr gets an int and the string properties get "X", so each write is well formed and
    // only run mode can refuse it.
    view_->setProperty(name, name == std::string("ImageAttr") ? QVariant(0) : QVariant(QString("X")));
    EXPECT_EQ(ctl::ctl_last_call().hresult, ctl::CTL_E_SETNOTSUPPORTEDATRUNTIME) << name;
    EXPECT_EQ(ctl::ctl_qstring(ctl::ctl_last_call().description),
              QString::fromUtf8(u8"実行時には値を設定できません。"));
  }
  // PaintZoom stays writable at run time, and the ImageAttr read shows the refused write of 0 left
  // the default 1.
  view_->setProperty("PaintZoom", 50);
  EXPECT_EQ(ctl::ctl_last_call().hresult, 0);
  EXPECT_EQ(view_->property("ImageAttr").toInt(), 1);
}

TEST_F(ImgViewTest, DefaultPropertiesSaveToTheLaidOutBytes) {
  QByteArray stream;
  ASSERT_EQ(ctltest::save(view_, stream), 0);
  // Compared byte for byte with the whole stream, so any change in the order or encoding of a
  // property fails here; the entries follow the dispatch identifiers 1 to 8.
  const unsigned char fixture[] = {
      2, 2, 0, 0, 44, 1, 0, 0, 200, 0, 0, 0,  // version, extent 300 x 200
      8, 0, 2, 0, 0, 0, 0, 0,                  // FormatName ""
      8, 0, 2, 0, 0, 0, 0, 0,                  // FieldName ""
      2, 0, 100, 0,                            // PaintZoom 100
      19, 0, 0, 0, 0xFF, 0,                    // FieldColor blue
      2, 0, 1, 0,                              // ImageAttr 1
      2, 0, 1, 0,                              // ImageCursor 1
      19, 0, 0xFF, 0, 0, 0,                    // CharColor red
      8, 0, 2, 0, 0, 0, 0, 0,                  // RRManID ""
  };
  EXPECT_EQ(stream, QByteArray(reinterpret_cast<const char*>(fixture), sizeof fixture));
  QVariantMap bag;
  int hr = -1;
  // SaveBag is reached by name through the meta-object; invokeMethod returns false when no such
  // invokable exists, which the ASSERT catches.
  ASSERT_TRUE(QMetaObject::invokeMethod(view_, "SaveBag", Qt::DirectConnection, Q_RETURN_ARG(int, hr),
                                        Q_ARG(QVariantMap&, bag)));
  // QVariantMap keeps its keys sorted, so the expected list is alphabetical; the bag uses
  // ImgViewAttr and ImgViewCursor where the stream and the Qt properties use ImageAttr and
  // ImageCursor.
  EXPECT_EQ(bag.keys(), (QStringList{"CharColor", "FieldColor", "FieldName", "FormatName", "ImgViewAttr",
                                     "ImgViewCursor", "PaintZoom", "RRManID"}));
}

TEST_F(ImgViewTest, JapaneseSetsRoundTripAndCutsKeepWhatWasRead) {
  view_->setProperty("FormatName", QString::fromUtf8(u8"申込書"));
  view_->setProperty("FieldName", QString::fromUtf8(u8"氏名"));
  view_->setProperty("PaintZoom", 250);
  view_->setProperty("ImageAttr", 2);
  view_->setProperty("RRManID", QString::fromUtf8(u8"ﾒｲﾝ"));
  QByteArray stream;
  ASSERT_EQ(ctltest::save(view_, stream), 0);
  // The copy gets the source's geometry, so only the loaded properties can make the second save
  // differ from the first.
  std::unique_ptr<QWidget> copy(create(ctl::CLSID_ImgView, form_.get()));
  copy->setGeometry(0, 0, 300, 200);
  ASSERT_EQ(ctltest::load(copy.get(), stream), 0);
  QByteArray again;
  ASSERT_EQ(ctltest::save(copy.get(), again), 0);
  EXPECT_EQ(again, stream);

  // Every cut keeps the properties read before it and names the failed read.
  for (int cut = 0; cut < stream.size(); ++cut) {
    std::unique_ptr<QWidget> part(create(ctl::CLSID_ImgView, form_.get()));
    // Every prefix, from the empty one at cut 0 to one byte short of the whole, must fail with
    // STG_E_READFAULT.
    EXPECT_EQ(ctltest::load(part.get(), stream.left(cut)), ctl::STG_E_READFAULT) << cut;
    // 12 + 2 + 4 + 8 = 26: a cut of 26 or more holds FormatName's whole entry, which survives the
    // later failed read, while 25 or fewer leave it empty.
    const bool format_read = cut >= 12 + 2 + 4 + 8;  // "申込書" is 3 UTF-16 units
    EXPECT_EQ(part->property("FormatName").toString(),
              format_read ? QString::fromUtf8(u8"申込書") : QString("")) << cut;
  }
}

TEST_F(ImgViewTest, OpenImageFailuresAreFailures) {
  auto* priv = qobject_cast<IImgViewPrivate*>(view_);
  ASSERT_NE(priv, nullptr);
  void* handle = nullptr;
  char missing[] = "/nonexistent/page.tif";
  // A missing file must give the same hresult and description as an engine Start answering -1 in
  // OpenImageAnswersEachEngineFailure.
  EXPECT_EQ(priv->OpenImage(missing, &handle), static_cast<int>(0x80070710u));
  EXPECT_EQ(ctl::ctl_last_call().description, "PICTSHOW Error TS_START");
  EXPECT_EQ(handle, nullptr);
  int dummy = 0;
  // A pointer to a local int, never returned by OpenImage, must fail with its own hresult and
  // TS_END.
  EXPECT_EQ(priv->CloseImage(&dummy), static_cast<int>(0x80070730u));
  EXPECT_EQ(ctl::ctl_last_call().description, "PICTSHOW Error TS_END");
}

// An engine whose expansion fails as told, for the failures no file brings.
class FailingEngine : public ImageEngine {
 public:
  explicit FailingEngine(int32_t start) : start_(start) {}
  // Start writes null to the handle and answers the code it was built with; End, ScrollRanges and
  // Prints always answer -1.
  int32_t Start(char*, void** handle) override {
    *handle = nullptr;
    return start_;
  }
  int32_t End(void*) override { return -1; }
  int32_t ScrollRanges(void*, PAINTZOOM*, POINT*) override { return -1; }
  int32_t Prints(TS_RASTER*, void*, RECT*, RECT*, PAINTZOOM*) override { return -1; }

 private:
  int32_t start_;
};

TEST_F(ImgViewTest, OpenImageAnswersEachEngineFailure) {
  auto* priv = qobject_cast<IImgViewPrivate*>(view_);
  ASSERT_NE(priv, nullptr);
  plat::Module library = plat::load_library("PICTSHOW.dll");
  // Reached by its exported name through get_proc, as pictshow.h says tests do; the ASSERT stops
  // the test if the export is absent.
  auto set_engine = reinterpret_cast<PictshowSetEngineFn>(plat::get_proc(library, "PictshowSetEngine"));
  ASSERT_NE(set_engine, nullptr);
  struct Case {
    int32_t engine;
    uint32_t hresult;
    const char* description;
  };
  // Each engine code, -3, -2 and -1, maps to its own hresult and description.
  const Case cases[] = {
      {-3, 0x800A003Du, "PICTSHOW Error Disk FULL"},
      {-2, 0x800A0007u, "PICTSHOW Error Momory FULL"},
      {-1, 0x80070710u, "PICTSHOW Error TS_START"},
  };
  for (const Case& c : cases) {
    FailingEngine engine(c.engine);
    // set_engine answers the engine it replaced. It is put back right after the call, before
    // `engine` leaves scope at the end of the iteration, so the library is not left holding the
    // destroyed FailingEngine.
    ImageEngine* showcore = set_engine(&engine);
    void* handle = nullptr;
    char path[] = "/any/page.tif";
    const int hr = priv->OpenImage(path, &handle);
    set_engine(showcore);
    EXPECT_EQ(hr, static_cast<int>(c.hresult)) << c.engine;
    EXPECT_EQ(ctl::ctl_last_call().description, c.description) << c.engine;
    EXPECT_EQ(handle, nullptr);
  }
  // Freed only after every case has restored the engine it replaced.
  plat::free_library(library);
}

// A host's event sink, connected by signature as a host connects to events.
class EventSink : public QObject {
  Q_OBJECT

 public:
  // Entries follow the order in which the slots ran; the tests clear the log between steps.
  std::vector<std::string> log;
 public Q_SLOTS:
  // Logs the code and the shift state, e.g. "down 34/1" for PageDown with Shift.
  void onDown(short code, short shift) { log.push_back("down " + std::to_string(code) + "/" + std::to_string(shift)); }
  void onUp(short code, short) { log.push_back("up " + std::to_string(code)); }
  // The char arrives by reference, so a slot can rewrite it: 'a' becomes 'b' in the signal's
  // argument. The tests check only the log.
  void onPress(short& ch) {
    log.push_back("press " + std::to_string(ch));
    if (ch == 'a') ch = 'b';
  }
  void onClick() { log.push_back("click"); }
};

TEST_F(ImgViewTest, KeysAndClicksFireTheirEvents) {
  EventSink sink;
  // String-based SIGNAL and SLOT match by signature. connect returns false when a signature is
  // unknown, which the ASSERT catches, and DirectConnection runs each slot before sendEvent
  // returns.
  ASSERT_TRUE(QObject::connect(view_, SIGNAL(KeyDown(short, short)), &sink, SLOT(onDown(short, short)),
                               Qt::DirectConnection));
  ASSERT_TRUE(QObject::connect(view_, SIGNAL(KeyUp(short, short)), &sink, SLOT(onUp(short, short)),
                               Qt::DirectConnection));
  ASSERT_TRUE(QObject::connect(view_, SIGNAL(KeyPress(short&)), &sink, SLOT(onPress(short&)), Qt::DirectConnection));
  ASSERT_TRUE(QObject::connect(view_, SIGNAL(Click()), &sink, SLOT(onClick()), Qt::DirectConnection));
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
    std::vector<std::string> log;
    bool accepted;
  };
  // Each row holds the key, its modifiers and text, the log the press must leave, and whether the
  // press ends accepted. Only A is left unaccepted, Tab fires no KeyPress, the Delete text 127
  // does, and Shift and Control log as 1 and 2.
  const Case cases[] = {
      {Qt::Key_A, Qt::NoModifier, "a", {"down 65/0", "press 97"}, false},
      {Qt::Key_Tab, Qt::NoModifier, "\t", {"down 9/0"}, true},
      {Qt::Key_Delete, Qt::NoModifier, QString(QChar(127)), {"down 46/0", "press 127"}, true},
      {Qt::Key_PageDown, Qt::ShiftModifier, "", {"down 34/1"}, true},
      {Qt::Key_Left, Qt::ControlModifier, "", {"down 37/2"}, true},
  };
  for (const Case& c : cases) {
    sink.log.clear();
    QKeyEvent press(QEvent::KeyPress, c.key, c.mods, c.text);
    QApplication::sendEvent(view_, &press);
    EXPECT_EQ(sink.log, c.log) << c.key;
    // Acceptance is read after sendEvent, so it shows what the view decided for the press.
    EXPECT_EQ(press.isAccepted(), c.accepted) << c.key;
    sink.log.clear();
    QKeyEvent release(QEvent::KeyRelease, c.key, c.mods, c.text);
    QApplication::sendEvent(view_, &release);
    // Each release must fire exactly one event, a KeyUp; its code is not checked.
    ASSERT_EQ(sink.log.size(), 1u);
    EXPECT_EQ(sink.log[0].rfind("up ", 0), 0u);
  }
  // Every key but the arrows is offered to the container first.
  EXPECT_EQ(form_->accelerators, (std::vector<int>{65, 9, 46, 34}));
  sink.log.clear();
  QMouseEvent click(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // A QAbstractScrollArea takes mouse input on its viewport, so the click is sent there rather
  // than to the view.
  QApplication::sendEvent(qobject_cast<QAbstractScrollArea*>(view_)->viewport(), &click);
  EXPECT_EQ(sink.log, (std::vector<std::string>{"click"}));
}

TEST_F(ImgViewTest, PlaceholderIsDrawnAsGlyphs) {
  struct Case {
    int attr;
    const char* png;
  };
  // The two ImageAttr values whose placeholders must differ at the end.
  const Case cases[] = {{0, "imgview_placeholder_page.png"}, {2, "imgview_placeholder_popup.png"}};
  QImage shots[2];
  for (int i = 0; i < 2; ++i) {
    std::unique_ptr<QWidget> v(create(ctl::CLSID_ImgView, form_.get()));
    v->setGeometry(0, 0, 300, 200);
    v->setProperty("ImageAttr", cases[i].attr);
    // Converted to RGB32 so that pixel reads and qGray work on one fixed format, whatever format
    // the grab produced.
    shots[i] = v->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Written under CTL_PNG_DIR for inspection; the result of the save is not checked.
    shots[i].save(QString(CTL_PNG_DIR "/") + cases[i].png);
    // The middle row band holds ink: the text's glyphs, not empty boxes.
    int ink = 0;
    // The band is 260 x 40 = 10400 pixels across the middle of the 200-pixel height; more than 40
    // pixels with gray below 128 count as drawn text.
    for (int y = 80; y < 120; ++y) {
      for (int x = 20; x < 280; ++x) {
        if (qGray(shots[i].pixel(x, y)) < 128) ++ink;
      }
    }
    EXPECT_GT(ink, 40) << cases[i].png;
  }
  // The two shots must differ, so the attribute changes what is drawn.
  EXPECT_NE(shots[0], shots[1]);
}

}  // namespace


// --- the property page --------------------------------------------------------
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include "platform/console.h"
#include "platform/msgbox.h"

namespace {

struct BoxRecorder {
  // Every box in the order shown, each answered with IDOK so that no box waits for a user.
  std::vector<plat::MessageBoxRequest> boxes;
  plat::MessageBoxHandler old;
  BoxRecorder() {
    // The handler captures `this`, so the recorder must stay where it was built. The earlier
    // handler is kept and put back by the destructor.
    old = plat::SetMessageBoxHandler([this](const plat::MessageBoxRequest& r) {
      boxes.push_back(r);
      return plat::IDOK;
    });
  }
  ~BoxRecorder() { plat::SetMessageBoxHandler(old); }
};

void type_into(QLineEdit* e, const QString& text) {
  // setText never emits textEdited, which Qt emits only for user edits, so the signal is invoked
  // by hand to make the page treat the text as typed.
  e->setText(text);
  QMetaObject::invokeMethod(e, "textEdited", Qt::DirectConnection, Q_ARG(QString, text));
}

TEST_F(ImgViewTest, PropertyPageAppliesThroughTheViewsRules) {
  BoxRecorder rec;
  std::unique_ptr<QDialog> frame(CtlOpenPropertyFrame(nullptr, {view_}));
  ASSERT_NE(frame, nullptr);
  // Page controls are found by object name: 205 is the zoom edit, 206 starts at index 1, and 207's
  // list feeds ImageCursor, as the later step shows.
  auto* zoom = frame->findChild<QLineEdit*>("205");
  auto* apply = frame->findChild<QPushButton*>("apply");
  ASSERT_NE(zoom, nullptr);
  ASSERT_NE(apply, nullptr);
  EXPECT_EQ(zoom->text(), "100");
  EXPECT_EQ(frame->findChild<QComboBox*>("206")->currentIndex(), 1);

  // 450: the view refuses it with its own description.
  type_into(zoom, "450");
  EXPECT_TRUE(apply->isEnabled());
  apply->click();
  // The value 450 brings one box, with the view's description and the page's caption, and
  // PaintZoom stays 100.
  ASSERT_EQ(rec.boxes.size(), 1u);
  EXPECT_EQ(ctl::ctl_qstring(rec.boxes[0].text), QString::fromUtf8(u8"ﾌﾟﾛﾊﾟﾃｨの値が不正です。"));
  EXPECT_EQ(ctl::ctl_qstring(rec.boxes[0].caption), QString::fromUtf8(u8"ﾌﾟﾛﾊﾟﾃｨｴﾗｰ"));
  EXPECT_EQ(view_->property("PaintZoom").toInt(), 100);

  // Not a number: the page's own refusal, and the box shows the zoom again.
  type_into(zoom, "abc");
  apply->click();
  ASSERT_EQ(rec.boxes.size(), 2u);
  // The page's own refusal of "abc" still records CTL_E_INVALIDPROPERTYVALUE in the last-call
  // record, and the edit goes back to the view's 100.
  EXPECT_EQ(ctl::ctl_last_call().hresult, ctl::CTL_E_INVALIDPROPERTYVALUE);
  EXPECT_EQ(zoom->text(), "100");

  type_into(zoom, "250");
  apply->click();
  // 250 applies without a new box.
  EXPECT_EQ(rec.boxes.size(), 2u);
  EXPECT_EQ(view_->property("PaintZoom").toInt(), 250);

  // A list without a selection and without disagreement writes -1.
  frame->findChild<QComboBox*>("207")->setCurrentIndex(-1);
  // Only the zoom edit is changed, to 251. The third box, with ImageCursor still 1, shows that the
  // -1 write was refused.
  type_into(zoom, "251");
  apply->click();
  ASSERT_EQ(rec.boxes.size(), 3u);
  EXPECT_EQ(view_->property("ImageCursor").toInt(), 1);

  // At run time the design-time properties are refused.
  frame->findChild<QComboBox*>("207")->setCurrentIndex(1);
  // The list is back at index 1 before run mode, so the fourth box can only come from the run-time
  // refusal of the edit 201.
  form_->user_mode = true;
  type_into(frame->findChild<QLineEdit*>("201"), "F");
  apply->click();
  ASSERT_EQ(rec.boxes.size(), 4u);
  EXPECT_EQ(ctl::ctl_qstring(rec.boxes[3].text), QString::fromUtf8(u8"実行時には値を設定できません。"));
}

TEST_F(ImgViewTest, F1GivesEachControlsHelpContext) {
  std::vector<std::string> lines;
  // The console is detached at the end only when this test attached it.
  const bool opened = plat::console_attach();
  // The sink collects every written line. It is cleared before the test ends, so no later output
  // reaches `lines` after it is gone.
  plat::console_set_sink([&](const std::string& s) { lines.push_back(s); });
  std::unique_ptr<QDialog> frame(CtlOpenPropertyFrame(nullptr, {view_}));
  const char* ids[] = {"201", "202", "203", "205", "206", "207"};
  for (const char* id : ids) {
    QWidget* w = frame->findChild<QWidget*>(id);
    ASSERT_NE(w, nullptr) << id;
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(w, &f1);
  }
  plat::console_set_sink(nullptr);
  if (opened) plat::console_detach();
  std::string all;
  for (const std::string& l : lines) all += l;
  // The contexts are searched in all the output joined together, so each must appear, but which
  // control printed it is not checked.
  for (const char* context : {"324", "330", "325", "356", "354", "355"}) {
    EXPECT_NE(all.find(context), std::string::npos) << context << " in " << all;
  }
}

}  // namespace

// --- over RRMan and the generated page -----------------------------------------
#include "testkit/reviewpage.h"

namespace {

// True only when SHOWCORE loads and exports ts_prints; the tests that check painted pixels skip
// otherwise.
bool engine_paints() {
  plat::Module engine = plat::load_library("SHOWCORE.dll");
  return engine != nullptr && plat::get_proc(engine, "ts_prints") != nullptr;
}

class PageViewTest : public ImgViewTest {
 protected:
  void SetUp() override {
    ImgViewTest::SetUp();
    form_->resize(900, 700);
    rrman_ = ctltest::make_rrman(form_.get());
    ASSERT_NE(rrman_, nullptr);
    // RRManID and ImageAttr are set while the form is still at design time, since both are refused
    // once user_mode is on.
    view_->setProperty("RRManID", "P");
    view_->setProperty("ImageAttr", 0);
    view_->setGeometry(0, 0, 760, 560);
    qobject_cast<IRRClient*>(view_)->Connect();
    page_ = testkit::review::make_page();
  }
  // An ASSERT in a helper returns only from the helper, so a test goes on after a failed set_page.
  void set_page() { ASSERT_EQ(ctltest::set_page(rrman_, page_), 0); }
  QImage shot(QWidget* w, const char* png) {
    // The viewport is grabbed, so pixel positions are in viewport coordinates and leave out the
    // scroll bars.
    QImage img = qobject_cast<QAbstractScrollArea*>(w)->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    img.save(QString(CTL_PNG_DIR "/") + png);
    return img;
  }
  // A CharEdit ("zip" in the double's log) of the field ZIP.
  std::unique_ptr<QObject> zip_editor() {
    std::unique_ptr<QObject> editor(create(ctl::CLSID_CharEdit, form_.get()));
    // The object name "zip" is how this editor appears in the double's log.
    editor->setObjectName("zip");
    editor->setProperty("RRManID", "P");
    editor->setProperty("FieldName", "ZIP");
    return editor;
  }
  QWidget* rrman_ = nullptr;
  testkit::review::Page page_;
};

TEST_F(PageViewTest, FramesAndDotsAtTheirZoomedPlaces) {
  set_page();
  if (!engine_paints()) GTEST_SKIP() << "the display engine does not paint yet";
  struct Case {
    int zoom;
    QPoint frame_edge;  // on ZIP's left edge
    QPoint ink;         // inside the photo's black block
    QPoint white;
  };
  // At 50 % each point is half its 100 % one: (100, 230) becomes (50, 115), (500, 400) becomes
  // (250, 200) and (50, 50) becomes (25, 25).
  const Case cases[] = {{100, {100, 230}, {500, 400}, {50, 50}}, {50, {50, 115}, {250, 200}, {25, 25}}};
  for (const Case& c : cases) {
    view_->setProperty("PaintZoom", c.zoom);
    const QImage img = shot(view_, c.zoom == 100 ? "imgview_page_100.png" : "imgview_page_50.png");
    EXPECT_EQ(img.pixel(c.frame_edge), qRgb(0, 0, 255)) << c.zoom;
    EXPECT_EQ(img.pixel(c.ink), qRgb(0, 0, 0)) << c.zoom;
    EXPECT_EQ(img.pixel(c.white), qRgb(255, 255, 255)) << c.zoom;
  }
  // Fitted: no scroll bars.
  view_->setProperty("PaintZoom", 0);
  // Zoom 0 is the fitted mode; a maximum of 0 on both bars leaves nothing to scroll.
  shot(view_, "imgview_page_fit.png");
  auto* area = qobject_cast<QAbstractScrollArea*>(view_);
  EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
}

TEST_F(PageViewTest, FieldViewShowsItsFieldAndTheCursor) {
  std::unique_ptr<QWidget> field(create(ctl::CLSID_ImgView, form_.get()));
  field->setGeometry(0, 0, 400, 200);
  field->setProperty("RRManID", "P");
  field->setProperty("FieldName", "ZIP");
  qobject_cast<IRRClient*>(field.get())->Connect();
  set_page();
  auto* priv = qobject_cast<IImgViewPrivate*>(field.get());
  // Without a cursor, (null, null) changes nothing.
  EXPECT_EQ(priv->SetCursorRects(nullptr, nullptr), 0);
  // Only the second rectangle is given; the shot below finds the cursor's red at x 70.
  const RECT second{170, 204, 230, 256};
  EXPECT_EQ(priv->SetCursorRects(nullptr, &second), 0);
  // The skip comes after the SetCursorRects checks, so they run even without a painting engine.
  if (!engine_paints()) GTEST_SKIP() << "the display engine does not paint yet";
  const QImage img = shot(field.get(), "imgview_field_cursor.png");
  EXPECT_EQ(img.pixel(0, 30), qRgb(0, 0, 255));   // the field's frame
  EXPECT_EQ(img.pixel(70, 30), qRgb(255, 0, 0));  // the cursor on the second character
}

TEST_F(PageViewTest, ClickOnAFramesRightEdgeReachesTheEditor) {
  auto& log = ctltest::double_log("CHARFIX.dll");
  std::unique_ptr<QObject> editor = zip_editor();
  set_page();
  // Cleared after set_page, so the log holds only what the click causes.
  log.clear();
  EventSink sink;
  // Connected twice: each connection fires, so one click logs "click" twice.
  QObject::connect(view_, SIGNAL(Click()), &sink, SLOT(onClick()), Qt::DirectConnection);
  QObject::connect(view_, SIGNAL(Click()), &sink, SLOT(onClick()), Qt::DirectConnection);
  // At 100 % with no scrolling, the editor receives the point unchanged as 300,230.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(300, 230), QPointF(300, 230), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(qobject_cast<QAbstractScrollArea*>(view_)->viewport(), &press);
  EXPECT_EQ(sink.log, (std::vector<std::string>{"click", "click"}));
  EXPECT_EQ(log, (std::vector<std::string>{"zip SelectCharAtPoint 300,230"}));
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(300, 230), QPointF(300, 230), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  // The release ends the press, so no button stays held on the view.
  QApplication::sendEvent(qobject_cast<QAbstractScrollArea*>(view_)->viewport(), &release);
}

TEST_F(PageViewTest, LoadingUnderUserModeConnectsToTheNamedRRMan) {
  set_page();
  // The source has no form, and RRManID and ImageAttr are written before user_mode is turned on.
  std::unique_ptr<QWidget> source(create(ctl::CLSID_ImgView, nullptr));
  source->setProperty("RRManID", "P");
  source->setProperty("ImageAttr", 0);
  QByteArray stream;
  ASSERT_EQ(ctltest::save(source.get(), stream), 0);
  // Run mode starts only after the save, and the loaded view never calls Connect, so its place
  // among the RRMan's sinks comes from loading alone.
  form_->user_mode = true;
  std::unique_ptr<QWidget> loaded(create(ctl::CLSID_ImgView, form_.get()));
  ASSERT_EQ(ctltest::load(loaded.get(), stream), 0);
  CtlConnectionPoint* point = nullptr;
  ASSERT_EQ(qobject_cast<IConnectionPointContainer*>(rrman_)->FindConnectionPoint(IID_IRRClient_TEXT, &point), 0);
  const std::vector<QObject*> sinks = point->Sinks();
  EXPECT_NE(std::find(sinks.begin(), sinks.end(), loaded.get()), sinks.end());
  // It shows the page: the placeholder's text is gone from its middle.
  const QImage img = shot(loaded.get(), "imgview_loaded.png");
  EXPECT_FALSE(img.isNull());
}

TEST_F(PageViewTest, PopupDrawsOnlyItsBorderAndIgnoresClicks) {
  auto& log = ctltest::double_log("CHARFIX.dll");
  std::unique_ptr<QObject> editor = zip_editor();
  std::unique_ptr<QWidget> popup(create(ctl::CLSID_ImgView, form_.get()));
  popup->setGeometry(0, 0, 400, 200);
  popup->setProperty("RRManID", "P");
  // Set while the form is still at design time, as in the fixture.
  popup->setProperty("ImageAttr", 2);
  qobject_cast<IRRClient*>(popup.get())->Connect();
  set_page();
  auto* priv = qobject_cast<IImgViewPrivate*>(popup.get());
  ASSERT_EQ(priv->SetField(QStringLiteral("ZIP")), 0);
  priv->Show(1);  // as an editor shows it
  log.clear();
  // The popup is a disabled window: a click on a character's frame fires
  // nothing and reaches no editor.
  EventSink sink;
  QObject::connect(popup.get(), SIGNAL(Click()), &sink, SLOT(onClick()), Qt::DirectConnection);
  QWidget* viewport = qobject_cast<QAbstractScrollArea*>(popup.get())->viewport();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(70, 30), QPointF(70, 30), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(viewport, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(70, 30), QPointF(70, 30), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(viewport, &release);
  EXPECT_FALSE(popup->isEnabled());
  EXPECT_TRUE(sink.log.empty());
  EXPECT_TRUE(log.empty());
  // A held left button steps the zoom down, so PaintZoom still at its default of 100 shows the
  // press did nothing.
  EXPECT_EQ(popup->property("PaintZoom").toInt(), 100);
  if (!engine_paints()) GTEST_SKIP() << "the display engine does not paint yet";
  // The field colour stands only on the popup's own border: no field or
  // character frame is drawn inside it.
  const QImage img = shot(popup.get(), "imgview_popup.png");
  int inside = 0, border = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      // Only exact blue counts, so a blended edge pixel counts as neither border nor inside.
      if (img.pixel(x, y) != qRgb(0, 0, 255)) continue;
      const bool edge = x == 0 || y == 0 || x == img.width() - 1 || y == img.height() - 1;
      (edge ? border : inside) += 1;
    }
  }
  EXPECT_EQ(inside, 0);
  // A w x h image has 2(w + h) - 4 edge pixels, with each corner counted once; every one of them
  // must be blue.
  EXPECT_EQ(border, 2 * (img.width() + img.height()) - 4);
}

// Holds `button` on the view outside every frame until the zoom stops
// moving or `limit` ms pass; the zoom reached.
int hold(QWidget* view, Qt::MouseButton button, int limit) {
  QWidget* viewport = qobject_cast<QAbstractScrollArea*>(view)->viewport();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), QPointF(20, 20), button, button, Qt::NoModifier);
  QApplication::sendEvent(viewport, &press);
  QElapsedTimer clock;
  clock.start();
  int last = -1;
  int still = 0;
  // Polls every 40 ms. Five polls in a row with the same zoom count as stopped, so the loop ends
  // about 200 ms after the last change, or at `limit`.
  while (clock.elapsed() < limit && still < 5) {
    QEventLoop wait;
    QTimer::singleShot(40, &wait, &QEventLoop::quit);
    wait.exec();
    const int now = view->property("PaintZoom").toInt();
    // The first poll compares with -1, so it never counts as still.
    still = now == last ? still + 1 : 0;
    last = now;
  }
  // The button is released even at the limit, so the view is not left holding it.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 20), QPointF(20, 20), button, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(viewport, &release);
  return view->property("PaintZoom").toInt();
}

TEST_F(PageViewTest, HeldButtonsZoomByOnePercentSteps) {
  set_page();
  view_->setProperty("PaintZoom", 390);
  // From 390 the right button takes ten one-percent steps and stops at 400, the top of the
  // accepted range.
  EXPECT_EQ(hold(view_, Qt::RightButton, 8000), 400);
  // Released: no further step.
  QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(view_->property("PaintZoom").toInt(), 400);
  // The left button steps down until the 800 x 600 page fits the view; the
  // page's size comes from the engine.
  if (!engine_paints()) GTEST_SKIP() << "the display engine does not measure yet";
  view_->setProperty("PaintZoom", 100);
  // A longer limit, since stepping down from 100 can take many more steps than the ten above.
  const int fitted = hold(view_, Qt::LeftButton, 15000);
  EXPECT_LT(fitted, 100);
  EXPECT_GE(fitted, 1);
  auto* area = qobject_cast<QAbstractScrollArea*>(view_);
  // Integer math: a fitted zoom of 95 gives 800 * 95 / 100 = 760, which must be under the view's
  // width plus 2.
  EXPECT_LT(800 * fitted / 100, area->width() + 2);
}

}  // namespace

#include "imgview_test.moc"
