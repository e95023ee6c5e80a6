// The address recogniser's working state and its steps (internal to
// `classread_core`). The whole state lives in the call's work area and is
// cleared at the start of each call; records that refer to each other hold
// indexes (slots by slot number, characters by record number in their list,
// candidates as {class-row index, distance}), so a hypothesis slot keeps
// its 5,120 bytes on 64 bits.
//
// Index
//   limits       kSlots, kLevels, kWindow, kSetSize, kChosen, kShared
//   codes        trace codes of the search, the stages and the output
//   parameters   AddressParams, address_params
//   slot         Slot, kSlotBytes
//   state        StageSets, AddressState
//   split        Split, split_field, kSplitKeys
//   digits       postal_digits
//   road         Road (the recogniser's steps over one state)
#pragma once
#include <cstddef>
#include <cstdint>

#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/handoff.h"
#include "outside/TITLEREAD/titleread.h"
#include "recog/CLASSREAD/address/wordlist.h"
#include "recog/CLASSREAD/core/core.h"

namespace classread::addr {

inline constexpr int kSlots = 512;   // slot 0 is the template
inline constexpr int kLevels = 5;
inline constexpr int kWindow = 30;   // positions of a word's candidate sets
inline constexpr int kSetSize = 8;   // candidates of one position
inline constexpr int kChosen = 32;   // chosen candidates per stage and level
inline constexpr int kShared = 64;   // records of a stage's shared sets
inline constexpr int kMaxReserved = 6;
inline constexpr int32_t kNone = -1;

// Hypothesis states.
inline constexpr int32_t kExpand = 1, kAllRead = 2, kUnitEnd = 3, kNoWords = 4, kLevel5 = 5, kLevel4 = 6,
                         kTakenBack = 7, kBlockStart = 10, kRestStart = 30;

// Split flags.
inline constexpr uint32_t kNoRoot = 1, kNoSkip = 2, kNoBlock = 4, kNoRest = 8, kNoBase = 16;

// ---------------------------------------------------------------------------
// Trace codes.
// ---------------------------------------------------------------------------
inline constexpr uint32_t kWorkTooSmall = 0xE2012001, kPoolFull = 0xE2012002;
inline constexpr uint32_t kSplitFailed = 0xA2012801;
inline constexpr uint32_t kPostalFilled = 0x62012803, kPostalNotFilled = 0x62012804;
inline constexpr uint32_t kListArgument = 0xA2222022, kListFull = 0xA2222023, kListBad = 0xA2222024;
inline constexpr uint32_t kOddWord = 0xA2232024, kWindowRange = 0xA2232026, kMatchPoolFull = 0xE2232002;
inline constexpr uint32_t kBlockNone = 0x62410011;
inline constexpr uint32_t kPatternArgument = 0xA2412022, kPatternFull = 0xA2412023, kPatternBad = 0xA2412024;
inline constexpr uint32_t kBlockTooMany = 0xA2412025;
inline constexpr uint32_t kBlockOdd = 0xA2432024, kBlockWindow = 0xA2432025, kBlockScore = 0xA2432026;
inline constexpr uint32_t kBlockPoolFull = 0xE2432002;
inline constexpr uint32_t kNoAnalyser = 0xA2612802, kRestNone = 0x62612011, kRestTooMany = 0xA2612025;
inline constexpr uint32_t kRestWindow = 0xA2632025, kRestNoCandidate = 0xA2632031, kRestLength = 0xA2632024;
inline constexpr uint32_t kAnalyseFailed = 0xA2640000, kFreeFailed = 0xA2650000;
inline constexpr uint32_t kRestPoolFull = 0xE2632002;
inline constexpr uint32_t kMarkRefused = 0xA2022041, kNothingWritten = 0x62022011, kWritten = 0x62022012;

// The unit word 支 of 支庁 is never written as a decided code.
inline constexpr uint16_t kShiCode = 0xBBD9;

// ---------------------------------------------------------------------------
// The restricted-recognition parameters of the parameter area (little-endian,
// from byte 24): the base stage's and the block stage's.
// ---------------------------------------------------------------------------
struct AddressParams {
  uint16_t max_rank = 0, penalty = 0, margin = 0;
  uint16_t block_max_rank = 0, block_penalty = 0;
  float max_distance = 0, unmatched = 0;
  float block_max_distance = 0, block_unmatched = 0;
};
AddressParams address_params(const uint8_t* area);

// ---------------------------------------------------------------------------
// One hypothesis.
// ---------------------------------------------------------------------------
struct SlotBody {
  int32_t prev, next;                 // list links (slot numbers)
  int32_t position;                   // next record to read
  int32_t restart;                    // before a pending sub-area word, else kNone
  int32_t range_start, range_end;     // what the current stage may read
  int32_t state;
  int32_t level;                      // 1 .. 5 (base stage)
  int32_t word[kLevels];              // 1-based word numbers; -1 unit-only; 0 sub-area
  uint32_t unit[kLevels];             // low half: the unit code offered in front
  uint8_t over_length[kLevels];
  uint8_t reserved_count;
  int32_t reserved[kMaxReserved];
  uint8_t cand_count[kWindow];
  CCB_CAND cand[kWindow][kSetSize];
  int32_t rest_count;
  float rest_mean;
  int32_t block_count;
  float block_mean;
  int32_t total_count;
  float total_mean;
  int32_t sub_count;
  float sub_mean;
  int32_t first_run_start, first_run_end;
  int32_t range[3][2];                // base, block number, rest: start and end (kNone when absent)
  int32_t base_count;
  int32_t level_count[kLevels];
  float base_mean;
  float level_mean[kLevels];
  CCB_CAND chosen_rest[kChosen];
  CCB_CAND chosen_block[kChosen];
  CCB_CAND chosen_base[kLevels][kChosen];
};
inline constexpr size_t kSlotBytes = 5120;
struct Slot : SlotBody {
  uint8_t spare[kSlotBytes - sizeof(SlotBody)];
};
static_assert(sizeof(Slot) == kSlotBytes, "a hypothesis slot keeps its 5,120 bytes");

// ---------------------------------------------------------------------------
// A stage's candidates, computed once per record for every hypothesis.
// ---------------------------------------------------------------------------
struct StageSets {
  int32_t first;                      // the stage's first record
  int32_t count;                      // records taken
  int32_t record[kShared];            // their record numbers
  uint8_t cand_count[kShared];
  CCB_CAND cand[kShared][kSetSize];
};

struct AddressState {
  uint16_t code_list[kWordEntries];
  alignas(8) WordList words;          // also the rest stage's lattice
  uint8_t used[kSlots];
  Slot slots[kSlots];
  uint8_t prefectures[47][40];
  int64_t sections[19];
  int32_t count;                      // live hypotheses
  int32_t first;                      // newest, kNone when empty
  StageSets block_sets, rest_sets;
  // Scratch of one step.
  int32_t window_record[kWindow];
  char postal[9];
  uint32_t path[kQuaysidePathWords];
  uint16_t address[kQuaysideAddressCodes];
  char zips[kQuaysideZipText];
};
static_assert(sizeof(AddressState) <= kHKanjiWorkSize, "the state fits the work area the caller passes");
static_assert(sizeof(HKANJI_LATNODE) * kChosen * kSetSize <= sizeof(WordList), "the lattice fits the word list");

// ---------------------------------------------------------------------------
// The category split.
// ---------------------------------------------------------------------------
struct Split {
  uint32_t key = 0;
  uint32_t flags = 0;
  int32_t first = kNone, end = kNone;        // s and e
  int32_t range[3][2] = {{kNone, kNone}, {kNone, kNone}, {kNone, kNone}};
};
// The main list's split; false when it fits no case. Sets flag 1 in place
// of flag 2 when no usable box of the list is a prefecture box.
bool split_field(const HKANJI_LIST& list, const RegPara& para, Split& out);

// ---------------------------------------------------------------------------
// The postal digits of the postal list: at most seven characters, a hyphen
// after the third digit dropped once; empty when a box with a feature has
// no candidate. `a4` is the class table the postal boxes were compared with.
// ---------------------------------------------------------------------------
void postal_digits(const HKANJI_LIST& list, const CMP_CODETBL* a4, uint32_t a4_count, char (&out)[9]);

// ---------------------------------------------------------------------------
// The road.
// ---------------------------------------------------------------------------
class Road {
 public:
  Road(const Call& call, const DicImage& dic, const QuaysideBinding& quayside, AddressState& s);
  int32_t run();
  // Slot 0 from the split.
  void set_template();

