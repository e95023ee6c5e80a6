// PHRASEBANK stand-in over libtiff.
//
//   tag table           the tags callers pass and the form of their values
//   messages            libtiff's errors and warnings to the trace console
//   opening, closing    pb_open, pb_close
//   tags                pb_get_tag, pb_get_tag_defaulted, pb_set_tag
//   pages and rows      pb_next_page, pb_row_size, pb_read_row, pb_write_row
#include "outside/PHRASEBANK/phrasebank.h"

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "outside/HARBORLIB/imfile.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/files.h"

// A file read through libtiff's handle, or written through the image-file
// code's TIFF writer, which puts it in place only when it is closed whole.
struct PbTiff {
  TIFF* tif = nullptr;
  harbor::TiffFileWriter writer;
};

namespace {

enum class Form { Text, U16, U32, Real };

struct TagForm {
  uint32_t tag;
  Form form;
};

constexpr TagForm kTags[] = {
    {254, Form::U32}, {255, Form::U16}, {256, Form::U32}, {257, Form::U32}, {258, Form::U16},
    {259, Form::U16}, {262, Form::U16}, {266, Form::U16}, {270, Form::Text}, {272, Form::Text},
    {274, Form::U16}, {277, Form::U16}, {278, Form::U32}, {281, Form::U16}, {282, Form::Real},
    {283, Form::Real}, {284, Form::U16}, {285, Form::Text}, {293, Form::U32}, {296, Form::U16},
    {305, Form::Text}, {306, Form::Text},
};

const TagForm* find_tag(uint32_t tag) {
  for (const TagForm& t : kTags) {
    if (t.tag == tag) return &t;
  }
  return nullptr;
}

// The largest block libtiff may allocate for one strip or directory: a
// forged header cannot make it ask for gigabytes.
constexpr tmsize_t kMaxAlloc = tmsize_t{256} << 20;

int to_console(TIFF*, void*, const char* module, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  plat::cprintf("PHRASEBANK: %s: %s\n", module ? module : "", text);
  return 1;  // handled: libtiff's own handler (standard error) stays quiet
}

int32_t fail(uint32_t error, int32_t result) {
  plat::SetLastError(error);
  return result;
}

// The error of a failed libtiff call that reads or writes the file: what
// the system said, else a damaged file.
uint32_t io_error(int saved_errno) {
  return saved_errno != 0 ? plat::win32_from_errno(saved_errno) : plat::kErrorInvalidData;
}

// Stores a tag's value through the variadic pointer of its form. `get` is
// TIFFGetField or TIFFGetFieldDefaulted.
template <class Get>
int32_t get_value(PbTiff* h, uint32_t tag, va_list args, Get get) {
  if (h == nullptr) return fail(plat::kErrorInvalidHandle, 0);
  const TagForm* t = find_tag(tag);
  if (t == nullptr) return fail(plat::kErrorInvalidParameter, 0);
  // A tag libtiff does not know for this page is simply not there; asking
  // would only print libtiff's complaint.
  if (TIFFFindField(h->tif, tag, TIFF_ANY) == nullptr) return 0;
  switch (t->form) {
    case Form::Text: {
      char** out = va_arg(args, char**);
      char* text = nullptr;
      if (out == nullptr || get(h->tif, tag, &text) != 1 || text == nullptr) return 0;
      *out = text;
      return 1;
    }
    case Form::U16: {
      uint16_t* out = va_arg(args, uint16_t*);
      uint16_t v = 0;
      if (out == nullptr || get(h->tif, tag, &v) != 1) return 0;
      *out = v;
      return 1;
    }
    case Form::U32: {
      uint32_t* out = va_arg(args, uint32_t*);
      uint32_t v = 0;
      if (out == nullptr || get(h->tif, tag, &v) != 1) return 0;
      *out = v;
      return 1;
    }
    case Form::Real: {
      float* out = va_arg(args, float*);
      float v = 0;
      if (out == nullptr || get(h->tif, tag, &v) != 1) return 0;
      *out = v;
      return 1;
    }
  }
  return 0;
}

}  // namespace

