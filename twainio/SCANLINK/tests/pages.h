// Rendered pages for the scanner's tests: testkit's A4 form at 200 dpi with
// lines of Japanese text, as a scanner delivers it (turned by a given angle,
// white around the sheet).
#pragma once
#include <map>

#include "testkit/bitdraw.h"
#include "testkit/formgen.h"
#include "testkit/scangen.h"

namespace twtest {

inline testkit::Bitmap rendered_form_page(double angle_deg = 0, int dpi = 200) {
  // Rendering costs; the tests ask for the same few pages again and again.
  static std::map<std::pair<double, int>, testkit::Bitmap> cache;
  const auto key = std::make_pair(angle_deg, dpi);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  testkit::FormCanvas form = testkit::a4_form(dpi);
  const char32_t* lines[] = {U"ご記入いただいた内容は、お申込みの確認にのみ使用します。",
                             U"読取りの終了後、用紙はお客様にお返しいたします。",
                             U"株式会社コルヴァント　読取センター　東京都千代田区"};
  for (int i = 0; i < 3; ++i) form.caption(20, 262 + 8.0 * i, lines[i], 11);
  testkit::ScanPlan plan;
  plan.dpi_x = plan.dpi_y = dpi;
  plan.angle_deg = angle_deg;
  plan.backing = false;
  testkit::set_content(plan, form.bits(), form.stride(), form.width(), form.height(), dpi);
  const testkit::Scan scan = testkit::render_scan(plan);
  testkit::Bitmap page =
      testkit::Bitmap::from_byte_order(scan.bytes.bits.data(), scan.bytes.stride, scan.bytes.width, scan.bytes.height);
  cache.emplace(key, page);
  return page;
}

}  // namespace twtest
