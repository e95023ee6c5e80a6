// The control instance table, the instance class object and the sibling
// lookups built on them.
//
// Every control library keeps one CtlInstanceTable of its live controls
// (a static object of the library). A control registers itself as the last
// step of its constructor and leaves the table as the last step of its
// destructor's body, after its disconnects, so that lookups made while a
// sibling is being destroyed still find a whole control.
//
// The library's class object, CInstanceClassFactory, creates controls and
// enumerates the table with one position shared by every user. A sibling
// reaches it with CtlGetClassObject, which maps the class identifier to its
// library ("RESULTDESK.dll", "PICTSHOW.dll", ...), loads the library from
// the system's library folder and calls its `DllGetClassObject` entry:
//
//   extern "C" int DllGetClassObject(const char* clsid, CInstanceClassFactory** out);
//
// A library whose class object was handed out stays loaded until the
// process ends.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include <QObject>
#include <QString>

#include "OCX/RRLIB/IndexedTable.h"
#include "RCGCOMM/rcgcomm_export.h"

class QWidget;

namespace ctl {

// Class identifiers of the review controls.
inline constexpr const char* CLSID_RRMan = "{F918DE41-4777-11D2-8A8F-0000E20DBE64}";
inline constexpr const char* CLSID_ImgView = "{EFB9B8B2-540D-11D2-922D-0000E20D1B17}";
inline constexpr const char* CLSID_CharEdit = "{015A0C91-5247-11D2-85D3-00A0C9847CF1}";
inline constexpr const char* CLSID_MarkEdit = "{BD790150-94D3-11D2-85D3-00A0C9847CF1}";
inline constexpr const char* CLSID_CharRecog = "{F61DD661-5688-11D2-8A9B-0000E20DBE64}";

// The library that serves a class ("RESULTDESK.dll", ...); null when the
// class is none of the review controls.
RCGCOMM_API const char* ctl_class_library(const char* clsid);
// The class identifier of a ProgID (with or without its version); 0, or
// REGDB_E_CLASSNOTREG for a ProgID that names no review control.
RCGCOMM_API int CtlClassFromProgID(const char* progid, std::string& clsid);

}  // namespace ctl

// The live instances of one control class, by identity pointer, in creation
// order. The table owns none of them.
class RCGCOMM_API CtlInstanceTable {
 public:
  CtlInstanceTable();
  // Clears the slots before the index is released: nothing is deleted.
  ~CtlInstanceTable();
  CtlInstanceTable(const CtlInstanceTable&) = delete;
  CtlInstanceTable& operator=(const CtlInstanceTable&) = delete;

  // Appends `identity`; when the index cannot grow the instance simply
  // stays unregistered.
  void RegisterInstance(QObject* identity);
  // Removes `identity` and closes the gap; a pointer not in the table
  // changes nothing.
  void UnregisterInstance(QObject* identity);

  // Under the lock: the entry at `position` (null past the end), the
  // number of entries and the slots allocated.
  QObject* At(int position);
  int Count();
  unsigned int Capacity();

 private:
  friend class CInstanceClassFactory;
  std::mutex lock_;
  IndexedTable<QObject> entries_;
};

// Creates one control of the library's class; null when it cannot.
using CtlCreator = QWidget* (*)(QWidget* parent);

// A control class's class object: it creates controls and enumerates the
// library's instance table.
class RCGCOMM_API CInstanceClassFactory {
 public:
  CInstanceClassFactory(CtlCreator creator, CtlInstanceTable* table);

  // Creates a control with `parent` (null: unsited, without a window) and
  // queries it for `iid` (null or "": the identity) into `*out`. 0;
  // E_OUTOFMEMORY when the creator fails; E_NOINTERFACE when the control
  // lacks the interface (the control is destroyed then).
  int CreateInstance(QWidget* parent, const char* iid, QObject** out);
  int LockServer(bool lock);

  // Fetches up to `count` instances from the shared position on; stores
  // how many in `*fetched` (when not null). 0 in every case.
  int Next(uint32_t count, QObject** items, uint32_t* fetched);
  int Skip(uint32_t n);
  int Reset();
  // E_NOTIMPL.
  int Clone(CInstanceClassFactory** out);

 private:
  CtlCreator creator_;
  CtlInstanceTable* table_;
  int32_t position_ = 0;
};

// The class object of `clsid`, from the library that serves it. 0 with
// `*out` set; REGDB_E_CLASSNOTREG for a class that is no review control;
// the loader's error as an HRESULT (0x8007007E when the library is not in
// the folder, 0x8007007F when it has no class-object entry); what the
// entry answered. `*out` is null on every failure.
RCGCOMM_API int CtlGetClassObject(const char* clsid, CInstanceClassFactory** out);

// `object` queried for the interface `iid` (a Qt interface identifier or a
// class name); null or "" is the identity. Null when it has none.
RCGCOMM_API QObject* CtlQuery(QObject* object, const char* iid);

// Reads the property `name` of `instance` through the meta-object system
// and compares it with `wanted` (a string property exactly, case-sensitive,
// a null string counting as empty; a number by its decimal text). 0 with
// `*equal` set; DISP_E_UNKNOWNNAME when the instance has no such property.
RCGCOMM_API int CompareDispatchProperty(QObject* instance, const char* name, const QString& wanted,
                                        bool* equal);

// The first instance of `clsid` in table order whose property `name`
// equals `wanted`, queried for `iid` into `*out`. 0 when none matches
// (`*out` null); the failure of the class-object request, of a property
// read, or of the query.
RCGCOMM_API int FindInstanceByProperty(const char* clsid, const char* iid, const char* name,
                                       const QString& wanted, QObject** out);

// Calls `callback` once per live instance of `clsid` in table order (its
// answer is ignored). 0, or the failure of the class-object request.
RCGCOMM_API int ForEachInstance(const char* clsid, const std::function<void(QObject*)>& callback);
