// Fuzz target: the field driver on field records made from random stored
// records, over the descriptor of a small generated page, with random key
// words.
//
// Input: a 32-bit key word, a byte giving the number of fields (1 to 3) and
// the result buffer's shortfall, then one 256-byte stored field record per
// field (read by fldfmt_read; a missing tail is zeros). Each record is put
// on the page's descriptor; its positions are kept to at most 140 so that
// the CCB area stays small (137 to 140 reach the driver's own limit). The
// key's dump bits (0x1, 0x2, 0x20) are cleared: dumps only append to files.
// The context is one that no set was opened into: every field that gets as
// far as classification fails there, which the driver must answer too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/fieldrcg.h"
#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/tests/fieldpage.h"
#include "platform/bytes.h"

namespace {

gctest::FieldPage& page() {
  static std::unique_ptr<gctest::FieldPage> p = [] {
    std::vector<gctest::PageField> fields(2);
    fields[0].text = U"3141";
    fields[0].skew_degrees = 0.4;
    fields[1].writer = gctest::Writer::Handwritten;
    fields[1].text = U"27";
    return gctest::make_page(fields, 240);
  }();
  return *p;
}

DIC_LIST* context() {
  static DIC_LIST* d = Vesk_MojiRecog_Get_Area_of_DIC_LIST();
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  gctest::FieldPage& p = page();
  const uint32_t key = plat::get_le32(data) & ~uint32_t{0x23};
  const size_t count = 1 + data[4] % 3;
  const uint32_t shortfall = (data[4] >> 2) * 61u;
  std::vector<std::unique_ptr<FLDFMT>> records;
  std::vector<FLDFMT*> list;
  uint32_t bytes = 0;
  for (size_t i = 0; i < count; ++i) {
    uint8_t stored[256] = {};
    const size_t at = 5 + i * 256;
    if (at < size) std::memcpy(stored, data + at, std::min<size_t>(256, size - at));
    auto r = std::make_unique<FLDFMT>();
    if (!fldfmt_read(std::span<const uint8_t>(stored, 256), *r)) return 0;
    r->positions = static_cast<uint16_t>(r->positions % 141);
    r->image = &p.desc;
    bytes += uint32_t{r->outputs} * 52 + 8;
    list.push_back(r.get());
    records.push_back(std::move(r));
  }
  list.push_back(nullptr);
  p.reset();
  const uint32_t room = bytes > shortfall ? bytes - shortfall : 0;
  std::vector<uint64_t> buffer(room / 8 + 1);
  const uint32_t saved = Vesk_Moji_Recog_Key;
  Vesk_Moji_Recog_Key = key;
  field_rcg_cntl(list.data(), context(), nullptr, buffer.data(), room, nullptr);
  Vesk_Moji_Recog_Key = saved;
  // The work-area word is the caller's again.
  if (context()->field_work != nullptr) __builtin_trap();
  return 0;
}
