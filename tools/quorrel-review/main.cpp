// quorrel-review PAGE RESULT [OUTPUT]: shows a page image and its result
// text in the review controls: an RRMan, the result list, a page view and
// a field view that follows the list. Its menu zooms, runs the logical
// check, shows the numbering identifier and saves the result text to
// OUTPUT (RESULT.out when not given).
//
// quorrel-review --recognise DEFINITIONS IMAGE: recognises every page of
// IMAGE with DEFINITIONS (definition files under any name, or one packed
// .kpf) through a CharRecog and the engine program beside this one, and
// opens the pages and their results for review, one at a time (the next
// and previous page commands move between them). The corrected result is
// saved to IMAGE.out, or for several pages each page's to IMAGE.N.out.
//
// Exit status: 0 when the window was closed, 1 when the page could not be
// shown, 2 for a wrong command line or script.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>

#include "platform/files.h"
#include "tools/quorrel-review/ReviewWindow.h"
#include "tools/quorrel-review/recognise.h"
#include "tools/toolkit/toolkit.h"
#include "uiscript/uiscript.h"

namespace {
// Through the platform's reader, as every tool reads its input: a FIFO that
// nobody writes answers 233 at once instead of holding the program for good.
uint32_t read_all(const char* path, QByteArray& out) {
  std::vector<uint8_t> bytes;
  if (const uint32_t e = plat::read_file(path, bytes)) return e;
  out = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  const bool recognise = argc > 1 && std::string(argv[1]) == "--recognise";
  if ((recognise && argc != 4) || (!recognise && (argc < 3 || argc > 4))) {
    std::fprintf(stderr, "usage: quorrel-review PAGE RESULT [OUTPUT]\n"
                         "       quorrel-review --recognise DEFINITIONS IMAGE\n");
    return 2;
  }
  std::string error;
  std::optional<uiscript::Script> script = uiscript::Script::FromEnvironment(error);
  if (!error.empty()) {
    std::fprintf(stderr, "quorrel-review: %s\n", error.c_str());
    return 2;
  }
  QApplication app(argc, argv);
  QByteArray image, result;
  QString out;
  std::vector<ReviewWindow::Page> review_pages;
  if (recognise) {
    std::vector<RecognisedPage> pages;
    if (!RecognisePages(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), pages, error)) {
      std::fprintf(stderr, "quorrel-review: %s\n", error.c_str());
      return 1;
    }
    image = pages[0].image;
    result = pages[0].result;
    out = QString::fromLocal8Bit(argv[3]) + ".out";
    for (size_t i = 0; i < pages.size(); ++i) {
      const QString page_out =
          pages.size() == 1 ? out : QString::fromLocal8Bit(argv[3]) + QStringLiteral(".%1.out").arg(i + 1);
      review_pages.push_back(ReviewWindow::Page{pages[i].image, pages[i].result, page_out});
    }
  } else {
    for (const auto& [path, bytes] : {std::pair{argv[1], &image}, std::pair{argv[2], &result}}) {
      if (const uint32_t e = read_all(path, *bytes)) {
        tk::report("quorrel-review", std::string("cannot read ") + path, e);
        return 1;
      }
    }
    out = argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString::fromLocal8Bit(argv[2]) + ".out";
    // The controls take an empty image as "no page" and would open an empty
    // window; an empty file named as the page is no page to show.
    if (image.isEmpty()) {
      std::fprintf(stderr, "quorrel-review: %s is empty: no page to show\n", argv[1]);
      return 1;
    }
  }
  ReviewWindow window(out);
  if (!window.Open(image, result, error)) {
    std::fprintf(stderr, "quorrel-review: %s: %s\n", recognise ? argv[3] : argv[2], error.c_str());
    return 1;
  }
  if (!review_pages.empty()) window.SetPages(std::move(review_pages));
  window.show();
  if (script) window.RunScript(std::move(*script));
  app.exec();
  return 0;
}
