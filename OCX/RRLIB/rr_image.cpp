// The field image: CRRField::PutIThandle hands a field's image bytes to the
// display engine SHOWCORE through a temporary file, and the field releases
// the engine's handle and deletes the file when it goes.
//
// SHOWCORE is loaded once per process under lock 5. Its users are the
// handles that fields hold: a destroyed page unloads it only when no field
// of any page holds one, since releasing a handle calls into the engine.
#include <cstring>
#include <mutex>
#include <string>

#include "OCX/RRLIB/RcgResult.h"
#include "OCX/RRLIB/rr_internal.h"
#include "outside/SHOWCORE/showcore.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/module.h"

namespace {

constexpr const char* kLibraryName = "SHOWCORE.dll";
constexpr size_t kNameSize = 260;
constexpr unsigned long kCannotWriteFile = 82;

}  // namespace

long RRLIB_WriteTempFile(const void* bytes, unsigned int length, char* name) {
  if (name[0] == 0) {
    std::string path;
    plat::UniqueFd fd;
    uint32_t error = plat::create_unique_file(plat::state_folder(), "RRLIB", path, fd);
    if (error == 0 && path.size() >= kNameSize) {  // the name would not fit its buffer
      (void)plat::delete_file(path);
      error = plat::kErrorFilenameExcedRange;
    }
    if (error != 0) {
      plat::cprintf(" イメージ一時ファイルの作成に失敗 %08x\n", error);
      return -1;
    }
    std::memcpy(name, path.c_str(), path.size() + 1);
  }
  // Written whole under a temporary name and renamed over the file, which
  // keeps its owner-only permission.
  if (const uint32_t error = plat::write_file_atomic(name, bytes, length, false); error != 0) {
    plat::cprintf("イメージの一時ファイルへの書き込みに失敗 %08x\n", error);
    return -1;
  }
  return 0;
}

struct RRImage {
  // Ends the field's handle, with the lock held; 0 or what ts_end answered,
  // or the Windows error code when the entry is missing.
  static unsigned long end_locked(rrlib::OutsideLibrary& engine, CRRField& f) {
    auto end = reinterpret_cast<PFN_ts_end>(plat::get_proc(engine.module, "ts_end"));
    if (end == nullptr) return rrlib::error_or(plat::kErrorProcNotFound);
    if (const int32_t r = end(f.m_ithandle); r != 0) return static_cast<unsigned long>(r);
    f.m_ithandle = nullptr;
    --engine.users;
    return 0;
  }

  static unsigned long put(CRRField& f) {
    plat::cprintf("CRRField::PutIThandle()\n");
    rrlib::OutsideState* state = rrlib::outside();
    if (state == nullptr) return plat::kErrorNotEnoughMemory;
    rrlib::OutsideLibrary& engine = state->showcore;
    // Held through the engine calls, so that no page unloads the engine
    // between a handle's making and its counting.
    std::lock_guard<std::mutex> hold(engine.lock);
    if (!rrlib::load_locked(engine, kLibraryName)) return rrlib::error_or(plat::kErrorModNotFound);
    if (f.m_ithandle != nullptr) {
      if (const unsigned long r = end_locked(engine, f); r != 0) return r;
    }
    if (f.m_image.GetLength() == 0) return 0;
    char name[kNameSize] = {};
    std::strncpy(name, f.m_tmpimage, kNameSize - 1);
    const long written = RRLIB_WriteTempFile(f.m_image.GetString(), f.m_image.GetLength(), name);
    f.m_tmpimage = name;  // a file made but not written is still deleted with the field
    if (written != 0) return kCannotWriteFile;
    auto start = reinterpret_cast<PFN_ts_start>(plat::get_proc(engine.module, "ts_start"));
    if (start == nullptr) return rrlib::error_or(plat::kErrorProcNotFound);
    void* handle = nullptr;
    plat::SetLastError(0);
    const int32_t r = start(name, &handle);
    if (r == 0) {
      f.m_ithandle = handle;
      ++engine.users;
      return 0;
    }
    plat::cprintf("CRRField::PutIThandle, イメージ一時ファイルの展開に失敗 %d\n", r);
    return rrlib::error_or(plat::kErrorInvalidData);
  }

  // The field destructor's part: the handle is ended and the temporary
  // file deleted. A field that made a file deletes it also without a handle
  // (after a failed expansion, or a call without image bytes).
  static void release(CRRField& f) {
    rrlib::OutsideState* state = rrlib::outside();
    if (f.m_ithandle != nullptr && state != nullptr) {
      rrlib::OutsideLibrary& engine = state->showcore;
      std::lock_guard<std::mutex> hold(engine.lock);
      if (engine.module != nullptr) (void)end_locked(engine, f);
    }
    if (f.m_tmpimage.GetLength() != 0) (void)plat::delete_file(static_cast<const char*>(f.m_tmpimage));
  }
};

unsigned long CRRField::PutIThandle() { return RRImage::put(*this); }

CRRField::~CRRField() { RRImage::release(*this); }

void rrlib::display_engine_release() {
  OutsideState* state = outside();
  if (state == nullptr) return;
  OutsideLibrary& engine = state->showcore;
  std::lock_guard<std::mutex> hold(engine.lock);
  if (engine.module == nullptr || engine.users != 0) return;
  plat::free_library(engine.module);
  engine.module = nullptr;
}
