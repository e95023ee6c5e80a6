// Dropout fixtures: a form with printed guides in its reading fields, made
// into a dictionary once per resolution, its filled page, and the test's own
// ground truth on the page: the form alone, the fill-ins alone and the
// reading fields, each rendered without noise through the scan plan of the
// filled page.
#pragma once
#include <algorithm>
#include <cmath>
#include <utility>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pagematch/reform/mkstage.h"
#include "pagematch/tests/matchfixture.h"
#include "testkit/formgen.h"
#include "testkit/scangen.h"

namespace pmtest {

// The forms of the dropout tests: the application form with its guides,
// and the text form with its guide characters.
enum class DropForm { application, text };

inline const testkit::AppForm& drop_form(DropForm kind, int dpi) {
  static const testkit::AppForm app200 = testkit::application_form(200, true);
  static const testkit::AppForm app400 = testkit::application_form(400, true);
  static const testkit::AppForm text200 = testkit::text_form(200);
  static const testkit::AppForm text400 = testkit::text_form(400);
  if (kind == DropForm::text) return dpi == 400 ? text400 : text200;
  return dpi == 400 ? app400 : app200;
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

// The blob of a dropout form, made once.
inline const std::vector<uint8_t>& drop_blob(DropForm kind, int dpi) {
  static std::vector<std::pair<int, std::vector<uint8_t>>> made;
  const int key = static_cast<int>(kind) * 1000 + dpi;
  for (const auto& m : made)
    if (m.first == key) return m.second;
  const testkit::AppForm& f = drop_form(kind, dpi);
  made.emplace_back(key, blob_of(f.canvas, f.fields));
  return made.back().second;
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

// Straight strokes of the fill-ins across the rule lines inside reading
// fields, as end points: across the sides of the member number's boxes at
// slants up to 30 degrees, and down through the remarks' dashed line. (The
// name's dotted guide is printing, not a rule line: the half-resolution pass
// takes it with the ink it touches.)
inline std::vector<testkit::FormBox> field_strokes(const testkit::FormCanvas& c) {
  std::vector<testkit::FormBox> out;
  const double rise[] = {0, 1.5, -1.5, 3, -3, 0.8, -0.8, 2.2, -2.2, 0, 3.4};
  for (int k = 0; k < 11; ++k)
    out.push_back({c.px(50.5 + 9 * k), c.px(93.5 - rise[k] / 2), c.px(55.5 + 9 * k), c.px(93.5 + rise[k] / 2)});
  for (int k = 0; k < 6; ++k) {
    const double x = 110 + 14 * k, lean = (k % 3 - 1) * 1.5;
    out.push_back({c.px(x - lean), c.px(190), c.px(x + lean), c.px(196)});
  }
  return out;
}
inline testkit::FormCanvas with_field_strokes(testkit::FormCanvas c) {
  for (const testkit::FormBox& k : field_strokes(c)) c.stroke(k.x1, k.y1, k.x2, k.y2, testkit::fill_stroke_px(c.dpi()));
  return c;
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

// An 8-connected piece of a bitmap: its pixels and their box.
struct Piece {
  std::vector<std::pair<int, int>> px;
  testkit::FormBox box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  std::vector<uint8_t> inside;  // over the box
  bool contains(int x, int y) const {
    if (x < box.x1 || y < box.y1 || x > box.x2 || y > box.y2) return false;
    return inside[static_cast<size_t>(y - box.y1) * (box.x2 - box.x1 + 1) + (x - box.x1)] != 0;
  }
};

// The 8-connected pieces of `ink` that overlap or touch a pixel of `lines`
// lying in `where` (an empty `where`: anywhere).
inline std::vector<Piece> pieces_on_lines(const testkit::Bitmap& ink, const testkit::Bitmap& lines,
                                          const testkit::Bitmap& where) {
  const int w = ink.width(), h = ink.height();
  std::vector<uint8_t> seen(static_cast<size_t>(w) * h, 0);
  std::vector<Piece> out;
  std::vector<std::pair<int, int>> todo;
  auto line_at = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < w && y < h && lines.get(x, y) && (where.width() == 0 || where.get(x, y));
  };
  for (int sy = 0; sy < h; ++sy)
    for (int sx = 0; sx < w; ++sx) {
      if (!ink.get(sx, sy) || seen[static_cast<size_t>(sy) * w + sx]) continue;
      Piece p;
      bool meets = false;
      todo.assign(1, {sx, sy});
      seen[static_cast<size_t>(sy) * w + sx] = 1;
      while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        p.px.push_back({x, y});
        p.box = testkit::FormBox{std::min(p.box.x1, x), std::min(p.box.y1, y), std::max(p.box.x2, x), std::max(p.box.y2, y)};
        for (int v = -1; v <= 1; ++v)
          for (int u = -1; u <= 1; ++u) {
            const int nx = x + u, ny = y + v;
            meets = meets || line_at(nx, ny);
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || !ink.get(nx, ny)) continue;
            uint8_t& f = seen[static_cast<size_t>(ny) * w + nx];
            if (f) continue;
            f = 1;
            todo.push_back({nx, ny});
          }
      }
      if (!meets || p.px.size() < 4) continue;
      const int bw = p.box.x2 - p.box.x1 + 1;
      p.inside.assign(static_cast<size_t>(bw) * (p.box.y2 - p.box.y1 + 1), 0);
      for (const auto& [x, y] : p.px) p.inside[static_cast<size_t>(y - p.box.y1) * bw + (x - p.box.x1)] = 1;
      out.push_back(std::move(p));
    }
  return out;
}

// Whether what is left of the piece in `img` lies in one 8-connected
// component of `img`, looked for within the piece's box grown by `margin`.
// False when nothing is left.
inline bool piece_in_one_component(const testkit::Bitmap& img, const Piece& k, int margin) {
  const int x0 = std::max(0, k.box.x1 - margin), y0 = std::max(0, k.box.y1 - margin);
  const int x1 = std::min(img.width() - 1, k.box.x2 + margin), y1 = std::min(img.height() - 1, k.box.y2 + margin);
  const int w = x1 - x0 + 1;
  std::vector<uint8_t> seen(static_cast<size_t>(w) * (y1 - y0 + 1), 0);
  std::vector<std::pair<int, int>> todo;
  int left = 0;
  for (const auto& [x, y] : k.px)
    if (img.get(x, y)) {
      if (todo.empty()) {
        todo.push_back({x, y});
        seen[static_cast<size_t>(y - y0) * w + (x - x0)] = 1;
      }
      ++left;
    }
  if (left == 0) return false;
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    if (k.contains(x, y)) --left;
    for (int v = -1; v <= 1; ++v)
      for (int u = -1; u <= 1; ++u) {
        const int nx = x + u, ny = y + v;
        if (nx < x0 || ny < y0 || nx > x1 || ny > y1 || !img.get(nx, ny)) continue;
        uint8_t& f = seen[static_cast<size_t>(ny - y0) * w + (nx - x0)];
        if (f) continue;
        f = 1;
        todo.push_back({nx, ny});
      }
  }
  return left == 0;
}

}  // namespace pmtest
