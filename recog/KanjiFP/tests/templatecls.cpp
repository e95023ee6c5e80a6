/*
 * Supplies a classifier whose comparisons are Hamming distances between 32 × 32 bit images. The
 * constructor normalises each glyph of the field with regulate, reduces it, stores it in the
 * file-level g_templates, builds one class row per glyph and installs the function table. The
 * destructor uninstalls that table. g_templates is a single global that every constructor resets,
 * so only the most recently built classifier's templates are in use.
 */
#include "recog/KanjiFP/tests/templatecls.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Moji_Recog/src/classify.h"
#include "Moji_Recog/src/dicwrite.h"
#include "platform/bitimage.h"
#include "recog/KanjiFP/seg/seg.h"

namespace loosehand::test {
namespace {

constexpr int kSide = 64;
constexpr int kReduced = 32;
using Bits = std::array<uint64_t, kReduced * kReduced / 64>;

// The 64 × 64 normalised image reduced to 32 × 32: a bit is set when any of
// its four pixels is.
Bits reduce(const uint8_t* image) {
  // Pixel (x, y) sets bit (y / 2) × 32 + x / 2, reading the image at 8 bytes per row: pixel (5, 9)
  // lands on bit 130, which is bit 2 of word 2.
  Bits b{};
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      if (plat::bits::get_w(image, kSide / 8, x, y)) {
        const int i = (y / 2) * kReduced + x / 2;
        b[static_cast<size_t>(i / 64)] |= uint64_t{1} << (i % 64);
      }
  return b;
}

struct Templates {
  std::vector<Bits> bits;  // per class row
  std::vector<std::pair<uint16_t, Bits>> words;  // per word identifier
  float scale = 0.1f;      // distance = Hamming × scale
  bool demote_right = false;
};
Templates g_templates;

int template_features(FTR_REQ* f) {
  const Bits b = reduce(static_cast<const uint8_t*>(f->image));
  // Only the first 128 bytes carry bits, and the rest of the 480-byte vector stays zero.
  std::memset(f->output, 0, 480);
  std::memcpy(f->output, b.data(), sizeof b);
  f->out_length = 480;
  return 0;
}

uint32_t template_compare(const float* features, const uint16_t*, DIC_LIST*, uint32_t wanted, CCB_CAND* out,
                          uint32_t) {
  Bits b;
  std::memcpy(b.data(), features, sizeof b);
  std::vector<std::pair<int, uint32_t>> ranked;
  for (size_t r = 0; r < g_templates.bits.size(); ++r) {
    int d = 0;
    for (size_t k = 0; k < b.size(); ++k) d += std::popcount(b[k] ^ g_templates.bits[r][k]);
    ranked.push_back({d, static_cast<uint32_t>(r)});
  }
  // Pairs sort by distance, then by row. For distances {7, 3, 3} on rows 0 to 2 the order is rows
  // 1, 2, 0, and demote_right then puts row 2 first.
  std::stable_sort(ranked.begin(), ranked.end());
  if (g_templates.demote_right && ranked.size() >= 2) std::swap(ranked[0], ranked[1]);
  uint32_t n = 0;
  for (const auto& [d, r] : ranked)
    if (n < wanted) out[n++] = CCB_CAND{r, static_cast<float>(d) * g_templates.scale};
  // With fewer rows than wanted, a kNoCandidateRow entry follows the last answer, and the returned
  // count leaves it out.
  if (n < wanted) out[n] = CCB_CAND{kNoCandidateRow, 0};
  return n;
}

uint32_t template_word_compare(const float* features, const CMP_CODETBL* const* list, const HKANJI_DIC_HOLDER*,
                               uint32_t wanted, CCB_CAND* out) {
  Bits b;
  std::memcpy(b.data(), features, sizeof b);
  std::vector<std::pair<int, uint32_t>> ranked;
  // Only entries with a word template are ranked, each against its first matching template, and an
  // answer's row is the entry's position in list.
  for (uint32_t i = 0; list[i] != nullptr; ++i)
    for (const auto& [id, t] : g_templates.words)
      if (list[i]->jis == id) {
        int d = 0;
        for (size_t k = 0; k < b.size(); ++k) d += std::popcount(b[k] ^ t[k]);
        ranked.push_back({d, i});
        break;
      }
  std::stable_sort(ranked.begin(), ranked.end());
  uint32_t n = 0;
  for (const auto& [d, r] : ranked)
    if (n < wanted) out[n++] = CCB_CAND{r, static_cast<float>(d) * g_templates.scale};
  return n;
}

const SegClassifier kTemplateClassifier{regulate, template_features, template_compare, template_word_compare};

// The normalised reduced image of a bit image in word order.
Bits normalised(const std::vector<uint8_t>& bits, int w, int h) {
  std::vector<uint8_t> image(kSide * kSide / 8);
  RGLT_REQ r{};
  r.width = static_cast<uint16_t>(w);
  r.height = static_cast<uint16_t>(h);
  r.row_bytes = static_cast<int32_t>(plat::bits::word_order_stride(w));
  r.source = bits.data();
  r.side = kSide;
  r.size = kSide;
  r.work = image.data();
  // A regulate failure yields an all-zero template.
  if (regulate(&r) != 0) return Bits{};
  return reduce(image.data());
}

}  // namespace

// rows_ gets one value-initialised row more than there are glyphs, and k2_count leaves that row
// out. A glyph with code 0 gets 0xA1A1 plus its index.
TemplateClassifier::TemplateClassifier(const testkit::FreeField& g, float scale) : rows_(g.glyphs.size() + 1) {
  g_templates = Templates{};
  g_templates.scale = scale;
  for (size_t i = 0; i < g.glyphs.size(); ++i) {
    const testkit::FreeGlyph& gl = g.glyphs[i];
    rows_[i].jis = gl.code != 0 ? gl.code : static_cast<uint16_t>(0xA1A1 + i);
    rows_[i].sjis = dicw::jis_to_sjis(rows_[i].jis);
    const size_t stride = plat::bits::word_order_stride(gl.mask.width());
    std::vector<uint8_t> bits(stride * static_cast<size_t>(gl.mask.height()));
    for (int y = 0; y < gl.mask.height(); ++y)
      for (int x = 0; x < gl.mask.width(); ++x)
        if (gl.mask.get(x, y)) plat::bits::set_w(bits.data(), stride, x, y, true);
    g_templates.bits.push_back(normalised(bits, gl.mask.width(), gl.mask.height()));
  }
  context_.k2 = reinterpret_cast<const uint8_t*>(rows_.data());
  context_.k2_count = static_cast<uint32_t>(g.glyphs.size());
  set_seg_classifier(&kTemplateClassifier);
}

TemplateClassifier::~TemplateClassifier() { set_seg_classifier(nullptr); }

const SegClassifier& TemplateClassifier::table() const { return kTemplateClassifier; }

void TemplateClassifier::demote_right(bool on) { g_templates.demote_right = on; }

// A second template for an id already present is never compared, since the search stops at the
// first match.
void TemplateClassifier::word_template(uint16_t id, const uint8_t* normalised) {
  g_templates.words.push_back({id, reduce(normalised)});
}

}  // namespace loosehand::test
