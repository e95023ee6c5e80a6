// CharRecog by name against the scripted engine over real pipes: the
// frames its methods send, the pages Recognize fires with GetResult inside
// the handler, the no-match retry, ProductCode at STARTRCG, a start that
// fails and an engine that dies.
#include <dirent.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include <QMetaObject>
#include <QWidget>
#include <gtest/gtest.h>

#include "OCX/CharRecog/link/tests/scripted_engine.h"
#include "OCX/CharRecog/tests/readpanel_fixtures.h"
#include "RCGCOMM/rcgcomm.h"
#include "RCGCOMM/tests/ctlform.h"
#include "testkit/testenv.h"

// Takes Recognized by name, directly connected, as a host's handler would.
class Catcher : public QObject {
  Q_OBJECT
 public:
  // Set by the fixture's SetUp; Caught calls it without a check, so a Recognized arriving before
  // SetUp has set it would call an empty function.
  std::function<void(int, int, int, short)> on;
 public Q_SLOTS:
  // Runs inside the emitting call, because SetUp connects it with Qt::DirectConnection.
  void Caught(int text, int image, int code, short page) { on(text, image, code, page); }
};

namespace {

using readpanel_test::read_bytes;
using readpanel_test::TiffPage;
using readpanel_test::write_bytes;
using readpanel_test::write_definition;
using readpanel_test::write_tiff;

// The result the script hands the engine. Its CLASS LABEL and SID are what the handler later reads
// back through the FormatName and SID properties.
const char kResult[] =
    "<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\r\n<PAGE>\r\n<CLASS LABEL=\"FORM1\" SID=\"0042\">\r\n"
    "<FIELD NAME=\"F1\" SEQ=1 TYPE=RECOG STATUS=OK L=10 R=40 U=10 D=30>\r\n"
    "<CHAR L=10 R=40 U=10 D=30 STATUS=OK CAT=NUM CODE=S_JIS>[1]50[7]31</CHAR>\r\n"
    "</FIELD>\r\n</PAGE>\r\n</DOCUMENT>\r\n";

// Builds the bytes one command takes on the pipe: a two-byte length, low byte first, then the text
// and a NUL. The length counts the NUL, so "SETFMT x" (8 chars) gives 0x09 0x00.
std::string frame(const std::string& text) {
  const size_t n = text.size() + 1;
  return std::string(1, static_cast<char>(n & 0xFF)) + std::string(1, static_cast<char>(n >> 8)) + text +
         std::string(1, '\0');
}

// Each test starts the control against the scripted engine. Helpers call its methods by name with
// out-parameters, and Caught records what the handler sees for each page in pages_.
class ScriptedTest : public ctltest::ControlTest {
 protected:
  // One Recognized event. The codes start at -1 so that a GetResult which never wrote its code
  // shows up.
  struct Page {
    int text, image, code;
    short page;
    short got;          // GetResult's code inside the handler
    std::string recog;  // its text without the terminator
    // GetResult's codes when the text buffer is declared one byte short, and when no text buffer
    // is given.
    short short_by_one, null_buffer;
    QString sid, form;
  };

