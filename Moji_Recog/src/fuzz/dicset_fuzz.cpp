// Fuzz target: the contents of a set's dictionary members, then one
// classification against them.
//
// The input is up to eight members in the order A3, A4, A5, T1, T2, K1, K2,
// K3, each a little-endian u32 length and its bytes (a missing tail leaves
// the rest absent). When every member passes its own check and the set
// passes the checks between members, as at open, a fixed character image is
// read through the extractors with the dictionaries' projection tables and
// compared with every class row that classification could compare: the
// printed distance, the pre-classifier and the Bayes discriminant with the
// records' parameters, and the kanji comparison through a context. None of
// it may read outside a member.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Moji_Recog/src/classify.h"
#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/diclist.h"
#include "platform/bytes.h"

namespace {

using namespace glyphcore;

constexpr const char* kNames[] = {"LEXDICA3.dic", "LEXDICA4.dic", "LEXDICA5.dic", "LEXDICT1.dic",
                                  "LEXDICT2.dic", "LEXDICK1.dic", "LEXDICK2.dic", "LEXDICK3.dic"};
enum Part { A3, A4, A5, T1, T2, K1, K2, K3, kParts };

constexpr uint16_t kRowBytes = 6;
constexpr int kSide = 8 * kRowBytes;

// A character: a frame with a bar through it.
std::vector<uint8_t> character_image() {
  std::vector<uint8_t> image(kRowBytes * kSide, 0);
  for (int y = 6; y < 42; ++y)
    for (int b = 1; b < 5; ++b)
      image[y * kRowBytes + b] = (y < 9 || y > 38) ? 0xFF : (b == 1 ? 0xC0 : b == 4 ? 0x03 : y == 24 ? 0xFF : 0);
  return image;
}

bool features(int (*extract)(FTR_REQ*), const std::vector<uint8_t>& image, const uint8_t* dic,
              void* out) {
  FTR_REQ q{};
  q.x = 4;
  q.y = 4;
  q.width = 40;
  q.height = 40;
  q.image = image.data();
  q.output = out;
  q.row_bytes = kRowBytes;
  if (dic != nullptr) {
    q.matrix = reinterpret_cast<const float*>(dic + plat::get_le32(dic + kDicHeadTable));
    q.raw_dimension = plat::get_le16(dic + kDicHeadWord16);
    q.out_dimension = plat::get_le16(dic + kDicHeadDimension);
  }
  return extract(&q) == 0;
}

template <class F>
void each_row(const std::vector<uint8_t>& table, F&& f) {
  for (size_t at = 0; at + 64 <= table.size(); at += 64) {
    CMP_CODETBL row;
    std::memcpy(&row, &table[at], sizeof row);
    if (plat::get_le32(&table[at]) == 0) break;
    if ((row.flags & (kRowExcluded | kRowNeverCandidate)) != 0) continue;
    f(row);
  }
}

float sink = 0.0f;

void classify_hand_ank(const std::vector<uint8_t>& a3, const std::vector<uint8_t>& a4,
                       const std::vector<uint8_t>& a5, const std::vector<uint8_t>& image) {
  float x[kBayesAnkMaxD] = {};
  if (!features(get_ftr_hanks, image, a3.data(), x)) return;
  const int d = plat::get_le16(&a3[kDicHeadDimension]);
  const uint8_t* area = a3.data() + plat::get_le32(&a3[kDicHeadTemplates]);
  const double scale = std::bit_cast<float>(plat::get_le32(&a3[kDicHeadScale]));
  const size_t records = std::min<size_t>(plat::get_le16(&a5[kClassRecordsCount]), (kClassRecordsEnd - kClassRecordsBase) / kClassRecord);
  for (size_t i = 0; i < records && i < 4; ++i) {
    const DicClassRecord r = dic_class_record_read(&a5[kClassRecordsBase + i * kClassRecord]);
    each_row(a4, [&](const CMP_CODETBL& row) {
      const uint8_t* tmpl = area + row.template_offset;
      sink += class_bays_F(x, tmpl, d, row.constant);
      sink += a3[0] == 'W' ? comp_bays_W(x, tmpl, d, r.k, r.n1, r.n2, r.s, r.t, scale)
                           : comp_bays_F(x, tmpl, d, r.k, r.n1, r.n2, r.s, r.t);
    });
  }
}

void classify_printed(const std::vector<uint8_t>& t1, const std::vector<uint8_t>& t2,
                      const std::vector<uint8_t>& image) {
  uint32_t x[56] = {};
  if (!features(get_ftr_tanks, image, nullptr, x)) return;
  each_row(t2, [&](const CMP_CODETBL& row) { sink += comp_tagen(x, t1.data() + row.template_offset, 0); });
}

void classify_kanji(std::vector<uint8_t>& k1, std::vector<uint8_t>& k2, std::vector<uint8_t>& k3,
                    const std::vector<uint8_t>& image) {
  float x[kBayesKanjiMaxD] = {};
  if (!features(get_ftr_hkanji, image, k1.data(), x)) return;
  DIC_LIST* dic = Vesk_MojiRecog_Get_Area_of_DIC_LIST();
  if (dic == nullptr) return;
  const auto* table = reinterpret_cast<const CMP_CODETBL*>(k2.data());
  dic->k1 = k1.data();
  dic->k2 = k2.data();
  dic->k3 = k3.data();
  dic->k2_count = Set_Count_Codetbl(table);
  dic->k2_index = Make_Convert_Codetbl(table, nullptr, 'J');
  dic->k2_work = Make_Work_Codetbl(table);
  CCB_CAND out[21] = {};
  sink += static_cast<float>(Vesk_MjRcg_HKanji_Compare(x, nullptr, dic, 20, out, 0));
  Free_Convert_Codetbl(dic->k2_index);
  Free_Work_Codetbl(dic->k2_work);
  dic->k2_index = nullptr;
  dic->k2_work = nullptr;
  dic->k1 = dic->k2 = dic->k3 = nullptr;
  Vesk_MojiRecog_Free_Area_of_DIC_LIST(dic);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each member in a buffer of its exact size, so that any read past it is
  // caught.
  std::vector<uint8_t> parts[kParts];
  bool present[kParts] = {};
  size_t at = 0;
  for (int i = 0; i < kParts && size - at >= 4; ++i) {
    const uint32_t n = plat::get_le32(data + at);
    at += 4;
    if (n > size - at) break;
    parts[i].assign(data + at, data + at + n);
    present[i] = n != 0;
    at += n;
  }
  std::vector<DicPayload> slots(kDicSlots);
  for (int i = 0; i < kParts; ++i) {
    if (!present[i]) continue;
    const DicMemberRow* row = dic_find_member(kNames[i]);
    if (dic_validate_payload(row->content, parts[i].data(), parts[i].size()) != 0) return 0;
    slots[static_cast<size_t>(row->slot)] = DicPayload{parts[i].data(), parts[i].size()};
  }
  if (dic_validate_set(slots) != 0) return 0;

  const std::vector<uint8_t> image = character_image();
  if (present[A3] && present[A4] && present[A5]) classify_hand_ank(parts[A3], parts[A4], parts[A5], image);
  if (present[T1] && present[T2]) classify_printed(parts[T1], parts[T2], image);
  if (present[K1] && present[K2] && present[K3]) classify_kanji(parts[K1], parts[K2], parts[K3], image);
  return sink == 12345.0f ? 1 : 0;
}
