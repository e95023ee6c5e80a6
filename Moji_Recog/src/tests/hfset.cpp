// Records for the handwritten cutter built from generated fields.
#include "hfset.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#ifndef HFLD_PNG_DIR
// PNG output directory, which the build can set; png_path creates it when a name is asked for.
#define HFLD_PNG_DIR "hfld_png"
#endif

namespace gctest {

// Errors from creating the directory go into ec rather than throwing, and the path is returned
// either way.
std::string png_path(const std::string& name) {
  std::error_code ec;
  std::filesystem::create_directories(HFLD_PNG_DIR, ec);
  return std::string(HFLD_PNG_DIR) + "/" + name;
}

// Fills the CCB array through setup_ccb and aborts the process unless exactly field.positions CCBs
// were built with no extra positions. make_setup allocates exactly that many, so the array ends
// its allocation.
uint32_t build_ccbs(CCB* ccbs, FLDFMT& field) {
  // Printed ANK reaches this cutter only when the field says so; setup_ccb
  // then gives it no extra positions.
  if ((field.kind & 0xFC) == 0x60) field.cut_flags |= kCutByHandCutter;
  // Starting at 0xFFFF, a setup_ccb that never writes extra fails the check below instead of
  // passing on a zero start.
  uint16_t extra = 0xFFFF;
  const uint32_t built = setup_ccb(ccbs, &field, nullptr, 0, &extra);
  if (built != field.positions || extra != 0) std::abort();  // the array holds the positions only
  return built;
}

// Links the request to this object's geometry and image just before hf_main, and returns hf_main's
// code unchanged.
uint32_t HfSetup::run() {
  request.geometry = &geom;
  request.image = &image;
  return hf_main(&request, &result, &desc);
}

std::vector<testkit::InkBox> HfSetup::boxes() const {
  std::vector<testkit::InkBox> out;
  for (int i = 0; i < count; ++i) {
    const CCB& c = ccbs[i];
    // Blank, nominal and zero-width CCBs are skipped, so list indexes can differ from CCB indexes:
    // if CCB 1 is blank, boxes()[1] is CCB 2's box.
    if ((c.image_state & (kPosBlank | kPosNominal)) != 0 || c.ink[2] == 0) continue;
    out.push_back(testkit::InkBox{c.ink[0], c.ink[1], c.ink[2], c.ink[3]});
  }
  return out;
}

void HfSetup::write_png(const std::string& name) const {
  testkit::Bitmap b = testkit::Bitmap::from_word_order(packed.bits.data(), packed.stride, packed.width, packed.height);
  // Boxes drawn one pixel outside, dotted, so the ink stays visible.
  for (const testkit::InkBox& r : boxes()) {
    // The frame lies one pixel outside the box: a box at x 10 with width 5 covers 10 to 14, so the
    // frame columns are 9 and 15.
    const int x0 = r.x - 1, y0 = r.y - 1, x1 = r.x + r.width, y1 = r.y + r.height;
    // A step of 2 makes the frame dotted; the in() checks drop frame pixels that fall off the
    // image.
    for (int x = x0; x <= x1; x += 2) {
      if (b.in(x, y0)) b.set(x, y0);
      if (b.in(x, y1)) b.set(x, y1);
    }
    for (int y = y0; y <= y1; y += 2) {
      if (b.in(x0, y)) b.set(x0, y);
      if (b.in(x1, y)) b.set(x1, y);
    }
  }
  b.write_png(png_path(name + ".png"));
}

std::unique_ptr<HfSetup> make_setup(const testkit::Bitmap& img, int x, int centre, int width, int height,
                                    int positions, const HfCase& c, int dpi) {
  auto s = std::make_unique<HfSetup>();
  // The setup owns the packed image, and desc.bits and image.bits point into it, so the setup must
  // outlive every run.
  s->packed = img.to_word_order();
  s->image_width = img.width();
  s->count = positions;
  s->desc.x_resolution = static_cast<uint16_t>(dpi);
  s->desc.y_resolution = static_cast<uint16_t>(dpi);
  s->desc.width = static_cast<uint16_t>(img.width());
  s->desc.height = static_cast<uint16_t>(img.height());
  s->desc.row_bytes = static_cast<uint16_t>(s->packed.stride);
  s->desc.bits = reinterpret_cast<uint16_t*>(s->packed.bits.data());
  s->field.kind = static_cast<uint8_t>(c.kind);
  s->field.positions = static_cast<uint16_t>(positions);
  s->field.outputs = static_cast<uint16_t>(positions);
  s->field.category = c.categories;
  s->field.image = &s->desc;
  s->ccbs = std::make_unique<CCB[]>(static_cast<size_t>(positions));
  build_ccbs(s->ccbs.get(), s->field);
  // One skew entry per 16-bit word of a row: stride bytes divided by 2, each word holding 16
  // pixels. Entries stay zero for a plain bitmap.
  s->skew.assign(s->packed.stride / 2, 0);
  s->geom.x = static_cast<int16_t>(x);
  s->geom.centre = static_cast<int16_t>(centre);
  s->geom.width = static_cast<uint16_t>(width);
  s->geom.height = static_cast<uint16_t>(height);
  s->geom.image_height = static_cast<uint16_t>(img.height());
  s->geom.count = static_cast<uint16_t>(positions);
  s->geom.left_limit = 0;
  s->geom.right_limit = static_cast<int16_t>(img.width() - 1);
  s->geom.skew = s->skew.data();
  s->geom.image_left = 0;
  s->geom.image_right = static_cast<int16_t>(img.width() - 1);
  s->image.ccbs = s->ccbs.get();
  s->image.bits = s->desc.bits;
  s->image.row_bytes = static_cast<uint16_t>(s->packed.stride);
  s->image.categories = c.categories;
  s->request.flags = c.flags;
  s->request.search_mode = c.search_mode;
  s->request.max_shift = c.max_shift;
  s->request.mode = static_cast<uint16_t>(0x0001 | (c.free_mode ? kHfModeFree : 0) | c.extra_mode);
  // Kanji kinds replace the mode outright, with 0x02, or 0x12 in free mode, dropping bit 0 and
  // extra_mode. Printed ANK kinds take 0x04 or 0x14 and keep extra_mode.
  if ((c.kind & 0xFC) == 0x90) s->request.mode = static_cast<uint16_t>(c.free_mode ? 0x12 : 0x02);
  if ((c.kind & 0xFC) == 0x60) s->request.mode = static_cast<uint16_t>((c.free_mode ? 0x14 : 0x04) | c.extra_mode);
  return s;
}

std::unique_ptr<HfSetup> make_setup(const testkit::HandField& f, int positions, const HfCase& c, int dpi) {
  auto s = make_setup(f.image, f.x, f.centre, f.width, f.height, positions, c, dpi);
  // Copies the generated field's skew, stopping at the shorter of the two arrays.
  for (size_t i = 0; i < s->skew.size() && i < f.skew.size(); ++i) s->skew[i] = f.skew[i];
  // The driver gives the centre where the line starts: the skew there.
  s->geom.centre = static_cast<int16_t>(f.centre + s->skew[static_cast<size_t>(f.x / 16)]);
  return s;
}

}  // namespace gctest
