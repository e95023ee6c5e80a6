// Stored formats of the recognition dictionaries: the 32-byte header of every
// member file this system makes, the member table, the install list
// LEXDICP1.ipl, the contents the library reads field by field (code table,
// class records) and the checks a member must pass before it is used.
//
// The library checks members when it opens them and when it installs them;
// the dictionary writer (dicwrite.h) writes and checks the same formats
// through these routines, so both sides agree on every byte.
//
// Index
//   member header   DicMemberHeader, dic_header_read, dic_header_write, dic_crc32
//   member table    DicMemberRow, dic_member_table, dic_find_member
//   member checks   dic_validate_member, dic_validate_payload, DicPayload, dic_validate_set
//   code table      kCodeTableSize .. kCodeOutputValues, dic_code_table
//   class records   DicClassRecord, dic_class_record_read, dic_class_record_write,
//                   dic_class_records_bytes
//   Bayes dictionary kDicHead*, kBayes*, dic_bayes_template_size
//   printed templates kPrinted*
//   pattern dictionaries kPattern*
//   K3 header       kK3*
//   bar codes       kBar*, kBarCodes
//   F4 directory    kF4*, DicExsParam, dic_exs_param_read, dic_exs_param_write
//   install list    InstallList, ipl_parse, ipl_find_value
//
// Member file (little-endian):
//   +0   u32   magic 0x43494451 (the bytes "QDIC")
//   +4   12    member name, NUL-padded (LEXDICxx.dic is exactly 12 bytes)
//   +16  u16   format version (1)
//   +18  u16   0
//   +20  u32   payload size: the file size minus 32
//   +24  u32   CRC-32 (IEEE, as zlib) of the payload
//   +28  u32   0
//   +32        payload: what the slot of the member points at
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes.h"

