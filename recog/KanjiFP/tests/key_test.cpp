// Key characters of free-pitch addresses: the decisions over tables of
// accepted keys (settled prefecture, partial sequences, distance rules, end
// of line, conflicts, mark-group records), the request's refusals, and the
// whole search over lines drawn in the held-out handwriting font with the
// template classifier.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "Moji_Recog/src/diclist.h"
#include "recog/KanjiFP/key/key.h"
#include "recog/KanjiFP/tests/drawnline.h"
#include "recog/KanjiFP/tests/seglines.h"
#include "recog/KanjiFP/tests/templatecls.h"
#include "testkit/freefield.h"

namespace loosehand::test {
namespace {

// Keys written as text: "県2" is 県 accepted alone at block 2.
uint16_t code_of(const std::string& k) {
  // The nine key characters and their codes; code_of matches the text's start against each name
  // (rfind at 0 is a prefix test), so "県2" gives kKen, and text that starts with none of them
  // gives 0.
  static const std::pair<const char*, uint16_t> names[] = {{"都", kTo}, {"道", kDo}, {"府", kFu},
                                                          {"県", kKen}, {"市", kShi}, {"郡", kGun},
                                                          {"区", kKu}, {"町", kMachi}, {"村", kMura}};
  for (const auto& [n, c] : names)
    if (k.rfind(n, 0) == 0) return c;
  return 0;
}
// The block after the key's two Shift-JIS bytes.
int position_of(const std::string& k) { return std::stoi(k.substr(2)); }
// Reverse of code_of over the same nine pairs; a code outside them comes back as "?", so the tests
// turn a 0 result into an empty string before comparing names.
std::string name_of(uint16_t code) {
  static const std::pair<const char*, uint16_t> names[] = {{"都", kTo}, {"道", kDo}, {"府", kFu},
                                                          {"県", kKen}, {"市", kShi}, {"郡", kGun},
                                                          {"区", kKu}, {"町", kMachi}, {"村", kMura}};
  for (const auto& [n, c] : names)
    if (c == code) return n;
  return "?";
}

// A table of `n` blocks on one line, no keys, and the keys given accepted
// alone (each with confidence 90).
struct Field {
  // Holds both sides the key routines read: the per-block candidates of the line and the inventory
  // of accepted keys with their blocks.
  KeyTable t;
  KeyInventory inv;
  // Block i spans x i×20 to i×20+15, leaving a 5-pixel gap; its pair hypothesis reaches 20 pixels
  // further into the next block, so block 2's pair (x 40 to 75) overlaps block 3 (x 60 to 75).
  // Only the first and last blocks carry the line-end flags.
  Field(int n, const std::vector<std::string>& accepted) {
    for (int i = 0; i < n; ++i) {
      KeyCand c{};
      c.line = 1;
      c.first = i == 0;
      c.last = i == n - 1;
      c.x0 = i * 20, c.x1 = i * 20 + 15, c.y0 = 0, c.y1 = 15;
      c.alone.x0 = c.x0, c.alone.x1 = c.x1, c.alone.y1 = 15;
      c.pair.x0 = c.x0, c.pair.x1 = c.x1 + 20, c.pair.y1 = 15;
      t.cands.push_back(c);
    }
    for (const std::string& k : accepted) accept(k, 90);
  }
  // Sets one hypothesis of block `at`, the pair or the lone one, with the key's level taken from
  // key_level. Only accepted keys enter the inventory; a doubtful one stays on the table alone,
  // which is what the rescue cases rely on.
  void accept(const std::string& k, float confidence, uint16_t status = kAccepted, bool pair = false) {
    const int at = position_of(k);
    KeyHypo& h = pair ? t.cands[static_cast<size_t>(at)].pair : t.cands[static_cast<size_t>(at)].alone;
    h.key = code_of(k);
    h.level = static_cast<uint16_t>(key_level(h.key));
    h.confidence = confidence;
    h.status = status;
    if (status == kAccepted) inv.add(h.key, at);
  }
};

// Writes each sequence as its parts joined by dashes, name then block, so a prefecture at 2 and a
// city at 5 read "県2-市5".
std::vector<std::string> text(const KeySeqs& seqs) {
  std::vector<std::string> out;
  for (const KeySeq& s : seqs) {
    std::string x;
    for (int j = 0; j < s.parts; ++j) x += (j ? "-" : "") + name_of(s.code[j]) + std::to_string(s.position[j]);
    out.push_back(x);
  }
  return out;
}

// Weights 15 to 17 are A, R and S of the confidence rule (accept at or above A, doubt from R, S
// added in the divisor). The distance cases show w[19] = 3 letting the prefecture key stand at
// block 4 but not 5, and w[20] = 6 allowing six blocks between two keys but not seven.
KeyParams params() {
  KeyParams p;
  p.w[15] = 60, p.w[16] = 30, p.w[17] = 1;
  p.w[19] = 3, p.w[20] = 6;
  return p;
}

TEST(KeyDecisions, ThePrefectureIsSettledFromTheKeysFound) {
  struct Case {
    const char* what;
    int mode;
    uint16_t group;
    std::vector<std::string> keys;
    const char* prefecture;  // "" none
  };
  const std::vector<Case> cases = {
      {"都 with a town and no city", 1, 0, {"都2", "町5"}, "都"},
      {"都 with a ward and no 府", 1, 0, {"都2", "区5"}, "都"},
      {"都 with a ward and a 府", 1, 0, {"府1", "都3", "区6"}, ""},
      {"都 with a city", 1, 0, {"都2", "市5"}, ""},
      {"a city without 都", 1, 0, {"市3"}, "県"},
      {"a district without 都", 1, 0, {"郡3"}, "県"},
      {"道 and 県 with a city", 1, 0, {"道1", "県3", "市6"}, "県"},
      {"a ward alone", 1, 0, {"区3"}, "都"},
      {"a town alone", 1, 0, {"町3"}, ""},
      {"the group's 都 stays", 2, kTo, {"市3"}, "都"},
      {"the group's 道 counts as 県", 2, kDo, {}, "県"},
      {"no group code and a city", 2, 0, {"市3"}, "県"},
      {"no group code and nothing", 2, 0, {}, "県"},
      {"no group code and a ward", 2, 0, {"区3"}, "都"},
  };
  for (const Case& c : cases) {
    Field f(10, c.keys);
    // Mode 1 decides from the keys alone; mode 2 also takes the group's code. A result of 0 means
    // no prefecture and is compared as the empty string.
    const uint16_t got = K_keycheck(c.mode, c.group, f.t, f.inv);
    EXPECT_EQ(got == 0 ? std::string() : name_of(got), c.prefecture) << c.what;
  }
}

TEST(KeyDecisions, AMarkGroupAddressTurnsAStray都IntoADistrict) {
  // With mode 2 and no group code, the 都 at block 4 is rewritten in both the inventory and the
  // table's lone hypothesis as 郡 at level 2, and the prefecture becomes 県.
  Field f(10, {"都4", "町7"});
  EXPECT_EQ(K_keycheck(2, 0, f.t, f.inv), kKen);
  EXPECT_EQ(f.inv.accepted(kTo), 0);
  ASSERT_EQ(f.inv.accepted(kGun), 1);
  EXPECT_EQ(f.inv.of(kGun).positions[0], 4);
  EXPECT_EQ(f.t.cands[4].alone.key, kGun);
  EXPECT_EQ(f.t.cands[4].alone.level, 2);
}

TEST(KeyDecisions, DoubtfulCitiesDistrictsAndWardsAreRescuedWhenNoneWasAccepted) {
  struct Case {
    const char* what;
    std::string doubtful;
    float better_other;  // confidence of the block's pair (0: none)
    bool rescued;
    const char* prefecture;
  };
  const std::vector<Case> cases = {
      {"a doubtful city", "市5", 0, true, "県"},
      {"a doubtful ward", "区5", 0, true, "都"},
      {"a doubtful ward on the second block stays", "区1", 0, false, ""},
      {"a doubtful city beaten by its block's pair", "市5", 55, false, ""},
  };
  for (const Case& c : cases) {
    Field f(10, {});
    // Each doubtful key gets confidence 50, so it reaches the table but not the inventory until
    // K_keycheck rescues it.
    f.accept(c.doubtful, 50, kDoubtful);
    // A pair on the same block 5 at 55 outranks the doubtful 50, so the block's lone city is not
    // rescued.
    if (c.better_other > 0) f.accept("町5", c.better_other, kDoubtful, true);
    const uint16_t got = K_keycheck(1, 0, f.t, f.inv);
    EXPECT_EQ(f.inv.accepted(code_of(c.doubtful)) == 1, c.rescued) << c.what;
    EXPECT_EQ(got == 0 ? std::string() : name_of(got), c.prefecture) << c.what;
  }
}

TEST(KeyDecisions, PartialSequencesFollowThePrefectureAndTheOption) {
  struct Case {
    const char* what;
    uint16_t prefecture;
    uint32_t option;
    std::vector<std::string> keys;
    std::vector<std::string> sequences;
  };
  const std::vector<Case> cases = {
      {"都, option 1", kTo, 1, {"市2", "郡4", "町6", "区8", "村9"},
       {"市2", "郡4-町6", "郡4-村9", "区8", "町6", "村9"}},
      {"都, option 0: no towns or villages", kTo, 0, {"市2", "郡4", "町6", "区8"}, {"市2", "区8"}},
      {"都, a district without towns stands alone", kTo, 1, {"郡4"}, {"郡4"}},
      {"県, option 1", kKen, 1, {"市2", "区4", "郡6", "村8"}, {"市2", "市2-区4", "郡6-村8"}},
      {"県, option 0", kKen, 0, {"市2", "区4", "郡6", "村8"}, {"市2", "市2-区4"}},
      {"a ward before its city is no pair", kKen, 1, {"区2", "市4"}, {"市4"}},
  };
  for (const Case& c : cases) {
    // Twelve blocks leave room for keys up to block 9. Option 0 drops every sequence ending in a
    // town or village, and a ward is paired only after its city.
    Field f(12, c.keys);
    EXPECT_EQ(text(K_ext2_4lv(c.prefecture, c.option, f.inv)), c.sequences) << c.what;
  }
}

TEST(KeyDecisions, SequencesStartWithEachPrefectureKeyOrStandAlone) {
  {
    // Each prefecture key starts sequences with the keys after it, and the keys after it also
    // start their own.
    Field f(12, {"県2", "市5", "区8"});
    EXPECT_EQ(text(K_groupmatch(1, kKen, 1, f.inv)),
              (std::vector<std::string>{"県2-市5", "県2-市5-区8", "市5", "市5-区8"}));
  }
  {
    // 区 alone settles 都, and the sequences are the partial ones for 都.
    Field f(8, {"区3"});
    const uint16_t pref = K_keycheck(1, 0, f.t, f.inv);
    EXPECT_EQ(pref, kTo);
    EXPECT_EQ(text(K_groupmatch(1, pref, 1, f.inv)), (std::vector<std::string>{"区3"}));
  }
  {
    // 県 dominates; 都's ward sequences are taken alone too.
    Field f(12, {"都2", "県4", "市6", "区9"});
    // With no prefecture given, 県 dominates and 都 pairs only with the city and the ward
    // separately, while the ward also stands alone.
    EXPECT_EQ(text(K_groupmatch(1, 0, 0, f.inv)),
              (std::vector<std::string>{"都2-市6", "都2-区9", "県4-市6", "県4-市6-区9", "市6", "市6-区9", "区9"}));
  }
}

TEST(KeyDecisions, SequencesTooCloseOrTooFarApartAreRejected) {
  struct Case {
    const char* what;
    int blocks;
    std::vector<std::string> keys;
    std::vector<int> rejected_alone;  // blocks rejected alone
    std::vector<int> not_alone;       // blocks not recognised alone
    bool kept;
  };
  const std::vector<Case> cases = {
      {"two blocks apart", 10, {"県2", "市4"}, {}, {}, true},
      {"neighbours", 10, {"県2", "市3"}, {}, {}, false},
      {"two apart with a rejected block between", 10, {"県2", "市4"}, {3}, {}, false},
      {"three apart with a rejected block between", 10, {"県2", "市5"}, {3}, {}, true},
      {"the prefecture key at word 19 + 1 blocks", 12, {"県4", "市7"}, {}, {}, true},
      {"the prefecture key one block further", 12, {"県5", "市8"}, {}, {}, false},
      {"... unless two blocks before it were not recognised alone", 12, {"県5", "市8"}, {}, {0, 1}, true},
      {"a gap of word 20 blocks", 12, {"県2", "市9"}, {}, {}, true},
      {"a gap one block longer", 12, {"県2", "市10"}, {}, {}, false},
      {"a city far from the start", 12, {"市7"}, {}, {}, false},
  };
  const KeyParams p = params();
  for (const Case& c : cases) {
    Field f(c.blocks, c.keys);
    // A rejected block between two keys makes neighbours of keys two blocks apart, but keys three
    // apart are still kept.
    for (int b : c.rejected_alone) f.t.cands[static_cast<size_t>(b)].alone.status = kRejected;
    // Blocks 0 and 1 not read alone lift the start limit by two, so 県 at 5 is kept.
    for (int b : c.not_alone) f.t.cands[static_cast<size_t>(b)].alone.status = kNotAlone;
    // Builds the sequence in the order the keys are listed, positions from their text.
    KeySeq s;
    for (const std::string& k : c.keys) {
      s.code[s.parts] = code_of(k);
      s.position[s.parts++] = position_of(k);
    }
    EXPECT_EQ(K_selectgrp(s, f.t, p), c.kept) << c.what;
  }
}

TEST(KeyDecisions, TheNextLineIsReadOnlyAfterALineThatEndsWithAKey) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    bool last_not_alone;
    bool goes_on;
  };
  const std::vector<Case> cases = {
      {"ends with a city", {"県2", "市9"}, false, true},
      {"ends with no key", {"県2", "市5"}, false, false},
      {"the last block was not recognised alone", {"県2", "市8"}, true, true},
      {"a town two blocks after the district", {"郡5", "町7", "市9"}, false, false},
      {"a town right after the district", {"郡7", "町8", "市9"}, false, true},
      {"a ward two blocks after the city", {"市6", "区9"}, false, false},
      {"the last city five blocks before the end", {"市4", "町9"}, false, false},
      {"the last city four blocks before the end", {"市5", "町9"}, false, true},
  };
  for (const Case& c : cases) {
    Field f(10, c.keys);
    if (c.last_not_alone) f.t.cands[9].alone.status = kNotAlone;
    // Index 9 is the line's last block of ten. The result says whether the address goes on to the
    // next line.
    EXPECT_EQ(K_endcheck(f.t, f.inv, 9), c.goes_on) << c.what;
  }
  // A pair ending the line counts as its key.
  Field f(10, {"県2"});
  // The pair on block 8 reaches into block 9, so the line still ends with a key.
  f.accept("市8", 90, kAccepted, true);
  EXPECT_TRUE(K_endcheck(f.t, f.inv, 9));
}

