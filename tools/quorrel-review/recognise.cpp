// The pages of an image file recognised through a CharRecog (recognise.h).
#include "tools/quorrel-review/recognise.h"

#include <functional>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include "RCGCOMM/ctltable.h"
#include "platform/files.h"

// Takes Recognized by name, directly connected, as a host's handler does.
class RecognisedPages : public QObject {
  Q_OBJECT
 public:
  // The handler Take forwards each Recognized event to. Take calls it without a check, so
  // RecognisePages sets it before connecting the signal.
  std::function<void(int, int, int, short)> on;
 public Q_SLOTS:
  void Take(int text, int image, int code, short page) { on(text, image, code, page); }
};

namespace {

// One method of the control that answers a return code: its code, or -1
// when the call itself failed.
short call(QObject* control, const char* method, const QString& arg) {
  short code = -1;
  int hr = -1;
  // The call counts as failed, and -1 is returned, when the method cannot be invoked by name or
  // its returned int is not 0. Only then is the control's own code passed back.
  if (!QMetaObject::invokeMethod(control, method, Qt::DirectConnection, Q_RETURN_ARG(int, hr), Q_ARG(QString, arg),
                                 Q_ARG(short&, code)) ||
      hr != 0) {
    return -1;
  }
  return code;
}

// One row of a code-to-words table. Rows are matched by exact code.
struct CodeText {
  short code;
  const char* text;
};

// The codes both controls answer with one meaning.
constexpr CodeText kCommonTexts[] = {
    {7, "memory ran short"},
    {61, "the disk is full or a file cannot be written"},
};

constexpr CodeText kRecognitionTexts[] = {
    {5, "no buffer was given"},
    {75, "a name is refused: the definitions must be .lyt files with their positioning dictionaries beside "
         "them, or one packed .kpf file, and the image must exist"},
    {322, "no temporary file name is free"},
    {769, "the packed definitions cannot be split"},
    {770, "the engine is not started"},
    {771, "the engine answered an error"},
    {772, "the engine program does not start"},
    {773, "the engine is already started"},
    {774, "the page range is wrong"},
    {775, "the image cannot be read"},
    {776, "no page is open"},
    {777, "the page is not read"},
    {778, "a buffer is too small"},
    {779, "the result text cannot be parsed"},
    {780, "the engine has ended"},
    {784, "the knowledge processing failed"},
};

// Codes of the result management control. Code 5 also appears in kRecognitionTexts with another
// meaning, so the two controls' tables must stay apart.
constexpr CodeText kResultTexts[] = {
    {5, "the result text cannot be parsed, or the request is not valid"},
    {57, "the page cannot be cut"},
    {1025, "there is no page"},
    {1026, "there is no image"},
    {1027, "a buffer is too small"},
    {1028, "there is no such field"},
    {1029, "the logical check failed"},
    {1030, "the page image cannot be shown"},
    {1031, "a file cannot be read or written"},
};

// The name the first "<SHEET " line of a definition gives its positioning
// dictionary; empty when there is none.
QByteArray sheet_source(const QString& definition) {
  QFile f(definition);
  if (!f.open(QIODevice::ReadOnly)) return {};
  while (!f.atEnd()) {
    // Each read stops at the 4096 limit, so a longer line arrives in pieces, and a piece that does
    // not begin its line is never taken for a "<SHEET " line.
    const QByteArray line = f.readLine(4096);
    if (!line.startsWith("<SHEET ")) continue;
    const int src = line.indexOf("SRC=\"");
    if (src < 0) return {};
    const int close = line.indexOf('"', src + 5);
    // Only the first "<SHEET " line counts. For SRC="a.dic", src + 5 is the first byte of the name
    // and the name runs up to the closing quote, giving "a.dic". With no closing quote the result
    // is empty.
    return close < 0 ? QByteArray() : line.mid(src + 5, close - src - 5);
  }
  return {};
}

}  // namespace

QString DefinitionsForControl(const QString& definitions, QTemporaryDir& folder, std::string& error) {
  QStringList out;
  // Empty items between ";" are dropped, so "a.def;;b.lyt" is two definitions.
  for (const QString& d : definitions.split(';', Qt::SkipEmptyParts)) {
    const QString suffix = QFileInfo(d).suffix().toLower();
    // The suffix is compared in lower case, so "X.LYT" and "Y.Kpf" pass through unchanged.
    if (suffix == "lyt" || suffix == "kpf") {
      out << d;
      continue;
    }
    // The control takes only .lyt names, with the positioning dictionary
    // beside them: the definition and its dictionary are linked under such
    // names into a folder of this run. The definition's other names (its
    // blank image) are not used by recognition.
    if (!folder.isValid()) {
      error = "no temporary folder for the definitions";
      return {};
    }
    const QFileInfo info(d);
    if (!info.isFile()) {
      error = d.toStdString() + ": the definition does not exist";
      return {};
    }
    // The link name is prefixed with the count of names taken so far. With forms/a.def second
    // after a passed-through x.lyt and old/a.def third, they become "1-a.lyt" and "2-a.lyt" and do
    // not collide.
    const QString lyt = folder.filePath(QString::number(out.size()) + "-" + info.completeBaseName() + ".lyt");
    if (!QFile::link(info.absoluteFilePath(), lyt)) {
      error = d.toStdString() + ": cannot be linked into " + folder.path().toStdString();
      return {};
    }
    const QByteArray dictionary = sheet_source(d);
    if (!dictionary.isEmpty()) {
      // Backslashes in the dictionary name become "/". The name is resolved against the
      // definition's own folder and linked under its bare file name.
      const QString name = QString::fromLocal8Bit(dictionary).replace('\\', '/');
      const QString beside = info.absoluteDir().filePath(name);
      const QString linked = folder.filePath(QFileInfo(name).fileName());
      // A dictionary already linked for an earlier definition is shared rather than linked again.
      if (!QFileInfo::exists(linked) && !QFile::link(beside, linked)) {
        error = beside.toStdString() + ": cannot be linked into " + folder.path().toStdString();
        return {};
      }
    }
    out << lyt;
  }
  return out.join(';');
}

