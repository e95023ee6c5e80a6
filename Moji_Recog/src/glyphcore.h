// GLYPHCORE: the character recognition library (libglyphcore.so).
//
// This header holds the library's foundation: the option words and the
// registry parameter table, the work-memory rule, the registry and file
// primitives, the debug colours and the image routines of the library alone.
// The helpers shared with the edge library are in glyphcore_helpers.h.
// The recognition context and dictionaries are in diclist.h, the field,
// character and result records with the CCB set-up in fldfmt.h, and the
// stored dictionary formats in dicfile.h.
//
// Index
//   option words   Vesk_Moji_Recog_Key, Vesk_Moji_Recog_Parameter,
//                  Vesk_Moji_Recog_OpenFunction, Vesk_Moji_CPU_Info, omr_mark
//   registry path  Vesk_MojiRecog_hKey, Vesk_MojiRecog_hKeyUser,
//                  Vesk_MojiRecog_path_main, _path_dic, _path_para
//   parameters     Vesk_MojiRecog_Open_Parameters, _Install_Parameters,
//                  _UnInstall_Parameters
//   memory         Vesk_MojiRecog_Set_private_heap, private_heap_alloc,
//                  private_heap_free, Moji_Recog_Memory_Delete
//   locks          Vesk_MojiRecog_InitializeCriticalSection, _DeleteCriticalSection
//   registry/files Reg_Operate, File_Mapping, File_Mapping_Tag_Change,
//                  File_UnMapping, Copy_Files, Save_Data_to_File
//   debug          Debug_CCBcolor, Debug_CCBpallets
//   images         lr_rttcru, moji_kukei, count_moji_segment, skewt_mk,
//                  ck_ebcdic
#pragma once
#include <array>
#include <cstdint>

#include "Moji_Recog/src/glyphcore_export.h"
#include "Moji_Recog/src/glyphcore_helpers.h"
#include "platform/registry.h"

namespace glyphcore {
// Bits of Vesk_Moji_Recog_Key that this library tests.
inline constexpr uint32_t kKeyDumpCcb = 0x00000001;
inline constexpr uint32_t kKeyDumpLog = 0x00000002;
inline constexpr uint32_t kKeyReadAllParameters = 0x00000004;
inline constexpr uint32_t kKeyCutAndClean = 0x00000008;
inline constexpr uint32_t kKeyAlwaysCut = 0x00000010;
inline constexpr uint32_t kKeyDumpPictures = 0x00000020;
inline constexpr uint32_t kKeyStopOnFieldError = 0x00000100;
inline constexpr uint32_t kKeyStopOnClassread = 0x00000200;
inline constexpr uint32_t kKeyStopOnContext = 0x00000400;
inline constexpr uint32_t kKeyScopedWork = 0x00010000;
inline constexpr uint32_t kKeyPrivateHeap = 0x00020000;
inline constexpr uint32_t kKeyYieldPerField = 0x00040000;
inline constexpr uint32_t kKeyLevelOverrideMask = 0x70000000;
inline constexpr uint32_t kKeyCcbSetupFlag = 0x80000000;
}  // namespace glyphcore

