// The library's instance table, engine starter and entries (readpanel.h).
#include "OCX/CharRecog/readpanel.h"

#include "OCX/CharRecog/CCharRecog.h"
#include "RCGCOMM/ctlcontrol.h"
#include "RCGCOMM/ctlerror.h"

// Built on the first call and shared by every later caller in the library.
CtlInstanceTable& readpanel_table() {
  static CtlInstanceTable table;
  return table;
}

// A reference is returned so a caller can replace the starter; it begins as StartEngineLink.
readpanel::EngineStarter& readpanel_engine_starter() {
  static readpanel::EngineStarter starter = readpanel::StartEngineLink;
  return starter;
}

namespace {
QWidget* create_recog(QWidget* parent) { return new CCharRecog(parent); }
}  // namespace

// The factory is made once and bound to the library's table; ctl_serve_class_object matches clsid
// against CharRecog.
int DllGetClassObject(const char* clsid, CInstanceClassFactory** out) {
  static CInstanceClassFactory factory(create_recog, &readpanel_table());
  return ctl::ctl_serve_class_object(clsid, ctl::CLSID_CharRecog, &factory, out);
}
