// PAGEMATCH, the sheet matcher: its public interface.
//
// Shared by the page recognition API, the form-definition editor, the scanner
// library and the outside mark library. Holds
//   - the status codes every entry returns (TRW_STATUS) and their parts,
//   - the image record TRW_IMAGE (one record with the rule-line library),
//   - the caller's parameter block TRW_PARAM (440 bytes, offsets fixed),
//   - the field list entry, the reference-mark record and the opaque grid,
//   - the restored dictionary TRW_DICT and its view TrwDictView,
//   - the exported functions, each main one under a lower- and an upper-case
//     name with the same behaviour.
//
// No entry is re-entrant: the error trace, the debug level and the strategy
// values are process-wide. Callers serialise their calls into the library.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Rulegrid/vec_image.h"
#include "platform/bytes.h"
#include "platform/export.h"

#if defined(PAGEMATCH_BUILD)
#define PAGEMATCH_API QUORREL_EXPORT
#else
#define PAGEMATCH_API QUORREL_IMPORT
#endif

// ---------------------------------------------------------------------------
// Status codes
//
//   bits 31-30 severity (0 success, 1 information, 2 warning, 3 error)
//   bit  29    customer flag (set in every code but memory shortage)
//   bits 27-16 facility: the module or stage that reports the code
//   bits 15-0  message number, the id of its text (Get_trw_Message)
// ---------------------------------------------------------------------------
typedef uint32_t TRW_STATUS;

#define TRW_SEVERITY(code) (((uint32_t)(code) >> 30) & 3u)
#define TRW_FAILED(code) (TRW_SEVERITY(code) == 3u)
#define TRW_FACILITY(code) (((uint32_t)(code) >> 16) & 0x0FFFu)
#define TRW_MESSAGE_ID(code) ((uint32_t)(code) & 0xFFFFu)
// A driver passes on a stage's code under its own facility.
#define TRW_RESTAMP(code, facility) \
  (((uint32_t)(code) & 0xF000FFFFu) | (((uint32_t)(facility) & 0x0FFFu) << 16))

// Message numbers.
#define TRW_MSG_SUCCESS 0x0000u
#define TRW_MSG_NOMEMORY 0x0008u
#define TRW_MSG_BADARG 0x2401u
#define TRW_MSG_INTERNAL 0x2402u
#define TRW_MSG_NOPOSITION 0x2420u
#define TRW_MSG_FEWSTABLE 0x2421u
#define TRW_MSG_ANCHORMARK 0x2422u
#define TRW_MSG_BROKENDICT 0x2440u
#define TRW_MSG_REJECT 0x2441u
#define TRW_MSG_AUTOANCHOR 0x2580u
#define TRW_MSG_HALFTONE 0x2581u
#define TRW_MSG_FEWANCHOR 0x2582u
#define TRW_MSG_THINLINES 0x2583u
#define TRW_MSG_TURNED1 0x25E0u
#define TRW_MSG_TURNED2 0x25E1u
#define TRW_MSG_TURNED3 0x25E2u

// Bare codes (facility 0); a reporting stage re-stamps its facility in.
#define TRW_OK 0x00000000u
#define TRW_ERR_NOMEMORY 0xC0000008u    // memory shortage
#define TRW_ERR_BADARG 0xE0002401u      // image side over 8192, bad factor
#define TRW_ERR_INTERNAL 0xE0002402u    // bad parameter, size mismatch, ...
#define TRW_ERR_NOPOSITION 0xE0002420u  // no positioning area
#define TRW_ERR_BROKENDICT 0xE0002440u  // broken dictionary
#define TRW_ERR_REJECT 0xE0002441u      // form rejected
#define TRW_WARN_AUTOANCHOR 0xA0002580u
#define TRW_WARN_HALFTONE 0xA0002581u
#define TRW_WARN_FEWANCHOR 0xA0002582u
#define TRW_WARN_THINLINES 0xA0002583u
#define TRW_INFO_TURNED1 0x600025E0u  // page turned by one quarter turn
#define TRW_INFO_TURNED2 0x600025E1u
#define TRW_INFO_TURNED3 0x600025E2u

// Facilities.
#define TRW_FAC_ISEARCH 0x200u       // image search at match time
#define TRW_FAC_ISDIC 0x201u         // making the image-search dictionary
#define TRW_FAC_LINEDIC 0x202u       // making the line dictionary
#define TRW_FAC_LINEMATCH 0x203u     // line matching
#define TRW_FAC_STRATDIC 0x204u      // dictionary making through the strategy
#define TRW_FAC_STRATMATCH 0x205u    // strategy dispatch at match time
#define TRW_FAC_MAKEFTR 0x280u       // feature pass
#define TRW_FAC_WINSLCT 0x281u       // window selection
#define TRW_FAC_MATCHONE 0x282u      // one orientation; turned-page information
#define TRW_FAC_POSGRID 0x283u       // position grid; half-resolution erase pass
#define TRW_FAC_MAKEDICT 0x284u      // dictionary-making driver
#define TRW_FAC_RESTRDICT 0x285u     // restoring a dictionary
#define TRW_FAC_MATCH 0x286u         // the match driver
#define TRW_FAC_ADDRPATCH 0x287u     // relocating a restored dictionary
#define TRW_FAC_FRAMELINE 0x288u     // frame-line extraction
#define TRW_FAC_LINEERASE 0x289u     // line erasing
#define TRW_FAC_MESH1 0x28Bu         // positioning-mesh stages
#define TRW_FAC_MESH2 0x28Cu

