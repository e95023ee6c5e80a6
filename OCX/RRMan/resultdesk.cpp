// The library's instance table and class object (resultdesk.h).
#include "OCX/RRMan/resultdesk.h"

#include <cstring>

#include "OCX/RRMan/CRRMan.h"
#include "RCGCOMM/ctlerror.h"

CtlInstanceTable& resultdesk_table() {
  static CtlInstanceTable table;
  return table;
}

namespace {
QWidget* create_rrman(QWidget* parent) { return new CRRMan(parent); }
}  // namespace

int DllGetClassObject(const char* clsid, CInstanceClassFactory** out) {
  static CInstanceClassFactory factory(create_rrman, &resultdesk_table());
  if (out == nullptr) return ctl::E_POINTER;
  *out = nullptr;
  if (clsid == nullptr || std::strcmp(clsid, ctl::CLSID_RRMan) != 0) return ctl::CLASS_E_CLASSNOTAVAILABLE;
  *out = &factory;
  return ctl::S_OK;
}
