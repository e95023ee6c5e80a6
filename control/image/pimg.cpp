// The page steps: image files through HARBORLIB, the matcher's image record,
// the block's page fields, write-back and black-frame clearing.
//
//   HARBORLIB          harbor(), pimg_SetHarborForTest, pimg_ReleaseHarbor,
//                      pimg_HarborCode
//   file kinds         file_type
//   loading            test_open, read_file (pimg_ReadFile), bits_from_dib
//                      (pimg_BtoN), pimg_ReadImageFile (pimg_Conv)
//   records            pimg_SetTrwImage, pimg_SetParam
//   writing            dib_from_page (pimg_NtoB, pimg_DibHeader), test_create,
//                      write_file (pimg_WriteFile), pimg_Save
//   black frames       pimg_BGclear
#include "control/image/pimg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/VeskShare/basekit.h"
#include "control/APIs/pgctl.h"
#include "control/image/pgframe.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/module.h"
#include "platform/registry.h"

namespace {

// ---------------------------------------------------------------------------
// HARBORLIB: loaded once per process, without a lock (the loader counts
// references, so two first loads at once only load it twice).
plat::Module g_harbor_module = nullptr;
// Filled only once all three entries have resolved, and set together with g_harbor_module.
HarborEntries g_harbor{};
// While this is set, harbor() returns it and never loads the library.
const HarborEntries* g_harbor_double = nullptr;

// The entries, or null with the Windows error left in `err`.
const HarborEntries* harbor(uint32_t& err) {
  // The double wins even when the real library is already loaded.
  if (g_harbor_double) return g_harbor_double;
  if (!g_harbor_module) {
    plat::Module m = plat::load_library("HARBORLIB");
    if (!m) {
      // GetLastError can answer 0; Windows' module-not-found number 126 is reported then.
      err = plat::GetLastError() ? plat::GetLastError() : 126;
      return nullptr;
    }
    HarborEntries e;
    e.read = reinterpret_cast<decltype(e.read)>(plat::get_proc(m, "ImReadFile"));
    e.write = reinterpret_cast<decltype(e.write)>(plat::get_proc(m, "ImWriteFile"));
    e.destroy = reinterpret_cast<decltype(e.destroy)>(plat::get_proc(m, "ImDestroyImage"));
    // All three entries must resolve. Otherwise the module is freed and nothing is kept, so a
    // later call tries the load again.
    if (!e.read || !e.write || !e.destroy) {
      plat::free_library(m);
      err = 127;  // procedure not found
      return nullptr;
    }
    g_harbor = e;
    // The module is recorded last, so the check at the top skips loading only once the entries are
    // complete.
    g_harbor_module = m;
  }
  return &g_harbor;
}

// ---------------------------------------------------------------------------
// The file type from the text after the last '.' of the path: 768 BMP,
// 256 TIFF, 0 neither.
uint32_t file_type(const char* path) {
  // strrchr finds the last dot, so "a.b.tif" gives "tif". A dot in a folder, as in "dir.x/page",
  // gives "x/page", which matches no kind.
  const char* dot = std::strrchr(path, '.');
  if (!dot) return 0;
  const char* ext = dot + 1;
  if (strcasecmp(ext, "bmp") == 0) return kImFormatBmp;
  // strcasecmp ignores case, so "SCAN.TIF" and "scan.tiff" are both TIFF.
  if (strcasecmp(ext, "tif") == 0 || strcasecmp(ext, "tiff") == 0) return kImFormatTiff;
  return 0;
}

// errno is translated into the Windows numbering, so callers switch on a single set of numbers.
uint32_t errno_error() { return plat::win32_from_errno(errno); }

// Opens the file for reading and closes it at once: 0 or a Windows error.
uint32_t test_open(const char* path) {
  std::string resolved;
  if (uint32_t e = plat::resolve_path(path, resolved)) return e;
  // Non-blocking, so that a FIFO without a writer cannot hang the caller.
  const int fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno_error();
  // The descriptor is closed at once; the call only proves the path can be opened, and HARBORLIB
  // opens the file again by path.
  plat::close_descriptor(fd);
  return 0;
}

// Tests that the file can be written without making it: an existing file
// is opened for writing and closed; for a new one its folder must take a
// file. A failed write then leaves no empty file behind.
uint32_t test_create(const char* path) {
  std::string resolved;
  if (uint32_t e = plat::resolve_path(path, resolved)) return e;
  // What is not a plain file (a FIFO, a device) is only asked whether it may
  // be written: opening a FIFO's writing end would block without a reader,
  // and closing it would end the stream for the reader there is.
  struct stat st{};
  if (::stat(resolved.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // A folder is reported as 5, Windows' access-denied number, which pimg_Save turns into
    // 0xE1932234.
    if (S_ISDIR(st.st_mode)) return 5;
    return ::access(resolved.c_str(), W_OK) == 0 ? 0 : errno_error();
  }
  // There is no O_CREAT, so this open never makes a new file.
  const int fd = ::open(resolved.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    plat::close_descriptor(fd);
    return 0;
  }
  // Only ENOENT, a missing file, goes on to test whether its folder can take a new file.
  if (errno != ENOENT) return errno_error();
  const size_t slash = resolved.rfind('/');
  // "out.bmp" gives ".", "/out.bmp" gives "/", and "/a/b.bmp" gives "/a".
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : resolved.substr(0, slash));
  // Adding an entry needs both write and search permission on the folder. A missing folder is
  // reported as 3, the path-not-found number.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return errno == ENOENT ? 3 : errno_error();
  return 0;
}

// ---------------------------------------------------------------------------
// pimg_ReadFile (module 0x192).
bool read_file(const HarborEntries& h, const char* path, uint32_t type, IM_IMAGE& image) {
  // The kind is checked before the file is touched; this code is stored without severity and
  // without a trace.
  if (type != kImFormatBmp && type != kImFormatTiff) {
    pgctl::set_code(0x01920057u);
    return false;
  }
  uint32_t code = 0;
  switch (test_open(path)) {
    case 0: break;
    case 2: code = 0xE1922230u; break;
    // These four Windows numbers all share the bad-path code.
    case 3: case 53: case 123: case 161: code = 0xE1922231u; break;
    case 5: code = 0xE1922234u; break;
    default: code = 0xE1922232u; break;
  }
  if (!code) {
    uint32_t status = 0;
    // The record starts zeroed for each read.
    std::memset(&image, 0, sizeof image);
    // The read entry answers 0 on failure, and its status word is mapped under module 0x192.
    if (h.read(path, &image, type, 2, &status) == 0) code = pimg_HarborCode(status, 0x192);
  }
  if (code) {
    // The code is stored as it is, not through make_error, and is traced under 0x192 here before
    // the caller traces it again under its own module.
    pgctl::set_code(code);
    pgctl::trace(0x192, code);
    return false;
  }
  return true;
}

// pimg_BtoN (module 0x198): the description's bottom-up rows as top-down
// page bits, black = 1. Raises its codes.
uint8_t* bits_from_dib(const IM_IMAGE& image) {
  // Failures are thrown as pgctl::Failure; pimg_ReadImageFile catches them, traces them under
  // 0x198 and throws them on.
  if (!image.dib || !image.bits) pgctl::raise(0x01980057u);
  const BITMAPINFOHEADER& h = image.dib->bmiHeader;
  const uint64_t bpl = image.bytes_per_line;
  // The image size must equal bpl × height exactly: bpl 4 and height 10 need biSizeImage 40. A
  // height that is 0 or below is rejected, so top-down DIBs are refused.
  if (h.biHeight <= 0 || h.biWidth <= 0 || bpl * static_cast<uint64_t>(h.biHeight) != h.biSizeImage)
    pgctl::raise(0x01980057u);
  const uint32_t height = static_cast<uint32_t>(h.biHeight);
  // bpl × 8 is the padded row length in bits, so the limit applies to that: bpl 1025 gives 8200
  // and is refused.
  if (height > 8192 || bpl * 8 > 8192) pgctl::raise(0xE1982236u);
  if (h.biBitCount != 1) pgctl::raise(0xE1982237u);
  const auto is = [](const RGBQUAD& q, uint8_t v) { return q.rgbRed == v && q.rgbGreen == v && q.rgbBlue == v; };
  const RGBQUAD* c = image.dib->bmiColors;
  // With entry 0 black and entry 1 white, a 1 bit in the file is white, so every byte is inverted
  // to make black = 1. The opposite table is copied as it is.
  const bool invert = is(c[0], 0) && is(c[1], 255);
  const bool copy = is(c[0], 255) && is(c[1], 0);
  // The block is allocated before the colour table is judged, so an allocation failure is reported
  // before an unsupported table. On an unsupported table the block is freed.
  uint8_t* bits = static_cast<uint8_t*>(vm_alloc(bpl * height));
  if (!bits) pgctl::raise(0xC1980008u);
  if (!invert && !copy) {
    vm_free(bits);
    pgctl::raise(0x0198000Du);
  }
  for (uint32_t y = 0; y < height; ++y) {
    // DIB rows run bottom-up, so output row y comes from file row height-1-y. With height 3,
    // output row 0 is file row 2.
    const uint8_t* src = image.bits + (height - 1 - y) * bpl;
    uint8_t* dst = bits + y * bpl;
    if (invert)
      for (uint64_t i = 0; i < bpl; ++i) dst[i] = static_cast<uint8_t>(~src[i]);
    else
      std::memcpy(dst, src, bpl);
  }
  return bits;
}

// Releases HARBORLIB's image when the load step leaves.
struct HeldImage {
  const HarborEntries* h;
  IM_IMAGE image{};
  // Set only after a successful read, so destroy is never called on a record the read did not
  // fill.
  bool held = false;
  ~HeldImage() {
    if (held) {
      uint32_t status = 0;
      h->destroy(&image, &status);
    }
  }
};

}  // namespace

