// The TIFF helpers of the result management control.
//
//   entries             the linked PHRASEBANK as a table
//   open files          File (closes what it holds)
//   steps of a cut      bilevel check, rectangle, tags, row buffers, rows
//   row shift           shift_row
//   the helpers         get_numbering, set_numbering, cut_rect and their
//                       exported-name forwarders
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "OCX/RRMan/tiffop_entries.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace tiffop {
namespace {

constexpr uint32_t kTagWidth = 256;
constexpr uint32_t kTagLength = 257;
constexpr uint32_t kTagBitsPerSample = 258;
constexpr uint32_t kTagDescription = 270;
constexpr uint32_t kTagSamplesPerPixel = 277;
// Copied from the source after the size, in this order.
constexpr uint32_t kCopiedShortTags[] = {262, 296};
constexpr uint32_t kCopiedRealTags[] = {282, 283};
constexpr uint32_t kCopiedLastTags[] = {284, 259};

constexpr char kMarker[] = "OPALITH#";

// A row buffer larger than this is not even tried: no page of this system
// is 512 million pixels wide.
constexpr uint64_t kMaxRowBuffer = uint64_t{64} << 20;

// The thread's last error after a failed step, never 0: a step that failed
// without saying why counts as a damaged file.
uint32_t last_error() {
  const uint32_t e = plat::GetLastError();
  return e != 0 ? e : plat::kErrorInvalidData;
}

// One open file; closed when it goes unless closed before.
class File {
 public:
  File(const Phrasebank& pb, const char* path, const char* mode) : pb_(pb), tif_(pb.open(path, mode)) {}
  ~File() {
    if (tif_ != nullptr) pb_.close(tif_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  PbTiff* get() const { return tif_; }
  explicit operator bool() const { return tif_ != nullptr; }
  // Closes now: 0, or the error of the pending write.
  uint32_t close() {
    PbTiff* t = tif_;
    tif_ = nullptr;
    return t == nullptr || pb_.close(t) == 1 ? 0 : last_error();
  }

 private:
  const Phrasebank& pb_;
  PbTiff* tif_;
};

bool is_bilevel(const Phrasebank& pb, PbTiff* tif) {
  uint16_t samples = 0;
  uint16_t bits = 0;
  pb.get_tag_defaulted(tif, kTagSamplesPerPixel, &samples);
  pb.get_tag_defaulted(tif, kTagBitsPerSample, &bits);
  return samples == 1 && bits == 1;
}

// The page's size and the rectangle made whole and checked against it.
// 0, 13 for a page without a size, 87 for a rectangle outside it.
uint32_t place_rect(const Phrasebank& pb, PbTiff* tif, RECT& r, uint32_t& width) {
  uint32_t w = 0;
  uint32_t h = 0;
  if (pb.get_tag(tif, kTagWidth, &w) != 1 || pb.get_tag(tif, kTagLength, &h) != 1) return plat::kErrorInvalidData;
  if (r.left == 0 && r.right == 0 && r.top == 0 && r.bottom == 0) {
    r = RECT{0, 0, static_cast<int32_t>(static_cast<int64_t>(w) - 1), static_cast<int32_t>(static_cast<int64_t>(h) - 1)};
  }
  // An empty rectangle would ask for a page of negative size.
  if (r.top < 0 || r.left < 0 || r.left > r.right || r.top > r.bottom || static_cast<int64_t>(r.bottom) >= h ||
      static_cast<int64_t>(r.right) >= w) {
    return plat::kErrorInvalidParameter;
  }
  width = w;
  return 0;
}

// The tags of the cut page: its size, then what it keeps of the source.
void set_page_tags(const Phrasebank& pb, PbTiff* source, PbTiff* target, const RECT& r) {
  pb.set_tag(target, kTagWidth, static_cast<uint32_t>(r.right - r.left + 1));
  pb.set_tag(target, kTagLength, static_cast<uint32_t>(r.bottom - r.top + 1));
  for (uint32_t tag : kCopiedShortTags) {
    uint16_t v = 0;
    if (pb.get_tag_defaulted(source, tag, &v) != 0) pb.set_tag(target, tag, static_cast<int>(v));
  }
  for (uint32_t tag : kCopiedRealTags) {
    float v = 0;
    if (pb.get_tag_defaulted(source, tag, &v) != 0) pb.set_tag(target, tag, static_cast<double>(v));
  }
  for (uint32_t tag : kCopiedLastTags) {
    uint16_t v = 0;
    if (pb.get_tag_defaulted(source, tag, &v) != 0) pb.set_tag(target, tag, static_cast<int>(v));
  }
}

// Reads rows 0 to r.bottom of the source and writes r's part of each row
// from r.top on. 0, 8 when the row buffers cannot be had, else the error of
// the row that failed.
uint32_t copy_rows(const Phrasebank& pb, PbTiff* source, PbTiff* target, const RECT& r, uint32_t width) {
  // The source row, with slack for the byte the shift reads past its end.
  const uint64_t size = static_cast<uint64_t>(width) / 8 + 16;
  if (size > kMaxRowBuffer) return plat::kErrorNotEnoughMemory;
  std::vector<uint8_t> in;
  std::vector<uint8_t> out;
  try {
    in.assign(static_cast<size_t>(size), 0);
    out.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    return plat::kErrorNotEnoughMemory;
  }
  const int64_t bits = static_cast<int64_t>(r.right) - r.left + 1;
  for (int64_t row = 0; row <= r.bottom; ++row) {
    if (pb.read_row(source, in.data(), static_cast<uint32_t>(row), 0) < 0) return last_error();
    if (row < r.top) continue;
    shift_row(in.data(), r.left, bits, out.data());
    if (pb.write_row(target, out.data(), static_cast<uint32_t>(row - r.top), 0) < 0) return last_error();
  }
  return 0;
}

PbTiff* open_linked(const char* path, const char* mode) { return pb_open(path, mode); }

}  // namespace

const Phrasebank& linked_phrasebank() {
  static const Phrasebank entries{open_linked,   pb_close,    pb_get_tag,  pb_get_tag_defaulted,
                                  pb_set_tag,    pb_read_row, pb_write_row};
  return entries;
}

void shift_row(const uint8_t* source, int64_t left, int64_t bits, uint8_t* out) {
  const uint8_t* s = source + left / 8;
  const int shift = static_cast<int>(left % 8);
  const int64_t bytes = (bits + 7) / 8;
  for (int64_t k = 0; k < bytes; ++k) {
    uint32_t v = static_cast<uint32_t>(s[k]) << shift;
    if (shift != 0) v |= static_cast<uint32_t>(s[k + 1]) >> (8 - shift);
    out[k] = static_cast<uint8_t>(v);
  }
  if (const int rest = static_cast<int>(bits % 8); rest != 0) {
    out[bytes - 1] = static_cast<uint8_t>(out[bytes - 1] & (0xFF00u >> rest));
  }
}

uint32_t get_numbering(const Phrasebank& pb, const char* file, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return plat::kErrorInvalidParameter;
  buffer[0] = '\0';
  buffer[size - 1] = '\0';
  File tif(pb, file, "r");
  if (!tif) return last_error();
  char* description = nullptr;
  if (pb.get_tag(tif.get(), kTagDescription, &description) == 1 && description != nullptr) {
    if (const char* at = std::strstr(description, kMarker); at != nullptr) {
      const char* id = at + sizeof kMarker - 1;
      const size_t n = std::min<size_t>(std::strlen(id), size - 1);
      std::memcpy(buffer, id, n);
      buffer[n] = '\0';
    }
  }
  tif.close();
  return 0;
}

uint32_t set_numbering(const Phrasebank& pb, const char* file, const char* identifier) {
  if (file == nullptr || identifier == nullptr) return plat::kErrorInvalidParameter;
  File source(pb, file, "r");
  if (!source) return last_error();
  if (!is_bilevel(pb, source.get())) return plat::kErrorInvalidParameter;
  RECT whole{0, 0, 0, 0};
  uint32_t width = 0;
  if (const uint32_t e = place_rect(pb, source.get(), whole, width); e != 0) return e;

  // The new page goes beside the old one, written through the platform's
  // replacing writer (PHRASEBANK writes its temporary by name), and replaces
  // the old one only when whole; a process that dies meanwhile leaves a
  // temporary that the next writer of the page removes.
  plat::AtomicFile out;
  if (const uint32_t e = out.open(file); e != 0) return e;
  uint32_t result = 0;
  {
    File target(pb, out.writing_path().c_str(), "w");
    if (!target) {
      result = last_error();
    } else {
      const std::string description = std::string(kMarker) + identifier;
      pb.set_tag(target.get(), kTagDescription, description.c_str());
      set_page_tags(pb, source.get(), target.get(), whole);
      result = copy_rows(pb, source.get(), target.get(), whole, width);
      const uint32_t closed = target.close();
      if (result == 0) result = closed;
    }
  }
  source.close();
  if (result == 0) return out.commit();
  out.abort();
  return result;
}

uint32_t cut_rect(const Phrasebank& pb, const char* source_path, const char* target_path, RECT* rect) {
  if (source_path == nullptr || target_path == nullptr || rect == nullptr) return plat::kErrorInvalidParameter;
  File source(pb, source_path, "r");
  if (!source) return last_error();
  // The source is judged before the target is opened, so that a refused
  // cut leaves the target as it was.
  if (!is_bilevel(pb, source.get())) return plat::kErrorInvalidParameter;
  uint32_t width = 0;
  if (const uint32_t e = place_rect(pb, source.get(), *rect, width); e != 0) return e;
  File target(pb, target_path, "w");
  if (!target) return last_error();
  pb.set_tag(target.get(), kTagSamplesPerPixel, 1);
  pb.set_tag(target.get(), kTagBitsPerSample, 1);
  set_page_tags(pb, source.get(), target.get(), *rect);
  if (const uint32_t e = copy_rows(pb, source.get(), target.get(), *rect, width); e != 0) return e;
  char* description = nullptr;
  if (pb.get_tag(source.get(), kTagDescription, &description) == 1 && description != nullptr) {
    pb.set_tag(target.get(), kTagDescription, description);
  }
  return target.close();
}

}  // namespace tiffop

uint32_t TIFFop_GetNumbering(const char* file, char* buffer, uint32_t size) {
  return tiffop::get_numbering(tiffop::linked_phrasebank(), file, buffer, size);
}
uint32_t TIFFop_SetNumbering(const char* file, const char* identifier) {
  return tiffop::set_numbering(tiffop::linked_phrasebank(), file, identifier);
}
uint32_t TIFFop_CutRect(const char* source, const char* target, RECT* rect) {
  return tiffop::cut_rect(tiffop::linked_phrasebank(), source, target, rect);
}
