// Compare requests: the insertion and final-order rules, and the
// pre-classification that narrows the list, on a printed-ANK dictionary whose
// distances the test sets directly and on a small Bayes dictionary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Moji_Recog/src/compare/cmp_request.h"
#include "platform/bytes.h"

namespace {

using glyphcore::CMP_REQUEST;

// A printed-ANK dictionary of one-block templates: template i is `dist[i]`
// away from an all-zero feature string.
struct Printed {
  std::vector<uint8_t> dic;
  std::vector<CMP_CODETBL> table;
  std::vector<uint32_t> features = std::vector<uint32_t>(56, 0);
  // rows: {template number, first of class}
  Printed(const std::vector<int>& dist, const std::vector<std::pair<int, bool>>& rows) {
    dic.assign(16 + 32 * dist.size(), 0);
    for (size_t i = 0; i < dist.size(); ++i) {
      uint8_t* t = dic.data() + 16 + 32 * i;
      t[16] = static_cast<uint8_t>(dist[i]);
      t[16 + 3] = 0x80;  // ends alternative
      t[16 + 2] = 0x80;  // ends group
      t[16 + 1] = 0x80;  // ends template
    }
    for (const auto& [n, first] : rows) {
      CMP_CODETBL r{};
      r.jis = static_cast<uint16_t>(0x2330 + table.size());
      r.sjis = 1;
      r.template_offset = static_cast<uint32_t>(16 + 32 * n - 16);
      r.flags = first ? 0x40000000u : 0;
      table.push_back(r);
    }
    table.push_back(CMP_CODETBL{});
  }
  std::vector<uint32_t> run(uint16_t wanted) {
    std::vector<const CMP_CODETBL*> list;
    for (size_t i = 0; i + 1 < table.size(); ++i) list.push_back(&table[i]);
    list.push_back(nullptr);
    std::vector<CCB_CAND> out(wanted + 1);
    CMP_REQUEST r;
    r.kind = 0x60;
    r.type = 1;
    r.wanted = wanted;
    r.dictionary = dic.data();
    r.features = features.data();
    r.out = out.data();
    r.class_table = table.data();
    r.class_list = list.data();
    const uint32_t n = glyphcore::cmp_request_run(r);
    EXPECT_EQ(r.capacity, n);
    // The empty entry follows a short answer; a full one writes nothing
    // past the wanted entries.
    EXPECT_EQ(out[n].row, n < wanted ? kNoCandidateRow : 0u);
    std::vector<uint32_t> rows;
    for (uint32_t i = 0; i < n; ++i) rows.push_back(out[i].row);
    return rows;
  }
};

TEST(CompareRequest, KeepsTheNearestInOrder) {
  Printed p({9, 3, 7, 1, 5}, {{0, true}, {1, true}, {2, true}, {3, true}, {4, true}});
  EXPECT_EQ(p.run(3), (std::vector<uint32_t>{3, 1, 4}));
  EXPECT_EQ(p.run(20), (std::vector<uint32_t>{3, 1, 4, 2, 0}));
}

TEST(CompareRequest, TieRules) {
  struct Case {
    const char* what;
    std::vector<int> dist;
    std::vector<std::pair<int, bool>> rows;
    uint16_t wanted;
    std::vector<uint32_t> expected;
  };
  const std::vector<Case> cases = {
      // Rows 1 and 2 share template 1; the list is full when row 2 ties the
      // worst: the class keeps its earlier row.
      {"a class keeps its earlier row", {2, 5}, {{0, true}, {1, false}, {1, false}}, 2, {0, 1}},
      // The flagged row of the class comes first, even when later.
      {"the first-of-class row wins", {2, 5}, {{0, true}, {1, false}, {1, true}}, 2, {0, 2}},
      // An equal worst of a class with no other entry is not taken.
      {"an equal worst of a lone class is dropped", {2, 5, 5}, {{0, true}, {1, true}, {2, true}}, 2, {0, 1}},
      // Equal distances of different classes stay in table order.
      {"ties in table order", {4, 4, 4}, {{2, true}, {0, true}, {1, true}}, 3, {0, 1, 2}},
      // A run of one class in the final order is in table order.
      {"one class's run in table order", {3}, {{0, false}, {0, false}, {0, true}}, 3, {2, 0, 1}},
  };
  for (const Case& c : cases) {
    Printed p(c.dist, c.rows);
    EXPECT_EQ(p.run(c.wanted), c.expected) << c.what;
  }
}

// A Bayes dictionary in form 'F' of simple-form templates: each class's
// distance grows with the distance of its mean to the features.
TEST(CompareRequest, PreClassificationNarrowsToTheSameBest) {
  const int d = 4;
  const int classes = 12;
  std::vector<uint8_t> dic(glyphcore::kDicHeadSize, 0);
  dic[0] = 'F';
  plat::put_le16(&dic[glyphcore::kDicHeadDimension], d);
  plat::put_le32(&dic[glyphcore::kDicHeadTemplates], glyphcore::kDicHeadSize);
  std::vector<CMP_CODETBL> table;
  const size_t tsize = 8 + 8 * d;
  for (int c = 0; c < classes; ++c) {
    std::vector<uint8_t> t(tsize, 0);
    t[0] = 1;  // simple form
    std::vector<float> mean = {float(c), float(c % 3), 0.5f, -float(c) / 2};
    for (int i = 0; i < d; ++i) plat::put_le32(&t[8 + 4 * i], std::bit_cast<uint32_t>(mean[i]));
    CMP_CODETBL r{};
    r.jis = static_cast<uint16_t>(0x3021 + c);
    r.template_offset = static_cast<uint32_t>(c * tsize);
    r.flags = 0x40000000u;
    double norm = 0;
    for (float m : mean) norm += double(m) * m;
    r.constant = static_cast<float>(-norm / 2);
    table.push_back(r);
    dic.insert(dic.end(), t.begin(), t.end());
  }
  table.push_back(CMP_CODETBL{});
  std::vector<const CMP_CODETBL*> list;
  for (int c = 0; c < classes; ++c) list.push_back(&table[c]);
  list.push_back(nullptr);
  const float x[d] = {6.2f, 0.1f, 0.5f, -3.0f};
  auto run = [&](uint16_t pre, uint16_t k, uint16_t wanted) {
    std::vector<CCB_CAND> out(wanted + 1);
    CMP_REQUEST r;
    r.kind = 0xA0;
    r.type = 1;
    r.pre_count = pre;
    r.wanted = wanted;
    r.k = k;
    r.n1 = 30;
    r.n2 = 10;
    r.s = 0.5f;
    r.t = 1.0f;
    r.dictionary = dic.data();
    r.features = x;
    r.out = out.data();
    r.class_table = table.data();
    r.class_list = list.data();
    const uint32_t n = glyphcore::cmp_request_run(r);
    out.resize(n);
    return out;
  };
  const std::vector<CCB_CAND> full = run(0, 1, 5);
  ASSERT_EQ(full.size(), 5u);
  EXPECT_EQ(full[0].row, 6u);  // the nearest mean
  const std::vector<CCB_CAND> narrowed = run(6, 1, 5);
  ASSERT_EQ(narrowed.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(narrowed[i].row, full[i].row);
    EXPECT_EQ(narrowed[i].distance, full[i].distance);
  }
  // k = 0: the pre-classifier decides alone.
  const std::vector<CCB_CAND> pre_only = run(6, 0, 3);
  ASSERT_EQ(pre_only.size(), 3u);
  EXPECT_EQ(pre_only[0].row, 6u);
  EXPECT_LT(pre_only[0].distance, pre_only[1].distance);
}

}  // namespace
