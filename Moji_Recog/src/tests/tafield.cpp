// Printed ANK field records for the tests.
#include "tafield.h"

#include <cstring>
#include <map>

#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "tools/dicbuild/train/patterns.h"

namespace gctest {

std::unique_ptr<TaField> make_ta_field(const testkit::Bitmap& image, int x_start, int x_end, int centre_row,
                                       const std::vector<int16_t>& skew, int positions,
                                       const std::vector<uint8_t>& dictionary, const TaCase& c, int dpi) {
  auto t = std::make_unique<TaField>();
  // Rows are padded to whole 32-bit words. An image 100 pixels wide gives (100 + 31) / 32 × 4 = 16
  // bytes a row.
  t->packed = image.to_word_order(static_cast<size_t>((image.width() + 31) / 32 * 4));
  IMGDESC& d = t->desc;
  d.x_resolution = d.y_resolution = static_cast<uint16_t>(dpi);
  d.width = static_cast<uint16_t>(image.width());
  d.height = static_cast<uint16_t>(image.height());
  d.row_bytes = static_cast<uint16_t>(t->packed.stride);
  d.bits = reinterpret_cast<uint16_t*>(t->packed.bits.data());
  d.skew = 8192;
  FLDFMT& f = t->field;
  f.field_no = 7;
  f.kind = 0x60;
  f.positions = static_cast<uint16_t>(positions);
  f.outputs = static_cast<uint16_t>(positions);
  f.category = c.category;
  f.cut_flags = static_cast<uint16_t>(c.spacing | c.justification);
  f.strictness = c.strictness;
  f.image = &d;
  // The CCB array holds four more entries than the field has positions. The category override
  // below reaches every one of them.
  t->total = positions + 4;
  t->ccbs = std::make_unique<CCB[]>(static_cast<size_t>(t->total));
  uint16_t extra = 0;
  setup_ccb(t->ccbs.get(), &f, c.dic, 0, &extra);
  if (c.ccb_category != 0)
    for (int i = 0; i < t->total; ++i) t->ccbs[static_cast<size_t>(i)].category = c.ccb_category;
  t->skew = skew;

  // The context as the printed control fills it: the cutter values of its
  // parameter table at the page's resolution, the pattern-set mask by the
  // spacing, the printed code-to-kind table with the space in every kind.
  std::vector<uint8_t> rows(glyphcore::fld_tank_paratbl_data.begin(), glyphcore::fld_tank_paratbl_data.end());
  // The table is adjusted for the resolution in a local copy, so the shared data stays as it was
  // for the next field.
  init_paratbl(rows.data(), static_cast<uint32_t>(rows.size()), d.x_resolution, d.y_resolution);
  glyphcore::TYPEANKS_CTX& x = t->ctx;
  x.image = &d;
  x.ccbs = t->ccbs.get();
  x.count = static_cast<uint16_t>(positions);
  x.x_start = x_start;
  x.x_end = x_end;
  x.centre_row = centre_row;
  x.skew = t->skew.empty() ? nullptr : t->skew.data();
  x.skew_entries = static_cast<uint32_t>(t->skew.size());
  // Table rows are 24 bytes, so these little-endian words sit at bytes 66 and 42.
  x.pitch_scale = glyphcore::le16(rows.data() + 2 * 24 + 18);
  x.nominal_pitch = glyphcore::le16(rows.data() + 1 * 24 + 18);
  const uint16_t font = glyphcore::printed_font_selector(f.cut_flags);
  if (!dictionary.empty()) {
    x.dictionary = dictionary.data();
    x.dictionary_size = static_cast<uint32_t>(dictionary.size());
  }
  // The mask follows the font selector: 0 gives 1 and 0x1C gives 0. Any other selector takes the
  // word at byte 18 of the first row. When that word is zero it falls back to bytes 9 and 10 of
  // the code table, high byte first. When bit 0 is set and a dictionary was given, the
  // dictionary's pattern-class word is used instead.
  if (font == 0) x.set_mask = 1;
  else if (font == 0x1C) x.set_mask = 0;
  else {
    const uint8_t* table = glyphcore::moji_code_table(c.dic);
    uint16_t mask = glyphcore::le16(rows.data() + 18);
    if (mask == 0) mask = static_cast<uint16_t>(table[9] << 8 | table[10]);
    if ((mask & 1) && x.dictionary != nullptr) mask = glyphcore::le16(x.dictionary + glyphcore::kPatternClassWord);
    x.set_mask = mask;
  }
  // The kind table is copied so that category_table points at storage owned with the other
  // records.
  std::memcpy(t->categories, moji_kind_table(0x60, c.dic), 256);
  x.category_table = t->categories;
  return t;
}

namespace {
std::vector<uint8_t> make_payload(const dicbuild::PatternSpec& spec) {
  return dicw::pattern_dictionary_bytes(dicbuild::make_patterns(spec));
}
}  // namespace

// Each resolution's payload is built on its first request and kept in a static map. Map nodes do
// not move, so the returned reference stays valid.
const std::vector<uint8_t>& tb_payload(int dpi) {
  static std::map<int, std::vector<uint8_t>> cache;
  auto& p = cache[dpi];
  if (p.empty()) p = make_payload(dicbuild::tb_spec(dpi));
  return p;
}

const std::vector<uint8_t>& tm_payload(int dpi) {
  static std::map<int, std::vector<uint8_t>> cache;
  auto& p = cache[dpi];
  if (p.empty()) p = make_payload(dicbuild::tm_spec(dpi));
  return p;
}

testkit::PrintStyle tb_style(int dpi) {
  testkit::PrintStyle s;
  s.ank = testkit::Font::OcrB;
  s.kana = testkit::Font::IpaGothic;
  s.points = dicbuild::pattern_points(s.ank, dpi);
  s.kana_points = dicbuild::pattern_points(s.kana, dpi);
  s.dpi = dpi;
  return s;
}

// Only the ANK font and its size change; the kana font and size stay as in the TB style.
testkit::PrintStyle tm_style(int dpi) {
  testkit::PrintStyle s = tb_style(dpi);
  s.ank = testkit::Font::DejaVuSansMono;
  s.points = dicbuild::pattern_points(s.ank, dpi);
  return s;
}

}  // namespace gctest
