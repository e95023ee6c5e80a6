// The library's instance table, marker and entries (charfix.h).
#include "OCX/CharEdit/charfix.h"

#include <cstring>

#include "OCX/CharEdit/CCharEdit.h"
#include "OCX/CharEdit/charedit_texts.h"
#include "RCGCOMM/ctlerror.h"

CtlInstanceTable& charfix_table() {
  static CtlInstanceTable table;
  return table;
}

QPointer<QObject>& charfix_last_focus() {
  static QPointer<QObject> marker;
  return marker;
}

namespace {
QWidget* create_edit(QWidget* parent) { return new CCharEdit(parent); }
constexpr const char* kPageClsid = "{015A0C92-5247-11D2-85D3-00A0C9847CF1}";
}  // namespace

int DllGetClassObject(const char* clsid, CInstanceClassFactory** out) {
  static CInstanceClassFactory factory(create_edit, &charfix_table());
  if (out == nullptr) return ctl::E_POINTER;
  *out = nullptr;
  if (clsid == nullptr || std::strcmp(clsid, ctl::CLSID_CharEdit) != 0) return ctl::CLASS_E_CLASSNOTAVAILABLE;
  *out = &factory;
  return ctl::S_OK;
}

int DllGetPropertyPage(const char* page_clsid, CtlPropertyPage** out) {
  if (out == nullptr) return ctl::E_POINTER;
  *out = nullptr;
  if (page_clsid == nullptr || std::strcmp(page_clsid, kPageClsid) != 0) return ctl::CLASS_E_CLASSNOTAVAILABLE;
  *out = CtlCreateTablePage(&charfix::kCharEditPage, "CCharEdit");
  return ctl::S_OK;
}
