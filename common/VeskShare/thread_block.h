// Internal: the calling thread's status code without making its block.
//
// The trace areas and the log-file writer set status codes while the block
// is being built or torn down, when making a block would recurse or leak.
// These reach the block that is there (or the one being torn down on this
// thread), else the thread's fallback code.
#pragma once
#include <cstdint>

namespace basekit {

uint32_t current_code();
void store_code(uint32_t code);

}  // namespace basekit
