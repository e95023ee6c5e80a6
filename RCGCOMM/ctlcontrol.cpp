// What the field controls share (ctlcontrol.h).
#include "RCGCOMM/ctlcontrol.h"

#include <cstring>
#include <string>

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPoint>
#include <QVBoxLayout>
#include <QWidget>

#include "RCGCOMM/ctlerror.h"
#include "RCGCOMM/ctlpages.h"
#include "RCGCOMM/ctlsite.h"
#include "RCGCOMM/ctltable.h"
#include "RCGCOMM/ctlvalues.h"
#include "RCGCOMM/propstream.h"

namespace ctl {

// --- properties -------------------------------------------------------------
CtlProperties::CtlProperties(QWidget* control, const PropDesc* props, int count, const ValueNames* values,
                             int value_count, const char* source, std::function<void()> redraw)
    : control_(control),
      props_(props),
      count_(count),
      values_(values),
      value_count_(values != nullptr ? value_count : 0),
      source_(source),
      redraw_(std::move(redraw)) {}

const PropDesc* CtlProperties::Row(int dispid) const {
  for (int i = 0; i < count_; ++i) {
    if (props_[i].dispid == dispid) return &props_[i];
  }
  return nullptr;
}

void CtlProperties::Changed(int dispid) {
  ctl_property_changed(control_, dispid, &dirty_);
  if (redraw_) redraw_();
}

int CtlProperties::PutShort(short& member, short v, int dispid) {
  const PropDesc* row = Row(dispid);
  if (row != nullptr && row->design_only && ctl_user_mode(control_)) {
    return ctl_result(CTL_E_SETNOTSUPPORTEDATRUNTIME, source_);
  }
  if (!ctl_value_allowed(values_, value_count_, dispid, v) ||
      (row != nullptr && row->min <= row->max && (v < row->min || v > row->max))) {
    return ctl_result(CTL_E_INVALIDPROPERTYVALUE, source_);
  }
  member = v;
  Changed(dispid);
  return ctl_result(S_OK, source_);
}

int CtlProperties::PutColor(uint32_t& member, uint32_t v, int dispid) {
  if (!ctl_valid_color(v)) return ctl_result(CTL_E_INVALIDPROPERTYVALUE, source_);
  member = v;
  Changed(dispid);
  return ctl_result(S_OK, source_);
}

int CtlProperties::PutText(QString& member, const QString& v, int dispid) {
  const PropDesc* row = Row(dispid);
  if (row != nullptr && row->design_only && ctl_user_mode(control_)) {
    return ctl_result(CTL_E_SETNOTSUPPORTEDATRUNTIME, source_);
  }
  std::string sjis;
  if (!ctl_sjis(v, sjis)) return ctl_result(CTL_E_INVALIDPROPERTYVALUE, source_);
  member = v.isNull() ? QStringLiteral("") : v;
  Changed(dispid);
  return ctl_result(S_OK, source_);
}

int CtlProperties::PutFont(FontValue& font, const QFont& v, int dispid, const std::function<void()>& apply) {
  IControlContainer* container = ctl_container(control_);
  // A refused edit leaves the font as it was.
  if (container != nullptr && !container->OnRequestEdit(control_, dispid)) return ctl_result(S_OK, source_);
  font = ctl_font_value(v, font);
  if (apply) apply();
  dirty_ = true;
  if (container != nullptr) container->OnChanged(control_, dispid);
  if (redraw_) redraw_();
  return ctl_result(S_OK, source_);
}

int CtlProperties::Load(const QByteArray& stream, const std::function<void(const std::vector<PropValue>&)>& apply) {
  StreamRead read;
  const int hr = ctl_read_stream(reinterpret_cast<const uint8_t*>(stream.constData()),
                                 static_cast<size_t>(stream.size()), props_, count_, read);
  apply(read.values);
  return ctl_result(hr, source_);
}

int CtlProperties::Save(QByteArray& stream, const std::vector<PropValue>& values, int cx, int cy) {
  const std::vector<uint8_t> bytes = ctl_write_stream(props_, count_, values, cx, cy);
  stream = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  dirty_ = false;
  return ctl_result(S_OK, source_);
}

int CtlProperties::LoadBag(const QVariantMap& bag, std::vector<PropValue> values,
                           const std::function<void(const std::vector<PropValue>&)>& apply) {
  const int hr = ctl_read_bag(bag, props_, count_, values);
  if (hr == S_OK) apply(values);
  return ctl_result(hr, source_);
}

int CtlProperties::SaveBag(QVariantMap& bag, const std::vector<PropValue>& values) {
  bag = ctl_write_bag(props_, count_, values);
  return ctl_result(S_OK, source_);
}

// --- the RRMan and the image views ------------------------------------------
QObject* ctl_find_rrman(const QString& rrman_id, const char* iid) {
  if (rrman_id.isEmpty()) return nullptr;
  QObject* found = nullptr;
  const int hr = FindInstanceByProperty(CLSID_RRMan, iid, "Identifier", rrman_id, &found);
  return hr == S_OK ? found : nullptr;
}

namespace {

// The IRRClient point of the RRMan of `rrman_id`.
int rrman_point(const QString& rrman_id, CtlConnectionPoint** point) {
  QObject* found = nullptr;
  const int hr =
      FindInstanceByProperty(CLSID_RRMan, IID_IConnectionPointContainer_TEXT, "Identifier", rrman_id, &found);
  if (hr != S_OK || found == nullptr) return hr;
  return qobject_cast<IConnectionPointContainer*>(found)->FindConnectionPoint(IID_IRRClient_TEXT, point);
}

}  // namespace

int ctl_advise_rrman(QObject* sink, const QString& rrman_id, uint32_t* cookie) {
  if (*cookie != 0 || rrman_id.isEmpty()) return S_OK;
  CtlConnectionPoint* point = nullptr;
  const int hr = rrman_point(rrman_id, &point);
  if (hr != S_OK || point == nullptr) return hr;
  return point->Advise(sink, cookie);
}

int ctl_unadvise_rrman(const QString& rrman_id, uint32_t* cookie) {
  if (*cookie == 0) return S_OK;
  const uint32_t held = *cookie;
  *cookie = 0;
  CtlConnectionPoint* point = nullptr;
  int hr = rrman_point(rrman_id, &point);
  if (hr == S_OK && point != nullptr) hr = point->Unadvise(held);
  if (hr != S_OK) *cookie = held;
  return hr;
}

CRRField* ctl_field_of(const QString& rrman_id, const QString& field_name, int type2) {
  if (field_name.isEmpty()) return nullptr;
  auto* man = qobject_cast<IRRManPrivate*>(ctl_find_rrman(rrman_id, IID_IRRManPrivate_TEXT));
  CRRField* f = nullptr;
  if (man == nullptr || man->GetFieldResult(field_name, &f) != S_OK || f == nullptr) return nullptr;
  return f->GetType2() == type2 ? f : nullptr;
}

IImgViewPrivate* ctl_find_view(const QString& rrman_id, const QString& field, int attr) {
  IImgViewPrivate* found = nullptr;
  ForEachInstance(CLSID_ImgView, [&](QObject* o) {
    if (found != nullptr) return;
    bool a = false, b = false, c = false;
    if (CompareDispatchProperty(o, "RRManID", rrman_id, &a) != S_OK || !a) return;
    if (CompareDispatchProperty(o, "FieldName", field, &b) != S_OK || !b) return;
    if (CompareDispatchProperty(o, "ImageAttr", QString::number(attr), &c) != S_OK || !c) return;
    found = qobject_cast<IImgViewPrivate*>(o);
  });
  return found;
}

void ctl_set_image_cursor(const QString& rrman_id, const QString& field_name, bool popup, const RECT& field,
                          const RECT* at) {
  if (IImgViewPrivate* page = ctl_find_view(rrman_id, QStringLiteral(""), 0)) page->SetCursorRects(&field, at);
  if (IImgViewPrivate* own = ctl_find_view(rrman_id, field_name, 1)) own->SetCursorRects(&field, at);
  if (popup) {
    if (IImgViewPrivate* view = ctl_find_view(rrman_id, QStringLiteral(""), 2)) view->SetCursorRects(&field, at);
  }
}

bool ctl_show_popup(QWidget* editor, const QString& rrman_id, const QString& field_name) {
  IImgViewPrivate* popup = ctl_find_view(rrman_id, QStringLiteral(""), 2);
  if (popup == nullptr || popup->SetField(field_name) != S_OK) return false;
  const QPoint tl = editor->mapToGlobal(QPoint(0, 0));
  const RECT screen{tl.x(), tl.y(), tl.x() + editor->width(), tl.y() + editor->height()};
  return popup->PlacePopup(&screen) == S_OK && popup->Show(1) == S_OK;
}

bool ctl_hide_popup(const QString& rrman_id) {
  IImgViewPrivate* popup = ctl_find_view(rrman_id, QStringLiteral(""), 2);
  if (popup == nullptr) return false;
  popup->Show(0);
  popup->SetField(QStringLiteral(""));
  return true;
}

// --- values in Qt's terms ---------------------------------------------------
QColor ctl_ole_color(uint32_t c) {
  if ((c & 0xFF000000u) == 0x80000000u) return (c & 0xFF) == 5 ? QColor(Qt::white) : QColor(Qt::black);
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

QFont ctl_qfont(const FontValue& f) {
  QFont font(QString::fromStdU16String(f.face));
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSizeF(static_cast<double>(f.size) / 10000.0);
  font.setWeight(f.weight >= 700 ? QFont::Bold : QFont::Normal);
  font.setItalic(f.italic);
  font.setUnderline(f.underline);
  font.setStrikeOut(f.strike);
  return font;
}

FontValue ctl_font_value(const QFont& font, const FontValue& base) {
  FontValue f = base;
  f.face = font.family().toStdU16String();
  f.size = static_cast<int64_t>(font.pointSizeF() * 10000.0 + 0.5);
  f.weight = static_cast<int16_t>(font.bold() ? 700 : 400);
  f.italic = font.italic();
  f.underline = font.underline();
  f.strike = font.strikeOut();
  return f;
}

short ctl_shift_mask(Qt::KeyboardModifiers m) {
  short s = 0;
  if (m & Qt::ShiftModifier) s |= 1;
  if (m & Qt::ControlModifier) s |= 2;
  if (m & Qt::AltModifier) s |= 4;
  return s;
}

// --- the version box and the library entries --------------------------------
int ctl_about_box(QWidget* parent, const char* dialog_id, const char* caption, const char* const* lines,
                  int line_count, const char* source) {
  QDialog box(parent);
  box.setObjectName(dialog_id);
  box.setWindowTitle(ctl_qstring(caption));
  auto* layout = new QVBoxLayout(&box);
  for (int i = 0; i < line_count; ++i) layout->addWidget(new QLabel(ctl_qstring(lines[i]), &box));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  layout->addWidget(buttons);
  box.exec();
  return ctl_result(S_OK, source);
}

int ctl_serve_class_object(const char* clsid, const char* own_clsid, CInstanceClassFactory* factory,
                           CInstanceClassFactory** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (clsid == nullptr || std::strcmp(clsid, own_clsid) != 0) return CLASS_E_CLASSNOTAVAILABLE;
  *out = factory;
  return S_OK;
}

int ctl_serve_table_page(const char* page_clsid, const char* own_page, const PageSpec* spec, const char* class_name,
                         CtlPropertyPage** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (page_clsid == nullptr || std::strcmp(page_clsid, own_page) != 0) return CLASS_E_CLASSNOTAVAILABLE;
  *out = CtlCreateTablePage(spec, class_name);
  return S_OK;
}

}  // namespace ctl
