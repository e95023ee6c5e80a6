// The system's one reader and writer of 1-bit BMP and TIFF files.
//
// A static library (`imfile`) that the image-file stand-in (libharborlib.so),
// the result-view stand-in, the TIFF tag library stand-in and the scanner
// library link. Readers take a whole file's bytes and check every size and
// offset against them before anything is allocated; writers give the bytes
// of the new file, which replace_file puts in place as one replacement, or
// write a TIFF page by page through TiffFileWriter. Every file imfile writes
// replaces its target through the platform's replacing writer
// (plat::AtomicFile): a failure never leaves a partial file where a good one
// was.
//
// A page is held as a device-independent bitmap: a header with a two-entry
// colour table and rows bottom-up, each row a whole number of 32-bit words,
// the leftmost pixel in the most significant bit. Results are status words of
// the image-file library (`kIm...` below, 0 for success).
//
// Index
//   status words          kImOk .. kImNoMemory
//   page                  DibPage, dib_stride
//   BMP file header       BITMAPFILEHEADER, write_bmp_file_header, read_bmp_file_header
//   BMP                   read_bmp, write_bmp
//   TIFF                  read_tiff, write_tiff_g4
//   writing files         replace_file, TiffFileWriter
//   resolution rules      dpi_from_ppm, ppm_from_dpi
#pragma once
#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/dib.h"
#include "platform/files.h"

