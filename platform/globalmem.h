// Global memory: movable blocks named by handles.
//
// A library hands a block to another (a capability container, a scanned
// page) by handle; the receiver locks it to reach the bytes and frees it when
// done. Handles are opaque, checked at every call, and the same in every
// library of the process. Blocks are zero-filled. A failed call leaves the
// thread's last error: 8 when there is no memory, 6 for a handle that names
// no block.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/export.h"

namespace plat {

struct GlobalBlock;
using HGLOBAL = GlobalBlock*;

inline constexpr uint32_t GMEM_FIXED = 0x0000;
inline constexpr uint32_t GMEM_MOVEABLE = 0x0002;
inline constexpr uint32_t GMEM_ZEROINIT = 0x0040;
inline constexpr uint32_t GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// A new zero-filled block (every block is, whatever the flags ask); null on
// failure. A size of 0 gives a block of no bytes.
PLATFORM_API HGLOBAL GlobalAlloc(uint32_t flags, size_t size);
// The block's bytes, and one more lock; null for a bad handle.
PLATFORM_API void* GlobalLock(HGLOBAL block);
// One lock less; true while locks remain. False with last error 0 when the
// block is now unlocked, with last error 6 for a bad handle.
PLATFORM_API bool GlobalUnlock(HGLOBAL block);
// Null when freed; the handle itself when it names no block.
PLATFORM_API HGLOBAL GlobalFree(HGLOBAL block);
// The block's size in bytes, 0 for a bad handle.
PLATFORM_API size_t GlobalSize(HGLOBAL block);

// Test hook: the next allocation (or lock) fails as if memory ran out.
enum class GlobalFault { None, Alloc, Lock };
PLATFORM_API void global_fail_next(GlobalFault fault);

}  // namespace plat
