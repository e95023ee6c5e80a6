// ImgViewProp: the property page of ImgView's FormatName, FieldName,
// RRManID, PaintZoom, ImageAttr and ImageCursor, for one or more views. It
// reads and writes through the views' properties, so their rules apply to
// what it writes; the colours go to the stock colour page.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include "OCX/ImgView/imgview_texts.h"
#include "OCX/ImgView/pictshow.h"
#include "RCGCOMM/rcgcomm.h"
#include "platform/msgbox.h"

namespace {

using namespace pictshow;

// Mixed flags: the selected views disagree on the property.
enum : unsigned {
  // One bit per property, ORed into mixed_ by Fill when the selected views disagree; Apply's
  // helpers test the same bit to leave that property alone.
  kMixedFormat = 1,
  kMixedField = 2,
  kMixedZoom = 4,
  kMixedAttr = 8,
  kMixedCursor = 0x10,
  kMixedRRMan = 0x20,
};

// Maps a box's object name (the ids Build gives) to its help context; any other name gets the same
// context that Help uses for the whole page.
unsigned int help_context(const QString& id) {
  static const struct {
    const char* id;
    unsigned context;
  } kHelp[] = {{"201", 324}, {"202", 330}, {"203", 325}, {"205", 356}, {"206", 354}, {"207", 355}};
  for (const auto& h : kHelp) {
    if (id == h.id) return h.context;
  }
  return 353;
}

class ImgViewProp : public CtlPageBase {
 public:
  QString Title() override { return ctl::ctl_qstring(ctl::kPageTitle); }
  // Writes every property to each selected view in turn and stops at the first refusal, so views
  // earlier in the list keep what was already written. apply_zoom shows its own box, so its
  // failure returns E_FAIL without going through fail().
  int Apply() override {
    for (QObject* o : Objects()) {
      if (!apply_text(o, "FormatName", format_, kMixedFormat)) return fail();
      if (!apply_text(o, "FieldName", field_, kMixedField)) return fail();
      if (!apply_zoom(o)) return ctl::E_FAIL;
      if (!apply_list(o, "ImageAttr", attr_, kMixedAttr)) return fail();
      if (!apply_list(o, "ImageCursor", cursor_, kMixedCursor)) return fail();
      if (!apply_text(o, "RRManID", rrman_, kMixedRRMan)) return fail();
    }
    MarkClean(3);
    return ctl::S_OK;
  }
  void Help() override { CtlShowHelp(353); }

 protected:
  void Build(QWidget* page) override {
    // These object names are the ids that help_context looks up for F1.
    page->setObjectName("106");
    auto* form = new QFormLayout(page);
    auto edit = [&](const char* id, const char* label) {
      auto* e = new QLineEdit(page);
      e->setObjectName(id);
      form->addRow(QString::fromLatin1(label), e);
      // textEdited fires only for the user's typing, so Fill's setText does not mark the page
      // dirty.
      QObject::connect(e, &QLineEdit::textEdited, page, [this] { MarkDirty(); });
      return e;
    };
    format_ = edit("201", "FormatName(&N):");
    rrman_ = edit("202", "RRManID(&R):");
    field_ = edit("203", "FieldName(&F):");
    zoom_ = edit("205", "PaintZoom(&Z):");
    auto list = [&](const char* id, const char* label) {
      auto* c = new QComboBox(page);
      c->setObjectName(id);
      form->addRow(QString::fromLatin1(label), c);
      return c;
    };
    attr_ = list("206", "ImageAttr(&I):");
    cursor_ = list("207", "ImageCursor(&C):");
    // The dialog's initialisation: the entries, then the values.
    for (const char* name : kImageAttrNames) attr_->addItem(ctl::ctl_qstring(name));
    for (const char* name : kImageCursorNames) cursor_->addItem(ctl::ctl_qstring(name));
    CtlHelpOnF1(page, {format_, rrman_, field_, zoom_, attr_, cursor_}, help_context);
    // activated fires only on the user's choice, so Fill's setCurrentIndex leaves the page clean.
    QObject::connect(attr_, &QComboBox::activated, page, [this] { MarkDirty(); });
    QObject::connect(cursor_, &QComboBox::activated, page, [this] { MarkDirty(); });
  }
  int Fill() override;

 private:
  // Reads one property; false (after the box) when the read fails.
  bool read(QObject* o, const char* name, QVariant& out) {
    // The view's accessor records its result as the last call, which the next line reads.
    out = o->property(name);
    const ctl::LastCall& last = ctl::ctl_last_call();
    if (last.hresult == ctl::S_OK) return true;
    plat::MessageBox(nullptr, last.description.c_str(), ctl::kPageErrorCaption, plat::MB_ICONSTOP);
    return false;
  }

