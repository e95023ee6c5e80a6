// Key characters of free-pitch addresses: the administrative suffixes
// 都 道 府 県 市 郡 区 町 村, found before any segmentation. The pieces of
// each line are grouped into blocks, wide blocks are split at projection
// minima, each block and each pair of neighbouring blocks is recognised
// against a restricted class list, the suffix candidates are scored, the
// prefecture suffix is settled from the address hierarchy, and up to 32 key
// sequences are returned.
//
// Index
//   records     HKANJI_KEY, loosehand::KeyHypo, KeyCand, KeyTable,
//               KeyInventory, KeyRequest, KeyBlock, KeySeq
//   entries     K_keymoji, K_keymoji_select
//   request     K_trnsparm, K_trnsparm_sel
//   blocks      K_integ, K_search, K_division, K_histav, K_histmin, K_decidediv
//   recognition K_mkrctbl, K_make1char, K_make2char, K_recog
//   decisions   K_decidekey, K_endcheck, K_keycheck, K_groupmatch,
//               K_ext2_4lv, K_selectgrp, K_extkey_sel (pure over the table)
//   codes       loosehand::kKey* trace codes
//
// Internal codes are JIS X 0208 with the high bit set on both bytes. Boxes
// are inclusive, in field (label-image) coordinates.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "recog/KanjiFP/common/freeknj.h"
#include "recog/KanjiFP/exs/exs.h"

// One key sequence: up to four parts in reading order.
struct HKANJI_KEYPART {
  uint16_t code;
  uint16_t line;   // 1-based in the line set
  int16_t x0, y0, x1, y1;
};
struct HKANJI_KEY {
  uint16_t parts;  // 1 to 4
  HKANJI_KEYPART part[4];
};
static_assert(sizeof(HKANJI_KEY) * freeknj::kMaxKeys <= freeknj::kKeysSize);

