// The library's instance table, marker and entries (charfix.h).
#include "OCX/CharEdit/charfix.h"

#include "OCX/CharEdit/CCharEdit.h"
#include "OCX/CharEdit/charedit_texts.h"
#include "RCGCOMM/ctlcontrol.h"
#include "RCGCOMM/ctlerror.h"

// A function-local static, so the table is built on the first call and every caller in the library
// gets the same one.
CtlInstanceTable& charfix_table() {
  static CtlInstanceTable table;
  return table;
}

// Callers set and clear the marker through the returned reference; being a QPointer, it reads null
// once the marked object is destroyed.
QPointer<QObject>& charfix_last_focus() {
  static QPointer<QObject> marker;
  return marker;
}

namespace {
QWidget* create_edit(QWidget* parent) { return new CCharEdit(parent); }
constexpr const char* kPageClsid = "{015A0C92-5247-11D2-85D3-00A0C9847CF1}";
}  // namespace

int DllGetClassObject(const char* clsid, CInstanceClassFactory** out) {
  // One factory lives for the library's lifetime; it makes each CharEdit through create_edit and
  // is handed the library's table of live controls.
  static CInstanceClassFactory factory(create_edit, &charfix_table());
  return ctl::ctl_serve_class_object(clsid, ctl::CLSID_CharEdit, &factory, out);
}

int DllGetPropertyPage(const char* page_clsid, CtlPropertyPage** out) {
  return ctl::ctl_serve_table_page(page_clsid, kPageClsid, &charfix::kCharEditPage, "CCharEdit", out);
}
