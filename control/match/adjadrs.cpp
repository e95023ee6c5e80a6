// Page alignment.
//
//   settings          registry values of the output and scanner keys
//   dictionary mutex  opened at load, closed at unload
//   restore           adj_restore_dict: shared memory checked, else the file
//                     read, restored and copied in under the mutex
//   sheet matching    adj_sheet_match, steps 1 to 13
//   edge detection    adj_edge_detect, adj_size_check
//   dispatch          adjadrs
#include "control/match/adjadrs.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "control/APIs/pgctx.h"
#include "control/image/pgframe.h"
#include "control/image/pimg.h"
#include "platform/bytes.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace pgctl {
namespace {

// Module numbers for tracing and for codes built by run_step. Edge detection runs under kDispatch,
// both in adj_edge_detect and in its per-try trace2 records, so its failures are recorded under
// the dispatch module and not under kEdge.
constexpr uint32_t kDispatch = 0x121;
constexpr uint32_t kSheetMatch = 0x123;
constexpr uint32_t kRestore = 0x124;
constexpr uint32_t kEdge = 0x125;

// kTurnedInfo is never raised. mark_turned stores it as the last code whenever the page was
// turned, or was cleared in place because Blackout is set, so a successful step can still leave it
// behind.
constexpr uint32_t kTurnedInfo = 0x61232200u;
constexpr uint32_t kAlignFailed = 0xE12122A2u;
constexpr uint32_t kSizeOutside = 0xE12522A3u;
constexpr uint32_t kDictMissing = 0xE1242241u;
constexpr uint32_t kDictDenied = 0xE1242243u;
constexpr uint32_t kDictBroken = 0xE1242244u;
constexpr uint32_t kDictMutexTimeout = 0xE1242245u;
constexpr uint32_t kMatchMutexTimeout = 0xC1230079u;
constexpr uint32_t kNameTooLong = 0xE0002240u;
// Room for a shared-memory name with its terminator. A name of 260 characters fits, and one of 261
// makes name.size() + 1 equal 262, which raises.
constexpr size_t kNameRoom = 261;

// ---------------------------------------------------------------------------
// Settings

// A value of the output key; `missing` when it is not there.
uint32_t output_value(const char* name, uint32_t missing) {
  // Any failed read answers `missing`, not only a value that is absent; HKEY_LOCAL_MACHINE is
  // always the root.
  const std::string key = std::string(plat::kFamilyKey) + "\\OUTPUT";
  uint32_t v = 0;
  return plat::reg_read_dword(HKEY_LOCAL_MACHINE, key.c_str(), name, v) == 0 ? v : missing;
}

// A value under `Scanner\<source>`, else under `Scanner`, else 10.
uint32_t scanner_value(const char* source, const char* name) {
  // The per-source key is tried first, and a null or empty source skips it. Example: with
  // BlackFrame set only under Scanner, the read under Scanner\S1 fails, the read under Scanner
  // answers, and with neither set the answer is 10.
  const std::string scanner = std::string(plat::kFamilyKey) + "\\Scanner";
  uint32_t v = 0;
  if (source != nullptr && source[0] != '\0') {
    const std::string key = scanner + "\\" + source;
    if (plat::reg_read_dword(HKEY_LOCAL_MACHINE, key.c_str(), name, v) == 0) return v;
  }
  if (plat::reg_read_dword(HKEY_LOCAL_MACHINE, scanner.c_str(), name, v) == 0) return v;
  return 10;
}

// ---------------------------------------------------------------------------
// The dictionary mutex

// Made on first use: the load hook may run before this file's other
// objects are constructed. The mutex closes with the library (its
// destructor runs at unload).
DictMutexSettings& mutex_settings() {
  static DictMutexSettings s;
  return s;
}
plat::NamedMutex& mutex_object() {
  static plat::NamedMutex m;
  return m;
}
// The open's error at load, answered by dict_mutex_error; set again by set_dict_mutex_for_test.
uint32_t g_mutex_error = 0;

// Runs when the library is loaded. A failed open is stored and not raised, so it shows only
// through dict_mutex_error and the later waits.
__attribute__((constructor)) void open_dict_mutex() { g_mutex_error = mutex_object().open(mutex_settings().name); }

// Holds the mutex for a scope once obtained.
class MutexHold {
 public:
  // 0, or the wait's answer (258 when the time ran out).
  uint32_t wait(uint32_t ms) {
    // Goes through dict_mutex(), which is mutex_object(), so a mutex reopened for tests is the one
    // waited on.
    const uint32_t e = dict_mutex().wait(ms);
    // Only a successful wait is later released; a timeout or an error leaves nothing held.
    held_ = e == 0;
    return e;
  }
  // Can be called early and again: the destructor then does nothing, and a raise while held still
  // releases through the destructor.
  void release() {
    if (held_) dict_mutex().release();
    held_ = false;
  }
  ~MutexHold() { release(); }

