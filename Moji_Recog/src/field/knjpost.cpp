// The kanji after-processing of handwritten-kanji fields.
//
// Steps for each position that was read (in order)
//   1. a speck of ink makes the position blank;
//   2. the position before, when read, is the reference;
//   3. the look-alike codes among the first candidates are noted;
//   4. zero, full stop and semi-voiced mark are ordered by size class;
//   5. comma, full-width one and the flat strokes by shape;
//   6. the flat strokes by the reference's kind of character;
//   7. a small kana takes the place of its large form;
//   8. a voiced mark that no kana before it can take rejects the position.
// Reordering moves only the codes: the scores stay at their places.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/field/fldpost.h"
#include "Moji_Recog/src/glyphcore_helpers.h"

namespace glyphcore {
namespace {

constexpr int kLogKanjiPost = 0x889C;
constexpr uint32_t kDecidedRoom = 20;

constexpr uint16_t kZero = 0xA3B0, kStop = 0xA1A3, kSemiMark = 0xA1AC, kVoicedMark = 0xA1AB;
constexpr uint16_t kOne = 0xB0EC, kMinus = 0xA1DD, kLong = 0xA1BC, kFullOne = 0xA3B1;
constexpr uint16_t kNo = 0xA5CE, kComma = 0xA1A2;

constexpr uint16_t kLarge[] = {0xA4A2, 0xA4A4, 0xA4A6, 0xA4A8, 0xA4AA, 0xA4C4, 0xA4E4, 0xA4E6,
                               0xA4E8, 0xA4EF, 0xA5A2, 0xA5A4, 0xA5A6, 0xA5A8, 0xA5AA, 0xA5C4,
                               0xA5E4, 0xA5E6, 0xA5E8, 0xA5EF, 0xA5AB, 0xA5B1};
constexpr uint16_t kSmall[] = {0xA4A1, 0xA4A3, 0xA4A5, 0xA4A7, 0xA4A9, 0xA4C3, 0xA4E3, 0xA4E5,
                               0xA4E7, 0xA4EE, 0xA5A1, 0xA5A3, 0xA5A5, 0xA5A7, 0xA5A9, 0xA5C3,
                               0xA5E3, 0xA5E5, 0xA5E7, 0xA5EE, 0xA5F5, 0xA5F6};
constexpr uint16_t kTakesVoiced[] = {
    0xA5A6, 0xA5AB, 0xA5AD, 0xA5AF, 0xA5B1, 0xA5B3, 0xA5B5, 0xA5B7, 0xA5B9, 0xA5BB, 0xA5BD,
    0xA5BF, 0xA5C1, 0xA5C4, 0xA5C6, 0xA5C8, 0xA5CF, 0xA5D2, 0xA5D5, 0xA5D8, 0xA5DB, 0xA4AB,
    0xA4AD, 0xA4AF, 0xA4B1, 0xA4B3, 0xA4B5, 0xA4B7, 0xA4B9, 0xA4BB, 0xA4BD, 0xA4BF, 0xA4C1,
    0xA4C4, 0xA4C6, 0xA4C8, 0xA4CF, 0xA4D2, 0xA4D5, 0xA4D8, 0xA4DB};
constexpr uint16_t kTakesSemi[] = {0xA5CF, 0xA5D2, 0xA5D5, 0xA5D8, 0xA5DB,
                                   0xA4CF, 0xA4D2, 0xA4D5, 0xA4D8, 0xA4DB};

template <size_t N>
bool listed(const uint16_t (&list)[N], uint16_t code) {
  return std::find(std::begin(list), std::end(list), code) != std::end(list);
}
bool is_kana(uint16_t c) { return c >= 0xA4A1 && c <= 0xA5F6; }

// The decided codes of a CCB: 20 entries from +160 for two-byte kinds.
uint8_t* decided_bytes(CCB* c) { return reinterpret_cast<uint8_t*>(c) + offsetof(CCB, decided); }
uint16_t code_at(CCB* c, uint32_t i) {
  uint16_t v;
  std::memcpy(&v, decided_bytes(c) + i * sizeof(CCB_CODE), sizeof v);
  return v;
}
void set_code_at(CCB* c, uint32_t i, uint16_t v) {
  std::memcpy(decided_bytes(c) + i * sizeof(CCB_CODE), &v, sizeof v);
}

struct Rows {
  uint16_t r[11];
};
Rows converted_rows(const IMGDESC* image) {
  std::array<uint8_t, sizeof knj_pst_paratbl_data> t = knj_pst_paratbl_data;
  const uint16_t xr = image != nullptr && image->x_resolution != 0 ? image->x_resolution : 240;
  const uint16_t yr = image != nullptr && image->y_resolution != 0 ? image->y_resolution : 240;
  init_paratbl(t.data(), static_cast<uint32_t>(t.size()), xr, yr);
  Rows rows{};
  for (int i = 0; i < 11; ++i) rows.r[i] = load_row(t.data() + i * kParamRowSize).result;
  return rows;
}

// Orders the noted places of `group` so that the codes of `front` come
// first (in that order) and the others keep their order behind them.
void bring_forward(CCB* c, uint32_t n, std::initializer_list<uint16_t> group,
                   std::initializer_list<uint16_t> front) {
  std::vector<uint32_t> places;
  std::vector<uint16_t> codes;
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t v = code_at(c, i);
    if (std::find(group.begin(), group.end(), v) != group.end()) {
      places.push_back(i);
      codes.push_back(v);
    }
  }
  std::vector<uint16_t> order;
  for (uint16_t f : front)
    if (std::find(codes.begin(), codes.end(), f) != codes.end()) order.push_back(f);
  for (uint16_t v : codes)
    if (std::find(order.begin(), order.end(), v) == order.end()) order.push_back(v);
  for (size_t k = 0; k < places.size(); ++k) set_code_at(c, places[k], order[k]);
}

bool is_read(const CCB& c) {
  return (c.state & kCcbRejected) == 0 && (c.image_state & (kPosBlank | kPosNominal)) == 0;
}
bool can_be_reference(const CCB& c) {
  return (c.state & kCcbRejected) == 0 && (c.image_state & kPosBlank) == 0;
}

}  // namespace

