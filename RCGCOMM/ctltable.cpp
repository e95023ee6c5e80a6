// The instance table, the class object, the class-object request and the
// sibling lookups (ctltable.h).
#include "RCGCOMM/ctltable.h"

#include <cstring>
#include <mutex>
#include <new>

#include <QMetaObject>
#include <QMetaProperty>
#include <QWidget>

#include "RCGCOMM/ctlerror.h"
#include "platform/errors.h"
#include "platform/module.h"

namespace ctl {
namespace {

struct ClassRow {
  const char* clsid;
  const char* library;
  const char* progid;
};

// The review controls and the libraries that serve them.
constexpr ClassRow kClasses[] = {
    {CLSID_RRMan, "RESULTDESK.dll", "KorvantOpalith.RRMan"},
    {CLSID_ImgView, "PICTSHOW.dll", "KorvantOpalith.ImgView"},
    {CLSID_CharEdit, "CHARFIX.dll", "KorvantOpalith.CharEdit"},
    {CLSID_MarkEdit, "MARKFIX.dll", "KorvantOpalith.MarkEdit"},
    {CLSID_CharRecog, "READPANEL.dll", "KorvantOpalith.CharRecog"},
};

// Uses an exact, case-sensitive string match; a null or unknown identifier gives null, which
// ctl_class_library passes on.
const ClassRow* find_class(const char* clsid) {
  if (clsid == nullptr) return nullptr;
  for (const ClassRow& row : kClasses) {
    if (std::strcmp(row.clsid, clsid) == 0) return &row;
  }
  return nullptr;
}

}  // namespace

const char* ctl_class_library(const char* clsid) {
  const ClassRow* row = find_class(clsid);
  return row != nullptr ? row->library : nullptr;
}

int CtlClassFromProgID(const char* progid, std::string& clsid) {
  if (progid == nullptr) return E_POINTER;
  const std::string wanted(progid);
  for (const ClassRow& row : kClasses) {
    const std::string plain(row.progid);
    // Both the plain ProgID and its ".1" form name the class; clsid is left untouched when nothing
    // matches.
    if (wanted == plain || wanted == plain + ".1") {
      clsid = row.clsid;
      return S_OK;
    }
  }
  return REGDB_E_CLASSNOTREG;
}

}  // namespace ctl

// ---------------------------------------------------------------------------
CtlInstanceTable::CtlInstanceTable() : entries_(256) {}

CtlInstanceTable::~CtlInstanceTable() {
  // The index deletes what it holds; the table owns nothing, so the slots
  // are emptied first.
  std::lock_guard<std::mutex> hold(lock_);
  // GetTail is below zero for an empty table, hence the check; tail plus one is the entry count,
  // as Count also uses.
  if (entries_.GetTail() >= 0) entries_.ShiftFoward(0, entries_.GetTail() + 1);
}

void CtlInstanceTable::RegisterInstance(QObject* identity) {
  if (identity == nullptr) return;
  std::lock_guard<std::mutex> hold(lock_);
  entries_.AddTail(identity);
}

void CtlInstanceTable::UnregisterInstance(QObject* identity) {
  std::lock_guard<std::mutex> hold(lock_);
  // Only the first entry equal to identity is shifted out; an identity that is not in the table is
  // ignored.
  for (int i = 0; i <= entries_.GetTail(); ++i) {
    if (entries_.GetAt(i) == identity) {
      entries_.ShiftFoward(i, 1);
      return;
    }
  }
}

QObject* CtlInstanceTable::At(int position) {
  std::lock_guard<std::mutex> hold(lock_);
  return entries_.GetAt(position);
}

int CtlInstanceTable::Count() {
  std::lock_guard<std::mutex> hold(lock_);
  return entries_.GetTail() + 1;
}

unsigned int CtlInstanceTable::Capacity() {
  std::lock_guard<std::mutex> hold(lock_);
  return entries_.GetCapacity();
}

// ---------------------------------------------------------------------------
CInstanceClassFactory::CInstanceClassFactory(CtlCreator creator, CtlInstanceTable* table)
    : creator_(creator), table_(table) {}

int CInstanceClassFactory::CreateInstance(QWidget* parent, const char* iid, QObject** out) {
  if (out == nullptr) return ctl::E_POINTER;
  *out = nullptr;
  // The control registers itself at the end of its constructor, so one
  // made with `new` by a host is found like one made here.
  QWidget* control = creator_ != nullptr ? creator_(parent) : nullptr;
  if (control == nullptr) return ctl::E_OUTOFMEMORY;
  QObject* answer = CtlQuery(control, iid);
  if (answer == nullptr) {
    // A control that does not answer iid is deleted, so a failed request hands nothing back.
    delete control;
    return ctl::E_NOINTERFACE;
  }
  *out = answer;
  return ctl::S_OK;
}

int CInstanceClassFactory::LockServer(bool) { return ctl::S_OK; }

int CInstanceClassFactory::Next(uint32_t count, QObject** items, uint32_t* fetched) {
  // The cursor position_ belongs to this factory, but the lock belongs to the table, so
  // registration cannot move entries during a read.
  std::lock_guard<std::mutex> hold(table_->lock_);
  uint32_t i = 0;
  while (i < count && position_ <= table_->entries_.GetTail()) {
    // A null items array still advances the cursor, so Next also works as a counted skip.
    if (items != nullptr) items[i] = table_->entries_.GetAt(position_);
    ++position_;
    ++i;
  }
  // Answers S_OK even when fewer than count entries were read; callers stop on fetched == 0.
  if (fetched != nullptr) *fetched = i;
  return ctl::S_OK;
}

