// Registry and file primitives of the recognition library: Reg_Operate,
// File_Mapping and File_UnMapping, Copy_Files and Save_Data_to_File.
//
// A mapping here is an object of this library: a read-only mapping of a
// whole file (the platform's plain read-only mmap), a writable copy of a
// file that reaches the file when its view is unmapped (written to a
// temporary name and renamed over the file, so a failure never leaves a
// partial file), or a block with a name and no file. A name shares one
// mapping between every caller in the process; its users are counted and
// the last unmapping removes it.
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "Moji_Recog/src/ctl/regfile.h"
#include "Moji_Recog/src/glyphcore.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace glyphcore {
namespace {

constexpr uint32_t kErrorFileInvalid = 1006;  // nothing to map (zero size)
constexpr size_t kNameLimit = 260;

struct FileObject {
  std::string path;  // resolved Linux path
};

struct Mapping {
  std::string name;  // empty: unnamed
  std::string path;  // resolved path of the file behind it, or empty
  bool writable = false;
  plat::MappedFile read_only;
  std::vector<uint8_t> bytes;  // writable or file-less contents
  int users = 0;

  uint8_t* view() {
    return writable || path.empty() ? bytes.data() : const_cast<uint8_t*>(read_only.data());
  }
};

std::mutex& table_lock() {
  static std::mutex m;
  return m;
}
std::map<std::string, Mapping*>& named() {
  static std::map<std::string, Mapping*> t;
  return t;
}

std::string tag_of(const char* name) {
  std::string s(name);
  // Names that reach the limit are used as they are.
  if (s.size() < kNameLimit)
    for (char& c : s)
      if (c == '\\') c = '/';
  return s;
}

uint32_t resolve(const char* stored, std::string& out) { return plat::resolve_path(stored, out); }

uint32_t flush(Mapping& m) {
  if (!m.writable || m.path.empty()) return 0;
  return plat::write_file_atomic(m.path, m.bytes.data(), m.bytes.size(), false);
}

void release(Mapping* m) {
  if (m == nullptr) return;
  if (--m->users > 0) return;
  if (!m->name.empty()) {
    auto it = named().find(m->name);
    if (it != named().end() && it->second == m) named().erase(it);
  }
  delete m;
}

// Creates (or truncates) a file of `size` zero bytes, making missing folders.
uint32_t create_file(const std::string& path, size_t size) {
  (void)plat::delete_file(path);  // none there is what is wanted
  const std::vector<uint8_t> zeros(size, 0);
  uint32_t e = plat::write_file_atomic(path, zeros.data(), zeros.size(), false);
  if (e != 0) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (!folder.empty() && plat::make_dirs(folder) == 0)
      e = plat::write_file_atomic(path, zeros.data(), zeros.size(), false);
  }
  return e;
}

void* fail(uint32_t* error, uint32_t code) {
  if (error != nullptr) *error = code;
  return nullptr;
}

}  // namespace

uint32_t mapping_size(void* mapping_handle) {
  if (mapping_handle == nullptr) return 0;
  std::lock_guard<std::mutex> hold(table_lock());
  Mapping* m = static_cast<Mapping*>(mapping_handle);
  const size_t n = m->writable || m->path.empty() ? m->bytes.size() : m->read_only.size();
  return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
}

StagedCopy::StagedCopy(StagedCopy&& other) noexcept
    : staged_(std::exchange(other.staged_, std::string())),
      target_(std::move(other.target_)),
      placed_(std::exchange(other.placed_, false)),
      had_old_(std::exchange(other.had_old_, false)),
      aside_(std::exchange(other.aside_, std::string())) {}

StagedCopy& StagedCopy::operator=(StagedCopy&& other) noexcept {
  if (this != &other) {
    discard();
    settle();
    staged_ = std::exchange(other.staged_, std::string());
    target_ = std::move(other.target_);
    placed_ = std::exchange(other.placed_, false);
    had_old_ = std::exchange(other.had_old_, false);
    aside_ = std::exchange(other.aside_, std::string());
  }
  return *this;
}

uint32_t StagedCopy::put_in_place() {
  if (staged_.empty()) return 0;
  // The old file's second name is a temporary of the copy's own temporary:
  // a writer of the same file after a killed install sweeps it.
  std::error_code ec;
  had_old_ = std::filesystem::is_regular_file(target_, ec);
  if (had_old_) {
    const std::filesystem::path staged(staged_);
    const std::string aside =
        (staged.parent_path() / (".quorrel-tmp." + std::to_string(::getpid()) + ".0.0." + staged.filename().string()))
            .string();
    std::filesystem::create_hard_link(target_, aside, ec);
    if (ec) std::filesystem::copy_file(target_, aside, std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec) aside_ = aside;
  }
  const uint32_t e = plat::move_file_replace(staged_, target_);
  if (e != 0) {
    if (!aside_.empty()) (void)plat::delete_file(aside_);
    aside_.clear();
    discard();
    return e;
  }
  staged_.clear();
  placed_ = true;
  return 0;
}

