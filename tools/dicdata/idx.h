// The MNIST idx files: grey character images and their labels.
//
//   dicdata::DigitSet digits;
//   std::string error;
//   if (!dicdata::read_digits(folder, digits, error)) die(error);  // names the file
//   digits.image(5)[27 * 28 + 3];   digits.labels[5];
//
// Layouts (big-endian counts):
//   images  +0 u32 magic 0x00000803, +4 u32 count, +8 u32 rows, +12 u32 columns,
//           +16 count x rows x columns bytes, row by row (0 = background, 255 = ink)
//   labels  +0 u32 magic 0x00000801, +4 u32 count, +8 count bytes, each 0-9
// Every count is checked against the file's size and against limits before
// anything is allocated; a damaged file is an error naming it, never a crash.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dicdata {

// Limits on what an idx file may declare: far above MNIST's, far below what
// would exhaust memory.
inline constexpr uint32_t kIdxMaxSide = 1024;
inline constexpr uint32_t kIdxMaxCount = 1000000;

struct IdxImages {
  uint32_t count = 0, rows = 0, cols = 0;
  std::vector<uint8_t> pixels;  // count x rows x cols
  std::span<const uint8_t> image(size_t i) const {
    return std::span<const uint8_t>(pixels).subspan(i * rows * cols, static_cast<size_t>(rows) * cols);
  }
};

// Parse an images file's bytes; false with `why` (no file name) when it is
// damaged. `out` is empty on failure.
[[nodiscard]] bool parse_idx_images(std::span<const uint8_t> bytes, IdxImages& out, std::string& why);
// Parse a labels file's bytes; labels above `max_label` are damage.
[[nodiscard]] bool parse_idx_labels(std::span<const uint8_t> bytes, std::vector<uint8_t>& out,
                                    std::string& why, uint8_t max_label = 9);

struct DigitSet {
  IdxImages images;
  std::vector<uint8_t> labels;  // one per image
  std::span<const uint8_t> image(size_t i) const { return images.image(i); }
  size_t size() const { return labels.size(); }
};

// The dictionary builder's split of the real digits, by the image's number
// among those of its label (0, 1, 2, ... in file order): every tenth from
// the first is held out of training and validation, and every tenth from
// the sixth validates. Measurements on unseen digits take the held-out ones.
inline bool digit_held_out(int number_of_label) { return number_of_label % 10 == 0; }
inline bool digit_validates(int number_of_label) { return number_of_label % 10 == 5; }

inline constexpr const char* kDigitImagesFile = "dev-images-idx3-ubyte";
inline constexpr const char* kDigitLabelsFile = "dev-labels-idx1-ubyte";

// Read an images file and its labels file; the counts must agree. False with
// `error` = "<path>: <what is wrong>".
[[nodiscard]] bool read_digit_files(const std::string& images_path, const std::string& labels_path,
                                    DigitSet& out, std::string& error);
// The same for the two files of the given names in `folder`.
[[nodiscard]] bool read_digits(const std::string& folder, DigitSet& out, std::string& error);

}  // namespace dicdata