  // Steps, reachable from the tests.
  int32_t add(const SlotBody& from, uint32_t pool_code);  // new slot at the head, or kNone
  void remove(int32_t slot);
  void empty();
  int32_t start_hypotheses(uint32_t flags);               // 0, or -1 on a full pool
  int32_t base_cycle();
  int32_t expand(int32_t h);
  int32_t match_words(int32_t h, int n);
  int32_t match_patterns(int32_t h, int n);
  int32_t block_stage(uint32_t flags);
  int32_t rest_stage(uint32_t flags);
  int32_t run_analyser(int32_t h, int index, int k, KATAGAKI_ANALYSE analyse_fn, KATAGAKI_FREELIST free_fn);
  int32_t postal_road();
  int32_t output();
  void score(int32_t h);
  void equal_count_rule();
  void margin_rule();
  void block_rule();
  void final_rules();
  // Word scoring over the hypothesis's sets: rank sum and mean distance.
  struct WordScore {
    int rank_sum = 0;
    float mean = 0;
    float distance[kWindow] = {};
    int matched[kWindow] = {};      // candidate index, or -1
  };
  bool score_word(const SlotBody& h, const uint16_t* word, int n, bool pattern, int penalty, float unmatched,
                  WordScore& out) const;

  AddressState& state() { return s_; }
  const AddressParams& params() const { return p_; }
  Split& split() { return split_; }

