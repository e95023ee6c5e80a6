// Dropout fixtures: a form with printed guides in its reading fields, made
// into a dictionary once per resolution, its filled page, and the test's own
// ground truth on the page: the form alone, the fill-ins alone and the
// reading fields, each rendered without noise through the scan plan of the
// filled page.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pagematch/reform/mkstage.h"
#include "pagematch/tests/matchfixture.h"
#include "testkit/formgen.h"
#include "testkit/scangen.h"

namespace pmtest {

// The application form with its guides.
inline const testkit::AppForm& guided_form(int dpi) {
  if (dpi == 400) {
    static const testkit::AppForm f = testkit::application_form(400, true);
    return f;
  }
  static const testkit::AppForm f = testkit::application_form(200, true);
  return f;
}

// A form's dictionary blob (empty when making fails).
inline std::vector<uint8_t> blob_of(const testkit::FormCanvas& c, const std::vector<testkit::FormField>& fields) {
  MadeDict d(c, fields);
  std::vector<uint8_t> out;
  if (TRW_FAILED(d.make_features()) || TRW_FAILED(d.make_dict()) || d.blob.p == nullptr) return out;
  const auto* b = static_cast<const uint8_t*>(d.blob.p);
  out.assign(b, b + d.blob_size());
  return out;
}

inline const std::vector<uint8_t>& guided_blob(int dpi) {
  if (dpi == 400) {
    static const std::vector<uint8_t> b = blob_of(guided_form(400).canvas, guided_form(400).fields);
    return b;
  }
  static const std::vector<uint8_t> b = blob_of(guided_form(200).canvas, guided_form(200).fields);
  return b;
}

// What a form and its fill-ins give on one scan.
struct Truth {
  testkit::Bitmap form, fill, fields;
};

// A blank canvas of the form's size.
inline testkit::FormCanvas blank_like(const testkit::FormCanvas& c) {
  return testkit::FormCanvas(c.width() * 25.4 / c.dpi(), c.height() * 25.4 / c.dpi(), c.dpi());
}

// The fill-ins of `form` from `seed` without the form under them.
inline testkit::FormCanvas fill_alone(const testkit::AppForm& form, uint32_t seed) {
  testkit::AppForm bare{blank_like(form.canvas), form.fields, form.marks};
  return testkit::fill_application_form(bare, seed);
}

// The reading fields as filled rectangles.
inline testkit::FormCanvas reading_fields(const testkit::FormCanvas& like, const std::vector<testkit::FormField>& fields) {
  testkit::FormCanvas c = blank_like(like);
  for (const testkit::FormField& f : fields)
    if (trw::is_reading_field(static_cast<uint8_t>(f.kind))) c.fill(f.box.x1, f.box.y1, f.box.x2, f.box.y2);
  return c;
}

inline testkit::Bitmap page_bitmap(const testkit::Scan& s) {
  return testkit::Bitmap::from_byte_order(s.bytes.bits.data(), s.bytes.stride, s.bytes.width, s.bytes.height);
}

// The three masks through the plan of case `k`, without noise.
inline Truth truth_of(const testkit::FormCanvas& form, const testkit::FormCanvas& fill,
                      const testkit::FormCanvas& fields, ScanCase k) {
  k.noise = 0;
  return Truth{page_bitmap(scan_of(form, k)), page_bitmap(scan_of(fill, k)), page_bitmap(scan_of(fields, k))};
}

// Chamfer (3-4) distance to the nearest black pixel, in thirds of a pixel.
inline std::vector<int32_t> distance_thirds(const testkit::Bitmap& b) {
  const int w = b.width(), h = b.height();
  constexpr int32_t kFar = 1 << 28;
  std::vector<int32_t> d(static_cast<size_t>(w) * h, kFar);
  auto at = [&](int x, int y) -> int32_t& { return d[static_cast<size_t>(y) * w + x]; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (b.get(x, y)) {
        at(x, y) = 0;
        continue;
      }
      int32_t v = at(x, y);
      if (x > 0) v = std::min(v, at(x - 1, y) + 3);
      if (y > 0) {
        v = std::min(v, at(x, y - 1) + 3);
        if (x > 0) v = std::min(v, at(x - 1, y - 1) + 4);
        if (x + 1 < w) v = std::min(v, at(x + 1, y - 1) + 4);
      }
      at(x, y) = v;
    }
  for (int y = h - 1; y >= 0; --y)
    for (int x = w - 1; x >= 0; --x) {
      int32_t v = at(x, y);
      if (x + 1 < w) v = std::min(v, at(x + 1, y) + 3);
      if (y + 1 < h) {
        v = std::min(v, at(x, y + 1) + 3);
        if (x + 1 < w) v = std::min(v, at(x + 1, y + 1) + 4);
        if (x > 0) v = std::min(v, at(x - 1, y + 1) + 4);
      }
      at(x, y) = v;
    }
  return d;
}

inline testkit::Bitmap image_bitmap(const TRW_IMAGE& img) {
  return testkit::Bitmap::from_byte_order(img.bits, static_cast<size_t>(img.bytes), img.width, img.height);
}

}  // namespace pmtest