  void SetUp() override {
    // A 100x40 widget is enough, since the control is only driven through its methods here.
    recog_ = Make(ctl::CLSID_CharRecog, QRect(0, 0, 100, 40));
    ASSERT_NE(recog_, nullptr);
    write_bytes(dir_ + "/result.txt", kResult);
    write_bytes(dir_ + "/form.skl", "dictionary");
    ASSERT_TRUE(write_definition(dir_ + "/a.lyt", "form.tif", "form.skl"));
    ASSERT_TRUE(write_definition(dir_ + "/b.lyt", "form.tif", "form.skl"));
    // Seed 77 keeps the blank form's pixels different from the three pages, whose seeds are 0 to
    // 2.
    TiffPage blank;
    blank.seed = 77;
    ASSERT_TRUE(write_tiff(dir_ + "/form.tif", {blank}));
    // Each page carries its own description. The first test finds "SCAN" plus the page number in
    // that page's recognised text.
    std::vector<TiffPage> pages(3);
    for (int i = 0; i < 3; ++i) {
      pages[i].seed = static_cast<uint8_t>(i);
      pages[i].description = "OPALITH#SCAN" + std::to_string(i + 1);
    }
    ASSERT_TRUE(write_tiff(dir_ + "/three.tif", pages));
    recog_->setProperty("ReadSeerPath", QString(SCRIPTED_ENGINE_PATH));
    QObject::connect(recog_, SIGNAL(Recognized(int, int, int, short)), &catcher_,
                     SLOT(Caught(int, int, int, short)), Qt::DirectConnection);
    // The slot forwards to the fixture, so the handler can call GetResult on the same control
    // while Recognize is still running.
    catcher_.on = [this](int text, int image, int code, short page) { Caught(text, image, code, page); };
  }

  void Script(const std::string& text) { write_bytes(script_, text); }
  // The engine writes every byte it received next to the script, which lets tests compare exact
  // frames.
  std::string Received() const { return read_bytes(script_ + scripted_engine::kBytesSuffix); }
  std::vector<std::string> Info() const { return testkit::lines_of(script_ + scripted_engine::kInfoSuffix); }

  // invokeMethod's int return must be 0. The short out-parameter carries the control's own code.
  short Init() {
    short code = -1;
    int h = -1;
    EXPECT_TRUE(QMetaObject::invokeMethod(recog_, "Init", Qt::DirectConnection, Q_RETURN_ARG(int, h),
                                          Q_ARG(short&, code)));
    EXPECT_EQ(h, 0);
    return code;
  }
  short Call(const char* method, const QString& arg) {
    short code = -1;
    int h = -1;
    EXPECT_TRUE(QMetaObject::invokeMethod(recog_, method, Qt::DirectConnection, Q_RETURN_ARG(int, h),
                                          Q_ARG(QString, arg), Q_ARG(short&, code)));
    EXPECT_EQ(h, 0);
    return code;
  }
  short Recognize(const std::string& image, short start, short count) {
    // Cleared here, so pages_ holds only the pages fired by this call.
    pages_.clear();
    short code = -1;
    int h = -1;
    EXPECT_TRUE(QMetaObject::invokeMethod(recog_, "Recognize", Qt::DirectConnection, Q_RETURN_ARG(int, h),
                                          Q_ARG(QString, QString::fromStdString(image)), Q_ARG(short, start),
                                          Q_ARG(short, count), Q_ARG(short&, code)));
    EXPECT_EQ(h, 0);
    return code;
  }
  void Terminate() {
    int h = -1;
    EXPECT_TRUE(QMetaObject::invokeMethod(recog_, "Terminate", Qt::DirectConnection, Q_RETURN_ARG(int, h)));
  }
  short GetResult(QByteArray& recog, int recog_size, QByteArray& image, int image_size) {
    short code = -1;
    int h = -1;
    EXPECT_TRUE(QMetaObject::invokeMethod(recog_, "GetResult", Qt::DirectConnection, Q_RETURN_ARG(int, h),
                                          Q_ARG(QByteArray&, recog), Q_ARG(int, recog_size),
                                          Q_ARG(QByteArray&, image), Q_ARG(int, image_size), Q_ARG(short&, code)));
    EXPECT_EQ(h, 0);
    return code;
  }
  // Calls GetResult three times for each page: with exact sizes, with the text size one short, and
  // with no text buffer.
  void Caught(int text, int image, int code, short page) {
    Page p{text, image, code, page, -1, {}, -1, -1, {}, {}};
    QByteArray r(text, '\0'), i(image, '\0');
    p.got = GetResult(r, text, i, image);
    // The reported text size counts the terminator, so the last byte is dropped. With text = 120,
    // recog keeps 119 bytes.
    if (p.got == 0) p.recog = std::string(r.constData(), static_cast<size_t>(r.size()) - 1);
    QByteArray r2(text, '\0'), i2(image, '\0');
    p.short_by_one = GetResult(r2, text - 1, i2, image);
    QByteArray none;
    // i2 is reused; only the missing text buffer differs from the exact call.
    p.null_buffer = GetResult(none, text, i2, image);
    p.sid = recog_->property("SID").toString();
    p.form = recog_->property("FormatName").toString();
    pages_.push_back(p);
  }
  std::vector<std::string> opal_cr_files() const {
    std::vector<std::string> out;
    DIR* d = ::opendir(sandbox_.state_dir().c_str());
    if (d == nullptr) return out;
    while (dirent* e = ::readdir(d)) {
      // Collects names starting with OpalCR in the state directory; tests expect none to be left
      // after Recognize.
      if (std::string(e->d_name).rfind("OpalCR", 0) == 0) out.push_back(e->d_name);
    }
    ::closedir(d);
    return out;
  }

