// The result management control (CRRMan.h).
#include "OCX/RRMan/CRRMan.h"

#include <QPainter>

#include "OCX/RRMan/resultdesk.h"
#include "OCX/RRMan/rrman_texts.h"
#include "RCGCOMM/rcgcomm.h"
#include "platform/console.h"

using resultdesk::RRManModel;

namespace {

constexpr const char* kSource = "CRRMan";

QString from_sjis(const std::string& s) { return ctl::ctl_qstring(s); }

}  // namespace

// The object is registered with the result desk table here and unregistered in the destructor.
CRRMan::CRRMan(QWidget* parent)
    : QWidget(parent),
      identifier_(QStringLiteral("")),
      props_(this, resultdesk::kRRManProps, resultdesk::kRRManPropCount, nullptr, 0, kSource, nullptr),
      clients_(IID_IRRClient_TEXT),
      model_(this) {
  // A load stores the identifier directly (no run-time check, no change
  // notification) and then connects the siblings waiting for it.
  props_.SetLoadRule(ctl::CtlProperties::LoadNotice::Quiet, ctl::CtlProperties::NullText::Kept);
  // Binds identifier_ to the property table, so Load, Save and the bag calls read and write this
  // member.
  props_.Bind(resultdesk::kDispIdentifier, identifier_);
  // Runs after a load; siblings are connected only when the load actually assigned at least one
  // property.
  props_.OnLoaded([this](size_t assigned) {
    if (assigned > 0) connect_siblings();
  });
  plat::cprintf("CRRMan()\n");
  resultdesk_table().RegisterInstance(this);
}

CRRMan::~CRRMan() {
  // The model is released before the connected clients are told to disconnect.
  model_.Release();
  for (QObject* sink : clients_.Sinks()) {
    if (auto* client = qobject_cast<IRRClient*>(sink)) client->Disconnect();
  }
  resultdesk_table().UnregisterInstance(this);
  plat::cprintf("~CRRMan()\n");
}

// --- Identifier -------------------------------------------------------------
QString CRRMan::Identifier() const {
  // Reports success through ctl_result on every read; the getter never fails.
  ctl::ctl_result(ctl::S_OK, kSource);
  return identifier_;
}

// The property-system setter drops putIdentifier's result code.
void CRRMan::setIdentifier(const QString& v) { putIdentifier(v); }

// Checks run in order: a null or non-convertible value is refused before the run-time check, so at
// run time such a value still gets CTL_E_INVALIDPROPERTYVALUE. Only a design-time change reaches
// the assignment and the change notice.
int CRRMan::putIdentifier(const QString& v) {
  const bool user_mode = ctl::ctl_user_mode(this);
  plat::cprintf("RRMan:put_Identifier():Ambient User Mode = %08x\n", user_mode ? 0xFFFFFFFFu : 0u);
  std::string sjis;
  // An identifier code page 932 cannot hold would compare as "" with every
  // sibling: refused as an invalid value.
  if (v.isNull() || !ctl::ctl_sjis(v, sjis)) return ctl::ctl_result(ctl::CTL_E_INVALIDPROPERTYVALUE, kSource);
  if (user_mode) return ctl::ctl_result(ctl::CTL_E_SETNOTSUPPORTEDATRUNTIME, kSource);
  identifier_ = v;
  // The dirty flag comes from the property table, so the container learns the control needs
  // saving.
  ctl::ctl_property_changed(this, resultdesk::kDispIdentifier, props_.DirtyFlag());
  return ctl::ctl_result(ctl::S_OK, kSource);
}

// --- methods ----------------------------------------------------------------
int CRRMan::SetPage(const QByteArray& Image, const QByteArray& Recog, short Mode, short& retcode) {
  // Another live RRMan with this identifier owns the page of the form.
  QObject* first = nullptr;
  // If the lookup itself fails, or finds no instance, the page is set anyway.
  const int hr = FindInstanceByProperty(ctl::CLSID_RRMan, IID_IRRMan_TEXT, "Identifier", identifier_, &first);
  if (hr == ctl::S_OK && first != nullptr && first != this) {
    // The refusal leaves retcode untouched.
    return ctl::ctl_result_text(ctl::CTL_E_INVALIDPROPERTYVALUE, "", nullptr);
  }
  // An empty Recog is passed as a null pointer with size 0, not as an empty buffer.
  retcode = model_.SetPage(reinterpret_cast<const uint8_t*>(Image.constData()), static_cast<size_t>(Image.size()),
                           Recog.isEmpty() ? nullptr : Recog.constData(), static_cast<size_t>(Recog.size()), Mode);
  return ctl::ctl_result(ctl::S_OK, kSource);
}

