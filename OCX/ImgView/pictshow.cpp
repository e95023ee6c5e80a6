// The library's instance table and class object (pictshow.h).
#include "OCX/ImgView/pictshow.h"

#include <cstring>

#include "OCX/ImgView/CImgView.h"
#include "RCGCOMM/ctlerror.h"

CtlInstanceTable& pictshow_table() {
  static CtlInstanceTable table;
  return table;
}

namespace {
QWidget* create_view(QWidget* parent) { return new CImgView(parent); }
}  // namespace

int DllGetClassObject(const char* clsid, CInstanceClassFactory** out) {
  static CInstanceClassFactory factory(create_view, &pictshow_table());
  if (out == nullptr) return ctl::E_POINTER;
  *out = nullptr;
  if (clsid == nullptr || std::strcmp(clsid, ctl::CLSID_ImgView) != 0) return ctl::CLASS_E_CLASSNOTAVAILABLE;
  *out = &factory;
  return ctl::S_OK;
}