uint32_t pimg_HarborCode(uint32_t status, uint32_t module) {
  uint32_t detail = 0x0057;
  // The upper 16 bits of status choose the detail, and most details carry their own severity bits.
  // The module is ORed into bits 16 to 27: status 11 under 0x193 gives 0xE1932236. An unknown
  // status gives 0x01920057 or 0x01930057, without severity.
  switch (status >> 16) {
    case 4: detail = 0xE0002237u; break;
    case 10: case 12: case 17: detail = 0xE0002235u; break;
    case 11: detail = 0xE0002236u; break;
    case 14: case 15: detail = 0xE0002232u; break;
    case 16: detail = 0xE0002233u; break;
    case 21: detail = 0xC0000008u; break;
    default: break;
  }
  return detail | (module << 16);
}

void pimg_SetHarborForTest(const HarborEntries* entries) { g_harbor_double = entries; }

void pimg_ReleaseHarbor() {
  if (g_harbor_module) plat::free_library(g_harbor_module);
  // The entries are cleared as well, so the next harbor() call loads the library again.
  g_harbor_module = nullptr;
  g_harbor = {};
}

int pimg_ReadImageFile(const char* path, const char* source, CImage** out) {
  // *out is nulled first, so every failure leaves it null.
  if (out) *out = nullptr;
  uint32_t code = 0;
  try {
    if (!path || !out) pgctl::raise(0x01940057u);
    uint32_t err = 0;
    const HarborEntries* h = harbor(err);
    // The Windows error's low 16 bits go under module 0x194 with no severity: 126 gives
    // 0x0194007E.
    if (!h) pgctl::raise(0x01940000u | (err & 0xFFFF));
    const uint32_t type = file_type(path);
    if (!type) pgctl::raise(0xE1942236u);
    pgctl::print("イメージファイルロード & コンバート開始\n");
    const uint32_t start = pgctl::tick();
    HeldImage held{h};
    // read_file has already stored and traced its code. It is raised again so that the common exit
    // below traces it under 0x194 as well.
    if (!read_file(*h, path, type, held.image)) pgctl::raise(pgctl::last_code());
    held.held = true;
    uint8_t* bits = nullptr;
    try {
      bits = bits_from_dib(held.image);
    } catch (const pgctl::Failure& f) {
      pgctl::trace(0x198, f.code);
      throw;
    }
    // Until the page takes the bits, any raise frees them through vm_free, while HeldImage
    // destroys HARBORLIB's image.
    std::unique_ptr<uint8_t, void (*)(void*)> owned(bits, vm_free);
    pgctl::print("イメージファイルコンバート終了  所用時間 = %d[ms]\n", static_cast<int>(pgctl::elapsed_ms(start)));
    const uint32_t xr = held.image.x_resolution, yr = held.image.y_resolution;
    // The resolutions are judged only after the conversion, so a page out of range still costs a
    // full conversion.
    if (xr < 120 || xr > 600 || yr < 120 || yr > 600) pgctl::raise(0xE1942236u);
    const uint32_t made = pgctl::tick();
    const BITMAPINFOHEADER& bh = held.image.dib->bmiHeader;
    // Densities of zero or below are passed as 0, and the rotation is 0. If the constructor
    // throws, owned still frees the bits.
    auto page = std::make_unique<CImage>(
        owned.get(), static_cast<uint32_t>(bh.biWidth), held.image.bytes_per_line, static_cast<uint32_t>(bh.biHeight),
        xr, yr, static_cast<uint32_t>(bh.biXPelsPerMeter > 0 ? bh.biXPelsPerMeter : 0),
        static_cast<uint32_t>(bh.biYPelsPerMeter > 0 ? bh.biYPelsPerMeter : 0), 0, bh.biBitCount);
    // The bits are released only after construction has succeeded, so the function no longer frees
    // them.
    owned.release();
    page->SetSourceName(source ? source : "");
    pgctl::print("CImageオブジェクト構築  所用時間 = %d[ms]\n", static_cast<int>(pgctl::elapsed_ms(made)));
    *out = page.release();
  } catch (const pgctl::Failure& f) {
    code = f.code;
  } catch (...) {
    // Any other exception, such as a failed allocation in make_unique, becomes the memory code
    // 0xC1940008.
    code = 0xC1940008u;
  }
  // Every exit is traced under 0x194, with 0 on success.
  pgctl::trace(0x194, code);
  if (code) {
    pgctl::set_code(code);
    return 0;
  }
  return 1;
}

