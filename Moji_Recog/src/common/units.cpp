// Byte copies, unit conversions, parameter-row conversion and heap sorts.
#include <cstring>

#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "platform/errors.h"

namespace glyphcore {
namespace {

// Function ids under which a conversion with a zero divisor is recorded.
constexpr int kIdInchiToDot = 0xB6E0;
constexpr int kIdDotToDot = 0xB6E1;

// Truncation toward zero of a double into the 32-bit range.
int32_t trunc32(double v) {
  // Only NaN compares unequal to itself, so NaN yields 0; values outside the 32-bit range are
  // clamped to its ends.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return static_cast<int32_t>(-2147483647 - 1);
  return static_cast<int32_t>(v);
}

// Sifts item i down in the heap items[first .. last] (indexes relative to
// `first`): the larger child is taken (the right one only when strictly
// larger); sifting stops when the key is not smaller than it.
template <typename Item>
void sift_down(Item* items, int32_t first, int32_t i, int32_t last) {
  const Item moving = items[i];
  for (;;) {
    // The child index is relative to first: with first 10 and i 11, the left child is 10 + 2 + 1 =
    // 13.
    int32_t child = first + 2 * (i - first) + 1;
    if (child > last) break;
    if (child + 1 <= last && items[child + 1].key > items[child].key) ++child;
    if (!(moving.key < items[child].key)) break;
    items[i] = items[child];
    i = child;
  }
  items[i] = moving;
}

template <typename Item>
void heap_sort_items(int32_t first, int32_t last, Item* items) {
  // A null array or a range of fewer than two items is left as it is.
  if (items == nullptr || last <= first) return;
  // Builds a max-heap from the last parent down, then moves the largest key to the end each round,
  // so the range ends ascending by key. For example, first 0 and last 9 start at index 4.
  for (int32_t i = first + (last - first - 1) / 2; i >= first; --i) sift_down(items, first, i, last);
  for (int32_t end = last; end > first; --end) {
    const Item t = items[first];
    items[first] = items[end];
    items[end] = t;
    sift_down(items, first, first, end - 1);
  }
}

}  // namespace
}  // namespace glyphcore

