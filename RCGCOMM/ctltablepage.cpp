// The table-driven property page of the correction controls (ctlpages.h,
// CtlCreateTablePage): one implementation, driven by a control's page table
// and value-name tables.
//
//   Widget        the dialog: a label and its control per row
//   fill          the controls from the selected objects (rows that
//                 disagree are left empty and flagged)
//   Apply         the controls into the objects, stopping at the first
//                 refusal, which is shown in the error box
//   help          F1 on a control gives its row's context, elsewhere 315
#include <memory>
#include <vector>

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVariant>
#include <QWidget>

#include "RCGCOMM/ctlerror.h"
#include "RCGCOMM/ctlpages.h"
#include "RCGCOMM/ctlvalues.h"
#include "platform/msgbox.h"

namespace {

constexpr unsigned int kOtherHelp = 315;
constexpr uint32_t MB_ICONERROR = 0x10;

class TablePage;

// F1 anywhere on the page.
class HelpFilter : public QObject {
 public:
  explicit HelpFilter(TablePage* page, QObject* parent) : QObject(parent), page_(page) {}
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TablePage* page_;
};

class TablePage : public CtlPageBase {
 public:
  // One flag per row, set when the selected objects disagree on that row; Fill and Apply index it
  // like spec_->items.
  TablePage(const ctl::PageSpec* spec, const char* class_name) : spec_(spec), class_name_(class_name) {
    differs_.assign(static_cast<size_t>(spec->item_count), false);
  }

  QString Title() override { return ctl::ctl_qstring(spec_->title); }
  int Apply() override;
  void Help() override { CtlShowHelp(spec_->help_context); }

  // F1 on a row's control shows that row's context; the labels and the page itself also carry the
  // filter but match no control, so they get kOtherHelp.
  void HelpFor(QObject* watched) {
    for (int i = 0; i < spec_->item_count; ++i) {
      if (watched == controls_[static_cast<size_t>(i)]) {
        CtlShowHelp(spec_->items[i].help_context);
        return;
      }
    }
    CtlShowHelp(kOtherHelp);
  }

 protected:
  void Build(QWidget* page) override {
    page->setObjectName("107");
    auto* grid = new QGridLayout(page);
    // The page, each label and each control share one filter, so F1 reaches HelpFor whichever of
    // them has the focus.
    auto* filter = new HelpFilter(this, page);
    page->installEventFilter(filter);
    for (int i = 0; i < spec_->item_count; ++i) {
      const ctl::PageItem& item = spec_->items[i];
      auto* label = new QLabel(ctl::ctl_qstring(spec_->labels[i]), page);
      label->setObjectName(QStringLiteral("label%1").arg(i));
      label->installEventFilter(filter);
      QWidget* control = nullptr;
      // Kind 2 rows are lists; every other kind is a line edit, read by Fill and Apply as a number
      // for kind 1 and as text otherwise.
      if (item.kind == 2) {
        auto* box = new QComboBox(page);
        // The list index is the value: the names go in in row order.
        if (const ctl::ValueNames* t = ctl::ctl_value_names(spec_->values, spec_->value_count, item.dispid)) {
          for (int r = 0; r < t->count; ++r) box->addItem(ctl::ctl_qstring(t->rows[r].name));
        }
        // User edits mark the page dirty; changed() ignores those made while Fill writes the
        // controls.
        QObject::connect(box, &QComboBox::currentIndexChanged, page, [this] { changed(); });
        control = box;
      } else {
        auto* edit = new QLineEdit(page);
        QObject::connect(edit, &QLineEdit::textChanged, page, [this] { changed(); });
        control = edit;
      }
      control->setObjectName(QString::number(item.control_id));
      control->installEventFilter(filter);
      label->setBuddy(control);
      // controls_ follows the row order, so Fill, Apply and HelpFor find a row's control by its
      // row number.
      controls_.push_back(control);
      grid->addWidget(label, i, 0);
      grid->addWidget(control, i, 1);
    }
  }
  int Fill() override;

 private:
  const char* name_of(int dispid) const {
    for (int i = 0; i < spec_->prop_count; ++i) {
      if (spec_->props[i].dispid == dispid) return spec_->props[i].name;
    }
    // An unknown DISPID yields an empty name, which no property has, so read() then fails.
    return "";
  }
  bool ours(QObject* o) const { return o != nullptr && o->inherits(class_name_); }
  // Reads a property through the meta-object system; false when the
  // control refused the read.
  bool read(QObject* o, int dispid, QVariant& out) const {
    out = o->property(name_of(dispid));
    // Both an invalid value and a failing last-call result count as a refused read.
    return out.isValid() && ctl::ctl_last_call().hresult == ctl::S_OK;
  }
  void changed() {
    if (!filling_) MarkDirty();
  }
  int refuse(const std::string& description);

  const ctl::PageSpec* spec_;
  const char* class_name_;
  std::vector<QWidget*> controls_;
  std::vector<bool> differs_;
  bool filling_ = false;
};

bool HelpFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
    page_->HelpFor(watched);
    return true;
  }
  return false;
}

