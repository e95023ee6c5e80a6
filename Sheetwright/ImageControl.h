// The form image and everything the editor derives from it: the image as the
// image-file library read it, a top-down work copy for the libraries that
// search it, the zoom state with its reduced display bitmap, and the
// two-colour palette. It also deskews and despeckles a newly scanned image.
//
// The control only answers result codes; the view turns them into the
// editor's error codes. It reaches its four outside libraries through
// ImageLibs (Sheetwright/imagelibs.h).
//
// Results: 0; -1 no memory for the work copy; -4 not a two-colour image;
// -5 the file cannot be read; -6 the file cannot be written; -8 HARBORLIB
// failed while replacing the image; -9 CLEANSCAN failed; -10 no display
// bitmap; -11 width or height outside 128..8192.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Sheetwright/LINK/MF_Frame.h"
#include "Sheetwright/imagelibs.h"

namespace sheetwright {

class ImageControl {
 public:
  explicit ImageControl(ImageLibs& libs = SystemImageLibs());
  ~ImageControl();
  ImageControl(const ImageControl&) = delete;
  ImageControl& operator=(const ImageControl&) = delete;

  void FreeImage();
  int LoadImageFile(const char* path);
  int SaveImageFile(const char* path);
  uint16_t SetZoomStep(uint32_t step);
  int MakeReducedImage(void* window = nullptr);
  int MakeWorkImage();
  void SwapWorkImageBytes();
  // Makes the work copy and, when `black_frame` is 1 and `blackout` is 0,
  // clears its black frame through `back_out` (the view's ApplyBackOut).
  int RemoveBlackFrame(uint32_t black_frame, uint32_t blackout, const std::function<void()>& back_out);
  void NormalisePalette(int direction);
  // Painting is the view's: these hand it the display region to repaint.
  // Draw: the whole display bitmap; nothing without one. DrawPart: the
  // rectangle (display pixels) widened by one to the right and down, only
  // when it lies inside the display (its right edge left of the display's
  // width, its bottom above its height). Both answer 0.
  using RepaintSink = std::function<void(const CRect&)>;
  int Draw(const RepaintSink& repaint) const;
  int DrawPart(const CRect& rect, const RepaintSink& repaint) const;
  int DeskewImage(void* window, uint32_t black_frame);
  int DespeckleImage(void* window);

  // Accessors.
  bool HasImage() const { return m_ImageRec.bits != nullptr; }
  uint16_t GetDpiX() const { return m_wDpiX; }
  uint16_t GetDpiY() const { return m_wDpiY; }
  uint8_t* GetWorkBits() const { return m_pWorkBits.get(); }
  uint32_t GetWorkLineBytes() const { return m_nWorkLineBytes; }
  CSize GetWorkSize() const { return m_sizeWork; }
  CSize GetImageSize() const { return m_sizeImage; }
  uint32_t GetLineBytes() const { return m_nLineBytes; }
  uint16_t GetZoomDivisor() const { return m_wZoomDivisor; }
  // The image's display bounds at the zoom: (0, 0, (w - 1) / z, (h - 1) / z).
  CRect DisplayBounds() const {
    const int32_t z = m_wZoomDivisor ? m_wZoomDivisor : 1;
    return CRect{0, 0, (m_sizeImage.cx - 1) / z, (m_sizeImage.cy - 1) / z};
  }
  uint16_t GetReduceCode() const { return m_wReduceCode; }
  uint32_t GetZoomStep() const { return m_nZoomStep; }
  CSize GetDispSize() const { return m_sizeDisp; }
  uint32_t GetDispLineBytes() const { return m_nDispLineBytes; }
  const GlBitmap* GetDispBitmap() const { return m_pDispBitmap.get(); }
  uint32_t* GetLibStatus() { return &m_dwLibStatus; }
  const BITMAPINFO_1BIT* GetInfo() const { return m_pInfo; }
  const uint8_t* GetImageBits() const { return m_ImageRec.bits; }
  uint16_t GetFormat() const { return m_wFormat; }
  HPALETTE GetPalette() const { return m_hPalette; }

 private:
  struct BitmapDeleter {
    void operator()(GlBitmap* b) const { delete b; }
  };
  // The shared steps of deskew and despeckle after the clean-up call.
  int ReplaceImage(const CLEANSCAN_RESULT& result);
  void ReleaseDisplay() { m_pDispBitmap.reset(); }

  ImageLibs& m_libs;
  IM_IMAGE m_ImageRec{};
  uint16_t m_wFormat = 0;
  const BITMAPINFO_1BIT* m_pInfo = nullptr;
  CSize m_sizeImage{1, 1};
  uint32_t m_nLineBytes = 0;
  uint16_t m_wDpiX = 0, m_wDpiY = 0;
  std::unique_ptr<uint8_t[]> m_pWorkBits;
  CSize m_sizeWork{1, 1};
  uint32_t m_nWorkLineBytes = 0;
  uint16_t m_wZoomDivisor = 1;
  uint16_t m_wReduceCode = 0;
  uint32_t m_nZoomStep = 3;
  std::unique_ptr<GlBitmap, BitmapDeleter> m_pDispBitmap;
  CSize m_sizeDisp{1, 1};
  uint32_t m_nDispLineBytes = 0;
  uint32_t m_dwLibStatus = 0;
  HPALETTE m_hPalette = nullptr;
};

// The default zoom step, also taken for a stored step outside 1..8.
inline constexpr uint32_t kDefaultZoomStep = 3;

// Dots per inch from pixels per metre: trunc(0.5 + v x 0.0254).
uint16_t DpiFromPelsPerMeter(int32_t v);

}  // namespace sheetwright
