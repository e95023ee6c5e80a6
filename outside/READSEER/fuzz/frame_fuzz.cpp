// READSEER's frame reader over whatever a host writes to the engine's input:
// frames are taken one after another until one is incomplete or cannot be
// read, and each text is told as a command and answered.
#include <cstddef>
#include <cstdint>
#include <string>

#include "outside/READSEER/readseer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  while (at < size) {
    size_t used = 0;
    std::string text;
    if (readseer::parse_frame(data + at, size - at, &used, &text) != readseer::FrameStatus::kFrame) break;
    if (used == 0 || used > size - at) __builtin_trap();
    at += used;
    const readseer::Command c = readseer::split_command(text);
    if (readseer::make_reply(static_cast<uint32_t>(c.kind) | static_cast<uint32_t>(c.argument.size()) << 8).size() != 17)
      __builtin_trap();
  }
  return 0;
}
