// What the control's tests build: files of bytes, definitions written by
// TEMPLEX, packed definition files, and multi-page TIFFs written with
// libtiff.
#pragma once
#include <tiffio.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/process.h"
#include "templex/tbformat.h"

namespace readpanel_test {

inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A small definition: one printed field on a 200 dpi form.
inline constexpr char kDefinitionText[] =
    "<FMT_VER VER=03>\r\n"
    "<FMT_UNIT X=200 Y=200>\r\n"
    "<IMG SRC=\"form.tif\">\r\n"
    "<SHEET SRC=\"form.skl\">\r\n"
    "<FIELD NAME=\"TANK00001\" SEQ=1 TYPE=RECOG OPT=\"OUT_CODE=JIS8\" RCG_TYPE=PRINT_ANK_W KOHO=10 THRES=5>\r\n"
    "\t<RECT U=80 D=120 L=20 R=300 NR=5 TYPE=FREE_TRUE_ANK COLS=1>\r\n"
    "\t</RECT>\r\n"
    "</FIELD>\r\n";

// Writes a definition through TEMPLEX at `path` naming `image` and `sheet`.
inline bool write_definition(const std::string& path, const char* image, const char* sheet) {
  write_bytes(path, kDefinitionText);
  CTBFMT_LYTINF handle;
  if (static_cast<uint32_t>(handle.lytinf_Open(path.c_str())) >= 0xC0000000u) return false;
  const bool ok = handle.lytinf_Chg_ImgAndSheet(image, sheet) != 0 && handle.lytinf_Write(path.c_str()) == 1;
  handle.lytinf_Close();
  return ok;
}

// A packed definition file built record by record.
class PackedBuilder {
 public:
  explicit PackedBuilder(const std::string& leading) {
    put32(static_cast<uint32_t>(leading.size()));
    bytes_ += leading;
    count_at_ = bytes_.size();
    put32(0);
  }
  void Add(const std::string& definition, const std::string& dictionary) {
    put32(static_cast<uint32_t>(definition.size()));
    bytes_ += definition;
    put32(static_cast<uint32_t>(dictionary.size()));
    bytes_ += dictionary;
    ++count_;
    for (int i = 0; i < 4; ++i) bytes_[count_at_ + i] = static_cast<char>((count_ >> (8 * i)) & 0xFF);
  }
  const std::string& bytes() const { return bytes_; }

 private:
  void put32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_ += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  std::string bytes_;
  size_t count_at_ = 0;
  uint32_t count_ = 0;
};

// One page of a TIFF the tests write.
struct TiffPage {
  uint32_t width = 64;
  uint32_t height = 16;
  uint16_t bits = 1;
  uint16_t compression = COMPRESSION_CCITTFAX4;
  uint16_t photometric = PHOTOMETRIC_MINISWHITE;
  std::string page_name;    // none when empty
  std::string description;  // none when empty
  float resolution = 200;
  // Rows of width * bits / 8 bytes (rounded up); made from `seed` when
  // empty.
  std::vector<uint8_t> rows;
  uint8_t seed = 1;

  uint32_t row_bytes() const { return (width * bits + 7) / 8; }
  std::vector<uint8_t> pixels() const {
    if (!rows.empty()) return rows;
    std::vector<uint8_t> out(static_cast<size_t>(row_bytes()) * height);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>((i * 37 + seed * 101) ^ (i >> 3));
    return out;
  }
};

// Writes the pages into one file; false when libtiff refuses.
inline bool write_tiff(const std::string& path, const std::vector<TiffPage>& pages) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) return false;
  bool ok = true;
  for (const TiffPage& p : pages) {
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, pages.size() > 1 ? FILETYPE_PAGE : 0);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, p.resolution);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, p.resolution);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.height);
    if (!p.page_name.empty()) TIFFSetField(tif, TIFFTAG_PAGENAME, p.page_name.c_str());
    if (!p.description.empty()) TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, p.description.c_str());
    std::vector<uint8_t> px = p.pixels();
    for (uint32_t y = 0; y < p.height && ok; ++y) {
      ok = TIFFWriteScanline(tif, px.data() + static_cast<size_t>(y) * p.row_bytes(), y, 0) == 1;
    }
    ok = ok && TIFFWriteDirectory(tif) == 1;
  }
  TIFFClose(tif);
  return ok;
}

// The first page of a TIFF as rows, with the tags the tests look at.
struct ReadPage {
  bool ok = false;
  uint32_t width = 0, height = 0;
  uint16_t compression = 0, photometric = 0, bits = 0, unit = 0, fill = 0;
  float xres = 0, yres = 0;
  bool has_page_name = false;
  std::string page_name, description;
  std::vector<uint8_t> rows;
};

inline ReadPage read_tiff(const std::string& path) {
  ReadPage r;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) return r;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &r.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &r.height);
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &r.compression);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &r.photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &r.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &r.unit);
  TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &r.fill);
  TIFFGetField(tif, TIFFTAG_XRESOLUTION, &r.xres);
  TIFFGetField(tif, TIFFTAG_YRESOLUTION, &r.yres);
  char* text = nullptr;
  if (TIFFGetField(tif, TIFFTAG_PAGENAME, &text) == 1 && text != nullptr) {
    r.has_page_name = true;
    r.page_name = text;
  }
  text = nullptr;
  if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &text) == 1 && text != nullptr) r.description = text;
  const tmsize_t row = TIFFScanlineSize(tif);
  r.rows.resize(static_cast<size_t>(row) * r.height);
  r.ok = row > 0;
  for (uint32_t y = 0; y < r.height && r.ok; ++y) {
    r.ok = TIFFReadScanline(tif, r.rows.data() + static_cast<size_t>(y) * static_cast<size_t>(row), y, 0) == 1;
  }
  TIFFClose(tif);
  return r;
}

// Page `number` of the sample order form, drawn at `path` by the sample's
// page program `tool` and taken as a page of a multi-page TIFF with the
// description `description`; false when it is not drawn or not read.
inline bool draw_order_page(const std::string& tool, const std::string& path, int number,
                            const std::string& description, TiffPage& page) {
  uint32_t code = 1;
  if (plat::start_process(tool, {path, "--page", std::to_string(number)}, true, &code) != 0 || code != 0)
    return false;
  const ReadPage drawn = read_tiff(path);
  if (!drawn.ok) return false;
  page.width = drawn.width;
  page.height = drawn.height;
  page.photometric = drawn.photometric;
  page.resolution = drawn.xres;
  page.rows = drawn.rows;
  page.description = description;
  return true;
}

}  // namespace readpanel_test
