// Fuzz target: the parameter directory's check and the readers of the
// line-extraction and segmentation parameters. A payload the check accepts must let every stage read
// its whole entry without leaving the member.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Moji_Recog/src/dicfile.h"
#include "recog/KanjiFP/common/freeknj.h"
#include "recog/KanjiFP/exs/exs.h"
#include "recog/KanjiFP/seg/segparam.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace glyphcore;
  // Exact-size copy, so any read past the end is caught.
  const std::vector<uint8_t> copy(data, data + size);
  const uint8_t* p = copy.empty() ? nullptr : copy.data();
  if (dic_validate_payload(DicContent::ParamDirectory, p, copy.size()) != 0) return 0;
  volatile uint32_t sum = 0;
  for (uint8_t key = kF4KeyLines; key <= kF4KeyWords; ++key) {
    const uint8_t* entry = freeknj_dic_find(p, key);
    for (size_t i = 0; i < dic_f4_entry_size(key); ++i) sum = sum + entry[i];
  }
  EXS_PARAM param{};
  exs_param_read(freeknj_dic_find(p, kF4KeyLines), &param);
  sum = sum + static_cast<uint32_t>(param.min_line_height);
  // The four segmentation sets, each read whole.
  const uint8_t* seg = freeknj_dic_find(p, kF4KeySegmentation);
  for (int set = 0; set < loosehand::kSegParamSets; ++set) {
    SEG_PARAM sp;
    seg_param_read(seg + static_cast<size_t>(set) * loosehand::kSegParamSize, &sp);
    sum = sum + static_cast<uint32_t>(sp.trim_last);
  }
  return 0;
}
