// Opening and closing a library, the context's lifetime, the load and unload
// hooks and the engines behind the thin interface.
//
//   engines            RealEngines, engines, set_engines_for_test
//   context            PGCTL_CONTEXT::~PGCTL_CONTEXT, build_context
//   hooks              pagerun_unload
//   exports            Q4vaOpenLibrary, Q4vaCloseLibrary
#include <cstring>
#include <new>

#include "control/APIs/pgctx.h"
#include "Moji_Recog/src/fieldrcg.h"
#include "control/match/adjadrs.h"
#include "platform/module.h"
#include "control/image/pgframe.h"
#include "control/image/pimg.h"

namespace pgctl {
namespace {

class RealEngines final : public Engines {
 public:
  DIC_LIST* GetAreaOfDicList() override { return Vesk_MojiRecog_Get_Area_of_DIC_LIST(); }
  uint32_t Open(DIC_LIST* c) override { return Vesk_MojiRecog_Open(c); }
  uint32_t Close(DIC_LIST* c) override { return Vesk_MojiRecog_Close(c); }
  void FreeAreaOfDicList(DIC_LIST* c) override { Vesk_MojiRecog_Free_Area_of_DIC_LIST(c); }
  TRW_STATUS LoadParam(TRW_PARAM* p) override { return trw_loadparam(p); }
};

RealEngines g_real;
Engines* g_engines = &g_real;

using Match2Fn = decltype(&trw_match2);

// The matcher's match step, looked up by name once per process: a matcher
// without it leaves sheet matching unable to align, never faking success.
Match2Fn match_entry() {
  static const Match2Fn entry = [] {
    plat::Module m = plat::load_library("PAGEMATCH.dll");
    return m ? reinterpret_cast<Match2Fn>(plat::get_proc(m, "trw_match2")) : nullptr;
  }();
  return entry;
}

// An entry of an outside library, looked up by name once per process.
void* outside_entry(const char* library, const char* name) {
  plat::Module m = plat::load_library(library);
  return m ? plat::get_proc(m, name) : nullptr;
}

using FvlcutFn = IPP_img_fvlcut_fn;
using SmoothFn = IPP_img_smooth_fn;
using NoisecutFn = IPP_img_noisecut_fn;
using ChkOvrMrksFn = decltype(&trw_chkovrmrks);

}  // namespace

int Engines::ImgFvlcut(TRW_IMAGE* image, IPP_BOX* box) {
  static const auto entry = reinterpret_cast<FvlcutFn>(outside_entry("PREPIXEL.DLL", "IPP_img_fvlcut"));
  return entry ? entry(image, box) : -1;
}
int Engines::ImgSmooth(TRW_IMAGE* image, IPP_BOX* box, IPP_SMOOTH* block) {
  static const auto entry = reinterpret_cast<SmoothFn>(outside_entry("PREPIXEL.DLL", "_IPP_img_smooth@12"));
  return entry ? entry(image, box, block) : -1;
}
int Engines::ImgNoisecut(TRW_IMAGE* image, IPP_BOX* box, int32_t x_size, int32_t y_size) {
  static const auto entry = reinterpret_cast<NoisecutFn>(outside_entry("PREPIXEL.DLL", "_IPP_img_noisecut@16"));
  return entry ? entry(image, box, x_size, y_size) : -1;
}
uint32_t Engines::FieldRcgCntl(FLDFMT** fields, DIC_LIST* dic, void* buffer, uint32_t size) {
  return field_rcg_cntl(fields, dic, nullptr, buffer, size, nullptr);
}
TRW_STATUS Engines::ChkOvrMrks(const TRW_IMAGE* current, const TRW_IMAGE* work, TRW_MRKINFO** list,
                               const TRW_PARAM* param, int32_t pagemark_form) {
  static const auto entry = reinterpret_cast<ChkOvrMrksFn>(outside_entry("MARKSENSE.DLL", "trw_chkovrmrks"));
  return entry ? entry(current, work, list, param, pagemark_form) : 0xC152007Eu;
}

TRW_STATUS Engines::RestrDict(const void* blob, TRW_DICT** dict) { return trw_restrdict(blob, dict); }
TRW_STATUS Engines::DicAddrPatch(TRW_DICT* dict) { return trw_dic_addrpatch(dict); }
bool Engines::HasMatch() { return match_entry() != nullptr; }
TRW_STATUS Engines::Match2(TRW_IMAGE* page, TRW_DICT* dict, TRW_REFMARKS* marks, TRW_PARAM* param,
                           TRW_IMAGE** corrected, TRW_POSGRID** grid) {
  const Match2Fn entry = match_entry();
  return entry ? entry(page, dict, marks, param, corrected, grid) : 0xE12122A2u;
}
TRW_STATUS Engines::GetPos(const TRW_POSGRID* grid, const TRW_POINT* form, TRW_POINT* page) {
  return trw_getpos(grid, form, page);
}
int Engines::EdgeExtract(EDGE_REQ* request) { return Vesk_Edge_Extract(request); }

Engines& engines() { return *g_engines; }
void set_engines_for_test(Engines* e) { g_engines = e ? e : &g_real; }

}  // namespace pgctl

