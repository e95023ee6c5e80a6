// The trained set on disk and in a recognition context: writes the members
// and install list into a folder, installs them into the scratch registry
// store and opens a context on them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Moji_Recog/src/diclist.h"
#include "tools/dicbuild/train/trained.h"

namespace dicbuild {

// Writes the members of a set into `folder` (created when missing) through
// the output layer's stored forms, for the builder's own readings of its
// candidates; 0 or a Windows error (13 when the set fails the builder's
// rules). `findings` receives what the checks found (empty when valid).
// The final set goes through the output layer's write_trained_set, which
// also installs and opens it.
uint32_t write_trained_set(const std::string& folder, const Trained& t,
                           std::vector<std::string>& findings);

// A set installed from a folder into a fresh install folder under `scratch`
// (the scratch registry store and state folder are the process's) and
// opened. `status` is 0 when the context is open.
class OpenSet {
 public:
  OpenSet(const std::string& folder, const std::string& scratch);
  ~OpenSet();
  OpenSet(const OpenSet&) = delete;
  OpenSet& operator=(const OpenSet&) = delete;
  uint32_t status() const { return status_; }
  DIC_LIST* context() { return ctx_; }

 private:
  DIC_LIST* ctx_ = nullptr;
  uint32_t status_ = 0;
  bool open_ = false;
};

}  // namespace dicbuild
