// Printed-ANK template training by k-medians under the city-block distance.
#include "tools/dicbuild/train/printed.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>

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

// At most `k` k-medians centres of the vectors `idx` names: the median,
// then farthest-point seeds (each new centre the vector farthest from the
// centres so far, first index among equals), then a few rounds of
// assignment and medians.
std::vector<std::vector<uint8_t>> cluster(const std::vector<std::vector<uint8_t>>& v, const std::vector<size_t>& idx,
                                          int k) {
  std::vector<std::vector<uint8_t>> centres{median(v, idx)};
  std::vector<uint32_t> nearest(idx.size(), std::numeric_limits<uint32_t>::max());
  while (static_cast<int>(centres.size()) < k) {
    size_t far = 0;
    uint32_t far_d = 0;
    for (size_t i = 0; i < idx.size(); ++i) {
      nearest[i] = std::min(nearest[i], city_block(v[idx[i]].data(), centres.back().data(), 224));
      if (nearest[i] > far_d) far_d = nearest[i], far = i;
    }
    if (far_d == 0) break;
    centres.push_back(v[idx[far]]);
  }
  std::vector<size_t> owner(idx.size(), 0);
  for (int round = 0; round < 6; ++round) {
    for (size_t i = 0; i < idx.size(); ++i) {
      uint32_t best = std::numeric_limits<uint32_t>::max();
      for (size_t c = 0; c < centres.size(); ++c) {
        const uint32_t dist = city_block(v[idx[i]].data(), centres[c].data(), 224);
        if (dist < best) best = dist, owner[i] = c;
      }
    }
    std::vector<std::vector<uint8_t>> next;
    for (size_t c = 0; c < centres.size(); ++c) {
      std::vector<size_t> members;
      for (size_t i = 0; i < idx.size(); ++i)
        if (owner[i] == c) members.push_back(idx[i]);
      if (!members.empty()) next.push_back(median(v, members));
    }
    centres = std::move(next);
  }
  return centres;
}

}  // namespace

PrintedTemplate train_printed(const std::vector<std::vector<uint8_t>>& v, int alternatives,
                              const std::vector<VectorLook>& looks) {
  PrintedTemplate t;
  PrintedTemplate::Group g;
  if (v.empty()) {
    g.alternatives.push_back(std::vector<uint8_t>(224, 0));
    t.groups.push_back(std::move(g));
    return t;
  }
  std::vector<size_t> all(v.size());
  for (size_t i = 0; i < v.size(); ++i) all[i] = i;
  std::vector<std::vector<uint8_t>> centres = cluster(v, all, alternatives);
  // Each font's own median, and its median at each printed height, unless
  // a centre already is it.
  std::map<int, std::vector<size_t>> by_font;
  std::map<std::pair<int, int>, std::vector<size_t>> by_size;
  for (size_t i = 0; i < looks.size() && i < v.size(); ++i) {
    by_font[looks[i].font].push_back(i);
    by_size[{looks[i].font, looks[i].points}].push_back(i);
  }
  auto add = [&](const std::vector<size_t>& idx) {
    std::vector<uint8_t> own = median(v, idx);
    if (std::find(centres.begin(), centres.end(), own) == centres.end()) centres.push_back(std::move(own));
  };
  if (by_font.size() > 1 || by_size.size() > 1) {
    for (const auto& [font, idx] : by_font) add(idx);
    for (const auto& [look, idx] : by_size) add(idx);
  }
  g.alternatives = std::move(centres);
  t.groups.push_back(std::move(g));
  return t;
}

}  // namespace dicbuild
