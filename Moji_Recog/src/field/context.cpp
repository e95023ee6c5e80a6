// The context pass: decided characters of the batch go to AMBIENCE, the
// outside context check, bound by name for the pass, kind by kind.
//
// Steps, in order
//   bind         AMBIENCE with both entries, or nothing happens
//   masks        the category mask of each kind from fld_kankyou_paratbl_data
//   gather       the characters that qualify, in CCB order, per kind
//   arrays       their candidate codes and distances, features, images,
//                normalised boxes and flags, as parallel arrays
//   check        Vesk_Ku_Work for the work size, then Vesk_Ku_Kankyou
//   read back    each character's answer applied to its CCB
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "Moji_Recog/src/analysers.h"
#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/ctl/dllbind.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/field/fldrcg.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "Moji_Recog/src/tagen/tagen.h"

namespace glyphcore {
namespace {

constexpr int kLogContext = 0x8713;
constexpr uint32_t kKinds[3] = {0xA0, 0x60, 0x90};

// The category masks of the three kinds: rows 1 and 2 for handwritten and
// printed alphanumerics, rows 3 and 4 as the high and low halves for
// handwritten kanji.
struct KindMasks {
  uint32_t hand_ank = 0, printed_ank = 0, kanji = 0;
  uint32_t of(uint32_t kind) const { return kind == 0xA0 ? hand_ank : kind == 0x60 ? printed_ank : kanji; }
};

KindMasks kind_masks() {
  std::array<uint8_t, 96> t = fld_kankyou_paratbl_data;
  // Category masks carry no unit: any resolution gives the stored values.
  init_paratbl(t.data(), static_cast<uint32_t>(t.size()), 240, 240);
  auto row = [&](int i) -> uint32_t { return le16(t.data() + i * kParamRowSize + 18); };
  return {row(0), row(1), (row(2) << 16) | row(3)};
}

bool qualifies(const CCB& c, uint32_t kind, const KindMasks& masks) {
  if ((c.kind & 0xFC) != kind) return false;
  if ((c.state & kCcbFeatures) == 0 || (c.state & kCcbNotClassified) != 0) return false;
  if (c.norm_box[2] == 0 || c.norm_box[3] == 0) return false;
  if ((c.image_state & (kPosBlank | kPosNominal)) != 0) return false;
  if (kind == 0xA0 && (c.cut_work1 & 0x0004) != 0) return false;
  if (kind == 0x60 && printed_font_selector(c.cut_flags) != 0x1C) return false;
  return (tagen_ccb_rd_mod(&c) & masks.of(kind)) != 0;
}

// What the entries see of one kind's characters, one element per character.
struct KindArrays {
  std::vector<CCB*> ccbs;
  std::vector<std::array<uint16_t, kAmbienceCandidates>> codes;
  std::vector<std::array<float, kAmbienceCandidates>> distances;
  std::vector<uint16_t*> code_at;
  std::vector<const float*> distance_at;
  std::vector<const uint8_t*> features, images;
  std::vector<uint16_t> box_x, box_y, box_width, box_height, flags;

