// The image control.
//
// Index
//   life                 ImageControl(), ~ImageControl, FreeImage
//   files                LoadImageFile, SaveImageFile
//   zoom and display     SetZoomStep, MakeReducedImage
//   work copy            MakeWorkImage, SwapWorkImageBytes, RemoveBlackFrame
//   palette              NormalisePalette
//   clean-up             DeskewImage, DespeckleImage, ReplaceImage
#include "Sheetwright/ImageControl.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Sheetwright/profile.h"
#include "platform/bitimage.h"

namespace sheetwright {

namespace {

// The profile section and value under which the constructor reads, and the destructor writes, the
// zoom step.
constexpr const char* kSection = "Image Control";
constexpr const char* kZoomValue = "View Ritsu Cnt";
// LoadImageFile refuses with -11 a width or height outside these inclusive bounds, and kMaxSide
// also caps the size of a clean-up result that may replace the image.
constexpr int32_t kMinSide = 128;
constexpr int32_t kMaxSide = 8192;

// One row per zoom step: the divisor that MakeReducedImage divides image sizes and line bytes by,
// and the code it passes to the reduce call.
struct ZoomRow {
  uint16_t divisor, code;
};
// Indexed by step, and SetZoomStep reads only rows 1..8, so row 0 is never used; the default step
// 3 gives divisor 4 and code 2, so a 2048 x 1024 image shows as 512 x 256.
constexpr ZoomRow kZoom[9] = {{0, 0}, {1, 0}, {2, 1}, {4, 2}, {8, 3}, {16, 4}, {24, 6}, {32, 5}, {48, 7}};

}  // namespace

// Rounds half up for non-negative input: 11811 x 0.0254 = 299.9994, plus 0.5 truncates to 300.
uint16_t DpiFromPelsPerMeter(int32_t v) {
  return static_cast<uint16_t>(std::trunc(0.5 + static_cast<double>(v) * 0.0254));
}

ImageControl::ImageControl(ImageLibs& libs) : m_libs(libs) {
  // A stored step outside 1..8 would become a divisor of its own value (0
  // divides by zero) and a reduction code GRAVELINE does not know.
  uint32_t step = GetProfileInt(kSection, kZoomValue, kDefaultZoomStep);
  if (step < 1 || step > 8) step = kDefaultZoomStep;
  m_nZoomStep = step;
  // Cleared before FreeImage so that its test finds neither bits nor a header and skips the
  // library's Free.
  std::memset(&m_ImageRec, 0, sizeof m_ImageRec);
  // Paired with PaletteEnd in the destructor.
  m_libs.PaletteStart();
  m_pWorkBits.reset();
  FreeImage();
}

ImageControl::~ImageControl() {
  // Saves whatever step SetZoomStep last took, even one outside 1..8; the constructor replaces
  // such a step with the default on the next start.
  WriteProfileInt(kSection, kZoomValue, m_nZoomStep);
  m_libs.PaletteEnd();
  FreeImage();
}

void ImageControl::FreeImage() {
  // Only a loaded image goes back to the library; the status this Free writes is cleared two lines
  // below.
  if (m_ImageRec.bits || m_ImageRec.dib) m_libs.Free(&m_ImageRec, &m_dwLibStatus);
  std::memset(&m_ImageRec, 0, sizeof m_ImageRec);
  m_dwLibStatus = 0;
  m_pWorkBits.reset();
  m_pInfo = nullptr;
  // Nothing else can reach the display bitmap: it goes with the image.
  ReleaseDisplay();
  m_sizeImage = m_sizeWork = m_sizeDisp = CSize{1, 1};
  m_nLineBytes = m_nWorkLineBytes = m_nDispLineBytes = 0;
  m_wDpiX = m_wDpiY = 0;
  // Rederives the divisor and reduction code from the kept step.
  SetZoomStep(m_nZoomStep);
}

int ImageControl::LoadImageFile(const char* path) {
  IM_IMAGE rec{};
  // Read answers the file's format, and 0 means failure; the image is read into a local record,
  // and FreeImage runs only after every check passes, so a refused file leaves the current image
  // loaded.
  m_wFormat = static_cast<uint16_t>(m_libs.Read(path, &rec, 0, kImModeEditor, &m_dwLibStatus));
  if (m_wFormat == 0) return -5;
  // What the library read and the editor refuses is released here: nothing
  // else could reach it.
  auto refuse = [&](int result) {
    uint32_t status = 0;
    m_libs.Free(&rec, &status);
    return result;
  };
  const BITMAPINFOHEADER* h = rec.dib ? &rec.dib->bmiHeader : nullptr;
  if (!h) return refuse(-4);
  // With no used-colour count, a bit depth of 1 means two colours; otherwise exactly two entries
  // must be in use.
  const bool two_colour = h->biClrUsed == 0 ? h->biBitCount == 1 : h->biClrUsed == 2;
  if (!two_colour || !rec.bits) return refuse(-4);
  if (h->biWidth < kMinSide || h->biWidth > kMaxSide || h->biHeight < kMinSide || h->biHeight > kMaxSide)
    return refuse(-11);
  FreeImage();
  m_sizeImage = CSize{h->biWidth, h->biHeight};
  m_nLineBytes = rec.bytes_per_line;
  // A TIFF's resolution comes from the record; any other format's is converted from the header's
  // pixels per metre.
  if (m_wFormat == kImFormatTiff) {
    m_wDpiX = rec.x_resolution;
    m_wDpiY = rec.y_resolution;
  } else {
    m_wDpiX = DpiFromPelsPerMeter(h->biXPelsPerMeter);
    m_wDpiY = DpiFromPelsPerMeter(h->biYPelsPerMeter);
  }
  m_pInfo = rec.dib;
  m_ImageRec = rec;
  // Direction 0 inverts the bits and swaps the entries when entry 0 is not brighter, so entry 0
  // ends up at least as bright as entry 1.
  NormalisePalette(0);
  uint8_t work[kTcWorkSize];
  m_libs.MakePalette(&m_hPalette, 2, work);
  return 0;
}

int ImageControl::SaveImageFile(const char* path) {
  IM_WRITE_OPTIONS options{static_cast<uint16_t>(m_wFormat == kImFormatTiff ? kImWriteTiffG4 : kImWriteBmp), {0, 0, 0}};
  IM_RESOLUTION res{};
  if (m_wFormat == kImFormatTiff) {
    // TIFF resolution is written as dots over 1 per inch.
    res = IM_RESOLUTION{m_wDpiX, 1, m_wDpiY, 1, kImUnitInch, 20};
  } else if (m_pInfo) {
    res.x_num = static_cast<uint32_t>(m_pInfo->bmiHeader.biXPelsPerMeter);
    res.x_den = static_cast<uint32_t>(m_pInfo->bmiHeader.biYPelsPerMeter);
    res.unit = kImUnitMetre;
  }
  const char* path_arg = path;
  // A nonzero answer from Write is success (0); zero becomes -6.
  return m_libs.Write(path, &m_ImageRec, m_wFormat, &options, &res, &path_arg, &m_dwLibStatus) != 0 ? 0 : -6;
}

uint16_t ImageControl::SetZoomStep(uint32_t step) {
  // Any other step is used directly as both divisor and code; step 0 gives divisor 0, which
  // MakeReducedImage refuses with -10.
  if (step >= 1 && step <= 8) {
    m_wZoomDivisor = kZoom[step].divisor;
    m_wReduceCode = kZoom[step].code;
  } else {
    m_wZoomDivisor = static_cast<uint16_t>(step);
    m_wReduceCode = static_cast<uint16_t>(step);
  }
  m_nZoomStep = step;
  return m_wReduceCode;
}

int ImageControl::MakeReducedImage(void* window) {
  // Released first, so every failure below leaves no display bitmap.
  ReleaseDisplay();
  if (!m_ImageRec.bits || m_wZoomDivisor == 0) return -10;
  // The width is passed as the padded line in pixels (line bytes x 8), not as the header width.
  GlBitmap* bm = m_libs.Reduce(window, m_ImageRec.bits, static_cast<int32_t>(m_nLineBytes * 8), m_sizeImage.cy, 1,
                               m_wReduceCode);
  if (!bm) return -10;
  m_pDispBitmap.reset(bm);
  // Integer division truncates: a 1001-pixel side at divisor 4 displays as 250.
  m_sizeDisp = CSize{m_sizeImage.cx / m_wZoomDivisor, m_sizeImage.cy / m_wZoomDivisor};
  m_nDispLineBytes = m_nLineBytes / m_wZoomDivisor;
  return 0;
}

int ImageControl::Draw(const RepaintSink& repaint) const {
  if (m_pDispBitmap && repaint) repaint(CRect{0, 0, m_sizeDisp.cx, m_sizeDisp.cy});
  return 0;
}

int ImageControl::DrawPart(const CRect& r, const RepaintSink& repaint) const {
  if (!m_pDispBitmap || m_sizeDisp.cx <= r.right || m_sizeDisp.cy <= r.bottom) return 0;
  if (repaint) repaint(CRect{r.left, r.top, r.right + 1, r.bottom + 1});
  return 0;
}

int ImageControl::MakeWorkImage() {
  m_pWorkBits.reset();
  // Lines are padded to a multiple of 4 bytes: 13 bytes become 16.
  const uint32_t line = (m_nLineBytes + 3) / 4 * 4;
  const size_t height = static_cast<size_t>(std::max(m_sizeImage.cy, 0));
  // At least one byte is allocated, so a zero-height image still gets a buffer.
  uint8_t* work = new (std::nothrow) uint8_t[std::max<size_t>(height * line, 1)];
  if (!work) return -1;
  m_pWorkBits.reset(work);
  m_sizeWork = m_sizeImage;
  m_nWorkLineBytes = line;
  if (!m_ImageRec.bits) {
    std::memset(work, 0, height * line);
    return 0;
  }
  for (size_t y = 0; y < height; ++y) {
    // Rows are copied in reverse order: work row y is image row height - 1 - y.
    const uint8_t* src = m_ImageRec.bits + (height - 1 - y) * m_nLineBytes;
    uint8_t* dst = work + y * line;
    std::memcpy(dst, src, m_nLineBytes);
    // The padding bytes are zeroed so that the library searching the work copy never reads
    // leftover memory.
    if (line > m_nLineBytes) std::memset(dst + m_nLineBytes, 0, line - m_nLineBytes);
  }
  return 0;
}

void ImageControl::SwapWorkImageBytes() {
  if (!m_pWorkBits) return;
  const size_t size = static_cast<size_t>(m_sizeWork.cy) * m_nWorkLineBytes;
  // Rounded down to whole 16-bit words, so the swap never touches a lone final byte.
  plat::bits::swap_word_bytes(m_pWorkBits.get(), size / 2 * 2);
}

int ImageControl::RemoveBlackFrame(uint32_t black_frame, uint32_t blackout, const std::function<void()>& back_out) {
  if (int rc = MakeWorkImage()) return rc;
  // The back-out runs only after the work copy has been made.
  if (black_frame == 1 && blackout == 0 && back_out) back_out();
  return 0;
}

void ImageControl::NormalisePalette(int direction) {
  if (!m_ImageRec.dib || !m_ImageRec.bits) return;
  // The record's header block is the library's; the editor owns its bits and
  // entries for as long as the image is loaded.
  BITMAPINFO_1BIT* info = m_ImageRec.dib;
  const RGBQUAD& e0 = info->bmiColors[0];
  const RGBQUAD& e1 = info->bmiColors[1];
  const int s0 = e0.rgbBlue + e0.rgbGreen + e0.rgbRed;
  const int s1 = e1.rgbBlue + e1.rgbGreen + e1.rgbRed;
  // Brightness is the sum of the three components; any nonzero direction puts the brighter entry
  // second.
  const bool change = direction == 0 ? s0 <= s1 : s1 <= s0;
  if (!change) return;
  const size_t size = static_cast<size_t>(m_nLineBytes) * static_cast<size_t>(std::max(m_sizeImage.cy, 0));
  // Every byte is inverted, padding included, so after the swap each pixel keeps its colour.
  for (size_t i = 0; i < size; ++i) m_ImageRec.bits[i] = static_cast<uint8_t>(~m_ImageRec.bits[i]);
  std::swap(info->bmiColors[0], info->bmiColors[1]);
}

int ImageControl::ReplaceImage(const CLEANSCAN_RESULT& result) {
  // Copied before Free, because m_pInfo points into the record that Free releases; callers must
  // have checked m_pInfo.
  const RGBQUAD palette[2] = {m_pInfo->bmiColors[0], m_pInfo->bmiColors[1]};
  if (m_libs.Free(&m_ImageRec, &m_dwLibStatus) == 0) return -8;
  std::memset(&m_ImageRec, 0, sizeof m_ImageRec);
  m_pInfo = nullptr;
  // The new image takes the clean-up's bits with the old palette and resolution.
  if (m_libs.Create(1, result.bits, 2, &m_ImageRec, result.width, result.height, palette, 2, 2, m_wDpiX, m_wDpiY, 1,
                    &m_dwLibStatus) == 0) {
    // The old image is gone: the control holds none, as after FreeImage,
    // and keeps the library's status for the caller.
    const uint32_t status = m_dwLibStatus;
    std::memset(&m_ImageRec, 0, sizeof m_ImageRec);
    FreeImage();
    m_dwLibStatus = status;
    return -8;
  }
  m_pInfo = m_ImageRec.dib;
  m_sizeImage = CSize{m_pInfo->bmiHeader.biWidth, m_pInfo->bmiHeader.biHeight};
  m_nLineBytes = m_ImageRec.bytes_per_line;
  return 0;
}

int ImageControl::DeskewImage(void* window, uint32_t black_frame) {
  if (!m_ImageRec.bits || !m_pInfo) return -9;
  if (m_libs.CsInit(window) != 0) return -9;
  CLEANSCAN_RESULT r{};
  if (m_libs.CsDeSkew(m_ImageRec.bits, m_sizeImage.cx, m_sizeImage.cy, 1, m_wDpiX, m_wDpiY, &r,
                      black_frame != 0 ? 1 : 0) != 0) {
    m_libs.CsTerm();
    return -9;
  }
  // A result outside 1..kMaxSide keeps the current image and answers 0 without replacing it.
  if (r.width < 1 || r.width > kMaxSide || r.height < 1 || r.height > kMaxSide) {
    m_libs.CsTerm();
    return 0;
  }
  // Deskew needs done to be exactly 1, while despeckle accepts any nonzero value.
  if (r.done != 1) {
    m_libs.CsTerm();
    return -9;
  }
  if (int rc = ReplaceImage(r)) {
    m_libs.CsTerm();
    return rc;
  }
  // CsTerm follows every successful CsInit on every path; a failing term answers -9 even though
  // the image has already been replaced.
  return m_libs.CsTerm() != 0 ? -9 : 0;
}

int ImageControl::DespeckleImage(void* window) {
  if (!m_ImageRec.bits || !m_pInfo) return -9;
  if (m_libs.CsInit(window) != 0) return -9;
  CLEANSCAN_RESULT r{};
  if (m_libs.CsDeSpeck(m_ImageRec.bits, m_sizeImage.cx, m_sizeImage.cy, 1, m_wDpiX, m_wDpiY, &r, 0) != 0) {
    m_libs.CsTerm();
    return -9;
  }
  if (r.width < 1 || r.width > kMaxSide || r.height < 1 || r.height > kMaxSide) {
    m_libs.CsTerm();
    return 0;
  }
  if (r.done == 0) {
    m_libs.CsTerm();
    return -9;
  }
  if (int rc = ReplaceImage(r)) {
    m_libs.CsTerm();
    return rc;
  }
  return m_libs.CsTerm() != 0 ? -9 : 0;
}

}  // namespace sheetwright
