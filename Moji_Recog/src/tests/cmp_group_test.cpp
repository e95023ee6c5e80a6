// Group comparison: every character of a group gets the candidates a
// comparison of its own gives; the pre-classification buffer's capacity and
// the characters left out of a group.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "Moji_Recog/src/compare/cmp_request.h"
#include "platform/bytes.h"

namespace {

using glyphcore::CMP_REQUEST;

// Feature dimension of every template and every character here; it fixes the template size tsize
// in the constructor and how many feature floats characters() fills.
constexpr int kDim = 12;

// A Bayes dictionary of `n` classes with random means (simple form when
// `simple`, else one eigenvector), and feature vectors near random classes.
struct Bayes {
  // Dictionary bytes: a 48-byte header followed directly by one template of tsize bytes per class.
  std::vector<uint8_t> dic;
  // Class rows: one per class, a second row for every class whose number is a multiple of 3, then
  // an all-zero terminating row.
  std::vector<CMP_CODETBL> table;
  // Points into table, so it is built only once table has stopped growing; a later push_back on
  // table could reallocate it and leave these pointers dangling.
  std::vector<const CMP_CODETBL*> list;
  // xorshift state shared by the dictionary and by characters(), so both draw from one sequence
  // and the call order decides every value.
  uint64_t seed = 0x1234567;

  // One xorshift step (shifts 13, 7, 17), then seed % 1000 / 100 gives a value from 0.00 to 9.99
  // in steps of 0.01.
  float next() {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    return static_cast<float>(seed % 1000) / 100.0f;
  }

  explicit Bayes(int n) {
    // Template layout: an 8-byte head, the mean at +8, eigenvalue slots at +8 + 4*kDim and one
    // eigenvector at +8 + 8*kDim; for kDim 12 that is 8 + 96 + 48 = 152 bytes.
    const size_t tsize = 8 + 8 * kDim + 4 * kDim;
    // Zero-filled, so each template's head byte stays 0 and the unwritten eigenvalue and
    // eigenvector slots read as 0; for n 40 the buffer is 48 + 40 * 152 = 6128 bytes.
    dic.assign(48 + n * tsize, 0);
    dic[0] = 'F';
    // The dimension goes at +18 and the template-area offset at +36; an area offset of 48 puts the
    // area right after the header, and each row's template_offset counts from there.
    plat::put_le16(dic.data() + 18, kDim);
    plat::put_le32(dic.data() + 36, 48);
    for (int c = 0; c < n; ++c) {
      uint8_t* t = dic.data() + 48 + c * tsize;
      // Sum of the squared mean components, kept in double, for the row's constant below.
      double m2 = 0;
      for (int j = 0; j < kDim; ++j) {
        const float m = next();
        m2 += m * m;
        // Each mean component is stored as the little-endian bits of its float.
        plat::put_le32(t + 8 + 4 * j, std::bit_cast<uint32_t>(m));
      }
      plat::put_le32(t + 8 + 4 * kDim, std::bit_cast<uint32_t>(2.0f));  // eigenvalue
      plat::put_le32(t + 8 + 8 * kDim, std::bit_cast<uint32_t>(1.0f));  // eigenvector e0
      CMP_CODETBL r{};
      // Consecutive codes from 0x3021, one per class; the duplicate row below copies the same
      // code.
      r.jis = static_cast<uint16_t>(0x3021 + c);
      r.sjis = 1;
      // Every third class has a second row sharing its template.
      r.template_offset = static_cast<uint32_t>(c * tsize);
      // This flag marks the first row of a class, as the ordering rules in cmp_request_test.cpp
      // show; the duplicate row below clears it.
      r.flags = 0x40000000u;
      // Minus half the squared norm of the mean, the same constant the pre-classification test in
      // cmp_request_test.cpp gives its classes.
      r.constant = static_cast<float>(-m2 / 2);
      table.push_back(r);
      // Classes 0, 3, 6, … get a second row with the same template and no first-of-class flag; 40
      // classes give 14 such rows (54 rows in all), 10 classes give 4 (14 rows).
      if (c % 3 == 0) {
        r.flags = 0;
        table.push_back(r);
      }
    }
    table.push_back(CMP_CODETBL{});
    // Every row except the terminator; the nullptr pushed next ends the list.
    for (size_t i = 0; i + 1 < table.size(); ++i) list.push_back(&table[i]);
    list.push_back(nullptr);
  }

