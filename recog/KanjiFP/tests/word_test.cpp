// Word recognition: candidate words from a word list written in the test,
// the decisions over scripted comparison results, the region between keys,
// the line-density normalisation against a reference written here from its
// steps, and whole address lines read with scripted word comparisons.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/diclist.h"
#include "recog/KanjiFP/seg/seg.h"
#include "recog/KanjiFP/tests/drawnline.h"
#include "recog/KanjiFP/tests/seglines.h"
#include "recog/KanjiFP/tests/templatecls.h"
#include "recog/KanjiFP/tests/wordlist.h"
#include "recog/KanjiFP/word/word.h"

namespace loosehand::test {
namespace {

// A list with two cities under prefecture 1 (Hokkaido), a district under it
// with a town, and a city with two wards under prefecture 13.
struct Sample {
  // The eight words follow the list's 47 prefecture entries, which is why entries is 55. Parents
  // are 1-based positions, so gun + 1 and yokohama + 1 point at the district's and the city's own
  // entries.
  Words w;
  size_t nobody, sapporo, hakodate, gun, town, yokohama, ward_a, ward_b;
  Sample() {
    nobody = w.add(49, 1, 47, {0xC2E7});   // position 47: no entry's parent
    sapporo = w.add(50, 1, 1, {0xBBA5, 0xCBD9});
    hakodate = w.add(51, 1, 1, {0xC8A1, 0xB4DB});
    gun = w.add(52, 3, 1, {0xB4E4, 0xC5C4});
    town = w.add(53, 4, static_cast<uint16_t>(gun + 1), {0xBCA1, 0xC5C4});
    yokohama = w.add(54, 1, 13, {0xB2A3, 0xC9CD});
    ward_a = w.add(55, 2, static_cast<uint16_t>(yokohama + 1), {0xC3E6});
    ward_b = w.add(56, 2, static_cast<uint16_t>(yokohama + 1), {0xC0BE});
  }
};

// Turns list positions back into the identifiers given to add.
std::vector<uint16_t> ids(const WordList& l, const std::vector<size_t>& positions) {
  std::vector<uint16_t> out;
  for (size_t p : positions) out.push_back(l.id(p));
  return out;
}

TEST(WordList, CandidatesAreTheChildrenOfThePreviousWordsOfTheKeysKind) {
  Sample s;
  const WordList l = s.w.list();
  EXPECT_EQ(l.entries, 55u);
  struct Case {
    const char* what;
    std::vector<uint16_t> previous;
    std::vector<uint16_t> keys;
    int result;
    std::vector<uint16_t> ids;
  };
  const std::vector<Case> cases = {
      {"cities of prefecture 1", {1, kOnlyFirst}, {kShi}, 0, {50, 51}},
      {"48 stands for prefecture 1", {48, kOnlyFirst}, {kShi}, 0, {50, 51}},
      {"a city's wards by its position", {54, kOnlyFirst}, {kKu}, 0, {55, 56}},
      {"a district's towns", {52, kOnlyFirst}, {kMachi}, 0, {53}},
      {"a tie: the children of both", {52, 54, kTied}, {kMachi, kKu}, 0, {53, 55, 56}},
      {"no previous word: every city", {}, {kShi}, 0, {49, 50, 51, 54}},
      {"no previous word: the prefectures", {}, {kKen}, 0, {}},
      {"no previous word: no towns", {}, {kMachi}, 0, {}},
      {"a known prefecture with 県", {13, kOnlyFirst}, {kKen}, kWordKnownPrefecture, {}},
      {"no village in the list", {1, kOnlyFirst}, {kMura}, kWordNoKind, {}},
      {"an unknown identifier", {99, kOnlyFirst}, {kShi}, kWordUnknownId, {}},
      {"no key", {1, kOnlyFirst}, {}, kWordNoKey, {}},
      {"eight keys", {1, kOnlyFirst}, {kShi, kShi, kShi, kShi, kShi, kShi, kShi, kShi}, kWordTooManyKeys, {}},
      {"five identifiers before the marker", {1, 2, 3, 4, 5, kOnlyFirst}, {kShi}, kWordPrevious, {}},
  };
  for (const Case& c : cases) {
    // The previous identifiers and marker must end with 0.
    std::vector<uint16_t> prev = c.previous;
    prev.push_back(0);
    std::vector<size_t> out;
    EXPECT_EQ(Kf_wordlist(l, prev.data(), c.keys.data(), static_cast<int>(c.keys.size()), out), c.result) << c.what;
    // The prefectures case is checked after the loop, by count, so its empty ids are not compared.
    if (c.result == 0 && std::string(c.what) != "no previous word: the prefectures") {
      EXPECT_EQ(ids(l, out), c.ids) << c.what;
    }
  }
  // Without a previous word, 県 lists the 47 prefectures.
  std::vector<size_t> out;
  const uint16_t none[1] = {0};
  const uint16_t ken[1] = {kKen};
  ASSERT_EQ(Kf_wordlist(l, none, ken, 1, out), 0);
  EXPECT_EQ(out.size(), 47u);
}

TEST(WordList, ScansStopAtTheMembersEndTheTerminatorOr4001Entries) {
  Words w;
  for (uint16_t i = 0; i < 5000; ++i) w.add(static_cast<uint16_t>(49 + i), 1, 1, {0xB0A1});
  // 5000 words are added, but the scan stops at 4001.
  EXPECT_EQ(w.list().entries, 4001u);
  // A member cut inside an entry reads only its whole entries.
  const std::vector<uint8_t>& b = w.bytes();
  // At 64 bytes an entry, 47 × 64 + 63 ends one byte short of the 48th entry.
  EXPECT_EQ(WordList(b.data(), 47 * 64 + 63).entries, 47u);
  // An identifier 0 ends the list early.
  std::vector<uint8_t> cut(b.begin(), b.begin() + 50 * 64);
  // Zeroing entry 10's first two bytes makes its identifier 0, so entries 0 to 9 remain.
  cut[10 * 64] = cut[10 * 64 + 1] = 0;
  EXPECT_EQ(WordList(cut.data(), cut.size()).entries, 10u);
  EXPECT_EQ(WordList(nullptr, 1000).entries, 0u);
}

TEST(WordList, TheMembersCheckRefusesDamagedLists) {
  using glyphcore::DicContent;
  Sample s;
  const std::vector<uint8_t> good = s.w.bytes();
  const glyphcore::DicMemberRow* row = glyphcore::dic_find_member("LEXDICF2.dic");
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->content, DicContent::WordList);
  EXPECT_EQ(glyphcore::dic_validate_payload(row->content, good.data(), good.size()), 0u);
  struct Case {
    const char* what;
    size_t entry, at;
    uint16_t value;
  };
  // The last row holds the terminator; the last case writes identifier 60 into it.
  const size_t end = good.size() / kWordEntryBytes - 1;  // the terminator
  const std::vector<Case> cases = {
      {"a city whose parent is past the list", s.sapporo, 38, 200},
      {"a town without a parent", s.town, 38, 0},
      {"an identifier twice", s.hakodate, 0, 50},
      {"a prefecture with a parent", 3, 38, 1},
      {"a prefecture numbered 49", 3, 0, 49},
      {"a city numbered as a prefecture", s.sapporo, 0, 30},
      {"a kind of 6", s.gun, 36, 6},
      {"a word without characters", s.yokohama, 44, 0},
      {"no terminator row", end, 0, 60},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    // The value is written as a little-endian 16-bit field at byte `at`. The cases use 0 for the
    // identifier, 36 for the kind, 38 for the parent and 44 for the first character.
    bad[c.entry * kWordEntryBytes + c.at] = static_cast<uint8_t>(c.value);
    bad[c.entry * kWordEntryBytes + c.at + 1] = static_cast<uint8_t>(c.value >> 8);
    EXPECT_EQ(glyphcore::dic_validate_payload(row->content, bad.data(), bad.size()), glyphcore::kDicMalformed)
        << c.what;
  }
  // The templates and their header take the kanji dictionary's forms.
  EXPECT_EQ(glyphcore::dic_find_member("LEXDICF1.dic")->content, DicContent::BayesKanji);
  EXPECT_EQ(glyphcore::dic_find_member("LEXDICF3.dic")->content, DicContent::BayesParams);
  const uint8_t short_header[8] = {};
  EXPECT_EQ(glyphcore::dic_validate_payload(DicContent::BayesParams, short_header, sizeof short_header),
            glyphcore::kDicMalformed);
}

TEST(WordKeep, MatchesAreAcceptedTiedOrRefused) {
  Sample s;
  const WordList l = s.w.list();
  // These are Dmax1 10, Mmin 3 and Dmax2 8. A result's row indexes cands: row 0 is Sapporo (50),
  // row 1 Hakodate, row 2 the district and row 3 a ward.
  const WordLimits limits{10, 3, 8};
  // Candidate positions: two cities, a district, a ward.
  const std::vector<size_t> cands = {s.sapporo, s.hakodate, s.gun, s.ward_a};
  struct Case {
    const char* what;
    std::vector<CCB_CAND> results;
    double aspect;
    int reason;
    bool found;
    uint16_t marker;
  };
  // Traced through the cases: a lone match passes at 10.0 but not at 10.5 against Dmax1 10. With
  // two results, 7 − 4 = 3 meets Mmin 3, while 6 − 4 = 2 does not. A best of 9 fails Dmax2 8
  // whatever its margin. Equal distances are a tie, kept only when both candidates are of one kind
  // (two cities, not a city and a district). Aspects 7.0 and 0.5 are refused, while 2.0 passes.
  const std::vector<Case> cases = {
      {"a lone match at exactly Dmax1", {{0, 10.0f}}, 2.0, 0, true, kOnlyFirst},
      {"a lone match past Dmax1", {{0, 10.5f}}, 2.0, 0, false, 0},
      {"a clear best", {{0, 4.0f}, {1, 7.0f}}, 2.0, 0, true, kOnlyFirst},
      {"a margin below Mmin", {{0, 4.0f}, {1, 6.0f}}, 2.0, 0, false, 0},
      {"a best past Dmax2", {{0, 9.0f}, {1, 20.0f}}, 2.0, 0, false, 0},
      {"a tie of one kind travels on", {{0, 5.0f}, {1, 5.0f}}, 2.0, 0, true, kTied},
      {"a tie of two kinds", {{0, 5.0f}, {2, 5.0f}}, 2.0, kWordTieOfKinds, false, 0},
      {"a word far too wide for its characters", {{0, 1.0f}}, 7.0, kWordAspect, false, 0},
      {"a word far too narrow", {{0, 1.0f}}, 0.5, kWordAspect, false, 0},
  };
  for (const Case& c : cases) {
    WordPart part;
    EXPECT_EQ(Kf_keep(l, c.results.data(), static_cast<uint32_t>(c.results.size()), cands, c.aspect, limits, part),
              c.reason)
        << c.what;
    EXPECT_EQ(part.found, c.found) << c.what;
    if (c.found) {
      EXPECT_EQ(part.marker, c.marker) << c.what;
      EXPECT_EQ(part.best, 50) << c.what;
      EXPECT_EQ(part.best_suffix, kShi) << c.what;
    }
  }
  // The tied pair's children: the next part reads the wards of both.
  WordPart tied;
  const CCB_CAND both[2] = {{0, 5.0f}, {1, 5.0f}};
  // Here row 0 is Sapporo and row 1 Yokohama. Only Yokohama has children, so the children of both
  // are its two wards.
  const std::vector<size_t> two_cities = {s.sapporo, s.yokohama};
  ASSERT_EQ(Kf_keep(l, both, 2, two_cities, 2.0, limits, tied), 0);
  ASSERT_EQ(tied.marker, kTied);
  const uint16_t prev[4] = {tied.best, tied.second, tied.marker, 0};
  std::vector<size_t> next;
  const uint16_t ku[1] = {kKu};
  ASSERT_EQ(Kf_wordlist(l, prev, ku, 1, next), 0);
  EXPECT_EQ(ids(l, next), (std::vector<uint16_t>{55, 56}));
}

TEST(WordKeep, SuffixesFollowKindsAndTheSpecialPrefectures) {
  Sample s;
  const WordList l = s.w.list();
  // For prefecture positions the suffix depends on the prefecture itself; other words take the
  // suffix of their kind.
  EXPECT_EQ(word_suffix(l, 0), kDo);
  EXPECT_EQ(word_suffix(l, 12), kTo);
  EXPECT_EQ(word_suffix(l, 25), kFu);
  EXPECT_EQ(word_suffix(l, 26), kFu);
  EXPECT_EQ(word_suffix(l, 1), kKen);
  EXPECT_EQ(word_suffix(l, s.gun), kGun);
  EXPECT_EQ(word_suffix(l, s.town), kMachi);
  EXPECT_EQ(word_suffix(l, s.ward_a), kKu);
}

// The line-density normalisation written out from its steps, as plainly as
// possible, to check the recogniser's own.
std::vector<std::vector<bool>> reference_norm(const std::vector<std::vector<bool>>& src) {
  const int h = static_cast<int>(src.size()), w = static_cast<int>(src[0].size());
  auto runs_of = [](const std::vector<bool>& line) {
    int n = 0;
    for (size_t i = 0; i < line.size(); ++i)
      if (line[i] && (i == 0 || !line[i - 1])) ++n;
    return n + 1;
  };
  auto median3 = [](std::vector<int> v) {
    std::vector<int> out = v;
    for (size_t i = 1; i + 1 < v.size(); ++i) {
      int a[3] = {v[i - 1], v[i], v[i + 1]};
      std::sort(a, a + 3);
      out[i] = a[1];
    }
    return out;
  };
  auto targets = [](const std::vector<int>& d) {
    long total = 0;
    // The total leaves out the last density, so the last line's running sum equals the total and
    // maps to 63. Densities {2, 3, 2} smooth to {2, 2, 2}, giving total 4 and targets 0, 31, 63.
    for (size_t i = 0; i + 1 < d.size(); ++i) total += d[i];
    std::vector<int> t;
    long run = 0;
    for (int v : d) {
      // total is 0 only for a single line, which maps to 0.
      t.push_back(total == 0 ? 0 : static_cast<int>(run * 63 / total));
      run += v;
    }
    return t;
  };
  std::vector<int> cd, rd;
  for (int x = 0; x < w; ++x) {
    std::vector<bool> col;
    for (int y = 0; y < h; ++y) col.push_back(src[y][x]);
    cd.push_back(runs_of(col));
  }
  for (int y = 0; y < h; ++y) rd.push_back(runs_of(src[y]));
  const std::vector<int> tx = targets(median3(cd)), ty = targets(median3(rd));
  std::vector<std::vector<bool>> out(64, std::vector<bool>(64, false));
  std::vector<bool> rx(64, false), ry(64, false);
  for (int x = 0; x < w; ++x) rx[tx[x]] = true;
  for (int y = 0; y < h; ++y) ry[ty[y]] = true;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (src[y][x]) out[ty[y]][tx[x]] = true;
  // Row 0 and column 0 are always targets, so every unhit row or column has a filled one before it
  // to copy.
  for (int y = 1; y < 64; ++y)
    if (!ry[y]) out[y] = out[y - 1];
  for (int x = 1; x < 64; ++x)
    if (!rx[x])
      for (int y = 0; y < 64; ++y) out[y][x] = out[y][x - 1];
  return out;
}

TEST(WordNorm, LineDensityNormalisationMatchesTheReference) {
  struct Case {
    const char* what;
    std::vector<std::array<int, 4>> boxes;  // inclusive, in a 200 × 120 image
    std::array<int32_t, 4> region;
  };
  const std::vector<Case> cases = {
      {"one solid box", {{10, 10, 49, 39}}, {10, 10, 49, 39}},
      {"three strokes and a bar", {{10, 10, 13, 60}, {30, 10, 33, 60}, {50, 10, 53, 60}, {10, 30, 53, 33}},
       {10, 10, 53, 60}},
      {"a small word inside a large region", {{100, 50, 130, 60}, {135, 48, 140, 70}}, {90, 40, 150, 80}},
      {"a region wider than 64 with gaps", {{5, 5, 8, 100}, {60, 5, 190, 9}, {100, 50, 101, 51}}, {5, 5, 190, 100}},
  };
  for (const Case& c : cases) {
    SegLines s(200, 120);
    const int line = s.add_line();
    for (const auto& b : c.boxes) s.box(line, b[0], b[1], b[2], b[3]);
    s.lines();
    const EXS_IMAGE& image = s.image();
    int32_t box[4] = {c.region[0], c.region[1], c.region[2], c.region[3]};
    uint8_t out[512];
    ASSERT_EQ(Kf_norm(image, box, out), 0) << c.what;
    std::vector<std::vector<bool>> src;
    for (int y = box[1]; y <= box[3]; ++y) {
      std::vector<bool> row;
      for (int x = box[0]; x <= box[2]; ++x) row.push_back(image.labels[static_cast<size_t>(y) * image.width + x] != 0);
      src.push_back(row);
    }
    const auto want = reference_norm(src);
    int differences = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        // The 512 bytes are 64 rows of four little-endian 16-bit words, with the leftmost pixel in
        // the top bit. Pixel x 17 of row y is bit 14 of word y × 4 + 1.
        const size_t word = static_cast<size_t>(y) * 4 + static_cast<size_t>(x / 16);
        const uint16_t v = static_cast<uint16_t>(out[2 * word] | out[2 * word + 1] << 8);
        const bool got = (v >> (15 - x % 16)) & 1;
        if (got != want[static_cast<size_t>(y)][static_cast<size_t>(x)]) ++differences;
      }
    EXPECT_EQ(differences, 0) << c.what;
  }
  SegLines s(20, 20);
  s.box(s.add_line(), 2, 2, 10, 10);
  s.lines();
  // A region 1500 wide is refused for size, and one reaching x 25 in a 20-wide image for position.
  int32_t big[4] = {0, 0, 1499, 10};
  uint8_t out[512];
  EXPECT_EQ(Kf_norm(s.image(), big, out), kWordNormSize);
  int32_t outside[4] = {0, 0, 25, 10};
  EXPECT_EQ(Kf_norm(s.image(), outside, out), kWordNormPosition);
}

