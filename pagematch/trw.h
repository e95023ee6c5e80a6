// PAGEMATCH, the sheet matcher: its public interface.
//
// Shared by the page recognition API, the form-definition editor, the scanner
// library and the outside mark library. Holds
//   - the status codes every entry returns (TRW_STATUS) and their parts,
//   - the image record TRW_IMAGE (one record with the rule-line library),
//   - the caller's parameter block TRW_PARAM (440 bytes, offsets fixed),
//   - the field list entry, the reference-mark record and the opaque grid,
//   - the exported functions, each main one under a lower- and an upper-case
//     name with the same behaviour.
//
// No entry is re-entrant: the error trace, the debug level and the strategy
// values are process-wide. Callers serialise their calls into the library.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Rulegrid/vec_image.h"
#include "platform/export.h"

#define PAGEMATCH_API QUORREL_EXPORT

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

// The position grid a match hands out; only the matcher looks inside.
struct TRW_POSGRID;

// A rectangle argument: x1, y1, x2, y2 inclusive, in pixels. A null address
// or four zeros mean the whole image.
struct TRW_RECT {
  int32_t x1;
  int32_t y1;
  int32_t x2;
  int32_t y2;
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

}  // extern "C"