int TablePage::Fill() {
  // filling_ stays set while the controls are written, so their change signals do not mark the
  // page dirty.
  filling_ = true;
  for (int i = 0; i < spec_->item_count; ++i) {
    const ctl::PageItem& item = spec_->items[i];
    differs_[static_cast<size_t>(i)] = false;
    QWidget* control = controls_[static_cast<size_t>(i)];
    bool first = true;
    // The first object of the class sets the control; each later one is compared with it, and the
    // first disagreement clears the control, flags the row and ends the row.
    for (QObject* o : Objects()) {
      if (!ours(o)) continue;
      QVariant v;
      // A refused read ends this row, keeping what earlier objects put in the control.
      if (!read(o, item.dispid, v)) break;
      if (item.kind == 2) {
        auto* box = static_cast<QComboBox*>(control);
        // Values are taken as 16-bit, so a read of 40000 becomes -25536.
        const int value = static_cast<short>(v.toInt());
        if (first) {
          // A value past the last list row leaves the list with no selection.
          box->setCurrentIndex(value < box->count() ? value : -1);
        } else if (box->currentIndex() >= 0 && box->currentIndex() != value) {
          box->setCurrentIndex(-1);
          differs_[static_cast<size_t>(i)] = true;
          break;
        }
      } else {
        auto* edit = static_cast<QLineEdit*>(control);
        // Numbers show as their 16-bit decimal text; text values keep at most their first 256
        // characters.
        const QString text = item.kind == 1 ? QString::number(static_cast<short>(v.toInt())) : v.toString().left(256);
        if (first) {
          edit->setText(text);
        } else {
          bool valid = true;
          // An empty edit, or for a numeric row one that does not parse, is not compared, so such
          // a row is never flagged.
          if (item.kind == 1) edit->text().toInt(&valid);
          if (!edit->text().isEmpty() && valid && edit->text() != text) {
            edit->clear();
            differs_[static_cast<size_t>(i)] = true;
            break;
          }
        }
      }
      first = false;
    }
  }
  filling_ = false;
  MarkClean(3);
  return ctl::S_OK;
}

// Shows `description` under the page's error caption and answers E_FAIL, which ends Apply.
int TablePage::refuse(const std::string& description) {
  plat::MessageBox(nullptr, description.c_str(), spec_->error_caption, MB_ICONERROR);
  return ctl::E_FAIL;
}

int TablePage::Apply() {
  // Apply indexes controls_, which Build fills, so the page's widget is made first when there is
  // none yet.
  if (!HasWidget()) Widget();
  // Every row is written to one object before the next; a refusal stops Apply with earlier objects
  // already changed.
  for (QObject* o : Objects()) {
    if (!ours(o)) continue;
    for (int i = 0; i < spec_->item_count; ++i) {
      const ctl::PageItem& item = spec_->items[i];
      QWidget* control = controls_[static_cast<size_t>(i)];
      QVariant current;
      // A refused read of the current value skips the rest of this object's rows.
      if (!read(o, item.dispid, current)) break;
      QVariant value;
      if (item.kind == 0) {
        const QString text = static_cast<QLineEdit*>(control)->text().left(256);
        // An empty edit on a row where the objects disagreed is skipped, so each object keeps its
        // own value.
        if (differs_[static_cast<size_t>(i)] && text.isEmpty()) continue;
        value = text;
      } else if (item.kind == 1) {
        auto* edit = static_cast<QLineEdit*>(control);
        bool ok = false;
        const int n = edit->text().toInt(&ok);
        // Only whole numbers 0 to 32767 pass; "-1", "40000" or "1x" are refused.
        if (!ok || n < 0 || n > 0x7FFF) {
          // The refusal is recorded as the last call's result, then the edit is put back to the
          // object's current value without marking the page dirty.
          ctl::ctl_result_text(ctl::CTL_E_INVALIDPROPERTYVALUE, spec_->invalid_value, "");
          filling_ = true;
          edit->setText(QString::number(static_cast<short>(current.toInt())));
          filling_ = false;
          return refuse(spec_->invalid_value);
        }
        value = n;
      } else {
        const int index = static_cast<QComboBox*>(control)->currentIndex();
        const ctl::ValueNames* t = ctl::ctl_value_names(spec_->values, spec_->value_count, item.dispid);
        // No selection, or an index beyond the row table, leaves the property as it is; otherwise
        // the list index picks the row whose value is put.
        if (index < 0 || t == nullptr || index >= t->count) continue;
        value = t->rows[index].value;
      }
      o->setProperty(name_of(item.dispid), value);
      const ctl::LastCall& last = ctl::ctl_last_call();
      // A put the control refuses shows the control's own description and stops Apply.
      if (last.hresult != ctl::S_OK) return refuse(last.description);
      // A row written successfully no longer counts as differing.
      differs_[static_cast<size_t>(i)] = false;
    }
  }
  MarkClean(3);
  return ctl::S_OK;
}

}  // namespace

CtlPropertyPage* CtlCreateTablePage(const ctl::PageSpec* spec, const char* class_name) {
  return new TablePage(spec, class_name);
}