// The largest image side any entry accepts.
#define TRW_MAX_SIDE 8192

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

// TRW_IMAGE is the rule-line library's VEC_IMAGE (Rulegrid/vec_image.h).

// The caller's parameter block. Its byte offsets are part of the interface:
// the page API, the editor and the outside mark library hand the same block
// around, so the layout below is fixed by the static_asserts that follow.
// Spare bytes and entries without a default are zero after trw_loadparam.
struct TRW_PARAM {
  double skew_max;          //   0 greatest skew (degrees) the image search allows
  double magnify_max;       //   8 greatest relative magnification error
  int32_t tri_max;          //  16 low byte: most anchor triangles kept
  uint8_t spare20[4];       //  20
  double sld_pp[7];         //  24 window-selection weights
  int32_t sldout_max;       //  80 windows asked of window selection
  uint8_t spare84[4];       //  84
  double srate_min;         //  88 least share of fixed cross nodes
  double misrate_max;       //  96 greatest share of bad neighbour spacings
  int32_t fullrot_on;       // 104 try turned orientations
  int32_t eimg_fit;         // 108 re-sample thin-line anchors
  int32_t no_refchk;        // 112 keep doubtful anchor triangles
  int32_t gomi_size[8];     // 116 (noise cut, hole fill) per resolution class
  int32_t flders_mgn;       // 148 field margin in millimetres
  int32_t fld_allers;       // 152 one whole-image area, every line erased
  uint8_t spare156[4];      // 156
  double fullrot_hi;        // 160 least page/form side ratio of a turn
  uint8_t intpin[16];       // 168 byte 0 bit 0 no speck erasing, byte 2 debug
                            //     level, byte 3 bit 0 point file
  int16_t markrcg_para[8];  // 184 for the outside mark library
  double mapfull_min;       // 200 least share of usable cells
  double cbpami_max;        // 208 greatest share of halftone cells
  int32_t wakusen_off;      // 216 skip frame-line extraction and erasing
  // Frame-line group (220..275).
  int32_t wakusen_para[11];  // 220 frame-line extraction settings
  uint8_t waku_byte264;      // 264
  uint8_t waku_byte265;      // 265 entry 11 of the registry's list
  uint8_t waku_byte266;      // 266
  uint8_t waku_byte267;      // 267
  uint8_t waku_nbrdist;      // 268 neighbour distance
  uint8_t waku_lenhosei;     // 269 length correction
  uint8_t spare270[2];       // 270
  float waku_skew;           // 272 skew in radians (0: estimate it)
  // Erasing group (276..315).
  int32_t erasing_para[10];  // 276 line-eraser settings
  int32_t hokan_para[4];     // 316 line-eraser repair settings
  uint8_t spare332[4];       // 332
  double srtru_min;          // 336 as srate_min without doubtful nodes
  int32_t turbo_mode;        // 344 bit 2: reference marks alone
  int32_t fit_tansaku_size;  // 348 unmatched-line tracing: search margin
  int32_t fit_zure_max;      // 352 greatest midpoint offset
  uint8_t fit_senhaba[4];    // 356 width tolerances
  int32_t ers_attack_size;   // 360 half-resolution erase pass
  int32_t ers_extend_max;    // 364
  int32_t ers_hokan_size;    // 368 repair length, 1/100 mm
  int32_t fvec_len_difdot;   // 372 line correspondence limits
  int32_t fvec_pos_difdot;   // 376
  uint8_t spare380[4];       // 380
  double fvec_len_difrate;   // 384
  int16_t dic_pixn[2];       // 392 for the outside mark library
  int16_t denpan_size[2];    // 396 mesh propagation reach (columns, rows)
  int16_t zure_hosei[3];     // 400 mesh correction switch and thresholds
  int16_t filter_mode[10];   // 406 match prefilter switch and settings
  uint8_t spare426[2];       // 426
  int32_t fvec_maxdif_haba;  // 428 width excess that trims a page run
  int32_t fvec_mindif_dist;  // 432
  int32_t reject_mode;       // 436 bit 0: correspondence warning rejects
};

static_assert(sizeof(TRW_PARAM) == 440, "TRW_PARAM is a 440-byte block");
static_assert(offsetof(TRW_PARAM, tri_max) == 16);
static_assert(offsetof(TRW_PARAM, sld_pp) == 24);
static_assert(offsetof(TRW_PARAM, sldout_max) == 80);
static_assert(offsetof(TRW_PARAM, srate_min) == 88);
static_assert(offsetof(TRW_PARAM, fullrot_on) == 104);
static_assert(offsetof(TRW_PARAM, gomi_size) == 116);
static_assert(offsetof(TRW_PARAM, flders_mgn) == 148);
static_assert(offsetof(TRW_PARAM, fld_allers) == 152);
static_assert(offsetof(TRW_PARAM, fullrot_hi) == 160);
static_assert(offsetof(TRW_PARAM, intpin) == 168);
static_assert(offsetof(TRW_PARAM, markrcg_para) == 184);
static_assert(offsetof(TRW_PARAM, mapfull_min) == 200);
static_assert(offsetof(TRW_PARAM, wakusen_off) == 216);
static_assert(offsetof(TRW_PARAM, wakusen_para) == 220);
static_assert(offsetof(TRW_PARAM, waku_byte264) == 264);
static_assert(offsetof(TRW_PARAM, waku_nbrdist) == 268);
static_assert(offsetof(TRW_PARAM, waku_skew) == 272);
static_assert(offsetof(TRW_PARAM, erasing_para) == 276);
static_assert(offsetof(TRW_PARAM, hokan_para) == 316);
static_assert(offsetof(TRW_PARAM, srtru_min) == 336);
static_assert(offsetof(TRW_PARAM, turbo_mode) == 344);
static_assert(offsetof(TRW_PARAM, fit_senhaba) == 356);
static_assert(offsetof(TRW_PARAM, ers_attack_size) == 360);
static_assert(offsetof(TRW_PARAM, fvec_len_difrate) == 384);
static_assert(offsetof(TRW_PARAM, dic_pixn) == 392);
static_assert(offsetof(TRW_PARAM, denpan_size) == 396);
static_assert(offsetof(TRW_PARAM, zure_hosei) == 400);
static_assert(offsetof(TRW_PARAM, filter_mode) == 406);
static_assert(offsetof(TRW_PARAM, fvec_maxdif_haba) == 428);
static_assert(offsetof(TRW_PARAM, reject_mode) == 436);

