// CharRecogProp: the property page of CharRecog's ReadSeerPath and AI, for
// one or more controls. It reads and writes through the controls'
// properties, so their rules (AI's range) apply to what it writes.
#include <string>
#include <vector>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include "OCX/CharRecog/charrecog_texts.h"
#include "OCX/CharRecog/readpanel.h"
#include "RCGCOMM/rcgcomm.h"
#include "platform/msgbox.h"
#include "platform/text.h"

namespace {

constexpr const char* kPageClsid = "{094E86A3-5E4A-11D2-8AA4-0000E20DBE64}";
constexpr size_t kMaxPathText = 255;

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

unsigned int help_context(const QString& id) {
  if (id == "202") return 151;
  if (id == "205") return 153;
  return 150;
}

class CharRecogProp : public CtlPropertyPage {
 public:
  // A page whose dialog no frame took owns it.
  ~CharRecogProp() override {
    if (widget_ != nullptr && widget_->parent() == nullptr) delete widget_.data();
  }
  QWidget* Widget() override {
    if (widget_ == nullptr) {
      widget_ = new QWidget;
      widget_->setObjectName("106");
      auto* layout = new QVBoxLayout(widget_);
      auto* path_label = new QLabel(QStringLiteral("ReadSeerPath(&R):"), widget_);
      edit_ = new QLineEdit(widget_);
      edit_->setObjectName("202");
      path_label->setBuddy(edit_);
      auto* ai_label = new QLabel(QStringLiteral("AI(&I):"), widget_);
      list_ = new QComboBox(widget_);
      list_->setObjectName("205");
      ai_label->setBuddy(list_);
      layout->addWidget(path_label);
      layout->addWidget(edit_);
      layout->addWidget(ai_label);
      layout->addWidget(list_);
      QObject::connect(edit_, &QLineEdit::textEdited, widget_, [this] { set_dirty(); });
      QObject::connect(list_, &QComboBox::activated, widget_, [this] { set_dirty(); });
      CtlHelpOnF1(widget_, {edit_, list_}, help_context);
      fill();
    }
    return widget_;
  }
  QString Title() override { return ctl::ctl_qstring(readpanel::kPageTitle); }
  void SetPageSite(CtlPageSite* site) override { site_ = site; }
  int SetObjects(const std::vector<QObject*>& objects) override {
    objects_ = objects;
    return widget_ != nullptr ? fill() : ctl::S_OK;
  }
  int Apply() override {
    const QString text = cut_bytes(edit_->text(), kMaxPathText);
    const int selected = list_->currentIndex();
    for (QObject* o : objects_) {
      if (!(text.isEmpty() && paths_differ_)) {
        o->setProperty("ReadSeerPath", text);
        if (!succeeded()) return ctl::E_FAIL;
      }
      if (selected >= 0) {
        o->setProperty("AI", static_cast<short>(selected));
        if (!succeeded()) return ctl::E_FAIL;
      }
    }
    dirty_ = false;
    return ctl::S_OK;
  }
  bool IsPageDirty() override { return dirty_; }
  void Help() override { CtlShowHelp(150); }

 private:
  // The last property call went through; else its description is shown.
  static bool succeeded() {
    const ctl::LastCall& last = ctl::ctl_last_call();
    if (last.hresult == ctl::S_OK || last.hresult == ctl::S_FALSE) return true;
    plat::MessageBox(nullptr, last.description.c_str(), "Error", plat::MB_ICONEXCLAMATION);
    return false;
  }

  int fill() {
    list_->clear();
    for (const char* item : readpanel::kAIItems) list_->addItem(ctl::ctl_qstring(item));
    paths_differ_ = false;
    for (size_t i = 0; i < objects_.size(); ++i) {
      const QString path = objects_[i]->property("ReadSeerPath").toString();
      if (!succeeded()) return ctl::E_FAIL;
      const int ai = objects_[i]->property("AI").toInt();
      if (!succeeded()) return ctl::E_FAIL;
      if (i == 0) {
        edit_->setText(path);
        list_->setCurrentIndex(ai == 0 || ai == 1 ? ai : -1);
        continue;
      }
      if (path != edit_->text() || paths_differ_) {
        edit_->clear();
        paths_differ_ = true;
      }
      if (ai != list_->currentIndex()) list_->setCurrentIndex(-1);
    }
    dirty_ = false;
    if (site_ != nullptr) site_->OnStatusChange(0);
    return ctl::S_OK;
  }
  void set_dirty() {
    dirty_ = true;
    if (site_ != nullptr) site_->OnStatusChange(3);
  }

  std::vector<QObject*> objects_;
  CtlPageSite* site_ = nullptr;
  QPointer<QWidget> widget_;
  QLineEdit* edit_ = nullptr;
  QComboBox* list_ = nullptr;
  bool dirty_ = false;
  bool paths_differ_ = false;
};

}  // namespace

int DllGetPropertyPage(const char* page_clsid, CtlPropertyPage** out) {
  return CtlServePropertyPage<CharRecogProp>(page_clsid, kPageClsid, out);
}
