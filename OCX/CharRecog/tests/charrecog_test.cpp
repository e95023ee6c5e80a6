// CharRecog reached by name, offscreen: its class information, properties
// and their refusals, methods through invokeMethod with their HRESULTs and
// return codes, persistence against a hand-written stream, and its
// property page over two controls.
#include <string>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <QMetaClassInfo>
#include <QMetaObject>
#include <QWidget>
#include <gtest/gtest.h>

#include "RCGCOMM/rcgcomm.h"
#include "RCGCOMM/tests/ctlform.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/text.h"

namespace {

using ctltest::hr;

// Turns a QString into std::string for gtest messages and comparisons.
std::string utf8(const QString& s) { return s.toStdString(); }
// Stored texts are Shift JIS; converting them lets the assertions use UTF-8 literals.
std::string from_sjis(const std::string& sjis) { return plat::sjis_to_utf8(sjis); }

// Each test gets a CharRecog made by class id on a 100 by 40 rect, with every message box captured
// instead of shown.
class CharRecogTest : public ctltest::ControlTest {
 protected:
  // The handler records each request and answers IDOK so no box waits for input; the previous
  // handler is kept and put back in TearDown.
  void SetUp() override {
    recog_ = Make(ctl::CLSID_CharRecog, QRect(0, 0, 100, 40));
    ASSERT_NE(recog_, nullptr);
    boxes_ = plat::SetMessageBoxHandler([this](const plat::MessageBoxRequest& r) {
      shown_.push_back(r);
      return plat::IDOK;
    });
  }
  void TearDown() override { plat::SetMessageBoxHandler(boxes_); }

  // Invokes a method taking a string and an out short; the code starts at -1 so a method that
  // never sets it shows, and both the returned value and hr() must be 0.
  short Call(const char* method, const QString& arg) {
    short code = -1;
    int h = -1;
    EXPECT_TRUE(QMetaObject::invokeMethod(recog_, method, Qt::DirectConnection, Q_RETURN_ARG(int, h),
                                          Q_ARG(QString, arg), Q_ARG(short&, code)));
    EXPECT_EQ(h, 0) << method;
    EXPECT_EQ(hr(), 0) << method;
    return code;
  }
  // Like Call but with no argument, and only the returned value is checked.
  short Init() {
    short code = -1;
    int h = -1;
    EXPECT_TRUE(QMetaObject::invokeMethod(recog_, "Init", Qt::DirectConnection, Q_RETURN_ARG(int, h),
                                          Q_ARG(short&, code)));
    EXPECT_EQ(h, 0);
    return code;
  }
  // Runs the control's Save into a fresh byte array and returns what it wrote.
  QByteArray Save(QWidget* control) {
    QByteArray stream;
    int h = -1;
    EXPECT_TRUE(QMetaObject::invokeMethod(control, "Save", Qt::DirectConnection, Q_RETURN_ARG(int, h),
                                          Q_ARG(QByteArray&, stream)));
    EXPECT_EQ(h, 0);
    return stream;
  }

