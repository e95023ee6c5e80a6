// PICTSHOW (libpictshow.so): the image view control library.
//
// Its exports are the class-object and property-page entries through which RCGCOMM reaches
// the ImgView class (CtlGetClassObject); hosts and siblings never link it.
#pragma once
#include "RCGCOMM/ctlpages.h"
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
// The property page ImgViewProp: 0 with a new page in `*out` (the caller
// owns it), or CLASS_E_CLASSNOTAVAILABLE for another page.
PICTSHOW_API int DllGetPropertyPage(const char* page_clsid, CtlPropertyPage** out);
// Puts `engine` in the place of the display engine SHOWCORE for every view
// (null puts SHOWCORE back) and answers the one it replaced: tests reach it
// by name to stand in for the engine's failures.
PICTSHOW_API class ImageEngine* PictshowSetEngine(class ImageEngine* engine);
}
