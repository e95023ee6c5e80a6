// CharRecog by name with the built engine program: three filled order
// forms drawn by the sample's page renderer, put into one G4 TIFF numbered
// "OPALITH#" as the scanner writes it, are recognised through the engine,
// and each page's text is compared byte for byte with what the page API
// gives for the same page image in this process, parsed, numbered and
// rewritten as the control does. Over the trained dictionaries; skipped
// while they are not built.

#include <functional>
#include <string>
#include <vector>

#include <QMetaObject>
#include <QWidget>
#include <gtest/gtest.h>

#include "OCX/CharRecog/tests/readpanel_fixtures.h"
#include "OCX/CharRecog/tests/trainedset.h"
#include "OCX/RRLIB/RcgResult.h"
#include "RCGCOMM/rcgcomm.h"
#include "RCGCOMM/tests/ctlform.h"
#include "control/APIs/pgctl.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "testkit/imagefiles.h"

// Takes Recognized by name, directly connected.
class EngineCatcher : public QObject {
  Q_OBJECT
 public:
  // Set in SetUp before any Recognize; Caught calls it without a check.
  std::function<void(int, int, int, short)> on;
 public Q_SLOTS:
  // Connected with Qt::DirectConnection, so this runs inside the emit, on the thread that called
  // Recognize, while the control still holds the page's result.
  void Caught(int text, int image, int code, short page) { on(text, image, code, page); }
};

namespace {

using readpanel_test::read_bytes;
using readpanel_test::TiffPage;
using readpanel_test::write_bytes;
using readpanel_test::write_tiff;

// The page API's result for `page`, parsed, numbered and rewritten.
std::string in_process(PGCTL_LIBRARY* block, const std::string& page, const std::string& numbering,
                       const std::string& result_path) {
  // Each failure returns a text in parentheses, so a failed step shows up in the comparison's
  // message.
  if (Q4vaOpenPage(block, page.c_str(), nullptr) != 1) return "(page not opened)";
  const int recognised = Q4vaRecogPage(block, result_path.c_str());
  Q4vaClosePage(block);
  if (recognised != 1) return "(not recognised)";
  const std::string text = read_bytes(result_path);
  CRcgResult result;
  short line = 0, column = 0;
  if (result.Analyze(text.c_str(), &line, &column) != 0) return "(unreadable)";
  // Only the first page is numbered; a result without a page is rewritten without numbering.
  if (CRRPage* p = result.m_pages.GetAt(0); p != nullptr) p->PutNumbering(String(numbering.c_str()));
  String written;
  result.WriteString(&written);
  // Built from GetLength rather than up to the first zero byte, so the whole rewritten text is
  // compared.
  return std::string(static_cast<const char*>(written), written.GetLength());
}

class EngineTest : public ctltest::ControlTest {
 protected:
  void SetUp() override {
    // The test is skipped rather than failed when the dictionaries are absent. install_trained_set
    // answers an empty string on success.
    if (!readpanel_test::trained_set_built(QUORREL_DICT_DIR)) GTEST_SKIP() << "the trained dictionaries are not built";
    ASSERT_EQ(readpanel_test::install_trained_set(QUORREL_DICT_DIR, SEED_SETTINGS, sandbox_.root()), "");
    // The definition in a folder of its own, with the positioning
    // dictionary its SHEET line names.
    // The control takes definitions by their ".lyt" extension.
    form_path_ = dir_ + "/order.lyt";
    write_bytes(form_path_, read_bytes(ORDER_FORM));
    // An empty order.skl is enough, because the definition check only needs the named dictionary
    // to open.
    write_bytes(dir_ + "/order.skl", "");
    std::vector<TiffPage> pages;
    for (int i = 1; i <= 3; ++i) {
      const std::string page = dir_ + "/p" + std::to_string(i) + ".tif";
      TiffPage p;
      // Each page carries its own numbering in its description. The drawn page is kept for the
      // three-page file, and its single-page file for the in-process comparison.
      ASSERT_TRUE(readpanel_test::draw_order_page(PAGE_TOOL, page, i, "OPALITH#" + numbering(i), p)) << page;
      pages.push_back(p);
      single_pages_.push_back(page);
    }
    ASSERT_TRUE(write_tiff(dir_ + "/three.tif", pages));
    recog_ = Make(ctl::CLSID_CharRecog, QRect(0, 0, 100, 40));
    ASSERT_NE(recog_, nullptr);
    QObject::connect(recog_, SIGNAL(Recognized(int, int, int, short)), &catcher_,
                     SLOT(Caught(int, int, int, short)), Qt::DirectConnection);
    // GetResult is called from inside the event with the sizes the event announced, and must
    // answer 0. The text's last byte, its terminator, is dropped. SID and FormatName are read
    // while that page is still current.
    catcher_.on = [this](int text, int image, int, short) {
      QByteArray r(text, '\0'), i(image, '\0');
      short code = -1;
      int h = -1;
      EXPECT_TRUE(QMetaObject::invokeMethod(recog_, "GetResult", Qt::DirectConnection, Q_RETURN_ARG(int, h),
                                            Q_ARG(QByteArray&, r), Q_ARG(int, text), Q_ARG(QByteArray&, i),
                                            Q_ARG(int, image), Q_ARG(short&, code)));
      EXPECT_EQ(code, 0);
      texts_.push_back(std::string(r.constData(), static_cast<size_t>(text > 0 ? text - 1 : 0)));
      sids_.push_back(recog_->property("SID").toString());
      forms_.push_back(recog_->property("FormatName").toString());
    };
  }
  static std::string numbering(int i) { return "20261215-000" + std::to_string(i); }
  // Calls a method that takes one string and returns its code by reference; the result stays -1 if
  // the call never sets it.
  short Call(const char* method, const QString& arg) {
    short code = -1;
    int h = -1;
    EXPECT_TRUE(QMetaObject::invokeMethod(recog_, method, Qt::DirectConnection, Q_RETURN_ARG(int, h),
                                          Q_ARG(QString, arg), Q_ARG(short&, code)));
    return code;
  }

