// What the field controls share (ctlcontrol.h).
#include "RCGCOMM/ctlcontrol.h"

#include <algorithm>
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
#include "RCGCOMM/ctltexts.h"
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

// Linear search over the table, so the first row with this dispid wins; a null answer makes the
// callers skip the design-only and range checks.
const PropDesc* CtlProperties::Row(int dispid) const {
  for (int i = 0; i < count_; ++i) {
    if (props_[i].dispid == dispid) return &props_[i];
  }
  return nullptr;
}

// The notice goes through ctl_property_changed with the address of the dirty flag, and the redraw
// runs only after it.
void CtlProperties::Changed(int dispid) {
  ctl_property_changed(control_, dispid, &dirty_);
  if (redraw_) redraw_();
}

int CtlProperties::PutShort(short& member, short v, int dispid) {
  const PropDesc* row = Row(dispid);
  // The design-only check comes before the value checks, so at run time a design-only row answers
  // 0x800A017E even for a bad value.
  if (row != nullptr && row->design_only && ctl_user_mode(control_)) {
    return ctl_result(CTL_E_SETNOTSUPPORTEDATRUNTIME, source_);
  }
  // A range applies only when min <= max. For min 0, max 2, the value 3 is refused; a row with min
  // 1, max 0 has no range.
  if (!ctl_value_allowed(values_, value_count_, dispid, v) ||
      (row != nullptr && row->min <= row->max && (v < row->min || v > row->max))) {
    return ctl_result(CTL_E_INVALIDPROPERTYVALUE, source_);
  }
  // The member is written only after every check passes; a refused put leaves it as it was and
  // announces nothing.
  member = v;
  Changed(dispid);
  return ctl_result(S_OK, source_);
}

int CtlProperties::PutColor(uint32_t& member, uint32_t v, int dispid) {
  // Colours have no design-only or range check; ctl_valid_color alone decides.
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
  // The converted bytes serve only to test that code page 932 can hold the text; the member keeps
  // the QString itself.
  if (!ctl_sjis(v, sjis)) return ctl_result(CTL_E_INVALIDPROPERTYVALUE, source_);
  // A null text is stored as "" so that a put never leaves the member null.
  member = v.isNull() ? QStringLiteral("") : v;
  Changed(dispid);
  return ctl_result(S_OK, source_);
}

int CtlProperties::PutFont(FontValue& font, const QFont& v, int dispid, const std::function<void()>& apply) {
  // With no container the edit goes ahead without asking.
  IControlContainer* container = ctl_container(control_);
  // A refused edit leaves the font as it was.
  if (container != nullptr && !container->OnRequestEdit(control_, dispid)) return ctl_result(S_OK, source_);
  // ctl_font_value keeps every field of the old value other than face, size and style.
  font = ctl_font_value(v, font);
  if (apply) apply();
  // Unlike the other puts, this one marks dirty and calls OnChanged itself instead of going
  // through Changed.
  dirty_ = true;
  if (container != nullptr) container->OnChanged(control_, dispid);
  if (redraw_) redraw_();
  return ctl_result(S_OK, source_);
}

// --- persistence ------------------------------------------------------------
void CtlProperties::SetLoadRule(LoadNotice notice, NullText null_text) {
  // The rule holds for later loads and for text values saved after it.
  notice_ = notice;
  null_text_ = null_text;
}

void CtlProperties::bind(int dispid, Binding binding) {
  // bindings_ is sized on the first bind, one empty slot per table row by index; rows never bound
  // keep an empty get and set.
  if (bindings_.empty()) bindings_.resize(static_cast<size_t>(count_));
  // A dispid that no row carries binds nothing.
  for (int i = 0; i < count_; ++i) {
    if (props_[i].dispid == dispid) bindings_[static_cast<size_t>(i)] = std::move(binding);
  }
}

QString CtlProperties::loaded_text(const PropValue& v) const {
  // A null text read gives a null QString under Kept and "" under Empty.
  if (v.null_text) return null_text_ == NullText::Kept ? QString() : QStringLiteral("");
  return QString::fromStdU16String(v.text);
}

PropValue CtlProperties::text_value(const QString& text) const {
  PropValue v;
  v.type = PropType::Bstr;
  // Only Kept saves a null member as a null text; under Empty it is saved as an ordinary empty
  // text.
  v.null_text = null_text_ == NullText::Kept && text.isNull();
  v.text = text.toStdU16String();
  return v;
}