// Host methods like this one always return S_OK; the outcome travels in retcode.
int CRRMan::GetPageStatus(short& retcode) {
  retcode = model_.GetPageStatus();
  return ctl::ctl_result(ctl::S_OK, kSource);
}

int CRRMan::GetRecogData(QByteArray& Recog, int& RecogSize, short& retcode) {
  std::vector<char> text;
  // RecogSize is both input and output: the model gets the caller's value and writes back its own.
  int32_t size = RecogSize;
  retcode = model_.GetRecogData(text, size);
  RecogSize = size;
  // Recog changes only on kDone with a non-empty text; otherwise the caller's array is kept.
  if (retcode == resultdesk::kDone && !text.empty()) {
    Recog = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
  }
  return ctl::ctl_result(ctl::S_OK, kSource);
}

namespace {
// The field-name argument of a host method: false when it has no Shift-JIS
// form, which no field name has either.
bool field_name(const QString& q, std::string& out) { return ctl::ctl_sjis(q, out); }
}  // namespace

int CRRMan::GetImageData(const QString& Field, QByteArray& Image, int& ImageSize, short& retcode) {
  std::string field;
  if (!field_name(Field, field)) {
    ImageSize = 0;
    // With an unusable field name, the code is chosen by what the model lacks first: no image
    // gives kNoImage, an image without a result gives kNoPage, and anything else gives kNoField.
    retcode = !model_.has_image() ? resultdesk::kNoImage
              : !model_.has_result() ? resultdesk::kNoPage
                                     : resultdesk::kNoField;
    return ctl::ctl_result(ctl::S_OK, kSource);
  }
  std::vector<uint8_t> bytes;
  int32_t size = ImageSize;
  retcode = model_.GetImageData(field, bytes, size);
  ImageSize = size;
  if (retcode == resultdesk::kDone) {
    Image = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  }
  return ctl::ctl_result(ctl::S_OK, kSource);
}

int CRRMan::GetFieldText(const QString& Field, QString& Text, short& retcode) {
  std::string field, text;
  if (!field_name(Field, field)) {
    // Same choice as the other field methods: kNoPage when no result is loaded, otherwise
    // kNoField.
    retcode = model_.has_result() ? resultdesk::kNoField : resultdesk::kNoPage;
    return ctl::ctl_result(ctl::S_OK, kSource);
  }
  retcode = model_.GetFieldText(field, text);
  if (retcode == resultdesk::kDone) Text = from_sjis(text);
  return ctl::ctl_result(ctl::S_OK, kSource);
}

int CRRMan::SetFieldText(const QString& Field, const QString& Text, short& retcode) {
  std::string field, text;
  if (!field_name(Field, field)) {
    retcode = model_.has_result() ? resultdesk::kNoField : resultdesk::kNoPage;
  } else if (!ctl::ctl_sjis(Text, text)) {
    // Would empty the field: refused with nothing changed.
    retcode = resultdesk::kInvalidRequest;
  } else {
    retcode = model_.SetFieldText(field, text);
  }
  return ctl::ctl_result(ctl::S_OK, kSource);
}

// The model is asked only when the name converts to Shift-JIS.
int CRRMan::GetFieldStatus(const QString& Field, short& retcode) {
  std::string field;
  retcode = field_name(Field, field) ? model_.GetFieldStatus(field)
            : model_.has_result()   ? resultdesk::kNoField
                                    : resultdesk::kNoPage;
  return ctl::ctl_result(ctl::S_OK, kSource);
}

// The status value reaches the model unchecked.
int CRRMan::SetFieldStatus(const QString& Field, short Status, short& retcode) {
  std::string field;
  retcode = field_name(Field, field) ? model_.SetFieldStatus(field, Status)
            : model_.has_result()   ? resultdesk::kNoField
                                    : resultdesk::kNoPage;
  return ctl::ctl_result(ctl::S_OK, kSource);
}

int CRRMan::GetFormatName(QString& FormatName, short& retcode) {
  std::string name;
  retcode = model_.GetFormatName(name);
  if (retcode == resultdesk::kDone) FormatName = from_sjis(name);
  return ctl::ctl_result(ctl::S_OK, kSource);
}

int CRRMan::GetNumberingID(QString& Numb, short& retcode) {
  std::string n;
  retcode = model_.GetNumberingID(n);
  if (retcode == resultdesk::kDone) Numb = from_sjis(n);
  return ctl::ctl_result(ctl::S_OK, kSource);
}