// One entry of the field list given to dictionary making (20 bytes).
struct TRW_FLDRECT {
  int32_t left;    // image dots, inclusive
  int32_t top;
  int32_t right;
  int32_t bottom;
  uint8_t kind;    // 1 handwritten, 5 printed, 2 mark, 3 image, 8 form ID,
                   // 6 printed anchor, 7 mark anchor, 4 ignore; +0x80 flag
  uint8_t spare[3];
};
static_assert(sizeof(TRW_FLDRECT) == 20, "TRW_FLDRECT is 20 bytes");

// The field list argument: a count and the entries.
struct TRW_FLDRECT_LIST {
  uint32_t count;
  TRW_FLDRECT* rects;
};

// Reference-mark positions, sixteen 32-bit words.
struct TRW_REFMARKS {
  int32_t mark_width;   // box of the top-left mark
  int32_t mark_height;
  int32_t mark_x;
  int32_t mark_y;
  int32_t dist_lr;      // measured left-right mark distance
  int32_t dist_tb;      // measured top-bottom mark distance
  float slope_lr;       // top-right mark's vertical offset per dot of dist_lr
  float slope_tb;       // bottom mark's horizontal offset per dot of dist_tb
  int32_t reserved[8];  // zero
};
static_assert(sizeof(TRW_REFMARKS) == 64, "TRW_REFMARKS is sixteen words");

// A rectangle argument: x1, y1, x2, y2 inclusive, in pixels. A null address
// or four zeros mean the whole image.
struct TRW_RECT {
  int32_t x1;
  int32_t y1;
  int32_t x2;
  int32_t y2;
};

// The position grid a match hands out; only the matcher looks inside.
struct TRW_POSGRID;

// A point in pixels.
struct TRW_POINT {
  int32_t x;
  int32_t y;
};

// ---------------------------------------------------------------------------
// The restored dictionary
//
// trw_restrdict hands out one virtual-memory block, TRW_DICT, that holds the
// dictionary's record followed by every array it refers to. The block is
// copied byte for byte into shared memory and used at whatever address a
// process maps it, so it holds no addresses: every reference is a 32-bit
// offset from the block's first byte, 0 meaning none, and every image record
// inside it is a TRW_DICT_IMAGE whose bits are such an offset. The layout is
// shared with the page API (size at 0) and the editor (field list at 88, 92);
// read and write it through TrwDictView, never through raw offsets.
// ---------------------------------------------------------------------------
struct TRW_DICT;

// An image record inside the block (24 bytes): TRW_IMAGE with the bits as an
// offset. Bits 0: the record keeps only the image's size and resolution.
struct TRW_DICT_IMAGE {
  uint32_t bits;
  int32_t width;
  int32_t height;
  int32_t bytes;
  uint32_t xdpi;
  uint32_t ydpi;
};
static_assert(sizeof(TRW_DICT_IMAGE) == 24, "a stored image record is six words");

