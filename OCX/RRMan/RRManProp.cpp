// RRManProp: the property page of RRMan's Identifier, for one or more
// controls. It reads and writes through the controls' properties, so their
// rules (run-time refusal, null refusal) apply to what it writes.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include "OCX/RRMan/resultdesk.h"
#include "OCX/RRMan/rrman_texts.h"
#include "RCGCOMM/rcgcomm.h"
#include "platform/msgbox.h"

namespace {

unsigned int help_context(const QString& id) { return id == "201" ? 301 : 300; }

class RRManProp : public CtlPageBase {
 public:
  QString Title() override { return ctl::ctl_qstring(ctl::kPageTitle); }
  int Apply() override {
    const QString text = ctl::ctl_cut_sjis(edit_->text(), 255);
    for (QObject* o : Objects()) {
      if (text.isEmpty() && mixed_) continue;
      o->setProperty("Identifier", text);
      if (!succeeded()) return ctl::E_FAIL;
    }
    MarkClean(kTellNobody);
    return ctl::S_OK;
  }
  void Help() override { CtlShowHelp(300); }

 protected:
  void Build(QWidget* page) override {
    page->setObjectName("106");
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(QStringLiteral("Identifier(&I):"), page);
    edit_ = new QLineEdit(page);
    edit_->setObjectName("201");
    label->setBuddy(edit_);
    layout->addWidget(label);
    layout->addWidget(edit_);
    QObject::connect(edit_, &QLineEdit::textEdited, page, [this] { MarkDirty(); });
    CtlHelpOnF1(page, {edit_}, help_context);
  }

  // The first object's identifier; one the objects disagree on is left
  // empty, and Apply then leaves the identifiers alone.
  int Fill() override {
    mixed_ = false;
    const std::vector<QObject*>& objects = Objects();
    for (size_t i = 0; i < objects.size(); ++i) {
      const QString value = ctl::ctl_cut_sjis(objects[i]->property("Identifier").toString(), 256);
      if (!succeeded()) return ctl::E_FAIL;
      if (i == 0) {
        edit_->setText(value);
      } else if (value != edit_->text()) {
        edit_->clear();
        mixed_ = true;
      }
    }
    MarkClean(3);
    return ctl::S_OK;
  }

 private:
  // The last property call went through; else its description is shown.
  static bool succeeded() {
    const ctl::LastCall& last = ctl::ctl_last_call();
    if (last.hresult == ctl::S_OK) return true;
    plat::MessageBox(nullptr, last.description.c_str(), "Error", plat::MB_ICONEXCLAMATION);
    return false;
  }

  QLineEdit* edit_ = nullptr;
  bool mixed_ = false;
};

}  // namespace

int DllGetPropertyPage(const char* page_clsid, CtlPropertyPage** out) {
  return CtlServePropertyPage<RRManProp>(page_clsid, "{F918DE42-4777-11D2-8A8F-0000E20DBE64}", out);
}