  bool apply_text(QObject* o, const char* name, QLineEdit* e, unsigned flag) {
    // An empty box is skipped only when the views disagreed. When they agreed, an empty box writes
    // the empty string to every view.
    if (e->text().isEmpty() && (mixed_ & flag) != 0) return true;
    o->setProperty(name, e->text());
    return ctl::ctl_last_call().hresult == ctl::S_OK;
  }
  bool apply_list(QObject* o, const char* name, QComboBox* c, unsigned flag) {
    if (c->currentIndex() < 0 && (mixed_ & flag) != 0) return true;
    // No selection and no disagreement: -1 goes to the control, which
    // refuses it.
    o->setProperty(name, c->currentIndex());
    return ctl::ctl_last_call().hresult == ctl::S_OK;
  }
  bool apply_zoom(QObject* o) {
    bool number = false;
    // The text must parse as an integer in 0..32767, the range of the short property. For example
    // "0" is written (fit the window), while "abc" or "40000" are refused here unless the zoom was
    // mixed and left empty.
    const int value = zoom_->text().toInt(&number);
    if (!number && (mixed_ & kMixedZoom) != 0) return true;
    if (number && value >= 0 && value <= 32767) {
      o->setProperty("PaintZoom", value);
      if (ctl::ctl_last_call().hresult == ctl::S_OK) return true;
      fail();
      return false;
    }
    // The page's own refusal; the box shows the view's zoom again.
    ctl::ctl_result_text(ctl::CTL_E_INVALIDPROPERTYVALUE, ctl::kInvalidValueText, "ImgViewProp");
    plat::MessageBox(nullptr, ctl::kInvalidValueText, ctl::kPageErrorCaption, plat::MB_ICONSTOP);
    // The box is refilled from the view being applied, not from the first view.
    zoom_->setText(QString::number(o->property("PaintZoom").toInt()));
    ctl::ctl_result_text(ctl::CTL_E_INVALIDPROPERTYVALUE, ctl::kInvalidValueText, "ImgViewProp");
    return false;
  }
  int fail() {
    plat::MessageBox(nullptr, ctl::ctl_last_call().description.c_str(), ctl::kPageErrorCaption, plat::MB_ICONSTOP);
    return ctl::E_FAIL;
  }

  QLineEdit* format_ = nullptr;
  QLineEdit* rrman_ = nullptr;
  QLineEdit* field_ = nullptr;
  QLineEdit* zoom_ = nullptr;
  QComboBox* attr_ = nullptr;
  QComboBox* cursor_ = nullptr;
  unsigned mixed_ = 0;
};

// The first view's values; a value the views disagree on is left empty
// (unselected for the lists) and flagged, and Apply then leaves it alone.
int ImgViewProp::Fill() {
  // Cleared first so flags from an earlier Fill do not survive.
  mixed_ = 0;
  const std::vector<QObject*>& objects = Objects();
  for (size_t i = 0; i < objects.size(); ++i) {
    QObject* o = objects[i];
    const bool first = i == 0;
    QVariant v;
    auto text = [&](const char* name, QLineEdit* e, unsigned flag) {
      // A failed read has already shown its box; it leaves the field as it is and does not flag
      // it.
      if (!read(o, name, v)) return;
      if (first) {
        e->setText(v.toString());
      } else if (e->text() != v.toString()) {
        e->clear();
        mixed_ |= flag;
      }
    };
    auto list = [&](const char* name, QComboBox* c, unsigned flag) {
      if (!read(o, name, v)) return;
      if (first) {
        // A value past the entries selects nothing. For example ImageAttr 3 with three entries
        // gives -1.
        c->setCurrentIndex(v.toInt() < c->count() ? v.toInt() : -1);
      } else if (c->currentIndex() != v.toInt()) {
        c->setCurrentIndex(-1);
        mixed_ |= flag;
      }
    };
    text("FormatName", format_, kMixedFormat);
    text("FieldName", field_, kMixedField);
    if (read(o, "PaintZoom", v)) {
      // The zoom is compared as the text of the number, the same form the box holds.
      const QString z = QString::number(v.toInt());
      if (first) {
        zoom_->setText(z);
      } else if (zoom_->text() != z) {
        zoom_->clear();
        mixed_ |= kMixedZoom;
      }
    }
    list("ImageAttr", attr_, kMixedAttr);
    list("ImageCursor", cursor_, kMixedCursor);
    text("RRManID", rrman_, kMixedRRMan);
  }
  MarkClean(3);
return ctl::S_OK;
}

}  // namespace

// Hands out this page through the shared helper under the page's class id, the one the control
// lists as its property page.
int DllGetPropertyPage(const char* page_clsid, CtlPropertyPage** out) {
  return CtlServePropertyPage<ImgViewProp>(page_clsid, "{CF937834-5761-11D2-9235-0000E20D1B17}", out);
}