TEST(KeyDecisions, APairAndTheBlockAfterItKeepTheHigherConfidence) {
  struct Case {
    float pair, alone;
    bool pair_stays;
  };
  for (const Case& c : {Case{80, 90, false}, Case{95, 90, true}}) {
    Field f(6, {});
    f.accept("市2", c.pair, kAccepted, true);
    f.accept("区3", c.alone);
    // Block 2's pair overlaps block 3; of the two, the lower confidence is marked overruled and
    // leaves the inventory, so 80 against 90 keeps the ward and 95 against 90 keeps the city.
    K_decidekey_conflict(f.t, f.inv, 3);
    EXPECT_EQ(f.t.cands[2].pair.status, c.pair_stays ? kAccepted : kOverruled);
    EXPECT_EQ(f.t.cands[3].alone.status, c.pair_stays ? kOverruled : kAccepted);
    EXPECT_EQ(f.inv.accepted(kShi), c.pair_stays ? 1 : 0);
    EXPECT_EQ(f.inv.accepted(kKu), c.pair_stays ? 0 : 1);
  }
  // The first block of a line has no conflict with the line before.
  Field f(6, {});
  f.accept("市2", 80, kAccepted, true);
  f.accept("区3", 90);
  // Marking block 3 as a line's first block leaves the pair before it untouched.
  f.t.cands[3].first = 1;
  K_decidekey_conflict(f.t, f.inv, 3);
  EXPECT_EQ(f.t.cands[2].pair.status, kAccepted);
}