namespace {

// Only the type and number are set; every other field keeps its default.
PropValue number_value(PropType type, int32_t n) {
  PropValue v;
  v.type = type;
  v.number = n;
  return v;
}

// The stored change, then the put's own side effect.
template <class Assign>
std::function<void(const PropValue&)> then(Assign assign, std::function<void()> after) {
  // The value is assigned before `after` runs, so the side effect sees the new value.
  return [assign = std::move(assign), after = std::move(after)](const PropValue& v) {
    assign(v);
    if (after) after();
  };
}

}  // namespace

void CtlProperties::Bind(int dispid, short& member, std::function<void()> after) {
  // The lambdas hold a reference to `member`, so it must outlive this object's bindings.
  bind(dispid, {[&member] { return number_value(PropType::I2, member); },
                then([&member](const PropValue& v) { member = static_cast<short>(v.number); }, std::move(after))});
}

void CtlProperties::Bind(int dispid, uint32_t& member, std::function<void()> after) {
  // The colour travels in the signed number field: 0x80000005 is stored as a negative int32_t and
  // cast back to the same bits on load.
  bind(dispid, {[&member] { return number_value(PropType::Color, static_cast<int32_t>(member)); },
                then([&member](const PropValue& v) { member = static_cast<uint32_t>(v.number); }, std::move(after))});
}

void CtlProperties::Bind(int dispid, QString& member, std::function<void()> after) {
  // Captures `this` so that saving and loading follow the null-text rule current at the time of
  // the call.
  bind(dispid, {[this, &member] { return text_value(member); },
                then([this, &member](const PropValue& v) { member = loaded_text(v); }, std::move(after))});
}

void CtlProperties::Bind(int dispid, FontValue& member, std::function<void()> after) {
  bind(dispid, {[&member] {
                  PropValue v;
                  v.type = PropType::Font;
                  v.font = member;
                  return v;
                },
                then([&member](const PropValue& v) { member = v.font; }, std::move(after))});
}

void CtlProperties::Bind(int dispid, std::function<PropValue()> get, std::function<void(const PropValue&)> set) {
  // `set` may be empty; assign then skips the row on load.
  bind(dispid, {std::move(get), std::move(set)});
}

void CtlProperties::OnLoaded(std::function<void(size_t assigned)> done) { loaded_ = std::move(done); }

std::vector<PropValue> CtlProperties::Values() const {
  // Starts from the table defaults, so with nothing bound every row saves its default.
  std::vector<PropValue> out = ctl_default_values(props_, count_);
  for (size_t i = 0; i < bindings_.size(); ++i) {
    if (bindings_[i].get) out[i] = bindings_[i].get();
    // The type is always the table row's, whatever `get` set; a colour binding's Color type is
    // replaced by the row's own.
    out[i].type = props_[i].type;
  }
  return out;
}

void CtlProperties::assign(const std::vector<PropValue>& values) {
  // Values past the bound rows are ignored, and when fewer values were read, the later rows are
  // left untouched.
  const size_t n = std::min(values.size(), bindings_.size());
  for (size_t i = 0; i < n; ++i) {
    if (!bindings_[i].set) continue;
    bindings_[i].set(values[i]);
    // Under Announce each assigned row goes through the full change protocol and redraw, once per
    // row.
    if (notice_ == LoadNotice::Announce) Changed(props_[i].dispid);
  }
  // The count is of values read and capped at the row count, unbound rows included: 5 values from
  // an 8-row table report 5.
  if (loaded_) loaded_(std::min(values.size(), static_cast<size_t>(count_)));
}

int CtlProperties::Load(const QByteArray& stream) {
  StreamRead read;
  const int hr = ctl_read_stream(reinterpret_cast<const uint8_t*>(stream.constData()),
                                 static_cast<size_t>(stream.size()), props_, count_, read);
  // Assigned even when the read failed, so the values read before the stop still reach the
  // control.
  assign(read.values);
  return ctl_result(hr, source_);
}