// A number with no Shift-JIS form is refused as kInvalidRequest without reaching the model.
int CRRMan::SetNumberingID(const QString& Numb, short& retcode) {
  std::string n;
  retcode = ctl::ctl_sjis(Numb, n) ? model_.SetNumberingID(n) : resultdesk::kInvalidRequest;
  return ctl::ctl_result(ctl::S_OK, kSource);
}

int CRRMan::DeleteCandidate(short& retcode) {
  retcode = model_.DeleteCandidate();
  return ctl::ctl_result(ctl::S_OK, kSource);
}

int CRRMan::LogicalCheck(short& retcode) {
  retcode = model_.LogicalCheck();
  return ctl::ctl_result(ctl::S_OK, kSource);
}

// Opens the about box over the parent widget, not over the control itself.
int CRRMan::AboutBox() { return ctl::ctl_about_box(parentWidget(), "206", resultdesk::kAboutName, kSource); }

// --- persistence ------------------------------------------------------------
void CRRMan::connect_siblings() {
  // Every editor and view of the process may be waiting for this control.
  const char* classes[] = {ctl::CLSID_CharEdit, ctl::CLSID_ImgView, ctl::CLSID_MarkEdit};
  // Visits CharEdit, ImgView and MarkEdit in turn. The first class whose enumeration fails stops
  // the loop, so later classes are not connected.
  for (const char* clsid : classes) {
    const int hr = ForEachInstance(clsid, [](QObject* one) {
      if (auto* client = qobject_cast<IRRClient*>(one)) client->Connect();
    });
    if (hr != ctl::S_OK) return;
  }
}

// The load goes through props_; the OnLoaded callback set in the constructor then decides whether
// to connect siblings.
int CRRMan::Load(const QByteArray& stream) {
  plat::cprintf("RRMan::IPersistStreamInit_Load()\n");
  return props_.Load(stream);
}

// The widget's current width and height are saved along with the properties.
int CRRMan::Save(QByteArray& stream) { return props_.Save(stream, width(), height()); }

int CRRMan::LoadBag(const QVariantMap& bag) { return props_.LoadBag(bag); }

int CRRMan::SaveBag(QVariantMap& bag) { return props_.SaveBag(bag); }

// --- IRRManPrivate ----------------------------------------------------------
int CRRMan::GetFieldResult(const QString& name, CRRField** out) {
  std::string n;
  // *out is cleared before anything else, so every later failure leaves null behind.
  if (out == nullptr) return ctl::E_POINTER;
  *out = nullptr;
  // An unusable name is an error only when a result is loaded. With no result, the call succeeds
  // and *out stays null.
  if (!field_name(name, n)) return model_.has_result() ? ctl::E_INVALIDARG : ctl::S_OK;
  return model_.GetFieldResult(n, out);
}

int CRRMan::GetFieldImage(const QString& name, void** handle, RECT* rect) {
  std::string n;
  if (handle == nullptr || rect == nullptr) return ctl::E_POINTER;
  if (!field_name(name, n)) {
    *handle = nullptr;
    *rect = RECT{0, 0, 0, 0};
    // The handle and rectangle are zeroed first, so callers never see stale values.
    return model_.has_result() ? ctl::E_INVALIDARG : ctl::S_OK;
  }
  return model_.GetFieldImage(n, handle, rect);
}

int CRRMan::EnumFieldName(QString& names) {
  std::vector<std::string> list;
  const int hr = model_.EnumFieldName(list);
  // Every name is followed by a NUL character. For example, ["A","B"] becomes "A\0B\0", and an
  // empty list gives an empty string. The model's code is returned either way.
  names = QStringLiteral("");
  for (const std::string& one : list) {
    names += from_sjis(one);
    names += QChar(0);
  }
  return hr;
}

int CRRMan::GetFieldRect(const QString& name, RECT* rect) {
  std::string n;
  if (rect == nullptr) return ctl::E_POINTER;
  if (!field_name(name, n)) {
    *rect = RECT{0, 0, 0, 0};
    return model_.has_result() ? ctl::E_INVALIDARG : ctl::S_OK;
  }
  return model_.GetFieldRect(n, rect);
}

int CRRMan::GetFieldNameByPoint(const POINT* point, QString& name) {
  // name becomes a null QString before any check, so a miss or a null point leaves it null.
  name = QString();
  if (point == nullptr) return ctl::E_POINTER;
  std::string n;
  bool found = false;
  // name is set only when found is true, whatever hr the model returns.
  const int hr = model_.GetFieldNameByPoint(*point, n, found);
  if (found) name = from_sjis(n);
  return hr;
}

