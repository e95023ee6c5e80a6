// Export marks of the platform layer.
//
// Every shared library of the system compiles with hidden visibility and marks
// exactly its interface. On ELF the same attribute serves both the library that
// defines a symbol and the ones that use it.
#pragma once

#define QUORREL_EXPORT __attribute__((visibility("default")))
#define PLATFORM_API QUORREL_EXPORT
