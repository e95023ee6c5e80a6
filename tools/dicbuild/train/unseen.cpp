// Reject cuts tightened on unseen-font readings.
#include "tools/dicbuild/train/unseen.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace dicbuild {

bool rejected_by(const RejectCut& cut, const UnseenReading& r) {
  if (cut.threshold != 0.0f && r.distance > cut.threshold) return true;
  return cut.margin != 0.0f && r.gap < cut.margin;
}

RejectTally tally_cuts(const std::vector<UnseenReading>& readings, const std::vector<RejectCut>& cuts, int font,
                       uint32_t kind) {
  RejectTally t;
  for (const UnseenReading& r : readings) {
    if ((font >= 0 && r.font != font) || (kind != 0 && (r.kind & kind) == 0) || r.row >= cuts.size()) continue;
    const bool rejected = rejected_by(cuts[r.row], r);
    if (r.wrong) {
      ++t.wrong;
      t.wrong_accepted += !rejected;
    } else {
      ++t.right;
      t.right_rejected += rejected;
    }
  }
  return t;
}

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// The cheapest cut of one row over its readings `v`, starting from `cut`.
// For each margin worth trying (the row's own, or just above a wrong
// reading's gap) the readings the margin leaves are swept by falling
// distance: each threshold worth trying rejects a run of the farthest.
RejectCut cheapest(const std::vector<const UnseenReading*>& v, const RejectCut& cut, double weight) {
  std::vector<float> margins{cut.margin};
  for (const UnseenReading* r : v)
    if (r->wrong && std::isfinite(r->gap)) {
      const float m = std::nextafter(r->gap, kInf);
      if (m > cut.margin) margins.push_back(m);
    }
  std::sort(margins.begin(), margins.end());
  margins.erase(std::unique(margins.begin(), margins.end()), margins.end());
  const float own_threshold = cut.threshold != 0.0f ? cut.threshold : kInf;
  RejectCut best = cut;
  double best_cost = std::numeric_limits<double>::infinity();
  size_t best_rejected = 0;
  for (const float margin : margins) {
    // What the margin and the row's own threshold reject, and what is left
    // for a lower threshold, farthest first.
    double cost = 0;
    size_t rejected = 0;
    std::vector<const UnseenReading*> left;
    for (const UnseenReading* r : v) {
      const bool out = r->distance > own_threshold || (margin != 0.0f && r->gap < margin);
      if (out) {
        ++rejected;
        cost += r->wrong ? 0.0 : 1.0;
      } else {
        left.push_back(r);
        cost += r->wrong ? weight : 0.0;
      }
    }
    std::sort(left.begin(), left.end(),
              [](const UnseenReading* a, const UnseenReading* b) { return a->distance > b->distance; });
    auto consider = [&](float threshold, double c, size_t n) {
      if (c < best_cost || (c == best_cost && n < best_rejected))
        best = {threshold, margin}, best_cost = c, best_rejected = n;
    };
    consider(cut.threshold, cost, rejected);
    for (size_t i = 0; i < left.size();) {
      // Reject every reading at this distance: the threshold goes just below it.
      const float d = left[i]->distance;
      for (; i < left.size() && left[i]->distance == d; ++i) {
        ++rejected;
        cost += left[i]->wrong ? -weight : 1.0;
      }
      float threshold = std::nextafter(d, -kInf);
      if (threshold == 0.0f) threshold = -std::numeric_limits<float>::denorm_min();  // 0 would mean none
      consider(threshold, cost, rejected);
    }
  }
  return best;
}

}  // namespace

std::vector<RejectCut> widen_kind_margins(const std::vector<UnseenReading>& readings, std::vector<RejectCut> cuts,
                                          double weight, int skip_font) {
  std::map<uint32_t, std::vector<const UnseenReading*>> by_kind;
  for (const UnseenReading& r : readings)
    if (r.font != skip_font && r.row < cuts.size()) by_kind[r.kind].push_back(&r);
  for (const auto& [kind, v] : by_kind) {
    // The readings the rows' own cuts leave, by rising gap: a margin just
    // above a gap rejects every reading up to it.
    double cost = 0;
    std::vector<const UnseenReading*> left;
    for (const UnseenReading* r : v) {
      if (rejected_by(cuts[r->row], *r)) continue;
      left.push_back(r);
      cost += r->wrong ? weight : 0.0;
    }
    std::sort(left.begin(), left.end(), [](const UnseenReading* a, const UnseenReading* b) { return a->gap < b->gap; });
    double best_cost = cost;
    float best = 0.0f;
    for (size_t i = 0; i < left.size() && std::isfinite(left[i]->gap);) {
      const float g = left[i]->gap;
      for (; i < left.size() && left[i]->gap == g; ++i) cost += left[i]->wrong ? -weight : 1.0;
      if (cost < best_cost) best_cost = cost, best = std::nextafter(g, kInf);
    }
    if (best == 0.0f) continue;
    std::set<size_t> rows;
    for (const UnseenReading* r : v) rows.insert(r->row);
    for (size_t row : rows) cuts[row].margin = std::max(cuts[row].margin, best);
  }
  return cuts;
}

std::vector<RejectCut> tighten_cuts(const std::vector<UnseenReading>& readings, std::vector<RejectCut> cuts,
                                    double weight, int skip_font) {
  std::vector<std::vector<const UnseenReading*>> by_row(cuts.size());
  for (const UnseenReading& r : readings)
    if (r.font != skip_font && r.row < cuts.size()) by_row[r.row].push_back(&r);
  for (size_t i = 0; i < cuts.size(); ++i) {
    bool any_wrong = false;
    for (const UnseenReading* r : by_row[i]) any_wrong |= r->wrong;
    if (any_wrong) cuts[i] = cheapest(by_row[i], cuts[i], weight);
  }
  return cuts;
}

}  // namespace dicbuild
