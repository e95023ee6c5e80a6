// The pages of an image file recognised through a CharRecog (recognise.h).
#include "tools/quorrel-review/recognise.h"

#include <functional>
#include <memory>

#include <QMetaObject>
#include <QObject>
#include <QWidget>

#include "RCGCOMM/ctltable.h"
#include "platform/files.h"

// Takes Recognized by name, directly connected, as a host's handler does.
class RecognisedPages : public QObject {
  Q_OBJECT
 public:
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
  if (!QMetaObject::invokeMethod(control, method, Qt::DirectConnection, Q_RETURN_ARG(int, hr), Q_ARG(QString, arg),
                                 Q_ARG(short&, code)) ||
      hr != 0) {
    return -1;
  }
  return code;
}

}  // namespace

bool RecognisePages(const QString& definitions, const QString& image, std::vector<RecognisedPage>& pages,
                    std::string& error) {
  CInstanceClassFactory* factory = nullptr;
  QObject* made = nullptr;
  if (CtlGetClassObject(ctl::CLSID_CharRecog, &factory) != 0 || factory == nullptr ||
      factory->CreateInstance(nullptr, nullptr, &made) != 0 || made == nullptr) {
    error = "the recognition control cannot be made";
    return false;
  }
  std::unique_ptr<QObject> control(made);
  const std::string self = plat::executable_path();
  const std::string engine = self.substr(0, self.rfind('/') + 1) + "readseer";
  control->setProperty("ReadSeerPath", QString::fromStdString(engine));

  RecognisedPages taker;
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
  QObject::connect(control.get(), SIGNAL(Recognized(int, int, int, short)), &taker,
                   SLOT(Take(int, int, int, short)), Qt::DirectConnection);

  short code = -1;
  int hr = -1;
  QMetaObject::invokeMethod(control.get(), "Init", Qt::DirectConnection, Q_RETURN_ARG(int, hr), Q_ARG(short&, code));
  if (code != 0) {
    error = "the engine " + engine + " does not start (" + std::to_string(code) + ")";
    return false;
  }
  code = call(control.get(), "SetFormat", definitions);
  if (code == 0) {
    QMetaObject::invokeMethod(control.get(), "Recognize", Qt::DirectConnection, Q_RETURN_ARG(int, hr),
                              Q_ARG(QString, image), Q_ARG(short, 1), Q_ARG(short, 0), Q_ARG(short&, code));
    if (code != 0) error = "the pages are not recognised (" + std::to_string(code) + ")";
  } else {
    error = "the definitions are refused (" + std::to_string(code) + ")";
  }
  QMetaObject::invokeMethod(control.get(), "Terminate", Qt::DirectConnection, Q_RETURN_ARG(int, hr));
  if (code == 0 && pages.empty()) error = "no page was recognised";
  return error.empty();
}

#include "recognise.moc"
