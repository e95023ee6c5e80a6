// Reading back a stored positioning dictionary: the bytes of the file are
// checked against the length its header gives, restored by the matcher, and
// the restored field list copied out. Kept apart from the view, so that the
// restore can be fed any bytes under libFuzzer.
#include <cstring>

#include "Sheetwright/Positioning.h"
#include "platform/bytes.h"
#include "platform/memory.h"

namespace sheetwright {

uint64_t StoredDictionaryLength(const uint8_t* header) { return uint64_t{plat::get_le32(header + 12)} + 16; }

uint32_t RestoreStoredEntries(PositioningMatcher& matcher, const uint8_t* data, size_t size,
                              std::vector<TRW_FLDRECT>& out, TRW_STATUS* matcher_code) {
  out.clear();
  if (matcher_code) *matcher_code = 0;
  // The matcher reads as many bytes as the header says; fewer bytes are a
  // file that cannot be read.
  if (size < 16 || size < StoredDictionaryLength(data)) return kStoredDictShort;
  TRW_DICT* dict = nullptr;
  if (const TRW_STATUS rc = matcher.RestoreDictionary(data, &dict); rc != 0) {
    vm_free(dict);
    if (matcher_code) *matcher_code = rc;
    return kStoredDictRefused;
  }
  const TrwDictView view(dict);
  const TRW_FLDRECT* entries = view.fields();
  const uint32_t count = entries ? view.field_count() : 0;
  out.assign(entries, entries + count);
  vm_free(dict);
  return 0;
}

}  // namespace sheetwright