 private:
  friend struct RoadAccess;
  const CMP_CODETBL* row(const CCB_CAND& c) const;
  uint16_t internal(const CCB_CAND& c) const;
  uint16_t sjis(const CCB_CAND& c) const;
  bool usable(int32_t i) const;
  bool overmark(int32_t i) const;
  HKANJI_CHAR& rec(int32_t i) const { return list_.records[i]; }
  bool unit_group(int32_t i) const;
  bool reserved(const SlotBody& h, int32_t i) const;
  uint32_t compare(int32_t i, const uint16_t* codes, uint32_t count, uint32_t mask, CCB_CAND* out) const;
  CCB_CAND reclassify(int32_t i, const uint16_t* codes) const;
  bool pattern_match(uint16_t cand, uint16_t unit) const;
  int32_t make_child(int32_t parent, int entry, int n, const WordScore& ws, int step);
  int32_t take_back(int32_t h);
  void fill_stage_sets(StageSets& sets, int32_t r, int32_t t, int32_t u, int more, bool overmarks, uint32_t too_many,
                       bool& failed);
  bool postal_check(const SlotBody& h);
  int fail(uint32_t code, int result) const;

  const Call& call_;
  HKANJI_DYNAMIC_BLOCK& block_;
  AddressDic dic_;
  const QuaysideBinding& q_;
  AddressState& s_;
  HKANJI_LIST& list_;
  AddressParams p_;
  Split split_;
  uint32_t mask_a_ = 0, mask_b_ = 0;
  int32_t base_start_ = 0, base_end_ = 0;
  const CMP_CODETBL* k2_ = nullptr;
  uint32_t k2_count_ = 0;
};

}  // namespace classread::addr
