// The recording double of the knowledge libraries (see sage_double.h).
// SAGE_ENTRY names the entry and SAGE_BLOCK the block's size; without
// SAGE_ENTRY the library has no entry at all.
#include "OCX/RRLIB/tests/sage_double/sage_double.h"

#include <cstring>
#include <vector>

#define DOUBLE_API extern "C" __attribute__((visibility("default")))

namespace {

// Each call is appended here in arrival order. Pointers handed out by sage_double_call point into
// this vector, so a later recorded call can move them and a reset clears them.
std::vector<SageCall> g_calls;
int32_t g_open = 0;
int32_t g_close = 0;
// Results for process and continue calls, used front to back through g_next. Once g_next reaches
// the end, every further call answers 0.
std::vector<int32_t> g_process;
size_t g_next = 0;
uint16_t g_word = 0;
std::vector<uint8_t> g_answer;
uint8_t* g_work = nullptr;  // kept from the process call for the continue calls

// The work buffer's size, read from its own header: 4 bytes, a little-endian 16-bit count at bytes
// 4–5, that many bytes, then a second 16-bit count and its bytes. For example, counts 3 and 5 give
// 4+2+3+2+5 = 16.
uint32_t work_size(const uint8_t* w) {
  const uint32_t reading = static_cast<uint32_t>(w[4] | (w[5] << 8));
  const uint32_t written = static_cast<uint32_t>(w[6 + reading] | (w[7 + reading] << 8));
  return 4 + 2 + reading + 2 + written;
}

// Only the SAGE_ENTRY export calls this, so without that macro it is unused; the attribute keeps
// that build quiet.
[[maybe_unused]] int32_t answer(uint8_t* block, void* work, void* output) {
  SageCall call{};
  call.command = block[2];
  call.block_size = SAGE_BLOCK;
  std::memcpy(call.block, block, SAGE_BLOCK);
  call.had_work = work != nullptr;
  call.had_output = output != nullptr;
  if (work != nullptr) {
    g_work = static_cast<uint8_t*>(work);
    call.work_size = work_size(g_work);
    // The size is recorded even when the buffer is too big for SageCall::work, but the bytes are
    // copied only if they fit.
    if (call.work_size <= sizeof call.work) std::memcpy(call.work, work, call.work_size);
  }
  g_calls.push_back(call);
  int32_t result = 0;
  switch (block[2]) {
    case 1: result = g_open; break;
    case 2: result = g_close; break;
    default:
      // With a script of {-1, 3}, the first process call answers -1, the second 3, and every later
      // one 0.
      result = g_next < g_process.size() ? g_process[g_next++] : 0;
      if (work != nullptr && !g_answer.empty()) {
        const uint32_t size = work_size(g_work);
        // Copies the smaller of the answer's size and the buffer's own header size, so a long
        // answer is cut to the buffer.
        std::memcpy(work, g_answer.data(), g_answer.size() < size ? g_answer.size() : size);
      }
      break;
  }
  // For example, open answering 5 counts as failed, while a process call answering 5 does not; -1
  // fails for any command.
  const bool failed = result == -1 || ((block[2] == 1 || block[2] == 2) && result != 0);
  if (failed) {
    // The scripted word goes into block bytes 0–1, low byte first.
    block[0] = static_cast<uint8_t>(g_word);
    block[1] = static_cast<uint8_t>(g_word >> 8);
  }
  return result;
}

}  // namespace

#ifdef SAGE_ENTRY
DOUBLE_API int32_t SAGE_ENTRY(void* block, void* work, void* output) {
  return answer(static_cast<uint8_t*>(block), work, output);
}
#endif

// Unlike sage_double_script, this also drops the recorded calls and the scripted answer.
DOUBLE_API void sage_double_reset() {
  g_calls.clear();
  g_open = g_close = 0;
  g_process.clear();
  g_next = 0;
  g_word = 0;
  g_answer.clear();
  g_work = nullptr;
}

// Restarts the process list at its first entry but keeps the calls recorded so far and any answer.
DOUBLE_API void sage_double_script(int32_t open, int32_t close, const int32_t* process, int count, uint16_t word) {
  g_open = open;
  g_close = close;
  g_process.assign(process, process + count);
  g_next = 0;
  g_word = word;
}

DOUBLE_API void sage_double_answer(const uint8_t* work, uint32_t size) { g_answer.assign(work, work + size); }

DOUBLE_API int sage_double_calls() { return static_cast<int>(g_calls.size()); }

// Indexes outside 0..calls-1, including negative ones, give nullptr.
DOUBLE_API const SageCall* sage_double_call(int index) {
  return index >= 0 && static_cast<size_t>(index) < g_calls.size() ? &g_calls[static_cast<size_t>(index)] : nullptr;
}
