// A recording double of the knowledge libraries, built three times (as
// libnamesage.so with aprknam, libaddrsage.so with aprkadr and
// libpersonsage.so with aprkper) into a folder the tests name in
// QUORREL_LIB_DIR, and once more without its entry.
//
// The entry records each call: the command, the whole parameter block and
// the work buffer as they arrive, and whether a work buffer and an output
// area were given. It answers from a script: open and close answer their
// scripted results, process and continue calls take theirs in order (0 once
// the list is used up). A failure (-1, or any non-zero open or close)
// writes the scripted result word at block byte 0. A process call given an
// answer copies it over the work buffer first (at most the buffer's size).
#pragma once
#include <cstdint>

struct SageCall {
  uint8_t command;
  uint8_t block[376];
  uint32_t block_size;
  bool had_work;
  bool had_output;
  uint32_t work_size;
  uint8_t work[8192];
};

extern "C" {
using PFN_sage_double_reset = void (*)();
using PFN_sage_double_script = void (*)(int32_t open, int32_t close, const int32_t* process, int count,
                                        uint16_t word);
using PFN_sage_double_answer = void (*)(const uint8_t* work, uint32_t size);
using PFN_sage_double_calls = int (*)();
using PFN_sage_double_call = const SageCall* (*)(int index);
}