// Byte offsets of the block's fields.
namespace trwdict {
inline constexpr uint32_t kSize = 0;            // u32 total block size
inline constexpr uint32_t kBase = 4;            // u32 0: the block holds no addresses
inline constexpr uint32_t kCellCols = 8;        // i16 cell map columns C
inline constexpr uint32_t kCellRows = 10;       // i16 cell map rows R
inline constexpr uint32_t kCells = 12;          // offset of FTR_CELL entries: 0 after a restore
inline constexpr uint32_t kClasses = 16;        // offset of C x R class bytes
inline constexpr uint32_t kHalfCols = 20;       // i16 half-cell columns: 0 after a restore
inline constexpr uint32_t kHalfRows = 22;       // i16 half-cell rows: 0 after a restore
inline constexpr uint32_t kPatchTable = 24;     // offset of the patch table: 0 after a restore
inline constexpr uint32_t kFieldRects = 28;     // offset of the field-region rectangle list
inline constexpr uint32_t kCoarseMap = 32;      // offset of the coarse map record
inline constexpr uint32_t kPatchBytes = 36;     // u32 patch area length: 0 after a restore
inline constexpr uint32_t kFormImage = 40;      // image: the form (bits 0 after a restore)
inline constexpr uint32_t kLinelessImage = 64;  // image: the form without lines (bits 0)
inline constexpr uint32_t kFieldCount = 88;     // u32 field count
inline constexpr uint32_t kFieldList = 92;      // offset of TRW_FLDRECT entries
inline constexpr uint32_t kKind1 = 96;          // i32 method tried first (strategy record from here)
inline constexpr uint32_t kKind2 = 100;         // i32 method tried second
inline constexpr uint32_t kCoarseImage = 104;   // image: 1/64 form (image-search section from here)
inline constexpr uint32_t kQuarterImage = 128;  // image: 1/4 form
inline constexpr uint32_t kCropW4 = 152;        // i32 crop width / 4
inline constexpr uint32_t kCropH4 = 156;        // i32 crop height / 4
inline constexpr uint32_t kAnchorCount = 160;   // i32
inline constexpr uint32_t kAnchors = 164;       // offset of IS_ANCHOR entries (20 bytes)
inline constexpr uint32_t kPatterns = 168;      // offset of TRW_DICT_IMAGE pattern records
inline constexpr uint32_t kTriCount = 172;      // i32
inline constexpr uint32_t kTris = 176;          // offset of IS_TRI records (32 bytes)
inline constexpr uint32_t kCropX4 = 180;        // i32 crop x / 4
inline constexpr uint32_t kCropY4 = 184;        // i32 crop y / 4
inline constexpr uint32_t kLineWords = 188;     // ten words of the line dictionary: line count,
                                                // label count, words 2-9
inline constexpr uint32_t kLines = 228;         // offset of AL_LINE records (36 bytes)
inline constexpr uint32_t kLabels = 232;        // offset of AL_LABEL records (20 bytes)
inline constexpr uint32_t kFrameLines = 236;    // offset of FRAME_LINE records (frame list from here)
inline constexpr uint32_t kFrameCount = 240;    // u32
inline constexpr uint32_t kRunsA = 244;         // offset of LINE_RUN list A (vertical lines)
inline constexpr uint32_t kCountA = 248;        // u32
inline constexpr uint32_t kRunsB = 252;         // offset of LINE_RUN list B (horizontal lines)
inline constexpr uint32_t kCountB = 256;        // u32
inline constexpr uint32_t kErasedImage = 260;   // image: erased frame-line pixels (bits 0)
inline constexpr uint32_t kMarkCount = 284;     // u32 reference-mark areas (at most 8)
inline constexpr uint32_t kMarkSlots = 288;     // 8 x 8 i32: four corners per area
inline constexpr uint32_t kMarkWords = 544;     // 16 words: R0-R5, R6 and R7 (f32), R8-R15 0
inline constexpr uint32_t kHeadSize = 608;      // the arrays follow, each on a 16-byte boundary

// The coarse map record (80 bytes) at kCoarseMap.
inline constexpr uint32_t kCoarseCols = 0;      // i16 (C + 1) / 2
inline constexpr uint32_t kCoarseRows = 2;      // i16 (R + 1) / 2
inline constexpr uint32_t kCoarseEntries = 4;   // offset of 8-byte entries, flags in the 4th i16
inline constexpr uint32_t kCoarseClasses = 8;   // 0
inline constexpr uint32_t kCoarseScale = 14;    // i16 2
inline constexpr uint32_t kCoarseForm = 32;     // image: the form reduced by 2
inline constexpr uint32_t kCoarseLineless = 56; // image: the line-free form reduced by 2
inline constexpr uint32_t kCoarseRecord = 80;

// The field-region rectangle list at kFieldRects: u32 count, then per
// rectangle i32 x1, y1, x2, y2.
inline constexpr uint32_t kRectCount = 0;
inline constexpr uint32_t kRectFirst = 4;
inline constexpr uint32_t kRectSize = 16;

inline constexpr uint32_t kImage = sizeof(TRW_DICT_IMAGE);
static_assert(kLinelessImage == kFormImage + kImage && kFieldCount == kLinelessImage + kImage);
static_assert(kQuarterImage == kCoarseImage + kImage && kCropW4 == kQuarterImage + kImage);
static_assert(kCropY4 + 4 == kLineWords, "the image-search section is 84 bytes");
static_assert(kLineWords + 10 * 4 == kLines && kLabels + 4 == kFrameLines,
              "the line dictionary is 48 bytes, the strategy record 140");
static_assert(kErasedImage == kCountB + 4 && kMarkCount == kErasedImage + kImage,
              "the frame list is 48 bytes");
static_assert(kMarkSlots + 8 * 8 * 4 == kMarkWords && kMarkWords + 16 * 4 == kHeadSize,
              "the reference-mark record is 81 words");
static_assert(kHeadSize % 16 == 0);
static_assert(kCoarseLineless == kCoarseForm + kImage && kCoarseLineless + kImage == kCoarseRecord);
}  // namespace trwdict

// A view of a restored dictionary block: named accessors that read and write
// each field at its offset, and the conversion of offsets into pointers. The
// view does not own the block.
class TrwDictView {
 public:
  explicit TrwDictView(TRW_DICT* block) : p_(reinterpret_cast<uint8_t*>(block)) {}
  explicit TrwDictView(void* block) : p_(static_cast<uint8_t*>(block)) {}