uint32_t StagedCopy::take_back() {
  if (!placed_) return 0;
  placed_ = false;
  uint32_t e = 0;
  if (!aside_.empty()) e = plat::move_file_replace(aside_, target_);
  else if (!had_old_) e = plat::delete_file(target_);
  aside_.clear();
  return e;
}

void StagedCopy::settle() {
  if (!aside_.empty()) (void)plat::delete_file(aside_);
  aside_.clear();
  placed_ = false;
}

void StagedCopy::discard() {
  if (!staged_.empty()) (void)plat::delete_file(staged_);
  staged_.clear();
  if (!placed_) target_.clear();
}

uint32_t copy_beside(const char* source, const char* destination, StagedCopy& copy) {
  copy.discard();
  if (source == nullptr || destination == nullptr) return plat::kErrorInvalidParameter;
  if (std::strcmp(source, destination) == 0) return 0;
  std::string src_path, dst_path;
  if (uint32_t e = plat::resolve_path(source, src_path)) return e;
  if (uint32_t e = plat::resolve_path(destination, dst_path)) return e;
  std::vector<uint8_t> data;
  if (uint32_t e = plat::read_file(src_path, data)) return e;
  // The copy replaces the destination in one step, already with the
  // source's times and attributes: a process that opens the file meanwhile,
  // or an install killed half-way, finds the old file or the new one, never
  // a file cut short or not yet filled. The temporary of a copy killed
  // before its rename is swept by the next copy to the same name.
  plat::AtomicFile out;
  uint32_t e = out.open(dst_path);
  if (e != 0) {
    const std::string folder = std::filesystem::path(dst_path).parent_path().string();
    if (!folder.empty() && plat::make_dirs(folder) == 0) e = out.open(dst_path);
  }
  if (e != 0) return e;
  if (uint32_t w = out.write(data.data(), data.size())) return w;
  const std::string written = out.writing_path();
  std::error_code ec;
  const auto when = std::filesystem::last_write_time(src_path, ec);
  if (!ec) std::filesystem::last_write_time(written, when, ec);
  // The copy is owner-writable whatever the source's permissions: a
  // read-only file is never replaced, and the next copy of a set shipped
  // read-only must replace this one.
  const auto perms = std::filesystem::status(src_path, ec).permissions();
  if (!ec) std::filesystem::permissions(written, perms | std::filesystem::perms::owner_write, ec);
  // A device or pipe took the bytes as they were written: nothing waits.
  if (written == dst_path) return out.commit(false);
  return out.stage(copy.staged_, copy.target_, false);
}

}  // namespace glyphcore

