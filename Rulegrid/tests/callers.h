// Extraction as the library's callers run it, for the extraction tests.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "Rulegrid/rulegrid.h"
#include "testkit/formgen.h"

namespace rulegrid_test {

inline VEC_IMAGE image_of(testkit::FormCanvas& c) {
  return VEC_IMAGE{c.bits(), c.width(), c.height(), static_cast<int32_t>(c.stride()),
                   static_cast<uint32_t>(c.dpi()), static_cast<uint32_t>(c.dpi())};
}

struct Extraction {
  uint32_t rc = 1;
  std::vector<VEC_LINE> lines;
};

inline Extraction extract(testkit::FormCanvas& c, const VCT_PRM& prm_in, const VEC_RECT* area = nullptr,
                   int room = 32000) {
  VEC_IMAGE img = image_of(c);
  VCT_PRM prm = prm_in;
  Extraction out;
  out.lines.resize(static_cast<size_t>(std::max(room, 1)));
  int count = -1;
  out.rc = ext_wakusenEx(&img, area, out.lines.data(), &count, room, &prm);
  out.lines.resize(static_cast<size_t>(std::max(count, 0)));
  return out;
}

inline VCT_PRM defaults(int dpi, bool square_dilation = true) {
  VCT_PRM prm;
  vct_prm_default(&prm, dpi);
  if (!square_dilation) prm.dilate_rounds = 0;
  return prm;
}

// The parameters the library's callers extract with. The sheet matcher
// starts from the defaults and switches the dotted-line test and every
// dilation off; the editor goes through ext_waku (the defaults of 240 dpi
// whatever the image's resolution, with the same fields off) and then drops
// the lines shorter than 2 mm. The untouched defaults are the third set.
enum class Caller { Defaults, Matcher, Editor };

inline std::string caller_name(Caller c) {
  return c == Caller::Defaults ? "Defaults" : c == Caller::Matcher ? "Matcher" : "Editor";
}
inline void PrintTo(Caller c, std::ostream* os) { *os << caller_name(c); }

// Whether the dotted-line test runs: only then are dashed lines found whole.
inline bool finds_dashed_lines(Caller c) { return c == Caller::Defaults; }

inline std::vector<VEC_LINE> extract_as(testkit::FormCanvas& c, Caller caller) {
  if (caller == Caller::Editor) {
    // A list from entry 1, as the editor keeps it.
    std::vector<VEC_LINE> list(32001);
    int count = 0;
    EXPECT_EQ(ext_waku(c.bits(), 0, 0, ((c.width() - 1) & ~15) + 15, c.height() - 1, static_cast<int>(c.stride()),
                       list.data() + 1, &count, 32000),
              0);
    // 2 mm at the image's density, truncated.
    vec_delshort(list.data(), &count, static_cast<int>(c.dpi() * 2.0 * 0.03937007874015748));
    return std::vector<VEC_LINE>(list.begin() + 1, list.begin() + 1 + count);
  }
  VCT_PRM prm = defaults(c.dpi());
  if (caller == Caller::Matcher) {
    prm.dot_width_max = 0;
    prm.dilate_rows = 0;
    prm.dilate_cols = 0;
    prm.dilate_rounds = 0;
  }
  Extraction e = extract(c, prm);
  EXPECT_EQ(e.rc, 0u);
  return e.lines;
}

}  // namespace rulegrid_test
