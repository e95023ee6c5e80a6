// PICTSHOW (libpictshow.so): the image view control library.
//
// Its one export is the class-object entry through which RCGCOMM reaches
// the ImgView class (CtlGetClassObject); hosts and siblings never link it.
#pragma once
#include "RCGCOMM/ctltable.h"
#include "platform/export.h"

#if defined(PICTSHOW_BUILD)
#define PICTSHOW_API QUORREL_EXPORT
#else
#define PICTSHOW_API QUORREL_IMPORT
#endif

// The library's table of live image views.
CtlInstanceTable& pictshow_table();

extern "C" {
// The class object of ImgView: 0 with `*out` set, or
// CLASS_E_CLASSNOTAVAILABLE (null) for another class.
PICTSHOW_API int DllGetClassObject(const char* clsid, CInstanceClassFactory** out);
}
