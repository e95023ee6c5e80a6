// Matchers for tests: one that keeps the shipped matcher's results but takes
// its feature warnings (a blank test page has no anchor patterns) as
// success, and one that records what the editor hands over and answers
// chosen codes.
#pragma once
#include <vector>

#include "Sheetwright/Positioning.h"

namespace sheetwright::testing {

struct QuietMatcher : PositioningMatcher {
  TRW_STATUS MakeFeatures(TRW_IMAGE* image, void** features, TRW_PARAM* param) override {
    const TRW_STATUS rc = PositioningMatcher::MakeFeatures(image, features, param);
    return (rc >> 28) == 0xA ? 0 : rc;
  }
};

inline QuietMatcher& Quiet() {
  static QuietMatcher matcher;
  return matcher;
}

}  // namespace sheetwright::testing

#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "platform/memory.h"

namespace sheetwright::testing {

// Records the field list and reference marks it is given; hands out the
// dictionary bytes and restored entries a test chose, with chosen codes.
struct RecordingMatcher : PositioningMatcher {
  TRW_STATUS features_code = 0, dictionary_code = 0;
  std::vector<TRW_FLDRECT> given;
  bool marks_given = false;
  int dictionaries = 0, restores = 0;
  std::vector<uint8_t> blob;         // the dictionary bytes handed out
  std::vector<TRW_FLDRECT> stored;   // the entries a restore hands back

  TRW_STATUS MakeFeatures(TRW_IMAGE*, void** features, TRW_PARAM*) override {
    *features = vm_alloc(16);
    return features_code;
  }
  TRW_STATUS MakeDictionary(TRW_IMAGE*, void*, TRW_FLDRECT_LIST* fields, TRW_REFMARKS* marks, void** out,
                            TRW_PARAM*) override {
    ++dictionaries;
    given.assign(fields->rects, fields->rects + fields->count);
    marks_given = marks != nullptr;
    *out = nullptr;
    if ((dictionary_code >> 30) == 3) return dictionary_code;
    *out = vm_alloc(blob.size());
    std::memcpy(*out, blob.data(), blob.size());
    return dictionary_code;
  }
  TRW_STATUS RestoreDictionary(const void*, TRW_DICT** dictionary) override {
    ++restores;
    const uint32_t list = 96;
    void* block = vm_alloc(list + sizeof(TRW_FLDRECT) * stored.size());
    const TrwDictView view(block);
    view.set_total_size(static_cast<uint32_t>(list + sizeof(TRW_FLDRECT) * stored.size()));
    view.set_field_count(static_cast<uint32_t>(stored.size()));
    view.set_field_list(stored.empty() ? 0 : list);
    if (!stored.empty()) std::memcpy(view.base() + list, stored.data(), sizeof(TRW_FLDRECT) * stored.size());
    *dictionary = static_cast<TRW_DICT*>(block);
    return 0;
  }
  void Message(uint32_t code, char* buffer, uint32_t size) override {
    std::snprintf(buffer, size, "matcher %08x", code);
  }
};

// A dictionary blob: a 16-byte header whose u32 at 12 counts the bytes that
// follow, then those bytes.
inline std::vector<uint8_t> MakeBlob(uint32_t body) {
  std::vector<uint8_t> b(16 + body);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  plat::put_le32(b.data() + 12, body);
  return b;
}

}  // namespace sheetwright::testing
