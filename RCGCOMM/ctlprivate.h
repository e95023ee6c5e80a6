// The private interfaces by which the review controls call each other, and
// the connection point on which the editors and image views advise an RRMan.
//
// Each interface is an abstract class declared to Qt under its interface
// identifier: a control lists it in Q_INTERFACES, and qobject_cast (or
// CtlQuery with the identifier) is the interface query, across libraries.
// Methods keep their slot order and answer HRESULTs. Rectangles are Win32
// RECTs and points Win32 POINTs in page-image pixels, all edges inclusive.
// Memory never passes from one library to another: GetCharRects fills a
// vector.
#pragma once
#include <cstdint>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "OCX/RRLIB/RcgResult.h"
#include "RCGCOMM/rcgcomm_export.h"

class CRRField;

// Interface identifiers (also the Qt interface names).
#define IID_IRRMan_TEXT "{F918DE40-4777-11D2-8A8F-0000E20DBE64}"
#define IID_IRRManPrivate_TEXT "{BB0D9572-90C5-11D2-8AFF-0000E20DBE64}"
#define IID_IRRClient_TEXT "{C08781C0-484D-11D2-8A90-0000E20DBE64}"
#define IID_IImgViewPrivate_TEXT "{50BC72B0-90E1-11D2-92CB-0000E20D1B17}"
#define IID_ICharEditPrivate_TEXT "{00D8D860-912E-11D2-85D3-00A0C9847CF1}"
#define IID_IMarkEditPrivate_TEXT "{2D370521-95B7-11D2-85D3-00A0C9847CF1}"
#define IID_IConnectionPointContainer_TEXT "{B196B284-BAB4-101A-B69C-00AA00341D07}"

// The result management control's service to its siblings.
class IRRManPrivate {
 public:
  virtual ~IRRManPrivate() = default;
  virtual int GetFieldResult(const QString& name, CRRField** out) = 0;
  virtual int GetFieldImage(const QString& name, void** handle, RECT* rect) = 0;
  // The names one after the other, each followed by a NUL.
  virtual int EnumFieldName(QString& names) = 0;
  virtual int GetFieldRect(const QString& name, RECT* rect) = 0;
  // A null `name` when no field is there.
  virtual int GetFieldNameByPoint(const POINT* point, QString& name) = 0;
  virtual int SelectNextField(int mask, const QString& name) = 0;
  virtual int GetCharRects(const QString& name, std::vector<RECT>& rects) = 0;
};

// What an RRMan calls on the controls advised on it.
class IRRClient {
 public:
  virtual ~IRRClient() = default;
  virtual int Update() = 0;
  virtual int Reserved1() = 0;
  virtual int Reserved2(int value) = 0;
  virtual int Connect() = 0;
  virtual int Disconnect() = 0;
};

// The image view's service to RRMan and the editors.
class IImgViewPrivate {
 public:
  virtual ~IImgViewPrivate() = default;
  virtual int SetBuffer(void* image, RECT* rect, char* buffer, int size) = 0;
  virtual int Reserved3(int value) = 0;
  virtual int Reserved4(int value) = 0;
  virtual int OpenImage(char* path, void** handle) = 0;
  virtual int CloseImage(void* handle) = 0;
  virtual int SetField(const QString& name) = 0;
  virtual int Show(int show) = 0;
  virtual int SetCursorRects(const RECT* lead, const RECT* cursor) = 0;
  virtual int PlacePopup(const RECT* editor) = 0;
};

class ICharEditPrivate {
 public:
  virtual ~ICharEditPrivate() = default;
  virtual int SelectCharAtPoint(const POINT* imagePoint) = 0;
  virtual int TakeFocus(int statusBits) = 0;
  virtual int ResetLastFocus() = 0;
};

class IMarkEditPrivate {
 public:
  virtual ~IMarkEditPrivate() = default;
  virtual int SelectMarkAtPoint(const POINT* imagePoint) = 0;
  virtual int TakeFocus(int statusBits) = 0;
  virtual int ResetLastFocus() = 0;
};

// One connection point: the sinks advised for one interface, each in the
// first free place of the list.
class RCGCOMM_API CtlConnectionPoint {
 public:
  explicit CtlConnectionPoint(const char* iid) : iid_(iid) {}
  const char* Iid() const { return iid_; }

  // Advises `sink`: 0 with a cookie (never 0); CONNECT_E_CANNOTCONNECT when
  // the sink does not answer the point's interface; CONNECT_E_ADVISELIMIT
  // when the list cannot grow; E_POINTER for null arguments.
  int Advise(QObject* sink, uint32_t* cookie);
  // 0, or CONNECT_E_NOCONNECTION for a cookie not in use.
  int Unadvise(uint32_t cookie);
  // The live sinks in list order.
  std::vector<QObject*> Sinks() const;

 private:
  const char* iid_;
  std::vector<QPointer<QObject>> sinks_;
  std::vector<bool> used_;
};

// A control with connection points.
class IConnectionPointContainer {
 public:
  virtual ~IConnectionPointContainer() = default;
  // The point of interface `iid`: 0, or CONNECT_E_NOCONNECTION (null).
  virtual int FindConnectionPoint(const char* iid, CtlConnectionPoint** point) = 0;
};

Q_DECLARE_INTERFACE(IRRManPrivate, IID_IRRManPrivate_TEXT)
Q_DECLARE_INTERFACE(IRRClient, IID_IRRClient_TEXT)
Q_DECLARE_INTERFACE(IImgViewPrivate, IID_IImgViewPrivate_TEXT)
Q_DECLARE_INTERFACE(ICharEditPrivate, IID_ICharEditPrivate_TEXT)
Q_DECLARE_INTERFACE(IMarkEditPrivate, IID_IMarkEditPrivate_TEXT)
Q_DECLARE_INTERFACE(IConnectionPointContainer, IID_IConnectionPointContainer_TEXT)