// ---------------------------------------------------------------------------
// Whole lines with scripted comparisons.
// ---------------------------------------------------------------------------

// The comparison answers the listed identifiers that are among its class
// list, in the script's order, with the script's distances.
std::vector<std::pair<uint16_t, float>> g_answers;
// Counts word comparisons, so a test can tell which parts were compared.
int g_compares = 0;

int no_features(FTR_REQ* f) {
  f->out_length = 480;
  return 0;
}
// For each scripted pair in order, every list position with that code becomes a candidate at the
// scripted distance, up to wanted. Scripted identifiers missing from the list are skipped.
uint32_t scripted_words(const float*, const CMP_CODETBL* const* list, const HKANJI_DIC_HOLDER*, uint32_t wanted,
                        CCB_CAND* out) {
  ++g_compares;
  uint32_t n = 0;
  for (const auto& [id, d] : g_answers)
    for (uint32_t i = 0; list[i] != nullptr; ++i)
      if (list[i]->jis == id && n < wanted) out[n++] = CCB_CAND{i, d};
  return n;
}
// The class comparison entry is null; only word comparisons are scripted.
const SegClassifier kScriptedWords{regulate, no_features, nullptr, scripted_words};

// A line of words and keys drawn as boxes: each word a few boxes, each key
// one box.
class Address : public ::testing::Test {
 protected:
  void SetUp() override {
    set_seg_classifier(&kScriptedWords);
    g_answers.clear();
    g_compares = 0;
    const int line = lines_.add_line();
    // Words at x 10-59, 90-139, 170-219; keys at 64-84, 144-164, 224-244.
    for (int w = 0; w < 3; ++w) {
      // Words sit 80 pixels apart: for w 1 the word boxes are 90–110 and 118–139 at y 12–36, and
      // the key is 144–164 at y 8–40.
      lines_.box(line, 10 + 80 * w, 12, 30 + 80 * w, 36);
      lines_.box(line, 38 + 80 * w, 12, 59 + 80 * w, 36);
      lines_.box(line, 64 + 80 * w, 8, 84 + 80 * w, 40);
    }
    for (int w = 0; w < 3; ++w) key_.part[w] = HKANJI_KEYPART{0, 1, static_cast<int16_t>(64 + 80 * w), 8,
                                                             static_cast<int16_t>(84 + 80 * w), 40};
    key_.parts = 3;
    // Entry 4: Dmax1 10, Mmin 3, Dmax2 8.
    entry_ = {0, 0, 0, 0, 10, 0, 0, 0, 3, 0, 0, 0, 8, 0, 0, 0};
    // f1 and f3 are pointed at dummy bytes so they are non-null. The word list member's slot is
    // sized as the list plus a dictionary header.
    context_.f1 = dummy_;
    context_.f3 = dummy_;
    const glyphcore::DicMemberRow* row = glyphcore::dic_find_member("LEXDICF2.dic");
    context_.map[row->slot].size = static_cast<uint32_t>(sample_.w.bytes().size() + glyphcore::kDicHeaderSize);
  }
  void TearDown() override { set_seg_classifier(nullptr); }

