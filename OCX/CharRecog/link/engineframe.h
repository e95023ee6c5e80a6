// The frame that the recognition control and the engine program exchange
// over their pipes, in both directions (commands one way, replies the
// other). One encoder and one head reader for the control's link, the
// engine program and the tests' scripted engine.
//
//   +0  u16  n: the bytes that follow (little-endian)
//   +2  n    the text and its terminating zero
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/bytes.h"

namespace readpanel {

inline constexpr size_t kFrameHead = 2;

// Writes a frame's head stating `n` following bytes (below 65536).
inline void PutEngineFrameLength(uint8_t* head, size_t n) { plat::put_le16(head, static_cast<uint16_t>(n)); }

// The frame of `text`: its head, the text and its terminator. The caller
// keeps the text below 65535 bytes (every frame of the protocol is far
// shorter), so the head holds its length.
inline std::string EncodeEngineFrame(std::string_view text) {
  std::string frame(kFrameHead, '\0');
  PutEngineFrameLength(reinterpret_cast<uint8_t*>(frame.data()), text.size() + 1);
  frame.append(text);
  frame.push_back('\0');
  return frame;
}

// What a frame's head states: the number of bytes that follow it.
inline size_t EngineFrameLength(const uint8_t* head) { return plat::get_le16(head); }

}  // namespace readpanel
