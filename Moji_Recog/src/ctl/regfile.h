// File primitives of the recognition library (internal view).
#pragma once
#include <cstdint>

namespace glyphcore {

// The byte size of the mapping behind a handle of File_Mapping, also when
// File_Mapping answered 0 because the mapping existed already; 0 for null.
uint32_t mapping_size(void* mapping_handle);

}  // namespace glyphcore