namespace harbor {

// Status words (the detail the image-file library reports).
inline constexpr uint32_t kImOk = 0;
inline constexpr uint32_t kImBadParameter = 1;
inline constexpr uint32_t kImNotTwoValued = 4;    // more than one bit per pixel
inline constexpr uint32_t kImDamaged = 10;        // a header or directory that cannot be
inline constexpr uint32_t kImUnsupported = 11;    // not BMP or TIFF, or a kind left out
inline constexpr uint32_t kImTruncated = 12;      // data past the end of the file
inline constexpr uint32_t kImCannotRead = 14;     // the file cannot be opened
inline constexpr uint32_t kImReadFault = 15;      // reading failed part way
inline constexpr uint32_t kImCannotWrite = 16;
inline constexpr uint32_t kImUndecodable = 17;    // compressed data the decoder refuses
inline constexpr uint32_t kImNoMemory = 21;
// Not a status the library reports: a reader that describes a page of more
// than one bit per pixel without reading its bits (DeepPages::Describe).
inline constexpr uint32_t kImDescribed = 0xFFFF;

// How a reader treats a page of more than one bit per pixel.
//   Refuse    kImNotTwoValued (the page library's read).
//   Describe  the form-definition editor's read: a BMP of 4 or 8 bits per
//             pixel whose colour table has two entries is packed to one bit
//             per pixel, its two entries kept, and read as any 1-bit page;
//             any other deep page (more colours, 24 bits, grey or colour
//             TIFF) answers kImDescribed with only `info.bmiHeader` filled
//             as the file gives it (its bit count, and biClrUsed 0 or above
//             2) and no bits, so the caller can refuse it by its header.
enum class DeepPages { Refuse, Describe };

// Largest side and largest bits block a reader accepts: an A0 sheet at
// 600 dpi fits, a forged header asking for gigabytes does not. A reader's
// `max_bits` may lower the block's limit (a page larger answers
// kImUnsupported).
inline constexpr uint32_t kMaxSide = 32767;
inline constexpr size_t kMaxBitsBytes = size_t{128} << 20;

// Rows of whole 32-bit words.
constexpr size_t dib_stride(uint32_t width) { return (static_cast<size_t>(width) + 31) / 32 * 4; }

// One 1-bit page. `info.bmiHeader` has biSize 40, a positive height (rows
// bottom-up), 1 plane, bit count 1, no compression, biSizeImage equal to
// bits.size() and biClrUsed 2; the colour table says which value is black.
struct DibPage {
  BITMAPINFO_1BIT info{};
  std::vector<uint8_t> bits;  // bottom-up rows of dib_stride(width) bytes
  uint16_t x_dpi = 0;
  uint16_t y_dpi = 0;
  // TIFF only: the ImageDescription text of the page (empty when none).
  std::vector<uint8_t> description;
};

// The header of a DibPage of this size and density.
BITMAPINFOHEADER dib_page_header(uint32_t width, uint32_t height, int32_t xppm, int32_t yppm);

// Dots per inch from dots per metre (half up: a remainder of at least 5000
// of 10000 rounds up), and back (a remainder of at least 128 of 254 rounds up).
constexpr uint32_t dpi_from_ppm(uint32_t ppm) {
  const uint64_t v = static_cast<uint64_t>(ppm) * 254;
  return static_cast<uint32_t>(v / 10000 + (v % 10000 >= 5000 ? 1 : 0));
}
constexpr uint32_t ppm_from_dpi(uint32_t dpi) {
  const uint64_t v = static_cast<uint64_t>(dpi) * 10000;
  return static_cast<uint32_t>(v / 254 + (v % 254 >= 128 ? 1 : 0));
}

// ---------------------------------------------------------------------------
// The 14-byte BMP file header:
//   +0 u16 bfType ("BM")  +2 u32 bfSize  +6 u16 bfReserved1  +8 u16 bfReserved2
//   +10 u32 bfOffBits (from the start of the file to the bits)
struct BITMAPFILEHEADER {
  uint16_t bfType = 0;
  uint32_t bfSize = 0;
  uint16_t bfReserved1 = 0;
  uint16_t bfReserved2 = 0;
  uint32_t bfOffBits = 0;
};
inline constexpr size_t kBitmapFileHeaderSize = 14;
inline constexpr uint16_t kBmpMagic = 0x4D42;  // "BM"
void write_bmp_file_header(const BITMAPFILEHEADER& h, uint8_t* out);
// False (the reader failed) when fewer than 14 bytes are left.
bool read_bmp_file_header(plat::ByteReader& r, BITMAPFILEHEADER& h);

// ---------------------------------------------------------------------------
// BMP. Reading takes an uncompressed BMP of any bit count: more than one bit
// per pixel answers kImNotTwoValued; a file that is not a BMP kImUnsupported;
// compressed BMPs kImUnsupported; headers that contradict themselves
// kImDamaged; bits beyond the end of the file kImTruncated. Top-down files
// (negative height) are turned into bottom-up rows. The resolution comes
// from the pixels per metre.
uint32_t read_bmp(std::span<const uint8_t> file, DibPage& out, size_t max_bits = kMaxBitsBytes,
                  DeepPages deep = DeepPages::Refuse);
// The file's bytes: file header, info header, the two colour entries, bits.
// kImBadParameter for a page whose header does not describe its bits.
uint32_t write_bmp(const DibPage& page, std::vector<uint8_t>& out);

// ---------------------------------------------------------------------------
// TIFF through libtiff. Reading takes page 0 of a striped, one-sample,
// one-bit file in any compression libtiff decodes; photometric
// interpretation 0 (white is 0) or 1 (black is 0) becomes the matching
// colour table. More bits or samples answer kImNotTwoValued, tiles and
// other interpretations kImUnsupported, a damaged directory kImDamaged,
// strips beyond the file kImTruncated and data the decoder refuses
// kImUndecodable.
uint32_t read_tiff(std::span<const uint8_t> file, DibPage& out, size_t max_bits = kMaxBitsBytes,
                   DeepPages deep = DeepPages::Refuse);
// Writes `page` as a G4-compressed page 0 (photometric interpretation 0)
// with its resolution in dots per inch and its description. When `keep` is
// the bytes of an earlier file with more than one page, its pages from 1 on
// follow, each with its strips copied as they are stored and its tags of
// size, sample layout, compression, resolution and description, so their
// pixels stay exactly as they were. kImCannotWrite when one of them cannot be
// copied (a tiled page), kImBadParameter for a page whose header does not
// describe its bits.
uint32_t write_tiff_g4(const DibPage& page, std::span<const uint8_t> keep, std::vector<uint8_t>& out);

// The number of pages (directories) of a TIFF file's bytes; 0 when it does
// not open.
uint32_t tiff_page_count(std::span<const uint8_t> file);

// ---------------------------------------------------------------------------
// Writing files.
//
// Puts `bytes` at `path` as one replacement (without forcing them to the
// disk): kImOk; kImNoMemory when memory or the system's resources ran out;
// kImCannotWrite for any other failure, the file at `path` left as it was.
uint32_t replace_file(const std::string& path, std::span<const uint8_t> bytes);

// A TIFF file that libtiff writes page by page, replacing its target only
// when finished. libtiff writes the replacing writer's temporary by name (it
// seeks and reads back its directories); finish(true) renames it over the
// target. Until then the target stays as it was: a writer dropped
// unfinished removes its temporary, and one a dead process left is removed
// by the next writer of the same target. A device or FIFO target is written
// through (see plat::AtomicFile). The pages are the caller's: it sets each
// page's tags and writes its rows and directories through tiff(), so each
// caller keeps the tags it writes. libtiff's messages name the target.
class TiffFileWriter {
 public:
  // libtiff refused to open the temporary (open's answer).
  static constexpr uint32_t kLibtiffRefused = 29;  // ERROR_WRITE_FAULT

  TiffFileWriter() = default;
  ~TiffFileWriter() { (void)finish(false); }
  TiffFileWriter(const TiffFileWriter&) = delete;
  TiffFileWriter& operator=(const TiffFileWriter&) = delete;

  // Opens the replacing writer of `path` and libtiff over its temporary,
  // with libtiff's open options when given (message handlers, allocation
  // limit; the caller keeps and frees them). 0; the replacing writer's
  // Windows error (2 a missing folder, 5 a folder or a file that may not be
  // written, ...); or kLibtiffRefused. A writer still open is finished
  // without keeping its file first.
  [[nodiscard]] uint32_t open(const std::string& path, TIFFOpenOptions* options = nullptr);
  // libtiff's handle of the file being written; null when not open.
  TIFF* tiff() const { return tif_; }
  // Closes libtiff's handle; with `keep` the file is put in place, else its
  // temporary is removed. 0 (also when not open), or the Windows error of
  // putting it in place.
  uint32_t finish(bool keep);

 private:
  TIFF* tif_ = nullptr;
  plat::AtomicFile file_;
  std::string name_;  // the target's path, which libtiff names in its messages
};

}  // namespace harbor
