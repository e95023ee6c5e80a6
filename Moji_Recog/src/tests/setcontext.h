// A recognition context over a built dictionary set, for the field
// driver's tests and benchmark: the set folder is installed into a scratch
// registry, state folder and install folder (removed with the object), and
// a context is opened over it.
//
//   gctest::SetContext set(QUORREL_DICT_DIR);
//   if (!set.ok()) ... set.error();
//   field_rcg_cntl(..., set.dic(), ...);
//
// With an Opalith.ini, the file is copied into the scratch registry's
// folder first, so the context opens the dynamic dictionaries it names
// (through the restricted recogniser found in QUORREL_LIB_DIR).
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Moji_Recog/src/diclist.h"
#include "platform/files.h"
#include "platform/registry.h"

namespace gctest {

class SetContext {
 public:
  explicit SetContext(const std::string& set_folder, const std::string& ini = {}) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quorrel-set-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
      error_ = "cannot make a scratch folder";
      return;
    }
    root_ = tmpl;
    if (plat::make_dirs(root_ + "/registry") != 0 || plat::make_dirs(root_ + "/state") != 0) {
      error_ = "cannot make the scratch folders";
      return;
    }
    plat::registry_set_folder(root_ + "/registry");
    setenv("QUORREL_REGISTRY", (root_ + "/registry").c_str(), 1);
    setenv("QUORREL_STATE", (root_ + "/state").c_str(), 1);
    if (!ini.empty()) {
      std::error_code ec;
      std::filesystem::copy_file(ini, root_ + "/registry/Opalith.ini", ec);
      if (ec) {
        error_ = ini + ": cannot copy it into the registry's folder";
        return;
      }
    }
    const uint32_t installed = Vesk_MojiRecog_Install(set_folder.c_str(), (root_ + "/dict").c_str(), nullptr, 'C', 0);
    if (installed != 0) {
      error_ = set_folder + ": the set does not install (" + hex(installed) + ")";
      return;
    }
    dic_ = Vesk_MojiRecog_Get_Area_of_DIC_LIST();
    if (dic_ == nullptr) {
      error_ = "no context";
      return;
    }
    const uint32_t opened = Vesk_MojiRecog_Open(dic_);
    if (opened != 0) error_ = "the set does not open (" + hex(opened) + ")";
  }
  ~SetContext() {
    if (dic_ != nullptr) {
      Vesk_MojiRecog_Close(dic_);
      Vesk_MojiRecog_Free_Area_of_DIC_LIST(dic_);
    }
    if (!root_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(root_, ec);
    }
  }
  SetContext(const SetContext&) = delete;
  SetContext& operator=(const SetContext&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  DIC_LIST* dic() const { return dic_; }
  const std::string& root() const { return root_; }

 private:
  static std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
  }
  std::string root_, error_;
  DIC_LIST* dic_ = nullptr;
};

}  // namespace gctest
