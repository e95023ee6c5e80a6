// Handwritten alphanumeric features (`get_ftr_hanks`): the 128 directional
// outline elements and 48 outline-profile values of the shared core as
// floats, rooted and projected by the dictionary's matrix.
#include <cmath>

#include "Moji_Recog/src/ftr_hank/ankfeat.h"

namespace {
// 176 raw values: 4 relations × 4 × 8 mesh elements (128), then 4 profiles × 12 groups (48).
constexpr int kRaw = 176;
constexpr int kMaxOut = 90;
}  // namespace

extern "C" GLYPHCORE_API int get_ftr_hanks(FTR_REQ* request) {
  using namespace glyphcore::ank;
  if (request == nullptr) return 3;
  FTR_REQ& q = *request;
  if (check_request(q) != 0 || q.matrix == nullptr) return 3;
  if (q.raw_dimension != kRaw || q.out_dimension > kMaxOut) return 3;
  Core core;
  if (const int rc = extract(q, core); rc != 0) return rc;

  float raw[kRaw];
  const double c = core.outline_count;
  for (int rel = 0; rel < kRelations; ++rel)
    for (int k = 0; k < kZones4; ++k)
      for (int z = 0; z < kZones8; ++z) {
        // Right and lower relations share a divisor of 40 × outline count, the two diagonal ones
        // 28 × outline count; `extract` has already returned 5 for an empty outline.
        const double divisor = (rel < 2 ? 40.0 : 28.0) * c;
        raw[rel * 32 + k * 8 + z] = static_cast<float>(core.mesh[rel][k][z] * 320.0 / divisor);
      }
  for (int p = 0; p < 4; ++p)
    for (int g = 0; g < kGroups; ++g) raw[128 + p * kGroups + g] = static_cast<float>(core.profile[p][g] * 6.5);
  for (float& v : raw) v = std::sqrt(v);

  auto* out = static_cast<float*>(q.output);
  for (int i = 0; i < q.out_dimension; ++i) {
    double s = 0;
    // The matrix is read row by row: output i uses entries i × 176 to i × 176 + 175.
    for (int j = 0; j < kRaw; ++j) s += static_cast<double>(raw[j]) * q.matrix[i * kRaw + j];
    out[i] = static_cast<float>(s);
  }
  // The length is in bytes, 4 per float: 90 outputs give 360.
  q.out_length = static_cast<uint16_t>(4 * q.out_dimension);
  return 0;
}
