// The property frame and the stock colour page (ctlpages.h).
#include "RCGCOMM/ctlpages.h"

#include <cstring>
#include <memory>

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "RCGCOMM/ctlerror.h"
#include "RCGCOMM/ctltable.h"
#include "platform/module.h"
#include "platform/msgbox.h"
#include "platform/text.h"

namespace {

struct PageRow {
  const char* clsid;
  const char* library;
};
// Maps a page class identifier to the library that serves it; CtlCreatePropertyPage loads the
// first row whose identifier matches exactly.
constexpr PageRow kPages[] = {
    {"{F918DE42-4777-11D2-8A8F-0000E20DBE64}", "RESULTDESK.dll"},  // RRManProp
    {"{CF937834-5761-11D2-9235-0000E20D1B17}", "PICTSHOW.dll"},    // ImgViewProp
    {"{015A0C92-5247-11D2-85D3-00A0C9847CF1}", "CHARFIX.dll"},     // CharEditProp
    {"{BD790151-94D3-11D2-85D3-00A0C9847CF1}", "MARKFIX.dll"},     // MarkEditProp
    {"{094E86A3-5E4A-11D2-8AA4-0000E20DBE64}", "READPANEL.dll"},   // CharRecogProp
};

// The stock colour page: one colour property of the objects at a time, its
// value as the OLE_COLOR number.
class ColorPage : public CtlPageBase {
 public:
  explicit ColorPage(std::vector<QByteArray> names) : names_(std::move(names)) {}
  QString Title() override { return QStringLiteral("Color"); }
  // Writes only after the operator edited the value. Base 0 lets toUInt read "0x0000FF" and "255"
  // both as 255, and it reads a leading 0 as octal.
  int Apply() override {
    if (!IsPageDirty() || list_ == nullptr) return ctl::S_OK;
    bool ok = false;
    const uint value = value_->text().toUInt(&ok, 0);
    const QByteArray name = names_[static_cast<size_t>(list_->currentIndex())];
    // The same value goes to every object in order, and this thread's record is checked after each
    // write. The first failure stops the loop, so objects before it keep the new value.
    for (QObject* o : Objects()) {
      if (ok) o->setProperty(name.constData(), value);
      const ctl::LastCall& last = ctl::ctl_last_call();
      if (!ok || last.hresult != ctl::S_OK) {
        plat::MessageBox(nullptr, last.description.c_str(), "Error", plat::MB_ICONEXCLAMATION);
        return ctl::E_FAIL;
      }
    }
    MarkClean(kTellNobody);
    return ctl::S_OK;
  }
  void Help() override {}

 protected:
  void Build(QWidget* page) override {
    page->setObjectName("colorpage");
    auto* layout = new QVBoxLayout(page);
    list_ = new QComboBox(page);
    list_->setObjectName("property");
    for (const QByteArray& n : names_) list_->addItem(QString::fromLatin1(n));
    value_ = new QLineEdit(page);
    value_->setObjectName("value");
    layout->addWidget(list_);
    layout->addWidget(value_);
    // Picking another property re-reads it from the first object, which drops any unapplied edit
    // of the previous one.
    QObject::connect(list_, &QComboBox::currentIndexChanged, page, [this] { Fill(); });
    // textEdited fires only when the operator types, not on Fill's setText, so filling never marks
    // the page dirty.
    QObject::connect(value_, &QLineEdit::textEdited, page, [this] { MarkDirty(); });
  }
  // The chosen colour of the first object, as the number a host shows.
  int Fill() override {
    if (Objects().empty() || list_ == nullptr || list_->currentIndex() < 0) return ctl::S_OK;
    const QByteArray name = names_[static_cast<size_t>(list_->currentIndex())];
    // Shows six zero-padded hex digits after 0x, so 255 shows as 0x0000ff; a property that does
    // not convert to a number shows 0x000000.
    value_->setText(QStringLiteral("0x%1").arg(Objects()[0]->property(name.constData()).toUInt(), 6, 16, QChar('0')));
    MarkClean(kTellNobody);
    return ctl::S_OK;
  }