  std::string dir_ = sandbox_.make_dir("engine");
  std::string form_path_;
  std::vector<std::string> single_pages_;
  QWidget* recog_ = nullptr;
  EngineCatcher catcher_;
  std::vector<std::string> texts_;
  std::vector<QString> sids_, forms_;
};

TEST_F(EngineTest, PagesThroughTheEngineEqualThePageApiInProcess) {
  recog_->setProperty("ReadSeerPath", QString(READSEER_PATH));
  // AI 0 leaves the engine's text uncorrected, as in_process does, so the two texts can be
  // compared byte for byte.
  recog_->setProperty("AI", 0);
  short code = -1;
  int h = -1;
  ASSERT_TRUE(QMetaObject::invokeMethod(recog_, "Init", Qt::DirectConnection, Q_RETURN_ARG(int, h),
                                        Q_ARG(short&, code)));
  ASSERT_EQ(code, 0);
  ASSERT_EQ(Call("SetFormat", QString::fromStdString(form_path_)), 0);
  short recognised = -1;
  // Start page 1 with count 0 runs to the last page, so three events are expected.
  ASSERT_TRUE(QMetaObject::invokeMethod(recog_, "Recognize", Qt::DirectConnection, Q_RETURN_ARG(int, h),
                                        Q_ARG(QString, QString::fromStdString(dir_ + "/three.tif")),
                                        Q_ARG(short, 1), Q_ARG(short, 0), Q_ARG(short&, recognised)));
  EXPECT_EQ(recognised, 0);
  ASSERT_EQ(texts_.size(), 3u);
  ASSERT_TRUE(QMetaObject::invokeMethod(recog_, "Terminate", Qt::DirectConnection, Q_RETURN_ARG(int, h)));

  const char* form = form_path_.c_str();
  PGCTL_LIBRARY* block = Q4vaOpenLibrary(nullptr, 1, &form);
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i + 1);
    // Each single page goes through the page API with the same numbering its page carries in the
    // three-page file.
    const std::string own = in_process(block, single_pages_[i], numbering(i + 1), dir_ + "/own.NOT");
    EXPECT_EQ(texts_[i], own);
    EXPECT_NE(texts_[i].find(numbering(i + 1)), std::string::npos);
    EXPECT_NE(texts_[i].find("TYPE=MARK"), std::string::npos);
    EXPECT_EQ(sids_[i], QString("0001"));
    EXPECT_FALSE(forms_[i].isEmpty());
  }
  Q4vaCloseLibrary(block);
}

TEST_F(EngineTest, QuarterTurnedBmpIsRecognisedAndKeepsItsBytes) {
  const std::string drawn = dir_ + "/quarter.tif";
  uint32_t exit_code = 1;
  ASSERT_EQ(plat::start_process(PAGE_TOOL, {drawn, "--page", "2", "--quarter"}, true, &exit_code), 0u);
  ASSERT_EQ(exit_code, 0u);
  testkit::TiffPage page;
  ASSERT_TRUE(testkit::read_tiff_page(drawn, 0, page));
  const std::string bmp = dir_ + "/quarter.bmp";
  // The drawn page's pixels and resolution are written as a BMP, which the control hands to the
  // engine as it is.
  ASSERT_TRUE(testkit::write_bytes(bmp, testkit::bmp_bytes(page.image, page.x_dpi, page.y_dpi, false)));
  const std::string before = read_bytes(bmp);

  recog_->setProperty("ReadSeerPath", QString(READSEER_PATH));
  short code = -1;
  int h = -1;
  ASSERT_TRUE(QMetaObject::invokeMethod(recog_, "Init", Qt::DirectConnection, Q_RETURN_ARG(int, h),
                                        Q_ARG(short&, code)));
  ASSERT_EQ(code, 0);
  ASSERT_EQ(Call("SetFormat", QString::fromStdString(form_path_)), 0);
  short recognised = -1;
  ASSERT_TRUE(QMetaObject::invokeMethod(recog_, "Recognize", Qt::DirectConnection, Q_RETURN_ARG(int, h),
                                        Q_ARG(QString, QString::fromStdString(bmp)), Q_ARG(short, 1),
                                        Q_ARG(short, 0), Q_ARG(short&, recognised)));
  EXPECT_EQ(recognised, 0);
  ASSERT_EQ(texts_.size(), 1u);
  EXPECT_EQ(sids_[0], QString("0001"));
  // The file must come back unchanged byte for byte after recognition.
  EXPECT_EQ(read_bytes(bmp), before);
}

}  // namespace

#include "engine_test.moc"