int pimg_SetTrwImage(const CImage* page, TRW_IMAGE* record) {
  if (!page || !record) {
    // Here the failure is the plain Windows invalid-parameter number 87, not a module code, and it
    // is not traced.
    pgctl::set_code(87);
    return 0;
  }
  record->bits = page->GetBits();
  record->width = static_cast<int32_t>(page->GetWidth());
  record->height = static_cast<int32_t>(page->GetHeight());
  record->bytes = static_cast<int32_t>(page->GetBytesPerLine());
  // The dpi come from the page's resolution rules, which can derive them from the densities.
  page->GetDpi(&record->xdpi, &record->ydpi);
  return 1;
}

int pimg_SetParam(const CImage* page, PGCTL_LIBRARY* block) {
  if (!page || !block) {
    // module_code gives 0x01960057, which has no severity bits.
    pgctl::set_code(pgctl::module_code(0x196, 0x57));
    pgctl::trace(0x196, pgctl::module_code(0x196, 0x57));
    return 0;
  }
  block->bits = page->GetBits();
  block->width = page->GetWidth();
  block->height = page->GetHeight();
  block->bytes_per_line = page->GetBytesPerLine();
  block->rotation = page->GetRotation();
  page->GetDpi(&block->x_resolution, &block->y_resolution);
  block->bits_per_pixel = page->GetBitsPerPixel();
  return 1;
}

