// READSEER's commands over PAGERUN.
//
//   Engine::Run            one command and its code
//   Engine::SetFormat      a form into the current set, or a new set
//   Engine::SetLayoutDict  the set's layout dictionary
//   Engine::SetImage       a page read by HARBORLIB, handed over from memory
//   Engine::StartRecognition
#include "outside/READSEER/engine.h"

#include <cstring>
#include <new>

#include "common/VeskShare/basekit.h"
#include "outside/HARBORLIB/harborlib.h"

namespace readseer {

namespace {

bool severe(uint32_t code) { return (code & 0xC0000000u) == 0xC0000000u; }

// The code of a page-library call: its last code, made severity 3 when the
// call failed, and a stale failure dropped when it succeeded.
uint32_t outcome(bool ok) {
  const uint32_t code = Q4vaGetError();
  if (ok) return severe(code) ? 0 : code;
  return severe(code) ? code : (0xC0000000u | code);
}

}  // namespace

uint32_t Engine::Run(const Command& command) {
  const bool setfmt = command.kind == CommandKind::kSetFormat;
  const bool new_set = setfmt && !last_was_setfmt_;
  last_was_setfmt_ = setfmt;
  switch (command.kind) {
    case CommandKind::kSetFormat:
      if (new_set) {
        if (block_) Q4vaCloseFormatEx(block_, 0, nullptr, nullptr);
        forms_.clear();
        layout_.clear();
      }
      return SetFormat(command.argument);
    case CommandKind::kSetLayoutDict:
      return SetLayoutDict(command.argument);
    case CommandKind::kSetScanner:
      return 0;
    case CommandKind::kSetImage:
      return SetImage(command.argument);
    case CommandKind::kStartRecognition:
      return StartRecognition(command.argument);
    case CommandKind::kMakeTemplate:
      return kNotSupported;
    case CommandKind::kQuit:
      Shutdown();
      return 0;
    case CommandKind::kUnknown:
      break;
  }
  return kBadCommand;
}

void Engine::Shutdown() {
  if (block_) Q4vaCloseLibrary(block_);
  block_ = nullptr;
  forms_.clear();
  layout_.clear();
  page_.clear();
}

uint32_t Engine::EnsureLibrary() {
  if (block_) return 0;
  block_ = Q4vaOpenLibrary(nullptr, 0, nullptr);
  return block_ ? 0 : outcome(false);
}

uint32_t Engine::SetFormat(const std::string& path) {
  if (const uint32_t rc = EnsureLibrary()) return rc;
  const char* p = path.c_str();
  const bool ok = Q4vaOpenFormat(block_, 1, &p) != 0;
  if (ok) forms_.push_back(path);
  return outcome(ok);
}

uint32_t Engine::SetLayoutDict(const std::string& path) {
  if (const uint32_t rc = EnsureLibrary()) return rc;
  // The dictionary goes with the set: the set's forms are opened again
  // with it (a layout dictionary makes every form be read in full).
  Q4vaCloseFormatEx(block_, 0, nullptr, nullptr);
  std::vector<const char*> paths;
  for (const std::string& f : forms_) paths.push_back(f.c_str());
  const bool ok = Q4vaOpenFormatEx(block_, static_cast<uint32_t>(paths.size()), paths.data(), path.c_str()) != 0;
  layout_ = ok ? path : std::string();
  if (!ok) forms_.clear();
  return outcome(ok);
}

uint32_t Engine::SetImage(const std::string& path) {
  if (const uint32_t rc = EnsureLibrary()) return rc;
  IM_IMAGE image{};
  uint32_t status = 0;
  if (ImReadFile(path.c_str(), &image, 0, 0, &status) == 0) return kImageUnreadable | (status >> 16);
  struct Held {
    IM_IMAGE* image;
    ~Held() {
      uint32_t s = 0;
      ImDestroyImage(image, &s);
    }
  } held{&image};

  if (!image.dib || !image.bits) return kImageUnreadable | 1;
  const BITMAPINFOHEADER& h = image.dib->bmiHeader;
  const uint64_t bpl = image.bytes_per_line;
  if (h.biWidth <= 0 || h.biHeight <= 0 || h.biBitCount != 1 || bpl == 0 || bpl % 4 != 0 ||
      bpl * 8 < static_cast<uint64_t>(h.biWidth))
    return kImageUnreadable | 1;
  if (image.x_resolution < 120 || image.x_resolution > 600 || image.y_resolution < 120 || image.y_resolution > 600)
    return kImageUnreadable | 1;
  // Device-independent rows run bottom-up and colour index 1 is whatever the
  // table says; the library takes rows top-down with 1 = black.
  const auto is = [](const RGBQUAD& q, uint8_t v) { return q.rgbRed == v && q.rgbGreen == v && q.rgbBlue == v; };
  const RGBQUAD* c = image.dib->bmiColors;
  const bool invert = is(c[0], 0) && is(c[1], 255);
  if (!invert && !(is(c[0], 255) && is(c[1], 0))) return kImageUnreadable | 1;
  const uint64_t height = static_cast<uint64_t>(h.biHeight);
  try {
    page_.assign(bpl * height, 0);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  for (uint64_t y = 0; y < height; ++y) {
    const uint8_t* src = image.bits + (height - 1 - y) * bpl;
    uint8_t* dst = page_.data() + y * bpl;
    for (uint64_t i = 0; i < bpl; ++i) dst[i] = invert ? static_cast<uint8_t>(~src[i]) : src[i];
  }
  block_->bits = page_.data();
  block_->width = static_cast<uint32_t>(h.biWidth);
  block_->height = static_cast<uint32_t>(height);
  block_->bytes_per_line = static_cast<uint32_t>(bpl);
  block_->rotation = 0;
  block_->x_resolution = image.x_resolution;
  block_->y_resolution = image.y_resolution;
  block_->bits_per_pixel = 1;
  block_->source_name[0] = '\0';
  return outcome(Q4vaSetPage(block_) != 0);
}

uint32_t Engine::StartRecognition(const std::string& path) {
  if (const uint32_t rc = EnsureLibrary()) return rc;
  return outcome(Q4vaRecogPage(block_, path.c_str()) != 0);
}

}  // namespace readseer
