// GLYPHCORE recognition context and dictionaries (part of libglyphcore.so).
//
// A recognising caller allocates a recognition context (DIC_LIST), opens it,
// recognises fields through it and closes and frees it again. Opening maps
// every dictionary member that the registry lists for the open dictionary
// sets, read-only and shared through the page cache, and builds the code
// indexes over the class tables. Installers add and remove dictionary sets
// from an install list (LEXDICP1.ipl) in the set's folder.
//
// Index
//   class tables   CMP_CODETBL, Make_Convert_Codetbl, Free_Convert_Codetbl,
//                  Lookup_Convert_Codetbl, Set_Count_Codetbl,
//                  Make_Work_Codetbl, Free_Work_Codetbl
//   context        DIC_LIST, DIC_MAP, Vesk_MojiRecog_Get_Size_of_DIC_LIST,
//                  _Get_Area_of_DIC_LIST, _Free_Area_of_DIC_LIST
//   open / close   Vesk_MojiRecog_Open, _Close, _Open_Dictionaries,
//                  _Close_Dictionaries, _GetFailedDictionary
//   installation   Vesk_MojiRecog_Install, _Install_Dictionaries,
//                  _UnInstall, _UnInstall_Dictionaries, _GetIndexValue,
//                  _GetRegPath_Dictionaries, _GetRegPath_Parameters
#pragma once
#include <cstddef>
#include <cstdint>

#include "Moji_Recog/src/glyphcore.h"

// ---------------------------------------------------------------------------
// Class-table row: 64 stored bytes, little-endian, used in place from the
// mapped dictionary (every field sits at its stored offset and is naturally
// aligned; the payload of a member starts 32 bytes into a page-aligned view).
// A class table is an array of rows ended by a row whose codes (+0 and +2)
// are both 0. Rows that share the template offset are one class.
// ---------------------------------------------------------------------------
struct CMP_CODETBL {
  uint16_t jis;              // +0  JIS X 0208 code (two-byte kinds)
  uint16_t sjis;             // +2  Shift-JIS code
  uint8_t ebcdic;            // +4  one-byte code (EBCDIC kana) of one-byte kinds
  uint8_t plain_kana;        // +5  one-byte kinds: a voiced or semi-voiced kana's code
                             //     without its mark (0 on every other row)
  uint8_t ank;               // +6  JIS X 0201 code
  uint8_t spare7;            // +7
  uint16_t variant;          // +8  variant mask (0 means 1)
  uint16_t spare10;          // +10
  uint32_t template_offset;  // +12 the class's template; also its identity
  uint32_t category;         // +16 category bits (two-byte kinds)
  uint32_t flags;            // +20 bit 31 excluded; bit 29 never a candidate; bit 30 first of class
  float threshold;           // +24
  float margin;              // +28
  float constant;            // +32
  uint16_t pass;             // +36 handwritten ANK: pass; kanji: low half of the first mask
  uint16_t position;         // +38 handwritten ANK: position class (low 4 bits)
  uint32_t mask2;            // +40 kanji: second category mask
  uint8_t spare44[20];       // +44
};
static_assert(sizeof(CMP_CODETBL) == 64);
static_assert(offsetof(CMP_CODETBL, template_offset) == 12 && offsetof(CMP_CODETBL, mask2) == 40);

namespace glyphcore {
inline constexpr uint32_t kRowExcluded = 0x80000000u;
inline constexpr uint32_t kRowNeverCandidate = 0x20000000u;
// The row that ends a class table.
inline bool is_terminator(const CMP_CODETBL& r) { return r.jis == 0 && r.sjis == 0; }
// Handwritten kanji: the first category mask (+36 as a u32).
inline uint32_t row_mask1(const CMP_CODETBL& r) {
  return static_cast<uint32_t>(r.pass) | (static_cast<uint32_t>(r.position) << 16);
}
}  // namespace glyphcore

// A conversion index: slots of row pointers indexed by one kind of code.
using CODETBL_INDEX = const CMP_CODETBL*;

// ---------------------------------------------------------------------------
// The recognition context.
//
// Slots hold the payload of each mapped member (its view plus 32), the path
// of LEXDICF5.dic, or the view of a restricted-vocabulary dictionary
// (DYNAMIC<n>, its own format). A slot is null when its member is absent.
// `map[i]` holds the view, handles and real size of slot i, in slot order:
// every reader checks what it reads against that size.
// ---------------------------------------------------------------------------
struct DIC_MAP {
  const uint8_t* view;  // null when the slot is empty or holds a path
  void* file;           // GC_NO_FILE when there is none
  void* mapping;
  uint32_t size;        // the file's real size in bytes
};

