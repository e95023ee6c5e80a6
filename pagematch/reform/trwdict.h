// The matching dictionary container: the content record that dictionary
// making fills, the blob it is stored as (the positioning dictionary file),
// and the restore of a blob into one self-contained TRW_DICT block.
//
//   TRW_DICT_CONTENT    the content record, native, with native pointers
//   dict_write          content record -> blob (one virtual-memory block)
//   dict_read_blob      blob -> checked header and directory
//   DICT_*_SECTION      one parsed section each, with its reader and writer
//   dict_restore        blob -> TRW_DICT (trw_restrdict)
//
// The blob (all integers little-endian):
//   0-5    "SKELD "        6  1        7  16        8-11  0
//   12-15  u32 total length - 16
//   16-255 30 directory entries {u32 offset from byte 0, u32 length}; absent
//          sections are {0, 0}; sections 0-13 are defined, 14-29 empty
//   256-   the present sections in directory order, each on a 16-byte
//          boundary, zeros between
// Each section's own layout is written once, beside its reader and writer in
// trwdict.cpp.
#pragma once
#include <cstdint>
#include <span>

#include "pagematch/almatch/aldic.h"
#include "pagematch/reform/ftr.h"
#include "pagematch/reform/iml.h"
#include "pagematch/reform/mkdic.h"
#include "pagematch/trw.h"

// The dictionary content record: the fields of the restored block from its
// offset 8 on, with native pointers. Only its blob is ever stored or shared.
struct TRW_DICT_CONTENT {
  FTR_WORK ftr;             // cell map, half-cell patches, form image (image_a)
  uint32_t field_count;
  TRW_FLDRECT* fields;
  TRW_ALDIC aldic;          // strategy kinds, image search, line dictionary
  FRAME_LIST frames;        // frame lines and the erased-line image
  REFMARK_REC refmarks;
};

namespace trw {

inline constexpr int kDictSections = 30;
inline constexpr uint32_t kDictHead = 256;
inline constexpr int32_t kDictMaxSide = TRW_MAX_SIDE;

// Section numbers.
enum : int {
  kSecForm = 0,
  kSecQuarter = 1,
  kSecCoarse = 2,
  kSecAnchors = 3,
  kSecTris = 4,
  kSecCrop = 5,
  kSecCells = 6,
  kSecPatches = 7,
  kSecFields = 8,
  kSecErased = 9,
  kSecFrames = 10,
  kSecLines = 11,
  kSecLabels = 12,
  kSecMarks = 13,
};

// Writes the blob of `content`: *blob receives one zero-filled virtual-memory
// block (vm_free) of *total bytes, null on failure. Returns 0; 0xE0002402 for
// anchor patterns of different sizes ("Size mismatch"), more than 8
// reference-mark areas, kind masks that ask for more patches than the patch
// area holds, or a run item that cannot be stored; a codec code; 0xC0000008
// when memory runs out.
uint32_t dict_write(const TRW_DICT_CONTENT* content, void** blob, uint32_t* total);

// A blob with its header and directory checked.
struct DICT_BLOB {
  const uint8_t* data = nullptr;
  uint64_t total = 0;  // u32 at 12 plus 16
  uint32_t offset[kDictSections] = {};
  uint32_t length[kDictSections] = {};