int pimg_Save(CImage* page, const char* path) {
  uint32_t code = 0;
  uint8_t* copy = nullptr;
  try {
    // A page without bits counts as a bad parameter, so the rows below are never read from null.
    if (!page || !path || !page->GetBits()) pgctl::raise(0x01950057u);
    // pimg_NtoB: bottom-up rows, every byte inverted (0 = black).
    page->Swap(CImage::kOrderByte);
    const size_t bpl = page->GetBytesPerLine();
    const uint32_t height = page->GetHeight();
    // The rows are flipped and inverted in a separate block, so the page's own bits are not
    // changed.
    copy = static_cast<uint8_t*>(vm_alloc(bpl * height));
    if (!copy) {
      pgctl::trace(0x199, 0xC1990008u);
      pgctl::raise(0xC1990008u);
    }
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t* src = page->GetBits() + static_cast<size_t>(height - 1 - y) * bpl;
      uint8_t* dst = copy + static_cast<size_t>(y) * bpl;
      // The page has black = 1 and palette entry 0 is black, so every byte is inverted. Read back,
      // bits_from_dib sees this table and inverts again, which restores black = 1.
      for (size_t i = 0; i < bpl; ++i) dst[i] = static_cast<uint8_t>(~src[i]);
    }
    // pimg_DibHeader.
    BITMAPINFO_1BIT info{};
    BITMAPINFOHEADER& h = info.bmiHeader;
    h.biSize = 40;
    h.biWidth = static_cast<int32_t>(page->GetWidth());
    h.biHeight = static_cast<int32_t>(height);
    h.biPlanes = 1;
    h.biBitCount = static_cast<uint16_t>(page->GetBitsPerPixel());
    h.biSizeImage = static_cast<uint32_t>(bpl * height);
    h.biXPelsPerMeter = static_cast<int32_t>(page->GetDensityX());
    h.biYPelsPerMeter = static_cast<int32_t>(page->GetDensityY());
    h.biClrUsed = 2;
    info.bmiColors[0] = {0, 0, 0, 0};
    info.bmiColors[1] = {255, 255, 255, 0};
    uint32_t xdpi = 0, ydpi = 0;
    page->GetDpi(&xdpi, &ydpi);
    IM_IMAGE image{};
    image.dib = &info;
    image.bits = copy;
    image.bytes_per_line = static_cast<uint32_t>(bpl);
    image.x_resolution = static_cast<uint16_t>(xdpi);
    image.y_resolution = static_cast<uint16_t>(ydpi);

    // The extension is checked only after the copy is made; the copy is still freed at the common
    // exit.
    const uint32_t type = file_type(path);
    if (!type) pgctl::raise(0xE1952236u);
    // pimg_WriteFile (module 0x193).
    uint32_t test = 0;
    switch (test_create(path)) {
      case 0: break;
      case 3: case 53: case 123: case 161: test = 0xE1932231u; break;
      case 5: test = 0xE1932234u; break;
      // Both disk-full numbers give 0xC1930070, which already has severity bits.
      case 39: case 112: test = 0xC1930070u; break;
      case 82: test = 0x01930052u; break;
      default: test = 0xE1932233u; break;
    }
    if (test) {
      pgctl::trace(0x193, test);
      pgctl::raise(test);
    }
    uint32_t err = 0;
    const HarborEntries* hl = harbor(err);
    if (!hl) pgctl::raise(0x01930000u | (err & 0xFFFF));
    // A BMP path is written as BMP and a TIFF path as G4.
    IM_WRITE_OPTIONS options{type == kImFormatBmp ? kImWriteBmp : kImWriteTiffG4, {0, 0, 0}};
    IM_RESOLUTION res{};
    if (type == kImFormatBmp) {
      // The dpi are turned into dots per metre, rounded to nearest: 200 gives 2000050/254 = 7874,
      // and 300 gives 11811.
      res = {(xdpi * 10000 + 50) / 254, (ydpi * 10000 + 50) / 254, 0, 0, kImUnitMetre, 0};
    } else {
      // TIFF takes the dpi as a ratio dpi/1 in inches.
      res = {xdpi, 1, ydpi, 1, kImUnitInch, 20};
    }
    uint32_t scratch = 0, status = 0;
    // The write entry answers 0 on failure; its status is mapped under 0x193, traced, then raised.
    if (hl->write(path, &image, type, &options, 0, 0, &res, &scratch, 0, &status) == 0) {
      const uint32_t c = pimg_HarborCode(status, 0x193);
      pgctl::trace(0x193, c);
      pgctl::raise(c);
    }
  } catch (const pgctl::Failure& f) {
    code = f.code;
  }
  // The copy is freed on both paths, because only Failure is caught above.
  if (copy) vm_free(copy);
  // Every exit is traced under 0x195, with 0 on success.
  pgctl::trace(0x195, code);
  if (code) {
    pgctl::set_code(code);
    return 0;
  }
  return 1;
}

