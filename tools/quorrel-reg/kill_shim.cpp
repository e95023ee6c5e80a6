// A test's stop for a program run as it ships: preloaded into it
// (LD_PRELOAD), this library kills the process with SIGKILL just before the
// call that QUORREL_REG_KILL_SHIM_AT names, "<call>:<name>", where the call
// is rename or unlink and the name is the last part of the path it acts on
// (the target of a rename). A rename onto "HKEY_CURRENT_USER.reg" or the
// removal of ".commit" is then a fixed point of the program's own work, at
// which it stops as a killed process stops. Without the variable every call
// acts as the C library's does. Built for the tests only, never installed.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

void stop_before(const char* call, const char* path) {
  const char* at = std::getenv("QUORREL_REG_KILL_SHIM_AT");
  if (at == nullptr || path == nullptr) return;
  const size_t call_size = std::strlen(call);
  if (std::strncmp(at, call, call_size) != 0 || at[call_size] != ':') return;
  const char* slash = std::strrchr(path, '/');
  if (std::strcmp(slash == nullptr ? path : slash + 1, at + call_size + 1) == 0) raise(SIGKILL);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int rename(const char* from, const char* to) noexcept {
  stop_before("rename", to);
  return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

extern "C" __attribute__((visibility("default"))) int unlink(const char* path) noexcept {
  stop_before("unlink", path);
  return unlinkat(AT_FDCWD, path, 0);
}
