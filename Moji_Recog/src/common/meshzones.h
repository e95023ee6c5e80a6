// Zones of equal mass along a profile, shared by the feature extractors'
// meshes: boundary z (1 .. zones - 1) is the first position whose cumulative
// mass × zones reaches z × the total (at most the last position); a
// position belongs to the first zone whose boundary lies beyond it, the
// last zone when none does.
#pragma once
#include <cstdint>

namespace glyphcore {

inline constexpr int kMaxMeshZones = 16;

template <typename Mass>
void equal_mass_zones(const Mass* mass, int n, int zones, uint8_t* zone_of) {
  int64_t total = 0;
  for (int i = 0; i < n; ++i) total += mass[i];
  int bound[kMaxMeshZones] = {};
  int64_t cum = 0;
  int z = 1;
  for (int i = 0; i < n && z < zones; ++i) {
    cum += mass[i];
    while (z < zones && cum * zones >= z * total) bound[z++] = i;
  }
  while (z < zones) bound[z++] = n - 1;
  for (int p = 0; p < n; ++p) {
    int zone = zones - 1;
    for (int k = 1; k < zones; ++k)
      if (bound[k] > p) {
        zone = k - 1;
        break;
      }
    zone_of[p] = static_cast<uint8_t>(zone);
  }
}

}  // namespace glyphcore
