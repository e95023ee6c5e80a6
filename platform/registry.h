// The registry: two file-backed trees, HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER.
//
// Each root is one text file in the `.reg` export format, in the store folder:
// `QUORREL_REGISTRY` when set, else `$XDG_CONFIG_HOME/quorrel/registry` (or
// `~/.config/quorrel/registry`); `registry_set_folder` overrides both (tests).
// Key paths use `\` as separator; key and value names compare without regard
// to ASCII case and keep the case they were created with. Enumeration is in
// sorted (case-blind) order.
//
// Every call answers a Win32 error number: 0 success, 2 key or value not
// found, 5 the store cannot be written, 14 out of memory, 87 a bad argument,
// 234 the caller's buffer is too small (the size is reported), 259 no more
// items, 1009 the store file is damaged (it is then never overwritten).
//
// Several processes may read and write at once: a write takes an exclusive
// lock on the store, reads the current file, changes it and replaces the file
// atomically; readers see either the old or the new file, never a part. A
// change of both roots goes through a small commit record (`.commit` in the
// store folder), so that a process killed during it leaves both roots as
// they were or both changed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/export.h"

namespace plat {

enum class RegRoot : uint32_t { CurrentUser = 0x80000001u, LocalMachine = 0x80000002u };

}  // namespace plat

// The root handles that callers pass, as the registry routines expect them.
using HKEY = plat::RegRoot;
inline constexpr HKEY HKEY_CURRENT_USER = plat::RegRoot::CurrentUser;
inline constexpr HKEY HKEY_LOCAL_MACHINE = plat::RegRoot::LocalMachine;

inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;
inline constexpr uint32_t REG_MULTI_SZ = 7;

namespace plat {

// The family key under which every component keeps its settings.
inline constexpr const char* kFamilyKey = "SOFTWARE\\Korvant\\Quorrel";

struct RegValue {
  std::string name;
  uint32_t type = REG_NONE;
  std::vector<uint8_t> data;
};

// Reads a value. `*size` in: room at `data` (data may be null to ask the
// size); out: the value's byte count. `type` may be null; `size` may be null
// when `data` is (only asking whether the value exists). 234 when the room is
// too small (data untouched), 2 when the key or value is missing.
[[nodiscard]] PLATFORM_API uint32_t reg_get_value(HKEY root, const char* key, const char* value,
                                    uint32_t* type, void* data, uint32_t* size);
// Writes a value, creating the key and its parents.
[[nodiscard]] PLATFORM_API uint32_t reg_set_value(HKEY root, const char* key, const char* value,
                                    uint32_t type, const void* data, uint32_t size);
[[nodiscard]] PLATFORM_API uint32_t reg_delete_value(HKEY root, const char* key, const char* value);
// Deletes a key with everything under it.
[[nodiscard]] PLATFORM_API uint32_t reg_delete_key(HKEY root, const char* key);
// Creates a key (and parents); 0 when it exists already.
[[nodiscard]] PLATFORM_API uint32_t reg_create_key(HKEY root, const char* key);
// 0 when the key exists, 2 when it does not.
[[nodiscard]] PLATFORM_API uint32_t reg_key_exists(HKEY root, const char* key);
// The values of a key, sorted by name; 2 when the key is missing.
[[nodiscard]] PLATFORM_API uint32_t reg_list_values(HKEY root, const char* key, std::vector<RegValue>& out);
// The names of the direct subkeys of a key, sorted.
[[nodiscard]] PLATFORM_API uint32_t reg_list_keys(HKEY root, const char* key, std::vector<std::string>& out);

// Convenience readers for settings: the value when present with a fitting
// type and size, else `fallback`.
PLATFORM_API uint32_t reg_get_dword(HKEY root, const char* key, const char* value, uint32_t fallback);
PLATFORM_API std::string reg_get_string(HKEY root, const char* key, const char* value,
                                        const std::string& fallback);

// Settings readers that tell a missing value from a present one: 0 with the
// value in `out`; 2 when the key or value is missing; 13 when the value has
// another type (or, for a DWORD, another size). `out` is untouched on failure.
[[nodiscard]] PLATFORM_API uint32_t reg_read_dword(HKEY root, const char* key, const char* value,
                                                   uint32_t& out);
[[nodiscard]] PLATFORM_API uint32_t reg_read_binary(HKEY root, const char* key, const char* value,
                                                    std::vector<uint8_t>& out);

// Where an import failed: the line of the text (from 1; 0 when the fault is
// not in the text) and, for a store that could not be read or written, the
// store file.
struct RegImportReport {
  size_t line = 0;
  std::string store_file;
};

// Export both roots (or one key and its subtree) in `.reg` text (UTF-8, LF);
// import such a text, replacing the values it names. An import is all or
// nothing, also when it touches both roots and when its process is killed
// part way: 1009 for a text it cannot parse,
// 5 for a text that deletes a whole root (`[-HKEY_LOCAL_MACHINE]`, as
// reg_delete_key refuses it), a store's own answer when one of the roots it
// touches cannot be read or written; nothing changes then.
[[nodiscard]] PLATFORM_API uint32_t reg_export(std::string& out, HKEY root, const char* key = nullptr);
[[nodiscard]] PLATFORM_API uint32_t reg_export_all(std::string& out);
[[nodiscard]] PLATFORM_API uint32_t reg_import(const std::string& text, RegImportReport* report = nullptr);
// Imports a `.reg` file read as a stream, so that memory follows the
// changes it holds, not its size: a pipe, FIFO or `/dev/stdin` is read to its
// end ("-" is standard input). A named FIFO that no process writes fails at
// once with 233 instead of waiting; a folder answers 5.
[[nodiscard]] PLATFORM_API uint32_t reg_import_file(const std::string& path, RegImportReport* report = nullptr);

// The store folder in use, and a process-wide override (empty restores the
// environment's choice).
PLATFORM_API std::string registry_folder();
PLATFORM_API void registry_set_folder(const std::string& folder);

// The file that a write of `root` replaces: its store file in the folder in
// use, found as the writer finds it (written_file: an existing file's real
// path, links followed). Lets a program refuse to write an output of its own
// over the settings. Empty for a root that is not one of the two.
PLATFORM_API std::string registry_store_file(HKEY root);

}  // namespace plat
