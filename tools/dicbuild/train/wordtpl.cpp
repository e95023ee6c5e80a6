/*
 * Draws word-list entries (rows of internal character codes) as whole words, normalises each
 * drawing into a 512-byte image and trains a Bayes dictionary on PCA axes of its raw features.
 * word_image and word_raw_features form the pipeline that train_word_templates runs on worker
 * threads, and each worker writes only its own slots. held_out_words draws words again from a
 * loaded set's word member, projects them with the set's stored table and tallies where the right
 * entry ranks among the compare function's candidates. Renderers and identity matrices are cached
 * per thread.
 */
#include "tools/dicbuild/train/wordtpl.h"

#include <algorithm>
#include <array>
#include <memory>
#include <thread>

#include "Moji_Recog/src/classify.h"
#include "Moji_Recog/src/dicfile.h"
#include "platform/bytes.h"
#include "platform/text.h"
#include "recog/KanjiFP/exs/exs.h"
#include "recog/KanjiFP/word/word.h"
#include "testkit/glyph.h"
#include "tools/dicbuild/train/bayes.h"

namespace dicbuild {
namespace {

// kRaw splits into four runs of 98 in word_raw_features; kDimension is both the projected length
// asked of training and the size of held_out_words' feature buffer; kEigenvectors caps the trained
// k.
constexpr int kRaw = 392;
constexpr int kDimension = 120;
constexpr int kEigenvectors = 4;

// The training fonts, and the held-out one (never trained on).
constexpr testkit::Font kFonts[] = {testkit::Font::Seto, testkit::Font::KleeOne, testkit::Font::KleeOneBold,
                                    testkit::Font::Kiloji};
constexpr int kTrainingFonts = 3;
constexpr int kHeldOutFont = 3;
// Each training font draws a word twice: at 200 dpi upright and spaced,
// and at 300 dpi slanted and tight, its characters touching.
constexpr int kVariants = 2;

// Internal code (JIS X 0208 with the high bits) to the character.
char32_t char_of(uint16_t internal) {
  // The high bits are masked off first, so 0xB0A1 is row 0x30, cell 0x21; a row or cell outside
  // 0x21..0x7E gives 0.
  const int j1 = (internal >> 8) & 0x7F, j2 = internal & 0x7F;
  if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) return 0;
  // Two JIS rows share one Shift-JIS lead byte: row 0x30 gives 0x31 / 2 + 0x70 = 0x88, and because
  // the row is even, cell 0x21 gives trail 0x21 + 0x7E = 0x9F.
  const int s1 = (j1 + 1) / 2 + (j1 <= 0x5E ? 0x70 : 0xB0);
  // Odd rows take the lower trail bytes and skip 0x7F: cell 0x5F gives 0x7E, and cell 0x60 gives
  // 0x80.
  const int s2 = (j1 & 1) != 0 ? j2 + (j2 >= 0x60 ? 0x20 : 0x1F) : j2 + 0x7E;
  const std::string sjis{static_cast<char>(s1), static_cast<char>(s2)};
  std::u16string wide;
  if (!plat::sjis_to_utf16(sjis, wide) || wide.size() != 1) return 0;
  return wide[0];
}

const testkit::GlyphRenderer& renderer(int font) {
  thread_local std::array<std::unique_ptr<testkit::GlyphRenderer>, std::size(kFonts)> r;
  if (!r[static_cast<size_t>(font)]) r[static_cast<size_t>(font)] = std::make_unique<testkit::GlyphRenderer>(kFonts[font]);
  return *r[static_cast<size_t>(font)];
}

// Identity rows [first, first + count) of the raw dimension.
const std::vector<float>& identity_rows(int first, int count) {
  thread_local std::vector<float> m;
  thread_local int key[2] = {-1, -1};
  if (key[0] != first || key[1] != count) {
    m.assign(static_cast<size_t>(kRaw) * count, 0.0f);
    // Row i has its 1 at column first + i, so with first 98 and count 98 the projection passes raw
    // features 98 to 195 through unchanged.
    for (int i = 0; i < count; ++i) m[static_cast<size_t>(i) * kRaw + first + i] = 1.0f;
    key[0] = first, key[1] = count;
  }
  return m;
}

}  // namespace

