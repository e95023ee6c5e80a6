// A recording double of an editor control library (CHARFIX or MARKFIX),
// built under that library's name into a test's own library folder.
//
// Its control answers IRRClient and the editor's private interface, keeps
// the properties the siblings compare (FieldName, RRManID) and records
// every call it gets in the library's log, which a test reads through the
// exported `editdouble_log`. Connect and Disconnect advise and unadvise on
// the RRMan named by RRManID, as a real editor does.
#include <string>
#include <vector>

#include <QWidget>

#include "RCGCOMM/rcgcomm.h"

#if defined(EDITDOUBLE_MARK)
#define DOUBLE_CLSID ctl::CLSID_MarkEdit
#define DOUBLE_KIND "MarkEdit"
#define DOUBLE_PRIVATE IMarkEditPrivate
#else
#define DOUBLE_CLSID ctl::CLSID_CharEdit
#define DOUBLE_KIND "CharEdit"
#define DOUBLE_PRIVATE ICharEditPrivate
#endif

namespace {

std::vector<std::string>& log_lines() {
  static std::vector<std::string> lines;
  return lines;
}

CtlInstanceTable& table() {
  static CtlInstanceTable instances;
  return instances;
}

}  // namespace

class CEditDouble : public QWidget, public IRRClient, public DOUBLE_PRIVATE {
  Q_OBJECT
  Q_INTERFACES(IRRClient DOUBLE_PRIVATE)
  Q_PROPERTY(QString FieldName READ FieldName WRITE setFieldName)
  Q_PROPERTY(QString RRManID READ RRManID WRITE setRRManID)
  Q_PROPERTY(int FocusAnswer READ FocusAnswer WRITE setFocusAnswer)

 public:
  explicit CEditDouble(QWidget* parent) : QWidget(parent) { table().RegisterInstance(this); }
  ~CEditDouble() override {
    Disconnect();
    table().UnregisterInstance(this);
  }

  QString FieldName() const { return field_; }
  void setFieldName(const QString& v) { field_ = v; }
  QString RRManID() const { return rrman_; }
  void setRRManID(const QString& v) { rrman_ = v; }
  int FocusAnswer() const { return focus_answer_; }
  void setFocusAnswer(int v) { focus_answer_ = v; }

  int Update() override { return note("Update"); }
  int Reserved1() override { return 0; }
  int Reserved2(int) override { return 0; }
  int Connect() override {
    note("Connect");
    if (cookie_ != 0) return 0;
    QObject* found = nullptr;
    int hr = FindInstanceByProperty(ctl::CLSID_RRMan, IID_IConnectionPointContainer_TEXT, "Identifier",
                                    rrman_, &found);
    if (hr != 0 || found == nullptr) return hr;
    CtlConnectionPoint* point = nullptr;
    hr = qobject_cast<IConnectionPointContainer*>(found)->FindConnectionPoint(IID_IRRClient_TEXT, &point);
    if (hr != 0) return hr;
    return point->Advise(this, &cookie_);
  }
  int Disconnect() override {
    note("Disconnect");
    if (cookie_ == 0) return 0;
    QObject* found = nullptr;
    const int hr = FindInstanceByProperty(ctl::CLSID_RRMan, IID_IConnectionPointContainer_TEXT, "Identifier",
                                          rrman_, &found);
    const uint32_t cookie = cookie_;
    cookie_ = 0;
    if (hr != 0 || found == nullptr) return hr;
    CtlConnectionPoint* point = nullptr;
    if (qobject_cast<IConnectionPointContainer*>(found)->FindConnectionPoint(IID_IRRClient_TEXT, &point) == 0) {
      point->Unadvise(cookie);
    }
    return 0;
  }
#if defined(EDITDOUBLE_MARK)
  int SelectMarkAtPoint(const POINT* p) override {
    return note("SelectMarkAtPoint " + std::to_string(p->x) + "," + std::to_string(p->y));
  }
#else
  int SelectCharAtPoint(const POINT* p) override {
    return note("SelectCharAtPoint " + std::to_string(p->x) + "," + std::to_string(p->y));
  }
#endif
  int TakeFocus(int bits) override {
    note("TakeFocus " + std::to_string(bits));
    return focus_answer_;
  }
  int ResetLastFocus() override { return note("ResetLastFocus"); }

 private:
  int note(const std::string& what) {
    log_lines().push_back(objectName().toStdString() + " " + what);
    return 0;
  }

  QString field_;
  QString rrman_;
  int focus_answer_ = 0;
  uint32_t cookie_ = 0;
};

namespace {
QWidget* create(QWidget* parent) { return new CEditDouble(parent); }
}  // namespace

extern "C" __attribute__((visibility("default"))) int DllGetClassObject(const char* clsid,
                                                                       CInstanceClassFactory** out) {
  static CInstanceClassFactory factory(create, &table());
  *out = nullptr;
  if (std::string(clsid) != DOUBLE_CLSID) return ctl::CLASS_E_CLASSNOTAVAILABLE;
  *out = &factory;
  return 0;
}

// The calls recorded so far, each "<objectName> <call>".
extern "C" __attribute__((visibility("default"))) std::vector<std::string>* editdouble_log() {
  return &log_lines();
}

#include "editdouble.moc"