  explicit KindArrays(std::vector<CCB*> chars) : ccbs(std::move(chars)) {
    const size_t n = ccbs.size();
    codes.assign(n, {});
    distances.assign(n, {});
    for (size_t i = 0; i < n; ++i) {
      const CCB& c = *ccbs[i];
      const uint32_t count = std::min<uint32_t>(c.raw.count, kAmbienceCandidates);
      for (uint32_t k = 0; k < count && c.class_table != nullptr; ++k) {
        if (c.raw.cand[k].row == kNoCandidateRow) break;
        codes[i][k] = tagen_row_code(c.kind, c.class_table[c.raw.cand[k].row]);
        distances[i][k] = c.raw.cand[k].distance;
      }
      code_at.push_back(codes[i].data());
      distance_at.push_back(distances[i].data());
      features.push_back(c.features);
      images.push_back(c.image);
      box_x.push_back(c.norm_box[0]);
      box_y.push_back(c.norm_box[1]);
      box_width.push_back(c.norm_box[2]);
      box_height.push_back(c.norm_box[3]);
      flags.push_back((c.state & kCcbRejected) != 0 ? 1 : 0);
    }
  }
};

// The feature length the kind's characters share: the first character's
// for printed alphanumerics, else the dimension in the kind's dictionary.
uint32_t feature_dimension(uint32_t kind, const CCB& first, const DIC_LIST& dic) {
  if (kind == 0x60) return first.feature_length;
  const uint8_t* dictionary = kind == 0xA0 ? dic.a3 : dic.k1;
  return dictionary != nullptr ? le16(dictionary + 18) : 0;
}

uint32_t category_mask(uint32_t kind, const std::vector<CCB*>& ccbs) {
  uint32_t mask = 0;
  for (const CCB* c : ccbs) mask |= tagen_ccb_rd_mod(c);
  return kind == 0x90 ? mask : mask & ~3u;
}

// The answer for one character: its flag's bits 1 and 2.
void apply(CCB& c, uint16_t flag, uint16_t first_code) {
  switch ((flag / 2) % 4) {
    case 1: {  // take the first code of its list
      const uint32_t count = std::min<uint32_t>(c.raw.count, 20);
      for (uint32_t k = 0; k < count && c.class_table != nullptr; ++k) {
        if (c.raw.cand[k].row == kNoCandidateRow) break;
        if (tagen_row_code(c.kind, c.class_table[c.raw.cand[k].row]) != first_code) continue;
        std::rotate(c.raw.cand, c.raw.cand + k, c.raw.cand + k + 1);
        break;
      }
      c.state &= static_cast<uint16_t>(~kCcbRejected);
      c.decided_count = static_cast<uint16_t>(tagen_cand_unique(&c));
      if (c.decided_count == 0) c.state |= 0x8400;
      c.cut_work1 |= 0x0020;
      break;
    }
    case 2:
      c.state |= 0x8400;
      c.cut_work1 |= 0x0010;
      break;
    case 3:
      c.state |= 0x8400;
      c.cut_work1 |= 0x0010;
      c.raw.count = 0;
      c.decided_count = 0;
      break;
    default:
      break;
  }
}

// One kind's characters through both entries; 0 or the pass's error code.
uint32_t check_kind(uint32_t kind, std::vector<CCB*> chars, const DIC_LIST& dic, AmbienceWorkFn work_fn,
                    AmbienceKankyouFn kankyou_fn) {
  KindArrays a(std::move(chars));
  const CCB& first = *a.ccbs.front();
  const uint32_t n = static_cast<uint32_t>(a.ccbs.size());
  const uint32_t dimension = feature_dimension(kind, first, dic);
  const uint32_t category = category_mask(kind, a.ccbs);
  const uint32_t half_row = first.image_row_bytes / 2u;
  const uint32_t work_size = work_fn(n, kAmbienceCandidates, a.code_at.data(), a.flags.data(), dimension,
                                     category, half_row, dic.e1);
  WorkArea work(std::max<size_t>(work_size, 1));
  if (!work) return ocr_erset(kLogContext, kFldNoMemory, static_cast<int32_t>(kFldNoMemory), 0, nullptr);
  char message[kAmbienceMessageSize] = {};
  uint32_t message_size = sizeof message;
  const uint32_t status =
      kankyou_fn(n, kAmbienceCandidates, a.code_at.data(), a.distance_at.data(), a.flags.data(), dimension,
                 a.features.data(), category, half_row, a.images.data(), a.box_x.data(), a.box_y.data(),
                 a.box_width.data(), a.box_height.data(), dic.e1, work_size, work.get(), message, &message_size);
  if (status != 0) {
    // The library's own length is not trusted past its buffer.
    const uint32_t shown = std::min<uint32_t>(message_size, sizeof message);
    return ocr_erset(kLogContext, kFldError | (status & 0xFF), static_cast<int32_t>(status), shown, message);
  }
  for (uint32_t i = 0; i < n; ++i) apply(*a.ccbs[i], a.flags[i], a.codes[i][0]);
  return 0;
}

}  // namespace

int pass_context(CCB* area, uint32_t positions, const DIC_LIST* dic) {
  ocr_log(7, kLogContext, 0, 0);
  plat::Module slot = nullptr;
  const auto work_fn = reinterpret_cast<AmbienceWorkFn>(Get_Dll_Function_Address(&slot, kAmbienceLibrary, kAmbienceWork));
  const auto kankyou_fn = reinterpret_cast<AmbienceKankyouFn>(Get_LinkDll_Import_Address(slot, kAmbienceKankyou));
  uint32_t rc = 0;
  // Without the check, or without its dictionary, every character keeps
  // the library's own decision.
  if (work_fn != nullptr && kankyou_fn != nullptr && area != nullptr && dic != nullptr && dic->e1 != nullptr) {
    const KindMasks masks = kind_masks();
    for (uint32_t kind : kKinds) {
      std::vector<CCB*> chars;
      for (uint32_t i = 0; i < positions; ++i)
        if (qualifies(area[i], kind, masks)) chars.push_back(&area[i]);
      if (chars.empty()) continue;
      rc = check_kind(kind, std::move(chars), *dic, work_fn, kankyou_fn);
      if (rc != 0) break;
    }
  }
  if (slot != nullptr) Get_Dll_Function_Address(&slot, nullptr, nullptr);
  ocr_log(7, kLogContext, 0x80, static_cast<int32_t>(rc));
  return static_cast<int>(rc);
}

}  // namespace glyphcore