  // Resets param_, rebuilds the SegLines stage and points it at this fixture's data. The reference
  // is to one stage_ member, so a later call overwrites a stage obtained earlier. At most four
  // previous identifiers are copied.
  HKANJI_STAGE& stage(uint32_t option, std::vector<uint16_t> previous = {}) {
    param_ = HKANJI_WORDPARAM{};
    param_.option = option;
    param_.first_line = 1;
    param_.last_line = 1;
    param_.start_x = 0;
    param_.end_x = 0x7FFF;
    for (size_t i = 0; i < previous.size() && i < 4; ++i) param_.previous[i] = previous[i];
    param_.word_list = sample_.w.bytes().data();
    HKANJI_STAGE& s = lines_.stage();
    s.param = &param_;
    s.entry = entry_.data();
    s.body = dummy_;
    s.context = &context_;
    return s;
  }

  Sample sample_;
  SegLines lines_{260, 50};
  HKANJI_KEY key_{};
  std::vector<uint8_t> entry_;
  uint8_t dummy_[64] = {};
  DIC_LIST context_{};
  HKANJI_WORDPARAM param_{};
};

TEST_F(Address, TheWordsBetweenTheKeysAreReadAsOneSequence) {
  // 北海道 (prefecture 1) 函館市 ... : the prefecture, then its city.
  key_.part[0].code = kDo;
  key_.part[1].code = kShi;
  key_.parts = 2;
  // The prefecture part answers 1 at 2.0 against 2 at 9.0, a margin of 7 ≥ Mmin 3. The city part
  // answers 51 at 3.0 against 50 at 9.0, a margin of 6, so Hakodate is read.
  g_answers = {{1, 2.0f}, {51, 3.0f}, {50, 9.0f}, {2, 9.0f}};
  HKANJI_WORD word{};
  ASSERT_EQ(Kf_wordctl(&stage(1), &key_, 1, &word), 0);
  EXPECT_EQ(word.parts, 2);
  EXPECT_EQ(word.ids[0], 1);
  EXPECT_EQ(word.ids[1], 51);
  EXPECT_EQ(word.marks[0], kDo);
  EXPECT_EQ(word.marks[1], kShi);
  EXPECT_EQ(word.codes[1][0], 0xC8A1);
  EXPECT_EQ(word.codes[1][2], 0);
  EXPECT_EQ(word.sequence, 0);
  // 2.5 lies halfway between the accepted distances 2.0 and 3.0.
  EXPECT_FLOAT_EQ(word.score, 2.5f);
  EXPECT_EQ(word.x0[0], 11);  // the region starts inside the line's box
  // 139 is the second word's right ink edge, just before the key at 144.
  EXPECT_EQ(word.x1[1], 139);
}