bool word_image(const std::vector<uint16_t>& codes, int font, int dpi, int variant, uint8_t (&out)[512]) {
  const testkit::GlyphRenderer& r = renderer(font);
  const double slant = variant == 1 ? 0.12 : 0.0;
  std::vector<testkit::Glyph> glyphs;
  for (uint16_t c : codes) {
    const char32_t ch = char_of(c);
    if (ch == 0) return false;
    glyphs.push_back(r.render(ch, 14.0, dpi, slant));
  }
  // Pixel size of 14 points: 200 dpi gives 38, a gap of 4 (variant 0) or -3 (variant 1) and a
  // margin of 19; 300 dpi gives 58, a gap of 7 or -4, and a margin of 29.
  const int size = dpi * 14 / 72;
  const int gap = variant == 1 ? -size / 12 : size / 8;
  const int margin = size / 2;
  int width = 2 * margin;
  for (const testkit::Glyph& g : glyphs) width += g.bitmap.width() + gap;
  const int height = 2 * size + 2 * margin;
  // An empty code list leaves width at 2 * margin and fails, and a width above 0xFFFF would not
  // fit EXS_IMAGE's 16-bit width.
  if (width <= 2 * margin || width > 0xFFFF) return false;
  std::vector<uint16_t> labels(static_cast<size_t>(width) * height, 0);
  int x = margin;
  const int baseline = margin + size * 3 / 2;
  // The box starts inverted so the first ink pixel sets it; a box[2] still at -1 afterwards means
  // no ink landed.
  int32_t box[4] = {width, height, -1, -1};
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const testkit::Glyph& g = glyphs[i];
    // The baseline wanders a little from character to character.
    const int y0 = baseline - g.top + (variant == 1 ? static_cast<int>(i % 3) - 1 : 0) * size / 20;
    // For variant 1, y0 moves by (i % 3 - 1) * size / 20, which at 300 dpi is -2, 0 and +2 pixels
    // in turn; ink pushed off the canvas is skipped.
    for (int yy = 0; yy < g.bitmap.height(); ++yy)
      for (int xx = 0; xx < g.bitmap.width(); ++xx) {
        if (!g.bitmap.get(xx, yy)) continue;
        const int px = x + xx, py = y0 + yy;
        if (px < 0 || py < 0 || px >= width || py >= height) continue;
        labels[static_cast<size_t>(py) * width + px] = 1;
        box[0] = std::min(box[0], px), box[1] = std::min(box[1], py);
        box[2] = std::max(box[2], px), box[3] = std::max(box[3], py);
      }
    x += g.bitmap.width() + gap;
  }
  if (box[2] < 0) return false;
  EXS_IMAGE image{labels.data(), static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                  static_cast<uint16_t>(dpi), static_cast<uint16_t>(dpi)};
  // Kf_norm turns the inked box into 512 bytes, which are read later as 64 × 64 pixels at 8 bytes
  // a row; 0 means success.
  return loosehand::Kf_norm(image, box, out) == 0;
}

bool word_raw_features(const uint8_t (&image)[512], std::vector<float>& out) {
  out.assign(kRaw, 0.0f);
  constexpr int kParts = 4, kRows = kRaw / kParts;
  // Four calls, each with identity rows for one quarter, copy raw features p * 98 to p * 98 + 97
  // into the same places of `out`; a cleared `out` marks a missing sample.
  for (int p = 0; p < kParts; ++p) {
    FTR_REQ f{};
    f.x = 0, f.y = 0, f.width = 64, f.height = 64;
    f.image = image;
    f.row_bytes = 8;
    f.request_word = 144;
    f.matrix = identity_rows(p * kRows, kRows).data();
    f.raw_dimension = kRaw;
    f.out_dimension = kRows;
    f.output = out.data() + static_cast<size_t>(p) * kRows;
    if (get_ftr_hkanji(&f) != 0) {
      out.clear();
      return false;
    }
  }
  return true;
}

BayesDictionary train_word_templates(const std::vector<dicw::WordEntry>& entries, int threads) {
  // There are six slots per entry: slot i is entry i / 6, font (i % 6) / 2 and variant i % 2, so
  // slot 13 is entry 2, font 0, variant 1 at 300 dpi.
  const size_t per_class = static_cast<size_t>(kTrainingFonts * kVariants);
  std::vector<std::vector<float>> raw(entries.size() * per_class);
  std::vector<std::thread> pool;
  const int n = std::max(1, threads);
  for (int t = 0; t < n; ++t)
    pool.emplace_back([&, t] {
      // Thread t takes slots t, t + n, t + 2n and so on, and each thread writes only raw[i], so no
      // lock is needed.
      for (size_t i = static_cast<size_t>(t); i < raw.size(); i += static_cast<size_t>(n)) {
        const size_t entry = i / per_class, k = i % per_class;
        const int font = static_cast<int>(k) / kVariants, variant = static_cast<int>(k) % kVariants;
        uint8_t image[512];
        if (!word_image(entries[entry].codes, font, variant == 0 ? 200 : 300, variant, image) ||
            !word_raw_features(image, raw[i]))
          raw[i].clear();
      }
    });
  for (std::thread& th : pool) th.join();
  size_t rows = 0;
  for (const auto& r : raw) rows += r.empty() ? 0 : 1;
  if (rows == 0) return {};
  Matrix x(rows, kRaw);
  std::vector<int> label;
  size_t at = 0;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i].empty()) continue;
    for (int c = 0; c < kRaw; ++c) x.at(at, static_cast<size_t>(c)) = raw[i][static_cast<size_t>(c)];
    // Labels are entry indices, so class numbers follow the entry list even when an entry lost
    // some drawings.
    label.push_back(static_cast<int>(i / per_class));
    ++at;
  }
  BayesSettings bs;
  bs.method = Projection::Pca;
  bs.d = kDimension;
  bs.kmax = kEigenvectors;
  const int classes = static_cast<int>(entries.size());
  const Matrix axes = projection_rows(x, label, classes, bs);
  BayesDictionary d = train_bayes(x, label, classes, kRaw, axes, bs);
  // k falls back to kEigenvectors when training left it 0, and it is capped at 4.
  d.params.k = std::min<uint16_t>(d.params.k == 0 ? kEigenvectors : d.params.k, kEigenvectors);
  return d;
}

