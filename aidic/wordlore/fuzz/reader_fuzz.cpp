// The knowledge dictionary's file reader over any bytes, in both modes.
// Whatever opens is enumerated, counted and written back, and the written
// file must open again.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "aidic/wordlore/aidic.h"
#include "platform/files.h"

namespace {

std::string scratch(const char* leaf) {
  static const std::string dir = plat::state_folder() + "/wordlore-fuzz-" + std::to_string(getpid());
  plat::make_dirs(dir);
  return dir + "/" + leaf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in = scratch("in.dic"), out = scratch("out.dic");
  if (plat::write_file_atomic(in, data, size, false) != 0) return 0;
  // The mode the kind asks for, so that most inputs reach the blocks.
  const uint32_t mode = size > 3 && data[3] == 4 ? 16 : 0;
  if (AIDIC_OpenDict(in.c_str(), mode) != 0) return 0;
  char reading[AIDIC_TEXT_BUFFER], written[AIDIC_TEXT_BUFFER];
  uint16_t word_class = 0;
  const uint32_t count = AIDIC_GetPairWordCount();
  AIDIC_ResetPoint();
  uint32_t seen = 0;
  while (AIDIC_GetPairWord(reading, written, &word_class) == 0) {
    if (std::strlen(reading) > 255 || std::strlen(written) > 255) abort();
    ++seen;
  }
  if (seen != count) abort();
  const uint32_t flushed = AIDIC_FlushDict(out.c_str());
  AIDIC_CloseDict();
  if (flushed != 0) abort();
  if (AIDIC_OpenDict(out.c_str(), mode) != 0) abort();
  if (AIDIC_GetPairWordCount() != count) abort();
  AIDIC_CloseDict();
  return 0;
}
