// Printed-ANK template training by k-medians under the city-block distance.
#include "tools/dicbuild/train/printed.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace dicbuild {

uint32_t city_block(const uint8_t* a, const uint8_t* b, size_t n) {
  uint32_t s = 0;
  for (size_t i = 0; i < n; ++i) s += static_cast<uint32_t>(std::abs(int(a[i] & 0x7F) - int(b[i] & 0x7F)));
  return s;
}

namespace {

// The coordinate-wise median (lower middle) of the listed vectors.
std::vector<uint8_t> median(const std::vector<std::vector<uint8_t>>& v, const std::vector<size_t>& idx) {
  std::vector<uint8_t> out(224, 0);
  std::vector<uint8_t> col(idx.size());
  for (size_t c = 0; c < 224; ++c) {
    for (size_t i = 0; i < idx.size(); ++i) col[i] = v[idx[i]][c];
    std::nth_element(col.begin(), col.begin() + static_cast<long>((col.size() - 1) / 2), col.end());
    out[c] = col[(col.size() - 1) / 2];
  }
  return out;
}

}  // namespace

PrintedTemplate train_printed(const std::vector<std::vector<uint8_t>>& v, int alternatives) {
  PrintedTemplate t;
  PrintedTemplate::Group g;
  if (v.empty()) {
    g.alternatives.push_back(std::vector<uint8_t>(224, 0));
    t.groups.push_back(std::move(g));
    return t;
  }
  std::vector<size_t> all(v.size());
  for (size_t i = 0; i < v.size(); ++i) all[i] = i;
  std::vector<std::vector<uint8_t>> centres{median(v, all)};
  // Farthest-point seeds: each new centre is the vector farthest from the
  // centres so far (first index among equals).
  std::vector<uint32_t> nearest(v.size(), std::numeric_limits<uint32_t>::max());
  while (static_cast<int>(centres.size()) < alternatives) {
    size_t far = 0;
    uint32_t far_d = 0;
    for (size_t i = 0; i < v.size(); ++i) {
      nearest[i] = std::min(nearest[i], city_block(v[i].data(), centres.back().data(), 224));
      if (nearest[i] > far_d) far_d = nearest[i], far = i;
    }
    if (far_d == 0) break;
    centres.push_back(v[far]);
  }
  // A few rounds of assignment and medians.
  std::vector<size_t> owner(v.size(), 0);
  for (int round = 0; round < 6; ++round) {
    for (size_t i = 0; i < v.size(); ++i) {
      uint32_t best = std::numeric_limits<uint32_t>::max();
      for (size_t c = 0; c < centres.size(); ++c) {
        const uint32_t dist = city_block(v[i].data(), centres[c].data(), 224);
        if (dist < best) best = dist, owner[i] = c;
      }
    }
    std::vector<std::vector<uint8_t>> next;
    for (size_t c = 0; c < centres.size(); ++c) {
      std::vector<size_t> idx;
      for (size_t i = 0; i < v.size(); ++i)
        if (owner[i] == c) idx.push_back(i);
      if (!idx.empty()) next.push_back(median(v, idx));
    }
    centres = std::move(next);
  }
  g.alternatives = std::move(centres);
  t.groups.push_back(std::move(g));
  return t;
}

}  // namespace dicbuild