std::string ControlResultText(short code, bool recognition) {
  const char* text = nullptr;
  // Common codes are searched first and the control's own table after, so a code in both takes the
  // control's text. A code in neither gets "the control failed".
  for (const CodeText& row : kCommonTexts)
    if (row.code == code) text = row.text;
  if (recognition) {
    for (const CodeText& row : kRecognitionTexts)
      if (row.code == code) text = row.text;
  } else {
    for (const CodeText& row : kResultTexts)
      if (row.code == code) text = row.text;
  }
  return std::string(text != nullptr ? text : "the control failed") + " (" + std::to_string(code) + ")";
}

bool RecognisePages(const QString& definitions, const QString& image, std::vector<RecognisedPage>& pages,
                    std::string& error) {
  CInstanceClassFactory* factory = nullptr;
  QObject* made = nullptr;
  if (CtlGetClassObject(ctl::CLSID_CharRecog, &factory) != 0 || factory == nullptr ||
      factory->CreateInstance(nullptr, nullptr, &made) != 0 || made == nullptr) {
    error = "the recognition control cannot be made";
    return false;
  }
  // The control is owned here and deleted on every return, after taker, which is declared later.
  std::unique_ptr<QObject> control(made);
  const std::string self = plat::executable_path();
  // The engine is looked for in this program's folder: /opt/q/quorrel-review gives
  // /opt/q/readseer. With no '/' in the path, npos + 1 is 0 and the bare name "readseer" is used.
  const std::string engine = self.substr(0, self.rfind('/') + 1) + "readseer";
  control->setProperty("ReadSeerPath", QString::fromStdString(engine));

  RecognisedPages taker;
  // Runs inside each Recognized event, with the sizes of the page's result text and image. The
  // buffers are made that size and filled by GetResult. A page whose GetResult answers a code
  // other than 0 is skipped without an error.
  taker.on = [&](int text, int size, int, short) {
    RecognisedPage page;
    page.result = QByteArray(text, '\0');
    page.image = QByteArray(size, '\0');
    short code = -1;
    int hr = -1;
    QMetaObject::invokeMethod(control.get(), "GetResult", Qt::DirectConnection, Q_RETURN_ARG(int, hr),
                              Q_ARG(QByteArray&, page.result), Q_ARG(int, text), Q_ARG(QByteArray&, page.image),
                              Q_ARG(int, size), Q_ARG(short&, code));
    if (code != 0) return;
    page.result.chop(1);  // the terminator
    pages.push_back(std::move(page));
  };
  // A direct connection, so the handler runs within the control's emitting call, while Recognize
  // is still running.
  QObject::connect(control.get(), SIGNAL(Recognized(int, int, int, short)), &taker,
                   SLOT(Take(int, int, int, short)), Qt::DirectConnection);

  short code = -1;
  int hr = -1;
  // Only the control's code decides; neither the invoke's result nor hr is checked.
  QMetaObject::invokeMethod(control.get(), "Init", Qt::DirectConnection, Q_RETURN_ARG(int, hr), Q_ARG(short&, code));
  if (code != 0) {
    error = "the engine " + engine + ": " + ControlResultText(code, true);
    return false;
  }
  // The folder of linked definitions, kept until return so that it outlasts SetFormat and
  // Recognize.
  QTemporaryDir linked;
  const QString given = DefinitionsForControl(definitions, linked, error);
  if (!error.empty()) {
    // Init has succeeded here, so the control is terminated on this failing path too.
    QMetaObject::invokeMethod(control.get(), "Terminate", Qt::DirectConnection, Q_RETURN_ARG(int, hr));
    return false;
  }
  code = call(control.get(), "SetFormat", given);
  if (code == 0) {
    QMetaObject::invokeMethod(control.get(), "Recognize", Qt::DirectConnection, Q_RETURN_ARG(int, hr),
                              Q_ARG(QString, image), Q_ARG(short, 1), Q_ARG(short, 0), Q_ARG(short&, code));
    if (code != 0) error = image.toStdString() + ": the pages are not recognised: " + ControlResultText(code, true);
  } else {
    error = definitions.toStdString() + ": the definitions are refused: " + ControlResultText(code, true);
  }
  // Terminate runs whatever SetFormat or Recognize answered.
  QMetaObject::invokeMethod(control.get(), "Terminate", Qt::DirectConnection, Q_RETURN_ARG(int, hr));
  // A clean run that brought no pages is still an error, so on true pages holds at least one page,
  // which main relies on when it reads pages[0].
  if (code == 0 && pages.empty()) error = image.toStdString() + ": no page was recognised";
  return error.empty();
}

#include "recognise.moc"