 private:
  bool held_ = false;
};

// ---------------------------------------------------------------------------
// Restore

// The code of a file that cannot be read.
uint32_t file_code(uint32_t e) {
  // Example of the default case: error 0x70 becomes 0x01240070, keeping the error and adding the
  // restore module's bits.
  switch (e) {
    case plat::kErrorFileNotFound:
    case plat::kErrorPathNotFound:
    case plat::kErrorBadNetPath:
    case plat::kErrorInvalidName:
    case plat::kErrorBadPathname:
      return kDictMissing;
    case plat::kErrorAccessDenied:
      return kDictDenied;
    default:
      return e | 0x01240000u;
  }
}

// Memory of the name that a process made: usable once its maker completed
// it and its size is the size its block names.
bool dict_checks(const plat::SharedMemory& m) {
  // The block's first little-endian word must equal the mapping's size. Example: a 4096-byte
  // mapping whose first word reads 4096 passes, and one reading 4095 fails; under 4 bytes there is
  // no word to read.
  return m.size() >= 4 && plat::get_le32(static_cast<const uint8_t*>(m.data())) == m.size();
}

// A restored block, freed with the virtual-memory allocator.
struct VmBlock {
  void* p = nullptr;
  // Frees whatever p holds when the scope ends, including when a raise unwinds past it.
  ~VmBlock() { vm_free(p); }
};

std::unique_ptr<DictMapping> restore(const char* path) {
  if (path == nullptr) raise(0x01240057u);
  // The shared name depends only on the part of the path that the helper keeps, so the same file
  // reached through different folders maps to one name.
  const std::string name = "VESKOCR_" + plat::name_after_backslash_slash_or_colon(path);
  if (name.size() + 1 > kNameRoom) raise(kNameTooLong);
  std::string file;
  // When the path cannot be resolved it is used as given.
  if (plat::resolve_path(path, file) != 0) file = path;

  // nothrow new turns a failed allocation into this module's memory code instead of an exception.
  auto mapping = std::unique_ptr<DictMapping>(new (std::nothrow) DictMapping);
  if (!mapping) raise(0xC1240008u);
  const uint32_t found = mapping->memory.open(name, file);
  // Fast path: another process made and completed the memory, so nothing is read or restored.
  if (found == 0 && mapping->memory.complete()) {
    if (!dict_checks(mapping->memory)) raise(kDictBroken);
    trace(kRestore, 0);
    return mapping;
  }
  // found is 0 here only when the memory exists but is not completed; FileNotFound means no
  // process made it yet. Both cases fall through to read the file.
  if (found == plat::kErrorInvalidData) raise(kDictBroken);
  if (found != 0 && found != plat::kErrorFileNotFound) raise(found | 0x01240000u);
  // Found but never completed: its maker died; it is filled again below.

  std::vector<uint8_t> image;
  print("帳票照合辞書のロード  開始\n");
  uint32_t start = tick();
  if (const uint32_t e = plat::read_file(file, image)) raise(e == plat::kErrorNotEnoughMemory ? 0xC1240008u : file_code(e));
  print("帳票照合辞書のロード  終了  所用時間 = %d[ms]\n", static_cast<int>(elapsed_ms(start)));
  // The restore trusts the length word at byte 12: the file must hold it.
  if (image.size() < 16 || image.size() - 16 < plat::get_le32(image.data() + 12)) raise(kDictBroken);

  print("帳票照合辞書の展開  開始\n");
  start = tick();
  VmBlock block;
  TRW_DICT* dict = nullptr;
  // The restored block is handed to `block` at once, so any later raise frees it.
  const TRW_STATUS rs = engines().RestrDict(image.data(), &dict);
  block.p = dict;
  // The page library's module replaces the matcher's; a Windows error has none.
  if (TRW_FAILED(rs)) raise((rs & 0xF000FFFFu) | 0x01240000u);
  print("帳票照合辞書の展開  終了  所用時間 = %d[ms]\n", static_cast<int>(elapsed_ms(start)));
  // Frees the file image before the wait, so only the restored block is held while waiting for the
  // mutex.
  image = std::vector<uint8_t>();
  if (dict == nullptr) raise(kDictBroken);
  // The restored dictionary names its own size in its first word; that size makes the shared
  // memory and bounds the copy.
  const uint32_t size = plat::get_le32(reinterpret_cast<const uint8_t*>(dict));

  MutexHold hold;
  // Waits up to restore_wait_ms (20000 by default). Timeout raises kDictMutexTimeout; any other
  // wait answer gets the module bits.
  const uint32_t w = hold.wait(mutex_settings().restore_wait_ms);
  if (w == plat::kWaitTimeout) raise(kDictMutexTimeout);
  if (w != 0) raise(w | 0x01240000u);
  // Creation happens under the mutex. AlreadyExists means another process made the memory between
  // the open and now, and that is accepted.
  if (!mapping->memory.is_open()) {
    const uint32_t c = mapping->memory.create(name, file, size);
    if (c != 0 && c != plat::kErrorAlreadyExists) raise(c == plat::kErrorInvalidData ? kDictBroken : c | 0x01240000u);
  }
  // Another process may have filled it while this one restored.
  if (!mapping->memory.complete()) {
    // An existing but unfinished block of another size cannot take this dictionary.
    if (mapping->memory.size() != size) raise(kDictBroken);
    std::memcpy(mapping->memory.data(), dict, size);
    // Completed only after the whole copy, so an opener that sees it complete sees every byte.
    mapping->memory.set_complete();
  } else if (!dict_checks(mapping->memory)) {
    raise(kDictBroken);
  }
  // Released before the trace, so the mutex is held no longer than the fill.
  hold.release();
  trace(kRestore, 0);
  return mapping;
}

// ---------------------------------------------------------------------------
// Sheet matching

// The turns the match result names: 1 to 3 clockwise quarter turns, else 0.
uint32_t turns_of(TRW_STATUS result) {
  // Masking drops bits 16 to 27, so the test holds whatever module bits the matcher set.
  switch (result & 0xF000FFFFu) {
    case 0x600025E0u: return 1;
    case 0x600025E1u: return 2;
    case 0x600025E2u: return 3;
    default: return 0;
  }
}

// Freed before every match, so a failed match leaves the context with no grid rather than a stale
// one.
void free_grid(PGCTL_CONTEXT* ctx) {
  vm_free(ctx->position_grid);
  ctx->position_grid = nullptr;
}

void mark_turned(PGCTL_CONTEXT* ctx) {
  set_code(kTurnedInfo);
  mark_page_for_write_back(ctx);
}

// Clears the page when set up to do so, restores the slot's dictionary once, patches and matches
// under the mutex, turns the page when the result names turns, and stores a new work page built
// from the corrected image.
void sheet_match(PGCTL_CONTEXT* ctx, int32_t slot) {
  if (!ctx->page) raise(0x0123000Du);
  CImage* page = ctx->page.get();
  // SklLimit defaults to 0xFFFFFFFF, so mappings are never erased; Blackout defaults to 0.
  const uint32_t skl_limit = output_value("SklLimit", 0xFFFFFFFFu);
  const uint32_t black_frame = scanner_value(page->GetSourceName(), "BlackFrame");
  const uint32_t blackout = output_value("Blackout", 0);

  // The page matched: the current page, or a cleared copy of it.
  std::unique_ptr<CImage> copy;
  // Since scanner_value answers 10 when nothing is set, clearing takes place unless BlackFrame is
  // set to 0. With Blackout 0 a cleared copy is matched and the page is kept; otherwise the page
  // itself is cleared and marked for write-back.
  if (black_frame != 0) {
    if (blackout == 0) {
      copy.reset(new CImage(*page));
      if (!pimg_BGclear(copy.get())) raise(last_code());
    } else {
      mark_turned(ctx);
      if (!pimg_BGclear(page)) raise(last_code());
    }
  }
  CImage* target = copy ? copy.get() : page;
  TRW_IMAGE record{};
  if (!pimg_SetTrwImage(target, &record)) raise(last_code());

  // A slot's dictionary is restored once and stays mapped for later pages until the SklLimit test
  // erases it.
  if (!ctx->dict_mappings.Get(slot)) {
    const String* path = ctx->dict_paths.Get(slot);
    std::unique_ptr<DictMapping> m = restore(path ? static_cast<const char*>(*path) : nullptr);
    // open_mappings counts the mappings held, for the SklLimit test below.
    if (!ctx->dict_mappings.Put(slot, m)) raise(0xC1230008u);
    ++ctx->open_mappings;
  }
  DictMapping* mapping = ctx->dict_mappings.Get(slot);
  // The matcher uses the dictionary in place in the shared memory.
  auto* view = static_cast<TRW_DICT*>(mapping->memory.data());

  MutexHold hold;
  const uint32_t w = hold.wait(mutex_settings().match_wait_ms);
  if (w == plat::kWaitTimeout) raise(kMatchMutexTimeout);
  if (w != 0) raise(w | 0x01230000u);
  // The patch and the match both run inside one hold, which lasts until the grid is stored.
  const TRW_STATUS patched = engines().DicAddrPatch(view);
  if (TRW_FAILED(patched)) raise(patched);

  free_grid(ctx);
  // A matcher without its match step cannot align the page.
  if (!engines().HasMatch()) raise(kAlignFailed);
  print("帳票照合スタート\n");
  const uint32_t start = tick();
  TRW_IMAGE* corrected = nullptr;
  TRW_POSGRID* grid = nullptr;
  // Reference marks are passed only when edge detection with method 4 filled them; zero width and
  // height mean none.
  const bool marks = ctx->refmarks.mark_width != 0 || ctx->refmarks.mark_height != 0;
  const TRW_STATUS result = engines().Match2(&record, view, marks ? &ctx->refmarks : nullptr, &ctx->trw_param,
                                             &corrected, &grid);
  print("帳票照合終了  status = %08x 所用時間 = %d[ms]\n", result, static_cast<int>(elapsed_ms(start)));
  // The corrected image is freed when the function leaves, whether it fails or succeeds.
  VmBlock corrected_block;
  corrected_block.p = corrected;
  // On failure the grid is freed and never stored, so the context keeps a null grid.
  if (TRW_FAILED(result)) {
    vm_free(grid);
    raise(result);
  }
  ctx->position_grid = grid;
  hold.release();
  // Example: with SklLimit 3, opening a fourth mapping makes the count 4, which is over 3, so this
  // slot's mapping is erased after use and the count goes back to 3.
  if (ctx->open_mappings > skl_limit) {
    ctx->dict_mappings.Erase(slot);
    --ctx->open_mappings;
  }

  const uint32_t turns = turns_of(result);
  if (turns != 0) {
    // Without a copy the matcher worked on the page's own record, so the page is rebuilt from the
    // turned bits. With a copy the original page is rotated by the same number of turns.
    if (!copy) {
      // The matcher put the turned page's bits into the record.
      std::unique_ptr<CImage> turned;
      try {
        turned.reset(new CImage(record.bits, static_cast<uint32_t>(record.width),
                                static_cast<uint32_t>(record.bytes), static_cast<uint32_t>(record.height),
                                record.xdpi, record.ydpi, 0, 0, turns, page->GetBitsPerPixel()));
      } catch (...) {
        // No page owns the turned bits yet, so they are freed here before the memory code is
        // raised.
        vm_free(record.bits);
        raise(0xC1230008u);
      }
      // The source name is carried over because the new page replaces ctx->page.
      turned->SetSourceName(page->GetSourceName());
      ctx->page = std::move(turned);
      page = ctx->page.get();
    } else {
      // The turned bits belong to the cleared copy and are discarded; only the original page goes
      // on.
      vm_free(record.bits);
      copy.reset();
      if (!page->Rotate(turns)) raise(last_code() | 0x01230000u);
    }
    mark_turned(ctx);
  }
  copy.reset();

  // A successful match that gave no corrected image still cannot align the page.
  if (corrected == nullptr) raise(kAlignFailed);
  std::unique_ptr<CImage> work;
  try {
    work.reset(new CImage(corrected, turns, page->GetBitsPerPixel()));
  } catch (...) {
    raise(0xC1230008u);
  }
  work->SetSourceName(ctx->source_name);
  ctx->work_page = std::move(work);
  // The traced code is kTurnedInfo when the page was turned or cleared in place.
  trace(kSheetMatch, last_code());
}

// ---------------------------------------------------------------------------
// Edge detection

bool resolution_fits(uint32_t form_dpi, uint32_t page_dpi) {
  // A page resolution of 0 fails here instead of dividing by zero. Example: form 400 and page 390
  // give 1.026, which fits; page 370 gives 1.081, which fails.
  if (page_dpi == 0) return false;
  const double r = static_cast<double>(form_dpi) / page_dpi;
  return r >= 0.95 && r <= 1.05;
}

void fill_page_fields(EDGE_REQ& req, const CImage& page) {
  uint32_t xdpi = 0, ydpi = 0;
  page.GetDpi(&xdpi, &ydpi);
  req.image = page.GetBits();
  req.line_bytes = static_cast<uint16_t>(page.GetBytesPerLine());
  req.dpi_x = static_cast<uint16_t>(xdpi);
  req.dpi_y = static_cast<uint16_t>(ydpi);
  req.width = static_cast<uint16_t>(page.GetWidth());
  req.height = static_cast<uint16_t>(page.GetHeight());
}

// Checks the resolutions, detects edges in up to four turns of the page, and stores the edge
// record. For method 4 it also stores the reference marks, and it makes a work page when none
// exists.
void edge_detect(PGCTL_CONTEXT* ctx, int32_t slot, uint32_t method) {
  const CTBFMT_HEAD* form = ctx->forms.Get(slot);
  if (!ctx->page) raise(0x0125000Du);
  if (!form) raise(0x01250057u);
  uint32_t xdpi = 0, ydpi = 0;
  ctx->page->GetDpi(&xdpi, &ydpi);
  if (!resolution_fits(form->head_Get_dnstx(), xdpi) || !resolution_fits(form->head_Get_dnsty(), ydpi))
    raise(kAlignFailed);
  const CTBFMT_EXTR* extr = form->head_Get_extrcp();

  EDGE_REQ req;
  std::memset(&req, 0, sizeof req);
  req.mode = 'L';
  const char* source = ctx->source_name;
  // Each scanner value falls back from the source's key to Scanner, and then to 10.
  req.top_disable = static_cast<uint16_t>(scanner_value(source, "TopDisableLines"));
  req.bottom_disable = static_cast<uint16_t>(scanner_value(source, "BottomDisableLines"));
  req.left_disable = static_cast<uint16_t>(scanner_value(source, "LeftDisableLines"));
  req.right_disable = static_cast<uint16_t>(scanner_value(source, "RightDisableLines"));
  const uint32_t width_margin = scanner_value(source, "DiffWidthMargin");
  const uint32_t height_margin = scanner_value(source, "DiffHeightMargin");

  uint32_t code = 0;
  int turned = 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    // Refilled on every try, because each turn changes the page's bits, width and height.
    fill_page_fields(req, *ctx->page);
    // Method 2 asks for the sheet size and method 4 for the marks and their distances. Without an
    // extraction record the expected values stay zero.
    if (extr != nullptr && method == 2) {
      req.swdth = extr->extr_Get_swdth();
      req.shigh = extr->extr_Get_shigh();
    } else if (extr != nullptr && method == 4) {
      req.markw = extr->extr_Get_markw();
      req.markh = extr->extr_Get_markh();
      req.lrdist = extr->extr_Get_lrdist();
      req.ubdist = extr->extr_Get_ubdist();
    }
    if (engines().EdgeExtract(&req) == 0) {
      code = kAlignFailed;
    } else if (!adj_size_check(method, req, width_margin, height_margin)) {
      code = kSizeOutside;
    } else {
      code = 0;
      break;
    }
    // Each failed try stores and traces its code together with the engine's status before the page
    // is turned.
    set_code(code);
    trace2(kDispatch, code, req.status);
    // The next try looks at the page a quarter turn further on; after the
    // fourth the page is back as it came.
    if (!ctx->page->Rotate(1)) raise(last_code());
    ++turned;
  }
  // After four failures the last try's code is raised.
  if (code != 0) raise(code);
  // The page was turned one to three times only when a later try succeeded.
  if (turned != 0) mark_turned(ctx);

