// CharRecogProp: the property page of CharRecog's ReadSeerPath and AI, for
// one or more controls. It reads and writes through the controls'
// properties, so their rules (AI's range) apply to what it writes.
#include <string>
#include <vector>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include "OCX/CharRecog/charrecog_texts.h"
#include "OCX/CharRecog/readpanel.h"
#include "RCGCOMM/rcgcomm.h"
#include "platform/msgbox.h"

namespace {

constexpr const char* kPageClsid = "{094E86A3-5E4A-11D2-8AA4-0000E20DBE64}";
constexpr size_t kMaxPathText = 255;

unsigned int help_context(const QString& id) {
  if (id == "202") return 151;
  if (id == "205") return 153;
  return 150;
}

class CharRecogProp : public CtlPageBase {
 public:
  QString Title() override { return ctl::ctl_qstring(ctl::kPageTitle); }
  int Apply() override {
    const QString text = ctl::ctl_cut_sjis(edit_->text(), kMaxPathText);
    const int selected = list_->currentIndex();
    for (QObject* o : Objects()) {
      if (!(text.isEmpty() && paths_differ_)) {
        o->setProperty("ReadSeerPath", text);
        if (!succeeded()) return ctl::E_FAIL;
      }
      if (selected >= 0) {
        o->setProperty("AI", static_cast<short>(selected));
        if (!succeeded()) return ctl::E_FAIL;
      }
    }
    MarkClean(kTellNobody);
    return ctl::S_OK;
  }
  void Help() override { CtlShowHelp(150); }

 protected:
  void Build(QWidget* page) override {
    page->setObjectName("106");
    auto* layout = new QVBoxLayout(page);
    auto* path_label = new QLabel(QStringLiteral("ReadSeerPath(&R):"), page);
    edit_ = new QLineEdit(page);
    edit_->setObjectName("202");
    path_label->setBuddy(edit_);
    auto* ai_label = new QLabel(QStringLiteral("AI(&I):"), page);
    list_ = new QComboBox(page);
    list_->setObjectName("205");
    ai_label->setBuddy(list_);
    layout->addWidget(path_label);
    layout->addWidget(edit_);
    layout->addWidget(ai_label);
    layout->addWidget(list_);
    QObject::connect(edit_, &QLineEdit::textEdited, page, [this] { MarkDirty(); });
    QObject::connect(list_, &QComboBox::activated, page, [this] { MarkDirty(); });
    CtlHelpOnF1(page, {edit_, list_}, help_context);
  }

  // The first object's values; a path the objects disagree on is left
  // empty (and Apply then leaves the paths alone), an AI they disagree on
  // unselected.
  int Fill() override {
    list_->clear();
    for (const char* item : readpanel::kAIItems) list_->addItem(ctl::ctl_qstring(item));
    paths_differ_ = false;
    const std::vector<QObject*>& objects = Objects();
    for (size_t i = 0; i < objects.size(); ++i) {
      const QString path = objects[i]->property("ReadSeerPath").toString();
      if (!succeeded()) return ctl::E_FAIL;
      const int ai = objects[i]->property("AI").toInt();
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
    MarkClean(0);
    return ctl::S_OK;
  }

 private:
  // The last property call went through; else its description is shown.
  static bool succeeded() {
    const ctl::LastCall& last = ctl::ctl_last_call();
    if (last.hresult == ctl::S_OK || last.hresult == ctl::S_FALSE) return true;
    plat::MessageBox(nullptr, last.description.c_str(), "Error", plat::MB_ICONEXCLAMATION);
    return false;
  }

  QLineEdit* edit_ = nullptr;
  QComboBox* list_ = nullptr;
  bool paths_differ_ = false;
};

}  // namespace

int DllGetPropertyPage(const char* page_clsid, CtlPropertyPage** out) {
  return CtlServePropertyPage<CharRecogProp>(page_clsid, kPageClsid, out);
}