  QWidget* recog_ = nullptr;
  std::string dir_ = sandbox_.make_dir("work");
  std::string script_ = sandbox_.root() + "/script";
  // Built after script_, since members initialise in declaration order, so the variable names the
  // path Script writes to.
  testkit::Env env_{scripted_engine::kScriptVariable, script_};
  Catcher catcher_;
  std::vector<Page> pages_;
};

TEST_F(ScriptedTest, PagesAreRecognisedThroughTheEngineAndTakenInTheHandler) {
  Script("result " + dir_ + "/result.txt\nserve\n");
  ASSERT_EQ(Init(), 0);
  // A second Init while the engine is up is refused with 773.
  EXPECT_EQ(Init(), 773);
  EXPECT_EQ(Call("SetFormat", QString::fromStdString(dir_ + "/a.lyt;" + dir_ + "/b.lyt")), 0);
  // A semicolon-separated list becomes one SETFMT frame per path, in the given order.
  EXPECT_EQ(Received(), frame("SETFMT " + dir_ + "/a.lyt") + frame("SETFMT " + dir_ + "/b.lyt"));

  // Start 2 with count 0 runs to the last page, so pages 2 and 3 of three.tif fire.
  EXPECT_EQ(Recognize(dir_ + "/three.tif", 2, 0), 0);
  ASSERT_EQ(pages_.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const Page& p = pages_[i];
    EXPECT_EQ(p.page, static_cast<short>(i + 2));
    EXPECT_EQ(p.code, 0);
    EXPECT_EQ(p.got, 0);
    EXPECT_EQ(static_cast<size_t>(p.text), p.recog.size() + 1);
    EXPECT_NE(p.recog.find("SCAN" + std::to_string(i + 2)), std::string::npos) << p.recog;
    EXPECT_EQ(p.short_by_one, 778);
    EXPECT_EQ(p.null_buffer, 5);
    EXPECT_EQ(p.sid, QString("0042"));
    EXPECT_EQ(p.form, QString("FORM1"));
  }
  // ProductCode was 2 when each STARTRCG arrived.
  std::vector<std::string> codes;
  for (const std::string& line : Info()) {
    if (line.rfind("ProductCode", 0) == 0) codes.push_back(line);
  }
  // The engine logs ProductCode as it stood at each STARTRCG; there were two pages, so two lines.
  EXPECT_EQ(codes, (std::vector<std::string>{"ProductCode 2", "ProductCode 2"}));
  // The page's copy went with Recognize.
  QByteArray r(pages_[1].text, '\0'), i(pages_[1].image, '\0');
  // Once Recognize has returned, the page's result is gone and GetResult gives 776.
  EXPECT_EQ(GetResult(r, pages_[1].text, i, pages_[1].image), 776);

  // Asking for five pages from page 2 fires the two that exist, then returns 774.
  EXPECT_EQ(Recognize(dir_ + "/three.tif", 2, 5), 774);
  EXPECT_EQ(pages_.size(), 2u);
  EXPECT_TRUE(opal_cr_files().empty());
  Terminate();
  // After Terminate the engine's exit code is readable, and later calls get 780.
  EXPECT_EQ(recog_->property("ReadSeerTermCode").toInt(), 1067);
  EXPECT_EQ(Recognize(dir_ + "/three.tif", 1, 1), 780);
}

TEST_F(ScriptedTest, NoMatchSendsTheBlankFormOnceAndNeverTouchesIt) {
  const std::string blank = read_bytes(dir_ + "/form.tif");
  // One no-match answer to STARTRCG makes the control send the blank form through SETIMG before
  // the page recognises.
  Script("result " + dir_ + "/result.txt\nanswer STARTRCG ERROR E0002441\nserve\n");
  ASSERT_EQ(Init(), 0);
  ASSERT_EQ(Call("SetFormat", QString::fromStdString(dir_ + "/a.lyt")), 0);
  EXPECT_EQ(Recognize(dir_ + "/three.tif", 1, 1), 0);
  ASSERT_EQ(pages_.size(), 1u);
  const std::string bytes = Received();
  EXPECT_NE(bytes.find(frame("SETIMG " + dir_ + "/form.tif")), std::string::npos);
  // The first and last matches coincide, so SETIMG for the form went out exactly once.
  EXPECT_EQ(bytes.find(frame("SETIMG " + dir_ + "/form.tif")), bytes.rfind(frame("SETIMG " + dir_ + "/form.tif")));
  Terminate();

  Script("result " + dir_ + "/result.txt\nanswer STARTRCG ERROR E0002441\nanswer STARTRCG ERROR E0002441\nserve\n");
  ASSERT_EQ(Init(), 0);
  ASSERT_EQ(Call("SetFormat", QString::fromStdString(dir_ + "/a.lyt")), 0);
  // Two no-match answers give up with 771, with no event fired and form.tif left byte for byte as
  // it was.
  EXPECT_EQ(Recognize(dir_ + "/three.tif", 1, 0), 771);
  EXPECT_TRUE(pages_.empty());
  EXPECT_EQ(read_bytes(dir_ + "/form.tif"), blank);
  EXPECT_TRUE(opal_cr_files().empty());
}

TEST_F(ScriptedTest, StartThatFailsKeepsItsWindowsNumber) {
  const std::string dir = sandbox_.make_dir("plain");
  // Mode 0644 makes the file unrunnable, so starting it fails with 772 and the term code reads 5.
  write_bytes(dir + "/readseer", "not a program\n");
  ::chmod((dir + "/readseer").c_str(), 0644);
  recog_->setProperty("ReadSeerPath", QString::fromStdString(dir + "/readseer"));
  EXPECT_EQ(Init(), 772);
  EXPECT_EQ(recog_->property("ReadSeerTermCode").toInt(), 5);
  EXPECT_EQ(Call("SetLayoutDict", QString("x")), 770);
}

TEST_F(ScriptedTest, DeadEngineLeavesNoLinkAndTheNextInitStartsAFreshOne) {
  // The engine sends a cut-off READY frame and exits with 7; the next call finds the link gone and
  // returns 770.
  Script("frame\ncut 3 READY 00000000\nexit 7\n");
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(Call("SetFormat", QString::fromStdString(dir_ + "/a.lyt")), 770);
  EXPECT_EQ(recog_->property("ReadSeerTermCode").toInt(), 7);
  EXPECT_EQ(Call("SetLayoutDict", QString("x")), 770);
  // A new script lets the following Init start a working engine.
  Script("serve\n");
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(Call("SetLayoutDict", QString("layout.dic")), 0);
}

}  // namespace

#include "scripted_test.moc"