PGCTL_CONTEXT::~PGCTL_CONTEXT() {
  pgctl::release_base_formats(this);
  // Forms go before their paths, as the slots were filled.
  forms.DestroyAll();
  form_paths.DestroyAll();
  dict_mappings.DestroyAll();
  dict_paths.DestroyAll();
}

namespace {

// Unloading the page library releases the image-file library it loaded.
__attribute__((destructor)) void pagerun_unload() { pimg_ReleaseHarbor(); }

constexpr uint32_t kOpenLibrary = 0x101;
constexpr uint32_t kCloseLibrary = 0x102;

// Releases everything a context holds, as Q4vaCloseLibrary does after its
// page and form steps: the recognition dictionaries, then the context.
void destroy_context(PGCTL_LIBRARY* block) {
  PGCTL_CONTEXT* ctx = block->context;
  if (ctx->dic_list) {
    pgctl::engines().Close(ctx->dic_list);
    pgctl::engines().FreeAreaOfDicList(ctx->dic_list);
    ctx->dic_list = nullptr;
  }
  delete ctx;
  block->context = nullptr;
}

// Builds the open steps of Q4vaOpenLibrary on `block`; raises on failure.
void open_steps(PGCTL_LIBRARY* block, uint32_t count, const char* const* paths) {
  PGCTL_CONTEXT* ctx = nullptr;
  try {
    ctx = new PGCTL_CONTEXT;
  } catch (...) {
    pgctl::raise(0xC1010008u);
  }
  block->context = ctx;
  ctx->allocated_block = 0;
  pgctl::read_base_formats(ctx);

  pgctl::print("文字認識辞書をメモリマッピング  開始\n");
  const uint32_t start = pgctl::tick();
  DIC_LIST* dic = pgctl::engines().GetAreaOfDicList();
  if (!dic) pgctl::raise(0xC1010008u);
  if (const uint32_t rc = pgctl::engines().Open(dic)) {
    // The code tells what is wrong; the console names the dictionary file
    // it is wrong with, when a file is to blame.
    char failed[4096];
    if (Vesk_MojiRecog_GetFailedDictionary(failed, sizeof failed))
      pgctl::print("文字認識辞書をメモリマッピング  失敗  %s\n", failed);
    // A context that failed to open is closed and released by the open;
    // only its area is given back here.
    pgctl::engines().FreeAreaOfDicList(dic);
    pgctl::raise(rc);
  }
  ctx->dic_list = dic;
  pgctl::print("文字認識辞書をメモリマッピング  終了  所要時間 = %d[ms]\n",
               static_cast<int>(pgctl::elapsed_ms(start)));

  const TRW_STATUS trw = pgctl::engines().LoadParam(&ctx->trw_param);
  if (TRW_FAILED(trw)) {
    pgctl::set_code(trw);
    pgctl::trace(0x122, trw);
    pgctl::raise(trw);
  }
  pgctl::trace2(kOpenLibrary, pgctl::last_code(), count);
  if (!Q4vaOpenFormat(block, count, paths)) pgctl::raise(pgctl::last_code());
}

}  // namespace

