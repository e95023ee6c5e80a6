// The page exports: a page from a file, a page from memory, and closing it
// with the write-back of a page that alignment turned or cleared.
#include <cstring>
#include <memory>
#include <new>

#include "control/APIs/pgctx.h"
#include "control/image/pgframe.h"
#include "control/image/pimg.h"
#include "platform/memory.h"

namespace {

constexpr uint32_t kOpenPage = 0x105;
constexpr uint32_t kClosePage = 0x106;
constexpr uint32_t kSetPage = 0x107;
constexpr uint32_t kPageLoad = 0x1A2;
constexpr uint32_t kPageRelease = 0x1A3;

// A page opened or set while another is current replaces it; the old one
// is released first, without a write-back.
void drop_page(PGCTL_CONTEXT* ctx) {
  ctx->page.reset();
}

// The block's page fields, as Q4vaClosePage of a file page leaves them.
void clear_page_fields(PGCTL_LIBRARY* block) {
  block->bits = nullptr;
  block->width = block->height = block->bytes_per_line = 0;
  block->rotation = block->x_resolution = block->y_resolution = block->bits_per_pixel = 0;
}

}  // namespace

extern "C" {

int Q4vaOpenPage(PGCTL_LIBRARY* block, const char* path, const char* source) {
  using namespace pgctl;
  print("VeskOpenPage() start\n");
  print("image file = %s\n", path ? path : "");
  print("image source = %s\n", source ? source : "");
  clear_stale(true);
  if (!block || !block->context || !path || std::strlen(path) >= sizeof block->context->image_path ||
      (source && std::strlen(source) >= sizeof block->context->source_name)) {
    // A path or name that does not fit is refused, never cut: a cut path
    // names another file.
    return fail(kOpenPage, 0xC1050057u);
  }
  PGCTL_CONTEXT* ctx = block->context;
  drop_page(ctx);
  std::strcpy(ctx->image_path, path);
  std::strcpy(ctx->source_name, source ? source : "");
  CImage* loaded = nullptr;
  if (!pimg_ReadImageFile(ctx->image_path, ctx->source_name, &loaded)) {
    ctx->image_path[0] = 0;
    ctx->source_name[0] = 0;
    return fail(kOpenPage, last_code());
  }
  ctx->page.reset(loaded);
  pimg_SetParam(ctx->page.get(), block);
  ctx->page_flags = kPageFromFile;
  trace(kPageLoad, 0);
  trace(kOpenPage, last_code());
  print("VeskOpenPage() success\n");
  return 1;
}

int Q4vaSetPage(PGCTL_LIBRARY* block) {
  using namespace pgctl;
  print("VeskSetPage() start\n");
  clear_stale(true);
  uint32_t code = 0;
  uint8_t* copy = nullptr;
  try {
    if (!block || !block->context || !block->bits || !block->width || !block->height || !block->bytes_per_line ||
        block->bytes_per_line % 4 != 0 || block->rotation >= 5 || !block->x_resolution || !block->y_resolution ||
        block->bits_per_pixel != 1 || !std::memchr(block->source_name, 0, sizeof block->source_name))
      raise(0xC1070057u);
    PGCTL_CONTEXT* ctx = block->context;
    drop_page(ctx);
    const size_t size = static_cast<size_t>(block->bytes_per_line) * block->height;
    copy = static_cast<uint8_t*>(vm_alloc(size));
    if (!copy) raise(0xC1070008u);
    std::memcpy(copy, block->bits, size);
    std::unique_ptr<CImage> page;
    try {
      page = std::make_unique<CImage>(copy, block->width, block->bytes_per_line, block->height,
                                      block->x_resolution, block->y_resolution, 0, 0, block->rotation,
                                      block->bits_per_pixel);
    } catch (const std::bad_alloc&) {
      raise(0xC1070008u);
    }
    copy = nullptr;  // the page owns it now
    page->SetSourceName(block->source_name);
    ctx->page = std::move(page);
    ctx->page_flags = kPageSet;
    std::strcpy(ctx->source_name, block->source_name);
    static constexpr uint32_t kUpright[5] = {0, 3, 2, 1, 0};
    if (!ctx->page->Rotate(kUpright[block->rotation])) raise(0xC0000008u);
  } catch (const Failure& f) {
    code = f.code;
  } catch (...) {
    code = 0xC1070008u;
  }
  if (copy) vm_free(copy);
  if (code) return fail(kSetPage, code);
  trace(kSetPage, last_code());
  print("VeskSetPage() success\n");
  return 1;
}

int Q4vaClosePage(PGCTL_LIBRARY* block) {
  using namespace pgctl;
  print("VeskClosePage() start\n");
  clear_stale(false);
  if (!block || !block->context) {
    return fail(kClosePage, 0xC1060057u);
  }
  PGCTL_CONTEXT* ctx = block->context;
  if (ctx->page_flags & kPageSet) {
    // The block describes the caller's page, unless a recognition turned it
    // and left the library's own page there, which goes now.
    if (ctx->page && block->bits == ctx->page->GetBits()) clear_page_fields(block);
    ctx->page.reset();
    set_code(0);
    trace2(kClosePage, 0, ctx->page_flags);
    return 1;
  }
  if (ctx->page && (ctx->page_flags & kPageWriteBack)) {
    ctx->page_flags &= ~kPageWriteBack;
    if (!pimg_Save(ctx->page.get(), ctx->image_path)) {
      // The page stays current, and the close can be repeated.
      ctx->page_flags |= kPageWriteBack;
      const uint32_t code = make_error(last_code());
      set_code(code);
      trace(kPageRelease, code);
      trace2(kClosePage, code, ctx->page_flags);
      return 0;
    }
  }
  ctx->page.reset();
  clear_page_fields(block);
  ctx->image_path[0] = 0;
  trace(kPageRelease, 0);
  trace2(kClosePage, last_code(), ctx->page_flags);
  print("VeskClosePage() success \n");
  return 1;
}

}  // extern "C"

namespace pgctl {

// For the alignment step and the tests: marks the current page as turned or
// cleared, to be written back to its file at close.
void mark_page_for_write_back(PGCTL_CONTEXT* ctx) { ctx->page_flags |= kPageWriteBack; }

}  // namespace pgctl