  // Builds the request shared by a whole group: wanted is 20 and pre_count and k come from the
  // caller; features and out stay unset, and EqualsOneByOne sets them per character for its single
  // comparisons.
  CMP_REQUEST request(uint16_t pre, uint16_t k) const {
    CMP_REQUEST r;
    r.kind = 0x90;
    r.type = 4;
    r.pre_count = pre;
    r.wanted = 20;
    r.k = k;
    r.n1 = 10;
    r.n2 = 10;
    r.s = 1.0f;
    r.t = 1.0f;
    r.dictionary = dic.data();
    r.class_table = table.data();
    r.class_list = list.data();
    return r;
  }
};

// Makes n zeroed character blocks whose first kDim feature floats come from b.next(); it advances
// b's generator, so b cannot be const.
std::vector<std::unique_ptr<CCB>> characters(Bayes& b, int n) {
  std::vector<std::unique_ptr<CCB>> v;
  for (int i = 0; i < n; ++i) {
    auto c = std::make_unique<CCB>();
    // Zeroing sets state, mode_bits, raw.count and compare_count to 0, the values the assertions
    // start from.
    std::memset(c.get(), 0, sizeof(CCB));
    auto* x = reinterpret_cast<float*>(c->features);
    for (int j = 0; j < kDim; ++j) x[j] = b.next();
    v.push_back(std::move(c));
  }
  return v;
}

// For each case a group of 5 characters is compared at once, and then each character alone through
// cmp_request_run with the same request; the stored candidates must match bit for bit.
TEST(CompareGroup, EqualsOneByOne) {
  struct Case {
    const char* what;
    uint16_t pre, k;
  };
  // pre 0 skips pre-classification; k 0 lets the pre-classifier decide alone; pre 30 is above
  // wanted 20.
  const Case cases[] = {{"whole list", 0, 1}, {"pre-classifier alone", 10, 0},
                        {"narrowed by the pre-classifier", 8, 1}, {"pre count above wanted", 30, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rebuilt for each case, so the seed restarts and every case sees the same dictionary and
    // characters.
    Bayes b(40);
    auto ccbs = characters(b, 5);
    std::vector<CCB*> group;
    for (auto& p : ccbs) group.push_back(p.get());
    const CMP_REQUEST req = b.request(c.pre, c.k);
    // Returns how many characters of the group were compared: here all 5.
    EXPECT_EQ(glyphcore::cmp_group_run(req, group.data(), 5), 5u);
    for (auto& p : ccbs) {
      CMP_REQUEST one = req;
      // Wanted 20 plus one slot, which a short answer fills with the empty entry.
      std::vector<CCB_CAND> out(21);
      one.features = p->features;
      one.out = out.data();
      const uint32_t n = glyphcore::cmp_request_run(one);
      // ASSERT ends this character's checks on a count mismatch, so the loop below never reads
      // past either answer.
      ASSERT_EQ(p->raw.count, n);
      EXPECT_NE(p->state & glyphcore::kCcbCompared, 0);
      // Pre-classified is set exactly when pre_count is non-zero.
      EXPECT_EQ((p->state & glyphcore::kCcbPreClassified) != 0, c.pre != 0);
      // Bit 0x8000 of mode_bits stays clear; CharacterLeftOutIsRejected sets it to leave a
      // character out.
      EXPECT_EQ(p->mode_bits & 0x8000, 0);
      EXPECT_EQ(p->compare_count, 1);
      for (uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(p->raw.cand[i].row, out[i].row);
        // Bit patterns are compared, so even a difference in the last float bit fails.
        EXPECT_EQ(std::bit_cast<uint32_t>(p->raw.cand[i].distance),
                  std::bit_cast<uint32_t>(out[i].distance));
      }
    }
  }
}

// The pre-classification buffer holds 30 entries {row, distance}, then the
// list of their indexes over them.
TEST(CompareGroup, PreBufferCapacity) {
  struct Case {
    uint16_t pre;
    bool kept;
  };
  // 30 pre-candidates fit the buffer; 31 do not, and every character of the group is refused.
  for (const Case c : {Case{30, true}, Case{31, false}}) {
    SCOPED_TRACE(c.pre);
    Bayes b(40);
    auto ccbs = characters(b, 2);
    CCB* group[] = {ccbs[0].get(), ccbs[1].get()};
    const CMP_REQUEST req = b.request(c.pre, 1);
    // A refused request compares no character, so the count is 0.
    EXPECT_EQ(glyphcore::cmp_group_run(req, group, 2), c.kept ? 2u : 0u);
    for (CCB* p : group) {
      // The capacity is 240 whether or not the request fits, so a pre_count of 31 does not grow
      // the buffer.
      EXPECT_EQ(p->pre_capacity, 240u);
      EXPECT_EQ((p->state & glyphcore::kCcbRejected) != 0, !c.kept);
      if (!c.kept) {
        EXPECT_EQ(p->raw.count, 0u);
        continue;
      }
      // The list over the buffer names the pre-candidates' rows.
      ASSERT_NE(p->pre_list, nullptr);
      // Walks the list up to its kNoCandidateRow end; each entry must be a real row (below
      // table.size() - 1, the terminator's index), and exactly pre_count (30) entries must appear.
      size_t n = 0;
      while (p->pre_list[n] != kNoCandidateRow) ASSERT_LT(p->pre_list[n++], b.table.size() - 1);
      EXPECT_EQ(n, 30u);
    }
  }
}

// Bayes(10) has 14 rows (10 classes plus the extra rows of classes 0, 3, 6 and 9), fewer than
// wanted 20.
TEST(CompareGroup, CharacterLeftOutIsRejected) {
  Bayes b(10);
  auto ccbs = characters(b, 3);
  // 0x8001 sets bit 0x8000, which leaves character 1 out of the group.
  ccbs[1]->mode_bits = 0x8001;
  CCB* group[] = {ccbs[0].get(), ccbs[1].get(), ccbs[2].get()};
  // Only the two characters left in are counted.
  EXPECT_EQ(glyphcore::cmp_group_run(b.request(0, 1), group, 3), 2u);
  EXPECT_EQ(ccbs[1]->state & (glyphcore::kCcbRejected | glyphcore::kCcbDecided),
            glyphcore::kCcbRejected | glyphcore::kCcbDecided);
  EXPECT_EQ(ccbs[1]->raw.count, 0u);
  // With 14 rows and wanted 20, a compared character gets every row of the table.
  EXPECT_EQ(ccbs[0]->raw.count, 14u);
  EXPECT_EQ(ccbs[2]->state & glyphcore::kCcbRejected, 0);
}

}  // namespace