  uint8_t* base() const { return p_; }
  // The block's bytes at `offset`, or null for the offset 0.
  template <class T = uint8_t>
  T* at(uint32_t offset) const {
    return offset ? reinterpret_cast<T*>(p_ + offset) : nullptr;
  }

#define TRW_DICT_U32(name, off)                                           \
  uint32_t name() const { return plat::get_le32(p_ + (off)); }            \
  void set_##name(uint32_t v) const { plat::put_le32(p_ + (off), v); }
#define TRW_DICT_I32(name, off)                                                                \
  int32_t name() const { return static_cast<int32_t>(plat::get_le32(p_ + (off))); }            \
  void set_##name(int32_t v) const { plat::put_le32(p_ + (off), static_cast<uint32_t>(v)); }
#define TRW_DICT_I16(name, off)                                                                \
  int16_t name() const { return static_cast<int16_t>(plat::get_le16(p_ + (off))); }            \
  void set_##name(int16_t v) const { plat::put_le16(p_ + (off), static_cast<uint16_t>(v)); }
#define TRW_DICT_IMG(name, off)                                           \
  TRW_DICT_IMAGE name() const { return image_at(off); }                   \
  void set_##name(const TRW_DICT_IMAGE& v) const { set_image_at(off, v); }

  TRW_DICT_U32(total_size, trwdict::kSize)
  TRW_DICT_U32(base_word, trwdict::kBase)
  TRW_DICT_I16(cell_cols, trwdict::kCellCols)
  TRW_DICT_I16(cell_rows, trwdict::kCellRows)
  TRW_DICT_U32(cells, trwdict::kCells)
  TRW_DICT_U32(classes, trwdict::kClasses)
  TRW_DICT_I16(half_cols, trwdict::kHalfCols)
  TRW_DICT_I16(half_rows, trwdict::kHalfRows)
  TRW_DICT_U32(patch_table, trwdict::kPatchTable)
  TRW_DICT_U32(field_rects, trwdict::kFieldRects)
  TRW_DICT_U32(coarse_map, trwdict::kCoarseMap)
  TRW_DICT_U32(patch_bytes, trwdict::kPatchBytes)
  TRW_DICT_IMG(form_image, trwdict::kFormImage)
  TRW_DICT_IMG(lineless_image, trwdict::kLinelessImage)
  TRW_DICT_U32(field_count, trwdict::kFieldCount)
  TRW_DICT_U32(field_list, trwdict::kFieldList)
  TRW_DICT_I32(kind1, trwdict::kKind1)
  TRW_DICT_I32(kind2, trwdict::kKind2)
  TRW_DICT_IMG(coarse_image, trwdict::kCoarseImage)
  TRW_DICT_IMG(quarter_image, trwdict::kQuarterImage)
  TRW_DICT_I32(crop_w4, trwdict::kCropW4)
  TRW_DICT_I32(crop_h4, trwdict::kCropH4)
  TRW_DICT_I32(anchor_count, trwdict::kAnchorCount)
  TRW_DICT_U32(anchors, trwdict::kAnchors)
  TRW_DICT_U32(patterns, trwdict::kPatterns)
  TRW_DICT_I32(tri_count, trwdict::kTriCount)
  TRW_DICT_U32(tris, trwdict::kTris)
  TRW_DICT_I32(crop_x4, trwdict::kCropX4)
  TRW_DICT_I32(crop_y4, trwdict::kCropY4)
  TRW_DICT_I32(line_count, trwdict::kLineWords)
  TRW_DICT_U32(label_count, trwdict::kLineWords + 4)
  TRW_DICT_U32(lines, trwdict::kLines)
  TRW_DICT_U32(labels, trwdict::kLabels)
  TRW_DICT_U32(frame_lines, trwdict::kFrameLines)
  TRW_DICT_U32(frame_count, trwdict::kFrameCount)
  TRW_DICT_U32(runs_a, trwdict::kRunsA)
  TRW_DICT_U32(count_a, trwdict::kCountA)
  TRW_DICT_U32(runs_b, trwdict::kRunsB)
  TRW_DICT_U32(count_b, trwdict::kCountB)
  TRW_DICT_IMG(erased_image, trwdict::kErasedImage)
  TRW_DICT_U32(mark_count, trwdict::kMarkCount)

#undef TRW_DICT_U32
#undef TRW_DICT_I32
#undef TRW_DICT_I16
#undef TRW_DICT_IMG

  // Words 0-9 of the line dictionary (0 line count, 1 label count, 2 and 3
  // reserved, 4-9 its six stored values).
  uint32_t line_word(int i) const { return plat::get_le32(p_ + trwdict::kLineWords + 4 * i); }
  void set_line_word(int i, uint32_t v) const { plat::put_le32(p_ + trwdict::kLineWords + 4 * i, v); }
  // Reference marks: word `w` (0-7: x, y of four corners) of area `a` (0-7),
  // and the record's copy of the caller's sixteen words (R6, R7 f32 bits).
  int32_t mark_slot(int a, int w) const {
    return static_cast<int32_t>(plat::get_le32(p_ + trwdict::kMarkSlots + 32 * a + 4 * w));
  }
  void set_mark_slot(int a, int w, int32_t v) const {
    plat::put_le32(p_ + trwdict::kMarkSlots + 32 * a + 4 * w, static_cast<uint32_t>(v));
  }
  uint32_t mark_word(int i) const { return plat::get_le32(p_ + trwdict::kMarkWords + 4 * i); }
  void set_mark_word(int i, uint32_t v) const { plat::put_le32(p_ + trwdict::kMarkWords + 4 * i, v); }

