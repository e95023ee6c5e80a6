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
#include "platform/text.h"

namespace {

// The first `limit` bytes of a Shift-JIS text, never half a character.
QString cut_bytes(const QString& text, size_t limit) {
  std::string sjis;
  if (!ctl::ctl_sjis(text, sjis)) return text;
  std::string kept;
  for (size_t i = 0; i < sjis.size();) {
    const size_t w = plat::sjis_lead(static_cast<uint8_t>(sjis[i])) && i + 1 < sjis.size() ? 2 : 1;
    if (kept.size() + w > limit) break;
    kept.append(sjis, i, w);
    i += w;
  }
  return ctl::ctl_qstring(kept);
}

unsigned int help_context(const QString& id) { return id == "201" ? 301 : 300; }

class RRManProp : public CtlPropertyPage {
 public:
  QWidget* Widget() override {
    if (widget_ == nullptr) {
      widget_ = new QWidget;
      widget_->setObjectName("106");
      auto* layout = new QVBoxLayout(widget_);
      auto* label = new QLabel(QStringLiteral("Identifier(&I):"), widget_);
      edit_ = new QLineEdit(widget_);
      edit_->setObjectName("201");
      label->setBuddy(edit_);
      layout->addWidget(label);
      layout->addWidget(edit_);
      QObject::connect(edit_, &QLineEdit::textEdited, widget_, [this] { set_dirty(); });
      CtlHelpOnF1(widget_, {edit_}, help_context);
      fill();
    }
    return widget_;
  }
  QString Title() override { return ctl::ctl_qstring(resultdesk::kPageTitle); }
  void SetPageSite(CtlPageSite* site) override { site_ = site; }
  int SetObjects(const std::vector<QObject*>& objects) override {
    objects_ = objects;
    return widget_ != nullptr ? fill() : ctl::S_OK;
  }
  int Apply() override {
    const QString text = cut_bytes(edit_->text(), 255);
    for (QObject* o : objects_) {
      if (text.isEmpty() && mixed_) continue;
      o->setProperty("Identifier", text);
      const ctl::LastCall& last = ctl::ctl_last_call();
      if (last.hresult != ctl::S_OK) {
        plat::MessageBox(nullptr, last.description.c_str(), "Error", plat::MB_ICONEXCLAMATION);
        return ctl::E_FAIL;
      }
    }
    dirty_ = false;
    return ctl::S_OK;
  }
  bool IsPageDirty() override { return dirty_; }
  void Help() override { CtlShowHelp(300); }

 private:
  int fill() {
    mixed_ = false;
    for (size_t i = 0; i < objects_.size(); ++i) {
      const QString value = cut_bytes(objects_[i]->property("Identifier").toString(), 256);
      const ctl::LastCall& last = ctl::ctl_last_call();
      if (last.hresult != ctl::S_OK) {
        plat::MessageBox(nullptr, last.description.c_str(), "Error", plat::MB_ICONEXCLAMATION);
        return ctl::E_FAIL;
      }
      if (i == 0) {
        edit_->setText(value);
      } else if (value != edit_->text()) {
        edit_->clear();
        mixed_ = true;
      }
    }
    dirty_ = false;
    if (site_ != nullptr) site_->OnStatusChange(3);
    return ctl::S_OK;
  }
  void set_dirty() {
    dirty_ = true;
    if (site_ != nullptr) site_->OnStatusChange(3);
  }

  std::vector<QObject*> objects_;
  CtlPageSite* site_ = nullptr;
  QWidget* widget_ = nullptr;
  QLineEdit* edit_ = nullptr;
  bool dirty_ = false;
  bool mixed_ = false;
};

}  // namespace

int DllGetPropertyPage(const char* page_clsid, CtlPropertyPage** out) {
  return CtlServePropertyPage<RRManProp>(page_clsid, "{F918DE42-4777-11D2-8A8F-0000E20DBE64}", out);
}