int CRRMan::SelectNextField(int mask, const QString& name) {
  std::string n;
  // A name with no Shift-JIS form names no field: the search starts at the
  // first field.
  if (!field_name(name, n)) n = std::string("\x01", 1);
  return model_.SelectNextField(mask, n);
}

int CRRMan::GetCharRects(const QString& name, std::vector<RECT>& rects) {
  std::string n;
  // rects is emptied first, so an unusable name never leaves old rectangles behind.
  rects.clear();
  if (!field_name(name, n)) return model_.has_result() ? ctl::E_INVALIDARG : ctl::S_OK;
  return model_.GetCharRects(n, rects);
}

int CRRMan::FindConnectionPoint(const char* iid, CtlConnectionPoint** point) {
  if (point == nullptr) return ctl::E_POINTER;
  *point = nullptr;
  // Only the IRRClient connection point exists; a null or any other interface id gets
  // CONNECT_E_NOCONNECTION.
  if (iid == nullptr || std::strcmp(iid, IID_IRRClient_TEXT) != 0) return ctl::CONNECT_E_NOCONNECTION;
  *point = &clients_;
  return ctl::S_OK;
}

// --- siblings ---------------------------------------------------------------
int CRRMan::view_begin() {
  CInstanceClassFactory* factory = nullptr;
  // Call order is view_begin, then view_open/view_close, then view_end.
  int hr = CtlGetClassObject(ctl::CLSID_ImgView, &factory);
  if (hr != ctl::S_OK) return hr;
  // Unsited and without a window: the view only expands and closes images.
  return factory->CreateInstance(nullptr, IID_IImgViewPrivate_TEXT, &view_);
}

// Returns E_POINTER when view_begin has not run, has failed, or view_end has cleared view_.
int CRRMan::view_open(const char* path, void** handle) {
  auto* view = qobject_cast<IImgViewPrivate*>(view_);
  return view != nullptr ? view->OpenImage(const_cast<char*>(path), handle) : ctl::E_POINTER;
}

int CRRMan::view_close(void* handle) {
  auto* view = qobject_cast<IImgViewPrivate*>(view_);
  return view != nullptr ? view->CloseImage(handle) : ctl::E_POINTER;
}

// view_ is nulled after the delete, so a second call deletes a null pointer, which does nothing.
void CRRMan::view_end() {
  delete view_;
  view_ = nullptr;
}

void CRRMan::update_editor(int kind, const std::string& field) {
  // Editors are found by FieldName alone: with two RRMans on a form the
  // editor created first is told.
  QObject* editor = nullptr;
  // kind 2 selects the mark editor; any other kind selects the character editor.
  FindInstanceByProperty(kind == 2 ? ctl::CLSID_MarkEdit : ctl::CLSID_CharEdit, IID_IRRClient_TEXT, "FieldName",
                         from_sjis(field), &editor);
  if (auto* client = qobject_cast<IRRClient*>(editor)) client->Update();
}

// The character editor is tried before the mark editor. If neither has this FieldName, the call
// returns 1 and no focus moves.
int CRRMan::hand_focus(const std::string& field, int bits) {
  QObject* editor = nullptr;
  FindInstanceByProperty(ctl::CLSID_CharEdit, IID_ICharEditPrivate_TEXT, "FieldName", from_sjis(field), &editor);
  if (auto* chars = qobject_cast<ICharEditPrivate*>(editor)) return chars->TakeFocus(bits);
  editor = nullptr;
  FindInstanceByProperty(ctl::CLSID_MarkEdit, IID_IMarkEditPrivate_TEXT, "FieldName", from_sjis(field), &editor);
  if (auto* marks = qobject_cast<IMarkEditPrivate*>(editor)) return marks->TakeFocus(bits);
  return 1;
}

// Only sinks that are IRRClient objects are updated; any other sink is skipped.
void CRRMan::update_sinks() {
  for (QObject* sink : clients_.Sinks()) {
    if (auto* client = qobject_cast<IRRClient*>(sink)) client->Update();
  }
}

// --- design time ------------------------------------------------------------
void CRRMan::paintEvent(QPaintEvent*) {
  // Draws only at design time; at run time the control paints nothing.
  if (ctl::ctl_user_mode(this)) return;
  QPainter painter(this);
  painter.setPen(QPen(Qt::black, 1));
  // Shrinking the right and bottom edges by one keeps the one-pixel frame inside the widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  if (!identifier_.isEmpty()) painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, identifier_);
}
