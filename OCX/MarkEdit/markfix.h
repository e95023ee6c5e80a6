// MARKFIX (libmarkfix.so): the mark correction control library.
//
// Its exports are the class-object and property-page entries through which
// RCGCOMM reaches the MarkEdit class (CtlGetClassObject); hosts and siblings
// never link it. The last-focus marker belongs to it alone.
#pragma once
#include <QObject>
#include <QPointer>

#include "RCGCOMM/ctlpages.h"
#include "RCGCOMM/ctltable.h"
#include "platform/export.h"

#if defined(MARKFIX_BUILD)
#define MARKFIX_API QUORREL_EXPORT
#else
#define MARKFIX_API QUORREL_IMPORT
#endif

// The library's table of live controls.
CtlInstanceTable& markfix_table();
// The control that started a cycle of hidden controls passing the focus
// on; null when none.
QPointer<QObject>& markfix_last_focus();

extern "C" {
// The class object of MarkEdit: 0 with `*out` set, or
// CLASS_E_CLASSNOTAVAILABLE (null) for another class.
MARKFIX_API int DllGetClassObject(const char* clsid, CInstanceClassFactory** out);
// The property page MarkEditProp: 0 with a new page in `*out` (the caller
// owns it), or CLASS_E_CLASSNOTAVAILABLE for another page.
MARKFIX_API int DllGetPropertyPage(const char* page_clsid, CtlPropertyPage** out);
}
