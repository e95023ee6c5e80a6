// The DP chain of handwritten ANK characters.
//
// The contour matching the chain is built around is not part of this
// library yet (only its arithmetic is, in dpcost.h). Until it is, every
// class goes on to the ordinary checks at the chain's first step, exactly
// as a class without a DP row does: the history bit of a DP run (+102 bit
// 0x0800) stays clear and nothing of the CCB changes.
#include "Moji_Recog/src/taiou/taiou.h"

#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "platform/bytes.h"

namespace glyphcore {
namespace {

constexpr int kLogTaio = 0x889B;
constexpr int kSlotA5 = 5;

}  // namespace

const uint8_t* hanks_dp_row(const CCB& ccb) {
  const DIC_LIST* dic = ccb.dic;
  if (dic == nullptr || dic->a5 == nullptr) return nullptr;
  const uint64_t size = dic->map[kSlotA5].size;
  if (size < kDicHeaderSize + kDpRowsEnd) return nullptr;
  const uint64_t rows = plat::get_le16(dic->a5 + 4);
  const uint8_t key = static_cast<uint8_t>(ccb.category & 0x1F);
  for (uint64_t i = 0; i < rows && kClassRecordsEnd + (i + 1) * kDpRow <= kDpRowsEnd; ++i) {
    const uint8_t* row = dic->a5 + kClassRecordsEnd + i * kDpRow;
    if (row[0] == key) return row;
  }
  return nullptr;
}

uint32_t hanks_taio(CCB* ccb, uint16_t* /*step*/, const IMGDESC* /*image*/) {
  ocr_log(7, kLogTaio, 0, 0);
  (void)hanks_dp_row(*ccb);
  ocr_log(0, kLogTaio, 0x80, 1);
  return 1;
}

}  // namespace glyphcore