TEST(KeyDecisions, ConfidenceAcceptsDoubtsOrRejects) {
  struct Case {
    const char* what;
    std::vector<uint16_t> codes;
    std::vector<float> distances;
    uint16_t status;
    float confidence;
  };
  // A = 60, R = 30, S = 1: confidence 100 / (d × 2d / (d0 + d1) + 1).
  const std::vector<Case> cases = {
      {"a perfect key", {kKen, 0xB0A1}, {0, 10}, kAccepted, 100},
      {"a key first at distance 1 of 1 and 3", {kShi, 0xB0A1}, {1, 3}, kAccepted, 100.0f / 1.5f},
      {"a doubtful first key is raised", {kShi, 0xB0A1}, {2, 2}, kAccepted, 60.1f},
      {"a doubtful second city is not", {0xB0A1, kShi}, {1.5f, 2.0f}, kDoubtful, 100.0f / (2 * 4 / 3.5f + 1)},
      {"a prefecture third is raised", {0xB0A1, 0xB0A2, kKen}, {1.5f, 1.5f, 1.5f}, kAccepted, 60.1f},
      {"a distant key is rejected", {kKen, 0xB0A1}, {5, 5}, kRejected, 100.0f / 6},
      {"a key behind two perfect matches is rejected", {0xB0A1, 0xB0A2, kKen}, {0, 0, 1}, kRejected, 0},
      {"no key", {0xB0A1, 0xB0A2}, {0, 1}, kNoKey, 0},
  };
  for (const Case& c : cases) {
    KeyHypo h{};
    // Candidates in rank order with their distances; the key found decides the rule. For the
    // second case, d = 1 and d0 + d1 = 4 give 100 / (1 × 2 / 4 + 1) = 66.7, above A = 60, so
    // accepted. For d = 2 of 2 and 2 the result is 33.3: doubtful, but a first key is raised to
    // 60.1.
    for (size_t i = 0; i < c.codes.size(); ++i) h.codes[i] = c.codes[i], h.distances[i] = c.distances[i];
    h.count = static_cast<uint16_t>(c.codes.size());
    K_decidekey(h, params());
    EXPECT_EQ(h.status, c.status) << c.what;
    EXPECT_NEAR(h.confidence, c.confidence, 1e-3) << c.what;
  }
}

