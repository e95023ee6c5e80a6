// SHEETKEN stand-in: the product's layout-identification library
// (libsheetken.so, loaded as "SHEETKEN.DLL").
//
// Forms without a printed sheet ID are told apart by their layout. The
// definition checker registers each such form's blank scan under the form's
// title in a layout dictionary file; the page library restores that file
// into shared memory and asks which registered layout a scanned page
// resembles.
//
// What it does:
//   - a layout's signature is the ink density on a coarse grid laid over the
//     sheet's content box, with the row and column ink profiles of that box.
//     The box is found on each image itself (the extent of the printing,
//     specks and a dark backing round the sheet left aside), so a page that
//     is shifted, or turned by a degree or so, gives nearly the signature of
//     its blank form;
//   - `KSH_identify` answers the registered entry nearest to the page, or
//     its own reject code when even the nearest is too far;
//   - a dictionary held in memory, and the file image, are virtual-memory
//     blocks (platform vm_alloc; release them with vm_free). The dictionary
//     block's first word is its own size and it holds offsets from its
//     start, never addresses, so it may be copied to shared memory and used
//     at any address: `KSH_dic_addrpatch` has nothing to patch;
//   - every size and count of a file image is checked before it is used.
//
// What it leaves out: pages turned by a quarter turn or more, or mirrored,
// are not identified (the caller turns pages upright first); grey and colour
// images; the product's own dictionary format, parameter meanings and
// confidence measures. The parameter block holds only what is described
// below; the 256-byte work areas are not used.
//
// Status codes: 0 on success, else 0xE00030xx (texts from
// `Get_KSH_Message`). Callers compare them after masking with 0xF000FFFF.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Rulegrid/vec_image.h"
#include "platform/export.h"

#if defined(SHEETKEN_BUILD)
#define SHEETKEN_API QUORREL_EXPORT
#else
#define SHEETKEN_API QUORREL_IMPORT
#endif

// ---------------------------------------------------------------------------
// Status codes

inline constexpr uint32_t KSH_OK = 0;
inline constexpr uint32_t KSH_ERR_ARGUMENT = 0xE0003001;    // a null pointer where a record is needed
inline constexpr uint32_t KSH_ERR_NOMEMORY = 0xE0003002;    // a block could not be allocated
inline constexpr uint32_t KSH_ERR_NOTDICT = 0xE0003003;     // the bytes are not a layout dictionary
inline constexpr uint32_t KSH_ERR_DAMAGED = 0xE0003004;     // a layout dictionary whose sizes or counts disagree
inline constexpr uint32_t KSH_ERR_PARAM = 0xE0003005;       // the parameter block was not filled by KSH_loadparam
// Registration refused; the dictionary is unchanged and still good.
inline constexpr uint32_t KSH_ERR_REG_IMAGE = 0xE0003010;   // the image record is unusable
inline constexpr uint32_t KSH_ERR_REG_BLANK = 0xE0003011;   // no printing found on the image
inline constexpr uint32_t KSH_ERR_REG_TITLE = 0xE0003012;   // title too long or present, or dictionary full
// Identification.
inline constexpr uint32_t KSH_ERR_ID_IMAGE = 0xE0003020;    // the page record is unusable
inline constexpr uint32_t KSH_ERR_ID_BLANK = 0xE0003021;    // no printing found on the page
inline constexpr uint32_t KSH_ERR_ID_REJECT = 0xE0003022;   // no registered layout is near enough
inline constexpr uint32_t KSH_ERR_ID_EMPTY = 0xE0003023;    // the dictionary has no entry
// Deletion.
inline constexpr uint32_t KSH_ERR_DEL_TITLE = 0xE0003030;   // no entry has this title
inline constexpr uint32_t KSH_ERR_DEL_LAST = 0xE0003080;    // the last entry was deleted

// ---------------------------------------------------------------------------
// Limits of the stored dictionary

inline constexpr int32_t KSH_MAX_ENTRIES = 120;   // entries of one dictionary (the checker's list)
inline constexpr int32_t KSH_TITLE_BYTES = 256;   // a title with its terminator, at most
inline constexpr int32_t KSH_GRID_COLS = 16;      // density grid over the content box
inline constexpr int32_t KSH_GRID_ROWS = 16;
inline constexpr int32_t KSH_PROFILE_BINS = 32;   // row and column profiles

// ---------------------------------------------------------------------------
// Records the callers hand in (in memory only)

// The parameter block (2048 bytes), filled by KSH_loadparam and handed to
// every later call. Entries hold 0 only when a caller zeroed the block and
// did not fill it; such a block is refused with KSH_ERR_PARAM.
struct KSH_PARAM {
  uint32_t size;            // 2048, a version mark
  uint32_t reject;          // largest distance (per mille) that still identifies a page
  uint32_t min_ink;         // dots of ink a row or column needs to count as printing
  uint8_t spare[2036];
};
static_assert(sizeof(KSH_PARAM) == 2048);

// The identification result (2260 bytes): the identified form's title,
// terminated, from the fifth byte on.
struct KSH_RESULT {
  uint32_t distance;        // per mille from the nearest entry (also filled on a reject)
  char title[2256];
};
static_assert(sizeof(KSH_RESULT) == 2260);

// The list of a dictionary's titles (33604 bytes): the entry count, then
// one 280-byte entry per title, in the dictionary's order.
struct KSH_LIST_ENTRY {
  char title[280];          // terminated text, zero-padded
};
struct KSH_LIST {
  uint32_t count;
  KSH_LIST_ENTRY entry[KSH_MAX_ENTRIES];
};
static_assert(sizeof(KSH_LIST_ENTRY) == 280);
static_assert(sizeof(KSH_LIST) == 33604);

