// idx readers: header checks first, then one copy of the payload.
#include "tools/dicdata/idx.h"

#include "platform/bytes.h"
#include "tools/dicdata/readfile.h"

namespace dicdata {
namespace {

// The two magic words as the layouts list them; any other value is refused.
constexpr uint32_t kImagesMagic = 0x00000803;
constexpr uint32_t kLabelsMagic = 0x00000801;

// The most bytes read of an idx file: room for kIdxMaxCount images of 64 x 64
// pixels, far beyond any digit set; a larger file is refused unread.
constexpr uint64_t kIdxReadLimit = uint64_t{kIdxMaxCount} * 4096 + 64;

}  // namespace

// Reads four big-endian header words, checks magic and limits, then requires the declared pixels
// to fill exactly the rest of the input before copying them once, so short or over-long input is
// refused before anything is allocated.
bool parse_idx_images(std::span<const uint8_t> bytes, IdxImages& out, std::string& why) {
  out = IdxImages{};
  plat::ByteReader r(bytes);
  uint32_t magic = 0, count = 0, rows = 0, cols = 0;
  if (!r.be32(magic) || !r.be32(count) || !r.be32(rows) || !r.be32(cols)) {
    why = "too short for an idx image header";
    return false;
  }
  if (magic != kImagesMagic) {
    why = "not an idx image file (wrong magic)";
    return false;
  }
  if (rows == 0 || cols == 0 || rows > kIdxMaxSide || cols > kIdxMaxSide || count > kIdxMaxCount) {
    why = "image count or size out of range";
    return false;
  }
  // In 64 bits the product cannot overflow, being at most 1,000,000 x 1024 x 1024. A set of 10000
  // images of 28 x 28 needs exactly 7,840,000 bytes after the 16-byte header.
  const uint64_t payload = uint64_t{count} * rows * cols;
  if (payload != r.left()) {
    why = "the image count and size (" + std::to_string(count) + " x " + std::to_string(rows) + " x " +
          std::to_string(cols) + ") disagree with the file's size";
    return false;
  }
  // Cannot come up short, since payload equals the bytes left.
  const auto view = r.view(static_cast<size_t>(payload));
  out.count = count, out.rows = rows, out.cols = cols;
  out.pixels.assign(view.begin(), view.end());
  return true;
}

bool parse_idx_labels(std::span<const uint8_t> bytes, std::vector<uint8_t>& out, std::string& why,
                      uint8_t max_label) {
  out.clear();
  plat::ByteReader r(bytes);
  uint32_t magic = 0, count = 0;
  if (!r.be32(magic) || !r.be32(count)) {
    why = "too short for an idx label header";
    return false;
  }
  if (magic != kLabelsMagic) {
    why = "not an idx label file (wrong magic)";
    return false;
  }
  // One byte per label: the count must match the remaining bytes exactly, trailing bytes included.
  if (count > kIdxMaxCount || count != r.left()) {
    why = "the label count (" + std::to_string(count) + ") disagrees with the file's size";
    return false;
  }
  const auto view = r.view(count);
  // Every label is checked before out is filled, so a bad one leaves out empty.
  for (size_t i = 0; i < view.size(); ++i)
    if (view[i] > max_label) {
      why = "label " + std::to_string(view[i]) + " of item " + std::to_string(i) + " is above " +
            std::to_string(max_label);
      return false;
    }
  out.assign(view.begin(), view.end());
  return true;
}

bool read_digit_files(const std::string& images_path, const std::string& labels_path, DigitSet& out,
                      std::string& error) {
  // Images are read first; on any later failure the whole set is reset, so out never holds images
  // without their labels.
  out = DigitSet{};
  if (!read_and_parse(images_path, kIdxReadLimit, out.images, error, parse_idx_images)) return false;
  if (!read_and_parse(labels_path, kIdxReadLimit, out.labels, error,
                      [](std::span<const uint8_t> b, std::vector<uint8_t>& o, std::string& why) {
                        return parse_idx_labels(b, o, why);
                      })) {
    out = DigitSet{};
    return false;
  }
  // Each file passed its own checks; here they must describe the same number of items.
  if (out.labels.size() != out.images.count) {
    error = labels_path + ": holds " + std::to_string(out.labels.size()) + " labels for " +
            std::to_string(out.images.count) + " images in " + images_path;
    out = DigitSet{};
    return false;
  }
  return true;
}

bool read_digits(const std::string& folder, DigitSet& out, std::string& error) {
  return read_digit_files(folder + "/" + kDigitImagesFile, folder + "/" + kDigitLabelsFile, out, error);
}

}  // namespace dicdata
