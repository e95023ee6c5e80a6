// Field, character and result records of the recognition library: the one
// header that the page API, the segmentation code and the recognisers
// include.
//
// Index
//   records      FLDFMT, FLDCHRDEF, IMGDESC, CCB, CCB_RAW, FLDRSLT_HDR,
//                FLDRSLT_REC, FLDRSLT_COMPACT, RCGHDR
//   stored form  fldfmt_write, fldfmt_read (the 256-byte template)
//   code table   MOJI_CODETBL offsets, moji_code_table
//   set-up       setup_ccb, moji_kind_table, ccb_dic_flag,
//                class_record_lookup, ccb_class_record, split_dakhan,
//                ccb_convert_dots
//
// Records are native structs with named fields in their documented order.
// FLDFMT is also a stored record (templates in the registry): its bytes are
// written and read field by field by fldfmt_write / fldfmt_read. CCB keeps
// every non-pointer field at its documented byte offset, because parts of it
// are handed on and dumped as bytes (the raw candidate block, the feature
// vector, the character image); its pointers, 8 bytes wide here, sit in a
// tail behind the 2048 documented bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "Moji_Recog/src/diclist.h"

struct CCB;
struct IMGDESC;
struct FLDRSLT_HDR;

// ---------------------------------------------------------------------------
// FLDFMT: the field record. Stored form: 256 bytes (fldfmt_write); pointer
// fields are stored as 0 and read as null (a stored template never carries
// an address). Undocumented bytes are kept in the spare fields so a template
// round-trips byte for byte.
// ---------------------------------------------------------------------------
struct FLDCHRDEF {  // per-character definition
  uint16_t repeat;
  uint16_t category;
  uint16_t value36;  // for CCB value36
  uint16_t flags42;  // for CCB char_flags
};

struct FLDFMT_POINT {
  uint16_t x, y;
};

struct FLDFMT {
  uint16_t field_no;         // +0
  uint16_t group_no;         // +2
  uint16_t group_pos;        // +4
  uint8_t kind;              // +6 bits 7-2 kind, bit 1 black frame, bit 0 compact candidates
  uint8_t kind_flags;        // +7 bit 0 document-imaging identifier
  uint16_t positions;        // +8 CCBs, at most 136
  uint16_t outputs;          // +10 output characters, at most 136
  uint16_t category;         // +12
  uint16_t category2;        // +14
  uint16_t cut_flags;        // +16
  uint16_t rcg_flags;        // +18
  uint16_t char_flags;       // +20
  uint16_t options;          // +22 low: handwritten options; high: recogniser bits
  uint8_t cut_state;         // +24 bit 7 printed ANK already cut
  uint8_t spare25;           // +25
  uint16_t chardef_count;    // +26
  uint8_t mode_flags;        // +28 bit 0 -> CCB mode bit 1; bit 1 exact cut
  uint8_t spare29;           // +29
  uint16_t strictness;       // +30
  uint8_t spare32[8];        // +32
  uint16_t chain_flags;      // +40
  uint16_t mixed_width;      // +42
  uint16_t mixed_height;     // +44
  uint16_t value46;          // +46
  uint16_t spare48;          // +48
  uint16_t overmark_group;   // +50
  uint16_t kind_mask;        // +52
  uint16_t font_code;        // +54
  uint16_t size_width;       // +56 dots at 240 dpi
  uint16_t size_height;      // +58
  uint16_t value60;          // +60
  uint16_t char_height;      // +62
  uint8_t spare64[6];        // +64
  uint16_t height_used;      // +70
  uint8_t spare72[2];        // +72
  uint8_t out_code;          // +74 'A', 'E', 'J', 'S' or 0 (compact)
  uint8_t out_code_pad;      // +75
  uint16_t edit_count;       // +76
  uint16_t edit_option;      // +78
  FLDFMT_POINT corners[4];   // +80 top-left, bottom-left, top-right, bottom-right
  uint16_t frame_shift;      // +96
  uint16_t frame_result;     // +98
  uint8_t spare100[4];       // +100
  uint16_t search_left;      // +104
  uint16_t search_right;     // +106
  uint16_t prev_centre;      // +108
  uint16_t next_centre;      // +110
  uint32_t restrict_word1;   // +112
  uint32_t restrict_word2;   // +116
  const uint8_t* restriction;       // +120
  void* edit_items;                 // +124
  FLDRSLT_HDR* result;              // +128
  const FLDCHRDEF* chardefs;        // +132
  void* kind_def;                   // +136
  FLDFMT* next;                     // +140
  FLDFMT* reading;                  // +144
  FLDFMT* postal;                   // +148
  uint8_t spare152[4];              // +152
  IMGDESC* image;                   // +156
  CCB* first_ccb;                   // +160
  uint32_t classread_word;          // +164
  void* overmark_block;             // +168
  const uint16_t* ccb_values;       // +172
  uint8_t spare176[4];              // +176
  const int32_t* excluded;          // +180
  uint8_t spare184[8];              // +184
  uint16_t alt_selector;            // +192
  uint16_t noise_order;             // +194
  uint16_t smoothing;               // +196
  uint16_t smoothing_param;         // +198
  uint16_t noise_width;             // +200 0.1 mm
  uint16_t noise_height;            // +202
  uint32_t value204;                // +204
  uint8_t spare208[48];             // +208
};

