// The free-pitch recogniser's common layer (static target `freeknj`, linked
// by LOOSEHAND and by the restricted-vocabulary recogniser): the plan of the
// caller's work area, the trace ring both recognisers write, the allocation
// wrappers, rectangle operations, byte and string helpers, the records each
// stage is handed, and the lookups of dictionary bodies and parameter
// directory entries.
//
// Index
//   categories     kCat* bits of a field's kind and a class's vocabulary
//   status codes   kFreeknj* codes, HKANJI_TRACE entries
//   trace ring     HKANJI_RING, freeknj_log_init, freeknj_log
//   work area      freeknj::WorkArea plan, freeknj_ctl_memory
//   allocation     freeknj_malloc, freeknj_free, freeknj_valloc, freeknj_vfree,
//                  freeknj::AllocFault (the tests' failure hook)
//   rectangles     FREEKNJ_RECT, freeknj_rect_*
//   bytes, strings freeknj_memset .. freeknj_bswap32
//   stage records  HKANJI_STAGE, HKANJI_SEGPARAM, HKANJI_KEYPARAM, HKANJI_WORDPARAM
//   dictionaries   freeknj_dic_body, freeknj_dic_find
//
// Nothing here keeps state between calls: the ring descriptor lives in the
// call, the buffers belong to the caller.
#pragma once
#include <cstddef>
#include <cstdint>

struct DIC_LIST;

// ---------------------------------------------------------------------------
// Category bits: the vocabulary a field's kind asks for and a dictionary
// class belongs to. Both recognisers and the dictionary builder that marks
// the classes test these same bits.
// ---------------------------------------------------------------------------
inline constexpr uint32_t kCatGivenName = 0x100;
inline constexpr uint32_t kCatSurname = 0x200;
inline constexpr uint32_t kCatPrefecture = 0x400;
inline constexpr uint32_t kCatPlace = 0x800;       // municipalities and towns
inline constexpr uint32_t kCatBlock = 0x80000;     // block numbers
inline constexpr uint32_t kCatRest = 0x100000;     // the rest of an address
inline constexpr uint32_t kCatAddress = 0x200000;  // a whole address

// ---------------------------------------------------------------------------
// Trace ring. Entries are {u32 seconds since 1970 UTC, u32 status code},
// oldest overwritten when full. Codes whose two top bits are clear are not
// recorded. Status code layout: bits 31-28 severity (0x6 information, 0xA
// error, 0xE exhausted), bit 27 set on every code of this recogniser, bits
// 26-24 the program part, 23-16 the unit, 15-0 the reason.
// ---------------------------------------------------------------------------
struct HKANJI_TRACE {
  uint32_t time;
  uint32_t code;
};
static_assert(sizeof(HKANJI_TRACE) == 8);

struct HKANJI_RING {
  uint8_t* buffer;
  int32_t size;    // usable bytes: the buffer's size rounded down to 8
  int32_t offset;  // next write, a multiple of 8
};

extern "C" {
// Sets the descriptor {buffer, size AND NOT 7, 0}.
void freeknj_log_init(void* buffer, int32_t size, HKANJI_RING* ring);
// Records {now, code} when the usable size is above 0 and the code has bit 31
// or bit 30 set; advances the write offset modulo the usable size.
void freeknj_log(HKANJI_RING* ring, uint32_t code);
}

// ---------------------------------------------------------------------------
// Work area: the fixed regions at the start of the caller's buffer.
// ---------------------------------------------------------------------------
namespace freeknj {

inline constexpr size_t kScratchAt = 0;           // labelling scratch, two label rows
inline constexpr size_t kScratchSize = 32768;
inline constexpr size_t kLabelsAt = 32768;        // HKANJI_LABEL, label k in record k
inline constexpr size_t kLabelsSize = 655360;
inline constexpr size_t kRegionsAt = 688128;      // HKANJI_REGION
inline constexpr size_t kRegionsSize = 40960;
inline constexpr size_t kGroupsAt = 729088;       // HKANJI_MARKGROUP
inline constexpr size_t kGroupsSize = 22528;
inline constexpr size_t kGroupCopyAt = 751616;    // the mark group being read
inline constexpr size_t kGroupCopySize = 20480;
inline constexpr size_t kKeysAt = 772096;         // key-character records
inline constexpr size_t kKeysSize = 1664;
inline constexpr size_t kWordsAt = 773760;        // word records, one per mark group
inline constexpr size_t kWordsSize = 106496;
inline constexpr size_t kProgressAt = 880256;     // per-line progress counters (u32)
inline constexpr size_t kProgressSize = 8192;
inline constexpr size_t kWordScratchAt = 888448;  // word-recognition scratch
inline constexpr size_t kWordScratchSize = 16;
inline constexpr size_t kWorkAreaMinimum = 888464;

inline constexpr size_t kMaxLabels = 65535;
inline constexpr size_t kMaxRegions = 2048;
inline constexpr size_t kMaxGroups = 1024;
inline constexpr size_t kMaxKeys = 32;
inline constexpr size_t kMaxWords = 1024;
inline constexpr size_t kMaxLines = 2048;

static_assert(kLabelsAt == kScratchAt + kScratchSize && kRegionsAt == kLabelsAt + kLabelsSize &&
              kGroupsAt == kRegionsAt + kRegionsSize && kGroupCopyAt == kGroupsAt + kGroupsSize &&
              kKeysAt == kGroupCopyAt + kGroupCopySize && kWordsAt == kKeysAt + kKeysSize &&
              kProgressAt == kWordsAt + kWordsSize && kWordScratchAt == kProgressAt + kProgressSize &&
              kWorkAreaMinimum == kWordScratchAt + kWordScratchSize);

// The tests' hook on the allocation wrappers: the n-th allocation (or
// release) from now on fails, counted from 0; -1 never. Per thread.
struct AllocFault {
  long fail_alloc = -1;
  long fail_release = -1;
  long allocs = 0;    // allocations made since the hook was set
  long releases = 0;  // releases made since the hook was set
  bool hit = false;   // whether a failure was produced
};
// Installs (or with null removes) the hook of the calling thread.
void set_alloc_fault(AllocFault* fault);

}  // namespace freeknj

