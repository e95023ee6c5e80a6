// The recognition exports: a page read as the form it is identified as, or
// as the form the caller names; and a form's empty result template.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "control/APIs/pgctx.h"
#include "control/image/pgframe.h"
#include "control/image/pimg.h"
#include "control/rcgrslt/rcgrslt.h"
#include "platform/memory.h"
#include "platform/registry.h"

namespace pgctl {
namespace {

// The module numbers for tracing and refusals; the refusal codes below carry them in their middle
// digits, as 0xC1080057 and 0xC10E0057 show.
constexpr uint32_t kRecogPage = 0x108;
constexpr uint32_t kAssumeFormat = 0x10E;

// An unset value reads as the empty default, and a path of 260 characters or more is dropped as
// empty; either way no aligned page is saved.
std::string recog_image_path() {
  const std::string key = std::string(plat::kFamilyKey) + "\\OUTPUT";
  std::string path = plat::reg_get_string(HKEY_LOCAL_MACHINE, key.c_str(), "WriteRecogImage", "");
  return path.size() < 260 ? path : std::string();
}

// Writes the aligned page for inspection; the last code stays as it was.
void save_recog_image(PGCTL_CONTEXT* ctx, const std::string& path) {
  // Saving must not change the code the run reports, so the last code is kept around the save and
  // put back after it.
  if (path.empty() || !ctx->work_page) return;
  const uint32_t kept = last_code();
  ctx->work_page->Swap(CImage::kOrderByte);
  pimg_Save(ctx->work_page.get(), path.c_str());
  set_code(kept);
}

// The grid pointer is nulled after freeing so that a later release of the same context does not
// free it twice.
void release_run(PGCTL_CONTEXT* ctx) {
  ctx->work_page.reset();
  vm_free(ctx->position_grid);
  ctx->position_grid = nullptr;
  // The block's page bits are documented in byte order 1, whatever order
  // alignment and reading left them in.
  if (ctx->page) ctx->page->Swap(CImage::kOrderByte);
}

// The end of a run, on success and on failure alike.
int finish(PGCTL_LIBRARY* block, PGCTL_CONTEXT* ctx, uint32_t module, const char* name, const std::string& image,
           bool ok, uint32_t code) {
  // When alignment turned the page, the block's page description is refreshed from the current
  // page so that the caller sees the turned dimensions.
  if (ok) {
    save_recog_image(ctx, image);
    if (ctx->work_page && ctx->work_page->GetRotation() != 0 && ctx->page) {
      ctx->page->Swap(CImage::kOrderByte);
      pimg_SetParam(ctx->page.get(), block);
    }
    release_run(ctx);
    trace(module, last_code());
    print("%s() success \n", name);
    return 1;
  }
  // The code is recorded before the save, and the save restores it, so the failure code survives
  // the inspection image.
  code = make_error(code);
  set_code(code);
  save_recog_image(ctx, image);
  // If alignment moved the page into the work page and left no current page, it is handed back so
  // the library still has a page after a failed run.
  if (!ctx->page && ctx->work_page) ctx->page = std::move(ctx->work_page);
  // A failed run must not write its page over the source file at close, so the write-back mark set
  // by alignment is dropped.
  ctx->page_flags &= ~kPageWriteBack;
  release_run(ctx);
  trace(module, code);
  return 0;
}

}  // namespace
}  // namespace pgctl