// The mark definition of a mark field (FLDFMT kind_def). Only ever reached
// through the field record's pointer, so it is a native record: the
// offset, then the mode, option, code, row and layout bytes, then the code
// list that the result edit maps the rows of a mark code 0x40 field
// through (one value per row; a definition of 0 rows has none).
struct MARKDEF {
  int16_t offset;      // dots at the page's x resolution: moves the cells off the timing centre
  uint8_t mode;        // low nibble 2: cancel marks
  uint8_t options;     // low six bits; bit 0 halves the cell band
  uint8_t mark_code;   // 0x40 row mask, 0x80 two bytes of six rows, else one digit
  uint8_t rows;        // at most 12
  uint8_t logged;
  uint8_t layout;      // high nibble: the geometry row 0-4
  uint16_t codes[12];
};

inline constexpr size_t kFldfmtStoredSize = 256;
inline constexpr uint16_t kFieldPositionLimit = 136;

// The 256 stored bytes of a field record (pointers as 0).
GLYPHCORE_API void fldfmt_write(const FLDFMT& record, uint8_t (&out)[kFldfmtStoredSize]);
// A field record from its stored bytes; false when fewer than 256 bytes are
// given (the record is then all zero).
GLYPHCORE_API bool fldfmt_read(std::span<const uint8_t> bytes, FLDFMT& record);

// ---------------------------------------------------------------------------
// IMGDESC: the page-image descriptor (built once per page by the page API).
// ---------------------------------------------------------------------------
struct IMGDESC {
  uint16_t flags;            // bit 8 page rows are bytes
  uint16_t spare2;
  int16_t skew;              // 8192 = level
  uint16_t x_resolution;
  uint16_t y_resolution;
  uint16_t width;            // current image
  uint16_t height;
  uint16_t left_mask;
  uint16_t right_mask;
  uint16_t cut_left;         // cut rectangle on the page
  uint16_t cut_right;
  uint16_t cut_top;
  uint16_t cut_bottom;
  uint16_t row_bytes;
  uint16_t* bits;            // current image
  uint16_t spare32;
  uint16_t page_width;
  uint16_t page_height;
  uint16_t page_row_bytes;
  const void* page_bits;
};

// ---------------------------------------------------------------------------
// CCB: the character control block.
// ---------------------------------------------------------------------------
struct CCB_CODE {
  uint16_t code;   // one-byte codes in the low byte
  uint16_t score;
};
// The raw candidate block (164 bytes): count, then {class-table row index,
// distance}, best first. Row indexes count from the start of the class table
// the CCB was compared with (`class_table`).
// A raw candidate: the row's index in the class table the comparison used,
// and its distance (lower is better). After the last candidate found comes
// the empty entry, whose index no class table reaches.
struct CCB_CAND {
  uint32_t row;
  float distance;
};
inline constexpr uint32_t kNoCandidateRow = 0xFFFFFFFFu;
struct CCB_RAW {
  uint32_t count;
  CCB_CAND cand[20];
};
static_assert(sizeof(CCB_RAW) == 164);

