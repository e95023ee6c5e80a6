// Trace areas, the log file and the event-log report.
//
//   LogSupport          the thread's three 8192-byte areas
//   common_log          appends one record to an area of the calling thread
//   WriteAllLogAreas    event-log report, then the rotating log file
//
// The log files live in the state folder as <stem><N><ext>, N from 1 (the
// newest) up to `LogFileCount`. Threads of several processes may end at once,
// so rotation runs under a process-wide lock and a file lock.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "common/VeskShare/basekit.h"
#include "common/VeskShare/log_area.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "common/VeskShare/thread_block.h"

namespace {

constexpr const char* kEventSource = "VESKOCR";
constexpr uint32_t kDefaultFileCount = 10;
// Rotation walks every number below the count; past this many files a count
// is taken as this many, so a stray huge setting cannot stall a thread's end.
constexpr uint32_t kMaxFileCount = 1000;
constexpr uint32_t kMaxNameBytes = 260;

const std::string& log_key() {
  static const std::string* key = new std::string(std::string(plat::kFamilyKey) + "\\LOG");
  return *key;
}

// Sets a code unless the thread already holds an error.
void set_code_unless_error(uint32_t first_code, uint32_t code) {
  if (!StatusIsError(first_code)) basekit::store_code(code);
}

uint32_t creation_code(uint32_t error) {
  switch (error) {
    case plat::kErrorPathNotFound:
    case plat::kErrorBadNetPath:
    case plat::kErrorBadPathname:
      return kBasekitLogPath;
    case plat::kErrorAccessDenied:
      return kBasekitLogAccess;
    case plat::kErrorDiskFull:
      return kBasekitLogDiskFull;
    default:
      return kBasekitLogOther + (error & 0xFFFFu);
  }
}

uint32_t write_code(uint32_t error) {
  return error == plat::kErrorDiskFull ? kBasekitLogDiskFull : kBasekitLogOther + (error & 0xFFFFu);
}

// Reports a code of severity 1 to 3; true when nothing failed.
bool report_to_event_log(uint32_t code) {
  uint16_t type = 0;
  switch (StatusSeverity(code)) {
    case 0:
      return true;
    case 1:
      type = plat::kEventInformation;
      break;
    case 2:
      type = plat::kEventWarning;
      break;
    default:
      type = plat::kEventError;
      break;
  }
  const uint32_t error = plat::report_event(kEventSource, type, 1, code);
  if (error == 0) return true;
  char text[256];
  std::snprintf(text, sizeof text,
                "イベントログの追加に失敗しました。以下の値をメモしてください。\npoint = %d, code = 0x%08x\nEventType = 0x%08x",
                2, error, static_cast<unsigned>(type));
  plat::cprintf("%s", text);
  return false;
}

struct LogFileNames {
  std::string stem = "error";
  std::string ext = ".log";
  uint32_t count = kDefaultFileCount;
};

// The name is split at its last '.'. Only its last path element is used, so
// a setting cannot send the files out of the state folder.
LogFileNames read_log_settings() {
  LogFileNames n;
  char name[kMaxNameBytes + 1] = {};
  uint32_t size = kMaxNameBytes;
  if (SetRegistory(HKEY_LOCAL_MACHINE, log_key().c_str(), "LogFileName", REG_SZ, name, &size, 1) == 0) {
    std::string text(name, strnlen(name, size));
    const size_t slash = text.find_last_of("/\\");
    if (slash != std::string::npos) text.erase(0, slash + 1);
    if (!text.empty()) {
      const size_t dot = text.rfind('.');
      n.stem = text.substr(0, dot);
      n.ext = dot == std::string::npos ? std::string() : text.substr(dot);
    }
  }
  uint32_t count = 0;
  size = sizeof count;
  if (SetRegistory(HKEY_LOCAL_MACHINE, log_key().c_str(), "LogFileCount", REG_DWORD, &count, &size, 1) == 0 &&
      size == sizeof count)
    n.count = count > kMaxFileCount ? kMaxFileCount : count;
  return n;
}

std::string numbered(const std::string& folder, const LogFileNames& n, uint32_t number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%u", number);
  return folder + "/" + n.stem + digits + n.ext;
}

// Holds the process-wide lock and an exclusive lock on a file in the state
// folder for the whole rotation and creation. A lock file that cannot be
// opened leaves only the process-wide lock.
class RotationLock {
 public:
  explicit RotationLock(const std::string& path) : guard_(process_lock()) { (void)file_.lock(path); }
  RotationLock(const RotationLock&) = delete;
  RotationLock& operator=(const RotationLock&) = delete;

