// Fuzz target: the content checks of the rule program, its leaf rows and
// the DP models, then one interpreter run over the program and rows, and
// one contour-matcher run over the image when the input passes as models.
//
// Input: +0 u16 program bytes n (little-endian), +2 u8 box width, +3 u8
// box height, +4 the 288-byte character image (6-byte rows, zeros when
// short), then n program bytes, then the leaf rows. The whole input is also
// checked as a model member; when it passes, the matcher reads the image
// with the box and parameters taken from +2 and +3, asked about the first
// five codes of the models. The runs must never read outside its members
// or the image, and must end within its budget.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/recog/elmanks.h"
#include "Moji_Recog/src/taiou/dpmain.h"
#include "platform/bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace glyphcore;
  constexpr size_t kHead = 4, kImage = 288;
  const std::vector<uint8_t> whole(data, data + size);
  const bool models = !whole.empty() && dic_validate_payload(DicContent::DpModels, whole.data(), whole.size()) == 0;
  if (size < kHead) return 0;
  if (models) {
    std::vector<uint8_t> image(kImage, 0);
    std::memcpy(image.data(), data + kHead, std::min(size, kHead + kImage) - kHead);
    auto work = std::make_unique<DpWork>();
    DpRequest r;
    r.work_size = kDpWorkAnnounced;
    r.work = work.get();
    r.models = whole.data();
    r.models_size = whole.size();
    r.image = image.data();
    r.row_bytes = 6;
    r.image_size = kImage;
    const uint32_t count = plat::get_le32(whole.data() + 4);
    for (uint32_t i = 0; i < count && i < 5; ++i) {
      r.codes[i] = whole[kDpModelIndex + i * kDpModelEntry + 4];
      r.scores[i] = 100;
    }
    r.box[0] = static_cast<uint8_t>(1 + data[2] % 48);
    r.box[1] = static_cast<uint8_t>(1 + data[3] % 48);
    const uint8_t params[8] = {150, static_cast<uint8_t>(data[2] % 16), static_cast<uint8_t>(data[3] % 16), 3,
                               static_cast<uint8_t>(1 + data[2] % 6), 10, 0, static_cast<uint8_t>(data[3] % 12)};
    std::memcpy(r.params, params, sizeof params);
    (void)dp_main(&r);
  }
  const size_t n = static_cast<size_t>(data[0] | data[1] << 8);
  const size_t after_image = std::min(size, kHead + kImage);
  const size_t program_end = std::min(size, after_image + n);
  // Exact-size copies, so any read past a member is caught.
  const std::vector<uint8_t> a1(data + after_image, data + program_end);
  const std::vector<uint8_t> a2(data + program_end, data + size);
  int passed = 0;
  if (!a1.empty()) passed += dic_validate_payload(DicContent::RuleProgram, a1.data(), a1.size()) == 0;
  if (!a2.empty()) passed += dic_validate_payload(DicContent::LeafTable, a2.data(), a2.size()) == 0;
  if (a1.size() < 2) return 0;

  auto ccb = std::make_unique<CCB>();
  std::memset(static_cast<void*>(ccb.get()), 0, sizeof(CCB));
  ccb->kind = 0xA0;
  ccb->category = 0x1F;
  ccb->image_row_bytes = 6;
  ccb->norm_box[2] = static_cast<uint16_t>(1 + data[2] % 48);
  ccb->norm_box[3] = static_cast<uint16_t>(1 + data[3] % 48);
  std::memcpy(ccb->image, data + kHead, after_image - kHead);
  RuleOutcome out;
  (void)elmanks_run(ccb.get(), a1, a2, &out);
  return passed > 2 ? 1 : 0;
}
