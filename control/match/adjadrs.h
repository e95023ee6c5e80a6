// Page alignment: the position-correction dispatch and its two ways, sheet
// matching against a matching dictionary restored into named shared memory,
// and edge detection by sheet edges or base marks.
//
//   adjadrs              the dispatch, for the sheet-ID pass (1) and the
//                        full pass (2)
//   adj_sheet_match      sheet matching (module 0x123)
//   adj_restore_dict     a matching dictionary into shared memory (0x124)
//   adj_edge_detect      edge detection with four tries (0x125)
//   adj_restore_layout   the layout dictionary into shared memory (0x127)
//   adj_size_check       the found size against the form's
//   dict_mutex           the process's hold on "VESKOCR_MTX_SKLDICT"
//
// Each step answers 1, or 0 with its code as the thread's last code and a
// trace record.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Edge_Extract/src/rimfind.h"
#include "platform/named_objects.h"

struct PGCTL_CONTEXT;

namespace pgctl {

struct DictMapping;

// Aligns the current page of `ctx` to the form in `*slot` (a form read only
// partly is read in full first in pass 2; the slot may change).
int adjadrs(PGCTL_CONTEXT* ctx, int pass, int32_t* slot);

int adj_sheet_match(PGCTL_CONTEXT* ctx, int32_t slot);
int adj_edge_detect(PGCTL_CONTEXT* ctx, int32_t slot, uint32_t method);
// The dictionary at `path` in shared memory, restored when no process holds
// it yet; null on failure.
std::unique_ptr<DictMapping> adj_restore_dict(const char* path);
// The layout dictionary at `path` in shared memory, restored by `restore`
// (SHEETKEN's KSH_restrdict with its parameter block: file image in, a
// virtual-memory block whose first word is its size out) when no process
// holds it yet. Called within the hold of the dictionary mutex. Null on failure:
// 0xE1272248 (name too long), 0xE1272249 (no file), 0xE127224B (denied),
// 0xE127224A (unreadable), 0xC1270008 (memory), the restore's failure, or a
// Windows error with 0x01270000.
using LayoutRestore = std::function<uint32_t(const void* image, void** restored)>;
std::unique_ptr<DictMapping> adj_restore_layout(const char* path, const LayoutRestore& restore);
// 1 when the found size lies within the margins (percent) of the expected.
int adj_size_check(uint32_t method, const EDGE_REQ& req, uint32_t width_margin, uint32_t height_margin);

// The mutex that guards filling and using matching dictionaries, opened at
// library load. Its name and the two waits are settings so that tests run
// apart from each other and do not wait for half a minute.
struct DictMutexSettings {
  std::string name = "VESKOCR_MTX_SKLDICT";
  uint32_t restore_wait_ms = 20000;
  uint32_t match_wait_ms = 30000;
};
plat::NamedMutex& dict_mutex();
const DictMutexSettings& dict_mutex_settings();
// The Windows error of making the mutex at load (0 when it was made).
uint32_t dict_mutex_error();
// Reopens the mutex under other settings (tests); answers the open's error.
uint32_t set_dict_mutex_for_test(const DictMutexSettings& settings);

}  // namespace pgctl