int CInstanceClassFactory::Skip(uint32_t n) {
  std::lock_guard<std::mutex> hold(table_->lock_);
  const int64_t moved = static_cast<int64_t>(position_) + n;
  // The position is clamped: from position 10, Skip(5) gives 15, and any sum past INT32_MAX stays
  // at INT32_MAX, beyond any tail Next would reach.
  position_ = moved > INT32_MAX ? INT32_MAX : static_cast<int32_t>(moved);
  return ctl::S_OK;
}

int CInstanceClassFactory::Reset() {
  std::lock_guard<std::mutex> hold(table_->lock_);
  position_ = 0;
  return ctl::S_OK;
}

int CInstanceClassFactory::Clone(CInstanceClassFactory** out) {
  // Cloning is not offered, but *out is still cleared.
  if (out != nullptr) *out = nullptr;
  return ctl::E_NOTIMPL;
}

// ---------------------------------------------------------------------------
int CtlGetClassObject(const char* clsid, CInstanceClassFactory** out) {
  if (out == nullptr) return ctl::E_POINTER;
  *out = nullptr;
  const char* library = ctl::ctl_class_library(clsid);
  // Only classes in kClasses are served; anything else gets REGDB_E_CLASSNOTREG without any
  // library being loaded.
  if (library == nullptr) return ctl::REGDB_E_CLASSNOTREG;
  // A library whose class object was handed out stays loaded until the
  // process ends: its controls may be anywhere in the host's windows.
  plat::Module module = plat::load_library(library);
  if (module == nullptr) return ctl::hresult_from_win32(plat::GetLastError());
  using Entry = int (*)(const char*, CInstanceClassFactory**);
  auto entry = reinterpret_cast<Entry>(plat::get_proc(module, "DllGetClassObject"));
  if (entry == nullptr) return ctl::hresult_from_win32(plat::GetLastError());
  const int hr = entry(clsid, out);
  // On failure *out is cleared whatever the entry wrote, so callers never see a factory alongside
  // an error.
  if (hr != ctl::S_OK) *out = nullptr;
  return hr;
}

QObject* CtlQuery(QObject* object, const char* iid) {
  if (object == nullptr) return nullptr;
  // A null or empty identifier asks for no interface and gets the object itself.
  if (iid == nullptr || iid[0] == '\0') return object;
  // qt_metacast matches the class names and the identifiers listed in Q_INTERFACES.
  if (object->qt_metacast(iid) != nullptr) return object;
  // A control's own dual interface is named in its class information.
  const QMetaObject* meta = object->metaObject();
  const int at = meta->indexOfClassInfo("InterfaceID");
  if (at >= 0 && std::strcmp(meta->classInfo(at).value(), iid) == 0) return object;
  return nullptr;
}

int CompareDispatchProperty(QObject* instance, const char* name, const QString& wanted, bool* equal) {
  // *equal stays false on every error path.
  if (equal != nullptr) *equal = false;
  if (instance == nullptr || name == nullptr) return ctl::E_POINTER;
  const QMetaObject* meta = instance->metaObject();
  const int index = meta->indexOfProperty(name);
  if (index < 0) return ctl::DISP_E_UNKNOWNNAME;
  const QVariant value = meta->property(index).read(instance);
  // A null string counts as empty on either side.
  const QString text = value.typeId() == QMetaType::QString ? value.toString() : value.toString();
  // The value is compared as text, and an empty string and a null string count as equal.
  const bool same = (text.isEmpty() && wanted.isEmpty()) || text == wanted;
  if (equal != nullptr) *equal = same;
  return ctl::S_OK;
}

int FindInstanceByProperty(const char* clsid, const char* iid, const char* name, const QString& wanted,
                           QObject** out) {
  if (out == nullptr) return ctl::E_POINTER;
  *out = nullptr;
  CInstanceClassFactory* factory = nullptr;
  int hr = CtlGetClassObject(clsid, &factory);
  if (hr != ctl::S_OK) return hr;
  // Reset starts the walk at the first registered instance.
  factory->Reset();
  for (;;) {
    QObject* instance = nullptr;
    uint32_t fetched = 0;
    factory->Next(1, &instance, &fetched);
    // Running out of instances is S_OK with *out null, so callers must check *out rather than the
    // result.
    if (fetched == 0) return ctl::S_OK;
    bool equal = false;
    hr = CompareDispatchProperty(instance, name, wanted, &equal);
    // A property error on any instance ends the search with that error; for example,
    // DISP_E_UNKNOWNNAME when the class lacks the property.
    if (hr != ctl::S_OK) return hr;
    if (equal) {
      *out = CtlQuery(instance, iid);
      // The first matching instance wins even when it lacks iid; later instances are not tried.
      return *out != nullptr ? ctl::S_OK : ctl::E_NOINTERFACE;
    }
  }
}

int ForEachInstance(const char* clsid, const std::function<void(QObject*)>& callback) {
  CInstanceClassFactory* factory = nullptr;
  const int hr = CtlGetClassObject(clsid, &factory);
  if (hr != ctl::S_OK) return hr;
  factory->Reset();
  for (;;) {
    QObject* instance = nullptr;
    uint32_t fetched = 0;
    factory->Next(1, &instance, &fetched);
    if (fetched == 0) return ctl::S_OK;
    // Instances come in table order, and an empty callback just walks through them.
    if (callback) callback(instance);
  }
}