int CtlProperties::Save(QByteArray& stream, int cx, int cy) {
  // Every row is written from the current bindings; cx and cy go to the stream writer with them.
  const std::vector<uint8_t> bytes = ctl_write_stream(props_, count_, Values(), cx, cy);
  stream = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  // Cleared only after the bytes are in `stream`.
  dirty_ = false;
  return ctl_result(S_OK, source_);
}

int CtlProperties::LoadBag(const QVariantMap& bag) {
  // Starting from the current values is what lets names missing from the bag keep the control's
  // value.
  std::vector<PropValue> values = Values();
  const int hr = ctl_read_bag(bag, props_, count_, values);
  // On a failed read nothing is assigned; on success every bound row is reassigned, even those the
  // bag did not name.
  if (hr == S_OK) assign(values);
  return ctl_result(hr, source_);
}

int CtlProperties::SaveBag(QVariantMap& bag) {
  // Unlike Save, the bag form leaves the dirty flag as it is.
  bag = ctl_write_bag(props_, count_, Values());
  return ctl_result(S_OK, source_);
}

void ctl_bind_stock(CtlProperties& props, StockLook& look, std::function<void()> font_changed) {
  props.Bind(kDispStockAppearance, look.appearance);
  props.Bind(kDispStockBorderStyle, look.border_style);
  props.Bind(kDispStockForeColor, look.fore_color);
  props.Bind(kDispStockBackColor, look.back_color);
  // Only the font row gets a side effect on load.
  props.Bind(kDispStockFont, look.font, std::move(font_changed));
}

// --- the RRMan and the image views ------------------------------------------
QObject* ctl_find_rrman(const QString& rrman_id, const char* iid) {
  // An empty identifier answers null without any lookup.
  if (rrman_id.isEmpty()) return nullptr;
  QObject* found = nullptr;
  const int hr = FindInstanceByProperty(CLSID_RRMan, iid, "Identifier", rrman_id, &found);
  // Any failed lookup answers null, whatever `found` holds.
  return hr == S_OK ? found : nullptr;
}

namespace {

// The IRRClient point of the RRMan of `rrman_id`.
int rrman_point(const QString& rrman_id, CtlConnectionPoint** point) {
  QObject* found = nullptr;
  const int hr =
      FindInstanceByProperty(CLSID_RRMan, IID_IConnectionPointContainer_TEXT, "Identifier", rrman_id, &found);
  if (hr != S_OK || found == nullptr) return hr;
  // The point's own answer is passed back to the caller.
  return qobject_cast<IConnectionPointContainer*>(found)->FindConnectionPoint(IID_IRRClient_TEXT, point);
}

}  // namespace

int ctl_advise_rrman(QObject* sink, const QString& rrman_id, uint32_t* cookie) {
  // A nonzero cookie means already advised, so a second call does nothing.
  if (*cookie != 0 || rrman_id.isEmpty()) return S_OK;
  CtlConnectionPoint* point = nullptr;
  const int hr = rrman_point(rrman_id, &point);
  // A lookup that succeeds without finding a point answers S_OK and leaves the cookie at 0.
  if (hr != S_OK || point == nullptr) return hr;
  return point->Advise(sink, cookie);
}

int ctl_unadvise_rrman(const QString& rrman_id, uint32_t* cookie) {
  if (*cookie == 0) return S_OK;
  // The cookie is cleared before the calls and restored only when one fails, so the caller can
  // retry a failed unadvise.
  const uint32_t held = *cookie;
  *cookie = 0;
  CtlConnectionPoint* point = nullptr;
  int hr = rrman_point(rrman_id, &point);
  if (hr == S_OK && point != nullptr) hr = point->Unadvise(held);
  if (hr != S_OK) *cookie = held;
  return hr;
}

CRRField* ctl_field_of(const QString& rrman_id, const QString& field_name, int type2) {
  // An empty name answers null before any lookup.
  if (field_name.isEmpty()) return nullptr;
  auto* man = qobject_cast<IRRManPrivate*>(ctl_find_rrman(rrman_id, IID_IRRManPrivate_TEXT));
  CRRField* f = nullptr;
  if (man == nullptr || man->GetFieldResult(field_name, &f) != S_OK || f == nullptr) return nullptr;
  // A field of another type counts as not found.
  return f->GetType2() == type2 ? f : nullptr;
}

