// RCGCOMM: what every review control library shares (librcgcomm.so).
//
// The review controls (RRMan, ImgView, CharEdit, MarkEdit, CharRecog) are
// Qt widgets in libraries of their own. A host places them in a window and
// reaches them by name through Qt's meta-object system, as an automation
// client reaches embedded controls. These rules say how a control looks to
// a host; every control library keeps them:
//
//  1. A control is a QWidget subclass named as its class (`CRRMan`,
//     `CImgView`). Its Q_CLASSINFO carries the coclass name, class
//     identifier, ProgIDs, description, interface and event-interface
//     identifiers, MiscStatus and the type library's help file and context.
//     A host finds the class of a ProgID with CtlClassFromProgID and asks
//     for its class object with CtlGetClassObject. Nothing is written to
//     the registry: a control library is installed when its file lies in
//     the system's library folder.
//  2. Properties are Q_PROPERTYs. A BSTR is a QString (a null QString is a
//     null BSTR); `short` stays `short`; the IDL's `long` is `int`; an
//     OLE_COLOR is a `uint` holding the Win32 value (0x00BBGGRR, or
//     0x80000000 plus a system colour index). One constant table per
//     control (propstream.h) lists every property with its DISPID,
//     persisted name, type, default, design-time-only flag, allowed values
//     and help; value checks, persistence, property pages and change
//     notifications are driven by it.
//  3. Methods are Q_INVOKABLEs with the IDL's names and parameters in order.
//     Each returns its HRESULT as `int`; [out] and [in,out] parameters and
//     the retval are non-const references. A pointer with its size becomes
//     one QByteArray (null for a null pointer); a caller's [in,out] size
//     stays a separate argument.
//  4. Every property access and method call sets the per-thread last-call
//     record (ctlerror.h): the HRESULT, and for a code in the control's
//     error table its description with the control's class as source. A
//     host reads a refused setProperty there.
//  5. Events are signals with the IDL's names and arguments; a by-reference
//     argument is a `short&` that a directly connected slot may change.
//  6. The container side is IControlContainer (ctlsite.h), implemented by
//     the host on an ancestor widget. Without one the control is at design
//     time. Puts store (or refuse), then ask request-edit, whose refusal
//     skips the rest, then mark dirty, announce the change, redraw.
//  7. The controls call each other through the abstract classes of
//     ctlprivate.h, declared to Qt under their interface identifiers:
//     qobject_cast is the interface query, across libraries, without RTTI.
//     An instance's identity is its QObject*.
//  8. Japanese texts are Shift-JIS byte literals, turned into QString only
//     through the platform's CP932 conversion (ctl_qstring). Trace lines go
//     to the trace console.
//  9. Framework interfaces with no counterpart here (view status, in-place
//     negotiation, data objects, storage persistence) are not built.
#pragma once
#include "RCGCOMM/ctlerror.h"
#include "RCGCOMM/ctlpages.h"
#include "RCGCOMM/ctlprivate.h"
#include "RCGCOMM/ctlsite.h"
#include "RCGCOMM/ctltable.h"
#include "RCGCOMM/propstream.h"