extern "C" {
// Fills the whole work area (its stated size) and the whole trace buffer with
// zeros: 0, or -1 (nothing touched) when the work area is below 888,464
// bytes. The control hands over the pieces of its request block.
int freeknj_ctl_memory(void* work, size_t work_size, void* trace, size_t trace_size);
}

// ---------------------------------------------------------------------------
// Allocation. The C-heap blocks are zero-filled and 32 bytes larger than
// asked; the page blocks likewise (platform vm_alloc).
// ---------------------------------------------------------------------------
extern "C" {
void* freeknj_malloc(size_t n);
void freeknj_free(void* p);
void* freeknj_valloc(size_t n);
// 0 for null or a release; -1 when the release fails.
int freeknj_vfree(void* p);
}

// ---------------------------------------------------------------------------
// Rectangles: four signed 32-bit values, inclusive.
// ---------------------------------------------------------------------------
struct FREEKNJ_RECT {
  int32_t left, top, right, bottom;
};
extern "C" {
int freeknj_rect_valid(const FREEKNJ_RECT* r);    // right >= left and bottom >= top
int freeknj_rect_is_zero(const FREEKNJ_RECT* r);  // all four 0
int freeknj_rect_is_end(const FREEKNJ_RECT* r);   // all four -1: the end of a list
int freeknj_rect_is_point(const FREEKNJ_RECT* r); // left = right and top = bottom
int freeknj_rect_is_line(const FREEKNJ_RECT* r);  // left = right or top = bottom
void freeknj_rect_clear(FREEKNJ_RECT* r);
void freeknj_rect_copy(const FREEKNJ_RECT* source, FREEKNJ_RECT* destination);
// The destination becomes the smallest rectangle holding both.
void freeknj_rect_union(const FREEKNJ_RECT* source, FREEKNJ_RECT* destination);
}

// ---------------------------------------------------------------------------
// Byte and string helpers: NUL-terminated bytes, no locale, no multibyte
// awareness. The copy runs forward one byte at a time, so an overlap with the
// destination above the source repeats bytes; callers rely on that.
// ---------------------------------------------------------------------------
extern "C" {
void* freeknj_memset(void* dst, int value, size_t count);
void* freeknj_memcpy(void* dst, const void* src, size_t count);
size_t freeknj_strlen(const char* s);
size_t freeknj_strnlen(const char* s, size_t max);
char* freeknj_strcpy(char* dst, const char* src);
// Copies at most n bytes and always writes a terminator after them.
char* freeknj_strncpy(char* dst, const char* src, size_t n);
char* freeknj_strcat(char* dst, const char* src);
char* freeknj_strncat(char* dst, const char* src, size_t n);
// The first match in a 0-terminated array of codes, or null; 0 never matches.
const uint16_t* freeknj_wcschr(const uint16_t* list, uint16_t value);
uint16_t freeknj_bswap16(uint16_t v);
uint32_t freeknj_bswap32(uint32_t v);
}

// ---------------------------------------------------------------------------
// The records the control hands to its stages.
// ---------------------------------------------------------------------------
struct HKANJI_STRHEAD;
struct HKANJI_SEGPARAM {
  uint16_t best;        // alternatives per line (3 or 1)
  uint16_t kind;        // 1 plain, 2 name, 3 address main, 4 block number, 5 address rest
  uint16_t first_line;  // 1-based
  int16_t start_x;      // in the first line, field coordinates
  uint16_t last_line;
  int16_t end_x;        // in the last line
};
struct HKANJI_KEYPARAM {
  uint32_t option;
  uint16_t first_line;
  int16_t start_x;
  uint16_t last_line;
  int16_t end_x;
};
struct HKANJI_WORDPARAM {
  uint32_t option;
  uint16_t first_line;
  int16_t start_x;
  uint16_t last_line;
  int16_t end_x;
  uint16_t previous[4];        // identifiers of the previous word, all 0 for none
  const uint8_t* templates;    // F1 slot + its offset at +36
  const uint8_t* word_list;    // F2 slot
  uint8_t* scratch;            // 16 bytes of the work area
  uint32_t scratch_size;       // 16
};
struct HKANJI_STAGE {
  HKANJI_STRHEAD* lines;       // the first header of the line set
  const void* param;           // HKANJI_SEGPARAM, HKANJI_KEYPARAM or HKANJI_WORDPARAM
  const uint8_t* entry;        // the stage's parameter directory entry
  const uint8_t* body;         // the stage's dictionary body
  DIC_LIST* context;
  HKANJI_RING* ring;
};

// ---------------------------------------------------------------------------
// Dictionary members. A member's slot in the context is its view: the
// dictionary header starts there.
// ---------------------------------------------------------------------------
extern "C" {
// slot + the offset its Bayes head stores at kDicHeadTable (the extractor's
// projection table); null for a null slot.
const uint8_t* freeknj_dic_body(const uint8_t* slot);
// The entry of the first directory record whose key byte equals `key`:
// directory + its u32 offset at record + 8; null for a null directory or
// when no record has the key. The directory was checked when the context
// opened, so every entry lies whole inside its member.
const uint8_t* freeknj_dic_find(const uint8_t* directory, int key);
}