struct DIC_LIST {
  uint32_t flags;  // bit 0 set while the context is open
  const uint8_t* b1;                  // character-code tables
  const uint8_t* a1;                  // handwritten alphanumeric and katakana
  const uint8_t* a2;
  const uint8_t* a3;                  //   dictionary
  const uint8_t* a4;                  //   class table
  const uint8_t* a5;                  //   class records
  const uint8_t* a6;
  void* field_work;                   // work area of a running field_rcg_cntl
  CODETBL_INDEX* a4_index;            // 'E' index over the A4 class table
  uint32_t a4_count;                  // usable rows of the A4 class table
  const uint8_t* tb;                  // printed alphanumeric
  const uint8_t* tm;
  const uint8_t* te;
  const uint8_t* t1;
  const uint8_t* t2;                  //   class table
  CODETBL_INDEX* t2_index;            // 'E' index over T2
  uint32_t t2_count;
  const uint8_t* k1;                  // handwritten kanji: dictionary
  const uint8_t* k2;                  //   class table
  const uint8_t* k3;                  //   header
  CODETBL_INDEX* k2_index;            // 'J' index over K2
  uint32_t k2_count;
  const uint8_t* br;
  const uint8_t* e1;
  const uint8_t* n2;                  // name class table
  CODETBL_INDEX* n2_index;            // 'S' index over N2
  const uint8_t* f1;
  const uint8_t* f2;
  const uint8_t* f3;
  const uint8_t* f4;
  char* f5_path;                      // LEXDICF5.dic: its full path, never mapped
  const uint8_t* aa;                  // alternative handwritten alphanumeric set
  const uint8_t* ab;                  //   class table
  const uint8_t* ac;                  //   class records
  CODETBL_INDEX* ab_index;            // 'E' index over AB
  uint32_t ab_count;
  void* a4_work;                      // work tables of A4, AB and K2
  void* ab_work;
  void* k2_work;
  const uint8_t* dynamic[7];          // DYNAMIC0 .. DYNAMIC6
  DIC_MAP map[33];                    // per slot, in slot order
};

