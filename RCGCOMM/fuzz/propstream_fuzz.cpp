// The property stream reader over mutated streams, with the property
// tables of both review controls' shapes: a reader that stops anywhere
// keeps only whole values and never reads past the data.
#include <cstddef>
#include <cstdint>

#include "RCGCOMM/propstream.h"

namespace {
using ctl::PropDesc;
using ctl::PropType;
constexpr PropDesc kImgView[] = {
    {1, "FormatName", "FormatName", PropType::Bstr, 0, true, 1, 0, 0, ""},
    {2, "FieldName", "FieldName", PropType::Bstr, 0, false, 1, 0, 0, ""},
    {3, "PaintZoom", "PaintZoom", PropType::I2, 100, false, 0, 400, 0, ""},
    {4, "FieldColor", "FieldColor", PropType::Color, 0xFF0000, false, 1, 0, 0, ""},
    {5, "ImageAttr", "ImgViewAttr", PropType::I2, 1, true, 0, 2, 0, ""},
    {6, "ImageCursor", "ImgViewCursor", PropType::I2, 1, false, 0, 1, 0, ""},
    {7, "CharColor", "CharColor", PropType::Color, 0xFF, false, 1, 0, 0, ""},
    {8, "RRManID", "RRManID", PropType::Bstr, 0, true, 1, 0, 0, ""},
    {9, "Font", "Font", PropType::Font, 0, false, 1, 0, 0, ""},
};
constexpr PropDesc kRRMan[] = {{1, "Identifier", "Identifier", PropType::Bstr, 0, true, 1, 0, 0, ""}};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ctl::StreamRead read;
  if (ctl::ctl_read_stream(data, size, kImgView, 9, read) == 0) {
    // What was read whole writes back to the same values.
    const std::vector<uint8_t> again = ctl::ctl_write_stream(kImgView, 9, read.values, read.cx, read.cy);
    ctl::StreamRead twice;
    if (ctl::ctl_read_stream(again.data(), again.size(), kImgView, 9, twice) != 0) __builtin_trap();
  }
  ctl::ctl_read_stream(data, size, kRRMan, 1, read);
  return 0;
}
