// One allocator for blocks that one library hands out and another frees.
//
// vm_alloc gives a zero-filled block aligned for any type (16 bytes, not a
// page); vm_free releases it by its address alone, from any library. Null and
// zero sizes are handled: vm_alloc(0) answers null, vm_free(nullptr) does
// nothing.
#pragma once
#include <cstddef>

#include "export.h"

extern "C" {
PLATFORM_API void* vm_alloc(size_t size);
PLATFORM_API void vm_free(void* block);
// The size the block was asked with (0 for null).
PLATFORM_API size_t vm_size(const void* block);
}