  EDGE_POSREC rec;
  // Without an extraction record the form's side keeps the values EDGE_POSREC starts with.
  if (extr != nullptr) {
    rec.form = EDGE_REFSET{static_cast<double>(extr->extr_Get_crtx()), static_cast<double>(extr->extr_Get_crty()),
                           extr->extr_Get_sx(), extr->extr_Get_sy(), extr->extr_Get_skew()};
  }
  rec.page = EDGE_REFSET{req.factor_x, req.factor_y, static_cast<int16_t>(req.sx), static_cast<int16_t>(req.sy),
                         req.skew};
  ctx->edge_record = rec;
  ctx->has_edge_record = true;
  if (method == 4) {
    // These marks are what sheet matching later passes to Match2 when their width or height is
    // non-zero.
    TRW_REFMARKS m{};
    m.mark_width = static_cast<int32_t>(req.markw);
    m.mark_height = static_cast<int32_t>(req.markh);
    m.mark_x = req.pos_x;
    m.mark_y = req.pos_y;
    m.dist_lr = req.found_lrdist;
    m.dist_tb = req.found_ubdist;
    // A sheet without skew has no slope: 1 / 0 would hand the matcher an
    // infinity.
    m.slope_lr = req.skew != 0 ? 1.0f / static_cast<float>(req.skew) : 0.0f;
    m.slope_tb = 0.0f;
    ctx->refmarks = m;
  }
  // An existing work page is kept; otherwise a copy of the aligned page becomes the work page.
  if (!ctx->work_page) {
    std::unique_ptr<CImage> work;
    try {
      work.reset(new CImage(*ctx->page));
    } catch (...) {
      raise(0xC1250008u);
    }
    work->SetSourceName(ctx->source_name);
    ctx->work_page = std::move(work);
  }
}

