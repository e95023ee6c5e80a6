// The pages of an image file recognised through a CharRecog and the engine
// program that lies beside this one, each page's image and result text
// taken inside its Recognized event.
#pragma once
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

struct RecognisedPage {
  QByteArray image;   // the page image the engine read
  QByteArray result;  // the result text (Shift-JIS, without terminator)
};

// Recognises every page of `image` with the definitions `definitions` (a
// ";" list of ".lyt" files, or one ".kpf"). False with `error` set when the
// control cannot be made or a step answers a code other than 0.
bool RecognisePages(const QString& definitions, const QString& image, std::vector<RecognisedPage>& pages,
                    std::string& error);