extern "C" {

// ---------------------------------------------------------------------------
// Class tables and their indexes
// ---------------------------------------------------------------------------
// Builds the conversion index of `table` by code kind: 'A' (ANK code, 256
// slots), 'J' (JIS, 65536), 'S' (Shift-JIS, 65536), 'E' or any other letter
// (one-byte code, 256). A slot holds the first row with that code that is
// not excluded (flags bit 31) and whose variant mask (0 read as 1) has bit
// 0. `index` may be one made before: it is cleared and reused when it has
// the size the kind needs, else freed and replaced. Answers the index
// (owned by the caller; Free_Convert_Codetbl), or null for a null table or
// without memory.
GLYPHCORE_API CODETBL_INDEX* Make_Convert_Codetbl(const CMP_CODETBL* table, CODETBL_INDEX* index,
                                                  int kind);
// Frees an index of Make_Convert_Codetbl; 1 for null or success, 0 for a
// block that is not an index.
GLYPHCORE_API int Free_Convert_Codetbl(CODETBL_INDEX* index);
// The row of `code` in an index, or null (also for a code beyond the index's
// slots, and for a block that is not an index).
GLYPHCORE_API const CMP_CODETBL* Lookup_Convert_Codetbl(const CODETBL_INDEX* index, uint32_t code);
// The number of rows of the table that are not excluded; 0 for null.
GLYPHCORE_API uint32_t Set_Count_Codetbl(const CMP_CODETBL* table);
// A zeroed block of 8 bytes per row of the table; null for a null or empty
// table or without memory. Freed with Free_Work_Codetbl (1 for null).
GLYPHCORE_API void* Make_Work_Codetbl(const CMP_CODETBL* table);
GLYPHCORE_API int Free_Work_Codetbl(void* work);

// ---------------------------------------------------------------------------
// The context. Every export marked (resets) first sets the thread's last
// error to 0.
// ---------------------------------------------------------------------------
GLYPHCORE_API uint32_t Vesk_MojiRecog_Get_Size_of_DIC_LIST(void);  // sizeof(DIC_LIST)
// A zeroed context (private heap under Key bit 0x20000, else the C heap),
// or null without memory.
GLYPHCORE_API DIC_LIST* Vesk_MojiRecog_Get_Area_of_DIC_LIST(void);
// Gives a context back, releasing whatever it still holds; 1.
GLYPHCORE_API int Vesk_MojiRecog_Free_Area_of_DIC_LIST(DIC_LIST* context);

// (resets) Opens the dictionaries, the restricted-vocabulary dictionaries
// and the parameters. 0, 0xE0002846 on an open context (unchanged), or the
// first error, with the context closed and released.
GLYPHCORE_API uint32_t Vesk_MojiRecog_Open(DIC_LIST* context);
// (resets) Releases every member, index and work table; 0 or the last error
// met while unmapping.
GLYPHCORE_API uint32_t Vesk_MojiRecog_Close(DIC_LIST* context);
// (resets) Maps the members of the open sets (only the set of that title
// when one is given) and builds the indexes. 0, 0xE0002845 for a registered
// member that is not a member name, the member's own code for a truncated
// (0xE0002841) or corrupt (0xE0002845) member, 0xE0002841 for an index that
// cannot be built, or a Windows error.
GLYPHCORE_API uint32_t Vesk_MojiRecog_Open_Dictionaries(const char* title, DIC_LIST* context);
// The dictionary file that the thread's last opening of the dictionaries
// failed on (a member that could not be mapped, that is damaged, or whose
// class table leads outside its dictionary), as the path that was opened,
// or that its last install failed on (a member or further file of the set
// that is refused or cannot be read, or its copy that cannot take its
// place): 1 with it written, 0 when that opening or install failed on no
// file (or succeeded) or the path with its terminator does not fit `size`.
GLYPHCORE_API int Vesk_MojiRecog_GetFailedDictionary(char* buffer, uint32_t size);
// (resets) Releases every slot; 0 or the last unmapping error.
GLYPHCORE_API uint32_t Vesk_MojiRecog_Close_Dictionaries(DIC_LIST* context);

// ---------------------------------------------------------------------------
// Installation
// ---------------------------------------------------------------------------
// (resets) Vesk_MojiRecog_Install_Dictionaries(source, install, mode, files,
// null); the fifth word has no effect.
GLYPHCORE_API uint32_t Vesk_MojiRecog_Install(const char* source, const char* install,
                                              const char* const* files, int mode, uint32_t unused);
// (resets) Installs the set described by `source`\LEXDICP1.ipl. Every member
// line must name a member of the member table (never a folder or another
// name) and every member file that exists must be a valid, non-empty member:
// otherwise 0xE0002845 and nothing is written. Mode 'C' copies the members
// (and, with Open Flag 1, the further files, `files2` first) into `install`:
// every file is copied beside its place first, all then take their places,
// each in one step (as Copy_Files replaces a file), and only then are the
// settings written. A copy that fails leaves the settings and every
// installed file as they were; one that is killed leaves every file as it
// was or as the set has it. The next install replaces the copies even of a
// read-only set.
// 0 or a status code or Windows error; a failure on a file of the set names
// it (Vesk_MojiRecog_GetFailedDictionary).
GLYPHCORE_API uint32_t Vesk_MojiRecog_Install_Dictionaries(const char* source, const char* install,
                                                           int mode, const char* const* files,
                                                           const char* const* files2);
// (resets) Removes every set (mode 'D' also deletes member files and, for
// open sets, the further files), then the parameters. The dictionaries'
// error if any, else the parameters'.
GLYPHCORE_API uint32_t Vesk_MojiRecog_UnInstall(const char* const* files, int mode);
// (resets) Removes the sets (only the one of that title when given).
GLYPHCORE_API uint32_t Vesk_MojiRecog_UnInstall_Dictionaries(const char* title, int mode,
                                                             const char* const* files);
// The Config (Settings) path and its root: 1, or 0 when the path with its
// terminator does not fit `size`.
GLYPHCORE_API int Vesk_MojiRecog_GetRegPath_Dictionaries(HKEY* root, char* buffer, uint32_t size);
GLYPHCORE_API int Vesk_MojiRecog_GetRegPath_Parameters(HKEY* root, char* buffer, uint32_t size);
// The quoted value of the first line of `folder`\LEXDICP1.ipl that begins
// with the keyword in double quotes: 0, 0xE0002841 (path too long, value
// longer than 258 bytes or not fitting `size`), 0xE0002845 (no such line or
// value) or a Windows error.
GLYPHCORE_API uint32_t Vesk_MojiRecog_GetIndexValue(const char* folder, const char* keyword,
                                                    char* out, uint32_t size);

}  // extern "C"