struct CCB {
  uint16_t state;            // +0
  uint16_t mode;             // +2
  uint16_t spare4;           // +4
  uint16_t image_state;      // +6
  uint16_t field_no;         // +8
  uint16_t position;         // +10 from 1
  uint16_t cut_work1;        // +12
  uint16_t cut_work2;        // +14
  uint16_t position_class;   // +16
  uint16_t spare18;          // +18
  uint16_t classread;        // +20 1 when the restricted recogniser reads the field
  uint16_t spare22;          // +22
  uint16_t font_code;        // +24
  uint16_t size_width;       // +26 page resolution
  uint16_t size_height;      // +28
  uint16_t value30;          // +30
  uint16_t kind;             // +32 kind word (FLDFMT +6)
  uint16_t category;         // +34
  uint16_t value36;          // +36
  uint16_t cut_flags;        // +38
  uint16_t rcg_flags;        // +40
  uint16_t char_flags;       // +42
  uint16_t mode_bits;        // +44
  uint16_t value46;          // +46
  uint16_t result_box[4];    // +48 x, y, width, height
  uint16_t cell[4];          // +56
  uint16_t ink[4];           // +64
  uint16_t norm_box[4];      // +72
  uint16_t origin_x;         // +80
  uint16_t origin_y;         // +82
  uint16_t spare84;          // +84
  uint16_t alt_selector;     // +86
  uint16_t class_word14;     // +88
  uint16_t pass;             // +90
  uint16_t spare92;          // +92
  uint16_t value94;          // +94
  uint16_t image_row_bytes;  // +96
  uint16_t engine;           // +98 0x30 ANK, 0x40 kanji
  uint16_t cut_value;        // +100
  uint16_t history;          // +102
  uint16_t step;             // +104
  uint16_t strictness;       // +106
  uint16_t cpu_level;        // +108
  uint16_t spare110;         // +110
  uint16_t decided_count;    // +112
  uint16_t alt_count;        // +114
  uint16_t output_count;     // +116
  uint16_t expected;         // +118
  uint32_t restrict_word1;   // +120
  uint32_t restrict_word2;   // +124
  uint32_t spare128[2];      // +128 (the restriction and context pointers are in the tail)
  float threshold;           // +136
  float margin;              // +140
  uint32_t value204;         // +144
  uint16_t compare_count;    // +148
  // Milliseconds the classifier spent on this field's features, comparison
  // and decision, added up in the field's first CCB while its +44 bit 0x1000
  // asks for them; each stops at 0xFFFF.
  uint16_t timing[3];        // +150
  uint8_t spare156[4];       // +156
  CCB_CODE decided[8];       // +160
  CCB_CODE alternatives[4];  // +192
  uint8_t rule_bytes[4];     // +208
  uint8_t pass_codes[8];     // +212 (+213 .. +219 after pass 1 .. 7)
  uint8_t spare220[292];     // +220
  CCB_RAW raw;               // +512
  uint32_t spare676;         // +676
  uint32_t spare680;         // +680 (class table used: in the tail)
  uint32_t feature_length;   // +684
  uint8_t features[528];     // +688 (the longest vector takes 480)
  uint8_t spare1216[72];     // +1216 (a group comparison's request copy: in the tail)
  uint32_t spare1288;        // +1288 (the pre-classification list: in the tail)
  uint32_t pre_capacity;     // +1292 bytes of pre_buffer (240) during a group comparison
  CCB_CAND pre_buffer[30];   // +1296 pre-candidates, then the list of their row indexes
  uint8_t image[512];        // +1536
  // Tail: the pointers, native width.
  const uint8_t* restriction;
  DIC_LIST* dic;
  const CMP_CODETBL* class_table;
  const uint16_t* position_list;
  // A group comparison's copy of its request (compare/cmp_request.h) and
  // the pre-classification list over pre_buffer: row indexes ended by
  // kNoCandidateRow.
  alignas(8) uint8_t group_request[128];
  const uint32_t* pre_list;
};
static_assert(offsetof(CCB, image_state) == 6 && offsetof(CCB, kind) == 32 &&
              offsetof(CCB, category) == 34 && offsetof(CCB, norm_box) == 72);
