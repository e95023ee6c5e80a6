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
#pragma once
#include <cstdint>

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
}