TEST(KeyDecisions, AMarkGroupLineWritesTheKeyThatEndsIt) {
  const uint16_t group[6] = {kTo, kDo, kFu, kKen, 0, 0};
  HKANJI_KEY out[16] = {};
  {
    Field f(4, {"県3"});
    // Block 3 starts at x 3 × 20 = 60; the record carries that box as its only part.
    ASSERT_EQ(K_extkey_sel(f.t, group, out), 1);
    EXPECT_EQ(out[0].parts, 1);
    EXPECT_EQ(out[0].part[0].code, kKen);
    EXPECT_EQ(out[0].part[0].x0, 60);
  }
  {
    // A pair that ends the line.
    Field f(4, {});
    f.accept("府2", 90, kAccepted, true);
    ASSERT_EQ(K_extkey_sel(f.t, group, out), 1);
    EXPECT_EQ(out[0].part[0].x1, f.t.cands[2].pair.x1);
  }
  {
    // Only doubtful occurrences: the doubtful one ends the line.
    Field f(4, {});
    // No block is accepted, so the doubtful 道 at the line's end still yields a record.
    f.accept("道3", 40, kDoubtful);
    EXPECT_EQ(K_extkey_sel(f.t, group, out), 1);
  }
  {
    // The only accepted block is the first one: no record.
    Field f(4, {"県0"});
    // A key accepted only on the line's first block gives no record.
    EXPECT_EQ(K_extkey_sel(f.t, group, out), 0);
  }
  {
    // A key of no group member does not count.
    Field f(4, {"市3"});
    EXPECT_EQ(K_extkey_sel(f.t, group, out), 0);
  }
}

