// One allocator for blocks that one library hands out and another frees.
//
// vm_alloc gives a zero-filled block aligned for any type (16 bytes, not a
// page); vm_free releases it by its address alone, from any library. Null and
// zero sizes are handled: vm_alloc(0) answers null, vm_free(nullptr) does
// nothing. vm_free given an address that vm_alloc did not hand out (or one
// released already) frees nothing, sets the last error to 87 and reports an
// error event (source "Quorrel", event 87); the process goes on.
#pragma once
#include <cstddef>

#include "platform/export.h"

extern "C" {
PLATFORM_API void* vm_alloc(size_t size);
PLATFORM_API void vm_free(void* block);
// The size the block was asked with (0 for null).
PLATFORM_API size_t vm_size(const void* block);
}