extern "C" {

PGCTL_LIBRARY* Q4vaOpenLibrary(PGCTL_LIBRARY* block, uint32_t count, const char* const* paths) {
  pgctl::print("VeskOpenLibrary() start\n");
  pgctl::print("  count of format = %d\n", static_cast<int>(count));
  if (paths) pgctl::print("  format = %s ...\n", paths[0] ? paths[0] : "");
  pgctl::clear_stale(false);
  // Without the dictionary mutex no library can be opened: the load could
  // not refuse itself, so the open does, with the system's error.
  if (const uint32_t e = pgctl::dict_mutex_error()) {
    const uint32_t c = pgctl::error_code(kOpenLibrary, e & 0xFFFFu);
    pgctl::set_code(c);
    pgctl::trace(kOpenLibrary, c);
    pgctl::print("VeskOpenLibrary() fail %08x", c);
    return nullptr;
  }
  bool owned = false;
  if (block) {
    // A block that holds an open library keeps it.
    if (block->size != kPgctlLibrarySize || block->context) {
      pgctl::set_code(0xC1010057u);
      pgctl::trace(kOpenLibrary, 0xC1010057u);
      pgctl::print("VeskOpenLibrary() fail %08x", 0xC1010057u);
      return nullptr;
    }
  } else {
    block = new (std::nothrow) PGCTL_LIBRARY{};
    if (!block) {
      pgctl::set_code(0xC1010008u);
      pgctl::trace(kOpenLibrary, 0xC1010008u);
      pgctl::print("VeskOpenLibrary() fail %08x", 0xC1010008u);
      return nullptr;
    }
    block->size = kPgctlLibrarySize;
    owned = true;
  }
  uint32_t code = 0;
  try {
    open_steps(block, count, paths);
    if (owned) block->context->allocated_block = 1;
    pgctl::print("VeskOpenLibrary() success\n");
    return block;
  } catch (const pgctl::Failure& f) {
    code = f.code;
  } catch (...) {
    // Memory ran short (the string class throws its status code 8).
    code = 0xC1010008u;
  }
  code = pgctl::make_error(code);
  if (block->context) {
    // Forms opened so far, the dictionaries and the context go as at close.
    Q4vaCloseFormat(block, 0, nullptr);
    destroy_context(block);
  }
  if (owned) delete block;
  pgctl::set_code(code);
  pgctl::trace(kOpenLibrary, code);
  pgctl::print("VeskOpenLibrary() fail %08x", code);
  return nullptr;
}

int Q4vaCloseLibrary(PGCTL_LIBRARY* block) {
  pgctl::print("VeskCloseLibrary() start\n");
  pgctl::clear_stale(false);
  if (!block || !block->context) {
    return pgctl::fail(kCloseLibrary, 0xC1020057u);
  }
  if (!Q4vaClosePage(block)) pgctl::trace(kCloseLibrary, pgctl::last_code());
  if (!Q4vaCloseFormatEx(block, 0, nullptr, block->context->layout_path))
    pgctl::trace(kCloseLibrary, pgctl::last_code());
  const bool allocated = block->context->allocated_block != 0;
  destroy_context(block);
  if (allocated) delete block;
  const uint32_t code = pgctl::last_code();
  pgctl::trace(kCloseLibrary, code);
  pgctl::print("VeskCloseLibrary() end  status = %08x\n", code);
  return 1;
}

}  // extern "C"