  bool present(int i) const { return offset[i] != 0 && length[i] != 0; }
  std::span<const uint8_t> section(int i) const {
    return present(i) ? std::span<const uint8_t>(data + offset[i], length[i]) : std::span<const uint8_t>{};
  }
};
// Checks the magic and that every present directory entry lies inside the
// blob (and that the blob holds its header). The caller vouches for `total`
// bytes at `blob`. 0 or 0xE0002440.
uint32_t dict_read_blob(const void* blob, DICT_BLOB* out);

// Parsed sections. Each reader checks the section's head against the
// section's length (in 64-bit arithmetic) and answers 0 or 0xE0002440; spans
// point into the blob.
struct DICT_IMAGE_SECTION {  // sections 0, 1, 2, 9
  uint32_t length, width, height, xdpi, ydpi;
  uint8_t mode;
  std::span<const uint8_t> data;
};
struct DICT_ANCHOR_SECTION {  // section 3
  uint32_t count, entry_length, record_length, data_length;
  std::span<const uint8_t> entries;  // count x entry_length
  std::span<const uint8_t> records;  // count x record_length
};
struct DICT_TRI_SECTION {  // section 4
  uint32_t count, record_length, data_length;
  std::span<const uint8_t> records;
};
struct DICT_CROP_SECTION {  // section 5
  int32_t crop_w4, crop_h4, crop_x4, crop_y4;
};
struct DICT_CELL_SECTION {  // section 6
  uint32_t cols, rows;
  uint8_t mode;
  uint32_t data_length, length_a, length_b;
  std::span<const uint8_t> plane_a, plane_b;
};
struct DICT_PATCH_SECTION {  // section 7
  uint32_t cols, rows;
  uint8_t patch_mode, mask_mode;
  uint32_t data_length, patch_bytes, patch_length, cells, mask_length;
  std::span<const uint8_t> masks, patches;
};
struct DICT_FIELD_SECTION {  // section 8
  uint32_t data_length, count;
  std::span<const uint8_t> rects, kinds;
};
struct DICT_FRAME_SECTION {  // section 10
  uint32_t data_length, lines_length, count, runs_length, count_a, count_b;
  std::span<const uint8_t> lines, runs;
};
struct DICT_LINE_SECTION {  // section 11
  uint32_t count, record_length, data_length;
  std::span<const uint8_t> records;
};
struct DICT_LABEL_SECTION {  // section 12
  uint32_t count, word2, word3, record_length, data_length;
  uint32_t words[6];
  int32_t kind1, kind2;
  std::span<const uint8_t> records;
};
struct DICT_MARK_SECTION {  // section 13
  uint32_t data_length, count;
  int16_t values[6];  // R0-R5, low 16 bits
  uint32_t r6, r7;    // f32 bits
  std::span<const uint8_t> areas;  // count x 16 bytes
};

uint32_t read_image_section(std::span<const uint8_t> s, DICT_IMAGE_SECTION* out);
uint32_t read_anchor_section(std::span<const uint8_t> s, DICT_ANCHOR_SECTION* out);
uint32_t read_tri_section(std::span<const uint8_t> s, DICT_TRI_SECTION* out);
uint32_t read_crop_section(std::span<const uint8_t> s, DICT_CROP_SECTION* out);
uint32_t read_cell_section(std::span<const uint8_t> s, DICT_CELL_SECTION* out);
uint32_t read_patch_section(std::span<const uint8_t> s, DICT_PATCH_SECTION* out);
uint32_t read_field_section(std::span<const uint8_t> s, DICT_FIELD_SECTION* out);
uint32_t read_frame_section(std::span<const uint8_t> s, DICT_FRAME_SECTION* out);
uint32_t read_line_section(std::span<const uint8_t> s, DICT_LINE_SECTION* out);
uint32_t read_label_section(std::span<const uint8_t> s, DICT_LABEL_SECTION* out);
uint32_t read_mark_section(std::span<const uint8_t> s, DICT_MARK_SECTION* out);

// Decodes coded data of a section: an image section, or one plane of bytes
// (a one-row image of `count` bytes) of sections 6 and 7. Heap bits (free()).
// 0, 0xE0002440, 0xE0002402 (unknown mode) or 0xC0000008.
uint32_t decode_image_section(const DICT_IMAGE_SECTION& s, TRW_IMAGE* out);
uint32_t decode_plane(std::span<const uint8_t> data, uint32_t count, uint8_t mode, TRW_IMAGE* out);

// Decodes the run lists of section 10 into `a` (count_a items) and `b`.
// 0 or 0xE0002440 when the coded items do not fill the run data exactly.
uint32_t decode_frame_runs(const DICT_FRAME_SECTION& s, LINE_RUN* a, LINE_RUN* b);

// The fields switch of a restore: TRW_setallers, else the registry's
// `fld_allers`, read at every call.
bool dict_fields_switch();

// trw_restrdict's body: bare codes (no facility).
uint32_t dict_restore(const void* blob, TRW_DICT** out);

// The 2 x 2 reduction of the coarse map's images, into `dst` whose bits are
// ready (zeroed): rows min(src height / 2, dst height), bytes per row
// min(src bytes / 2, dst bytes).
void dict_reduce2(const TRW_IMAGE* src, TRW_IMAGE* dst);

}  // namespace trw
