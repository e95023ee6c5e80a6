// RESULTDESK (libresultdesk.so): the result management control library.
//
// Its exports are the class-object and property-page entries through which RCGCOMM reaches
// the RRMan class (CtlGetClassObject).
#pragma once
#include "RCGCOMM/ctlpages.h"
#include "RCGCOMM/ctltable.h"
#include "platform/export.h"

#if defined(RESULTDESK_BUILD)
#define RESULTDESK_API QUORREL_EXPORT
#else
#define RESULTDESK_API QUORREL_IMPORT
#endif

// The library's table of live RRMan controls.
CtlInstanceTable& resultdesk_table();

extern "C" {
// The class object of RRMan: 0 with `*out` set, or
// CLASS_E_CLASSNOTAVAILABLE (null) for another class.
RESULTDESK_API int DllGetClassObject(const char* clsid, CInstanceClassFactory** out);
// The property page RRManProp: 0 with a new page in `*out` (the caller
// owns it), or CLASS_E_CLASSNOTAVAILABLE for another page.
RESULTDESK_API int DllGetPropertyPage(const char* page_clsid, CtlPropertyPage** out);
}