// Runs a step and turns its failure into a stored code and a trace record.
template <class Step>
int run_step(uint32_t module, Step step) {
  // A Failure keeps its own code; any other exception becomes error_code(module, 8). Either way
  // the step answers 0.
  try {
    step();
    return 1;
  } catch (const Failure& f) {
    set_code(f.code);
    trace(module, f.code);
  } catch (...) {
    set_code(error_code(module, 8));
    trace(module, error_code(module, 8));
  }
  return 0;
}

}  // namespace

plat::NamedMutex& dict_mutex() { return mutex_object(); }
const DictMutexSettings& dict_mutex_settings() { return mutex_settings(); }
uint32_t dict_mutex_error() { return g_mutex_error; }
// Waits read mutex_settings() at each call, so the new wait times apply from the next wait on.
uint32_t set_dict_mutex_for_test(const DictMutexSettings& settings) {
  mutex_object().close();
  mutex_settings() = settings;
  g_mutex_error = mutex_object().open(settings.name);
  return g_mutex_error;
}

int adj_size_check(uint32_t method, const EDGE_REQ& req, uint32_t width_margin, uint32_t height_margin) {
  // Method 2 compares the sheet size, and every other method the mark distances. Example: want
  // 2100 with margin 10 allows 210, so a found value of 2300 passes and 2320 fails. A want of 0
  // passes only an exact 0.
  const double found_w = method == 2 ? req.found_swdth : req.found_lrdist;
  const double found_h = method == 2 ? req.found_shigh : req.found_ubdist;
  const double want_w = method == 2 ? req.swdth : req.lrdist;
  const double want_h = method == 2 ? req.shigh : req.ubdist;
  return std::fabs(found_w - want_w) <= want_w * width_margin / 100.0 &&
                 std::fabs(found_h - want_h) <= want_h * height_margin / 100.0
             ? 1
             : 0;
}

