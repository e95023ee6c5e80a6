// The page image for the engine (copypage.h).
#include "OCX/CharRecog/copypage.h"

#include <memory>
#include <new>

#include "platform/errors.h"

namespace readpanel {
namespace {

// The kind decides the C type read and written. Short is read as uint16_t and set as int, and Real
// is read as float and set as double.
enum class Kind { Short, Long, Real, Text };

struct CopiedTag {
  uint32_t tag;
  Kind kind;
};

// Copied in this order, each with one value.
constexpr CopiedTag kCopiedTags[] = {
    {254, Kind::Long},  {255, Kind::Short}, {256, Kind::Long},  {257, Kind::Long},  {258, Kind::Short},
    {266, Kind::Short}, {277, Kind::Short}, {281, Kind::Short}, {282, Kind::Real},  {283, Kind::Real},
    {285, Kind::Text},  {270, Kind::Text},  {284, Kind::Short}, {293, Kind::Long},  {296, Kind::Short},
};

// Tags 277 and 258 are also in the copied list. After the bilevel check they can only carry 1.
constexpr uint32_t kTagImageLength = 257;
constexpr uint32_t kTagBitsPerSample = 258;
constexpr uint32_t kTagCompression = 259;
constexpr uint32_t kTagPhotometric = 262;
constexpr uint32_t kTagSamplesPerPixel = 277;
constexpr int kGroup4 = 4;
constexpr int kWhiteIsZero = 0;
constexpr uint16_t kBlackIsZero = 1;

// A failed row without a reason counts as a damaged file.
uint32_t row_error() {
  // When a row call leaves no error code, kErrorInvalidData is answered.
  const uint32_t e = plat::GetLastError();
  return e != 0 ? e : plat::kErrorInvalidData;
}

// Tag copies that fail are not reported: the engine reads what was set.
void copy_tag(PbTiff* source, PbTiff* destination, const CopiedTag& t) {
  // Only a value the read reports as found (1) is set, and a text also needs a non-null pointer.
  switch (t.kind) {
    case Kind::Short: {
      uint16_t v = 0;
      if (pb_get_tag_defaulted(source, t.tag, &v) == 1) pb_set_tag(destination, t.tag, static_cast<int>(v));
      break;
    }
    case Kind::Long: {
      uint32_t v = 0;
      if (pb_get_tag_defaulted(source, t.tag, &v) == 1) pb_set_tag(destination, t.tag, v);
      break;
    }
    case Kind::Real: {
      float v = 0;
      if (pb_get_tag_defaulted(source, t.tag, &v) == 1) pb_set_tag(destination, t.tag, static_cast<double>(v));
      break;
    }
    case Kind::Text: {
      char* v = nullptr;
      if (pb_get_tag_defaulted(source, t.tag, &v) == 1 && v != nullptr) {
        pb_set_tag(destination, t.tag, static_cast<const char*>(v));
      }
      break;
    }
  }
}

}  // namespace

uint32_t CopyPage(PbTiff* source, PbTiff* destination) {
  uint16_t samples = 0;
  uint16_t bits = 0;
  pb_get_tag_defaulted(source, kTagSamplesPerPixel, &samples);
  pb_get_tag_defaulted(source, kTagBitsPerSample, &bits);
  // Checked before any tag is set, so a rejected page leaves the destination untouched.
  if (samples != 1 || bits != 1) return plat::kErrorInvalidParameter;

  // Compression is set first and is not in the copied list.
  pb_set_tag(destination, kTagCompression, kGroup4);
  for (const CopiedTag& t : kCopiedTags) copy_tag(source, destination, t);
  uint32_t rows = 0;
  uint16_t photometric = 0;
  pb_get_tag_defaulted(source, kTagImageLength, &rows);
  pb_get_tag_defaulted(source, kTagPhotometric, &photometric);
  // White-is-zero is always written, whatever the source's value.
  pb_set_tag(destination, kTagPhotometric, kWhiteIsZero);

  const int32_t row_size = pb_row_size(source);
  if (row_size <= 0) return plat::kErrorInvalidData;
  // The buffer has 8 spare bytes beyond the reported row size.
  std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[static_cast<size_t>(row_size) + 8]);
  if (!row) return plat::kErrorNotEnoughMemory;
  // A page with no rows (an ImageLength of 0) writes nothing and answers 0.
  for (uint32_t y = 0; y < rows; ++y) {
    if (pb_read_row(source, row.get(), y, 0) != 1) return row_error();
    if (photometric == kBlackIsZero) {
      // A black-is-zero row is inverted byte by byte, for example 0x0F becomes 0xF0, to match the
      // written white-is-zero.
      for (int32_t i = 0; i < row_size; ++i) row[i] = static_cast<uint8_t>(~row[i]);
    }
    if (pb_write_row(destination, row.get(), y, 0) != 1) return row_error();
  }
  return 0;
}

}  // namespace readpanel
