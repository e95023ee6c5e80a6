// Line matching fixtures: the application form and its scans as matcher
// images, the form's line dictionary, and the check of pairs against the
// scan generator's exact transform.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pagematch/almatch/linedic.h"
#include "pagematch/almatch/linematch.h"
#include "pagematch/reform/trwparam.h"
#include "testkit/formgen.h"
#include "testkit/sandbox.h"
#include "testkit/scangen.h"

namespace pmtest {

// A matcher image over bits the fixture owns.
struct PageImage {
  std::vector<uint8_t> bits;
  TRW_IMAGE rec{};

  static PageImage of(const uint8_t* data, size_t stride, int width, int height, int dpi) {
    PageImage p;
    p.bits.assign(data, data + stride * static_cast<size_t>(height));
    p.rec = TRW_IMAGE{p.bits.data(), width, height, static_cast<int32_t>(stride), static_cast<uint32_t>(dpi),
                      static_cast<uint32_t>(dpi)};
    return p;
  }
  static PageImage of(const testkit::FormCanvas& c) {
    return of(c.data().data(), c.stride(), c.width(), c.height(), c.dpi());
  }
  static PageImage of(const testkit::Scan& s) {
    return of(s.bytes.bits.data(), s.bytes.stride, s.bytes.width, s.bytes.height, s.plan.dpi_x);
  }
  PageImage(const PageImage& o) : bits(o.bits), rec(o.rec) { rec.bits = bits.data(); }
  PageImage() = default;
  PageImage& operator=(const PageImage&) = delete;
};

// A line dictionary made by TRW_mk_linedic, freed with the fixture.
struct LineDict {
  TRW_LINEDIC ld{};
  TRW_STATUS status = 0;
  LineDict() = default;
  LineDict(const LineDict&) = delete;
  LineDict& operator=(const LineDict&) = delete;
  ~LineDict() { trw::linedic_free(&ld); }
  trw::LINE_DIC view() const { return trw::line_dic_of(ld); }
};

inline TRW_PARAM default_param() {
  TRW_PARAM p{};
  trw::param_defaults(&p);
  return p;
}

inline void make_dict(const testkit::FormCanvas& form, LineDict* d, double ratio_a = 0.02, double ratio_b = 0.01) {
  PageImage img = PageImage::of(form);
  const TRW_PARAM p = default_param();
  d->status = TRW_mk_linedic(&img.rec, &d->ld, 2, form.dpi(), ratio_a, ratio_b, &p);
}

// The errors of the pairs of `r` against where the scan truly puts each
// pair's form point (full-resolution page dots).
struct PairErrors {
  double worst = 0;
  double median = 0;
};
inline PairErrors pair_errors(const PTPAIR_LIST& r, const testkit::Scan& scan) {
  std::vector<double> e;
  for (int i = 0; i < r.count; ++i) {
    const PTPAIR& p = r.pairs[i];
    const testkit::PointD t = scan.form_pixel_point(p.form_x, p.form_y);
    e.push_back(std::hypot(p.page_x - t.x, p.page_y - t.y));
  }
  PairErrors out;
  if (e.empty()) return out;
  std::sort(e.begin(), e.end());
  out.worst = e.back();
  out.median = e.size() % 2 ? e[e.size() / 2] : (e[e.size() / 2 - 1] + e[e.size() / 2]) / 2;
  return out;
}

// The filled application form at 200 dpi, made once.
inline const testkit::AppForm& app_form_200() {
  static const testkit::AppForm f = testkit::application_form(200);
  return f;
}
inline const testkit::FormCanvas& filled_200() {
  static const testkit::FormCanvas c = testkit::fill_application_form(app_form_200(), 7);
  return c;
}

// An 80 x 60 mm form with a small table: the fuzz target's page, and the
// form of its seed dictionary.
inline testkit::FormCanvas small_grid_form() {
  testkit::FormCanvas c(80, 60, 200);
  c.fill(63, 63, 536, 64);
  for (int r = 0; r < 4; ++r) c.fill(63, 63 + 94 * r, 536, 64 + 94 * r);
  for (int k = 0; k < 4; ++k) c.fill(63 + 157 * k, 63, 64 + 157 * k, 347);
  c.fill(63, 409, 535, 410);
  return c;
}

// A scan of the filled form under a transform.
struct ScanCase {
  const char* name;
  double dx_mm, dy_mm, angle_deg, mag_x, mag_y, noise;
};
// The scans of the filled form that line matching and matching are held
// to: no transform, a shift, two skews, magnifications; each once more with
// 0.1 % speck noise.
inline constexpr ScanCase kScans[] = {
    {"plain", 0, 0, 0, 1, 1, 0},
    {"shift", 4, -3, 0, 1, 1, 0},
    {"skew", 0, 0, 1.0, 1, 1, 0},
    {"skew_shift", -5, 5, -1.5, 1, 1, 0},
    {"mag", 0, 0, 0, 1.03, 0.98, 0},
    {"mag_skew", 0, 0, 0.5, 0.97, 0.97, 0},
};
inline std::vector<ScanCase> all_scans() {
  std::vector<ScanCase> v;
  for (const ScanCase& k : kScans) {
    v.push_back(k);
    ScanCase n = k;
    n.noise = 0.001;
    v.push_back(n);
  }
  return v;
}
inline std::string scan_name(const ScanCase& k) { return std::string(k.name) + (k.noise > 0 ? "_specks" : ""); }

inline testkit::Scan scan_of(const testkit::FormCanvas& filled, const ScanCase& k) {
  testkit::ScanPlan plan;
  plan.dpi_x = plan.dpi_y = filled.dpi();
  testkit::set_content(plan, filled.data().data(), filled.stride(), filled.width(), filled.height(), filled.dpi());
  plan.corner_x_mm = k.dx_mm;
  plan.corner_y_mm = k.dy_mm;
  plan.angle_deg = k.angle_deg;
  plan.mag_x = k.mag_x;
  plan.mag_y = k.mag_y;
  plan.noise = k.noise;
  plan.seed = 11;
  return testkit::render_scan(plan);
}

// A registry sandbox whose matcher key holds `value` under `name`, loaded
// into the process-wide strategy values while the holder lives; the
// default (0) is loaded again when it goes. Line matching alone through the
// dispatch: Strategy s("is_match_mode", 3).
class Strategy {
 public:
  Strategy(const char* name, uint32_t value) : name_(name) {
    box_.set_dword(HKEY_LOCAL_MACHINE, key(), name_, value);
    trw_loadparam(nullptr);
  }
  ~Strategy() {
    box_.set_dword(HKEY_LOCAL_MACHINE, key(), name_, 0);
    trw_loadparam(nullptr);
  }
  Strategy(const Strategy&) = delete;
  Strategy& operator=(const Strategy&) = delete;

 private:
  static std::string key() { return "SOFTWARE\\Korvant\\Quorrel\\TrwMatch"; }
  testkit::Sandbox box_;
  std::string name_;
};

}  // namespace pmtest