// ---------------------------------------------------------------------------
// The whole search.
// ---------------------------------------------------------------------------

TEST(KeySearch, RangesAndClassListsAreChecked) {
  // Nine lines of three boxes, 20 pixels apart, on a 100 × 200 page.
  SegLines s(100, 200);
  for (int l = 0; l < 9; ++l) {
    const int a = s.add_line();
    for (int b = 0; b < 3; ++b) s.box(a, 5 + b * 20, 5 + l * 20, 15 + b * 20, 15 + l * 20);
  }
  DIC_LIST context{};
  const uint8_t body[4] = {};
  struct Case {
    const char* what;
    int first, last;
    size_t classes;
    uint32_t code;
  };
  // Each refusal leaves its code as the trace's newest entry: kKeyRange for the line span itself,
  // kKeyRequest for class lists of 9 or 400 codes and for a span past the nine lines.
  const std::vector<Case> cases = {
      {"nine lines", 1, 9, 40, kKeyRange},
      {"an end before the start", 3, 2, 40, kKeyRange},
      {"a class list of 9 codes", 1, 2, 9, kKeyRequest},
      {"a class list of 400 codes", 1, 2, 400, kKeyRequest},
      {"a line past the set", 8, 10, 40, kKeyRequest},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> classes = key_class_list();
    // The nine key codes come first, and the list is cut or padded with another code to the case's
    // length.
    classes.resize(c.classes, 0xB0A1);
    const std::vector<uint8_t> e = key_entry(classes, drawn_key_params());
    HKANJI_KEYPARAM kp{1, static_cast<uint16_t>(c.first), 0, static_cast<uint16_t>(c.last), 0x7FFF};
    HKANJI_STAGE& stage = s.stage();
    stage.param = &kp;
    stage.entry = e.data();
    stage.body = body;
    stage.context = &context;
    HKANJI_KEY keys[kKeyResults];
    EXPECT_EQ(K_keymoji(&stage, keys), -1) << c.what;
    EXPECT_EQ(s.trace().back(), c.code) << c.what;
  }
  // Without a dictionary body: -1 and nothing recorded.
  HKANJI_STAGE& stage = s.stage();
  // The trace size is taken before the call so the test can show that the refusal without a body
  // adds nothing.
  const size_t before = s.trace().size();
  const std::vector<uint8_t> e = key_entry(key_class_list(), drawn_key_params());
  HKANJI_KEYPARAM kp{1, 1, 0, 2, 0x7FFF};
  stage.param = &kp;
  stage.entry = e.data();
  stage.context = &context;
  stage.body = nullptr;
  HKANJI_KEY keys[kKeyResults];
  EXPECT_EQ(K_keymoji(&stage, keys), -1);
  EXPECT_EQ(s.trace().size(), before);
}

