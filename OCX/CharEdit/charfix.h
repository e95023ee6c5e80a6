// CHARFIX (libcharfix.so): the character correction control library.
//
// Its exports are the class-object and property-page entries through which
// RCGCOMM reaches the CharEdit class (CtlGetClassObject); hosts and siblings
// never link it. The library's two shared values, the overwrite mode
// (charedit_logic.h) and the last-focus marker, belong to it alone.
#pragma once
#include <QObject>
#include <QPointer>

#include "RCGCOMM/ctlpages.h"
#include "RCGCOMM/ctltable.h"
#include "platform/export.h"

#if defined(CHARFIX_BUILD)
#define CHARFIX_API QUORREL_EXPORT
#else
#define CHARFIX_API QUORREL_IMPORT
#endif

// The library's table of live controls.
CtlInstanceTable& charfix_table();
// The control that started a cycle of hidden controls passing the focus
// on; null when none.
QPointer<QObject>& charfix_last_focus();

extern "C" {
// The class object of CharEdit: 0 with `*out` set, or
// CLASS_E_CLASSNOTAVAILABLE (null) for another class.
CHARFIX_API int DllGetClassObject(const char* clsid, CInstanceClassFactory** out);
// The property page CharEditProp: 0 with a new page in `*out` (the caller
// owns it), or CLASS_E_CLASSNOTAVAILABLE for another page.
CHARFIX_API int DllGetPropertyPage(const char* page_clsid, CtlPropertyPage** out);
}
