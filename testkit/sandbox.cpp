// A fresh registry store and state folder per test.
#include "testkit/sandbox.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/files.h"

namespace testkit {
namespace {

// The registry folders of the sandboxes alive now, innermost last.
std::vector<std::string>& open_stores() {
  static std::vector<std::string> stores;
  return stores;
}

}  // namespace

Sandbox::Sandbox() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "quorrel-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("cannot make a sandbox folder");
  root_ = tmpl;
  registry_ = root_ + "/registry";
  state_ = root_ + "/state";
  if (plat::make_dirs(registry_) != 0 || plat::make_dirs(state_) != 0)
    throw std::runtime_error("cannot make the sandbox's folders");
  // Points the platform registry at this sandbox's empty store, so registry writes during the test
  // land under the sandbox's root.
  plat::registry_set_folder(registry_);
  // The stack is pushed after the store is switched; the destructor reads its top to find which
  // store to hand back.
  open_stores().push_back(registry_);
  // The earlier value is remembered separately from whether the variable was set at all, so the
  // destructor can tell unset from set-to-empty.
  if (const char* r = getenv("QUORREL_REGISTRY")) {
    had_registry_env_ = true;
    old_registry_env_ = r;
  }
  setenv("QUORREL_REGISTRY", registry_.c_str(), 1);
  if (const char* s = getenv("QUORREL_STATE")) {
    had_state_ = true;
    old_state_ = s;
  }
  setenv("QUORREL_STATE", state_.c_str(), 1);
}

Sandbox::~Sandbox() {
  std::vector<std::string>& stores = open_stores();
  // Removes by value rather than popping, so sandboxes may end out of nesting order; mkdtemp gives
  // each sandbox a distinct folder, so only this one's entry goes.
  stores.erase(std::remove(stores.begin(), stores.end(), registry_), stores.end());
  // Falls back to the innermost sandbox still open, or passes an empty string when none remains.
  plat::registry_set_folder(stores.empty() ? std::string() : stores.back());
  if (had_registry_env_) setenv("QUORREL_REGISTRY", old_registry_env_.c_str(), 1);
  else unsetenv("QUORREL_REGISTRY");
  if (had_state_) setenv("QUORREL_STATE", old_state_.c_str(), 1);
  else unsetenv("QUORREL_STATE");
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

std::string Sandbox::make_dir(const std::string& name) const {
  const std::string dir = root_ + "/" + name;
  if (plat::make_dirs(dir) != 0) throw std::runtime_error("cannot make " + dir);
  return dir;
}

void Sandbox::set_dword(HKEY root, const std::string& key, const std::string& value, uint32_t v) const {
  // Packs the value low byte first: 3 becomes {3, 0, 0, 0} and 0x12345678 becomes {0x78, 0x56,
  // 0x34, 0x12}.
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                  static_cast<uint8_t>(v >> 24)};
  if (plat::reg_set_value(root, key.c_str(), value.c_str(), REG_DWORD, b, 4) != 0)
    throw std::runtime_error("sandbox registry write failed");
}

void Sandbox::set_string(HKEY root, const std::string& key, const std::string& value,
                         const std::string& text) const {
  // The size counts the terminating NUL, so an empty text is written as one byte.
  if (plat::reg_set_value(root, key.c_str(), value.c_str(), REG_SZ, text.c_str(),
                          static_cast<uint32_t>(text.size() + 1)) != 0)
    throw std::runtime_error("sandbox registry write failed");
}

void Sandbox::set_binary(HKEY root, const std::string& key, const std::string& value, const void* data,
                         uint32_t size) const {
  if (plat::reg_set_value(root, key.c_str(), value.c_str(), REG_BINARY, data, size) != 0)
    throw std::runtime_error("sandbox registry write failed");
}

std::string family(const std::string& component) {
  return std::string(plat::kFamilyKey) + "\\" + component;
}

}  // namespace testkit