// Intersection over union of two boxes with inclusive pixel edges, hence the +1s. A 10 × 10 box at
// 0 to 9 against one at x 5 to 14 overlaps 5 × 10 = 50 of a union of 150, giving 0.33.
double iou(const std::array<int, 4>& a, const HKANJI_KEYPART& b) {
  const int w = std::min<int>(a[2], b.x1) - std::max<int>(a[0], b.x0) + 1;
  const int h = std::min<int>(a[3], b.y1) - std::max<int>(a[1], b.y0) + 1;
  if (w <= 0 || h <= 0) return 0;
  const double i = double(w) * h;
  return i / (double(a[2] - a[0] + 1) * (a[3] - a[1] + 1) + double(b.x1 - b.x0 + 1) * (b.y1 - b.y0 + 1) - i);
}

TEST(KeySearch, ADrawnAddressLineGivesItsKeySequence) {
  struct Case {
    std::u32string text;
    // Each key is given with the index of the glyph it was drawn as, so 県 in 山形県 is glyph 2.
    std::vector<std::pair<uint16_t, int>> keys;  // code, glyph
  };
  const std::vector<Case> cases = {
      {U"山形県米沢市", {{kKen, 2}, {kShi, 5}}},
      {U"北海道札幌市中央区", {{kDo, 2}, {kShi, 5}, {kKu, 8}}},
      {U"新宿区西新宿", {{kKu, 2}}},
  };
  for (const Case& c : cases) {
    DrawnLine d(c.text);
    TemplateClassifier classifier(d.field);
    const std::vector<uint8_t> e = key_entry(key_class_list(), drawn_key_params());
    HKANJI_KEYPARAM kp{1, 1, 0, 1, 0x7FFF};
    HKANJI_STAGE& stage = d.lines.stage();
    const uint8_t body[4] = {};
    stage.param = &kp;
    stage.entry = e.data();
    stage.body = body;
    stage.context = &classifier.context();
    HKANJI_KEY keys[kKeyResults];
    // n is the number of sequences written, at most kKeyResults; the trace codes are only gathered
    // to explain a failure.
    const int n = K_keymoji(&stage, keys);
    std::string codes;
    for (uint32_t t : d.lines.trace()) codes += std::to_string(t) + " ";
    ASSERT_GT(n, 0) << "trace: " << codes;
    bool found = false;
    for (int i = 0; i < n && !found; ++i) {
      if (keys[i].parts != c.keys.size()) continue;
      bool same = true;
      for (size_t j = 0; j < c.keys.size(); ++j)
        same = same && keys[i].part[j].code == c.keys[j].first && keys[i].part[j].line == 1 &&
               iou(d.boxes[static_cast<size_t>(c.keys[j].second)], keys[i].part[j]) >= 0.5;
      found = same;
    }
    EXPECT_TRUE(found) << "line of " << c.text.size() << " characters, " << n << " sequences";
  }
}