std::unique_ptr<DictMapping> adj_restore_dict(const char* path) {
  std::unique_ptr<DictMapping> out;
  // Null on failure, with the code stored and traced under kRestore.
  run_step(kRestore, [&] { out = restore(path); });
  return out;
}

namespace {

constexpr uint32_t kLayoutRestore = 0x127;

// Works like restore with this module's codes and the caller's restore function, and takes no
// mutex of its own. Unlike restore, it also takes the file path when a completed block fails the
// size check.
std::unique_ptr<DictMapping> restore_layout(const char* path, const LayoutRestore& restore_fn) {
  if (path == nullptr || !restore_fn) raise(0x01270057u);
  const std::string name = "VESKOCR_" + plat::name_after_backslash_slash_or_colon(path);
  if (name.size() + 1 > kNameRoom) raise(0xE1272248u);
  std::string file;
  if (plat::resolve_path(path, file) != 0) file = path;
  auto mapping = std::unique_ptr<DictMapping>(new (std::nothrow) DictMapping);
  if (!mapping) raise(0xC1270008u);
  const uint32_t found = mapping->memory.open(name, file);
  if (found == 0 && mapping->memory.complete() && dict_checks(mapping->memory)) return mapping;
  if (found != 0 && found != plat::kErrorFileNotFound) raise(found | 0x01270000u);

  std::vector<uint8_t> image;
  if (const uint32_t e = plat::read_file(file, image)) {
    switch (e) {
      case plat::kErrorFileNotFound:
      case plat::kErrorPathNotFound:
      case plat::kErrorBadNetPath:
      case plat::kErrorInvalidName:
      case plat::kErrorBadPathname: raise(0xE1272249u);
      case plat::kErrorAccessDenied: raise(0xE127224Bu);
      case plat::kErrorNotEnoughMemory: raise(0xC1270008u);
      default: raise(0xE127224Au);
    }
  }
  // The identifier bounds its reads by the size of the virtual-memory
  // block it is handed.
  if (image.empty()) raise(0xE127224Au);
  VmBlock file_block;
  file_block.p = vm_alloc(image.size());
  if (file_block.p == nullptr) raise(0xC1270008u);
  std::memcpy(file_block.p, image.data(), image.size());
  image = std::vector<uint8_t>();
  VmBlock block;
  const uint32_t rs = restore_fn(file_block.p, &block.p);
  // Only a status whose top two bits are both set is a failure. Example: 0xC0000001 is raised,
  // while 0x80000001 goes on.
  if ((rs >> 30) == 3) raise(rs);
  // The restored block names its own size in its first word.
  if (block.p == nullptr) raise(0xE127224Au);
  const uint32_t size = plat::get_le32(static_cast<const uint8_t*>(block.p));
  // A size under 4 could not even hold its own size word.
  if (size < 4) raise(0xE127224Au);
  if (!mapping->memory.is_open()) {
    const uint32_t c = mapping->memory.create(name, file, size);
    if (c != 0 && c != plat::kErrorAlreadyExists) raise(c | 0x01270000u);
  }
  // Copies only into memory that no process has completed yet.
  if (!mapping->memory.complete()) {
    if (mapping->memory.size() != size) raise(0xE127224Au);
    std::memcpy(mapping->memory.data(), block.p, size);
    mapping->memory.set_complete();
  }
  return mapping;
}

}  // namespace