  QWidget* recog_ = nullptr;
  // Every message box the control asked for, in order.
  std::vector<plat::MessageBoxRequest> shown_;
  plat::MessageBoxHandler boxes_;
};

TEST_F(CharRecogTest, ClassInformationAndDefaults) {
  const QMetaObject* meta = recog_->metaObject();
  EXPECT_STREQ(meta->className(), "CCharRecog");
  // Reads a class-info value by its name.
  const auto info = [meta](const char* name) {
    return std::string(meta->classInfo(meta->indexOfClassInfo(name)).value());
  };
  EXPECT_EQ(info("CoClass"), "CharRecog");
  EXPECT_EQ(info("ProgID"), "KorvantOpalith.CharRecog.1");
  EXPECT_EQ(info("MiscStatus"), "132497");
  EXPECT_EQ(info("PropertyPages"), "{094E86A3-5E4A-11D2-8AA4-0000E20DBE64}");
  EXPECT_EQ(recog_->property("ReadSeerPath").toString(), QString(""));
  EXPECT_EQ(recog_->property("ReadSeerTermCode").toInt(), 0);
  EXPECT_EQ(recog_->property("AI").toInt(), 1);
  // Without a result: null strings and 0.
  EXPECT_TRUE(recog_->property("SID").toString().isNull());
  EXPECT_TRUE(recog_->property("FormatName").toString().isNull());
  EXPECT_EQ(recog_->property("PageStatus").toInt(), 0);
}

TEST_F(CharRecogTest, PutsFollowTheContainersProtocolAndRefuseBadValues) {
  recog_->setProperty("ReadSeerPath", QString("/opt/x/readseer"));
  EXPECT_EQ(hr(), 0);
  // A put is first requested from the container and then reported as changed.
  EXPECT_EQ(form_->calls, (std::vector<std::string>{"request 1", "changed 1"}));
  struct Put {
    const char* name;
    QVariant value;
    int hr;
    QVariant after;
  };
  // Each row is a put, the hr it must leave and the value read back: a refused value keeps the
  // earlier one, so after AI 2 and -1 fail AI is still 1, and after AI 0 is accepted it reads 0.
  const Put puts[] = {
      {"AI", 2, ctl::CTL_E_INVALIDPROPERTYVALUE, 1},
      {"AI", -1, ctl::CTL_E_INVALIDPROPERTYVALUE, 1},
      {"AI", 0, 0, 0},
      {"ReadSeerTermCode", 5, ctl::CTL_E_SETNOTSUPPORTED, 0},
      {"PageStatus", 5, ctl::CTL_E_SETNOTSUPPORTED, 0},
  };
  for (const Put& p : puts) {
    recog_->setProperty(p.name, p.value);
    EXPECT_EQ(hr(), p.hr) << p.name;
    EXPECT_EQ(recog_->property(p.name).toInt(), p.after.toInt()) << p.name;
  }
  // A refused put also leaves a description in the last-call record, checked after the conversion.
  recog_->setProperty("AI", 7);
  EXPECT_EQ(from_sjis(ctl::ctl_last_call().description), "ﾌﾟﾛﾊﾟﾃｨの値が不正です。");
  // Any path is stored, also at run time; a refused edit keeps it stored.
  form_->user_mode = true;
  form_->refuse = true;
  int h = -1;
  ASSERT_TRUE(QMetaObject::invokeMethod(recog_, "putReadSeerPath", Qt::DirectConnection, Q_RETURN_ARG(int, h),
                                        Q_ARG(QString, QString("anything"))));
  // The edit the container refuses gives S_FALSE, yet the value read back is the new one.
  EXPECT_EQ(h, ctl::S_FALSE);
  EXPECT_EQ(recog_->property("ReadSeerPath").toString(), QString("anything"));
}

TEST_F(CharRecogTest, InitShowsTheBoxForAPathThatIsNotTheEngine) {
  const std::string dir = sandbox_.make_dir("bin");
  std::string other = dir + "/notepad";
  ASSERT_EQ(plat::write_file_atomic(other, "x", 1), 0u);
  // A file with another name, an empty path and a path with a character outside code page 932 each
  // make Init answer 75.
  const QString paths[] = {QString::fromStdString(other), QString(""), QString::fromUtf8("/tmp/\u20ac/readseer")};
  for (const QString& p : paths) {
    // Cleared per path, so the size counts only the boxes this Init showed.
    shown_.clear();
    recog_->setProperty("ReadSeerPath", p);
    EXPECT_EQ(Init(), 75) << utf8(p);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(from_sjis(shown_[0].text), "誤ったパス、あるいは、認識エンジンでないパスを指定しています。");
    EXPECT_EQ(from_sjis(shown_[0].caption), "文字認識コントロール");
  }
}

TEST_F(CharRecogTest, SetFormatAnswersItsCodesByName) {
  const std::string dir = sandbox_.make_dir("defs");
  struct Case {
    std::string list;
    short code;
  };
  const Case cases[] = {
      {"a.kpf;b.lyt", 75},
      {"a.lyt;b.kpf", 75},
      {"a.lyt;;b.lyt", 75},
      {dir + "/none.lyt", 781},
  };
  // Each list is refused by name alone, whatever files exist.
  for (const Case& c : cases) EXPECT_EQ(Call("SetFormat", QString::fromStdString(c.list)), c.code) << c.list;
  EXPECT_EQ(Call("SetFormat", QString()), 75);
  // A path code page 932 cannot hold is a bad argument.
  EXPECT_EQ(Call("SetFormat", QString::fromUtf8("/tmp/\u20ac.lyt")), 75);
  // Once a file with a format header exists, SetFormat moves past the argument checks to another
  // code, and SetLayoutDict with a null string gives that same code.
  ASSERT_EQ(plat::write_file_atomic(dir + "/ok.lyt", "<FMT_VER VER=03>\r\n", 18), 0u);
  EXPECT_EQ(Call("SetFormat", QString::fromStdString(dir + "/ok.lyt")), 770);
  EXPECT_EQ(Call("SetLayoutDict", QString()), 770);
  int h = -1;
  // After Terminate the term code reads 1067 and the same SetFormat answers a different code.
  ASSERT_TRUE(QMetaObject::invokeMethod(recog_, "Terminate", Qt::DirectConnection, Q_RETURN_ARG(int, h)));
  EXPECT_EQ(recog_->property("ReadSeerTermCode").toInt(), 1067);
  EXPECT_EQ(Call("SetFormat", QString::fromStdString(dir + "/ok.lyt")), 780);
}

TEST_F(CharRecogTest, GetResultBeforeAnyPage) {
  // Both buffers are 10 bytes, the same sizes passed as the counts.
  QByteArray recog(10, '\0'), image(10, '\0');
  short code = -1;
  int h = -1;
  ASSERT_TRUE(QMetaObject::invokeMethod(recog_, "GetResult", Qt::DirectConnection, Q_RETURN_ARG(int, h),
                                        Q_ARG(QByteArray&, recog), Q_ARG(int, 10), Q_ARG(QByteArray&, image),
                                        Q_ARG(int, 10), Q_ARG(short&, code)));
  EXPECT_EQ(h, 0);
  EXPECT_EQ(code, 776);
}

TEST_F(CharRecogTest, DefaultPropertySetSavesToTheFixture) {
  const unsigned char fixture[] = {
      0x02, 0x02, 0x00, 0x00,  // version
      0x64, 0x00, 0x00, 0x00,  // extent 100
      0x28, 0x00, 0x00, 0x00,  // 40
      0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,  // ReadSeerPath "": a terminator only
      0x02, 0x00, 0x01, 0x00,  // EnableAI 1
  };
  // The extent bytes of the fixture follow the 100 by 40 rect made in SetUp.
  const QByteArray saved = Save(recog_);
  EXPECT_EQ(saved, QByteArray(reinterpret_cast<const char*>(fixture), sizeof fixture));
}

TEST_F(CharRecogTest, SavedPathAndAIReloadWithoutStartingAnEngine) {
  recog_->setProperty("ReadSeerPath", QString("/opt/quorrel/bin/readseer"));
  recog_->setProperty("AI", 0);
  const QByteArray stream = Save(recog_);
  QWidget* other = ctltest::create(ctl::CLSID_CharRecog, form_.get());
  ASSERT_NE(other, nullptr);
  int h = -1;
  ASSERT_TRUE(QMetaObject::invokeMethod(other, "Load", Qt::DirectConnection, Q_RETURN_ARG(int, h),
                                        Q_ARG(QByteArray, stream)));
  EXPECT_EQ(h, 0);
  EXPECT_EQ(other->property("ReadSeerPath").toString(), QString("/opt/quorrel/bin/readseer"));
  EXPECT_EQ(other->property("AI").toInt(), 0);
  // A term code of 0 and no box show that Load only restored the values.
  EXPECT_EQ(other->property("ReadSeerTermCode").toInt(), 0);
  EXPECT_TRUE(shown_.empty());
  // A stream whose AI is out of range keeps the control's value.
  QByteArray bad = stream;
  // size() - 2 is the low byte of the AI value, the stream's last field as the fixture lays it
  // out.
  bad[bad.size() - 2] = 5;
  ASSERT_TRUE(QMetaObject::invokeMethod(other, "Load", Qt::DirectConnection, Q_RETURN_ARG(int, h),
                                        Q_ARG(QByteArray, bad)));
  EXPECT_EQ(other->property("AI").toInt(), 0);
  delete other;
}

TEST_F(CharRecogTest, PropertyPageOverTwoControlsWithDifferentPaths) {
  QWidget* second = ctltest::create(ctl::CLSID_CharRecog, form_.get());
  ASSERT_NE(second, nullptr);
  recog_->setProperty("ReadSeerPath", QString("/a/readseer"));
  second->setProperty("ReadSeerPath", QString("/b/readseer"));
  second->setProperty("AI", 0);
  CtlPropertyPage* page = nullptr;
  // The page is made from the same id the control lists under PropertyPages.
  ASSERT_EQ(CtlCreatePropertyPage("{094E86A3-5E4A-11D2-8AA4-0000E20DBE64}", &page), 0);
  ASSERT_NE(page, nullptr);
  QWidget* dialog = page->Widget();
  EXPECT_EQ(dialog->objectName(), "106");
  page->SetObjects({recog_, second});
  auto* edit = dialog->findChild<QLineEdit*>("202");
  auto* list = dialog->findChild<QComboBox*>("205");
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(list, nullptr);
  // With differing values the edit is empty and no item is chosen, and Apply without edits leaves
  // each control's own path and AI.
  EXPECT_EQ(edit->text(), QString(""));
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(utf8(list->itemText(0)), "0 - 知識処理をしない");
  EXPECT_EQ(utf8(list->itemText(1)), "1 - 知識処理をする");
  EXPECT_EQ(list->currentIndex(), -1);
  EXPECT_FALSE(page->IsPageDirty());
  EXPECT_EQ(page->Apply(), 0);
  EXPECT_EQ(recog_->property("ReadSeerPath").toString(), QString("/a/readseer"));
  EXPECT_EQ(second->property("ReadSeerPath").toString(), QString("/b/readseer"));
  EXPECT_EQ(recog_->property("AI").toInt(), 1);
  EXPECT_EQ(second->property("AI").toInt(), 0);
  // A path typed in and an item chosen go to both.
  edit->setText("/c/readseer");
  list->setCurrentIndex(0);
  EXPECT_EQ(page->Apply(), 0);
  EXPECT_EQ(recog_->property("ReadSeerPath").toString(), QString("/c/readseer"));
  EXPECT_EQ(second->property("ReadSeerPath").toString(), QString("/c/readseer"));
  EXPECT_EQ(recog_->property("AI").toInt(), 0);
  // One control: its own values.
  page->SetObjects({second});
  EXPECT_EQ(edit->text(), QString("/c/readseer"));
  EXPECT_EQ(list->currentIndex(), 0);
  delete page;
  delete second;
}

}  // namespace