IImgViewPrivate* ctl_find_view(const QString& rrman_id, const QString& field, int attr) {
  IImgViewPrivate* found = nullptr;
  // Every instance is visited; once one matches, the later ones return at once, so the first match
  // wins.
  ForEachInstance(CLSID_ImgView, [&](QObject* o) {
    if (found != nullptr) return;
    bool a = false, b = false, c = false;
    if (CompareDispatchProperty(o, "RRManID", rrman_id, &a) != S_OK || !a) return;
    if (CompareDispatchProperty(o, "FieldName", field, &b) != S_OK || !b) return;
    // ImageAttr is compared as text, for example 2 as "2"; a comparison that fails counts as no
    // match.
    if (CompareDispatchProperty(o, "ImageAttr", QString::number(attr), &c) != S_OK || !c) return;
    found = qobject_cast<IImgViewPrivate*>(o);
  });
  return found;
}

void ctl_set_image_cursor(const QString& rrman_id, const QString& field_name, bool popup, const RECT& field,
                          const RECT* at) {
  // The page view is attribute 0 with an empty field name, the field's own view attribute 1, and
  // the popup attribute 2 with an empty name; a missing view is skipped.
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
  // The editor's rectangle in global coordinates: at (100, 200) with size 80x20 it gives {100,
  // 200, 180, 220}.
  const RECT screen{tl.x(), tl.y(), tl.x() + editor->width(), tl.y() + editor->height()};
  // Show is not called when placing fails.
  return popup->PlacePopup(&screen) == S_OK && popup->Show(1) == S_OK;
}

bool ctl_hide_popup(const QString& rrman_id) {
  IImgViewPrivate* popup = ctl_find_view(rrman_id, QStringLiteral(""), 2);
  if (popup == nullptr) return false;
  // Hidden first, then its field cleared; both answers are ignored.
  popup->Show(0);
  popup->SetField(QStringLiteral(""));
  return true;
}

// --- values in Qt's terms ---------------------------------------------------
QColor ctl_ole_color(uint32_t c) {
  // A high byte of 0x80 marks a system colour, with its index in the low byte.
  if ((c & 0xFF000000u) == 0x80000000u) return (c & 0xFF) == 5 ? QColor(Qt::white) : QColor(Qt::black);
  // Low byte red, then green, then blue: 0x00FF8000 gives red 0x00, green 0x80, blue 0xFF; a high
  // byte other than 0x80 is ignored.
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

QFont ctl_qfont(const FontValue& f) {
  QFont font(QString::fromStdU16String(f.face));
  font.setStyleHint(QFont::TypeWriter);
  // The size is stored in ten-thousandths of a point: 120000 gives 12.0.
  font.setPointSizeF(static_cast<double>(f.size) / 10000.0);
  // Any weight of 700 or more shows bold; lower weights show normal.
  font.setWeight(f.weight >= 700 ? QFont::Bold : QFont::Normal);
  font.setItalic(f.italic);
  font.setUnderline(f.underline);
  font.setStrikeOut(f.strike);
  return font;
}

FontValue ctl_font_value(const QFont& font, const FontValue& base) {
  FontValue f = base;
  f.face = font.family().toStdU16String();
  // The inverse of ctl_qfont, rounded: 10.5 points gives 105000.
  f.size = static_cast<int64_t>(font.pointSizeF() * 10000.0 + 0.5);
  // Only two weights come back, 700 or 400, so a stored 600 becomes 400 after a round trip.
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
int ctl_about_box(QWidget* parent, const char* dialog_id, const char* control_name, const char* source) {
  // Modal: exec blocks until the box closes, and the labels and buttons, parented to the box, go
  // with it.
  QDialog box(parent);
  box.setObjectName(dialog_id);
  box.setWindowTitle(ctl_qstring(kAboutCaption));
  auto* layout = new QVBoxLayout(&box);
  for (const char* line : {kAboutKit, control_name, kAboutVersion}) {
    layout->addWidget(new QLabel(ctl_qstring(line), &box));
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  layout->addWidget(buttons);
  box.exec();
  // The dialog's result is ignored.
  return ctl_result(S_OK, source);
}

int ctl_serve_class_object(const char* clsid, const char* own_clsid, CInstanceClassFactory* factory,
                           CInstanceClassFactory** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // The class identifiers are compared as exact strings.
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