TEST_F(Address, OptionZeroStopsTheSequenceAtATownAndTheBestSequenceWins) {
  // 県-市-町 with option 0: read up to the city only.
  key_.part[0].code = kKen;
  key_.part[1].code = kShi;
  key_.part[2].code = kMachi;
  g_answers = {{13, 1.0f}, {54, 2.0f}, {2, 8.0f}};
  HKANJI_WORD word{};
  // 13 is 都: a 県 key reads it all the same.
  ASSERT_EQ(Kf_wordctl(&stage(0), &key_, 1, &word), 0);
  EXPECT_EQ(word.parts, 2);
  EXPECT_EQ(word.ids[1], 54);
  EXPECT_EQ(word.marks[0], kTo);
  // Only the prefecture and the city are compared; the town part is never reached under option 0.
  EXPECT_EQ(g_compares, 2);

  // Two sequences: a lone city read from the line's start (margin 0), and
  // the prefecture with its city (margins 3.5 and 0): the second wins.
  HKANJI_KEY two[2] = {key_, key_};
  two[0].parts = 1;
  two[0].part[0] = key_.part[1];
  two[1].parts = 2;
  g_answers = {{13, 1.0f}, {54, 2.0f}, {2, 4.5f}};
  ASSERT_EQ(Kf_wordctl(&stage(0), two, 2, &word), 0);
  EXPECT_EQ(word.sequence, 1);
  EXPECT_EQ(word.parts, 2);
}