PbTiff* pb_open(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) {
    plat::SetLastError(plat::kErrorInvalidParameter);
    return nullptr;
  }
  const bool write = std::strcmp(mode, "w") == 0;
  if (!write && std::strcmp(mode, "r") != 0) {
    plat::SetLastError(plat::kErrorInvalidParameter);
    return nullptr;
  }
  std::unique_ptr<PbTiff> h(new (std::nothrow) PbTiff);
  std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> opts(TIFFOpenOptionsAlloc(),
                                                                       &TIFFOpenOptionsFree);
  if (h == nullptr || opts == nullptr) {
    plat::SetLastError(plat::kErrorNotEnoughMemory);
    return nullptr;
  }
  TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), to_console, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), to_console, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), kMaxAlloc);
  if (write) {
    // A new file replaces the one at the path only when it is closed whole.
    // Its errors are those of opening the file itself: a missing folder
    // answers 2, and a file libtiff cannot start 13.
    uint32_t rc = h->writer.open(path, opts.get());
    if (rc == plat::kErrorPathNotFound) rc = plat::kErrorFileNotFound;
    if (rc == harbor::TiffFileWriter::kLibtiffRefused) rc = plat::kErrorInvalidData;
    if (rc != 0) {
      plat::SetLastError(rc);
      return nullptr;
    }
    h->tif = h->writer.tiff();
    return h.release();
  }
  // The descriptor is opened here, so that a file that cannot be opened
  // reports why, apart from one that is no TIFF.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    plat::SetLastError(plat::win32_from_errno(errno));
    return nullptr;
  }
  h->tif = TIFFFdOpenExt(fd, path, "r", opts.get());
  if (h->tif == nullptr) {
    // libtiff closes the descriptor only once it has a handle.
    plat::close_descriptor(fd);
    plat::SetLastError(plat::kErrorInvalidData);
    return nullptr;
  }
  return h.release();
}

int32_t pb_close(PbTiff* h) {
  if (h == nullptr) return fail(plat::kErrorInvalidHandle, 0);
  int32_t result = 1;
  if (h->writer.tiff() != nullptr) {
    errno = 0;
    if (TIFFFlush(h->tif) != 1) result = fail(io_error(errno), 0);
    // A file whose end could not be written is dropped: the file that was
    // at the path stays.
    const uint32_t placed = h->writer.finish(result == 1);
    if (placed != 0 && result == 1) result = fail(placed, 0);
  } else {
    TIFFClose(h->tif);
  }
  delete h;
  return result;
}

int32_t pb_get_tag(PbTiff* h, uint32_t tag, ...) {
  va_list args;
  va_start(args, tag);
  const int32_t r = get_value(h, tag, args, [](TIFF* t, uint32_t g, auto* out) { return TIFFGetField(t, g, out); });
  va_end(args);
  return r;
}

int32_t pb_get_tag_defaulted(PbTiff* h, uint32_t tag, ...) {
  va_list args;
  va_start(args, tag);
  const int32_t r =
      get_value(h, tag, args, [](TIFF* t, uint32_t g, auto* out) { return TIFFGetFieldDefaulted(t, g, out); });
  va_end(args);
  return r;
}

int32_t pb_set_tag(PbTiff* h, uint32_t tag, ...) {
  if (h == nullptr) return fail(plat::kErrorInvalidHandle, 0);
  const TagForm* t = find_tag(tag);
  if (t == nullptr) return fail(plat::kErrorInvalidParameter, 0);
  va_list args;
  va_start(args, tag);
  int r = 0;
  switch (t->form) {
    case Form::Text: {
      const char* text = va_arg(args, const char*);
      r = text != nullptr ? TIFFSetField(h->tif, tag, text) : 0;
      break;
    }
    case Form::U16:
      r = TIFFSetField(h->tif, tag, static_cast<uint16_t>(va_arg(args, int)));
      break;
    case Form::U32:
      r = TIFFSetField(h->tif, tag, va_arg(args, uint32_t));
      break;
    case Form::Real:
      r = TIFFSetField(h->tif, tag, va_arg(args, double));
      break;
  }
  va_end(args);
  return r == 1 ? 1 : fail(plat::kErrorInvalidParameter, 0);
}

int32_t pb_next_page(PbTiff* h) {
  if (h == nullptr) return fail(plat::kErrorInvalidHandle, 0);
  return TIFFReadDirectory(h->tif) == 1 ? 1 : 0;
}

int32_t pb_row_size(PbTiff* h) {
  if (h == nullptr) return fail(plat::kErrorInvalidHandle, 0);
  const uint64_t size = TIFFScanlineSize64(h->tif);
  if (size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return 0;
  return static_cast<int32_t>(size);
}

int32_t pb_read_row(PbTiff* h, void* buffer, uint32_t row, uint16_t sample) {
  if (h == nullptr || buffer == nullptr) return fail(plat::kErrorInvalidParameter, -1);
  if (TIFFReadScanline(h->tif, buffer, row, sample) != 1) return fail(plat::kErrorInvalidData, -1);
  return 1;
}

int32_t pb_write_row(PbTiff* h, void* buffer, uint32_t row, uint16_t sample) {
  if (h == nullptr || buffer == nullptr) return fail(plat::kErrorInvalidParameter, -1);
  errno = 0;
  if (TIFFWriteScanline(h->tif, buffer, row, sample) != 1) return fail(io_error(errno), -1);
  return 1;
}
