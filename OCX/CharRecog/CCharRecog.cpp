// The recognition control (CCharRecog.h).
//
//   properties    the puts with the container's protocol, the read-only ones
//   methods       Init, SetFormat, SetLayoutDict, Recognize, Terminate,
//                 GetResult over the model; the about box
//   persistence   the stream and bag forms, each value through its put
//   design time   the frame and the name
#include "OCX/CharRecog/CCharRecog.h"

#include <QPainter>

#include "OCX/CharRecog/charrecog_texts.h"
#include "OCX/CharRecog/readpanel.h"
#include "RCGCOMM/rcgcomm.h"
#include "platform/console.h"

namespace {

// Passed with every result to ctl_result as the name of its source.
constexpr const char* kSource = "CCharRecog";

// A host's text as Shift-JIS: false when code page 932 cannot hold it.
bool host_text(const QString& text, std::string& out) { return ctl::ctl_sjis(text, out); }

}  // namespace

// Members are built in declaration order: the path, then props_, whose change callback repaints,
// then model_ with the engine starter. bind_properties runs after them because its getters read
// read_seer_path_ and model_.
CCharRecog::CCharRecog(QWidget* parent)
    : QWidget(parent),
      read_seer_path_(QStringLiteral("")),
      props_(this, readpanel::kCharRecogProps, readpanel::kCharRecogPropCount, nullptr, 0, kSource,
             [this] { update(); }),
      model_(readpanel_engine_starter()) {
  plat::cprintf("CCharRecog()\n");
  bind_properties();
  readpanel_table().RegisterInstance(this);
}

CCharRecog::~CCharRecog() {
  // The model ends the engine and deletes the temporary definitions.
  readpanel_table().UnregisterInstance(this);
  plat::cprintf("~CCharRecog()\n");
}

// --- properties -------------------------------------------------------------
QString CCharRecog::ReadSeerPath() const {
  // Each getter records S_OK through ctl_result before it answers.
  ctl::ctl_result(ctl::S_OK, kSource);
  return read_seer_path_;
}

int CCharRecog::ReadSeerTermCode() const {
  ctl::ctl_result(ctl::S_OK, kSource);
  return model_.TermCode();
}

short CCharRecog::AI() const {
  ctl::ctl_result(ctl::S_OK, kSource);
  return model_.AI();
}

QString CCharRecog::SID() const {
  std::string sid;
  ctl::ctl_result(ctl::S_OK, kSource);
  // QString() is a null string, not just an empty one, so a host can tell a failed SID from an
  // empty one.
  return model_.SID(sid) ? ctl::ctl_qstring(sid) : QString();
}

QString CCharRecog::FormatName() const {
  std::string name;
  ctl::ctl_result(ctl::S_OK, kSource);
  return model_.FormatName(name) ? ctl::ctl_qstring(name) : QString();
}

short CCharRecog::PageStatus() const {
  ctl::ctl_result(ctl::S_OK, kSource);
  return static_cast<short>(model_.PageStatus());
}

void CCharRecog::setReadSeerPath(const QString& v) { putReadSeerPath(v); }
void CCharRecog::setAI(short v) { putAI(v); }
// The read-only setters change nothing and record CTL_E_SETNOTSUPPORTED.
void CCharRecog::setReadSeerTermCode(int) { ctl::ctl_result(ctl::CTL_E_SETNOTSUPPORTED, kSource); }
void CCharRecog::setSID(const QString&) { ctl::ctl_result(ctl::CTL_E_SETNOTSUPPORTED, kSource); }
void CCharRecog::setFormatName(const QString&) { ctl::ctl_result(ctl::CTL_E_SETNOTSUPPORTED, kSource); }
void CCharRecog::setPageStatus(short) { ctl::ctl_result(ctl::CTL_E_SETNOTSUPPORTED, kSource); }

int CCharRecog::putReadSeerPath(const QString& v) {
  // Any value is stored: Init checks it.
  read_seer_path_ = v.isNull() ? QStringLiteral("") : v;
  const int hr = ctl::ctl_property_changed(this, readpanel::kDispReadSeerPath, props_.DirtyFlag());
  return ctl::ctl_result(hr, kSource);
}

int CCharRecog::putAI(short v) {
  // PutShort starts from the current AI and writes the accepted value into ai. The model is
  // updated only when it answers S_OK, so a refused value leaves it unchanged.
  short ai = model_.AI();
  const int hr = props_.PutShort(ai, v, readpanel::kDispAI);
  if (hr == ctl::S_OK) model_.SetAI(ai);
  return hr;
}

// --- methods ----------------------------------------------------------------
int CCharRecog::Init(short& retcode) {
  std::string path;
  // A path code page 932 cannot hold names no engine: Init's box says so.
  if (!host_text(read_seer_path_, path)) path.clear();
  // The engine's answer goes to retcode, while the call itself reports S_OK even when the engine
  // fails to start.
  retcode = static_cast<short>(model_.Init(path));
  return ctl::ctl_result(ctl::S_OK, kSource);
}