static_assert(offsetof(CCB, pass) == 90 && offsetof(CCB, engine) == 98 &&
              offsetof(CCB, decided_count) == 112 && offsetof(CCB, expected) == 118);
static_assert(offsetof(CCB, restrict_word1) == 120 && offsetof(CCB, threshold) == 136 &&
              offsetof(CCB, value204) == 144);
static_assert(offsetof(CCB, decided) == 160 && offsetof(CCB, alternatives) == 192 &&
              offsetof(CCB, pass_codes) == 212 && offsetof(CCB, raw) == 512);
static_assert(offsetof(CCB, timing) == 150 && offsetof(CCB, feature_length) == 684);
static_assert(offsetof(CCB, features) == 688 && offsetof(CCB, image) == 1536);
static_assert(offsetof(CCB, pre_capacity) == 1292 && offsetof(CCB, pre_buffer) == 1296);
static_assert(offsetof(CCB, restriction) == 2048);

namespace glyphcore {
// CCB state bits.
inline constexpr uint16_t kCcbRejected = 0x8000;
inline constexpr uint16_t kCcbError = 0x2000;
inline constexpr uint16_t kCcbDecided = 0x0010;
inline constexpr uint16_t kCcbFeatures = 0x0008;
inline constexpr uint16_t kCcbImage = 0x0004;
inline constexpr uint16_t kCcbCompared = 0x0002;
inline constexpr uint16_t kCcbPreClassified = 0x0001;
inline constexpr uint16_t kCcbNotClassified = 0x0100;
inline constexpr uint16_t kCcbLastOfField = 0x1000;
inline constexpr uint16_t kCcbLastOfCall = 0x0800;
inline constexpr uint16_t kCcbExtraPosition = 0x0200;
// CCB position flags (+6; +7 is its high byte, so +7 bit n is +6 bit n + 8)
// that segmentation sets: bit 9 the box comes from a given cell or a black
// frame; bit 10 the box is the nominal cell (read as "field rejected as a
// whole" and "excluded" by the later stages); bits 12-15 ink reaches or
// strokes cross the top, bottom, left, right of the cell or frame; bit 4 the
// box is a piece of a touching-character separation.
inline constexpr uint16_t kPosBlank = 0x0001;
inline constexpr uint16_t kPosTouchPiece = 0x0010;
inline constexpr uint16_t kPosGivenCell = 0x0200;
inline constexpr uint16_t kPosNominal = 0x0400;
inline constexpr uint16_t kPosTop = 0x1000;
inline constexpr uint16_t kPosBottom = 0x2000;
inline constexpr uint16_t kPosLeft = 0x4000;
inline constexpr uint16_t kPosRight = 0x8000;
inline constexpr uint16_t kPosSides = 0xF000;
// CCB second flags (+2) bits 4-7: the cut marks of segmentation. Bit 4 cut
// on the right side, bit 5 on the left side, bit 6 the box touches its cell
// border or is a later piece of a wider group, bit 7 the group continues past
// this piece, or the box lies above the text rows.
inline constexpr uint16_t kCutRight = 0x0010;
inline constexpr uint16_t kCutLeft = 0x0020;
inline constexpr uint16_t kCutBorder = 0x0040;
inline constexpr uint16_t kCutContinues = 0x0080;
inline constexpr uint16_t kCutMarks = 0x00F0;
// CCB mode bits.
inline constexpr uint16_t kModeDictionary = 0x0100;
inline constexpr uint16_t kModeRestricted = 0x2000;
}  // namespace glyphcore

