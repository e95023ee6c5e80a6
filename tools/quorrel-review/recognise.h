// The pages of an image file recognised through a CharRecog and the engine
// program that lies beside this one, each page's image and result text
// taken inside its Recognized event.
#pragma once
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

class QTemporaryDir;

struct RecognisedPage {
  QByteArray image;   // the page image the engine read
  QByteArray result;  // the result text (Shift-JIS, without terminator)
};

// Recognises every page of `image` with the definitions `definitions` (a
// ";" list of definition files under any name, such as the shipped ".def"
// ones, or one ".kpf"). False with `error` set when the control cannot be
// made or a step answers a code other than 0.
bool RecognisePages(const QString& definitions, const QString& image, std::vector<RecognisedPage>& pages,
                    std::string& error);

// What a return code of the recognition control (`recognition`) or of the
// result management control means, in words, with the code:
// "the definitions are refused: ... (75)".
std::string ControlResultText(short code, bool recognition);

// The definitions as the recognition control takes them: ".lyt" and ".kpf"
// names as they are; any other definition linked into `folder` under a
// ".lyt" name with the positioning dictionary its "<SHEET " line names
// linked beside it. Empty with `error` set when a link cannot be made.
QString DefinitionsForControl(const QString& definitions, QTemporaryDir& folder, std::string& error);
