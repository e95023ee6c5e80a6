// The library's instance table, marker and entries (markfix.h).
#include "OCX/MarkEdit/markfix.h"

#include "OCX/MarkEdit/CMarkEdit.h"
#include "OCX/MarkEdit/markedit_texts.h"
#include "RCGCOMM/ctlcontrol.h"
#include "RCGCOMM/ctlerror.h"

// A function-local static, built on the first call and shared by every later caller in the
// library.
CtlInstanceTable& markfix_table() {
  static CtlInstanceTable table;
  return table;
}

// QPointer clears itself when the object it holds is destroyed, so a deleted control reads as null
// here.
QPointer<QObject>& markfix_last_focus() {
  static QPointer<QObject> marker;
  return marker;
}

namespace {
QWidget* create_list(QWidget* parent) { return new CMarkEdit(parent); }
constexpr const char* kPageClsid = "{BD790151-94D3-11D2-85D3-00A0C9847CF1}";
}  // namespace

// The factory is built once, on the first request, and creates each CMarkEdit through create_list
// into the shared table.
int DllGetClassObject(const char* clsid, CInstanceClassFactory** out) {
  static CInstanceClassFactory factory(create_list, &markfix_table());
  return ctl::ctl_serve_class_object(clsid, ctl::CLSID_MarkEdit, &factory, out);
}

int DllGetPropertyPage(const char* page_clsid, CtlPropertyPage** out) {
  return ctl::ctl_serve_table_page(page_clsid, kPageClsid, &markfix::kMarkEditPage, "CMarkEdit", out);
}
