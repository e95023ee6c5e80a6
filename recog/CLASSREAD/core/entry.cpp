// The entry road of the restricted-vocabulary recogniser, in the order it
// runs: clear the call's areas and start the ring, check the context, tell
// the kind, find the kind's dictionary, bind the postal-code service for
// an address with postal boxes, hand over to the recogniser, trace the
// outcome. Also the checks the road and both recognisers share.
#include <cstring>

#include "Moji_Recog/src/classify.h"
#include "Moji_Recog/src/dicfile.h"
#include "platform/bytes.h"
#include "platform/errors.h"
#include "recog/CLASSREAD/core/core.h"

namespace classread {
namespace {

// The dynamic dictionaries are the context's last seven slots.
constexpr int kDynamicSlots = 7;
constexpr int kFirstDynamicSlot = glyphcore::kDicSlots - kDynamicSlots;

constexpr GlyphcoreCalls kGlyphcore{Vesk_MjRcg_HKanji_Compare, Vesk_MjRcg_HKanji_CompareExt,
                                    Vesk_MjRcg_Dynamic_Change_Mark};
const GlyphcoreCalls* g_calls = &kGlyphcore;

// Test of one record's box against dust limits in 1/200 inch; the empty
// box's answer is the caller's.
int box_test(const HKANJI_CHAR& r, int16_t width_limit, int16_t height_limit) {
  const uint32_t w = r.box[2], h = r.box[3];
  if (w == 0 || h == 0) return 0;
  const int64_t max_w = int64_t{width_limit} * r.x_resolution / 200;
  const int64_t max_h = int64_t{height_limit} * r.y_resolution / 200;
  if (w > max_w || h > max_h) return 0;
  return 1;
}

void trace_outcome(HKANJI_RING& ring, int32_t result, uint32_t flags) {
  if (result < 0) freeknj_log(&ring, kTraceNegative | flags);
  if (result > 0) freeknj_log(&ring, kTracePositive | flags);
}

}  // namespace

RegPara regpara_from(const uint8_t* block) {
  RegPara p{};
  for (int i = 0; i < 13; ++i) p.word[i] = static_cast<int16_t>(plat::get_le16(block + 2 * i));
  return p;
}

DicImage find_dictionary(const DIC_LIST* dic, uint16_t kind) {
  if (dic == nullptr || (dic->flags & 1) == 0) return {};
  for (int i = 0; i < kDynamicSlots; ++i) {
    const uint8_t* image = dic->dynamic[i];
    if (image == nullptr) continue;
    const uint32_t size = dic->map[kFirstDynamicSlot + i].size;
    if (size < 4) continue;
    if (plat::get_be16(image + 2) == kind) return {image, size};
  }
  return {};
}

uint32_t dic_stated_size(const DicImage& image) {
  if (image.data == nullptr || image.size < 8) return 0;
  return plat::get_be32(image.data + 4);
}

bool context_usable(const HKANJI_DYNAMIC_BLOCK& block) {
  const DIC_LIST* dic = block.dic;
  return block.k3 != nullptr && dic != nullptr && (dic->flags & 1) != 0 && dic->a4_index != nullptr &&
         dic->k3 != nullptr && dic->k2_index != nullptr;
}

int usable_for_address(const HKANJI_CHAR& record, const RegPara& para) {
  if (record.features == nullptr) return (record.codes >> 16) != 0 ? -1 : 1;
  return box_test(record, para.word[kAddressDustWidth], para.word[kAddressDustHeight]);
}

int usable_for_name(const HKANJI_CHAR& record, const RegPara& para) {
  if (record.features == nullptr) return 1;
  return box_test(record, para.word[kNameDustWidth], para.word[kNameDustHeight]);
}

const GlyphcoreCalls& glyphcore_calls() { return *g_calls; }
void set_glyphcore_calls(const GlyphcoreCalls* calls) { g_calls = calls != nullptr ? calls : &kGlyphcore; }

QuaysideBinding bind_quayside(const DIC_LIST* dic, const DicImage& address, HKANJI_RING* ring) {
  QuaysideBinding b;
  b.module = plat::load_library(kQuaysideLibrary);
  if (b.module == nullptr) {
    // Below the ring's floor: offered, never kept.
    freeknj_log(ring, plat::GetLastError());
    return b;
  }
  b.postal = find_dictionary(dic, kDicPostal);
  b.zip_to_path = reinterpret_cast<ZipToAddressPathFn>(plat::get_proc(b.module, kZipToAddressPath));
  if (b.zip_to_path == nullptr) freeknj_log(ring, plat::GetLastError());
  b.path_to_address = reinterpret_cast<AddressPathToAddressFn>(plat::get_proc(b.module, kAddressPathToAddress));
  if (b.path_to_address == nullptr) freeknj_log(ring, plat::GetLastError());
  b.path_to_zip = reinterpret_cast<AddressPathToZipFn>(plat::get_proc(b.module, kAddressPathToZip));
  if (b.path_to_zip == nullptr) freeknj_log(ring, plat::GetLastError());
  // The service reads both images up to the size they state: a stated
  // size beyond the mapping would send it past the end.
  const auto fits = [](const DicImage& d) {
    const uint32_t stated = dic_stated_size(d);
    return stated >= 8 && stated <= d.size;
  };
  b.available = b.postal && b.zip_to_path != nullptr && b.path_to_address != nullptr &&
                b.path_to_zip != nullptr && fits(b.postal) && fits(address);
  return b;
}

void unbind_quayside(QuaysideBinding& binding) {
  if (binding.module != nullptr) plat::free_library(binding.module);
  binding = QuaysideBinding{};
}

void end_text_blocks(const Blocks& blocks) {
  for (auto [text, size] : {std::pair{blocks.dic0, blocks.dic0_size}, std::pair{blocks.dic1, blocks.dic1_size},
                            std::pair{blocks.dic2, blocks.dic2_size}}) {
    if (text == nullptr || size < 2) continue;
    text[size - 2] = 0;
    text[size - 1] = 0;
  }
}

int32_t dynamic_entry(HKANJI_DYNAMIC_BLOCK* block, const Blocks& blocks) {
  if (block == nullptr) return -1;
  // 1. Every call starts from cleared areas and a fresh ring.
  if (block->work != nullptr) std::memset(block->work, 0, block->work_size);
  if (block->trace != nullptr) std::memset(block->trace, 0, block->trace_size);
  HKANJI_RING ring{};
  freeknj_log_init(block->trace, block->trace != nullptr ? static_cast<int32_t>(block->trace_size) : 0, &ring);

  int32_t result = 1;
  uint32_t flags = 0;
  const uint32_t kinds = block->categories;
  const bool name = (kinds & kKindName) != 0, address = (kinds & kKindAddress) != 0;
  if (!context_usable(*block)) {
    flags = kFlagContext;
  } else if (name == address) {
    flags = kFlagKinds;
  } else {
    RegPara para = regpara_from(blocks.regpara);
    const Call call{*block, para, ring, blocks.dic0, blocks.dic1, blocks.dic2};
    if (name) {
      const DicImage names = find_dictionary(block->dic, kDicName);
      if (!names) {
        flags = kFlagNoName;
      } else {
        result = recognise_name(call, names);
      }
    } else {
      if (para.word[kMaskOverride] != 0) {
        const auto w = [&](int i) { return static_cast<uint32_t>(static_cast<uint16_t>(para.word[i])); };
        block->restrict_word1 = (w(9) << 16) | w(10);
        block->restrict_word2 = (w(11) << 16) | w(12);
      }
      const DicImage addresses = find_dictionary(block->dic, kDicAddress);
      if (!addresses) {
        flags = kFlagNoAddress;
      } else {
        end_text_blocks(blocks);
        QuaysideBinding quayside;
        if (block->lists[2].count != 0) quayside = bind_quayside(block->dic, addresses, &ring);
        result = recognise_address(call, addresses, quayside);
        unbind_quayside(quayside);
      }
    }
  }
  trace_outcome(ring, result, flags);
  return result;
}

}  // namespace classread