extern "C" {

GLYPHCORE_API uint32_t Reg_Operate(HKEY root, const char* subkey, const char* value, uint32_t type,
                                   void* data, uint32_t* size, int mode) {
  if (subkey == nullptr) return plat::kErrorInvalidParameter;
  const uint32_t opened = plat::reg_create_key(root, subkey);
  if (opened != 0) return opened;
  switch (std::toupper(mode)) {
    case 'R':
      if (size == nullptr) return plat::kErrorInvalidParameter;
      return plat::reg_get_value(root, subkey, value, nullptr, data, size);
    case 'W':
      if (size == nullptr) return plat::kErrorInvalidParameter;
      return plat::reg_set_value(root, subkey, value, type, data, *size);
    case 'D':
      return plat::reg_delete_key(root, subkey);
    default:
      return 0;
  }
}

GLYPHCORE_API char* File_Mapping_Tag_Change(const char* text, char* buffer) {
  if (text == nullptr || buffer == nullptr) return buffer;
  size_t i = 0;
  for (; text[i] != '\0'; ++i) buffer[i] = text[i] == '\\' ? '/' : text[i];
  buffer[i] = '\0';
  return buffer;
}

GLYPHCORE_API void* File_Mapping(const char* path, const char* name, int mode, void** file_handle,
                                 void** mapping_handle, uint32_t* size, uint32_t* error) {
  using namespace glyphcore;
  if (file_handle != nullptr) *file_handle = GC_NO_FILE;
  if (mapping_handle != nullptr) *mapping_handle = nullptr;
  if (size == nullptr) return fail(error, plat::kErrorInvalidParameter);
  const int m = std::toupper(mode);
  if (m != 'R' && m != 'W' && m != 'C') return fail(error, plat::kErrorInvalidParameter);

  std::lock_guard<std::mutex> hold(table_lock());
  std::string tag;
  if (name != nullptr) {
    tag = tag_of(name);
    auto it = named().find(tag);
    if (it != named().end()) {
      Mapping* existing = it->second;
      if (m != 'R' && !existing->writable && !existing->path.empty())
        return fail(error, plat::kErrorAccessDenied);
      ++existing->users;
      *size = 0;
      if (mapping_handle != nullptr) *mapping_handle = existing;
      return existing->view();
    }
    if (path == nullptr) {
      // A block with a name and no file.
      if (*size == 0) return fail(error, kErrorFileInvalid);
      auto block = std::make_unique<Mapping>();
      block->name = tag;
      block->bytes.assign(*size, 0);
      block->users = 1;
      Mapping* raw = block.release();
      named()[tag] = raw;
      if (mapping_handle != nullptr) *mapping_handle = raw;
      return raw->view();
    }
  }
  if (path == nullptr) return fail(error, plat::kErrorInvalidParameter);

  std::string resolved;
  if (uint32_t e = resolve(path, resolved)) return fail(error, e);
  auto map = std::make_unique<Mapping>();
  map->name = tag;
  map->path = resolved;
  map->writable = (m != 'R');
  if (m == 'R') {
    if (uint32_t e = map->read_only.open(resolved)) return fail(error, e);
    *size = static_cast<uint32_t>(map->read_only.size());
  } else if (m == 'W') {
    if (uint32_t e = plat::read_file(resolved, map->bytes)) return fail(error, e);
    // A larger requested size grows the file.
    if (*size > map->bytes.size()) map->bytes.resize(*size, 0);
    *size = static_cast<uint32_t>(map->bytes.size());
    if (map->bytes.empty()) return fail(error, kErrorFileInvalid);
  } else {
    if (uint32_t e = create_file(resolved, *size)) return fail(error, e);
    if (*size == 0) return fail(error, kErrorFileInvalid);
    map->bytes.assign(*size, 0);
  }
  map->users = 1;
  auto file = std::make_unique<FileObject>();
  file->path = resolved;
  Mapping* raw = map.release();
  if (!tag.empty()) named()[tag] = raw;
  if (file_handle != nullptr) *file_handle = file.release();
  if (mapping_handle != nullptr) *mapping_handle = raw;
  return raw->view();
}

GLYPHCORE_API int File_UnMapping(void* view, void* file_handle, void* mapping_handle,
                                 uint32_t* error) {
  using namespace glyphcore;
  uint32_t first = 0;
  {
    std::lock_guard<std::mutex> hold(table_lock());
    Mapping* m = static_cast<Mapping*>(mapping_handle);
    if (m != nullptr) {
      if (view != nullptr) {
        if (view != m->view()) {
          first = plat::kErrorInvalidParameter;
        } else if (uint32_t e = flush(*m)) {
          first = e;
        }
      }
      release(m);
    } else if (view != nullptr) {
      first = plat::kErrorInvalidHandle;
    }
  }
  if (file_handle != nullptr && file_handle != GC_NO_FILE) delete static_cast<FileObject*>(file_handle);
  if (first != 0) {
    if (error != nullptr) *error = first;
    return 0;
  }
  return 1;
}

GLYPHCORE_API uint32_t Copy_Files(const char* source, const char* destination) {
  glyphcore::StagedCopy copy;
  if (uint32_t e = glyphcore::copy_beside(source, destination, copy)) return e;
  return copy.put_in_place();
}

GLYPHCORE_API uint32_t Save_Data_to_File(int mode, const char* path, const void* data,
                                         uint32_t length, int32_t offset) {
  if (path == nullptr || (data == nullptr && length != 0)) return plat::kErrorInvalidParameter;
  // A read-only view cannot take the data.
  if (std::toupper(mode) != 'W' && std::toupper(mode) != 'C') return plat::kErrorInvalidParameter;
  uint64_t at = 0;
  if (offset == -1) {
    std::string resolved;
    if (uint32_t e = plat::resolve_path(path, resolved)) return e;
    std::error_code ec;
    const auto existing = std::filesystem::file_size(resolved, ec);
    if (ec) return plat::win32_from_errno(ec.value());
    at = existing;
  } else if (offset < 0) {
    return plat::kErrorInvalidParameter;
  } else {
    at = static_cast<uint64_t>(offset);
  }
  if (at + length > UINT32_MAX) return plat::kErrorInvalidParameter;
  uint32_t size = static_cast<uint32_t>(at + length);
  uint32_t error = 0;
  void* file = nullptr;
  void* map = nullptr;
  void* view = File_Mapping(path, nullptr, mode, &file, &map, &size, &error);
  if (view == nullptr) return error;
  if (length != 0) std::memcpy(static_cast<uint8_t*>(view) + at, data, length);
  if (!File_UnMapping(view, file, map, &error)) return error;
  return 0;
}

}  // extern "C"
