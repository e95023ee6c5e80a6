// A test image for the feature extractors: a Bitmap in word order with
// rows of `row_bytes`, an identity projection and an output buffer, and
// requests over boxes of it.
#pragma once
#include <cstring>
#include <vector>

#include "Moji_Recog/src/classify.h"
#include "testkit/bitdraw.h"

struct FeatureImage {
  std::vector<uint16_t> image;  // word aligned
  int row_bytes;
  int raw, dims;
  std::vector<float> identity;
  std::vector<float> out;
  FeatureImage(const testkit::Bitmap& b, int row_bytes_, int raw_, int dims_)
      : row_bytes(row_bytes_), raw(raw_), dims(dims_),
        identity(static_cast<size_t>(raw_) * dims_, 0.0f), out(static_cast<size_t>(dims_), -1.0f) {
    const testkit::PackedImage p = b.to_word_order(static_cast<size_t>(row_bytes));
    image.resize(p.bits.size() / 2);
    std::memcpy(image.data(), p.bits.data(), p.bits.size());
    for (int i = 0; i < dims; ++i) identity[static_cast<size_t>(i) * raw + i] = 1.0f;
  }
  FTR_REQ request(int x, int y, int w, int h) {
    FTR_REQ r{};
    r.x = static_cast<uint16_t>(x);
    r.y = static_cast<uint16_t>(y);
    r.width = static_cast<uint16_t>(w);
    r.height = static_cast<uint16_t>(h);
    r.image = image.data();
    r.output = out.data();
    r.row_bytes = static_cast<uint16_t>(row_bytes);
    r.matrix = identity.data();
    r.raw_dimension = static_cast<uint16_t>(raw);
    r.out_dimension = static_cast<uint16_t>(dims);
    return r;
  }
};