namespace loosehand {

inline constexpr uint32_t kKeyRequest = 0xEB100000;
inline constexpr uint32_t kKeyRange = 0xEB000000;
inline constexpr uint32_t kKeyIntegration = 0xEB200000;
inline constexpr uint32_t kKeySearch = 0xEB300000;
inline constexpr uint32_t kKeyNoSequence = 0xAB500000;

inline constexpr uint16_t kTo = 0xC5D4;   // 都
inline constexpr uint16_t kDo = 0xC6BB;   // 道
inline constexpr uint16_t kFu = 0xC9DC;   // 府
inline constexpr uint16_t kKen = 0xB8A9;  // 県
inline constexpr uint16_t kShi = 0xBBD4;  // 市
inline constexpr uint16_t kGun = 0xB7B4;  // 郡
inline constexpr uint16_t kKu = 0xB6E8;   // 区
inline constexpr uint16_t kMachi = 0xC4AE;  // 町
inline constexpr uint16_t kMura = 0xC2BC;   // 村

inline constexpr int kKeyKinds = 9;
inline constexpr int kKeyPositions = 16;
inline constexpr int kKeyCandidates = 10;
inline constexpr int kKeyTableSize = 2048;
inline constexpr int kKeyBlocksPerLine = 256;
inline constexpr int kKeyPiecesPerBlock = 32;
inline constexpr int kKeySequences = 64;
inline constexpr int kKeyResults = 32;
inline constexpr int kKeyLines = 8;
inline constexpr int kKeyImageCells = 131072;  // 511 × 255 pixels at most
inline constexpr int kKeyParams = 99;
inline constexpr int kKeyParamWord = 401;      // the first parameter word of the entry

// The level of a key code (1 prefecture, 2 city or district, 3 ward, 4 town
// or village), 0 for any other code.
int key_level(uint16_t code);

enum KeyStatus : uint16_t {
  kNoKey = 0,
  kAccepted = 1,
  kDoubtful = 2,
  kRejected = 3,
  kNotAlone = 4,
  kOverruled = 5,
};

// One hypothesis of a block: the block alone or joined with the next.
struct KeyHypo {
  uint16_t codes[kKeyCandidates];
  float distances[kKeyCandidates];
  uint16_t count;    // candidates found
  uint16_t key;      // the key found among them, 0 none
  uint16_t level;
  float confidence;
  uint16_t status;
  int32_t x0, y0, x1, y1;
};

// One block of the range, counted from the range's start.
struct KeyCand {
  uint16_t line;     // 1-based in the line set
  uint16_t last;     // 1 on the last block of its line
  uint16_t first;    // 1 on the first block of its line
  int32_t x0, y0, x1, y1;
  KeyHypo alone, pair;
};

struct KeyTable {
  std::vector<KeyCand> cands;  // at most kKeyTableSize
};

// The nine keys and the block positions where each was accepted.
struct KeyInventory {
  struct Entry {
    uint16_t level, code;
    int count;
    std::array<int16_t, kKeyPositions> positions;
  };
  std::array<Entry, kKeyKinds> keys;
  KeyInventory();
  Entry* find(uint16_t code);               // null for a code of no key
  const Entry& of(uint16_t code) const;     // an empty entry for a code of no key
  int accepted(uint16_t code) const { return of(code).count; }
  void add(uint16_t code, int position);
  void remove(uint16_t code, int position);
};

// The parameters of entry 3, each the stored value / 100.
struct KeyParams {
  std::array<double, kKeyParams> w{};
};

// A sequence: (key code, block position) parts in reading order.
struct KeySeq {
  int parts = 0;
  uint16_t code[4] = {};
  int position[4] = {};
};
using KeySeqs = std::vector<KeySeq>;

// The confidence of a hypothesis's key and its status (K_decidekey's first
// half): A, R and S are words 15, 16 and 17. Only codes of `keys`
// (0-terminated; null for the nine) count as keys.
void K_decidekey(KeyHypo& h, const KeyParams& p, const uint16_t* keys = nullptr);
// The conflict of a block with the previous block's pair: the lower
// confidence is overruled and leaves its key's list. `at` is the block's
// position; the first block of a line has no conflict.
void K_decidekey_conflict(KeyTable& t, KeyInventory& inv, int at);
// Whether the next line is read after the line that ends at block `end`.
bool K_endcheck(const KeyTable& t, const KeyInventory& inv, int end);
// The settled prefecture code (0 none). Mode 1 or 2; `group` the known
// prefecture key of mode 2, 0 none. May change the table and inventory (the
// mode-2 都 that becomes 郡, the rescued 市, 郡 and 区).
uint16_t K_keycheck(int mode, uint16_t group, KeyTable& t, KeyInventory& inv);
// The partial sequences below prefecture code `prefecture` with option O.
KeySeqs K_ext2_4lv(uint16_t prefecture, uint32_t option, const KeyInventory& inv);
// All sequences of the field, at most 64.
KeySeqs K_groupmatch(int mode, uint16_t prefecture, uint32_t option, const KeyInventory& inv);
// Whether a sequence survives the distance rules (words 19 and 20).
bool K_selectgrp(const KeySeq& s, const KeyTable& t, const KeyParams& p);
// Writes a sequence into a result record.
void K_write_key(const KeySeq& s, const KeyTable& t, HKANJI_KEY& out);
// The mark-group line's records: one per block from the second on whose
// hypothesis ends the line and carries a group code. At most 16.
int K_extkey_sel(const KeyTable& t, const uint16_t* group, HKANJI_KEY* out);

}  // namespace loosehand

extern "C" {
// Searches the stage's range (HKANJI_KEYPARAM) for key sequences and writes
// them into `keys` (32 records): their number (1 to 32), 0 when none was
// accepted (0xAB500000), -1 on error with its code recorded (0xEB100000 a
// bad request, 0xEB000000 a range of 0 or more than 8 lines, 0xEB200000
// integration, 0xEB300000 search or recognition), -1 without a code for a
// null dictionary body or context.
int32_t K_keymoji(HKANJI_STAGE* stage, HKANJI_KEY* keys);
// The same over one mark group's line with the group's six code words as
// the only keys (the first 0 ends them; one at least): at most 16 records.
int32_t K_keymoji_select(HKANJI_STAGE* stage, const uint16_t* group, HKANJI_KEY* keys);
}