TEST_F(Address, RegionsAndRequestsAreChecked) {
  HKANJI_WORD word{};
  // A key 9 pixels right of the line's start leaves a region 8 wide.
  HKANJI_KEY narrow = key_;
  narrow.parts = 1;
  narrow.part[0] = HKANJI_KEYPART{kKen, 1, 19, 8, 30, 40};
  EXPECT_EQ(Kf_wordctl(&stage(1), &narrow, 1, &word), kWordNarrow);
  narrow.part[0].x0 = 20;
  g_answers = {};
  // The region is now wide enough, but an empty script answers nothing.
  EXPECT_EQ(Kf_wordctl(&stage(1), &narrow, 1, &word), kWordNoMatch);
  EXPECT_EQ(lines_.trace().back(), kWordTrace | kWordNoMatch);
  // A key on a line outside the range.
  narrow.part[0].line = 2;
  EXPECT_EQ(Kf_wordctl(&stage(1), &narrow, 1, &word), kWordLine);
  // Nothing read: no sequence scored.
  key_.part[0].code = kKen;
  key_.parts = 1;
  // A lone match at 50 exceeds Dmax1 10, so no part is kept.
  g_answers = {{1, 50.0f}};
  EXPECT_EQ(Kf_wordctl(&stage(1), &key_, 1, &word), kWordNoSequence);
  // Invalid requests.
  EXPECT_EQ(Kf_wordctl(&stage(1), &key_, 33, &word), -101);
  HKANJI_STAGE& s = stage(1, {1, 2, 3, 4});
  EXPECT_EQ(Kf_wordctl(&s, &key_, 1, &word), -102);
  // t is the same stage object as s. stage(1) has just reset its fields, and only the context is
  // cleared.
  HKANJI_STAGE& t = stage(1);
  t.context = nullptr;
  EXPECT_EQ(Kf_wordctl(&t, &key_, 1, &word), -101);
}