extern "C" {

GLYPHCORE_API void mem_clear(void* address, uint32_t count) {
  if (address != nullptr && count != 0) std::memset(address, 0, count);
}

// memmove allows the two ranges to overlap. Note that the source is the first argument.
GLYPHCORE_API void data_move(const void* source, void* destination, uint32_t count) {
  if (source != nullptr && destination != nullptr && count != 0) std::memmove(destination, source, count);
}

GLYPHCORE_API int32_t inchi_to_dot(double value, double units_per_inch, uint16_t resolution) {
  if (units_per_inch == 0.0) {
    // A zero divisor is recorded under this routine's id and answers 0.
    ocr_erset(glyphcore::kIdInchiToDot, plat::kErrorInvalidParameter, 0, 0, nullptr);
    return 0;
  }
  // For example, value 150 with 1000 units per inch at resolution 240 gives 36.
  return glyphcore::trunc32(static_cast<double>(resolution) * value / units_per_inch);
}

GLYPHCORE_API int32_t mm_to_dot(double millimetres, uint16_t resolution) {
  // For example, 10 mm at 240 gives 94.48, truncated to 94.
  return glyphcore::trunc32(static_cast<double>(resolution) * millimetres / 25.4);
}

GLYPHCORE_API int32_t InchitoDot(double inches, uint32_t resolution) {
  return glyphcore::trunc32(static_cast<double>(resolution) * inches);
}

GLYPHCORE_API int32_t DottoDot(uint16_t dots, uint32_t from_resolution, uint32_t to_resolution) {
  if (from_resolution == 0) {
    ocr_erset(glyphcore::kIdDotToDot, plat::kErrorInvalidParameter, 0, 0, nullptr);
    return 0;
  }
  // The product is formed in 64 bits, so it cannot overflow before the division. For example, 100
  // dots from 240 to 400 gives 166.
  const uint64_t v = static_cast<uint64_t>(dots) * to_resolution / from_resolution;
  return v > 2147483647u ? 2147483647 : static_cast<int32_t>(v);
}

GLYPHCORE_API int32_t dot_to_dot(uint16_t dots, uint16_t resolution) {
  // Scales from a 240 base: 120 dots at 400 gives 200.
  return static_cast<int32_t>(static_cast<uint32_t>(dots) * resolution / 240);
}

GLYPHCORE_API int check_frame_size(int16_t width, int16_t height) {
  // Answers 1 when either side is under 8, else 0.
  return (width < 8 || height < 8) ? 1 : 0;
}

GLYPHCORE_API int Check_Mark(uint8_t mark_flags) {
  // Bit 0x40 clear answers 0; when it is set, bit 0x20 picks 129 over 130.
  if ((mark_flags & 0x40) == 0) return 0;
  return (mark_flags & 0x20) != 0 ? 129 : 130;
}

// Writes each whole 24-byte row's result from its input, axis and unit; a partial row at the end
// of the table is ignored.
GLYPHCORE_API void init_paratbl(void* rows, uint32_t table_size, uint32_t x_resolution,
                                uint32_t y_resolution) {
  using namespace glyphcore;
  if (rows == nullptr) return;
  uint8_t* table = static_cast<uint8_t*>(rows);
  const uint32_t count = table_size / kParamRowSize;
  // The working values carry over from row to row.
  uint64_t g = table_size;
  uint64_t l = x_resolution;
  uint32_t m = table_size;
  // With either resolution zero, every row just copies its input to its result.
  const bool no_resolution = (x_resolution == 0 || y_resolution == 0);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* p = table + static_cast<size_t>(i) * kParamRowSize;
    const ParamRow row = load_row(p);
    const char axis = no_resolution ? 0 : row.axis;
    uint32_t result = row.result;
    switch (axis) {
      case 0:
        store_row_result(p, row.input);
        continue;
      // H sets the ratio x / y for 'D' rows; for example, x 300 and y 200 turn input 40 into 60. W
      // sets the inverse ratio.
      case 'H':
        g = x_resolution;
        l = y_resolution;
        break;
      case 'W':
        g = y_resolution;
        l = x_resolution;
        break;
      // X and Y change only the resolution used by 'd' and 'm' rows.
      case 'X':
        m = x_resolution;
        break;
      case 'Y':
        m = y_resolution;
        break;
      case 'Z':
        // Scales an area from 240 × 240: at 300 × 300, input 100 gives 156.
        store_row_result(p, static_cast<uint16_t>(static_cast<uint64_t>(x_resolution) * row.input *
                                                  y_resolution / 57600));
        continue;
      // A row with an unknown axis keeps its stored result.
      default:
        continue;
    }
    switch (row.unit) {
      case 'D':
        result = l != 0 ? static_cast<uint32_t>(g * row.input / l) : row.input;
        break;
      case 'd':
        // m is cut to 16 bits here.
        result = static_cast<uint32_t>(dot_to_dot(row.input, static_cast<uint16_t>(m)));
        break;
      case 'm':
        result = static_cast<uint32_t>(mm_to_dot(row.value, static_cast<uint16_t>(m)));
        break;
      // An unknown unit keeps the stored result.
      default:
        break;
    }
    // The result is stored truncated to 16 bits.
    store_row_result(p, static_cast<uint16_t>(result));
  }
}

// Sorts items[first .. last] inclusive, ascending by key; equal keys may change order.
GLYPHCORE_API void heap_sort(int32_t first, int32_t last, SORT_ITEM* items) {
  glyphcore::heap_sort_items(first, last, items);
}

GLYPHCORE_API void heap_fsort(int32_t first, int32_t last, SORT_FITEM* items) {
  glyphcore::heap_sort_items(first, last, items);
}

}  // extern "C"
