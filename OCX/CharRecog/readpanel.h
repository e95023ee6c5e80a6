// READPANEL (libreadpanel.so): the recognition control library.
//
// Its exports are the class-object and property-page entries through which
// RCGCOMM reaches the CharRecog class (CtlGetClassObject); hosts never link
// it.
#pragma once
#include <memory>
#include <string>

#include "OCX/CharRecog/charrecog_model.h"
#include "RCGCOMM/ctlpages.h"
#include "RCGCOMM/ctltable.h"
#include "platform/export.h"

#if defined(READPANEL_BUILD)
#define READPANEL_API QUORREL_EXPORT
#else
#define READPANEL_API QUORREL_IMPORT
#endif

// The library's table of live CharRecog controls.
CtlInstanceTable& readpanel_table();

// How the library's controls start their engine.
readpanel::EngineStarter& readpanel_engine_starter();

extern "C" {
// The class object of CharRecog: 0 with `*out` set, or
// CLASS_E_CLASSNOTAVAILABLE (null) for another class.
READPANEL_API int DllGetClassObject(const char* clsid, CInstanceClassFactory** out);
// The property page CharRecogProp: 0 with a new page in `*out` (the caller
// owns it), or CLASS_E_CLASSNOTAVAILABLE for another page.
READPANEL_API int DllGetPropertyPage(const char* page_clsid, CtlPropertyPage** out);
}