TEST_F(Address, AMarkGroupLineReadsThePrefectureInFrontOfItsMarks) {
  // end_x 60 limits the region to the first word's boxes, 10–59. The script gives 1 at 2.0 against
  // 26 at 7.0, a margin of 5 ≥ 3, so prefecture 1 is read with its suffix 道.
  const uint16_t group[6] = {kTo, kDo, kFu, kKen, 0, 0};
  g_answers = {{1, 2.0f}, {26, 7.0f}};
  HKANJI_STAGE& s = stage(1);
  param_.end_x = 60;
  HKANJI_WORD word{};
  ASSERT_EQ(Kf_wordrcg(&s, group, &word), 0);
  EXPECT_EQ(word.parts, 1);
  EXPECT_EQ(word.ids[0], 1);
  EXPECT_EQ(word.marks[0], kDo);
  EXPECT_FLOAT_EQ(word.score, 2.0f);

  struct Case {
    const char* what;
    std::vector<uint16_t> group;
    int end_x;
    uint32_t option;
    int32_t result;
  };
  const std::vector<Case> cases = {
      {"the first code is no key", {0xB0A1, kKen, 0, 0, 0, 0}, 60, 1, -203},
      {"six keys", {kKen, kShi, kKu, kGun, kMachi, kMura}, 60, 1, -202},
      {"a region of 8 pixels", {kKen, 0, 0, 0, 0, 0}, 7, 1, -204},
      {"option 0 and a town: an empty record", {kKu, kMachi, kMura, 0, 0, 0}, 60, 0, 0},
  };
  for (const Case& c : cases) {
    HKANJI_STAGE& t = stage(c.option);
    // end_x is set after stage() because the stage points at param_, so the change still reaches
    // the call.
    param_.end_x = static_cast<int16_t>(c.end_x);
    EXPECT_EQ(Kf_wordrcg(&t, c.group.data(), &word), c.result) << c.what;
  }
  // Nothing matches well enough: no word.
  g_answers = {{1, 20.0f}};
  HKANJI_STAGE& u = stage(1);
  param_.end_x = 60;
  EXPECT_EQ(Kf_wordrcg(&u, group, &word), kWordNoMarkWord);
}