 private:
  std::vector<QByteArray> names_;
  QComboBox* list_ = nullptr;
  QLineEdit* value_ = nullptr;
};

// The frame: the pages in tabs, and OK, Cancel and Apply.
class Frame : public QDialog, public CtlPageSite {
 public:
  // Each page gets its site before its widget is built, so status changes reach the frame. Widget
  // comes before SetObjects, so SetObjects fills the built dialog at once, and addTab reparents
  // the dialog into the tabs.
  Frame(QWidget* parent, std::vector<std::unique_ptr<CtlPropertyPage>> pages, const std::vector<QObject*>& objects)
      : QDialog(parent), pages_(std::move(pages)) {
    setObjectName("propertyframe");
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName("tabs");
    for (auto& page : pages_) {
      page->SetPageSite(this);
      tabs->addTab(page->Widget(), page->Title());
      page->SetObjects(objects);
    }
    layout->addWidget(tabs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    buttons->setObjectName("buttons");
    apply_ = buttons->button(QDialogButtonBox::Apply);
    apply_->setObjectName("apply");
    apply_->setEnabled(false);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ok");
    connect(apply_, &QPushButton::clicked, this, [this] { apply_all(); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
      // OK closes the dialog only when every dirty page applied without error; a failure keeps it
      // open.
      if (apply_all()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
  }

  void OnStatusChange(int) override {
    // Pages can report while the constructor is still running, before the Apply button exists.
    if (apply_ == nullptr) return;
    // Apply is offered while a page holds what the controls do not.
    bool dirty = false;
    // The flags are ignored; Apply follows only whether any page is dirty.
    for (auto& page : pages_) dirty = dirty || page->IsPageDirty();
    apply_->setEnabled(dirty);
  }

 private:
  bool apply_all() {
    for (auto& page : pages_) {
      // Pages apply in tab order and the first failure stops the rest; pages before it have
      // already written their values.
      if (page->IsPageDirty() && page->Apply() != ctl::S_OK) return false;
    }
    apply_->setEnabled(false);
    return true;
  }

  std::vector<std::unique_ptr<CtlPropertyPage>> pages_;
  QPushButton* apply_ = nullptr;
};

}  // namespace

// --- what every page shares -------------------------------------------------
CtlPageBase::~CtlPageBase() {
  // A dialog taken into a frame's tabs has a parent that deletes it, so only an orphan is deleted
  // here. The QPointer is already null if the owner deleted the dialog first.
  if (widget_ != nullptr && widget_->parent() == nullptr) delete widget_.data();
}

QWidget* CtlPageBase::Widget() {
  if (widget_ != nullptr) return widget_;
  widget_ = new QWidget;
  // Build must run before Fill, because Fill writes into the controls that Build made.
  Build(widget_);
  Fill();
  return widget_;
}

int CtlPageBase::SetObjects(const std::vector<QObject*>& objects) {
  objects_ = objects;
  // Without a dialog nothing is filled now; Widget fills it when the dialog is first built.
  return widget_ != nullptr ? Fill() : ctl::S_OK;
}

void CtlPageBase::MarkDirty() {
  dirty_ = true;
  if (site_ != nullptr) site_->OnStatusChange(3);
}

void CtlPageBase::MarkClean(int status) {
  dirty_ = false;
  if (site_ != nullptr && status != kTellNobody) site_->OnStatusChange(status);
}

namespace ctl {

QString ctl_cut_sjis(const QString& text, size_t limit) {
  std::string sjis;
  if (!ctl_sjis(text, sjis)) return text;
  std::string kept;
  for (size_t i = 0; i < sjis.size();) {
    // A lead byte counts as two bytes only when a trail byte follows, so a lone lead byte at the
    // end counts as one.
    const size_t w = plat::sjis_lead(static_cast<uint8_t>(sjis[i])) && i + 1 < sjis.size() ? 2 : 1;
    // Stops before any character that would pass the limit: with limit 3 and two double-byte
    // characters, only the first 2 bytes are kept.
    if (kept.size() + w > limit) break;
    kept.append(sjis, i, w);
    i += w;
  }
  return ctl_qstring(kept);
}

}  // namespace ctl

int CtlCreatePropertyPage(const char* page_clsid, CtlPropertyPage** out) {
  if (out == nullptr) return ctl::E_POINTER;
  *out = nullptr;
  for (const PageRow& row : kPages) {
    if (page_clsid == nullptr || std::strcmp(row.clsid, page_clsid) != 0) continue;
    plat::Module module = plat::load_library(row.library);
    // A load or lookup failure becomes the HRESULT of the platform error; for example, error 2
    // gives 0x80070002.
    if (module == nullptr) return ctl::hresult_from_win32(plat::GetLastError());
    using Entry = int (*)(const char*, CtlPropertyPage**);
    auto entry = reinterpret_cast<Entry>(plat::get_proc(module, "DllGetPropertyPage"));
    if (entry == nullptr) return ctl::hresult_from_win32(plat::GetLastError());
    return entry(page_clsid, out);
  }
  return ctl::REGDB_E_CLASSNOTREG;
}

QDialog* CtlOpenPropertyFrame(QWidget* parent, const std::vector<QObject*>& objects) {
  if (objects.empty() || objects[0] == nullptr) return nullptr;
  const QMetaObject* meta = objects[0]->metaObject();
  std::vector<std::unique_ptr<CtlPropertyPage>> pages;
  const int at = meta->indexOfClassInfo("PropertyPages");
  if (at >= 0) {
    for (const QByteArray& clsid : QByteArray(meta->classInfo(at).value()).split(';')) {
      CtlPropertyPage* page = nullptr;
      // An identifier that no library serves is skipped, and the frame shows only the pages that
      // could be made.
      if (CtlCreatePropertyPage(clsid.constData(), &page) == ctl::S_OK && page != nullptr) pages.emplace_back(page);
    }
  }
  std::vector<QByteArray> colors;
  // propertyOffset skips inherited properties, so only properties declared by the first object's
  // own class whose names end in Color reach the colour page.
  for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
    const QByteArray name(meta->property(i).name());
    if (name.endsWith("Color")) colors.push_back(name);
  }
  if (!colors.empty()) pages.emplace_back(new ColorPage(std::move(colors)));
  // A control with neither listed pages nor colour properties gets no frame.
  if (pages.empty()) return nullptr;
  return new Frame(parent, std::move(pages), objects);
}

void CtlShowHelp(unsigned int context) { plat::ShowHelpTopic(context); }

namespace {
class HelpOnF1 : public QObject {
 public:
  HelpOnF1(QObject* parent, unsigned int (*context_of)(const QString&)) : QObject(parent), context_of_(context_of) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only F1 is consumed; every other event passes on to the watched widget.
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1) return false;
    CtlShowHelp(context_of_(watched->objectName()));
    return true;
  }

 private:
  unsigned int (*context_of_)(const QString&);
};
}  // namespace

void CtlHelpOnF1(QWidget* page, const std::vector<QWidget*>& controls, unsigned int (*context_of)(const QString& id)) {
  // One filter serves the page and all its controls, and as the page's child it is destroyed with
  // the page.
  auto* filter = new HelpOnF1(page, context_of);
  page->installEventFilter(filter);
  for (QWidget* w : controls) w->installEventFilter(filter);
}
