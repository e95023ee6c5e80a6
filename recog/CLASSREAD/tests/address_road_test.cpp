// The address road over a small hand-laid dictionary and scripted
// candidates: the category split, the start hypotheses, word matching, the
// pool's limit, the whole road for each kind of field, the block and rest
// stages, the postal digits, the postal check and fill, the postal-code
// road and the work area's size.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "recog/CLASSREAD/addr/state.h"
#include "recog/CLASSREAD/tests/address_fixture.h"
#include "recog/CLASSREAD/tests/address_image.h"
#include "testkit/testenv.h"

namespace {

using namespace crtest;
using classread::addr::AddressState;
using classread::addr::kNone;
using classread::addr::Road;
using classread::addr::Split;
using classread::addr::SlotBody;

// 東京都 (a special ward 千代田 with its town 丸の内) and 神奈川県 (the
// designated cities 横浜 with the ward 中 and 川崎 with the ward 幸; the
// city 鎌倉 with the towns 大町 and 材木座; 寒川町, a town that holds its
// unit); every other prefecture named but empty.
std::vector<uint8_t> sample_dic() {
  // Records go in child-first order: each parent needs the offset of its child section's first
  // record before it can be written. TestDic::record answers that offset.
  TestDic d;
  // Every prefecture gets a name but no groups. Prefectures 13 and 14 are written again below, and
  // the prefecture calls then add their groups.
  for (int p = 1; p <= 47; ++p) d.prefecture(p, "山県");
  // Passing a pointer, even to this zero child field, makes record() use the 12-byte head with a
  // child field. So every record here has that head, whether or not it has children.
  const std::pair<uint32_t, uint16_t> none{0, 0};
  const std::pair<uint32_t, uint16_t> marunouchi{d.record(2, "丸の内", 0, 0, ' ', &none), 1};
  // Group 1 of prefecture 13 starts at 千代田's offset in section 1, and holds one record. The cast
  // keeps only 16 bits, which is enough for these small sections.
  d.prefecture(13, "東京都", 1, static_cast<uint16_t>(d.record(1, "千代田", 0, 0, ' ', &marunouchi)), 1);
  const std::pair<uint32_t, uint16_t> yamashita{d.record(6, "山下町", 0, 0, ' ', &none), 1};
  const std::pair<uint32_t, uint16_t> naka{d.record(5, "中", 0, 0, ' ', &yamashita), 1};
  const std::pair<uint32_t, uint16_t> horikawa{d.record(6, "堀川町", 0, 0, ' ', &none), 1};
  const std::pair<uint32_t, uint16_t> saiwai{d.record(5, "幸", 0, 0, ' ', &horikawa), 1};
  // Group 2 uses count 2 from 横浜's offset. It covers 川崎 only because 川崎 is the next record written
  // to section 4.
  const uint32_t yokohama = d.record(4, "横浜", 0, 0, ' ', &naka);
  d.record(4, "川崎", 0, 0, ' ', &saiwai);
  d.prefecture(14, "神奈川県", 2, static_cast<uint16_t>(yokohama), 2);
  // The child field of 鎌倉 counts 2 from 大町. This holds only because 材木座 follows 大町 directly in
  // section 9.
  const std::pair<uint32_t, uint16_t> towns{d.record(9, "大町", 0, 0, ' ', &none), 2};
  d.record(9, "材木座", 0, 0, ' ', &none);
  const uint32_t kamakura = d.record(8, "鎌倉", 0, 0, '0', &towns);
  d.record(8, "寒川町", 0, 0, 'N', &none);
  // This call repeats the name and fills group slot 3 (bytes 28 to 31 of the 40-byte entry). Group
  // 3 covers 鎌倉 and 寒川町, in that record order.
  d.prefecture(14, "神奈川県", 3, static_cast<uint16_t>(kamakura), 2);
  return d.bytes();
}

// Concatenates box lists in argument order. Tests use it to lay runs of different categories one
// after another, in record order.
std::vector<AddrBox> join(std::initializer_list<std::vector<AddrBox>> parts) {
  std::vector<AddrBox> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// An empty box is never given features. record() returns early, so the scripted comparison cannot
// find the box, and it has no box_of entry.
AddrBox empty_box(uint32_t category) {
  AddrBox b;
  b.category = category;
  b.empty = true;
  return b;
}

// The steps of one call, reached without the entry.
struct Direct {
  // This test holds a reference to the fixture. The fixture also reaches it through g_addr, so it
  // must outlive this object.
  AddrField& f;
  // Declared before `road`, so it outlives the Road whose DicImage points into it.
  std::vector<uint8_t> dic;
  classread::RegPara para;
  // The log ring, laid over the block's trace buffer by freeknj_log_init in the constructor.
  HKANJI_RING ring{};
  std::unique_ptr<classread::Call> call;
  classread::QuaysideBinding quayside;
  // Placement-constructed inside the block's work area. This object does not own it, and its
  // destructor is never called here.
  AddressState* s = nullptr;
  std::unique_ptr<Road> road;

  // The order is needed. prepare() replaces the block, so everything after it must point at the
  // new block: the trace, the Call, the state in its work area, the Road, and the split.
  Direct(AddrField& field, const std::vector<AddrBox>& boxes) : f(field), dic(sample_dic()) {
    f.prepare(dic, boxes);
    para = classread::regpara_from(f.regpara);
    // The trace is zeroed before the ring is set up over it, so the buffer starts clean for each
    // Direct.
    std::memset(f.b->block.trace, 0, f.b->block.trace_size);
    freeknj_log_init(f.b->block.trace, static_cast<int32_t>(f.b->block.trace_size), &ring);
    call.reset(new classread::Call{f.b->block, para, ring, f.dic0, f.dic1, f.dic2});
    // Zeroing the work area first means any field that the AddressState constructor leaves alone
    // starts at 0.
    std::memset(f.b->block.work, 0, sizeof(AddressState));
    s = new (f.b->block.work) AddressState;
    road = std::make_unique<Road>(*call, classread::DicImage{dic.data(), static_cast<uint32_t>(dic.size())},
                                  quayside, *s);
    // The split's result is ignored, so a field that does not split still yields a Road that the
    // test can drive.
    classread::addr::split_field(f.b->block.lists[0], para, road->split());
    road->set_template();
  }
  // Walks the pool's live list from s->first along `next` until kNone, and answers the slot
  // indices in list order.
  std::vector<int32_t> live() const {
    std::vector<int32_t> out;
    for (int32_t h = s->first; h != kNone; h = s->slots[h].next) out.push_back(h);
    return out;
  }
};

// ---------------------------------------------------------------------------
// The category split.
// ---------------------------------------------------------------------------
TEST(AddressSplit, EveryKeyGivesItsRangesAndFlags) {
  // kNone marks a range that the key does not have.
  constexpr int32_t N = kNone;
  struct Case {
    std::vector<uint32_t> runs;  // category of each run, two boxes each
    uint32_t key, flags;
    int32_t range[3][2];         // in boxes; the first run starts at 0
  };
  // The key adds one bit per run: 1 prefecture, 2 municipality, 4 block number, 8 rest, 16 main
  // part. For example, {kAD1, kADB} gives 1 + 4 = 5. That key's ranges are boxes 0 to 2 for the
  // address and 2 to 4 for the block number.
  const Case cases[] = {
      {{kAD1}, 1, 14, {{0, 2}, {N, N}, {N, N}}},
      {{kADR}, 2, 0, {{N, N}, {N, N}, {N, N}}},
      {{kAD1, kADR}, 3, 2, {{N, N}, {N, N}, {N, N}}},
      {{kADB}, 4, 24, {{N, N}, {0, 2}, {N, N}}},
      {{kAD1, kADB}, 5, 10, {{0, 2}, {2, 4}, {N, N}}},
      {{kADR, kADB}, 6, 8, {{0, 2}, {2, 4}, {N, N}}},
      {{kAD1, kADR, kADB}, 7, 10, {{0, 4}, {4, 6}, {N, N}}},
      {{kADK}, 8, 20, {{N, N}, {N, N}, {0, 2}}},
      {{kAD1, kADK}, 9, 6, {{0, 2}, {N, N}, {2, 4}}},
      {{kADR, kADK}, 10, 0, {{N, 2}, {N, 2}, {2, 4}}},
      {{kAD1, kADR, kADK}, 11, 2, {{N, 4}, {N, 4}, {4, 6}}},
      {{kADB, kADK}, 12, 16, {{N, N}, {0, 2}, {2, 4}}},
      {{kAD1, kADB, kADK}, 13, 2, {{0, 2}, {2, 4}, {4, 6}}},
      {{kADR, kADB, kADK}, 14, 0, {{0, 2}, {2, 4}, {4, 6}}},
      {{kAD1, kADR, kADB, kADK}, 15, 2, {{0, 4}, {4, 6}, {6, 8}}},
      {{kMainPart}, 16, 12, {{0, 2}, {N, N}, {N, N}}},
      {{kAD1, kMainPart}, 17, 14, {{0, 4}, {N, N}, {N, N}}},
      {{kMainPart, kADB}, 20, 8, {{0, 2}, {2, 4}, {N, N}}},
      {{kAD1, kMainPart, kADB}, 21, 10, {{0, 4}, {4, 6}, {N, N}}},
      {{kMainPart, kADK}, 24, 4, {{0, 2}, {N, N}, {2, 4}}},
      {{kAD1, kMainPart, kADK}, 25, 6, {{0, 4}, {N, N}, {4, 6}}},
      {{kMainPart, kADB, kADK}, 28, 0, {{0, 2}, {2, 4}, {4, 6}}},
      {{kAD1, kMainPart, kADB, kADK}, 29, 2, {{0, 4}, {4, 6}, {6, 8}}},
  };
  // One fixture serves every case, because prepare() clears and rebuilds the lists and the block
  // each time.
  AddrField f;
  for (const Case& c : cases) {
    std::vector<AddrBox> boxes;
    // Two boxes per run, each scripted with the single code 山.
    for (uint32_t cat : c.runs)
      for (int k = 0; k < 2; ++k) boxes.push_back(text_boxes("山", cat)[0]);
    f.prepare(sample_dic(), boxes);
    Split s;
    // The case key goes into the failure message, so a failing case can be told apart from the
    // others.
    ASSERT_TRUE(classread::addr::split_field(f.b->block.lists[0], classread::regpara_from(f.regpara), s)) << c.key;
    EXPECT_EQ(s.key, c.key);
    EXPECT_EQ(s.flags, c.flags) << c.key;
    EXPECT_EQ(s.first, 0);
    // `end` counts every box of the field, which is the number of runs times two.
    EXPECT_EQ(s.end, static_cast<int32_t>(boxes.size())) << c.key;
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 2; ++j) EXPECT_EQ(s.range[k][j], c.range[k][j]) << "key " << c.key << " range " << k;
  }
}

TEST(AddressSplit, RunsOutOfOrderIncompleteOrOfOtherKeysFail) {
  const std::vector<std::vector<uint32_t>> bad = {
      {kADR, kAD1},              // municipality before prefecture
      {kAD1, kADR, kAD1},        // a run comes back
      {kADB, kADR},              // block number before the municipality
      {kADK, kADB},
      {kMainPart, kADR},         // key 18 has no case
      {kAD1, 0, kADR},           // a box without the run's bit
      {kAD1 | kADR},             // one box of two runs: key 3 with the second run missing
  };
  // Each bad field gets one box per listed category.
  AddrField f;
  for (const auto& runs : bad) {
    std::vector<AddrBox> boxes;
    for (uint32_t cat : runs) boxes.push_back(text_boxes("山", cat)[0]);
    f.prepare(sample_dic(), boxes);
    Split s;
    EXPECT_FALSE(classread::addr::split_field(f.b->block.lists[0], classread::regpara_from(f.regpara), s))
        << runs.size();
  }
  // Through the entry: 1 and the split's code.
  AddrScripted scripted;
  // Municipality boxes come before the prefecture boxes. This is the first bad order, now reached
  // through the entry point.
  EXPECT_EQ(1, f.run(sample_dic(), join({text_boxes("鎌倉", kADR), text_boxes("神奈川県", kAD1)})));
  EXPECT_TRUE(f.traced(0xA2012801));
}

TEST(AddressSplit, TheFirstRunEndsAtAnEmptyStretchAfterAnOvermarkGroup) {
  AddrField f;
  // Two prefecture boxes, then four empty overmark boxes in group 1, each printed with one unit.
  std::vector<AddrBox> boxes = text_boxes("東京", kAD1);
  for (const char* unit : {"都", "道", "府", "県"}) {
    AddrBox b = empty_box(kAD1);
    b.group = 1;
    b.printed = code_of(unit);
    boxes.push_back(b);
  }
  // An empty municipality box, which makes the empty stretch that ends the first run.
  boxes.push_back(empty_box(kADR));
  boxes.push_back(text_boxes("山", kADB)[0]);
  f.prepare(sample_dic(), boxes);
  Split s;
  ASSERT_TRUE(classread::addr::split_field(f.b->block.lists[0], classread::regpara_from(f.regpara), s));
  EXPECT_EQ(s.key, 1u);  // the block box lies beyond the first run
  // The end is 6: the two text boxes plus the four group boxes. The empty box and the block box
  // lie outside the run.
  EXPECT_EQ(s.end, 6);
  // Dust before the field: the split starts at the first usable box.
  f.prepare(sample_dic(), join({text_boxes("神", kAD1), text_boxes("鎌", kAD1), text_boxes("倉", kADR)}));
  // Records 0 and 1 get equal box coordinates of 4.
  f.main[0].box[2] = f.main[0].box[3] = 4;
  f.main[1].box[2] = f.main[1].box[3] = 4;
  // Records 0 and 1 are dust: the split starts at 2 with key 2.
  ASSERT_TRUE(classread::addr::split_field(f.b->block.lists[0], classread::regpara_from(f.regpara), s));
  // Record 1 (鎌, a prefecture box) is also passed over. Only the municipality box 倉 remains, so
  // the key is 2.
  EXPECT_EQ(s.first, 2);
  EXPECT_EQ(s.key, 2u);
}

// ---------------------------------------------------------------------------
// Start hypotheses and the pool.
// ---------------------------------------------------------------------------
TEST(AddressStart, MasksOfOnePrefectureStartTheRootItsLevelAndItsDesignatedCities) {
  AddrScripted scripted;
  AddrField f;
  // prepare() builds a block before Direct is constructed. Direct's own prepare() then replaces
  // it.
  f.prepare(sample_dic(), text_boxes("神奈川県", kAD1));
  // The bit for prefecture 14, counted down from bit 31: 1 << 17.
  f.b->block.restrict_word1 = 1u << (31 - 14);
  f.b->block.restrict_word2 = 0;
  Direct d(f, text_boxes("神奈川県", kAD1));
  // The mask is set again on the block that Direct's prepare() made, since the first block is
  // gone.
  f.b->block.restrict_word1 = 1u << (31 - 14);
  // The road, its split and its template are rebuilt, so that start_hypotheses reads the block
  // that holds the mask.
  d.road = std::make_unique<Road>(*d.call, classread::DicImage{d.dic.data(), static_cast<uint32_t>(d.dic.size())},
                                  d.quayside, *d.s);
  classread::addr::split_field(f.b->block.lists[0], d.para, d.road->split());
  d.road->set_template();
  ASSERT_EQ(0, d.road->start_hypotheses(0));
  const std::vector<int32_t> live = d.live();
  // The four slots are the two designated cities of group 2 (横浜, 川崎), the prefecture and the root.
  ASSERT_EQ(live.size(), 4u);
  // Newest first: the cities in reverse table order, the prefecture, the root.
  const SlotBody& c2 = d.s->slots[live[0]];
  const SlotBody& c1 = d.s->slots[live[1]];
  const SlotBody& p = d.s->slots[live[2]];
  const SlotBody& root = d.s->slots[live[3]];
  EXPECT_EQ(c2.level, 3);
  EXPECT_EQ(c2.word[0], 14);
  // The second city of the group is word 2 (川崎); the first, 横浜, is word 1.
  EXPECT_EQ(c2.word[1], 2);
  EXPECT_EQ(c1.level, 3);
  EXPECT_EQ(c1.word[1], 1);
  EXPECT_EQ(p.level, 2);
  EXPECT_EQ(p.word[0], 14);
  EXPECT_EQ(p.level_count[0], 0);
  EXPECT_EQ(root.level, 1);
  EXPECT_EQ(root.word[0], 0);
  // Flags: 1 drops the root, 2 keeps only it.
  d.road->empty();
  ASSERT_EQ(0, d.road->start_hypotheses(classread::addr::kNoRoot));
  EXPECT_EQ(d.live().size(), 3u);
  d.road->empty();
  ASSERT_EQ(0, d.road->start_hypotheses(classread::addr::kNoSkip));
  EXPECT_EQ(d.live().size(), 1u);
}

TEST(AddressStart, A512thHypothesisFailsOnTheMainRoadAndWhileMatching) {
  AddrScripted scripted;
  AddrField f;
  Direct d(f, text_boxes("大", kADR));
  // Fills the pool with 511 copies of slot 0. The next slot asked for is the 512th, and
  // start_hypotheses fails on it.
  for (int k = 0; k < 511; ++k) ASSERT_NE(kNone, d.road->add(d.s->slots[0], classread::addr::kPoolFull));
  EXPECT_EQ(-1, d.road->start_hypotheses(0));
  EXPECT_TRUE(f.traced(0xE2012002));
  // A word that matches, with no slot for its child.
  const int32_t h = d.s->first;
  // A word list of one word: entry[0][0] is the byte length (2, one character), followed by the
  // code. kNoWord in the next entry ends the list.
  d.s->words.kind = 90;
  d.s->words.entry[0][0] = 2;
  d.s->words.entry[0][1] = code_of("大");
  d.s->words.entry[1][0] = classread::kNoWord;
  // Position 0 gets one candidate, 大 at distance 50, read from record 0. The word matches, but the
  // full pool leaves no slot for its child.
  d.s->slots[h].cand_count[0] = 1;
  d.s->slots[h].cand[0][0] = {f.k2_row[code_of("大")], 50.0f};
  d.s->window_record[0] = 0;
  EXPECT_EQ(-1, d.road->match_words(h, 1));
  EXPECT_TRUE(f.traced(0xE2232002));
}

// ---------------------------------------------------------------------------
// Word matching.
// ---------------------------------------------------------------------------
TEST(AddressMatch, WordsQualifyByLengthKindTailAndOvermarks) {
  struct Case {
    const char* what;
    std::string word;           // the dictionary word
    uint16_t kind;
    std::string field;          // what the boxes hold
    int bad_tail;               // trailing boxes whose script misses the word's code
    bool child;
  };
  const Case cases[] = {
      {"the word itself", "大町", 90, "大町", 0, true},
      {"final 町 left out, town list", "大町", 21, "大", 0, true},
      {"final 町 left out, municipality list", "大町", 90, "大", 0, false},
      {"final 町 left out, block-number kind", "大町", 100, "大", 0, false},
      {"another final character left out", "大村", 21, "大", 0, false},
      {"eight characters, last three bad", "材木座海岸通一丁", 90, "材木座海岸通一丁", 3, false},
      {"eight characters, last one bad", "材木座海岸通一丁", 90, "材木座海岸通一丁", 1, true},
      {"five characters, last two bad: no tail rule", "材木座海岸", 90, "材木座海岸", 2, true},
      {"five characters, last three bad: the mean", "材木座海岸", 90, "材木座海岸", 3, false},
  };
  AddrScripted scripted;
  for (const Case& c : cases) {
    AddrField f;
    Direct d(f, text_boxes(c.field, kADR));
    // A fresh slot copied from slot 0, which the matching starts from.
    const int32_t h = d.road->add(d.s->slots[0], classread::addr::kPoolFull);
    const std::vector<uint16_t> word = codes(c.word);
    d.s->words.kind = c.kind;
    // The entry's first value is the word's length in bytes, that is, two per character.
    d.s->words.entry[0][0] = static_cast<uint16_t>(2 * word.size());
    for (size_t k = 0; k < word.size(); ++k) d.s->words.entry[0][1 + k] = word[k];
    d.s->words.entry[1][0] = classread::kNoWord;
    const std::vector<uint16_t> field = codes(c.field);
    const int n = static_cast<int>(field.size());
    // Every position gets one candidate at distance 10. The last bad_tail positions get 山 instead
    // of the right code. For 材木座海岸 with bad_tail 3, positions 2, 3 and 4 hold 山.
    for (int k = 0; k < n; ++k) {
      const bool bad = k >= n - c.bad_tail;
      d.s->slots[h].cand_count[k] = 1;
      d.s->slots[h].cand[k][0] = {f.k2_row[bad ? code_of("山") : field[static_cast<size_t>(k)]], 10.0f};
      d.s->window_record[k] = k;
    }
    // match_words answers the number of children it made: 1 for a match, 0 otherwise.
    EXPECT_EQ(c.child ? 1 : 0, d.road->match_words(h, n)) << c.what;
    // The live list holds the starting slot plus any child.
    EXPECT_EQ(d.live().size(), c.child ? 2u : 1u) << c.what;
    if (c.child) {
      const SlotBody& child = d.s->slots[d.s->first];
      // A word longer than the field, as with 大町 read over 大, sets over_length on the child.
      EXPECT_EQ(child.over_length[0], word.size() != field.size() ? 1 : 0) << c.what;
      EXPECT_EQ(child.level, 2);
      EXPECT_EQ(child.word[0], 1);
      // The child has consumed every box of the field.
      EXPECT_EQ(child.base_count, n);
      EXPECT_EQ(child.position, n);
    }
  }
}

// ---------------------------------------------------------------------------
// The whole road.
// ---------------------------------------------------------------------------
TEST(AddressRoad, ReadsEachKindOfFieldAndRunsOnlyItsStages) {
  struct Case {
    const char* what;
    std::vector<AddrBox> boxes;
    int32_t result;
    std::string decided;        // the first candidates of the boxes, in order
    std::vector<uint32_t> traced, absent;
  };
  // Look-alikes put before the right code in some boxes.
  const std::vector<uint16_t> alikes = {code_of("神"), code_of("鎌"), code_of("大"), code_of("丸")};
  // Each box is scripted with its own code first, then the look-alikes other than itself. Box 5
  // (倉) starts as 倉, 神, 鎌, 大, 丸.
  std::vector<AddrBox> wrong_first = text_boxes("神奈川県鎌倉市大", kADR, alikes);
  wrong_first.front().category = kAD1;
  // The first four boxes (神奈川県) become prefecture boxes; the rest stay municipality boxes.
  for (int k = 0; k < 4; ++k) wrong_first[static_cast<size_t>(k)].category = kAD1;
  std::swap(wrong_first[5].script[0], wrong_first[5].script[1]);  // 倉 second
  // In the last case, decided is empty: no box may be marked as read.
  const Case cases[] = {
      {"prefecture boxes alone: the root only, no block nor rest stage", text_boxes("神奈川県", kAD1), 0,
       "神奈川県", {0x62022012}, {0x62410011, 0xA2612802, 0x62612011}},
      {"prefecture and municipality, a town without its 町", wrong_first, 0, "神奈川県鎌倉市大", {0x62022012}, {}},
      {"a designated city without the prefecture", text_boxes("横浜市中区山下町", kADR), 0, "横浜市中区山下町",
       {0x62022012}, {}},
      {"a special ward with the prefecture", join({text_boxes("東京都", kAD1), text_boxes("千代田区丸の内", kADR)}), 0,
       "東京都千代田区丸の内", {0x62022012}, {}},
      {"the free-pitch road's main part", text_boxes("神奈川県鎌倉市材木座", kMainPart), 0, "神奈川県鎌倉市材木座",
       {0x62022012}, {0xA2612802}},
      {"block-number boxes alone", text_boxes("１２番地", kADB), 0, "１２番地", {0x62022012}, {0xA2612802}},
      {"prefecture and block numbers", join({text_boxes("神奈川県", kAD1), text_boxes("３丁目４番５号", kADB)}), 0,
       "神奈川県３丁目４番５号", {0x62022012}, {}},
      {"address, block number and rest without an analyser",
       join({text_boxes("神奈川県", kAD1), text_boxes("鎌倉市大町", kADR), text_boxes("１－２－３", kADB),
             text_boxes("山田", kADK)}),
       0, "神奈川県鎌倉市大町１－２－３", {0xA2612802, 0x62022012}, {}},
      {"a municipality list of kind 90 has no 町-less words", text_boxes("寒川", kADR), 0, "", {0x62022012}, {}},
  };
  AddrScripted scripted;
  for (const Case& c : cases) {
    AddrField f;
    // The shipped blocks are read from the library only on the first call in the process. Later
    // fixtures copy the cached blocks.
    f.shipped_blocks(CLASSREAD_LIB_DIR);
    ASSERT_EQ(c.result, f.run(sample_dic(), c.boxes)) << c.what;
    const std::vector<uint16_t> want = codes(c.decided);
    // Boxes up to the decided text's length must carry its code as first candidate, with the
    // results flag set. Every later box must have the flag clear.
    for (size_t i = 0; i < f.main.size(); ++i) {
      if (i < want.size()) {
        EXPECT_EQ(f.first(i), want[i]) << c.what << " box " << i;
        EXPECT_NE(f.main[i].flags & kHkResults, 0u) << c.what << " box " << i;
      } else {
        EXPECT_EQ(f.main[i].flags & kHkResults, 0u) << c.what << " box " << i;
      }
    }
    for (uint32_t code : c.traced) EXPECT_TRUE(f.traced(code)) << c.what << " " << hex(code);
    for (uint32_t code : c.absent) EXPECT_FALSE(f.traced(code)) << c.what << " " << hex(code);
  }
}

TEST(AddressRoad, AnOvermarkUnitIsDecidedThroughTheRecognitionLibrary) {
  AddrScripted scripted;
  AddrField f;
  f.shipped_blocks(CLASSREAD_LIB_DIR);
  // The four unit boxes have no features, so only the group comparison can decide them. The writer
  // marked 都 alone.
  std::vector<AddrBox> boxes = text_boxes("東京", kAD1);
  for (const char* unit : {"都", "道", "府", "県"}) {
    AddrBox b = empty_box(kAD1);
    b.group = 1;
    b.printed = code_of(unit);
    if (std::string(unit) == "都") b.expected = b.printed;  // the writer's mark
    boxes.push_back(b);
  }
  for (const AddrBox& b : text_boxes("千代田区", kADR)) boxes.push_back(b);
  ASSERT_EQ(0, f.run(sample_dic(), boxes));
  // One Change_Mark call, on record 2 (the 都 box). With that call, scripted_change_mark moves the
  // code to the group's box printed 都.
  ASSERT_EQ(f.marks.size(), 1u);
  EXPECT_EQ(f.marks[0].first, 2u);
  EXPECT_EQ(f.marks[0].second, code_of("都"));
  EXPECT_EQ(f.first(2), code_of("都"));
  // Records 6 to 9 hold 千代田区, so record 7 is 代.
  EXPECT_EQ(f.first(7), code_of("代"));
  // Every box of the group that expects a code is marked as read.
  EXPECT_NE(f.main[2].flags & kHkResults, 0u);
  // Record 3 (道) expected no code, so it is not marked as read.
  EXPECT_EQ(f.main[3].flags & kHkResults, 0u);
}

TEST(AddressRoad, AWorkAreaOneByteShortFailsAndOneOfTheStateSizeReads) {
  AddrScripted scripted;
  // One size a byte under the state's size, then the exact size.
  for (uint32_t size : {static_cast<uint32_t>(sizeof(AddressState)) - 1, static_cast<uint32_t>(sizeof(AddressState))}) {
    AddrField f;
    // A nonzero work_size replaces the block's own size in prepare().
    f.work_size = size;
    const int32_t r = f.run(sample_dic(), text_boxes("神奈川県", kAD1));
    if (size < sizeof(AddressState)) {
      EXPECT_EQ(r, -1);
      EXPECT_TRUE(f.traced(0xE2012001));
    } else {
      EXPECT_EQ(r, 0);
      // Record 3 is the fourth prefecture box, 県.
      EXPECT_EQ(f.first(3), code_of("県"));
    }
  }
}

// ---------------------------------------------------------------------------
// Block numbers.
// ---------------------------------------------------------------------------
TEST(AddressBlock, AWindowOfOneThatMakesAChildReturnsOneAndTheParentGoes) {
  AddrScripted scripted;
  AddrField f;
  f.shipped_blocks(CLASSREAD_LIB_DIR);
  // The shipped dic2 is cleared so that the one pattern written next is the only one.
  std::memset(f.dic2, 0, sizeof f.dic2);
  std::memcpy(f.dic2, "\x81\x93\x82\x53", 4);  // ％４: one to four digits
  Direct d(f, text_boxes("１", kADB));
  // With the base and rest stages turned off, only the block stage runs.
  ASSERT_EQ(0, d.road->block_stage(classread::addr::kNoBase | classread::addr::kNoRest));
  const std::vector<int32_t> live = d.live();
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(d.s->slots[live[0]].block_count, 1);
  EXPECT_EQ(d.s->slots[live[0]].state, classread::addr::kBlockStart);
  EXPECT_EQ(d.s->block_sets.count, 1);
  // Directly: the window of one makes its child.
  const int32_t h = d.road->add(d.s->slots[0], classread::addr::kPoolFull);
  d.s->slots[h].cand_count[0] = 1;
  d.s->slots[h].cand[0][0] = {f.k2_row[code_of("１")], 50.0f};
  d.s->window_record[0] = 0;
  EXPECT_EQ(1, d.road->match_patterns(h, 1));
}

// ---------------------------------------------------------------------------
// The rest stage through an analyser double.
// ---------------------------------------------------------------------------
TEST(AddressRest, TheAnalysersAnswerChoosesTheRestAndItsFailuresEndTheStage) {
  struct Case {
    const char* mode;
    uint32_t traced;         // 0: none expected
    bool rest_written;
  };
  const Case cases[] = {
      {"", 0, true},
      {"empty", 0xA2632024, false},
      {"fail", 0xA264000D, false},
      // The answer was read before the list failed to be freed: the stage
      // ends, and the reading it made stands.
      {"free-fails", 0xA2650057, true},
  };
  AddrScripted scripted;
  for (const Case& c : cases) {
    // The case's mode string is put into QUORREL_TEST_TITLEREAD, and the analyser double is loaded
    // from its own directory.
    testkit::Env mode("QUORREL_TEST_TITLEREAD", c.mode);
    testkit::Env dir("QUORREL_LIB_DIR", TITLEREAD_DOUBLE_DIR);
    plat::Module analyser = plat::load_library("TITLEREAD.dll");
    ASSERT_NE(analyser, nullptr);
    AddrField f;
    f.shipped_blocks(CLASSREAD_LIB_DIR);
    setenv("QUORREL_LIB_DIR", TITLEREAD_DOUBLE_DIR, 1);
    // prepare() hands this handle to the block as its analyser.
    f.titleread = analyser;
    const std::vector<AddrBox> boxes =
        join({text_boxes("神奈川県", kAD1), text_boxes("鎌倉市大町", kADR), text_boxes("山田様方", kADK)});
    const int32_t r = f.run(sample_dic(), boxes);
    plat::free_library(analyser);
    EXPECT_EQ(r, 0) << c.mode;
    if (c.traced != 0) {
      EXPECT_TRUE(f.traced(c.traced)) << c.mode;
    }
    // Records 0 to 3 hold 神奈川県, 4 to 8 hold 鎌倉市大町, and 9 to 12 hold 山田様方. So record 9 is 山, 12 is
    // 方, and 8 is 町.
    EXPECT_EQ(f.first(9), c.rest_written ? code_of("山") : 0) << c.mode;
    EXPECT_EQ(f.first(12), c.rest_written ? code_of("方") : 0) << c.mode;
    // The base levels are written whatever the analyser did.
    EXPECT_EQ(f.first(8), code_of("町")) << c.mode;
  }
}

// ---------------------------------------------------------------------------
// The postal code.
// ---------------------------------------------------------------------------
std::vector<AddrBox> postal_boxes(const std::string& digits) {
  std::vector<AddrBox> out;
  for (char c : digits) {
    AddrBox b;
    b.category = 0;
    if (c == ' ') {
      b.empty = true;
    } else if (c == '?') {
      // A box with ink and no candidate.
    } else {
      b.digit = c;
    }
    out.push_back(b);
  }
  return out;
}

// For example, 12-34567 keeps the hyphen, because it comes second, not after the third digit, and
// it counts toward the seven. 123--4567 drops only the first of its two hyphens. An empty box is
// skipped, and a box with no candidate leaves the string empty.
TEST(AddressPostal, DigitsDropOneHyphenAfterTheThirdAndStopAtSeven) {
  const struct {
    const char* boxes;
    const char* digits;
  } cases[] = {
      {"123-4567", "1234567"}, {"1234567", "1234567"}, {"12-34567", "12-3456"}, {"123--4567", "123-456"},
      {"123 4567", "1234567"}, {"12345678", "1234567"}, {"12?4567", ""},         {"", ""},
  };
  AddrField f;
  for (const auto& c : cases) {
    // The main list is one box; only the postal list matters here.
    f.prepare(sample_dic(), text_boxes("山", kADR), postal_boxes(c.boxes));
    char out[9];
    // The count leaves out the a4 table's closing all-zero row.
    classread::addr::postal_digits(f.b->block.lists[2], f.a4.data(), static_cast<uint32_t>(f.a4.size() - 1), out);
    EXPECT_STREQ(out, c.digits) << c.boxes;
  }
}

struct PostalService {
  // Declared before `zip`, so the directory is set for the object's whole life.
  testkit::Env dir{"QUORREL_LIB_DIR", QUAYSIDE_ANSWER_DOUBLE_DIR};
  std::vector<uint8_t> zip = image(0xDC82, 64, 64);
};

TEST(AddressPostal, EmptyBoxesAreFilledAndAgreeingDigitsConfirmTheAddress) {
  struct Case {
    const char* what;
    std::string postal;
    bool check;                   // RegPara word 6
    std::string written;          // the codes the empty boxes receive (low byte), or none
    bool confirmed;
  };
  const Case cases[] = {
      {"seven empty boxes: the first seven-digit code", "       ", false, "1000001", false},
      {"five empty boxes: the first short code", "     ", false, "10001", false},
      {"agreeing digits, checked", "1000001", true, "", true},
      {"agreeing digits with the hyphen, checked", "100-0001", true, "", true},
      {"agreeing digits, not checked", "1000001", false, "", false},
      {"other digits, checked", "1000002", true, "", false},
  };
  AddrScripted scripted;
  for (const Case& c : cases) {
    AddrField f;
    f.shipped_blocks(CLASSREAD_LIB_DIR);
    PostalService service;
    // RegPara word 6 turns the postal check on or off.
    f.word(6, c.check ? 1 : 0);
    // Two companion records, so the companion list is checked for the confirm flags too.
    f.companion.resize(2);
    ASSERT_EQ(0, f.run(sample_dic(), join({text_boxes("神奈川県", kAD1), text_boxes("鎌倉市", kADR)}),
                       postal_boxes(c.postal), &service.zip))
        << c.what;
    size_t k = 0;
    for (const HKANJI_CHAR& r : f.postal) {
      // Only boxes without features are filled, in order. For 1000001 the first box gets 0xF1, the
      // second 0xF0, and so on; k counts the boxes filled.
      if (r.features == nullptr && k < c.written.size()) {
        EXPECT_EQ(r.codes & 0xFFFF, 0xF0u | static_cast<uint32_t>(c.written[k] - '0')) << c.what << " " << k;
        EXPECT_EQ(r.flags & 0x1F, kHkResults | kHkSingle) << c.what;
        ++k;
      }
      // The confirmed state is 0x0D set in full, checked on every postal record as well as the
      // companion and main records below.
      EXPECT_EQ((r.flags & 0x0D) == 0x0D, c.confirmed) << c.what;
    }
    EXPECT_EQ(k, c.written.size()) << c.what;
    for (const HKANJI_CHAR& r : f.companion) EXPECT_EQ((r.flags & 0x0D) == 0x0D, c.confirmed) << c.what;
    for (size_t i = 0; i < f.main.size(); ++i) EXPECT_EQ((f.main[i].flags & 0x0D) == 0x0D, c.confirmed) << c.what;
  }
}

TEST(AddressPostal, TheRoadFillsAnEmptyAddressFromItsDigits) {
  AddrScripted scripted;
  AddrField f;
  PostalService service;
  // Empty boxes around an overmark box of no mark.
  std::vector<AddrBox> boxes(5, empty_box(kADR));
  AddrBox unmarked = empty_box(kADR);
  unmarked.group = 1;
  unmarked.printed = code_of("都");
  boxes.insert(boxes.begin() + 2, unmarked);
  ASSERT_EQ(0, f.run(sample_dic(), boxes, postal_boxes("1234567"), &service.zip));
  EXPECT_TRUE(f.traced(0x62012803));
  // 神, then (0x4040 passed over) 奈 in the next box, the overmark box
  // cleared, 川 and 県; the last box gets nothing.
  const uint16_t want[] = {code_of("神"), code_of("奈"), 0, code_of("川"), code_of("県"), 0};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(f.main[i].codes & 0xFFFF, want[i]) << i;
    // Results flag 0x11 is set in full exactly where a code was written.
    EXPECT_EQ((f.main[i].flags & 0x11) == 0x11, want[i] != 0) << i;
  }
  ASSERT_EQ(f.marks.size(), 1u);
  EXPECT_EQ(f.marks[0].first, 2u);
  // Code 0 makes scripted_change_mark clear the record's expected code and answer 1, without
  // marking any box.
  EXPECT_EQ(f.marks[0].second, 0);
  // Record 2 keeps kHkResults but not the rest of 0x11, unlike the boxes that got a code.
  EXPECT_EQ(f.main[2].flags & 0x11, kHkResults);
  // Without digits the road does not help.
  AddrField g;
  // Three empty postal boxes give no digits, so the run answers 1 with its own trace code.
  EXPECT_EQ(1, g.run(sample_dic(), std::vector<AddrBox>(3, empty_box(kADR)), postal_boxes("   "), &service.zip));
  EXPECT_TRUE(g.traced(0x62012804));
}

}  // namespace
