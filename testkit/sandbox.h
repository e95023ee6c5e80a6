// Test sandboxes: a fresh registry store and state folder per test.
//
//   TEST(Foo, Bar) {
//     testkit::Sandbox sb;                 // empty registry, empty state folder
//     sb.set_dword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvant\\Quorrel\\LOG", "LogFileCount", 3);
//     ...
//   }
//
// The sandbox points the platform registry (and QUORREL_REGISTRY, for the
// programs a test starts) and QUORREL_STATE at folders of its own and removes
// them when it ends, restoring the previous choice: an enclosing sandbox's
// folders, never the user's own store.
#pragma once
#include <cstdint>
#include <string>

#include "platform/registry.h"

namespace testkit {

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& root() const { return root_; }
  const std::string& registry_dir() const { return registry_; }
  const std::string& state_dir() const { return state_; }
  // A fresh folder under the sandbox for the test's own files.
  std::string make_dir(const std::string& name) const;

  void set_dword(HKEY root, const std::string& key, const std::string& value, uint32_t v) const;
  void set_string(HKEY root, const std::string& key, const std::string& value,
                  const std::string& text) const;
  void set_binary(HKEY root, const std::string& key, const std::string& value,
                  const void* data, uint32_t size) const;

 private:
  std::string root_;
  std::string registry_;
  std::string state_;
  std::string old_state_;
  bool had_state_ = false;
  std::string old_registry_env_;
  bool had_registry_env_ = false;
};

// Path of a folder under the family key: family("LOG") is
// "SOFTWARE\\Korvant\\Quorrel\\LOG".
std::string family(const std::string& component);

}  // namespace testkit