void knj_post_process(CCB* ccbs, const IMGDESC* image) {
  ocr_log(7, kLogKanjiPost, 0, 0);
  const Rows p = converted_rows(image);
  const auto& r = p.r;
  for (CCB* c = ccbs;; ++c) {
    const bool last = (c->state & kCcbLastOfField) != 0;
    if (is_read(*c)) {
      const uint32_t w = c->ink[2], h = c->ink[3];
      if (w <= r[0] && h <= r[1]) {
        c->image_state |= kPosBlank;
      } else {
        const CCB* ref = c != ccbs && can_be_reference(c[-1]) ? &c[-1] : nullptr;
        const uint32_t n = std::min<uint32_t>({r[10], c->decided_count, kDecidedRoom});
        const bool small = w <= r[2] && h <= r[3];
        // Size class: small (beside the reference or by its own size), and
        // high (centre at or above the reference's).
        uint32_t b = small ? 2 : 0;
        if (ref != nullptr) {
          if (h * 100 <= static_cast<uint32_t>(r[4]) * ref->ink[3]) b = 2;
          if (2 * c->ink[1] + h <= 2u * ref->ink[1] + ref->ink[3]) b += 1;
        }
        static constexpr uint16_t kBySize[4][3] = {{kZero, kStop, kSemiMark},
                                                    {kZero, kSemiMark, kStop},
                                                    {kStop, kSemiMark, kZero},
                                                    {kSemiMark, kStop, kZero}};
        bring_forward(c, n, {kZero, kStop, kSemiMark}, {kBySize[b][0], kBySize[b][1], kBySize[b][2]});

        const std::initializer_list<uint16_t> shapes = {kOne, kMinus, kLong, kFullOne, kNo, kComma};
        const bool flat = w != 0 && h * 100 / w <= r[6];
        if (small)
          bring_forward(c, n, shapes, {kComma});
        else if (w != 0 && h * 100 / w >= r[5])
          bring_forward(c, n, shapes, {kFullOne});
        else if (flat)
          bring_forward(c, n, shapes, {kOne, kMinus, kLong});

        if (ref != nullptr && flat && !small && ref->decided_count != 0) {
          const uint16_t rc = ref->decided[0].code;
          uint16_t lead = kOne;
          if ((rc >= 0xA5A1 && rc <= 0xA5F6) || rc == kVoicedMark || rc == kSemiMark) lead = kLong;
          else if (rc >= 0xA3B0 && rc <= 0xA3DA) lead = kMinus;
          bring_forward(c, n, {kOne, kMinus, kLong}, {lead});
        }

        const uint16_t first = c->decided_count != 0 ? code_at(c, 0) : 0;
        if (is_kana(first) && c->decided_count >= 2) {
          const bool tiny = (w <= r[7] && h <= r[8]) ||
                            (ref != nullptr && h * 100 <= static_cast<uint32_t>(r[9]) * ref->ink[3]);
          const uint16_t* it = std::find(std::begin(kLarge), std::end(kLarge), first);
          if (tiny && it != std::end(kLarge) && code_at(c, 1) == kSmall[it - std::begin(kLarge)]) {
            set_code_at(c, 0, code_at(c, 1));
            set_code_at(c, 1, first);
          }
        }

        const uint16_t lead = c->decided_count != 0 ? code_at(c, 0) : 0;
        if (lead == kVoicedMark || lead == kSemiMark) {
          const uint16_t rc = ref != nullptr && ref->decided_count != 0 ? ref->decided[0].code : 0;
          const bool takes = lead == kVoicedMark ? listed(kTakesVoiced, rc) : listed(kTakesSemi, rc);
          if (!takes) c->state |= kCcbRejected;
        }
      }
    }
    if (last) break;
  }
  ocr_log(0, kLogKanjiPost, 0x80, 0);
}

}  // namespace glyphcore