int CCharRecog::SetFormat(const QString& FormatPath, short& retcode) {
  std::string list;
  // A null FormatPath passes nullptr to the model, whereas an empty but non-null text goes through
  // conversion.
  if (FormatPath.isNull()) {
    retcode = static_cast<short>(model_.SetFormat(nullptr));
  } else if (!host_text(FormatPath, list)) {
    // A path outside code page 932 answers kInvalidArgument without reaching the model.
    retcode = static_cast<short>(readpanel::kInvalidArgument);
  } else {
    retcode = static_cast<short>(model_.SetFormat(list.c_str()));
  }
  return ctl::ctl_result(ctl::S_OK, kSource);
}

int CCharRecog::SetLayoutDict(const QString& DictPath, short& retcode) {
  std::string path;
  retcode = host_text(DictPath, path) ? static_cast<short>(model_.SetLayoutDict(path))
                                      : static_cast<short>(readpanel::kInvalidArgument);
  return ctl::ctl_result(ctl::S_OK, kSource);
}

int CCharRecog::Recognize(const QString& ImagePath, short StartPage, short PageCount, short& retcode) {
  std::string path;
  if (!host_text(ImagePath, path)) {
    retcode = static_cast<short>(readpanel::kInvalidArgument);
    return ctl::ctl_result(ctl::S_OK, kSource);
  }
  // Recognized is emitted from inside the model's callback, so the host's handler runs, and may
  // call GetResult, before Recognize returns.
  retcode = static_cast<short>(model_.Recognize(path, StartPage, PageCount,
                                                [this](int32_t text, int32_t image, int32_t code, int16_t page) {
                                                  Q_EMIT Recognized(text, image, code, page);
                                                }));
  return ctl::ctl_result(ctl::S_OK, kSource);
}

int CCharRecog::Terminate() {
  model_.Terminate();
  return ctl::ctl_result(ctl::S_OK, kSource);
}

int CCharRecog::GetResult(QByteArray& Recog, int RecogSize, QByteArray& Image, int ImageSize, short& retcode) {
  // The model copies exactly the sizes it announced, after checking the
  // host's sizes against them.
  std::vector<char> text(static_cast<size_t>(std::max(model_.ResultTextSize(), 0)) + 1);
  std::vector<uint8_t> image(static_cast<size_t>(std::max(model_.PageImageSize(), 0)) + 1);
  // A null QByteArray from the host passes nullptr for that part instead of a buffer.
  retcode = static_cast<short>(model_.GetResult(Recog.isNull() ? nullptr : text.data(), RecogSize,
                                                Image.isNull() ? nullptr : image.data(), ImageSize));
  // The host's arrays are replaced only on kDone, and then with exactly the sizes the model
  // announced.
  if (retcode == readpanel::kDone) {
    Recog = QByteArray(text.data(), model_.ResultTextSize());
    Image = QByteArray(reinterpret_cast<const char*>(image.data()), model_.PageImageSize());
  }
  return ctl::ctl_result(ctl::S_OK, kSource);
}

int CCharRecog::AboutBox() {
  return ctl::ctl_about_box(parentWidget(), "204", readpanel::kAboutName, kSource);
}

// --- persistence ------------------------------------------------------------
// Each value loaded goes through its put, as a host's put would; nothing
// starts the engine. A null path is saved as a null text.
void CCharRecog::bind_properties() {
  // Loading is quiet, and a null text stays null rather than becoming empty.
  props_.SetLoadRule(ctl::CtlProperties::LoadNotice::Quiet, ctl::CtlProperties::NullText::Kept);
  props_.Bind(
      readpanel::kDispReadSeerPath, [this] { return ctl::ctl_from_variant(ctl::PropType::Bstr, read_seer_path_); },
      [this](const ctl::PropValue& v) {
        // A null stored text becomes a null QString, which putReadSeerPath then stores as an empty
        // one.
        putReadSeerPath(v.null_text ? QString() : QString::fromStdU16String(v.text));
      });
  props_.Bind(
      readpanel::kDispAI, [this] { return ctl::ctl_from_variant(ctl::PropType::I2, static_cast<int>(model_.AI())); },
      [this](const ctl::PropValue& v) { putAI(static_cast<short>(v.number)); });
}

int CCharRecog::Load(const QByteArray& stream) {
  plat::cprintf("CharRecog::IPersistStreamInit_Load()\n");
  return props_.Load(stream);
}

// The stream form also carries the widget's width and height.
int CCharRecog::Save(QByteArray& stream) { return props_.Save(stream, width(), height()); }

int CCharRecog::LoadBag(const QVariantMap& bag) { return props_.LoadBag(bag); }

int CCharRecog::SaveBag(QVariantMap& bag) { return props_.SaveBag(bag); }

// --- design time ------------------------------------------------------------
void CCharRecog::paintEvent(QPaintEvent*) {
  // At run time nothing is drawn.
  if (ctl::ctl_user_mode(this)) return;
  QPainter painter(this);
  painter.setPen(QPen(Qt::black, 1));
  // Shrinking by one on the right and bottom keeps the one-pixel frame inside the widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  IControlContainer* container = ctl::ctl_container(this);
  QString name = container != nullptr ? container->AmbientDisplayName(this) : QString();
  // This name is used when there is no container or it gives an empty name.
  if (name.isEmpty()) name = QStringLiteral("CharRecog 1.0");
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, name);
}
