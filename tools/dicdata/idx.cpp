// idx readers: header checks first, then one copy of the payload.
#include "tools/dicdata/idx.h"

#include "platform/bytes.h"
#include "platform/files.h"

namespace dicdata {
namespace {

constexpr uint32_t kImagesMagic = 0x00000803;
constexpr uint32_t kLabelsMagic = 0x00000801;

bool read_file_bytes(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
  const uint32_t rc = plat::read_file(path, out, uint64_t{kIdxMaxCount} * 4096 + 64);
  if (rc != 0) {
    error = path + ": cannot be read (error " + std::to_string(rc) + ")";
    return false;
  }
  return true;
}

}  // namespace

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
  const uint64_t payload = uint64_t{count} * rows * cols;
  if (payload != r.left()) {
    why = "the image count and size (" + std::to_string(count) + " x " + std::to_string(rows) + " x " +
          std::to_string(cols) + ") disagree with the file's size";
    return false;
  }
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
  if (count > kIdxMaxCount || count != r.left()) {
    why = "the label count (" + std::to_string(count) + ") disagrees with the file's size";
    return false;
  }
  const auto view = r.view(count);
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
  out = DigitSet{};
  std::vector<uint8_t> bytes;
  std::string why;
  if (!read_file_bytes(images_path, bytes, error)) return false;
  if (!parse_idx_images(bytes, out.images, why)) {
    error = images_path + ": " + why;
    return false;
  }
  if (!read_file_bytes(labels_path, bytes, error)) return false;
  if (!parse_idx_labels(bytes, out.labels, why)) {
    error = labels_path + ": " + why;
    out = DigitSet{};
    return false;
  }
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