extern "C" {

// ---------------------------------------------------------------------------
// Option words (process-wide, shared by every context)
// ---------------------------------------------------------------------------
GLYPHCORE_API extern uint32_t Vesk_Moji_Recog_Key;
GLYPHCORE_API extern uint32_t Vesk_Moji_Recog_Parameter;
GLYPHCORE_API extern uint32_t Vesk_Moji_Recog_OpenFunction;
// Low byte: processor level 1..4 (0 only by the override 7; 0xFF before the
// probe). The upper bytes never change.
GLYPHCORE_API extern uint32_t Vesk_Moji_CPU_Info;
// Mark geometry: 5 rows of 8 little-endian doubles (millimetres), one row per
// layout. Also a row of the registry parameter table.
GLYPHCORE_API extern std::array<uint8_t, 320> omr_mark;

// ---------------------------------------------------------------------------
// Registry location of dictionaries and parameters
// ---------------------------------------------------------------------------
GLYPHCORE_API extern HKEY Vesk_MojiRecog_hKey;      // HKEY_LOCAL_MACHINE
GLYPHCORE_API extern HKEY Vesk_MojiRecog_hKeyUser;  // HKEY_CURRENT_USER
GLYPHCORE_API extern char Vesk_MojiRecog_path_main[264];
GLYPHCORE_API extern char Vesk_MojiRecog_path_dic[16];
GLYPHCORE_API extern char Vesk_MojiRecog_path_para[16];

// ---------------------------------------------------------------------------
// Parameters. Each first sets the thread's last error to 0.
// ---------------------------------------------------------------------------
// Writes the built-in table when the user's Settings key is missing, then
// reads the first three rows back (all rows while Key bit 0x4 is stored).
// Answers 0, or 0xE0002841 when the Settings path would reach 520 bytes.
GLYPHCORE_API uint32_t Vesk_MojiRecog_Open_Parameters(void);
// Writes the built-in table only when the Settings key is missing; answers
// as Vesk_MojiRecog_Open_Parameters.
GLYPHCORE_API uint32_t Vesk_MojiRecog_Install_Parameters(void);
// Deletes the Settings key with all sub-keys; answers 0 or a Windows error.
GLYPHCORE_API uint32_t Vesk_MojiRecog_UnInstall_Parameters(void);

// ---------------------------------------------------------------------------
// Work memory
// ---------------------------------------------------------------------------
// Stores the heap handle (null: none) and sets Key bit 0x20000 (clears it for
// null). Answers the handle stored before.
GLYPHCORE_API void* Vesk_MojiRecog_Set_private_heap(void* heap);
// Blocks of the private heap; the process heap while none is stored.
GLYPHCORE_API void* private_heap_alloc(uint32_t size);
GLYPHCORE_API int private_heap_free(void* block);
// Gives a work area of this library back to the place it came from (nothing
// for an area that lives in a routine's scope, or for a block not marked as
// one of its work areas).
GLYPHCORE_API void Moji_Recog_Memory_Delete(void* block);

// The library's two locks (ring positions, dump files). They exist from load
// to unload; these calls are for callers that manage them themselves and may
// be repeated safely.
GLYPHCORE_API void Vesk_MojiRecog_InitializeCriticalSection(void);
GLYPHCORE_API void Vesk_MojiRecog_DeleteCriticalSection(void);

// ---------------------------------------------------------------------------
// Registry and file primitives. Results are Windows error numbers.
// ---------------------------------------------------------------------------
// Opens (creates) `subkey` under `root`, then by `mode` (either case): 'R'
// reads `value` into `data` with `*size` in and out; 'W' writes it with
// `type` and `*size`; 'D' deletes the sub-key with all its descendants; any
// other letter only opens the key.
GLYPHCORE_API uint32_t Reg_Operate(HKEY root, const char* subkey, const char* value,
                                   uint32_t type, void* data, uint32_t* size, int mode);

// The file handle of a mapping that has none.
#define GC_NO_FILE (reinterpret_cast<void*>(~static_cast<uintptr_t>(0)))
// Maps a file (or a named block) and answers the view, or null with
// `*error` set. Modes: 'R' read an existing file; 'W' read and write an
// existing file (a larger `*size` grows it); 'C' create (replacing any file,
// folders made as needed) with `*size` bytes. A `name` (every `\` read as
// `/`) shares one mapping between callers: an existing one is reused and
// `*size` becomes 0; with no path a block of `*size` bytes is made under it.
// Written views reach the file when they are unmapped.
GLYPHCORE_API void* File_Mapping(const char* path, const char* name, int mode, void** file_handle,
                                 void** mapping_handle, uint32_t* size, uint32_t* error);
// Writes `text` into `buffer` with every `\` turned into `/`; answers buffer.
GLYPHCORE_API char* File_Mapping_Tag_Change(const char* text, char* buffer);
// Unmaps a view (when given) and closes its mapping and file; 1, or 0 with
// the first error stored.
GLYPHCORE_API int File_UnMapping(void* view, void* file_handle, void* mapping_handle,
                                 uint32_t* error);
// Copies a file (folders of the destination made as needed) with its write
// time and permissions, made owner-writable so that a later copy can replace
// it. The copy replaces the destination in one step: a reader, or a copy
// that is stopped, leaves the old file or the new one.
// Equal paths answer 0 at once.
GLYPHCORE_API uint32_t Copy_Files(const char* source, const char* destination);
// Writes `length` bytes at `offset` of the file (mode 'C' creates it, 'W'
// needs it); offset -1 appends at the current end of an existing file.
GLYPHCORE_API uint32_t Save_Data_to_File(int mode, const char* path, const void* data,
                                         uint32_t length, int32_t offset);

// ---------------------------------------------------------------------------
// Debug dumps
// ---------------------------------------------------------------------------
// Colours (0x00BBGGRR) for character states in picture dumps, up to a zero
// word; the first eight are in use.
GLYPHCORE_API extern uint32_t Debug_CCBpallets[16];
// The colour of a character block's state (see the library's dump rules),
// or `default_colour`.
GLYPHCORE_API uint32_t Debug_CCBcolor(const void* ccb, uint32_t default_colour);

// ---------------------------------------------------------------------------
// Image routines of this library
// ---------------------------------------------------------------------------
// Quarter turn counter-clockwise in place ((x, y) -> (y, W - 1 - x)). The
// caller's buffer holds H16 rows of W16 bits (sizes rounded up to 16); the
// result has `width` rows of H16 bits. Answers 0 or 0xD6240000 plus 16 (no
// width), 17 (no height) or 80 (no memory).
struct LR_RTTCRU_REQ {
  uint32_t number;  // logged
  void* image;
  uint16_t unused;
  uint16_t width;
  uint16_t height;
  uint16_t height16;  // out
  uint16_t width16;   // out
};
GLYPHCORE_API uint32_t lr_rttcru(LR_RTTCRU_REQ* request);

// Trims the inclusive rectangle to its black pixels. 1 with the tight box
// written; 0 when it holds no black pixel (box unchanged).
GLYPHCORE_API int moji_kukei(const void* image, uint32_t bytes_per_row, uint16_t* x0, uint16_t* y0,
                             uint16_t* x1, uint16_t* y1);

// Labels a window and groups its components into character segments;
// answers the count (see the library's segment rules) or -1 without memory.
GLYPHCORE_API int count_moji_segment(const void* image, uint32_t bytes_per_row, uint16_t x0,
                                     uint16_t y0, uint16_t width, uint16_t height,
                                     uint16_t label_limit, uint16_t noise_width,
                                     uint16_t noise_height, uint16_t unused1, uint16_t unused2,
                                     uint16_t gap_limit, uint16_t pitch_percent,
                                     uint16_t overlap_percent, uint16_t width_unit,
                                     uint16_t height_unit, uint16_t* width_estimate,
                                     uint16_t* height_estimate, uint16_t mark,
                                     LABEL_ITEM* output, LABEL_ITEM* merge_map);

// Step table of a skewed line: entry i is the vertical offset of the 16-pixel
// column group i (skew 0 or 8192: level).
GLYPHCORE_API void skewt_mk(int16_t skew, uint16_t* table, uint32_t table_size,
                            uint32_t line_length);

// 0 when the low byte of `code` is a code of the one-byte code list, else 1.
GLYPHCORE_API int ck_ebcdic(uint32_t code);

}  // extern "C"

namespace glyphcore {

// The segment count's width or height estimate over `n` extents in dots:
// the middle of the widest peak of their smoothed histogram in units of
// `unit` dots, times the unit; 0 when there is nothing to measure.
uint16_t segment_extent_estimate(const uint16_t* extents, uint32_t n, uint32_t unit);

}  // namespace glyphcore