TEST(KeySearch, AMarkGroupLineGivesTheKeyThatEndsIt) {
  DrawnLine d(U"大阪府");
  TemplateClassifier classifier(d.field);
  const std::vector<uint8_t> e = key_entry(key_class_list(), drawn_key_params());
  HKANJI_KEYPARAM kp{1, 1, 0, 1, 0x7FFF};
  HKANJI_STAGE& stage = d.lines.stage();
  const uint8_t body[4] = {};
  stage.param = &kp;
  stage.entry = e.data();
  stage.body = body;
  stage.context = &classifier.context();
  const uint16_t group[6] = {kTo, kDo, kFu, kKen, 0, 0};
  HKANJI_KEY keys[16];
  // With a group of the four prefecture keys, the line's ending 府 at glyph 2 is the one record.
  ASSERT_EQ(K_keymoji_select(&stage, group, keys), 1);
  EXPECT_EQ(keys[0].part[0].code, kFu);
  EXPECT_GE(iou(d.boxes[2], keys[0].part[0]), 0.5);
  const uint16_t none[6] = {0};
  // A group with no member codes is refused with -1 and the kKeyRequest trace code.
  EXPECT_EQ(K_keymoji_select(&stage, none, keys), -1);
  EXPECT_EQ(d.lines.trace().back(), kKeyRequest);
}

}  // namespace
}  // namespace loosehand::test
