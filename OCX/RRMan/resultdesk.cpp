// The library's instance table and class object (resultdesk.h).
#include "OCX/RRMan/resultdesk.h"

#include <cstring>

#include "OCX/RRMan/CRRMan.h"
#include "RCGCOMM/ctlcontrol.h"
#include "RCGCOMM/ctlerror.h"

// A single table for the library, built on first call as a function-local static, so it exists
// before the factory below first uses it.
CtlInstanceTable& resultdesk_table() {
  static CtlInstanceTable table;
  return table;
}

namespace {
QWidget* create_rrman(QWidget* parent) { return new CRRMan(parent); }
}  // namespace

int DllGetClassObject(const char* clsid, CInstanceClassFactory** out) {
  // Built once; every created RRMan is registered in the shared table.
  static CInstanceClassFactory factory(create_rrman, &resultdesk_table());
  return ctl::ctl_serve_class_object(clsid, ctl::CLSID_RRMan, &factory, out);
}
