// The layout dictionary in its two forms: the file image and the block held
// in memory (layouts in sheetken.h), and the one serializer between them.
//
//   read_file     file bytes -> entries, every size and count checked first;
//   write_file    entries -> file bytes;
//   check_dict    a block in memory -> its header, or the fault;
//   make_dict     entries -> a new vm block in memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "outside/SHEETKEN/sheetken.h"

namespace sheetken {

// 0, KSH_ERR_NOTDICT or KSH_ERR_DAMAGED.
uint32_t read_file(std::span<const uint8_t> bytes, std::vector<KSH_ENTRY>& entries);
std::vector<uint8_t> write_file(std::span<const KSH_ENTRY> entries);

// The entries of a dictionary block; KSH_ERR_NOTDICT or KSH_ERR_DAMAGED
// when its header disagrees with itself or with the vm block holding it.
uint32_t check_dict(const void* block, std::span<const KSH_ENTRY>& entries);

// A new vm block holding the entries (null when out of memory).
void* make_dict(std::span<const KSH_ENTRY> entries);

}  // namespace sheetken