namespace glyphcore {

// Status codes of dictionary handling.
inline constexpr uint32_t kDicBadArgument = 0xE0002840;  // not a member; empty folder
inline constexpr uint32_t kDicLimit = 0xE0002841;        // a path or value beyond its limit; truncated
inline constexpr uint32_t kDicMalformed = 0xE0002845;    // malformed list or member
inline constexpr uint32_t kDicOpenTwice = 0xE0002846;

inline constexpr uint32_t kDicMagic = 0x43494451;
inline constexpr uint16_t kDicVersion = 1;
inline constexpr size_t kDicHeaderSize = 32;
inline constexpr size_t kDicNameField = 12;

struct DicMemberHeader {
  uint32_t magic = kDicMagic;
  char name[kDicNameField] = {};
  uint16_t version = kDicVersion;
  uint16_t reserved18 = 0;
  uint32_t payload_size = 0;
  uint32_t checksum = 0;
  uint32_t reserved28 = 0;
};

uint32_t dic_crc32(const uint8_t* data, size_t size);
// The header's stored bytes, field by field.
void dic_header_write(const DicMemberHeader& header, uint8_t (&out)[kDicHeaderSize]);
DicMemberHeader dic_header_read(const uint8_t (&in)[kDicHeaderSize]);

// What a member slot holds.
enum class DicSlotKind : uint8_t {
  None,        // the install list itself
  Mapped,      // a dictionary of ours, mapped with its header skipped
  PathOnly,    // LEXDICF5.dic: the slot keeps the file's path
  Dynamic,     // a restricted-vocabulary dictionary in its own format
};
// What a member's payload must look like to be used.
enum class DicContent : uint8_t {
  Any,          // any non-empty payload
  CodeTable,    // the 928-byte character-code table (B1)
  ClassTable,   // CMP_CODETBL rows ended by a terminator row (A4, AB, T2, K2, N2)
  ClassRecords, // class records (A5)
  BayesAnk,     // handwritten-ANK Bayes dictionary (A3, AA)
  BayesKanji,   // handwritten-kanji Bayes dictionary (K1)
  Printed,      // printed-ANK templates (T1)
  BayesParams,  // the Bayes parameter header (F3)
  BarCodes,     // the bar-code table (BR)
  ParamDirectory, // the free-pitch recogniser's parameter directory (F4)
  Patterns,     // printed-ANK pattern dictionaries (TB, TM)
  WordList,     // the free-pitch recogniser's word list (F2)
  RuleProgram,  // the handwritten-ANK rule program (A1)
  LeafTable,    // the rule program's leaf rows (A2)
  DpModels,     // the contour models of the DP matcher (A6)
  KanjiParams,  // the kanji parameter header with the restricted recogniser's values (K3)
};

struct DicMemberRow {
  const char* name;
  int slot;  // index of the member in the context's slot list, -1 for none
  DicSlotKind kind;
  DicContent content;
};
inline constexpr int kDicSlots = 33;  // members with a slot: 26 of ours and DYNAMIC0..6
// The rows of the member table: the install list first, then every member
// in slot order (row i + 1 has slot i).
const std::vector<DicMemberRow>& dic_member_table();
// Exact, case-sensitive search; null when the name is not a member.
const DicMemberRow* dic_find_member(std::string_view name);

// Checks a whole member file as read or mapped: header fields, the member
// name it claims, the real size against the stored payload size, the
// checksum and the payload's own form. 0, kDicLimit (truncated: shorter than
// the header, or than the payload it announces) or kDicMalformed.
uint32_t dic_validate_member(const DicMemberRow& row, const uint8_t* bytes, size_t size);
// The payload's own form alone (no header): for the content forms below,
// every offset and size the classifiers follow without looking (the Bayes
// header's dimensions, projection table and template area; the end of the
// printed templates; the K3 header's size).
uint32_t dic_validate_payload(DicContent content, const uint8_t* payload, size_t size);

// The payloads of a set's members as they will be used together, by slot
// (DicMemberRow::slot); an empty entry is an absent member.
struct DicPayload {
  const uint8_t* data = nullptr;
  size_t size = 0;
};
// The checks that need two members, run when a context opens (and by the
// dictionary writer's set check), after each member passed its own: every
// class row that can be compared (neither excluded nor "never a candidate")
// has its whole template inside its dictionary: A4 rows in A3 and AB rows in
// AA with the largest k of the A5 records, K2 rows in K1 with K3's k, F2
// entries in F1 with F3's k, T2 rows
// in T1 (starting on a block, so that their end bit is inside it). 0 or kDicMalformed, with the member whose rows
// fail in `finding` ("LEXDICA4.dic row 3: template outside LEXDICA3.dic").
uint32_t dic_validate_set(std::span<const DicPayload> slots, std::string* finding = nullptr);

// ---------------------------------------------------------------------------
// Rule program (A1): big-endian 16-bit words; word 0 the start word index,
// the words before it the head, whose first 0x800 bytes are the entry table
// of indirect calls (every slot an indirect call can name). Checks: an even
// size, the start word's instruction inside the member, and the entry table
// inside the head.
// Leaf table (A2): rows of 8 one-byte codes; whole rows only.
// ---------------------------------------------------------------------------
inline constexpr size_t kRuleEntryTableBytes = 0x800;
inline constexpr size_t kLeafRow = 8;

// ---------------------------------------------------------------------------
// DP contour models (A6), little-endian; every offset counts from the start
// of the payload:
//   +0   32 bytes  the model set: bit (code & 15) of u16 word code / 16 names
//                  a code with models; bytes +4 .. +7 hold instead the u32
//                  number of models
//   +32  8 bytes per model, the index: +0 s16 offset of the part list, +2 u8
//        marked-contour count (the pieces of ink; 0 not known), +3 u8
//        unmarked-contour count, +4 u8 code, +5 u8 flags, +6, +7 u8 centre
//        (x, y)
// A part list: +0 s16 offset of its first part record, +2 u8 part count
// (1 .. 16). A part record (8 bytes): +0 s16 offset of its direction angles
// (f32 radians), +2 u8 their number (1 .. 47), +3 u8 flags, +4 u8 the
// direction from the model's centre to the part (256ths of a turn), +5
// u8 step to the next record in records, +6, +7 u8 the part's position.
// Checks: the model count, every model's code in the set (and outside 32 ..
// 63), every index entry, part list, part record and angle list inside the
// payload with no negative offset, and the counts within their limits.
// ---------------------------------------------------------------------------
inline constexpr size_t kDpModelIndex = 32;
inline constexpr size_t kDpModelEntry = 8;
inline constexpr size_t kDpPartRecord = 8;
inline constexpr uint32_t kDpMaxParts = 16;
inline constexpr uint32_t kDpMaxModelAngles = 47;

// ---------------------------------------------------------------------------
// Character-code table (B1 member, 928 bytes; the built-in table has the
// same form):
//   +0   u8       one-byte reject code
//   +1   u8       undecodable bar-code character
//   +2   u16      two-byte reject code
//   +4   u16      two-byte filler
//   +6   3 × u8   replacement codes of the restriction rule (0: none)
//   +9   2 × u8   printed font B mode (big-endian; 1)
//   +13  u8, u8   mark character as read and as written
//   +15  u8       code of the one-stroke rule (0: off)
//   +32  256 × u8 handwritten kind bits of each one-byte code
//   +288 256 × u8 printed kind bits
//   +544 192 × u16 output values of the codes 0x40 .. 0xFF
// ---------------------------------------------------------------------------
inline constexpr size_t kCodeTableSize = 928;
inline constexpr size_t kCodeRejectByte = 0;
inline constexpr size_t kCodeBarReject = 1;
inline constexpr size_t kCodeRejectWide = 2;
inline constexpr size_t kCodeUnusedWide = 4;
inline constexpr size_t kCodeHandKinds = 32;
inline constexpr size_t kCodePrintKinds = 288;
inline constexpr size_t kCodeOutputValues = 544;
// Kind bits of one-byte codes.
inline constexpr uint8_t kKindSpecial = 0x01;
inline constexpr uint8_t kKindSymbol = 0x02;
inline constexpr uint8_t kKindDigit = 0x04;
inline constexpr uint8_t kKindLetter = 0x08;
inline constexpr uint8_t kKindKatakana = 0x10;

// The code table with the library's fixed head (reject codes "?" and "!",
// the wide reject pair, font B mode 1, mark "X" both ways) and output values
// (each code itself), and the given kind bits. The built-in table is this
// with the library's default kinds; a B1 member is this with a set's kinds.
constexpr std::array<uint8_t, kCodeTableSize> dic_code_table(const std::array<uint8_t, 256>& hand,
                                                             const std::array<uint8_t, 256>& print) {
  std::array<uint8_t, kCodeTableSize> t{};
  t[kCodeRejectByte] = 0x6F;
  t[kCodeBarReject] = 0x5A;
  plat::put_le16(&t[kCodeRejectWide], 0xA1A9);
  plat::put_le16(&t[kCodeUnusedWide], 0xA1AA);
  t[9] = 0x00;
  t[10] = 0x01;
  t[13] = 0xE7;
  t[14] = 0xE7;
  t[15] = 0x00;
  for (size_t c = 0; c < 256; ++c) {
    t[kCodeHandKinds + c] = hand[c];
    t[kCodePrintKinds + c] = print[c];
  }
  for (size_t c = 0x40; c < 0x100; ++c)
    plat::put_le16(&t[kCodeOutputValues + 2 * (c - 0x40)], static_cast<uint16_t>(c));
  return t;
}

// ---------------------------------------------------------------------------
// Class records (A5, AC members; 3840 bytes):
//   +0    u16  flags: 0x0001 records valid, 0x0002 ANK after-processing,
//              0x0004 reject test only,
//              0x0008 rule runs skip their own reject test, 0x0010 no DP step
//   +2    u16  number of class records
//   +4    u16  number of DP parameter rows
//   +16   48 bytes each: class records, up to +2320
//   +2320 16 bytes each: DP parameter rows, up to +2816
//   +2816 1024 bytes: string area of the string check
// A class record:
//   +0 u16 key (category mask), +2 u16 flags (0x0001 classify by dictionary
//   features, 0x0040 normalised image, 0x0100 position check, others decision
//   steps), +4 u16 rule engine, +6 u16 promotion limit, +8 u16 number of
//   strings, +10 u16 first string offset, +12 u16 pre-classification count,
//   +14 u16 word handed to the CCB, +16 u16 pass number, +18 u16 k, +20 u16 N1,
//   +22 u16 N2, +24 f32 s, +28 f32 t, +32 f32 reject threshold, +36 f32 reject
//   margin, +40 8 bytes not read.
// ---------------------------------------------------------------------------
inline constexpr size_t kClassRecordsFlags = 0;
inline constexpr size_t kClassRecordsCount = 2;
inline constexpr size_t kClassRecordsDpRows = 4;
inline constexpr size_t kClassRecordsBase = 16;
inline constexpr size_t kClassRecord = 48;
inline constexpr size_t kClassRecordsEnd = 2320;
inline constexpr size_t kDpRow = 16;
inline constexpr size_t kDpRowsEnd = 2816;
inline constexpr size_t kClassStringArea = 1024;
inline constexpr size_t kClassRecordsSize = kDpRowsEnd + kClassStringArea;
inline constexpr uint16_t kClassRecordsValid = 0x0001;

struct DicClassRecord {
  uint16_t key = 0;
  uint16_t flags = 0;
  uint16_t engine = 0;
  uint16_t promotion = 0;
  uint16_t strings = 0;
  uint16_t first_string = 0;
  uint16_t pre_count = 0;
  uint16_t word14 = 0;
  uint16_t pass = 0;
  uint16_t k = 0;
  uint16_t n1 = 0;
  uint16_t n2 = 0;
  float s = 0.0f;
  float t = 0.0f;
  float threshold = 0.0f;
  float margin = 0.0f;
};
// One record from or into its 48 stored bytes (the caller has checked them).
DicClassRecord dic_class_record_read(const uint8_t* in48);
void dic_class_record_write(const DicClassRecord& record, uint8_t* out48);
// The whole member: the head (the given flags with 0x0001, the count), the
// records that fit before +2320, and the empty DP rows and string area.
std::vector<uint8_t> dic_class_records_bytes(uint16_t flags, std::span<const DicClassRecord> records);

// ---------------------------------------------------------------------------
// Bayes dictionaries (A3, AA: handwritten ANK; K1: handwritten kanji):
//   +0   u8   template form: 'F' float or 'W' 16-bit eigenvectors
//   +16  u16  raw dimension handed to the extractor (176 ANK, 392 kanji)
//   +18  u16  feature dimension d (at most 90 ANK, 120 kanji)
//   +32  u32  offset of the extractor's projection table (d rows of raw
//             dimension f32, row by row; 4-byte aligned)
//   +36  u32  offset of the template area
//   +44  f32  scale of 16-bit eigenvectors (stored value = component × scale)
// A class row's template is at +36's area + the row's +12:
//   +0   u8   bit 0: simple form (mean only); +1 .. +7 0
//   +8        d f32 mean, d f32 eigenvalue slots (the first k used), then k
//             eigenvectors of d components, f32 ('F') or s16 ('W')
// ---------------------------------------------------------------------------
inline constexpr size_t kDicHeadForm = 0;
inline constexpr size_t kDicHeadWord16 = 16;
inline constexpr size_t kDicHeadDimension = 18;
inline constexpr size_t kDicHeadTable = 32;
inline constexpr size_t kDicHeadTemplates = 36;
inline constexpr size_t kDicHeadScale = 44;
inline constexpr size_t kDicHeadSize = 48;
inline constexpr uint8_t kBayesFloat = 'F';
inline constexpr uint8_t kBayesWord = 'W';
inline constexpr size_t kBayesHead = 8;
inline constexpr uint8_t kBayesSimple = 0x01;
// What the extractors take: raw dimension and largest output dimension.
inline constexpr uint16_t kBayesAnkRaw = 176;
inline constexpr uint16_t kBayesAnkMaxD = 90;
inline constexpr uint16_t kBayesKanjiRaw = 392;
inline constexpr uint16_t kBayesKanjiMaxD = 120;
// The bytes a comparison reads of a template: the head and the mean, and
// for the full form the eigenvalue slots and k eigenvectors.
constexpr uint64_t dic_bayes_template_size(uint8_t form, bool simple, uint64_t d, uint64_t k) {
  if (simple) return kBayesHead + 4 * d;
  return kBayesHead + 8 * d + k * d * (form == kBayesWord ? 2 : 4);
}

// ---------------------------------------------------------------------------
// Printed-ANK templates (T1; a class row's template at T1 + row +12): a
// 16-byte head, then 16-byte blocks of sixteen 7-bit values. Bit 7 of the
// bytes of a block's first u32 carries its control bits: bit 31 ends an
// alternative, bit 23 ends a group, bit 15 ends the template. The member is
// templates one after another, so it is a whole number of blocks and its
// last block ends a template; each template starts on a block.
// ---------------------------------------------------------------------------
inline constexpr size_t kPrintedHead = 16;
inline constexpr size_t kPrintedBlock = 16;
inline constexpr uint32_t kPrintedEndAlternative = 0x80000000u;
inline constexpr uint32_t kPrintedEndGroup = 0x00800000u;
inline constexpr uint32_t kPrintedEndTemplate = 0x00008000u;
// Feature blocks of the printed features (224 bytes).
inline constexpr size_t kPrintedFeatureBlocks = 14;

// ---------------------------------------------------------------------------
// Printed-ANK pattern dictionaries (TB, TM): blocks of 256 bytes; block 0 is
// the header, pattern i is block i + 1.
// Header:
//   +16  u16  pattern-set class word
//   +18  u16  number of patterns (0 means 120), at most 256
//   +20  4×u8 character height, width, minimum height, minimum width in
//             pixels of the field (0: the values at +28 apply)
//   +24  u8   wide-block limit in pixels (0: three quarters of the width)
//   +25  u8   base distance threshold
//   +26  u16  block size (256)
//   +28  4×u8 character height, width, minimum height, minimum width in
//             1/240 inch
//   +32  16 × 8 bytes: pattern sets; bytes 3-7 of a set are the header
//             offsets of its pattern lists for the categories 0x10, 0x08,
//             0x04, 0x02, 0x01 (0: none). A list lies in +160 .. +239:
//             (count, first pattern) byte pairs ended by a zero count.
//   +240 u16  x resolution, +242 u16 y resolution the patterns are made for
// Pattern record:
//   +1   u8   character code          +2  u8  number within its code
//   +32  32 bytes: row list, byte indices (row × 2, rows 0-25), ended by 0xFF
//   +64  u16 × 26 template rows (bit 15 the left column)
//   +128 u16 × 26 first mask (mismatches count twice)
//   +192 u16 × 26 second mask (mismatches count once)
//   +116, +121, +180, +185: up to four confusable codes (0: none), each
//        with its partner byte two places after it (32: the pair check
//        applies). They sit in rows 26-29 of the template and the first
//        mask, which no row list reaches.
// ---------------------------------------------------------------------------
inline constexpr size_t kPatternBlock = 256;
inline constexpr size_t kPatternClassWord = 16;
inline constexpr size_t kPatternCount = 18;
inline constexpr size_t kPatternPixelSizes = 20;
inline constexpr size_t kPatternWideLimit = 24;
inline constexpr size_t kPatternThreshold = 25;
inline constexpr size_t kPatternBlockSize = 26;
inline constexpr size_t kPatternSizes240 = 28;
inline constexpr size_t kPatternSets = 32;
inline constexpr size_t kPatternSetSize = 8;
inline constexpr size_t kPatternSetLimit = 16;
inline constexpr size_t kPatternListArea = 160;
inline constexpr size_t kPatternListEnd = 240;
inline constexpr size_t kPatternXResolution = 240;
inline constexpr size_t kPatternYResolution = 242;
inline constexpr uint16_t kPatternDefaultCount = 120;
inline constexpr size_t kPatternMaxCount = 256;
// The categories of a set's lists, in the order of bytes 3-7.
inline constexpr uint8_t kPatternListCategories[5] = {0x10, 0x08, 0x04, 0x02, 0x01};
inline constexpr size_t kPatternCode = 1;
inline constexpr size_t kPatternSecond = 2;
inline constexpr size_t kPatternRowList = 32;
inline constexpr size_t kPatternRowListSize = 32;
inline constexpr uint8_t kPatternRowEnd = 0xFF;
inline constexpr size_t kPatternTemplate = 64;
inline constexpr size_t kPatternMask1 = 128;
inline constexpr size_t kPatternMask2 = 192;
inline constexpr size_t kPatternRows = 26;
inline constexpr size_t kPatternConfusable[4] = {116, 121, 180, 185};
inline constexpr size_t kPatternPartnerStep = 2;
inline constexpr uint8_t kPatternPartner = 32;
// The number of patterns a header gives (0 counts as 120).
constexpr size_t pattern_count(const uint8_t* header) {
  const uint16_t n = plat::get_le16(header + kPatternCount);
  return n == 0 ? kPatternDefaultCount : n;
}

// ---------------------------------------------------------------------------
// K3: the handwritten-kanji parameters (kind 0x90), in the layout that the
// free recogniser's dictionary holder shares:
//   +0 u16 k, +2 u16 N1, +4 u16 N2, +6 u16 pre-classification count,
//   +16 f32 s, +20 f32 t; the rest (to kK3Size) is zero until the
//   recognisers that read it place their values there.
// K3 also holds the restricted recogniser's values, read by value in order:
//   +24 u16 address base stage: maximum mean rank, +26 its penalty rank,
//   +28 u16 count margin of the address pruning,
//   +30 u16 address block stage: maximum mean rank, +32 its penalty rank,
//   +34 u16 candidates per box (at most 20), +36 u16 kana penalty rank,
//   +38 u16 readings kept (at most 100), +40 u16 kanji penalty rank,
//   +42 u16 acceptance limit of the name recogniser,
//   +44 f32 base stage maximum mean distance, +48 its unmatched distance,
//   +52 f32 block stage maximum mean distance, +56 its unmatched distance.
// And the free-pitch reader's two distances, in the kanji comparison's
// units:
//   +96 f32 T, the distance of a typical right reading: a character read
//           at distance 0 (an expected code) counts as 0.99 T in the
//           address road's scores;
//   +100 f32 P, what a character counts in the name road's scores when
//           comparing it with its own first candidate finds no class.
// ---------------------------------------------------------------------------
inline constexpr size_t kK3K = 0;
inline constexpr size_t kK3N1 = 2;
inline constexpr size_t kK3N2 = 4;
inline constexpr size_t kK3PreCount = 6;
inline constexpr size_t kK3S = 16;
inline constexpr size_t kK3T = 20;
inline constexpr size_t kK3Head = 24;   // what the classifier reads
inline constexpr size_t kK3Restricted = 24;     // the restricted recogniser's values
inline constexpr size_t kK3BaseRank = 24;
inline constexpr size_t kK3BasePenalty = 26;
inline constexpr size_t kK3PruneMargin = 28;
inline constexpr size_t kK3BlockRank = 30;
inline constexpr size_t kK3BlockPenalty = 32;
inline constexpr size_t kK3Candidates = 34;
inline constexpr size_t kK3KanaPenalty = 36;
inline constexpr size_t kK3Readings = 38;
inline constexpr size_t kK3KanjiPenalty = 40;
inline constexpr size_t kK3Acceptance = 42;
inline constexpr size_t kK3BaseDistance = 44;
inline constexpr size_t kK3BaseUnmatched = 48;
inline constexpr size_t kK3BlockDistance = 52;
inline constexpr size_t kK3BlockUnmatched = 56;
inline constexpr size_t kK3RestrictedEnd = 60;
static_assert(kK3BlockUnmatched + 4 == kK3RestrictedEnd);
inline constexpr size_t kK3FreeT = 96;          // the free-pitch reader's T
inline constexpr size_t kK3FreeP = 100;         // and its P
inline constexpr size_t kK3FreeEnd = 104;       // what a K3 member must reach
inline constexpr size_t kK3Size = 128;  // what the writer writes

// ---------------------------------------------------------------------------
// Word list (F2): rows of kWordRow bytes, ended by a row whose first u32 is
// 0, at most kWordListMostRows rows before it:
//   +0   u16  word id (1 .. 48: the prefectures, kind 0, without a parent)
//   +12  u32  offset of the word's template in F1's template area
//   +32  f32  the word's bias
//   +36  u16  kind (0 prefecture .. 5)
//   +38  u16  parent: the id of the word it lies in (0 for a prefecture)
//   +44  u16  the word's characters, double-byte Shift-JIS codes, ended by a
//             0 or by the row's end (at most kWordRowMostChars)
// ---------------------------------------------------------------------------
inline constexpr size_t kWordRow = 64;
inline constexpr size_t kWordRowId = 0;
inline constexpr size_t kWordRowTemplate = 12;
inline constexpr size_t kWordRowBias = 32;
inline constexpr size_t kWordRowKind = 36;
inline constexpr size_t kWordRowParent = 38;
inline constexpr size_t kWordRowChars = 44;
inline constexpr size_t kWordRowMostChars = (kWordRow - kWordRowChars) / 2;
inline constexpr size_t kWordListMostRows = 4001;

// ---------------------------------------------------------------------------
// Bar-code table (BR):
//   +0    128 × u8  the code of each 7-element narrow/wide pattern of a
//                   character (first element in bit 6, wide = 1), 0 for none
//   +262  u16       symbol type (32: NW-7, the one decoded)
//   +264  u16       flags: bit 0 the start and stop characters are data
//   +266  20 × u8   category bytes of the codes of kBarCodes, in its order:
//                   the start/stop letters, the digits, the six symbols
// ---------------------------------------------------------------------------
inline constexpr size_t kBarPatterns = 0;
inline constexpr size_t kBarPatternCount = 128;
inline constexpr size_t kBarType = 262;
inline constexpr size_t kBarFlags = 264;
inline constexpr size_t kBarCategories = 266;
inline constexpr size_t kBarSize = 286;
inline constexpr uint16_t kBarTypeNw7 = 32;
// A B C D, 0 .. 9, - $ : / . + (one-byte codes).
inline constexpr uint8_t kBarCodes[20] = {0xC1, 0xC2, 0xC3, 0xC4, 0xF0, 0xF1, 0xF2,
                                          0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9,
                                          0x60, 0x5B, 0x7A, 0x61, 0x4B, 0x4E};

// ---------------------------------------------------------------------------
// F4: the free-pitch recogniser's parameter directory. The slot holds the
// directory: 16 records of 16 bytes,
//   +0  u8   key (1 line extraction, 2 segmentation, 3 key-character search,
//            4 word recognition; 0 an unused record)
//   +8  u32  offset of the entry from the directory start
// and the entries after it:
//   key 1  64 bytes: the line-extraction parameters (DicExsParam)
//   key 2  four segmentation parameter sets of 548 bytes
//   key 3  500 u16: word 0 the count n of key classes (at most 398), words
//          1 .. n the codes, 99 parameter words from word 401
//   key 4  16 bytes: u32 0, then i32 Dmax1 at +4, Mmin at +8, Dmax2 at +12
// A member is used only when keys 1 to 4 are all present with their entries
// whole inside it, so a stage never meets a missing or short entry.
// ---------------------------------------------------------------------------
inline constexpr size_t kF4Records = 16;
inline constexpr size_t kF4RecordSize = 16;
inline constexpr size_t kF4DirectorySize = kF4Records * kF4RecordSize;
inline constexpr size_t kF4KeyAt = 0;
inline constexpr size_t kF4OffsetAt = 8;
inline constexpr uint8_t kF4KeyLines = 1;
inline constexpr uint8_t kF4KeySegmentation = 2;
inline constexpr uint8_t kF4KeyKeySearch = 3;
inline constexpr uint8_t kF4KeyWords = 4;
inline constexpr size_t kF4LinesSize = 64;
inline constexpr size_t kF4SegSetSize = 548;
inline constexpr size_t kF4SegSize = 4 * kF4SegSetSize;
inline constexpr size_t kF4KeyClassLimit = 398;
inline constexpr size_t kF4KeyParamsAt = 401;  // in 16-bit words
inline constexpr size_t kF4KeySize = 500 * 2;
inline constexpr size_t kF4WordsSize = 16;
inline constexpr size_t kF4WordsDmax1 = 4;
inline constexpr size_t kF4WordsMmin = 8;
inline constexpr size_t kF4WordsDmax2 = 12;
// The stored size of the entry of a key (0 for another key).
constexpr size_t dic_f4_entry_size(uint8_t key) {
  return key == kF4KeyLines          ? kF4LinesSize
         : key == kF4KeySegmentation ? kF4SegSize
         : key == kF4KeyKeySearch    ? kF4KeySize
         : key == kF4KeyWords        ? kF4WordsSize
                                     : 0;
}

// Entry 1, the line-extraction parameters, in its 64 stored bytes:
//   +0 i16 noise width, +2 i16 noise height (at 240 dpi),
//   +4 f32 link overlap ratio, +8 f32 gap factor normal, +12 gap factor dense,
//   +16 f32 band factor normal, +20 band factor dense,
//   +24 i32 dense minimum union height,
//   +28 f32 near factor, +32 maximum line height ratio, +36 maximum union
//   height ratio, +40 cell ratio, +44 upper sample ratio, +48 lower sample
//   ratio, +52 minimum line height ratio, +56 row tolerance ratio,
//   +60 i16 reserved, +62 i16 minimum line height (1/200 inch).
struct DicExsParam {
  int16_t noise_width = 0;
  int16_t noise_height = 0;
  float link_overlap = 0.0f;
  float gap_normal = 0.0f;
  float gap_dense = 0.0f;
  float band_normal = 0.0f;
  float band_dense = 0.0f;
  int32_t dense_union_height = 0;
  float near_factor = 0.0f;
  float max_line_height = 0.0f;
  float max_union_height = 0.0f;
  float cell_ratio = 0.0f;
  float upper_sample = 0.0f;
  float lower_sample = 0.0f;
  float min_line_height_ratio = 0.0f;
  float row_tolerance = 0.0f;
  int16_t reserved = 0;
  int16_t min_line_height = 0;
  bool operator==(const DicExsParam&) const = default;
};
DicExsParam dic_exs_param_read(const uint8_t* in64);
void dic_exs_param_write(const DicExsParam& param, uint8_t* out64);

// ---------------------------------------------------------------------------
// Install list LEXDICP1.ipl
// ---------------------------------------------------------------------------
// A directive's state after parsing.
enum class IplState : uint8_t { Missing, Ok, Malformed };

struct IplMember {
  std::string name;
  std::string comment;
};
struct InstallList {
  IplState key_state = IplState::Missing;
  std::string key;
  IplState title_state = IplState::Missing;
  std::string title;
  IplState flag_state = IplState::Missing;
  long open_flag = 0;
  // Every "Member" line in file order; a line whose value is malformed
  // makes `members_ok` false.
  std::vector<IplMember> members;
  bool members_ok = true;
};

// Parses the text (lines ended by LF, a CR before it allowed; a last line
// without LF is never read). Never fails: every finding is in the result.
InstallList ipl_parse(const uint8_t* data, size_t size);

// The value of the first line that begins with the keyword in double quotes:
// 0 with `out` set, kDicMalformed when there is none or it has no value,
// kDicLimit when the value is longer than 258 bytes.
uint32_t ipl_find_value(const uint8_t* data, size_t size, std::string_view keyword,
                        std::string& out);

}  // namespace glyphcore
