// Raw feature vectors through the library's own cut and extractors.
#include "tools/dicbuild/train/features.h"

#include <array>
#include <cstring>
#include <memory>

#include "Moji_Recog/src/classify.h"
#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/tagen/tagen.h"
#include "testkit/fielddraw.h"

namespace dicbuild {
namespace {

// Identity rows [first, first + count) of a raw dimension, as the
// extractor's projection matrix.
const std::vector<float>& identity_rows(int raw, int first, int count) {
  static thread_local std::vector<float> m;
  static thread_local int key[3] = {-1, -1, -1};
  if (key[0] != raw || key[1] != first || key[2] != count) {
    m.assign(static_cast<size_t>(raw) * count, 0.0f);
    for (int i = 0; i < count; ++i) m[static_cast<size_t>(i) * raw + first + i] = 1.0f;
    key[0] = raw, key[1] = first, key[2] = count;
  }
  return m;
}

}  // namespace

uint32_t kind_of(SampleKind kind) {
  switch (kind) {
    case SampleKind::kPrintedAnk: return 0x60;
    case SampleKind::kHandwrittenAnk: return 0xA0;
    default: return 0x90;
  }
}

int raw_dimension(SampleKind kind) {
  switch (kind) {
    case SampleKind::kPrintedAnk: return 224;
    case SampleKind::kHandwrittenAnk: return 176;
    default: return 392;
  }
}

FieldImage field_image(const Sample& s) {
  FieldImage f;
  const testkit::InkBox box = testkit::ink_box(s.image);
  if (box.width == 0) return f;
  // The character alone in a field with a margin, as segmentation leaves
  // it; the left margin is wider so rows start off a word boundary.
  const int margin = 6;
  testkit::Bitmap field(box.width + 2 * margin + 3, box.height + 2 * margin);
  for (int y = 0; y < box.height; ++y)
    for (int x = 0; x < box.width; ++x)
      if (s.image.get(box.x + x, box.y + y)) field.set(x + margin + 3, y + margin);
  f.packed = field.to_word_order();
  f.x = margin + 3;
  f.y = margin;
  f.width = box.width;
  f.height = box.height;
  return f;
}

bool sample_field(const Sample& s, uint16_t category, DIC_LIST* context, SampleField& out) {
  out.picture = field_image(s);
  const FieldImage& f = out.picture;
  if (f.width == 0) return false;
  const uint32_t kind = kind_of(s.kind);
  out.field = FLDFMT{};
  out.field.field_no = 1;
  out.field.kind = static_cast<uint8_t>(kind);
  out.field.positions = 1;
  // Kanji fields without a category read every class of the whole-table
  // comparison (class-row bit 0x8000); a zero mask would finish the
  // character as empty.
  out.field.category = kind == 0x90 && category == 0 ? 0x8000 : category;
  out.field.strictness = 5;
  // Printed ANK is classified by dictionary features in the font of the
  // printed-ANK dictionaries (font bits 0x1C of the cutting flags).
  if (kind == 0x60) out.field.cut_flags = 0x001C;
  out.ccbs = std::make_unique<std::array<CCB, 5>>();
  std::memset(out.ccbs->data(), 0, sizeof(CCB) * 5);
  if (setup_ccb(out.ccbs->data(), &out.field, context, 1, nullptr) != 1) return false;
  CCB& c = out.ccb();
  c.ink[0] = static_cast<uint16_t>(f.x);
  c.ink[1] = static_cast<uint16_t>(f.y);
  c.ink[2] = static_cast<uint16_t>(f.width);
  c.ink[3] = static_cast<uint16_t>(f.height);
  out.image = IMGDESC{};
  out.image.bits = reinterpret_cast<uint16_t*>(const_cast<uint8_t*>(f.packed.bits.data()));
  out.image.row_bytes = static_cast<uint16_t>(f.packed.stride);
  out.image.width = static_cast<uint16_t>(f.packed.width);
  out.image.height = static_cast<uint16_t>(f.packed.height);
  return true;
}

bool raw_features(const Sample& s, std::vector<float>& out, bool normalised) {
  out.clear();
  SampleField sf;
  if (!sample_field(s, kind_of(s.kind) == 0x90 ? 0 : 0x1F, nullptr, sf)) return false;
  const uint32_t kind = kind_of(s.kind);
  CCB& c = sf.ccb();
  // Without a context setup_ccb cannot tell that the kind classifies by
  // dictionary features; the set will say so, so the cut is made as then.
  c.mode |= glyphcore::kModeDictionary;
  // The form classification will choose: printed ANK by its size, kanji
  // normalised, handwritten ANK as its class records will say.
  int form = kind == 0x60 ? glyphcore::tagen_img_mode(&c) : 4;
  if (kind == 0xA0 && !normalised) form = 2;
  if (form == 0) form = 2;
  if (glyphcore::tagen_img_cut(&c, form, &sf.image) != 0 || (c.image_state & 0x0001) != 0) return false;
  FTR_REQ r{};
  r.x = c.norm_box[0];
  r.y = c.norm_box[1];
  r.width = c.norm_box[2];
  r.height = c.norm_box[3];
  r.image = c.image;
  r.row_bytes = c.image_row_bytes;
  if (kind == 0x60) {
    uint8_t bytes[224];
    r.output = bytes;
    if (get_ftr_tanks(&r) != 0) return false;
    out.assign(bytes, bytes + 224);
    return true;
  }
  const int raw = raw_dimension(s.kind);
  const int parts = kind == 0xA0 ? 2 : 4;
  const int rows = raw / parts;
  out.resize(static_cast<size_t>(raw));
  for (int p = 0; p < parts; ++p) {
    r.raw_dimension = static_cast<uint16_t>(raw);
    r.out_dimension = static_cast<uint16_t>(rows);
    r.matrix = identity_rows(raw, p * rows, rows).data();
    r.output = out.data() + static_cast<size_t>(p) * rows;
    const int rc = kind == 0xA0 ? get_ftr_hanks(&r) : get_ftr_hkanji(&r);
    if (rc != 0) {
      out.clear();
      return false;
    }
  }
  return true;
}

}  // namespace dicbuild
