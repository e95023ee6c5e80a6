// A transferred DIB comes from a source module, which is outside code: any
// block goes through the check, completion, normalisation, the image steps
// and the page writers. The first 8 bytes choose the settings; the rest is
// the block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/globalmem.h"
#include "twainio/SCANLINK/twint.h"
#include "twainio/SCANLINK/twpage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs under 8 bytes have no block, and those over 1 MiB are dropped.
  if (size < 8 || size > (size_t{1} << 20)) return 0;
  TwainProperty& p = scanlink::property();
  p = TwainProperty{};
  TwainSpec& spec = scanlink::spec();
  spec = TwainSpec{};
  // Byte 0 holds four switches: bit 0 blank skip at 990 per mille, bit 1 streak removal, bit 2
  // deskew and bit 3 black frame.
  p.BlankSkip = static_cast<int16_t>(data[0] & 1 ? 990 : 0);
  p.Tatesuji = data[0] >> 1 & 1;
  p.Deskew = data[0] >> 2 & 1;
  p.BlackFrame = data[0] >> 3 & 1;
  // Rotation keeps bits 0, 1 and 4, giving 0 to 3 with or without 0x10.
  p.Rotation = data[1] & 0x13;
  p.Despeckle = data[2] & 7;
  spec.DespeckleSupported = 1;
  p.Compression = data[3] & 3;
  p.NumberingMode = data[4] & 1;
  // Nine bytes cover the eight characters and the terminator.
  std::memcpy(p.NumberingData, "FZ-00001", 9);
  const int output = data[5] % 3;
  plat::HGLOBAL block = plat::GlobalAlloc(plat::GHND, size - 8);
  if (!block) return 0;
  auto* bytes = static_cast<uint8_t*>(plat::GlobalLock(block));
  std::memcpy(bytes, data + 8, size - 8);
  scanlink::DibView dib;
  // Completion and normalisation run on the locked bytes only when the DIB fits its block; a block
  // that does not fit is freed, and the input ends there.
  const bool fits = scanlink::dib_check(bytes, size - 8, dib);
  if (fits) {
    scanlink::dib_complete(dib, 200, 200);
    scanlink::dib_normalise(dib);
  }
  plat::GlobalUnlock(block);
  if (!fits) {
    plat::GlobalFree(block);
    return 0;
  }
  TW_IMAGELAYOUT layout{};
  TW_IMAGEINFO info{};
  TwainTransfer t{block, &layout, &info, 0};
  uint32_t state = 0;
  // A page is written only when post_process answers 0 and leaves the page state 0, because a
  // non-zero state skips the page.
  if (scanlink::post_process(t, p, spec, state) == 0 && state == 0) {
    auto* page = static_cast<uint8_t*>(plat::GlobalLock(t.hDib));
    // The block, which may have been replaced, is checked again before any writer sees it.
    if (page && scanlink::dib_check(page, plat::GlobalSize(t.hDib), dib)) {
      static const std::string folder = plat::state_folder();
      if (output == 0) (void)scanlink::write_bmp_file((folder + "/fuzz.bmp").c_str(), dib);
      if (output == 1) (void)scanlink::write_tiff_file((folder + "/fuzz.tif").c_str(), dib, 0, 0);
      if (output == 2) {
        (void)scanlink::write_multipage_page((folder + "/fuzz-run.tif").c_str(), dib, 200, 200);
        // The multi-page file is closed after its single page, so it does not stay open into the
        // next input.
        scanlink::close_multipage();
      }
    }
    if (page) plat::GlobalUnlock(t.hDib);
  }
  // Freed on both paths; t.hDib is whichever block post_process left.
  plat::GlobalFree(t.hDib);
  return 0;
}