namespace {

// A value under `Scanner\<source>`, else under `Scanner`, else 10.
uint32_t scanner_value(const std::string& source_key, const char* name) {
  uint32_t v = 0;
  // A result of 0 means the value was found; the source's own key is read first.
  if (plat::reg_read_dword(HKEY_LOCAL_MACHINE, source_key.c_str(), name, v) == 0) return v;
  const std::string scanner = std::string(plat::kFamilyKey) + "\\Scanner";
  if (plat::reg_read_dword(HKEY_LOCAL_MACHINE, scanner.c_str(), name, v) == 0) return v;
  // A value missing from both keys gives 10, so BlackFrame defaults to nonzero and the clearing
  // runs unless a key sets it to 0.
  return 10;
}

}  // namespace

int pimg_BGclear(CImage* page) {
  // The bits go to the library as 32-bit words, so bytes per line must be a whole number of words.
  if (!page || !page->GetBits() || !page->GetWidth() || !page->GetHeight() || !page->GetBytesPerLine() ||
      page->GetBytesPerLine() % 4 != 0) {
    // A step leaves its code without severity; the export makes it an error.
    pgctl::set_code(0x019A0057u);
    pgctl::trace(0x19A, 0x019A0057u);
    return 0;
  }
  const std::string source_key = std::string(plat::kFamilyKey) + "\\Scanner\\" + page->GetSourceName();
  const uint32_t top = scanner_value(source_key, "TopDisableLines");
  const uint32_t bottom = scanner_value(source_key, "BottomDisableLines");
  const uint32_t left = scanner_value(source_key, "LeftDisableLines");
  const uint32_t right = scanner_value(source_key, "RightDisableLines");
  const uint32_t frame = scanner_value(source_key, "BlackFrame");
  // With a frame setting of 0, the page and its byte order are left untouched.
  if (frame != 0) {
    // The in-place pass reads the page in byte order 1, so the page is converted to it first.
    page->Swap(CImage::kOrderByte);
    uint32_t xdpi = 0, ydpi = 0;
    page->GetDpi(&xdpi, &ydpi);
    lrf_back_out_main(reinterpret_cast<uint32_t*>(page->GetBits()), static_cast<int>(page->GetWidth()),
                      static_cast<int>(page->GetHeight()), static_cast<int>(page->GetBytesPerLine()),
                      static_cast<int>(top), static_cast<int>(bottom), static_cast<int>(left),
                      static_cast<int>(right), 0, 0, 0, 0, 0, static_cast<int>(xdpi), static_cast<int>(ydpi));
  }
  // This traces whatever last code the thread holds, which may be left from earlier, and the step
  // answers 1 either way.
  pgctl::trace(0x19A, pgctl::last_code());
  return 1;
}