WordHeldOut held_out_words(const DIC_LIST& context, size_t step, bool training) {
  WordHeldOut out;
  const glyphcore::DicMemberRow* row = glyphcore::dic_find_member("LEXDICF2.dic");
  // A step of 0 returns empty results rather than looping forever.
  if (context.f1 == nullptr || context.f2 == nullptr || context.f3 == nullptr || row == nullptr || step == 0)
    return out;
  // The list read in place, to its terminator row or the member's end.
  const size_t bytes = context.map[row->slot].size - glyphcore::kDicHeaderSize;
  std::vector<const CMP_CODETBL*> all;
  std::vector<std::vector<uint16_t>> codes;
  using glyphcore::kWordRow, glyphcore::kWordRowChars, glyphcore::kWordRowMostChars;
  // Rows of kWordRow bytes are taken until one starts with a zero 32-bit word or the member ends;
  // each row's codes run to kWordRowMostChars or to a 0 code.
  for (size_t at = 0; at + kWordRow <= bytes && plat::get_le32(context.f2 + at) != 0;
       at += kWordRow) {
    all.push_back(reinterpret_cast<const CMP_CODETBL*>(context.f2 + at));
    std::vector<uint16_t> c;
    for (size_t k = 0;
         k < kWordRowMostChars && plat::get_le16(context.f2 + at + kWordRowChars + 2 * k) != 0; ++k)
      c.push_back(plat::get_le16(context.f2 + at + kWordRowChars + 2 * k));
    codes.push_back(std::move(c));
  }
  const size_t entries = all.size();
  all.push_back(nullptr);
  const HKANJI_DIC_HOLDER holder{context.f1, context.f3, reinterpret_cast<const CMP_CODETBL*>(context.f2)};
  const uint8_t* f1 = context.f1;
  // The set's own projection table is at the offset the member header gives; its dimension d is
  // written into a kDimension-float buffer, so d must be at most 120.
  const float* projection = reinterpret_cast<const float*>(f1 + plat::get_le32(f1 + glyphcore::kDicHeadTable));
  const uint16_t d = plat::get_le16(f1 + glyphcore::kDicHeadDimension);
  for (size_t i = 0; i < entries; i += step) {
    uint8_t image[512];
    // Training mode uses font 0 at 240 dpi, a resolution the templates never saw; held-out mode
    // uses font 3 at 200 dpi for even i and 300 dpi for odd i. With step 3, entries 0, 3 and 6 get
    // variants 0, 1 and 0.
    const bool drawn = training ? word_image(codes[i], 0, 240, static_cast<int>(i / step) % kVariants, image)
                                : word_image(codes[i], kHeldOutFont, i % 2 == 0 ? 200 : 300,
                                             static_cast<int>(i / step) % kVariants, image);
    if (!drawn) continue;
    float features[kDimension] = {};
    FTR_REQ f{};
    f.x = 0, f.y = 0, f.width = 64, f.height = 64;
    f.image = image;
    f.row_bytes = 8;
    f.request_word = 144;
    f.matrix = projection;
    f.raw_dimension = kRaw;
    f.out_dimension = d;
    f.output = features;
    // The sample is counted before extraction, so a failed extraction still counts with no result,
    // while a word that fails to draw is not counted at all.
    ++out.samples;
    if (get_ftr_hkanji(&f) != 0) continue;
    CCB_CAND results[11] = {};
    const uint32_t n = Vesk_MjRcg_HFreeKanji_Compare(features, all.data(), &holder, 10, results);
    for (uint32_t k = 0; k < n && k < 10; ++k)
      if (results[k].row == i) {
        out.top10 += 1;
        out.correct += k == 0 ? 1 : 0;
      }
    if (n > 0 && results[0].row == i) {
      out.right.push_back(results[0].distance);
      out.lead.push_back(n > 1 ? results[1].distance - results[0].distance : 0.0f);
    } else if (n > 0) {
      out.wrong.push_back(results[0].distance);
    }
  }
  return out;
}

}  // namespace dicbuild
