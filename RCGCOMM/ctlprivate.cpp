// The connection point (ctlprivate.h).
#include "RCGCOMM/ctlprivate.h"

#include <new>

#include "RCGCOMM/ctlerror.h"
#include "RCGCOMM/ctltable.h"

int CtlConnectionPoint::Advise(QObject* sink, uint32_t* cookie) {
  if (sink == nullptr || cookie == nullptr) return ctl::E_POINTER;
  *cookie = 0;
  if (CtlQuery(sink, iid_) == nullptr) return ctl::CONNECT_E_CANNOTCONNECT;
  for (size_t i = 0; i < sinks_.size(); ++i) {
    // A place is free when it was unadvised or its sink is gone.
    if (!used_[i] || sinks_[i].isNull()) {
      sinks_[i] = sink;
      used_[i] = true;
      *cookie = static_cast<uint32_t>(i + 1);
      return ctl::S_OK;
    }
  }
  try {
    sinks_.emplace_back(sink);
    used_.push_back(true);
  } catch (const std::bad_alloc&) {
    // When sinks_ grew but used_ did not, the extra sink is dropped so both lists keep the same
    // length.
    if (sinks_.size() > used_.size()) sinks_.pop_back();
    return ctl::CONNECT_E_ADVISELIMIT;
  }
  *cookie = static_cast<uint32_t>(sinks_.size());
  return ctl::S_OK;
}

int CtlConnectionPoint::Unadvise(uint32_t cookie) {
  // The range check comes before used_ is indexed, and the freed place is reused by the next
  // Advise.
  if (cookie == 0 || cookie > sinks_.size() || !used_[cookie - 1]) return ctl::CONNECT_E_NOCONNECTION;
  used_[cookie - 1] = false;
  sinks_[cookie - 1] = nullptr;
  return ctl::S_OK;
}

std::vector<QObject*> CtlConnectionPoint::Sinks() const {
  std::vector<QObject*> live;
  for (size_t i = 0; i < sinks_.size(); ++i) {
    if (used_[i] && !sinks_[i].isNull()) live.push_back(sinks_[i].data());
  }
  return live;
}
