// Feeds arbitrary bytes as a TIFF file to the tag library: every tag of its
// table, the row size and the first rows of each of the first pages are
// read. Any answer is fine, a memory fault, a leak or a hang is not.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "outside/PHRASEBANK/phrasebank.h"
#include "platform/files.h"

namespace {

constexpr uint32_t kTextTags[] = {270, 272, 285, 305, 306};
constexpr uint32_t kShortTags[] = {255, 258, 259, 262, 266, 274, 277, 281, 284, 296};
constexpr uint32_t kLongTags[] = {254, 256, 257, 278, 293};
constexpr uint32_t kRealTags[] = {282, 283};

void read_page(PbTiff* t) {
  for (uint32_t tag : kTextTags) {
    char* text = nullptr;
    if (pb_get_tag(t, tag, &text) == 1 && text != nullptr) (void)std::string(text);
  }
  for (uint32_t tag : kShortTags) {
    uint16_t v = 0;
    (void)pb_get_tag(t, tag, &v);
    (void)pb_get_tag_defaulted(t, tag, &v);
  }
  for (uint32_t tag : kLongTags) {
    uint32_t v = 0;
    (void)pb_get_tag_defaulted(t, tag, &v);
  }
  for (uint32_t tag : kRealTags) {
    float v = 0;
    (void)pb_get_tag_defaulted(t, tag, &v);
  }
  const int32_t size = pb_row_size(t);
  if (size <= 0 || size > (1 << 20)) return;
  std::vector<uint8_t> row(static_cast<size_t>(size));
  for (uint32_t r = 0; r < 64; ++r) {
    if (pb_read_row(t, row.data(), r, 0) < 0) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = plat::state_folder() + "/phrasebank-fuzz-" + std::to_string(getpid()) + ".tif";
  if (plat::write_file_atomic(path, data, size, false) != 0) return 0;
  if (PbTiff* t = pb_open(path.c_str(), "r")) {
    for (int page = 0; page < 4; ++page) {
      read_page(t);
      if (pb_next_page(t) != 1) break;
    }
    pb_close(t);
  }
  (void)plat::delete_file(path);
  return 0;
}