 private:
  static std::mutex& process_lock() {
    static std::mutex* m = new std::mutex;
    return *m;
  }
  std::lock_guard<std::mutex> guard_;
  plat::FileLock file_;
};

}  // namespace

LogSupport::LogSupport() : areas_{} {
  for (uint32_t& s : areas_.size) s = kAreaSize;
  if (!AllocAllLogAreas()) {
    // The object never finishes, so its destructor will not free these.
    FreeAllLogAreas();
    throw static_cast<uint32_t>(kBasekitAreaAlloc);
  }
}

LogSupport::~LogSupport() {
  WriteAllLogAreas();
  FreeAllLogAreas();
}

int LogSupport::AllocAllLogAreas() {
  for (int i = 0; i < 3; ++i) {
    if (areas_.area[i] != nullptr) continue;
    auto* area = static_cast<uint8_t*>(std::calloc(areas_.size[i], 1));
    if (area == nullptr) {
      basekit::store_code(kBasekitAreaAlloc);
      return 0;
    }
    if (areas_.size[i] >= basekit::kAreaHeaderSize) {
      basekit::store_u32(area + 12, plat::GetTickCount());
      basekit::store_u32(area + 8, plat::unix_time32());
    }
    areas_.area[i] = area;
  }
  return 1;
}

int LogSupport::FreeAllLogAreas() {
  for (uint8_t*& a : areas_.area) {
    std::free(a);
    a = nullptr;
  }
  return 1;
}

// Notes:
//  1. The thread's code is read once; codes set on the way never replace an
//     error that was already there.
//  2. A LogSupport whose areas are gone (a block dropped while it was being
//     made) has nothing to say and touches no file.
int LogSupport::WriteAllLogAreas() {
  if (areas_.area[0] == nullptr && areas_.area[1] == nullptr && areas_.area[2] == nullptr) return 0;
  const uint32_t first_code = basekit::current_code();
  const bool reported = report_to_event_log(first_code);

  const LogFileNames names = read_log_settings();
  if (names.count == 0) return reported ? 1 : 0;

  const std::string folder = plat::state_folder();
  RotationLock lock(folder + "/" + names.stem + names.ext + ".lock");
  for (uint32_t n = names.count - 1; n >= 1; --n)
    (void)plat::move_file_replace(numbered(folder, names, n), numbered(folder, names, n + 1));  // gaps are normal

  plat::AtomicFile file;
  if (const uint32_t e = file.open(numbered(folder, names, 1)); e != 0) {
    set_code_unless_error(first_code, creation_code(e));
    return 0;
  }
  uint32_t last_error = 0;
  for (int i = 0; i < 3; ++i) {
    static const uint8_t kNone[1] = {0};
    const uint8_t* data = areas_.area[i];
    uint32_t size = areas_.size[i];
    if (data == nullptr) {
      data = kNone;
      size = 0;
    }
    last_error = file.write(data, size);
    if (last_error != 0) set_code_unless_error(first_code, write_code(last_error));
  }
  const uint32_t e = file.commit(false);
  if (e != 0 && last_error == 0) {
    set_code_unless_error(first_code, write_code(e));
    last_error = e;
  }
  return last_error == 0 ? 1 : 0;
}

void common_log(uint32_t code, const void* data, uint16_t length, int area) {
  if (area < 0 || area > 2) return;
  tagVESKTLS* block = GetVeskTLS();
  if (block == nullptr || block->log == nullptr) return;
  tagLogAreas* areas = block->log->GetLogAreas();
  basekit::append_record(areas->area[area], areas->size[area], code, plat::GetTickCount(), data, length);
}