std::unique_ptr<DictMapping> adj_restore_layout(const char* path, const LayoutRestore& restore_fn) {
  std::unique_ptr<DictMapping> out;
  run_step(kLayoutRestore, [&] { out = restore_layout(path, restore_fn); });
  return out;
}

int adj_sheet_match(PGCTL_CONTEXT* ctx, int32_t slot) {
  // Each wrapper answers 1, or 0 with the step's code stored and traced.
  return run_step(kSheetMatch, [&] { sheet_match(ctx, slot); });
}

int adj_edge_detect(PGCTL_CONTEXT* ctx, int32_t slot, uint32_t method) {
  return run_step(kDispatch, [&] { edge_detect(ctx, slot, method); });
}

int adjadrs(PGCTL_CONTEXT* ctx, int pass, int32_t* slot) {
  const int ok = run_step(kDispatch, [&] {
    CTBFMT_HEAD* form = ctx->forms.Get(*slot);
    if (!form) raise(0x01210057u);
    // A form read only partly is read in full in pass 2. This can change the slot, so the form is
    // fetched again.
    if (pass == 2 && form->head_Get_sts() == 1) {
      if (!expand_partial_form(ctx, slot)) raise(last_code());
      form = ctx->forms.Get(*slot);
      if (!form) raise(0x01210057u);
    }
    const CTBFMT_FSHT* fsht = form->head_Get_fshtcp();
    // A form without a sheet record always uses sheet matching. Pass 1 reads idrcg, and any other
    // pass reads pagercg.
    const uint32_t method = !fsht ? 1u : (pass == 1 ? fsht->fsht_Get_idrcg() : fsht->fsht_Get_pagercg());
    // A missing page raises the code of the module chosen, not of the dispatch.
    if (!ctx->page) raise(method == 1 ? 0x0123000Du : 0x0125000Du);
    if (method == 1) {
      // The page's byte order is set before any view is made: byte order for matching and word
      // order for edge detection.
      ctx->page->Swap(CImage::kOrderByte);
      if (!adj_sheet_match(ctx, *slot)) raise(last_code());
    } else {
      ctx->page->Swap(CImage::kOrderWord);
      if (!adj_edge_detect(ctx, *slot, method)) raise(last_code());
    }
  });
  return ok;
}

}  // namespace pgctl
