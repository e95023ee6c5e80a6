// The scan calls: the output check, the run with its hopper refills, the
// modal loop on the application's thread, the transfers and each page's way
// from the source's DIB to its file, and the callbacks and names around
// them.
//
// Index
//   check_output      kind, option and path, before anything is scanned
//   run_scan          settings, transfer count, modal loops, end of the run
//   modal_loop        enables the source and pumps the thread's messages
//   transfers         native transfers until the source holds no more
//   handle_page       check, complete, normalise, PagePreProc, post-process,
//                     save, count
//   TW_ exports
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/globalmem.h"
#include "platform/msgbox.h"
#include "platform/registry.h"
#include "platform/window.h"
#include "twainio/SCANLINK/twint.h"
#include "twainio/SCANLINK/twmodel.h"
#include "twainio/SCANLINK/twpage.h"

namespace scanlink {

namespace {

// Marks the library's own timer, so modal_loop can tell its WM_TIMER from others on the same
// window.
constexpr uintptr_t kTimerId = 0x49894989;
// Used when the TwainTimer registry value cannot be read.
constexpr uint32_t kDefaultTimerMs = 2000;
// The internal result of handle_page when PagesRest reaches 0; transfers turns it into success.
constexpr uint16_t kNoMorePages = 0x80FF;
constexpr const char* kScanlinkKey = "SOFTWARE\\Korvant\\Quorrel\\SCANLINK";
constexpr size_t kMaxPath = 259;       // LastFileName and NextFileName hold 260 bytes
constexpr size_t kMaxCountedPath = 255; // room for the four counter digits

// The hopper prompt asks whether to continue: "yes" after refilling paper continues, "no" stops
// reading.
constexpr const char* kHopperText =
    "ホッパに用紙がありません。続行しますか？\n\n続行するなら、用紙を補充した後「はい」を押してください。\n"
    "読み取りをやめるなら「いいえ」を押してください。";
constexpr const char* kHopperCaption = "用紙がありません";
constexpr const char* kSummaryCaption = "読取りの終了";

// State shared by the exports and the scan loop: the callbacks set by the TW_Set…Func exports, the
// cancel flag set by TW_ScanCancel, and pending, the count of transfers the source reported as
// left after the last MSG_ENDXFER.
struct ScanState {
  TwainDoneFunc page_done = nullptr;
  TwainDoneFunc all_done = nullptr;
  TwainPagePreProc pre_proc = nullptr;
  bool cancel = false;
  uint16_t pending = 0;
};

ScanState& state() {
  static ScanState s;
  return s;
}

// A result and the condition noted with it.
struct Outcome {
  uint16_t code = 0;
  uint16_t condition = 0;
};

// Zeroes all 260 bytes and copies at most 259, so the field always ends in a zero; longer text is
// cut.
void copy_name(char* field, const std::string& text) {
  std::memset(field, 0, 260);
  std::memcpy(field, text.data(), std::min(text.size(), kMaxPath));
}

uint16_t check_output(const char* path, int type) {
  TwainProperty& p = property();
  // The low byte is the output kind: 0 is one multipage file, 1 a TIFF per page, 16 a BMP per page
  // and 128 memory only. The next byte is the option; with bit 0x10 ignored, what is left must be
  // 0 or 1. Example: 0x1101 gives kind 1 and option 0x11, whose remainder 1 refuses an existing
  // file.
  const int kind = type & 0xFF;
  const int option = (type >> 8) & 0xFF;
  if ((kind != 0 && kind != 1 && kind != 16 && kind != 128) || ((option & ~0x10) != 0 && (option & ~0x10) != 1))
    return set_status(TWST_BADARG);
  // A path is never cut: one that the name fields cannot hold (with the
  // counter's four digits for files per page) names no file here.
  const size_t length = path ? strnlen(path, kMaxPath + 1) : 0;
  // Per-page files keep four bytes for the counter digits. strnlen reads at most 260 bytes, so any
  // longer path counts as over the limit.
  const size_t limit = (kind == 1 || kind == 16) ? kMaxCountedPath : kMaxPath;
  // Only memory output may have a null or empty path, which is stored as an empty name.
  if (kind != 128 && (!path || length == 0)) return set_status(TWST_BADARG);
  if (length > limit) return set_status(TWST_BADARG);
  if (kind != 128) {
    // An existing file is accepted when the option's remainder is 0.
    if (plat::file_exists(path)) {
      if ((option & ~0x10) == 1) return set_status(TWST_FILE);
    } else {
      // The folder must take a new file: a replacement is begun and dropped.
      plat::AtomicFile probe;
      if (probe.open(path) != 0) return set_status(TWST_BADARG);
      probe.abort();
    }
  }
  const std::string name = path ? std::string(path, length) : std::string();
  copy_name(p.LastFileName, name);
  copy_name(p.NextFileName, name);
  // Nothing is stored when any check fails, so a refused call leaves the previous names and kind
  // in place.
  p.OutputType = static_cast<int16_t>(kind);
  p.OutputOption = static_cast<int16_t>(option);
  return set_status(0);
}

void set_transfer_count() {
  const TwainProperty& p = property();
  // PagesRest starts as ScanPages and counts down, so a refill asks for
  // what is left.
  int16_t count = -1;
  // -1, sent as 0xFFFF, is TWAIN's "any number", used with the source's interface or with no page
  // limit. Duplex asks for two pages per sheet: PagesRest 3 gives 6.
  if (!p.ShowUI && p.PagesRest > 0) count = static_cast<int16_t>(p.Duplex ? p.PagesRest * 2 : p.PagesRest);
  set_one(CAP_XFERCOUNT, TWTY_INT16, static_cast<uint16_t>(count));
}

void reset_pending() {
  ScanState& st = state();
  // Nothing is sent when the source reported no pages left.
  if (st.pending == 0) return;
  TW_PENDINGXFERS px;
  send_to_source(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &px);
  st.pending = 0;
}

void disable_source() {
  Session& s = session();
  if (!s.source_enabled) return;
  TW_USERINTERFACE ui{0, 0, s.window};
  // source_enabled is cleared only when the source accepts; close_source refuses while it stays
  // set.
  if (send_to_source(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui) == TWRC_SUCCESS) s.source_enabled = false;
}

double fix_value(const TW_FIX32& f) { return fix_to_double(f); }

// Saves the page by the output kind into NextFileName.
uint16_t save_page(DibView& dib, double x_dpi, double y_dpi) {
  TwainProperty& p = property();
  switch (p.OutputType) {
    case 16: return write_bmp_file(p.NextFileName, dib);
    case 1: return write_tiff_file(p.NextFileName, dib, x_dpi, y_dpi);
    case 0: return write_multipage_page(p.NextFileName, dib, x_dpi, y_dpi);
    // Memory output (kind 128) writes no file; the page is kept only as the Bitmap handle.
    default: return 0;
  }
}

// Ends a page that goes no further: the DIB is freed.
Outcome drop_page(TwainTransfer& t, uint16_t code, uint16_t condition) {
  // Frees and clears the handle, so no later step frees it again.
  if (t.hDib) plat::GlobalFree(t.hDib);
  t.hDib = nullptr;
  return Outcome{code, condition};
}

Outcome handle_page(TwainTransfer& t, int32_t duplex_flag) {
  ScanState& st = state();
  TwainProperty& p = property();
  // A cancel requested before this page is forgotten. Only one made while the page is handled, for
  // instance from PagePreProc or the page-done callback, ends the run.
  st.cancel = false;
  // The resolutions that dib_complete writes into the header and the page files record.
  const double x_dpi = fix_value(t.Info->XResolution), y_dpi = fix_value(t.Info->YResolution);
  uint32_t page_state = 0;
  bool skipped = false;
  {
    // The source's header is checked against its block before anything
    // is read or written through it.
    auto* bytes = static_cast<uint8_t*>(plat::GlobalLock(t.hDib));
    // A lock failure, or a header that does not fit the block, ends the run: the pages the source
    // still holds are reset and the DIB is freed.
    if (!bytes) {
      reset_pending();
      return drop_page(t, memory_status(), 0);
    }
    DibView dib;
    if (!dib_check(bytes, plat::GlobalSize(t.hDib), dib)) {
      plat::GlobalUnlock(t.hDib);
      reset_pending();
      return drop_page(t, TWST_SYSTEM, 0);
    }
    // Sizes are completed and the palette normalised in the block before PagePreProc sees it; the
    // block is unlocked for the callback.
    dib_complete(dib, x_dpi, y_dpi);
    dib_normalise(dib);
    plat::GlobalUnlock(t.hDib);
  }
  // A non-zero answer ends the run with that status; a non-zero page_state skips post-processing
  // and the page.
  if (st.pre_proc) {
    const uint16_t rc = st.pre_proc(&t, &p, &spec(), &page_state);
    if (rc != 0) return drop_page(t, rc, 0);
  }
  if (page_state == 0) {
    const uint16_t rc = post_process(t, p, spec(), page_state);
    if (rc != 0) return drop_page(t, rc, 0);
  }
  if (page_state != 0) {
    skipped = true;
    plat::GlobalFree(t.hDib);
    t.hDib = nullptr;
    ++p.SkippedPages;
  } else {
    // Locked and checked again because post_process may have replaced the block.
    auto* bytes = static_cast<uint8_t*>(plat::GlobalLock(t.hDib));
    DibView dib;
    uint16_t rc = 0;
    if (!bytes)
      rc = memory_status();
    else if (!dib_check(bytes, plat::GlobalSize(t.hDib), dib))
      rc = TWST_SYSTEM;
    else
      rc = save_page(dib, x_dpi, y_dpi);
    // The condition is read before the unlock, so it is the one the failed save left.
    const uint16_t cc = rc != 0 ? condition() : 0;
    if (bytes) plat::GlobalUnlock(t.hDib);
    if (rc != 0) {
      reset_pending();
      set_status(rc, cc);
      return drop_page(t, rc, cc);
    }
    // LastFileName changes only for a page that was saved.
    std::memcpy(p.LastFileName, p.NextFileName, sizeof p.LastFileName);
    // The previous page's bitmap is freed, and this page's handle is kept as Bitmap until the next
    // saved page or TW_DeleteBitmap.
    if (p.Bitmap) plat::GlobalFree(p.Bitmap);
    p.Bitmap = t.hDib;
    t.hDib = nullptr;
  }
  // Skipped pages count too, so PageCount covers every page handled.
  ++p.PageCount;
  // With duplex, PagesRest counts sheets and drops on every second page; for example, PagesRest 2
  // reaches 0 after page 4.
  if (p.PagesRest > 0 && (duplex_flag == 0 || p.PageCount % 2 == 0)) --p.PagesRest;
  if (!skipped) {
    if (st.page_done) st.page_done();
    // The next per-page name is made after the callback, so the callback still sees NextFileName
    // as the file just written; e.g. a counter of 0007 becomes 0008.
    if (p.OutputType == 1 || p.OutputType == 16) copy_name(p.NextFileName, advance_file_name(p.NextFileName));
  }
  // Once per sheet: type 1's unload step and the numbering counter's advance.
  if (duplex_flag == 0 || p.PageCount % 2 == 0) {
    if (spec().ScannerType == 1) model_unload_sheet();
    if (p.NumberingMode > 0) advance_counter(p.NumberingData);
  }
  // Only a run without the source's interface can reach 0, since PagesRest is -1 otherwise.
  if (p.PagesRest == 0) {
    reset_pending();
    return Outcome{kNoMorePages, 0};
  }
  if (st.cancel) {
    reset_pending();
    return Outcome{TWRC_CANCEL, 0};
  }
  return Outcome{};
}

Outcome transfers() {
  ScanState& st = state();
  const TwainProperty& p = property();
  // With the source's interface shown, pages are counted singly.
  const int32_t duplex_flag = p.ShowUI ? 0 : p.Duplex;
  st.pending = 0;
  Outcome result;
  for (;;) {
    TW_IMAGELAYOUT layout;
    TW_IMAGEINFO info;
    // Layout and info are fetched before each transfer; handle_page reads the resolution from
    // info.
    send_to_source(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout);
    send_to_source(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
    TW_HANDLE dib = nullptr;
    const uint16_t rc = send_to_source(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib);
    // Any result but TWRC_XFERDONE, cancel included, ends the loop with that result; a handle
    // returned with it is freed.
    if (rc != TWRC_XFERDONE) {
      const uint16_t cc = condition();
      if (dib) plat::GlobalFree(dib);
      TW_PENDINGXFERS px;
      send_to_source(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &px);
      // Pages the source still holds would keep it from being disabled,
      // and so from being closed: they are discarded.
      st.pending = px.Count;
      reset_pending();
      set_status(rc, cc);
      result = Outcome{rc, cc};
      break;
    }
    TW_PENDINGXFERS px;
    send_to_source(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &px);
    st.pending = px.Count;
    TwainTransfer t{dib, &layout, &info, duplex_flag};
    result = handle_page(t, duplex_flag);
    // The loop also stops when the source reports no more pages.
    if (result.code != 0 || st.pending == 0) break;
  }
  // A page that ended the run (its PagePreProc or post-processing said so)
  // leaves the source's other pages, which would keep it enabled.
  if (result.code != 0) reset_pending();
  st.pending = 0;
  // PagesRest reaching 0 is a normal end.
  if (result.code == kNoMorePages) result = Outcome{};
  return result;
}

uint32_t timer_period() {
  uint32_t v = 0;
  // Read from HKEY_LOCAL_MACHINE; a value of 0 sets no timer and ends the loop straight after the
  // transfers.
  if (plat::reg_read_dword(HKEY_LOCAL_MACHINE, kScanlinkKey, "TwainTimer", v) != 0) v = kDefaultTimerMs;
  return v;
}

Outcome modal_loop(int show_ui) {
  Session& s = session();
  if (!s.source_open) return Outcome{set_status(TWST_NOTOPEN), 0};
  // A source already enabled is left as is; otherwise MSG_ENABLEDS is sent with the interface
  // shown or hidden, and its failure is returned with its condition.
  if (!s.source_enabled) {
    TW_USERINTERFACE ui{static_cast<TW_BOOL>(show_ui ? 1 : 0), 0, s.window};
    const uint16_t rc = send_to_source(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    if (rc != TWRC_SUCCESS) return Outcome{rc, condition()};
    s.source_enabled = true;
  }
  Outcome loop;
  bool timer_pending = false, done = false;
  plat::MSG msg;
  // Runs until done or until GetMessage returns 0; the result so far is kept either way.
  while (!done && plat::GetMessage(&msg) != 0) {
    // The library's timer ends the loop. Because it waits the period after the transfers, a close
    // request from the source within that time is still processed.
    if (msg.message == plat::WM_TIMER && msg.hwnd == s.window && msg.wParam == kTimerId) {
      plat::KillTimer(s.window, kTimerId);
      timer_pending = false;
      done = true;
      continue;
    }
    // Every message goes to the source first, and only those it does not claim are dispatched.
    // TWMessage starts as MSG_NULL, so a message with no source event takes neither branch below.
    TW_EVENT ev{&msg, MSG_NULL};
    if (send_to_source(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev) != TWRC_DSEVENT) {
      plat::TranslateMessage(&msg);
      plat::DispatchMessage(&msg);
    }
    if (ev.TWMessage == MSG_XFERREADY) {
      loop = transfers();
      disable_source();
      const uint32_t period = timer_period();
      // When the period is 0 or no timer can be set, the loop ends at once.
      if (period != 0 && plat::SetTimer(s.window, kTimerId, period) != 0)
        timer_pending = true;
      else
        done = true;
    } else if (ev.TWMessage == MSG_CLOSEDSREQ) {
      // A close request while enabled (the user closed the source's interface) counts as a cancel;
      // after transfers the source is already disabled and their result stands.
      if (s.source_enabled) {
        disable_source();
        loop = Outcome{TWRC_CANCEL, 0};
      }
      if (!timer_pending) done = true;
    }
  }
  set_status(loop.code, loop.condition);
  return loop;
}

void show_summary() {
  const TwainProperty& p = property();
  // Duplex rounds up: 5 pages are 3 sheets. The page figure excludes skipped pages.
  const int16_t sheets = static_cast<int16_t>(p.Duplex ? (p.PageCount + 1) / 2 : p.PageCount);
  const int16_t pages = static_cast<int16_t>(p.PageCount - p.SkippedPages);
  char text[256];
  int n = std::snprintf(text, sizeof text, "読取り枚数は %4hd 枚です（%hd ページ）。", sheets, pages);
  // The line counting pages skipped as blank is added only when there are some and the first text
  // fit.
  if (p.SkippedPages > 0 && n > 0 && static_cast<size_t>(n) < sizeof text)
    std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "\n( %4hd ページは空白としてスキップされました)",
                  p.SkippedPages);
  plat::MessageBox(session().window, text, kSummaryCaption, plat::MB_OK | plat::MB_ICONINFORMATION);
}

int run_scan(int show_ui) {
  TwainProperty& p = property();
  p.ShowUI = static_cast<int16_t>(show_ui ? 1 : 0);
  if (!p.ShowUI) {
    // Without the interface, the property is applied first, and its failure returns 0 with the
    // status it left; PagesRest then starts at ScanPages. With the interface it is -1, meaning no
    // limit.
    const uint16_t rc = apply_property();
    if (rc != 0) return 0;
    p.PagesRest = p.ScanPages;
  } else {
    p.PagesRest = -1;
  }
  set_transfer_count();
  p.PageCount = 0;
  p.SkippedPages = 0;
  p.MultiPageTiff = nullptr;
  // The hopper prompt is used only when FeedMode is not 1 and ScanMode has bit 0x10.
  const bool asks = p.FeedMode != 1 && (p.ScanMode & 0x10) != 0;
  Outcome loop;
  for (;;) {
    bool empty = false;
    if (asks) {
      double loaded = 1;
      // The feeder counts as empty only when CAP_FEEDERLOADED reads successfully as 0; the modal
      // loop is then skipped and the prompt comes at once.
      empty = get_number(MSG_GET, CAP_FEEDERLOADED, loaded) == TWRC_SUCCESS && loaded == 0;
    }
    if (!empty) {
      loop = modal_loop(show_ui);
      // A non-zero result ends the run without a prompt.
      if (loop.code != 0) break;
    }
    // The prompt comes only while pages remain; "yes" asks the source for what is left and runs
    // again. With the interface, PagesRest stays -1, so the prompt follows every successful run.
    if (p.PagesRest != 0 && asks) {
      const int answer = plat::MessageBox(session().window, kHopperText, kHopperCaption,
                                          plat::MB_YESNO | plat::MB_ICONQUESTION);
      if (answer == plat::IDYES) {
        set_transfer_count();
        continue;
      }
    }
    break;
  }
  // Whatever the result, this ends the multipage file, runs the all-done callback and, with
  // ScanMode bit 0x20, shows the sheet and page summary.
  if (p.OutputType == 0) close_multipage();
  if (state().all_done) state().all_done();
  if (p.FeedMode != 1 && (p.ScanMode & 0x20) != 0) show_summary();
  set_status(loop.code, loop.condition);
  return loop.code == 0 ? 1 : 0;
}

}  // namespace

}  // namespace scanlink

using namespace scanlink;

SCANLINK_API int TW_ScantoFile(const char* path, int32_t type, int32_t show_ui) {
  if (!session().source_open) return set_status(TWST_NOTOPEN), 0;
  if (check_output(path, type) != 0) return 0;
  return run_scan(show_ui);
}

SCANLINK_API int TW_ScantoMem(int32_t show_ui) {
  if (!session().source_open) return set_status(TWST_NOTOPEN), 0;
  char path[260];
  // Memory output reuses the last file name as its path (kind 128, option 0), so the stored names
  // are kept.
  std::memcpy(path, property().LastFileName, sizeof path);
  path[259] = 0;
  if (check_output(path, 128) != 0) return 0;
  return run_scan(show_ui);
}

SCANLINK_API int TW_ScanCancel() {
  // Only sets the flag; handle_page acts on it after the page in hand.
  state().cancel = true;
  set_status(0);
  return 1;
}

SCANLINK_API TwainDoneFunc TW_SetPageDoneFunc(TwainDoneFunc f) {
  // Each setter returns the callback it replaces; passing null clears it.
  const TwainDoneFunc old = state().page_done;
  state().page_done = f;
  return old;
}

SCANLINK_API TwainDoneFunc TW_SetAllDoneFunc(TwainDoneFunc f) {
  const TwainDoneFunc old = state().all_done;
  state().all_done = f;
  return old;
}

SCANLINK_API TwainPagePreProc TW_SetPagePreProc(TwainPagePreProc f) {
  const TwainPagePreProc old = state().pre_proc;
  state().pre_proc = f;
  return old;
}

// The handle stays the library's: it is freed when the next page is saved or by TW_DeleteBitmap.
SCANLINK_API plat::HGLOBAL TW_GetBitmapHandle() { return property().Bitmap; }

SCANLINK_API int TW_DeleteBitmap() {
  TwainProperty& p = property();
  if (p.Bitmap) plat::GlobalFree(p.Bitmap);
  p.Bitmap = nullptr;
  set_status(0);
  return 1;
}

SCANLINK_API int TW_GetLastFileName(char* buffer, uint16_t length) {
  if (!buffer || length < 1) return set_status(TWST_BADARG), 0;
  // Cut to length − 1 bytes and always zero-terminated.
  std::strncpy(buffer, property().LastFileName, length);
  buffer[length - 1] = 0;
  set_status(0);
  return 1;
}
