// An A4 page at 400 dpi (G4) set into RRMan, and the page view painted
// fitted and at 100 %, offscreen.
#include <cstdlib>
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMetaObject>
#include <QWidget>
#include <benchmark/benchmark.h>

#include "RCGCOMM/rcgcomm.h"
#include "testkit/bitdraw.h"
#include "testkit/imagefiles.h"
#include "testkit/sandbox.h"

namespace {

// Built once per process on first use. setenv's last argument 0 keeps any platform already named
// in the environment, so offscreen is only a default. argc and argv are static because
// QApplication needs them to stay valid for its whole lifetime.
QApplication& app() {
  static QApplication* instance = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "review_bench";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *instance;
}

// Makes a control of the class clsid through its registered class object, with the given parent.
// It returns null when either the lookup or the creation returns nonzero; a created object is
// assumed to be a widget.
QWidget* make(const char* clsid, QWidget* parent) {
  CInstanceClassFactory* factory = nullptr;
  if (CtlGetClassObject(clsid, &factory) != 0) return nullptr;
  QObject* made = nullptr;
  if (factory->CreateInstance(parent, nullptr, &made) != 0) return nullptr;
  return static_cast<QWidget*>(made);
}

// An A4 page at 400 dpi with ruled boxes and a text-like band of ink.
QByteArray a4_page(const std::string& folder) {
  // 3307 × 4677 pixels is 210 × 297 mm at 400 dpi (210 / 25.4 × 400 ≈ 3307).
  testkit::Bitmap page(3307, 4677);
  // Rows start at y = 300, 660 and so on, up to 4380, which makes 18 rows. Each row gets a 2-pixel
  // rule from x = 200 to 3100, 11 ticks 180 high at every 290 pixels, and 75 blocks 20 wide at
  // every 37 pixels from x = 240.
  for (int y = 300; y < 4400; y += 240) {
    page.fill_rect(200, y, 3100, y + 2);
    for (int x = 200; x <= 3100; x += 290) page.fill_rect(x, y, x + 2, y + 180);
    for (int x = 240; x < 3000; x += 37) page.fill_rect(x, y + 60, x + 20, y + 120);
  }
  const std::string path = folder + "/a4.tif";
  testkit::TiffPage p{page, 400, 400, 4, true, "OPALITH#BENCH"};
  // Any failure returns an empty array, which set_page then passes on as the image.
  if (!testkit::write_tiff_file(path, {p})) return {};
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return {};
  std::fseek(f, 0, SEEK_END);
  bytes.resize(static_cast<size_t>(std::ftell(f)));
  std::fseek(f, 0, SEEK_SET);
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  // Trimmed to what fread actually read, in case it is less than ftell reported.
  bytes.resize(got);
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Field F1's box, L=200 R=490 U=300 D=480, is the first ruled box of the first row: the ticks at x
// = 200 and 490 run from y = 300 down to 480.
const char kResult[] =
    "<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\n<CLASS LABEL=\"A4\" SID=\"0001\">\n"
    "<FIELD NAME=\"F1\" SEQ=1 TYPE=RECOG STATUS=OK L=200 R=490 U=300 D=480>\n</FIELD>\n";

// app_first is declared first so the QApplication exists before the window and the controls are
// built. Members are built in declaration order, and the controls are children of window.
struct Form {
  struct AppFirst {
    AppFirst() { app(); }
  } app_first;
  testkit::Sandbox sandbox;
  QWidget window;
  QWidget* rrman = nullptr;
  QWidget* view = nullptr;
  QByteArray image;
  Form() {
    window.resize(1000, 800);
    rrman = make(ctl::CLSID_RRMan, &window);
    view = make(ctl::CLSID_ImgView, &window);
    // The view binds to the RRMan whose Identifier matches its RRManID, so both are set to "B"
    // before the view connects.
    rrman->setProperty("Identifier", "B");
    view->setProperty("RRManID", "B");
    view->setProperty("ImageAttr", 0);
    view->setGeometry(0, 0, 900, 700);
    qobject_cast<IRRClient*>(view)->Connect();
    image = a4_page(sandbox.make_dir("bench"));
  }
  // Calls SetPage with mode 0 and returns its retcode. code starts at -1, so a call that never
  // sets it is not taken as success (0).
  short set_page() {
    int hr = 0;
    short code = -1;
    QMetaObject::invokeMethod(rrman, "SetPage", Qt::DirectConnection, Q_RETURN_ARG(int, hr), Q_ARG(QByteArray, image),
                              Q_ARG(QByteArray, QByteArray(kResult)), Q_ARG(short, 0), Q_ARG(short&, code));
    return code;
  }
};

// Each iteration sets the same page again: the image file is rewritten, the view reopens it and
// the result text is parsed anew.
void BM_SetPageA4G4(benchmark::State& state) {
  Form form;
  for (auto _ : state) {
    if (form.set_page() != 0) state.SkipWithError("SetPage failed");
  }
}
BENCHMARK(BM_SetPageA4G4)->Unit(benchmark::kMillisecond);

// The page is set once, and each iteration only grabs the viewport, so the time covers painting at
// the given PaintZoom.
void paint(benchmark::State& state, int zoom) {
  Form form;
  if (form.set_page() != 0) {
    state.SkipWithError("SetPage failed");
    return;
  }
  form.view->setProperty("PaintZoom", zoom);
  QWidget* viewport = qobject_cast<QAbstractScrollArea*>(form.view)->viewport();
  for (auto _ : state) benchmark::DoNotOptimize(viewport->grab());
}
void BM_PaintFitted(benchmark::State& state) { paint(state, 0); }
void BM_Paint100(benchmark::State& state) { paint(state, 100); }
BENCHMARK(BM_PaintFitted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
