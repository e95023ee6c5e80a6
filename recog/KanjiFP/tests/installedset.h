// The built dictionary set installed into a folder and opened, for the
// tests that run a stage on the trained dictionaries. The context is freed
// with the object.
//
//   InstalledSet set;
//   ASSERT_EQ(set.open(sandbox.make_dir("dict")), "");
//   ... set->f4, set.get() ...
#pragma once
#include <string>

#include "Moji_Recog/src/diclist.h"

namespace loosehand::test {

class InstalledSet {
 public:
  InstalledSet() = default;
  InstalledSet(const InstalledSet&) = delete;
  InstalledSet& operator=(const InstalledSet&) = delete;
  ~InstalledSet() {
    if (context_ != nullptr) Vesk_MojiRecog_Free_Area_of_DIC_LIST(context_);
  }

  // Empty when the set installs into `folder` and opens; else why not.
  std::string open(const std::string& folder) {
    if (Vesk_MojiRecog_Install(QUORREL_DICT_DIR, folder.c_str(), nullptr, 'C', 0) != 0)
      return std::string("the built set ") + QUORREL_DICT_DIR + " must exist: the dictionaries target makes it";
    context_ = Vesk_MojiRecog_Get_Area_of_DIC_LIST();
    if (context_ == nullptr) return "no context";
    if (Vesk_MojiRecog_Open(context_) != 0) return "the set does not open";
    return {};
  }
  DIC_LIST* get() const { return context_; }
  DIC_LIST* operator->() const { return context_; }

 private:
  DIC_LIST* context_ = nullptr;
};

}  // namespace loosehand::test
