// QUAYSIDE, the postal-code and address-path service (libquayside.so,
// loaded by name as "QUAYSIDE.dll"). The restricted-vocabulary recogniser
// binds it around each address call that has postal-code boxes and hands
// it the address dictionary (kind 0xDC02) and the postal-code dictionary
// (kind 0xDC82) as it finds them mapped in the recognition context.
//
// Index
//   bounds   kQuaysidePathWords, kQuaysideAddressCodes, kQuaysideZipText
//   entries  ZipToAddressPath, AddressPathToAddress, AddressPathToZip
//            and their pointer types
//
// An address path is a 0-terminated array of u32 word numbers, one per
// level of the address dictionary (level 1 the prefecture), each the
// 1-based number of the word in the list that the level before it gives.
//
// The images come without their sizes: each states its total size in
// bytes 4-7 (big-endian), and the caller binds the service only when that
// size is at most the mapped size; every offset is checked against it.
//
// The postal-code dictionary (kind 0xDC82), big-endian:
//   bytes 2-3   the kind, 0xDC82
//   bytes 4-7   the image's total size
//   bytes 8-11  n, the number of rows
//   from 16     n rows of 16 bytes, postal codes ascending, a code with
//               several addresses on adjacent rows:
//                 +0  u32 the code's seven digits as a number
//                 +4  u16 the path's length in words (1 .. 5)
//                 +6  five u16, the path's words (the address dictionary's
//                     word numbers, level 1 first), 0 past its length
//
// What the service does: a code is found by binary search and answers the
// path its addresses share; a path is spelled through the address
// dictionary's lists (the prefecture's full name, then each level's name
// with the unit word its group gives: 区 for a special ward and a
// designated city's ward, 市 for a city, 郡 for a district, 町 or 村 for a
// district's town or village; a name of kind 'N' already holds its unit);
// a path gives the codes of every row at or below it. It leaves out
// everything else a postal service knows: readings, business codes, former
// addresses, and the block numbers below the towns.
#pragma once
#include <cstdint>

#include "platform/export.h"

#if defined(QUAYSIDE_BUILD)
#define QUAYSIDE_API QUORREL_EXPORT
#else
#define QUAYSIDE_API QUORREL_IMPORT
#endif

// A path holds at most 16 words and its terminator; an address text at
// most 128 two-byte codes and its terminator. Callers size their buffers
// to these.
inline constexpr uint32_t kQuaysidePathWords = 17;
inline constexpr uint32_t kQuaysideAddressCodes = 129;
// The postal-code list the recogniser asks for: at most 512 bytes.
inline constexpr uint32_t kQuaysideZipText = 512;

inline constexpr const char* kQuaysideLibrary = "QUAYSIDE.dll";
inline constexpr const char* kZipToAddressPath = "ZipToAddressPath";
inline constexpr const char* kAddressPathToAddress = "AddressPathToAddress";
inline constexpr const char* kAddressPathToZip = "AddressPathToZip";

extern "C" {
// The path of a postal code (seven ASCII digits, NUL-terminated) into
// `path` (room for `capacity` words with the terminator). For a code with
// several addresses, the path they share. Answers the number of path words
// (at least 1), or 0 when the code is unknown or an image is damaged.
using ZipToAddressPathFn = int32_t (*)(const char* zip, uint32_t* path, int32_t capacity,
                                       const uint8_t* address_dic, const uint8_t* zip_dic);
// The address a path spells: the prefecture's full name, then each level's
// name with its unit word, as internal two-byte codes (high byte first),
// 0-terminated, into `text` (kQuaysideAddressCodes units). Non-zero on
// success; 0 for a path that leaves the dictionary's lists.
using AddressPathToAddressFn = int32_t (*)(const uint32_t* path, uint16_t* text,
                                           const uint8_t* address_dic, int32_t reserved);
// The postal codes of every address at or below the path, in ascending
// order, separated by ',', as many as fit in `size` bytes with the NUL.
// Answers the number of codes written (above 0 on success).
using AddressPathToZipFn = int32_t (*)(const uint32_t* path, char* text, int32_t size,
                                       const uint8_t* address_dic, const uint8_t* zip_dic);

QUAYSIDE_API int32_t ZipToAddressPath(const char* zip, uint32_t* path, int32_t capacity, const uint8_t* address_dic,
                                      const uint8_t* zip_dic);
QUAYSIDE_API int32_t AddressPathToAddress(const uint32_t* path, uint16_t* text, const uint8_t* address_dic,
                                          int32_t reserved);
QUAYSIDE_API int32_t AddressPathToZip(const uint32_t* path, char* text, int32_t size, const uint8_t* address_dic,
                                      const uint8_t* zip_dic);
}
