// The line dictionary of a blank form: coverage of the drawn rule lines,
// labels, refusals and limits, and the half-resolution image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "Rulegrid/rulegrid.h"
#include "pagematch/almatch/alline.h"
#include "pagematch/tests/imgtest.h"
#include "pagematch/tests/linefixture.h"
#include "testkit/sandbox.h"

namespace {

using namespace pmtest;
using trw::al::Lines;

// The dictionary lines of the truth line's kind that lie on it: across
// within 2 half-resolution pixels and overlapping it along.
std::vector<const AL_LINE*> covering(const TRW_LINEDIC& ld, const testkit::FormLine& t) {
  std::vector<const AL_LINE*> out;
  const int across = (t.kind == 1 ? t.y1 : t.x1) / 2;
  const int a0 = (t.kind == 1 ? t.x1 : t.y1) / 2, a1 = (t.kind == 1 ? t.x2 : t.y2) / 2;
  for (int i = 0; i < ld.line_count; ++i) {
    const AL_LINE& l = ld.lines[i];
    if (l.kind != t.kind) continue;
    const int c1 = t.kind == 1 ? l.py1 : l.px1, c2 = t.kind == 1 ? l.py2 : l.px2;
    const int b0 = t.kind == 1 ? l.px1 : l.py1, b1 = t.kind == 1 ? l.px2 : l.py2;
    if (std::abs(c1 - across) <= 2 && std::abs(c2 - across) <= 2 && b0 <= a1 && b1 >= a0) out.push_back(&l);
  }
  return out;
}

// How far a found end lies outside [end, end + inward * reach] (half
// resolution): an end inside a crossing stroke may lie anywhere in it.
int end_error(int found, int end, int inward, int reach) {
  const int lo = std::min(end, end + inward * reach), hi = std::max(end, end + inward * reach);
  return found < lo ? lo - found : found > hi ? found - hi : 0;
}

// Fine dashes (2 pixels on, 2 off) of a rule 2 pixels thick that falls on
// one half-resolution row become lone pixels there, which the rule-line
// library does not take for dashes: such a rule is not required.
bool lost_at_half(const testkit::FormCanvas& form, const testkit::FormLine& t) {
  if (!t.dashed || form.px(0.3) > 2 || form.px(0.25) > 2) return false;
  const int first = (t.kind == 1 ? t.y1 : t.x1) - (t.thickness - 1) / 2;
  return first / 2 == (first + t.thickness - 1) / 2;
}

struct Coverage {
  int checked = 0;
  std::vector<std::string> faults;
};

// Every drawn rule at least is_cut_vec long is covered by exactly one
// dictionary line of its kind, its ends within 2 half-resolution pixels
// (of the crossing stroke where one is recorded; a dashed rule's end may
// fall short by one dash period).
Coverage check_coverage(const testkit::FormCanvas& form, const TRW_LINEDIC& ld, const testkit::AppForm* app) {
  Coverage c;
  const double min_len = trw::strategy().is_cut_vec * form.dpi() / 25.4;
  const int period = app ? (form.px(0.8) + form.px(0.5) + 1) / 2 : (form.px(0.3) + form.px(0.25) + 1) / 2;
  for (const testkit::FormLine& t : form.lines()) {
    const int len = t.kind == 1 ? t.x2 - t.x1 + 1 : t.y2 - t.y1 + 1;
    if (len < min_len || lost_at_half(form, t)) continue;
    ++c.checked;
    const auto hits = covering(ld, t);
    char where[96];
    std::snprintf(where, sizeof where, "kind %d (%d,%d)-(%d,%d)", t.kind, t.x1, t.y1, t.x2, t.y2);
    if (hits.size() != 1) {
      c.faults.push_back(std::string(where) + ": " + std::to_string(hits.size()) + " lines");
      continue;
    }
    const AL_LINE& l = *hits[0];
    const bool h = t.kind == 1;
    const int s = h ? t.x1 : t.y1, e = h ? t.x2 : t.y2;
    const int short_by = t.dashed ? period : 0;
    const int se = end_error(h ? l.px1 : l.py1, s / 2, 1, (s + t.start_inside) / 2 - s / 2 + short_by);
    const int ee = end_error(h ? l.px2 : l.py2, e / 2, -1, e / 2 - (e - t.end_inside) / 2 + short_by);
    if (se > 2 || ee > 2) {
      char got[64];
      std::snprintf(got, sizeof got, ": ends %d..%d", h ? l.px1 : l.py1, h ? l.px2 : l.py2);
      c.faults.push_back(std::string(where) + got);
    }
  }
  return c;
}

struct FormCase {
  const char* name;
  int dpi;
  bool application;
};

class LineDicForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(LineDicForms, EveryRuleLineIsOneDictionaryLine) {
  testkit::Sandbox box;
  const FormCase& k = GetParam();
  const testkit::AppForm app = testkit::application_form(k.dpi);
  const testkit::FormCanvas form = k.application ? app.canvas : testkit::a4_form(k.dpi);
  LineDict d;
  make_dict(form, &d);
  ASSERT_EQ(d.status, 0u);
  EXPECT_EQ(d.ld.halftone, 0);
  const Coverage c = check_coverage(form, d.ld, k.application ? &app : nullptr);
  EXPECT_GT(c.checked, 20);
  for (const std::string& f : c.faults) ADD_FAILURE() << k.name << ": " << f;

  // Table rules of one length fall into one label.
  std::map<std::pair<int, int>, std::set<int>> labels;
  const double table_len = trw::strategy().is_min_len * form.dpi() / 25.4;
  for (const testkit::FormLine& t : form.lines()) {
    const int len = t.kind == 1 ? t.x2 - t.x1 : t.y2 - t.y1;
    if (t.dashed || t.pieces || len < table_len) continue;
    for (const AL_LINE* l : covering(d.ld, t)) labels[{t.kind, len}].insert(l->label);
  }
  EXPECT_FALSE(labels.empty());
  for (const auto& [key, set] : labels)
    EXPECT_EQ(set.size(), 1u) << k.name << ": rules of kind " << key.first << " and length " << key.second;
}

INSTANTIATE_TEST_SUITE_P(Forms, LineDicForms,
                         ::testing::Values(FormCase{"app200", 200, true}, FormCase{"app300", 300, true},
                                           FormCase{"a4_200", 200, false}, FormCase{"a4_300", 300, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