  // The coarse map record's fields (the record must exist).
  int16_t coarse_cols() const { return i16_at(coarse_map() + trwdict::kCoarseCols); }
  int16_t coarse_rows() const { return i16_at(coarse_map() + trwdict::kCoarseRows); }
  uint32_t coarse_entries() const { return plat::get_le32(p_ + coarse_map() + trwdict::kCoarseEntries); }
  int16_t coarse_scale() const { return i16_at(coarse_map() + trwdict::kCoarseScale); }
  TRW_DICT_IMAGE coarse_form() const { return image_at(coarse_map() + trwdict::kCoarseForm); }
  TRW_DICT_IMAGE coarse_lineless() const { return image_at(coarse_map() + trwdict::kCoarseLineless); }
  // The combined flags of coarse entry i (the fourth 16-bit value).
  uint16_t coarse_flags(uint32_t i) const { return plat::get_le16(p_ + coarse_entries() + 8 * i + 6); }

  // The field-region rectangles (the list must exist).
  uint32_t rect_count() const { return plat::get_le32(p_ + field_rects() + trwdict::kRectCount); }
  TRW_RECT rect(uint32_t i) const {
    const uint8_t* r = p_ + field_rects() + trwdict::kRectFirst + trwdict::kRectSize * i;
    return TRW_RECT{static_cast<int32_t>(plat::get_le32(r)), static_cast<int32_t>(plat::get_le32(r + 4)),
                    static_cast<int32_t>(plat::get_le32(r + 8)), static_cast<int32_t>(plat::get_le32(r + 12))};
  }

  // The field list, as the editor reads it back.
  const TRW_FLDRECT* fields() const { return at<const TRW_FLDRECT>(field_list()); }

  // Anchor pattern record i.
  TRW_DICT_IMAGE pattern(uint32_t i) const { return image_at(patterns() + trwdict::kImage * i); }

  // Any stored image record, and a native record over it (bits null when
  // the record has none).
  TRW_DICT_IMAGE image_at(uint32_t off) const {
    const uint8_t* r = p_ + off;
    return TRW_DICT_IMAGE{plat::get_le32(r),
                          static_cast<int32_t>(plat::get_le32(r + 4)),
                          static_cast<int32_t>(plat::get_le32(r + 8)),
                          static_cast<int32_t>(plat::get_le32(r + 12)),
                          plat::get_le32(r + 16),
                          plat::get_le32(r + 20)};
  }
  void set_image_at(uint32_t off, const TRW_DICT_IMAGE& v) const {
    uint8_t* r = p_ + off;
    plat::put_le32(r, v.bits);
    plat::put_le32(r + 4, static_cast<uint32_t>(v.width));
    plat::put_le32(r + 8, static_cast<uint32_t>(v.height));
    plat::put_le32(r + 12, static_cast<uint32_t>(v.bytes));
    plat::put_le32(r + 16, v.xdpi);
    plat::put_le32(r + 20, v.ydpi);
  }
  TRW_IMAGE native(const TRW_DICT_IMAGE& v) const {
    return TRW_IMAGE{at(v.bits), v.width, v.height, v.bytes, v.xdpi, v.ydpi};
  }

 private:
  int16_t i16_at(uint32_t off) const { return static_cast<int16_t>(plat::get_le16(p_ + off)); }

  uint8_t* p_;
};


