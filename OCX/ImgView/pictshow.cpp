// The library's instance table and class object (pictshow.h).
#include "OCX/ImgView/pictshow.h"

#include "OCX/ImgView/CImgView.h"
#include "RCGCOMM/ctlcontrol.h"
#include "RCGCOMM/ctlerror.h"

// A function-local static: built on the first call, then the same table for every caller.
CtlInstanceTable& pictshow_table() {
  static CtlInstanceTable table;
  return table;
}

namespace {
QWidget* create_view(QWidget* parent) { return new CImgView(parent); }
}  // namespace

int DllGetClassObject(const char* clsid, CInstanceClassFactory** out) {
  // One factory, built on the first request, serves every later request.
  static CInstanceClassFactory factory(create_view, &pictshow_table());
  return ctl::ctl_serve_class_object(clsid, ctl::CLSID_ImgView, &factory, out);
}
