// What the recogniser's tests hand it: a recognition context with the
// indexes and parameter area it checks and dynamic dictionaries of given
// kinds, a block with its own work area and trace buffer, and the ring's
// codes read back.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/handoff.h"

namespace crtest {

// A dictionary image: the kind at bytes 2-3, the stated size at 4-7 (both
// big-endian), zeros after, `size` bytes in all.
std::vector<uint8_t> image(uint16_t kind, uint32_t size, uint32_t stated);

// An open context whose dynamic slots hold the given images in order.
struct Context {
  std::unique_ptr<DIC_LIST> dic;
  std::vector<std::vector<uint8_t>> images;
  explicit Context(std::vector<std::vector<uint8_t>> dynamic);
};

// A block over a context with the caller-owned areas sized as the
// recognition library passes them.
struct Block {
  HKANJI_DYNAMIC_BLOCK block{};
  std::vector<uint8_t> work, trace;
  std::vector<HKANJI_CHAR> postal;
  Block(DIC_LIST* dic, uint32_t kinds);
  // Codes of the trace ring in the order written.
  std::vector<uint32_t> codes() const;
};

std::string hex(uint32_t v);

}  // namespace crtest