// ---------------------------------------------------------------------------
// Exported functions
// ---------------------------------------------------------------------------
extern "C" {

// Fills `param` from the built-in defaults and then from the registry key
// HKEY_LOCAL_MACHINE SOFTWARE\Korvant\Quorrel\TrwMatch, and replaces the
// library's process-wide strategy values, `thread_trans` and debug level.
// The block is zeroed first. A missing key, a missing value, a value of the
// wrong type or a short binary value keeps the default. Returns 0 (a null
// block sets only the process-wide values).
PAGEMATCH_API TRW_STATUS trw_loadparam(TRW_PARAM* param);
PAGEMATCH_API TRW_STATUS TRW_loadparam(TRW_PARAM* param);

// Writes the Shift-JIS text of `code` (its low 16 bits) into `buffer` of
// `length` bytes, always terminated within `length`. Numbers without a text
// give the fixed unexpected-error text. For 0x2401 and 0x2402 the newest
// error-trace entry is appended as far as room allows. Returns 1, or 0 (and
// writes nothing) when `length` is 0.
PAGEMATCH_API int32_t Get_trw_Message(uint32_t code, char* buffer, uint32_t length);
PAGEMATCH_API int32_t Get_TRW_Message(uint32_t code, char* buffer, uint32_t length);

// Stores the switch that makes every later dictionary restore treat all cells
// as inside fields; returns it.
PAGEMATCH_API int32_t TRW_setallers(int32_t on);

// Validates the dictionary blob at `blob` (a positioning dictionary file's
// bytes) and restores it into one new virtual-memory block *dict that the
// caller frees with vm_free; see TrwDictView. The blob's length is its u32
// at byte 12 plus 16: the caller hands over at least that many bytes (check
// the file's size first), and the restore reads no byte past them.
// Every cell counts as inside the fields when TRW_setallers is on, or else
// when the DWORD `fld_allers` of the TrwMatch key is not 0 (read at every
// call).
// Returns 0 with the block; 0xE2852440 for a broken blob (bad magic, a
// directory entry past the blob, a required section missing, counts or
// lengths that do not agree with their section, undecodable images, an
// image side above 8192, a total below 256); 0xE2852402 when the field
// regions outnumber the fields; 0xC2850008 when memory runs out. On failure
// *dict is null and nothing is left allocated. All four names are the same
// function.
PAGEMATCH_API TRW_STATUS trw_restrdict(const void* blob, TRW_DICT** dict);
PAGEMATCH_API TRW_STATUS trw_restrdict2(const void* blob, TRW_DICT** dict);
PAGEMATCH_API TRW_STATUS TRW_restrdict(const void* blob, TRW_DICT** dict);
PAGEMATCH_API TRW_STATUS TRW_restrdict2(const void* blob, TRW_DICT** dict);

// Prepares a restored block for use at the address it now lies at. The
// block holds offsets only, so there is nothing to change: returns 0 and
// leaves the block as it is, wherever it lies.
PAGEMATCH_API TRW_STATUS trw_dic_addrpatch(TRW_DICT* dict);
PAGEMATCH_API TRW_STATUS TRW_addrpatch(TRW_DICT* dict);

// Writes the page point of the form point `form` through the position grid
// a match returned into `page`. Points outside the grid are carried by its
// nearest column and row. A grid without nodes (or a null grid) gives the
// form point itself. Always returns 0; null points change nothing.
PAGEMATCH_API TRW_STATUS trw_getpos(const TRW_POSGRID* grid, const TRW_POINT* form, TRW_POINT* page);
PAGEMATCH_API TRW_STATUS TRW_getpos(const TRW_POSGRID* grid, const TRW_POINT* form, TRW_POINT* page);

// Turns `src` by `turns` quarter turns clockwise into `dst`. The record is
// filled; its bits are one new virtual-memory block that the caller frees
// with vm_free. Returns 0; -1 when the block cannot be had (dst bits null);
// -2 when the source's bytes per line is not a multiple of 4 or the record is
// unusable (nothing reserved).
PAGEMATCH_API int32_t TRW_image_rot90(const TRW_IMAGE* src, TRW_IMAGE* dst, int32_t turns);

// Reduces `src` by 2 or 4 with OR sampling into `dst`, whose bits are a new
// buffer of the C heap that the caller releases with free(). Returns 0;
// 0xE0002401 for another factor (dst untouched); 0xE0002402 for an unusable
// source record; 0xC0000008 when memory runs out (dst bits null).
PAGEMATCH_API TRW_STATUS TRW_ImgRedOr(TRW_IMAGE* dst, const TRW_IMAGE* src, int32_t factor);

// The in-place operations below work on whole 32-bit words of each row
// (bytes per line a multiple of 4); a record whose whole words do not hold
// its width is refused with 0xE0002402 rather than left partly processed.
//
// Edge images in place. Horizontal and vertical: mode 0 keeps black pixels
// with a white left / upper neighbour, 1 right / lower, 2 either. All:
// mode 0 keeps black pixels with any white 4-neighbour, mode 1 marks every
// pixel that differs from a 4-neighbour.
// Return 0; 0xE0002402 for a bad mode or record; 0xC0000008 (all only).
PAGEMATCH_API TRW_STATUS TRW_edge_horz(TRW_IMAGE* image, int32_t mode);
PAGEMATCH_API TRW_STATUS TRW_edge_vert(TRW_IMAGE* image, int32_t mode);
PAGEMATCH_API TRW_STATUS TRW_edge_all(TRW_IMAGE* image, int32_t mode);

// Applies a 256-entry table of 8-neighbour patterns (0 keep, 1 white,
// 255 black) to the pixels of `rect` (null: whole image) that differ from a
// 4-neighbour. The outermost rows and columns never change. Returns 0;
// 0xE0002402 for a bad rectangle or record; 0xC0000008 with nothing changed.
PAGEMATCH_API TRW_STATUS TRW_filter(TRW_IMAGE* image, const TRW_RECT* rect, const uint8_t* table);
// TRW_filter with the built-in smoothing table.
PAGEMATCH_API TRW_STATUS TRW_smooth(TRW_IMAGE* image, const TRW_RECT* rect);

// Erases 8-connected black components at most `xlimit` wide and `ylimit`
// high that overlap `rect` (null: whole image). A zero limit does nothing.
// Returns 0; 0xE0002402 for a bad rectangle, record or a negative limit;
// 0xC0000008 with nothing changed.
PAGEMATCH_API TRW_STATUS TRW_noisecut_xy(TRW_IMAGE* image, const TRW_RECT* rect, int32_t xlimit,
                                         int32_t ylimit);


// Runs the feature pass over the blank form `image` and hands out the
// feature block in *features: one virtual-memory block that the caller frees
// with one vm_free and hands, unread, to trw_makedict2 of the same image
// (the block holds addresses of this process; it is never stored or
// shared). *features is null first. Resolutions below 100 dpi in the
// caller's record are set first (both: 300; one: the other's).
// Returns 0; the warnings 0xA2802580 (too few usable cells: automatic
// anchor extraction failed) and 0xA2802581 (much halftone), with the block;
// 0xE2802401 for a side above 8192 (trace "SIZE > 8192"); 0xE2802402 for a
// record without bits, with a negative size, or whose bytes per line is
// not a multiple of 4 or cannot hold its width; 0xC2800008 when memory runs
// out. On every error *features stays null.
PAGEMATCH_API TRW_STATUS trw_makeftr(TRW_IMAGE* image, void** features, TRW_PARAM* param);
PAGEMATCH_API TRW_STATUS TRW_makeftr(TRW_IMAGE* image, void** features, TRW_PARAM* param);

// Makes the matching dictionary of the blank form `image` from its feature
// block (trw_makeftr of the same image; it is only read), the field list
// (null: none), the reference marks (null: none) and `param`, whose skew at
// offset 272 is set to 0. *blob receives one virtual-memory block that the
// caller frees with one vm_free: the positioning dictionary file's bytes,
// u32 at 12 plus 16 long. *blob is null first and stays null on every error.
// Returns 0 or a warning with the blob; 0xE2842401 for a side above 8192;
// 0xE2842402 for an unusable record (as trw_makeftr) and for a feature
// block that is null or not of this image's cell grid; 0xE2042420 when
// neither matching method can use the form; 0xE2812401 for more than 50
// operator windows ("nuplst > maxbox"); 0xC28x0008 when memory runs out;
// other codes of the stages under their facilities.
PAGEMATCH_API TRW_STATUS trw_makedict2(TRW_IMAGE* image, void* features, TRW_FLDRECT_LIST* fields,
                                       TRW_REFMARKS* marks, void** blob, TRW_PARAM* param);
PAGEMATCH_API TRW_STATUS TRW_makedict2(TRW_IMAGE* image, void* features, TRW_FLDRECT_LIST* fields,
                                       TRW_REFMARKS* marks, void** blob, TRW_PARAM* param);
// trw_makedict2 without reference marks.
PAGEMATCH_API TRW_STATUS trw_makedict(TRW_IMAGE* image, void* features, TRW_FLDRECT_LIST* fields, void** blob,
                                      TRW_PARAM* param);
PAGEMATCH_API TRW_STATUS TRW_makedict(TRW_IMAGE* image, void* features, TRW_FLDRECT_LIST* fields, void** blob,
                                      TRW_PARAM* param);

// Identifies the filled page `page` as an instance of the form of the
// restored dictionary `dict` and positions it. Both out addresses are null
// first. On success *dropout is one virtual-memory block: a TRW_IMAGE record
// followed by its bits (read the record, never an offset), the page in its
// own geometry with the form's printing still on it; *grid is the position
// grid for trw_getpos, another virtual-memory block. The caller frees each
// with one vm_free. `marks` (null: none) are the page's reference marks.
// The dictionary's mesh is written during the match, so one block serves
// one match at a time.
// Returns 0 or a warning when the page matched upright; 0x628225E0,
// 0x628225E1 or 0x628225E2 when it matched after one, two or three
// clockwise quarter turns: *page then describes the turned page, whose bits
// are a new virtual-memory block the caller frees with vm_free (the bits
// passed in stay the caller's). Errors leave both outputs null and the
// caller's record as it was: 0xE2862441 for a side above 8192, for no
// orientation that fits or when every try is rejected (then the last try's
// rejection code, message 0x2441); 0xE2862402 for a record without bits,
// with a size not above 0, or whose bytes per line is not a multiple of 4
// or cannot hold its width, and for a form size not above 0; 0xE2862401
// for a null argument; 0xC28x0008 when memory runs out; other codes of the
// stages under their facilities.
PAGEMATCH_API TRW_STATUS trw_match2(TRW_IMAGE* page, TRW_DICT* dict, TRW_REFMARKS* marks, TRW_PARAM* param,
                                    TRW_IMAGE** dropout, TRW_POSGRID** grid);
PAGEMATCH_API TRW_STATUS TRW_match2(TRW_IMAGE* page, TRW_DICT* dict, TRW_REFMARKS* marks, TRW_PARAM* param,
                                    TRW_IMAGE** dropout, TRW_POSGRID** grid);
// trw_match2 without reference marks.
PAGEMATCH_API TRW_STATUS trw_match(TRW_IMAGE* page, TRW_DICT* dict, TRW_PARAM* param, TRW_IMAGE** dropout,
                                   TRW_POSGRID** grid);
PAGEMATCH_API TRW_STATUS TRW_match(TRW_IMAGE* page, TRW_DICT* dict, TRW_PARAM* param, TRW_IMAGE** dropout,
                                   TRW_POSGRID** grid);

// Cuts the form rectangle `rect` (inclusive form pixels) out of the matched
// page through its grid, as an upright image of about the rectangle's size:
// out's record is filled and its bits are one virtual-memory block the
// caller frees with vm_free. Returns 0; 0xC0000008; 0xE0002402 for a null
// argument, an unusable page record, an inverted rectangle or a local fit
// that is not usable (out's bits null on every failure).
PAGEMATCH_API TRW_STATUS TRW_imcan(TRW_IMAGE* out, const TRW_IMAGE* page, const TRW_POSGRID* grid,
                                   const TRW_RECT* rect);
// Stores the process-wide switch that fills the margins TRW_deskew uncovers
// black (not 0) or leaves them white (0); returns it.
PAGEMATCH_API int32_t TRW_deskewblack(int32_t on);
// Straightens a page in place by `angle` radians (a positive angle undoes a
// clockwise skew) with two shears; `ratio` relates the axes (1.0 for square
// pixels). Returns 0 (also when the skew moves nothing by 2 pixels); -1 when
// the work buffer cannot be had; -2 for a null address, bytes per line not
// in 1..2048, a height not in 1..16384, a ratio not above 0, an angle or
// ratio that is not finite or a shear beyond the 32-bit range.
PAGEMATCH_API int32_t TRW_deskew(uint8_t* bits, int32_t bytes, int32_t height, double angle, double ratio);

}  // extern "C"
