// Export marks.
//
// Every shared library of the system compiles with hidden visibility and marks
// exactly its interface with one export macro, <LIBRARY>_API, defined once in
// the library's own header and switched by <LIBRARY>_BUILD, which only the
// library's own build defines: QUORREL_EXPORT while it compiles itself,
// QUORREL_IMPORT for its users.
//
// On ELF both forms are default visibility. A user must see the library's
// types as visible too: GCC refuses (-Wattributes) a visible class of the
// user that holds a field of a type it sees as hidden.
#pragma once

#define QUORREL_EXPORT __attribute__((visibility("default")))
#define QUORREL_IMPORT __attribute__((visibility("default")))
// Keeps a private member function of an exported class out of the exports:
// a class's private helpers are not part of its library's interface.
#define QUORREL_HIDDEN __attribute__((visibility("hidden")))

#if defined(PLATFORM_BUILD)
#define PLATFORM_API QUORREL_EXPORT
#else
#define PLATFORM_API QUORREL_IMPORT
#endif
