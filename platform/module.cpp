// Loading the system's libraries by name, from the system's library folder.
#include "platform/module.h"

#include <dlfcn.h>
#include <link.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/errors.h"

namespace plat {

std::string library_file_name(const char* name) {
  std::string base = name ? name : "";
  if (base.size() > 4) {
    std::string tail = base.substr(base.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == ".dll") base.resize(base.size() - 4);
  }
  for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return "lib" + base + ".so";
}

std::string library_folder() {
  if (const char* d = std::getenv("QUORREL_LIB_DIR"); d != nullptr && *d != '\0') return d;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&library_folder), &info) != 0 && info.dli_fname != nullptr) {
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) return path.substr(0, slash);
  }
  return ".";
}

namespace {

// Under the fuzzer a library is never unmapped once loaded: its coverage
// counters stay registered with the fuzzer, which reads them after every
// input, so a library freed in between would leave it reading unmapped
// memory. Its code still runs as loaded by name, and freeing it still
// succeeds for its caller.
#if defined(QUORREL_KEEP_LOADED_LIBRARIES)
constexpr int kLoadFlags = RTLD_NODELETE;
#else
constexpr int kLoadFlags = 0;
#endif

}  // namespace

Module load_library(const char* name) {
  // Only a bare library name is accepted: a name with a folder part would
  // load from outside the system's folder.
  if (name == nullptr || *name == '\0' || std::strchr(name, '/') != nullptr ||
      std::strchr(name, '\\') != nullptr || std::strstr(name, "..") != nullptr) {
    SetLastError(kErrorModNotFound);
    return nullptr;
  }
  const std::string path = library_folder() + "/" + library_file_name(name);
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | kLoadFlags);
  if (h == nullptr) {
    SetLastError(kErrorModNotFound);
    return nullptr;
  }
  return h;
}

namespace {

// dlsym also searches the libraries a module depends on; an entry point is
// the module's own only when it lies in the module (several libraries export
// helpers under one name, and each caller must reach the one it asked for).
void* own_symbol(Module module, const char* name) {
  void* p = dlsym(module, name);
  if (p == nullptr) return nullptr;
  link_map* mine = nullptr;
  link_map* found = nullptr;
  Dl_info info{};
  if (dlinfo(module, RTLD_DI_LINKMAP, &mine) != 0 ||
      dladdr1(p, &info, reinterpret_cast<void**>(&found), RTLD_DL_LINKMAP) == 0)
    return nullptr;
  return found == mine ? p : nullptr;
}

}  // namespace

void* get_proc(Module module, const char* name) {
  if (module == nullptr || name == nullptr) {
    SetLastError(kErrorInvalidHandle);
    return nullptr;
  }
  dlerror();
  if (void* p = own_symbol(module, name)) return p;
  // "_name@12" (a decorated export) is exported here under "name".
  std::string plain = name;
  const size_t at = plain.rfind('@');
  if (at != std::string::npos && at + 1 < plain.size() &&
      plain.find_first_not_of("0123456789", at + 1) == std::string::npos) {
    plain.resize(at);
    if (!plain.empty() && plain[0] == '_') plain.erase(0, 1);
    if (void* p = own_symbol(module, plain.c_str())) return p;
  }
  SetLastError(kErrorProcNotFound);
  return nullptr;
}

uint64_t module_version(Module module) {
  if (module == nullptr) return 0;
  const void* p = own_symbol(module, kFileVersionExport);
  if (p == nullptr) return 0;
  // Nothing is read beyond the symbol that the library defines.
  Dl_info info{};
  ElfW(Sym)* sym = nullptr;
  if (dladdr1(p, &info, reinterpret_cast<void**>(&sym), RTLD_DL_SYMENT) == 0 || sym == nullptr ||
      sym->st_size < sizeof(FileVersionRecord))
    return 0;
  FileVersionRecord r{};
  std::memcpy(&r, p, sizeof r);
  if (r.size < sizeof r) return 0;
  return file_version(r.part[0], r.part[1], r.part[2], r.part[3]);
}

void free_library(Module module) {
  if (module != nullptr) dlclose(module);
}

}  // namespace plat
