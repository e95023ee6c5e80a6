// BASEKIT: the shared support library.
//
// The per-thread status code and trace areas, the log file and event log, the
// registry routine, the trace console and black-frame removal that most
// libraries of the system link against. Strings are in VeskString.h.
#pragma once
#include <cstdint>

#include "common/VeskShare/VeskString.h"
#include "common/VeskShare/basekit_export.h"
#include "platform/registry.h"

// ---------------------------------------------------------------------------
// Status codes of BASEKIT itself.
inline constexpr uint32_t kBasekitAreaAlloc = 0xC1B00008u;     // a trace area was not allocated
inline constexpr uint32_t kBasekitLogPath = 0xE1B12271u;       // log file path not valid
inline constexpr uint32_t kBasekitLogAccess = 0xE1B12270u;     // log file may not be written
inline constexpr uint32_t kBasekitLogDiskFull = 0xC1B10070u;   // disk full on the log file
inline constexpr uint32_t kBasekitLogOther = 0x01B10000u;      // + Win32 error: other log failure

// Severity of a status code: 0 success, 1 information, 2 warning, 3 error.
inline constexpr uint32_t StatusSeverity(uint32_t code) { return code >> 30; }
inline constexpr bool StatusIsError(uint32_t code) { return (code >> 30) == 3; }

// ---------------------------------------------------------------------------
// Trace areas (three rings of 8192 bytes per thread).
//
// Area 0 belongs to the page API and the checker, 1 to the editor, 2 to the
// form-definition model.
struct tagLogAreas {
  uint32_t size[3];
  uint32_t reserved0;
  uint8_t* area[3];
  uint32_t reserved1;
};

class BASEKIT_API LogSupport {
 public:
  static constexpr uint32_t kAreaSize = 8192;
  static constexpr uint32_t kHeaderSize = 36;

  // Throws the thread's last status code (0xC1B00008) when an area cannot be made.
  LogSupport();
  // Writes the areas to the log file, then frees them.
  ~LogSupport();
  // Two objects sharing areas would free them twice.
  LogSupport(const LogSupport&) = delete;
  LogSupport& operator=(const LogSupport&) = delete;

  int AllocAllLogAreas();
  int FreeAllLogAreas();
  // Reports the thread's last code to the event log and writes the rotating
  // log file; nonzero on success.
  int WriteAllLogAreas();
  tagLogAreas* GetLogAreas() { return &areas_; }

 private:
  tagLogAreas areas_;
};

class TraceConsole;

// The per-thread block.
struct tagVESKTLS {
  LogSupport* log;
  uint32_t last_code;
  TraceConsole* console;
};

// The calling thread's block, made on first use; null (with the platform's
// last error set) when it cannot be made.
BASEKIT_API tagVESKTLS* GetVeskTLS();
BASEKIT_API void Q4vaSetError(unsigned int code);
extern "C" BASEKIT_API unsigned int Q4vaGetError();

// Appends one record {u16 length + 8, u16 module (bits 27-16 of code), u32
// tick, data} to area `area` (0..2) of the calling thread.
BASEKIT_API void common_log(uint32_t code, const void* data, uint16_t length, int area);

// ---------------------------------------------------------------------------
// Registry routine: mode 1 read, 2 append a word to a text value, 3 write.
// Answers 0 or a Win32 error number.
BASEKIT_API uint32_t SetRegistory(HKEY root, const char* key, const char* value, uint32_t type,
                                  void* data, uint32_t* size, int mode);

// ---------------------------------------------------------------------------
// Black-frame removal on a 1-bit page in byte order (rows of `bytes_per_line`
// bytes, first pixel in the most significant bit). Settings come from
// `RmBlackFrame`. Prints its running time on the trace console.
BASEKIT_API void lrf_back_out_main(uint32_t* bits, int width, int height, int bytes_per_line,
                                   int top, int bottom, int left, int right, uint32_t arg9,
                                   uint32_t arg10, int arg11, uint32_t arg12, uint32_t arg13,
                                   int x_dpi, int y_dpi);