// ---------------------------------------------------------------------------
// The stored dictionary
//
// File image (little-endian):
//   0  u32 magic "QKSH" (0x48534B51)
//   4  u32 format version, 1
//   8  u32 entry count, 0 to 120
//  12  u32 length of what follows the 16-byte header: count x 904
//  16  entries, each 904 bytes:
//        0  char[256] title, terminated, zero-padded
//      256  u32 content box width per mille of its height
//      260  u32 reserved, 0
//      264  u16[16 x 16] grid densities, row by row (ink share x 65535)
//      776  u16[32] row profile (ink share of each band of rows x 65535)
//      840  u16[32] column profile
//      904
//
// Dictionary in memory (a vm block; words native):
//   0  u32 size of the whole block in bytes
//   4  u32 magic "QKSD" (0x44534B51)
//   8  u32 entry count
//  12  u32 offset of the first entry from the block's start
//  16  entries in the file's layout and order, fields in native words
// An empty dictionary in memory is never handed out: deleting its last
// entry releases it.

inline constexpr uint32_t KSH_FILE_MAGIC = 0x48534B51;
inline constexpr uint32_t KSH_FILE_VERSION = 1;
inline constexpr uint32_t KSH_FILE_HEADER = 16;
inline constexpr uint32_t KSH_ENTRY_BYTES = 904;
inline constexpr uint32_t KSH_DICT_MAGIC = 0x44534B51;

// One layout (native form of a stored entry).
struct KSH_ENTRY {
  char title[KSH_TITLE_BYTES];
  uint32_t aspect;                                      // width per mille of height
  uint32_t reserved;
  uint16_t grid[KSH_GRID_ROWS * KSH_GRID_COLS];
  uint16_t rows[KSH_PROFILE_BINS];
  uint16_t cols[KSH_PROFILE_BINS];
};
static_assert(sizeof(KSH_ENTRY) == KSH_ENTRY_BYTES);

struct KSH_DICT {
  uint32_t size;
  uint32_t magic;
  uint32_t count;
  uint32_t first;           // offset of entry 0
};
static_assert(sizeof(KSH_DICT) == 16);

extern "C" {

// Fills the parameter block with the defaults. Null: KSH_ERR_ARGUMENT.
SHEETKEN_API uint32_t KSH_loadparam(KSH_PARAM* param);

// Turns a dictionary file image (a vm block of the file's size) into a
// dictionary held in memory, stored in *dict (a new vm block the caller
// releases). Bytes that are too short or lack the magic give
// KSH_ERR_NOTDICT; a header whose version, count or length disagrees with
// the block, or an entry without a terminated title or with two entries of
// one title, gives KSH_ERR_DAMAGED. A file of no entries gives
// KSH_ERR_DAMAGED too (no empty dictionary exists). *dict is null on any
// failure.
SHEETKEN_API uint32_t KSH_restrdict(const void* file_image, void** dict, const KSH_PARAM* param);

// Relocates a restored dictionary for its current address. The dictionary
// holds offsets only, so this checks the block's header and answers 0
// (KSH_ERR_NOTDICT when the header is not a dictionary's).
SHEETKEN_API uint32_t KSH_dic_addrpatch(void* dict);

// Identifies the page (byte order, 1 = black) against the dictionary:
// writes the nearest entry's title and its distance into *result and
// answers 0, or KSH_ERR_ID_REJECT (with the distance and an empty title)
// when that distance exceeds the parameter block's limit. Unusable page
// record: KSH_ERR_ID_IMAGE; a page without printing: KSH_ERR_ID_BLANK.
SHEETKEN_API uint32_t KSH_identify(const TRW_IMAGE* page, const void* dict, KSH_RESULT* result, void* work,
                                   const KSH_PARAM* param);

// Lists the dictionary's titles in its order. A null dictionary lists none.
SHEETKEN_API uint32_t KSH_list(const void* dict, KSH_LIST* list, const KSH_PARAM* param);

// Deletes the entry of the title; *dict is replaced by a new block (the old
// one is released). Deleting the last entry releases the dictionary, sets
// *dict to null and answers KSH_ERR_DEL_LAST. Unknown title:
// KSH_ERR_DEL_TITLE, the dictionary unchanged.
SHEETKEN_API uint32_t KSH_delete(void** dict, const char* title, const KSH_PARAM* param);

// Adds the image's layout under the title, making the dictionary when *dict
// is null; *dict is replaced by a new block (the old one is released). On a
// failure *dict is unchanged.
SHEETKEN_API uint32_t KSH_regist(void** dict, const TRW_IMAGE* image, const char* title, void* work,
                                 const KSH_PARAM* param);

// Writes the dictionary's file image into a new vm block stored in
// *file_image: 16 bytes plus the u32 at byte 12. A null or damaged
// dictionary gives KSH_ERR_NOTDICT or KSH_ERR_DAMAGED and a null image.
SHEETKEN_API uint32_t KSH_compdict(const void* dict, void** file_image, const KSH_PARAM* param);

// Copies the terminated Shift-JIS text of one of its codes (the low 16 bits
// 0x3000 to 0x31FF decide) into the buffer, cut to size - 1 bytes at a
// whole character. Answers the bytes written without the terminator, 0 for
// a null buffer or a size below 1. An unknown code gets a general text.
SHEETKEN_API int32_t Get_KSH_Message(uint32_t code, char* buffer, int32_t size, void* work);

}  // extern "C"