extern "C" {

// Needs at least one open form. The first form is identified by sheet ID when it has one, else by
// the layout dictionary when one is open, else read as it stands. Every outcome, including thrown
// failures, ends in finish.
int Q4vaRecogPage(PGCTL_LIBRARY* block, const char* result_path) {
  using namespace pgctl;
  print("VeskRecogPage() start\n");
  print("result file = %s\n", result_path ? result_path : "");
  clear_stale(true);
  if (!block || !block->context || first_form_slot(*block->context) < 0) return fail(kRecogPage, 0xC1080057u);
  PGCTL_CONTEXT* ctx = block->context;
  const std::string image = recog_image_path();
  ctx->refmarks = TRW_REFMARKS{};
  uint32_t code = 0;
  try {
    IdResults ids;
    int32_t slot = first_form_slot(*ctx);
    const CTBFMT_FSHT* fsht = ctx->forms.Get(slot)->head_Get_fshtcp();
    bool ok = true;
    if (fsht != nullptr && fsht->fsht_Get_sidlen() != 0) ok = choose_by_id(ctx, &slot, &ids) != 0;
    else if (ctx->layout_path.GetLength() != 0) ok = identify_by_layout(ctx, &slot) != 0;
    if (ok) ok = recognise_form(ctx, &slot, false, ids, result_path) != 0;
    if (ok) return finish(block, ctx, kRecogPage, "VeskRecogPage", image, true, 0);
    code = last_code();
  } catch (const Failure& f) {
    // A raised Failure carries its own code; running out of memory anywhere maps to this module's
    // memory code.
    code = f.code;
  } catch (const std::bad_alloc&) {
    code = 0xC1080008u;
  }
  return finish(block, ctx, kRecogPage, "VeskRecogPage", image, false, code);
}

// The form is found by title when a layout dictionary is open, otherwise by sheet ID. The lowest
// matching slot wins, and no match fails with 0xE10E22A1.
int Q4vaRecogPageAssumeFormat(PGCTL_LIBRARY* block, const char* text, const char* result_path) {
  using namespace pgctl;
  print("VeskRecogPageAssumeFormat() start\n");
  print("assume Identify = %s, result file = %s\n", text ? text : "", result_path ? result_path : "");
  clear_stale(true);
  if (!block || !block->context || first_form_slot(*block->context) < 0) return fail(kAssumeFormat, 0xC10E0057u);
  PGCTL_CONTEXT* ctx = block->context;
  const std::string image = recog_image_path();
  ctx->refmarks = TRW_REFMARKS{};
  uint32_t code = 0;
  try {
    const bool by_title = ctx->layout_path.GetLength() != 0;
    const char* wanted = text ? text : "";
    int32_t slot = -1;
    for (int32_t i = 0; i <= ctx->forms.High() && slot < 0; ++i) {
      const CTBFMT_HEAD* f = ctx->forms.Get(i);
      if (f == nullptr) continue;
      if (by_title) {
        if (f->head_Get_bodycp() && std::strcmp(f->head_Get_bodycp()->body_Get_consttitle(), wanted) == 0) slot = i;
      } else if (f->head_Get_fshtcp() && std::strcmp(f->head_Get_fshtcp()->fsht_Get_constsid(), wanted) == 0) {
        slot = i;
      }
    }
    if (slot < 0) raise(0xE10E22A1u);
    IdResults ids;
    // Only forms chosen by sheet ID get ID results built from the given text; a title match passes
    // empty results.
    if (!by_title && !assumed_id_results(*ctx->forms.Get(slot), wanted, &ids)) raise(last_code());
    if (recognise_form(ctx, &slot, true, ids, result_path))
      return finish(block, ctx, kAssumeFormat, "VeskRecogPageAssumeFormat", image, true, 0);
    code = last_code();
  } catch (const Failure& f) {
    code = f.code;
  } catch (const std::bad_alloc&) {
    code = 0xC10E0008u;
  }
  return finish(block, ctx, kAssumeFormat, "VeskRecogPageAssumeFormat", image, false, code);
}

// Touches no page and skips finish: success returns 1 at once, and every failure goes through fail
// under module 0x108.
int Q4vaMakeTemplate(PGCTL_LIBRARY* block, const char* result_path) {
  using namespace pgctl;
  constexpr uint32_t kModule = 0x108;
  print("空認識結果ＡＰＩ開始\noutput=%s\n", result_path ? result_path : "");
  // A block without an open library is refused as every other export
  // refuses it.
  if (!block || !block->context) return fail(kModule, 0xC1080057u);
  PGCTL_CONTEXT* ctx = block->context;
  uint32_t code = 0;
  try {
    uint32_t kind = 0;
    // The code kind is read first, so a missing setting fails before any object is built.
    if (!read_code_kind(&kind)) raise(last_code());
    const BaseFormats formats = base_formats(*ctx);
    std::unique_ptr<RcgRslt> obj;
    try {
      obj = std::make_unique<RcgRslt>(ctx->forms.Get(0), nullptr, nullptr, kPageMethodNone, nullptr, nullptr,
                                      nullptr, ctx->dic_list, kind, result_path, formats);
    } catch (const std::bad_alloc&) {
      raise(0xC1080008u);
    }
    if (obj->WriteTemplate()) return 1;
    code = last_code();
  } catch (const Failure& f) {
    code = f.code;
  } catch (const std::bad_alloc&) {
    code = 0xC1080008u;
  }
  return fail(kModule, code);
}

}  // extern "C"
