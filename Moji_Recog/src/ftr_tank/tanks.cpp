// Printed alphanumeric features (`get_ftr_tanks`): the shared core's
// integers as 224 bytes of 0 to 126, compared by the grouped city-block
// distance without root or projection.
#include <cstdint>
#include <cstring>

#include "Moji_Recog/src/ftr_hank/ankfeat.h"

namespace {

constexpr int kLength = 224;

// A profile group sum × 4: 125 or more is stored as 126.
uint8_t scaled_sum(int64_t v) {
  const int64_t s = 4 * v;
  return static_cast<uint8_t>(s >= 125 ? 126 : s);
}
// Any other value: 127 or more is stored as 126.
uint8_t capped(int64_t v) { return static_cast<uint8_t>(v >= 127 ? 126 : v < 0 ? 0 : v); }

}  // namespace

extern "C" GLYPHCORE_API int get_ftr_tanks(FTR_REQ* request) {
  using namespace glyphcore::ank;
  if (request == nullptr) return 3;
  FTR_REQ& q = *request;
  if (check_request(q) != 0) return 3;
  Core core;
  if (const int rc = extract(q, core); rc != 0) return rc;

  uint8_t v[kLength];
  // Row, column, diagonal and anti-diagonal outline profiles.
  const int order[4] = {1, 0, 2, 3};
  for (int p = 0; p < 4; ++p)
    for (int g = 0; g < kGroups; ++g) v[p * kGroups + g] = scaled_sum(core.profile[order[p]][g]);
  // Relations along the width (right, lower per column), then the height.
  for (int p = 0; p < 4; ++p)
    for (int g = 0; g < kGroups; ++g) v[48 + p * kGroups + g] = capped(core.relation_profile[p][g]);
  const int64_t c = core.outline_count;
  for (int rel = 0; rel < kRelations; ++rel)
    for (int k = 0; k < kZones4; ++k)
      for (int z = 0; z < kZones8; ++z)
        v[96 + rel * 32 + k * 8 + z] = capped(core.mesh[rel][k][z] * 320 / ((rel < 2 ? 40 : 28) * c));
  std::memcpy(q.output, v, kLength);
  q.out_length = kLength;
  return 0;
}
