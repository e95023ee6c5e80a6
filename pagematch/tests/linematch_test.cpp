// Line matching on scans of the filled application form: pairs against the
// scan generator's exact transform.
#include <gtest/gtest.h>

#include <cstdio>

#include "pagematch/tests/linefixture.h"
#include "testkit/sandbox.h"

namespace {

using namespace pmtest;

TEST(LineMatchScan, Explore) {
  testkit::Sandbox box;
  LineDict d;
  make_dict(app_form_200().canvas, &d);
  ASSERT_EQ(d.status, 0u);
  std::printf("lines %d labels %d\n", d.ld.line_count, d.ld.label_count);
  const ScanCase cases[] = {
      {"plain", 0, 0, 0, 1, 1, 0},       {"shift", 4, -3, 0, 1, 1, 0},          {"skew", 0, 0, 1.0, 1, 1, 0},
      {"skewshift", -5, 5, -1.5, 1, 1, 0}, {"mag", 0, 0, 0, 1.03, 0.98, 0},     {"magskew", 0, 0, 0.5, 0.97, 0.97, 0},
  };
  for (const ScanCase& k : cases) {
    for (double noise : {0.0, 0.001}) {
      ScanCase c = k;
      c.noise = noise;
      testkit::Scan s = scan_of(filled_200(), c);
      PageImage page = PageImage::of(s);
      PTPAIR_LIST r{};
      const TRW_PARAM p = default_param();
      const TRW_STATUS st = trw::TRW_linematch(&page.rec, d.view(), &r, 2, 200, nullptr, &p);
      const PairErrors e = pair_errors(r, s);
      std::printf("%s noise %g: st %08X count %d worst %.2f median %.2f\n", k.name, noise, st, r.count, e.worst,
                  e.median);
    }
  }
}

}  // namespace
