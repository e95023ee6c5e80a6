// The form the control tests place their controls on: the container, which
// records what the controls ask and tell it, and the control made by its
// class object. Listed in every control test's sources (ctl_qt_test), so
// that its meta-object is built into each.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

#include "RCGCOMM/ctlerror.h"
#include "RCGCOMM/ctlsite.h"
#include "RCGCOMM/ctltable.h"
#include "RCGCOMM/tests/ctltest.h"
#include "testkit/reviewpage.h"
#include "testkit/sandbox.h"

namespace ctltest {

class Form : public QWidget, public IControlContainer {
  Q_OBJECT
  Q_INTERFACES(IControlContainer)

 public:
  bool user_mode = false;
  bool refuse = false;             // request-edit answers no
  std::vector<std::string> calls;  // "request N", "changed N"
  std::vector<int> accelerators;   // keys offered

  bool AmbientUserMode() override { return user_mode; }
  QString AmbientDisplayName(QWidget*) override { return QString(); }
  bool OnRequestEdit(QWidget*, int dispid) override {
    calls.push_back("request " + std::to_string(dispid));
    return !refuse;
  }
  void OnChanged(QWidget*, int dispid) override { calls.push_back("changed " + std::to_string(dispid)); }
  void OnFocus(QWidget*, bool) override {}
  bool TranslateAccelerator(QWidget*, int key, int) override {
    accelerators.push_back(key);
    return false;
  }
};

// A control of class `clsid` made by its class object under `parent`.
inline QWidget* create(const char* clsid, QWidget* parent) {
  app();
  CInstanceClassFactory* factory = nullptr;
  EXPECT_EQ(CtlGetClassObject(clsid, &factory), 0);
  QObject* made = nullptr;
  if (factory == nullptr) return nullptr;
  EXPECT_EQ(factory->CreateInstance(parent, nullptr, &made), 0);
  return static_cast<QWidget*>(made);
}

// The HRESULT of the last property access or method call.
inline int hr() { return ctl::ctl_last_call().hresult; }

// A test of one control: a sandbox, and a form of `form_size` holding the
// control of class `clsid` at `place`.
class ControlTest : public ::testing::Test {
 protected:
  QWidget* Make(const char* clsid, const QRect& place, const QSize& form_size = QSize(600, 400)) {
    app();
    form_ = std::make_unique<Form>();
    form_->resize(form_size);
    QWidget* control = create(clsid, form_.get());
    if (control != nullptr) control->setGeometry(place);
    return control;
  }
  testkit::Sandbox sandbox_;
  std::unique_ptr<Form> form_;
};

// The stream persistence of a control, reached by name as a host reaches
// it: the method's answer.
inline int save(QObject* control, QByteArray& out) {
  int result = -1;
  EXPECT_TRUE(QMetaObject::invokeMethod(control, "Save", Qt::DirectConnection, Q_RETURN_ARG(int, result),
                                        Q_ARG(QByteArray&, out)));
  return result;
}
inline int load(QObject* control, const QByteArray& in) {
  int result = -1;
  EXPECT_TRUE(QMetaObject::invokeMethod(control, "Load", Qt::DirectConnection, Q_RETURN_ARG(int, result),
                                        Q_ARG(QByteArray, in)));
  return result;
}

// The RRMan the field controls find by the identifier "P", hidden on `form`.
inline QWidget* make_rrman(QWidget* form) {
  QWidget* rrman = create(ctl::CLSID_RRMan, form);
  if (rrman == nullptr) return nullptr;
  rrman->hide();
  rrman->setProperty("Identifier", "P");
  return rrman;
}

// Hands `page` (its image as a TIFF of 4 strips, and its result text) to
// `rrman`: SetPage's return code, 0 when the RRMan holds it.
inline short set_page(QObject* rrman, const testkit::review::Page& page) {
  const std::vector<uint8_t> tiff = testkit::review::tiff_bytes(page, 4);
  int result = -1;
  short code = -1;
  EXPECT_TRUE(QMetaObject::invokeMethod(
      rrman, "SetPage", Qt::DirectConnection, Q_RETURN_ARG(int, result),
      Q_ARG(QByteArray, QByteArray(reinterpret_cast<const char*>(tiff.data()), static_cast<qsizetype>(tiff.size()))),
      Q_ARG(QByteArray, QByteArray(page.result.data(), static_cast<qsizetype>(page.result.size()))),
      Q_ARG(short, 0), Q_ARG(short&, code)));
  return code;
}

// The result text `rrman` holds now, as GetRecogData hands it out (its
// size counts the terminator).
inline std::string recog_data(QObject* rrman) {
  QByteArray data;
  int size = 1 << 20;
  short code = -1;
  int result = -1;
  EXPECT_TRUE(QMetaObject::invokeMethod(rrman, "GetRecogData", Qt::DirectConnection, Q_RETURN_ARG(int, result),
                                        Q_ARG(QByteArray&, data), Q_ARG(int&, size), Q_ARG(short&, code)));
  return data.toStdString();
}

}  // namespace ctltest