// ---------------------------------------------------------------------------
// FLDRSLT: the field result in the caller's buffer.
// ---------------------------------------------------------------------------
struct FLDRSLT_HDR {  // normal and all-reject forms
  uint32_t total_bytes;  // header included
  uint32_t records;
};
struct FLDRSLT_REC {  // 52 bytes per output character
  uint8_t flags;         // bit 0 blank, bit 1 no code
  uint8_t continued;     // bit 7 continues the previous record
  uint16_t zero;
  uint16_t left, top, right, bottom;  // inclusive; 0 when unknown
  CCB_CODE cand[10];
};
static_assert(sizeof(FLDRSLT_REC) == 52);
struct FLDRSLT_COMPACT {  // compact form (FLDFMT out_code 0)
  uint16_t status;       // 0x1000 any character rejected, else 0x0800
  uint16_t data_bytes;
  uint16_t entries;
  uint16_t rejected;
  uint16_t zero8;
  uint16_t mark_code;
  uint16_t warnings;
  uint16_t zero14;
  const void* data;
};

// RCGHDR: the optional edit header of field_rcg_cntl.
struct RCGHDR {
  uint16_t output_option;
  uint8_t check_mask;
  uint8_t spare3;
  const void* edit_params;
  void* editor_work;
  uint32_t status;
  uint32_t total_bytes;
  uint16_t total_positions;
  uint16_t total_outputs;
  uint16_t total_rejected;
  uint16_t fields_rejected;
};

// ---------------------------------------------------------------------------
// Character-code table (928 stored bytes, laid out in dicfile.h): the B1
// member, else the built-in table.
// ---------------------------------------------------------------------------
namespace glyphcore {
// The printed-ANK font selector of a cutting-flags word (bits 4-2: 0, 4,
// 0x10, 0x1C). Bit 3, which the page API also sets for katakana fields, is
// ignored unless all three bits are set, so that katakana fields of fonts B
// and M keep their selector.
uint16_t printed_font_selector(uint16_t cut_flags);
// The character-code table of a context: its B1 member when present (and
// whole), else the built-in table.
const uint8_t* moji_code_table(const DIC_LIST* dic);
}  // namespace glyphcore

extern "C" {

// Builds the CCBs of one field at `first`: one per position (plus 2 extra
// positions on each side for printed ANK under the built-in cutter when
// `mode` is 0). Answers the number built (0 for a field record of more than
// 136 positions); `extra` receives the extra positions on each side (0 or 2)
// when given. The caller's area holds the count, plus 4 spare CCBs.
GLYPHCORE_API uint32_t setup_ccb(CCB* first, FLDFMT* field, DIC_LIST* dic, int mode,
                                 uint16_t* extra);
// The 256-byte code-to-kind table of an ANK kind (kind bit 0x20): the
// handwritten one with kind bit 0x80, else the printed one; null otherwise.
GLYPHCORE_API const uint8_t* moji_kind_table(uint32_t kind, const DIC_LIST* dic);
// The CCB mode bit 0x0100 (classify by dictionary features) or 0.
GLYPHCORE_API uint16_t ccb_dic_flag(uint32_t kind, uint32_t category, uint32_t cut_flags,
                                    const DIC_LIST* dic);
// The 48-byte class record of a handwritten-ANK category (A5 member), or
// null: the first record whose key is `category` and whose pass number is
// `selector`, or below 2 when the selector is 0.
GLYPHCORE_API const uint8_t* class_record_lookup(uint32_t category, const DIC_LIST* dic,
                                                 uint32_t selector);
// The class record of a handwritten-ANK CCB (its category and pass); null
// for other kinds.
GLYPHCORE_API const uint8_t* ccb_class_record(const CCB* ccb);
// 1 with the base kana and the mark (0xBE voiced, 0xBF semi-voiced) when the
// code is a voiced or semi-voiced kana, else 0.
GLYPHCORE_API int split_dakhan(uint8_t code, uint8_t* base, uint8_t* mark);
// Dots at 240 dpi on one axis ('X' or 'Y') of the descriptor's resolution.
GLYPHCORE_API uint16_t ccb_convert_dots(int axis, uint16_t dots, const IMGDESC* image);

}  // extern "C"
