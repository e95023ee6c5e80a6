// The library's instance table, marker and entries (markfix.h).
#include "OCX/MarkEdit/markfix.h"

#include <cstring>

#include "OCX/MarkEdit/CMarkEdit.h"
#include "OCX/MarkEdit/markedit_texts.h"
#include "RCGCOMM/ctlerror.h"

CtlInstanceTable& markfix_table() {
  static CtlInstanceTable table;
  return table;
}

QPointer<QObject>& markfix_last_focus() {
  static QPointer<QObject> marker;
  return marker;
}

namespace {
QWidget* create_list(QWidget* parent) { return new CMarkEdit(parent); }
constexpr const char* kPageClsid = "{BD790151-94D3-11D2-85D3-00A0C9847CF1}";
}  // namespace

int DllGetClassObject(const char* clsid, CInstanceClassFactory** out) {
  static CInstanceClassFactory factory(create_list, &markfix_table());
  if (out == nullptr) return ctl::E_POINTER;
  *out = nullptr;
  if (clsid == nullptr || std::strcmp(clsid, ctl::CLSID_MarkEdit) != 0) return ctl::CLASS_E_CLASSNOTAVAILABLE;
  *out = &factory;
  return ctl::S_OK;
}

int DllGetPropertyPage(const char* page_clsid, CtlPropertyPage** out) {
  if (out == nullptr) return ctl::E_POINTER;
  *out = nullptr;
  if (page_clsid == nullptr || std::strcmp(page_clsid, kPageClsid) != 0) return ctl::CLASS_E_CLASSNOTAVAILABLE;
  *out = CtlCreateTablePage(&markfix::kMarkEditPage, "CMarkEdit");
  return ctl::S_OK;
}
