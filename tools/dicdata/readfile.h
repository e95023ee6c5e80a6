// The readers' shared first step: a whole file read within a size limit and
// handed to its parser; every error begins with the file's path.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/files.h"

namespace dicdata {

template <class Out, class Parse>
bool read_and_parse(const std::string& path, uint64_t limit, Out& out, std::string& error, Parse parse) {
  std::vector<uint8_t> bytes;
  const uint32_t rc = plat::read_file(path, bytes, limit);
  if (rc != 0) {
    error = path + ": cannot be read (error " + std::to_string(rc) + ")";
    return false;
  }
  std::string why;
  if (!parse(std::span<const uint8_t>(bytes), out, why)) {
    error = path + ": " + why;
    return false;
  }
  return true;
}

}  // namespace dicdata