// A drawn address line read end to end: keys by the key search, words by
// the template classifier over templates of the drawn words.
TEST(WordsDrawn, TheKeysAndWordsOfADrawnLineAreRead) {
  DrawnLine d(U"山形県米沢市");
  TemplateClassifier classifier(d.field);
  Words w;
  w.add(49, 1, 47, {0xC2E7});                               // position 47: nobody's parent
  const size_t yonezawa = w.add(50, 1, 6, {0xCAC6, 0xC2F4});
  w.add(51, 1, 6, {0xBCF2, 0xC5C4});                        // another city of the prefecture
  (void)yonezawa;
  // Templates: the right words from their own ink, the wrong ones from the
  // other word's.
  auto norm_of = [&](int from, int to) {
    // The box runs from glyph from's left edge to glyph to's right edge. Top and bottom start at 1
    // << 20 and −1, so the first glyph sets them and later glyphs widen them.
    int32_t box[4] = {d.boxes[static_cast<size_t>(from)][0], 1 << 20, d.boxes[static_cast<size_t>(to)][2], -1};
    for (int g = from; g <= to; ++g)
      box[1] = std::min(box[1], d.boxes[static_cast<size_t>(g)][1]), box[3] = std::max(box[3], d.boxes[static_cast<size_t>(g)][3]);
    std::vector<uint8_t> n(512);
    EXPECT_EQ(Kf_norm(d.lines.image(), box, n.data()), 0);
    return n;
  };
  // first covers glyphs 0–1 and second glyphs 3–4 of the drawn line.
  const std::vector<uint8_t> first = norm_of(0, 1), second = norm_of(3, 4);
  // Identifiers 6 and 50 compare against their own words' ink, while 7 and 51 take the other
  // word's.
  classifier.word_template(6, first.data());
  classifier.word_template(7, second.data());
  classifier.word_template(50, second.data());
  classifier.word_template(51, first.data());

  const std::vector<uint8_t> e3 = key_entry(key_class_list(), drawn_key_params());
  HKANJI_KEYPARAM kp{1, 1, 0, 1, 0x7FFF};
  const uint8_t body[4] = {};
  HKANJI_STAGE& ks = d.lines.stage();
  ks.param = &kp;
  ks.entry = e3.data();
  ks.body = body;
  ks.context = &classifier.context();
  HKANJI_KEY keys[kKeyResults];
  // n, the number of keys found, is what Kf_wordctl reads.
  const int n = K_keymoji(&ks, keys);
  ASSERT_GT(n, 0);

  DIC_LIST& context = classifier.context();
  context.f1 = body;
  context.f3 = body;
  // The slot size and f1/f3 are set on the classifier's own context and cleared at the end, so it
  // no longer points at body.
  context.map[glyphcore::dic_find_member("LEXDICF2.dic")->slot].size =
      static_cast<uint32_t>(w.bytes().size() + glyphcore::kDicHeaderSize);
  // Entry 4: Dmax1 50, Mmin 5, Dmax2 30.
  const uint8_t e4[16] = {0, 0, 0, 0, 50, 0, 0, 0, 5, 0, 0, 0, 30, 0, 0, 0};
  HKANJI_WORDPARAM wp{};
  wp.option = 1;
  wp.first_line = wp.last_line = 1;
  wp.end_x = 0x7FFF;
  wp.word_list = w.bytes().data();
  HKANJI_STAGE& ws = d.lines.stage();
  ws.param = &wp;
  ws.entry = e4;
  ws.body = body;
  ws.context = &context;
  HKANJI_WORD word{};
  ASSERT_EQ(Kf_wordctl(&ws, keys, n, &word), 0);
  ASSERT_EQ(word.parts, 2);
  EXPECT_EQ(word.ids[0], 6);
  EXPECT_EQ(word.ids[1], 50);
  EXPECT_EQ(word.marks[0], kKen);
  EXPECT_EQ(word.marks[1], kShi);
  context.map[glyphcore::dic_find_member("LEXDICF2.dic")->slot].size = 0;
  context.f1 = context.f3 = nullptr;
}

}  // namespace
}  // namespace loosehand::test
