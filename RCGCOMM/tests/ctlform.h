// The form the control tests place their controls on: the container, which
// records what the controls ask and tell it, and the control made by its
// class object. Listed in every control test's sources (ctl_qt_test), so
// that its meta-object is built into each.
#pragma once
#include <memory>
#include <string>
#include <vector>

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

}  // namespace ctltest
