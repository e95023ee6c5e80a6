// The dictionary contents the classifiers read: the Bayes dictionaries, the
// printed templates, the kanji parameters and the class records' header as
// the writer stores them (byte for byte, and read back by the library's own
// engines and extractor), and the content checks that keep a damaged member
// from ever being read: at install where the member alone shows the fault,
// at open where only two members together do.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Moji_Recog/src/classify.h"
#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/dicwrite.h"
#include "Moji_Recog/src/tests/dicset.h"
#include "platform/bytes.h"

namespace {

using glyphcore::DicContent;
// Code expected from the content checks, install and open for a damaged member.
constexpr uint32_t kCorrupt = 0xE0002845;

// Reads a little-endian float stored at p.
float f32(const uint8_t* p) { return std::bit_cast<float>(plat::get_le32(p)); }

// ---------------------------------------------------------------------------
// Stored bytes
// ---------------------------------------------------------------------------

TEST(DicForms, FloatBayesDictionaryStoredBytes) {
  dicw::BayesDictionary d;
  d.form = 'F';
  d.raw_dimension = 2;
  d.dimension = 2;
  d.projection = {1.0f, 0.0f, 0.0f, 1.0f};
  d.templates.push_back({.mean = {1.0f, 2.0f}, .eigenvalues = {4.0f}, .eigenvectors = {{1.0f, 0.0f}}});
  d.templates.push_back({.simple = true, .mean = {0.5f, -1.0f}});
  std::vector<uint32_t> offsets;
  // Offsets count from the template area: template 0 takes 8 head + 8 mean + 8 eigenvalue + 8
  // eigenvector bytes = 32, so template 1 starts at 32.
  const std::vector<uint8_t> got = dicw::bayes_dictionary_bytes(d, &offsets);
  const std::vector<uint8_t> expected = {
      // header: form, raw and d at +16, table at +32, area at +36, no scale
      'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      48, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      // projection 1 0 / 0 1
      0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F,
      // template 0: head, mean 1 2, eigenvalues 4 0, eigenvector 1 0
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40,
      0, 0, 0x80, 0x40, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0,
      // template 1, simple form: head bit 0, mean 0.5 -1, empty eigenvalue slots
      1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0, 0, 0x80, 0xBF,
      0, 0, 0, 0, 0, 0, 0, 0};
  // The header says projection at 48 (right after the 48-byte header) and area at 64 (after 16
  // projection bytes); the simple template keeps its eigenvalue slots but has no eigenvector.
  EXPECT_EQ(got, expected);
  EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 32}));
}

// Form 'W' stores eigenvectors as 16-bit integers times the scale: 1.5 * 2 = 3, -2 * 2 = -4
// (0xFFFC); the single template is 8 + 8 + 8 + 4 = 28 bytes, 92 in all.
TEST(DicForms, WordBayesDictionaryStoredBytes) {
  dicw::BayesDictionary d;
  d.form = 'W';
  d.raw_dimension = 2;
  d.dimension = 2;
  d.projection = {1.0f, 0.0f, 0.0f, 1.0f};
  d.scale = 2.0f;
  d.templates.push_back({.mean = {1.0f, 2.0f}, .eigenvalues = {4.0f, 1.0f}, .eigenvectors = {{1.5f, -2.0f}}});
  const std::vector<uint8_t> got = dicw::bayes_dictionary_bytes(d);
  const std::vector<uint8_t> expected = {
      'W', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      48, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40,  // scale 2 at +44
      0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40,
      0, 0, 0x80, 0x40, 0, 0, 0x80, 0x3F,
      3, 0, 0xFC, 0xFF};  // 1.5 and -2 times the scale, 16 bits each
  EXPECT_EQ(got, expected);
  // Without a scale, the largest component becomes 32767.
  d.scale = 0.0f;
  // With scale 0 the writer chooses it so the largest |component| (2) becomes 32767: the scale is
  // 16383.5, and -2 is stored as -32767 (0x8001) at 64 + 8 + 8 + 8 + 2 = 90.
  const std::vector<uint8_t> chosen = dicw::bayes_dictionary_bytes(d);
  ASSERT_EQ(chosen.size(), expected.size());
  EXPECT_FLOAT_EQ(f32(&chosen[44]), 32767.0f / 2.0f);
  EXPECT_EQ(plat::get_le16(&chosen[90]), 0x8001);  // -32767
}

TEST(DicForms, BayesContentsThatDoNotHoldTheirFormAreNotWritten) {
  const dicw::BayesDictionary good = dicw::sample_bayes_dictionary('F', 4, 3, 2, 2);
  ASSERT_FALSE(dicw::bayes_dictionary_bytes(good).empty());
  const std::vector<std::pair<const char*, std::function<void(dicw::BayesDictionary&)>>> cases = {
      {"d 0", [](auto& d) { d.dimension = 0; }},
      {"unknown form", [](auto& d) { d.form = 'X'; }},
      {"projection short", [](auto& d) { d.projection.pop_back(); }},
      {"mean short", [](auto& d) { d.templates[1].mean.pop_back(); }},
      {"eigenvector short", [](auto& d) { d.templates[0].eigenvectors[1].pop_back(); }},
      {"k above d", [](auto& d) { d.templates[0].eigenvectors.resize(4, std::vector<float>(3)); }},
      {"simple form with eigenvectors", [](auto& d) { d.templates[0].simple = true; }},
      {"negative scale", [](auto& d) { d.scale = -1.0f; }},
  };
  // Each case damages a copy of the valid dictionary; the writer must answer with no bytes at all.
  for (const auto& [what, change] : cases) {
    dicw::BayesDictionary d = good;
    change(d);
    EXPECT_TRUE(dicw::bayes_dictionary_bytes(d).empty()) << what;
  }
}

// A block whose value i is first + step * i, masked to 7 bits, so every value stays within 0..127.
dicw::PrintedBlock block_of(uint8_t first, uint8_t step) {
  dicw::PrintedBlock b{};
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>((first + step * i) & 0x7F);
  return b;
}

TEST(DicForms, PrintedTemplatesStoredBytes) {
  // Group 1: two alternatives of one block; group 2: one alternative.
  dicw::PrintedTemplate t;
  // Group 1 has two one-block alternatives: values 0 to 15, and all 0x7F.
  t.groups.push_back({{block_of(0, 1)}, {block_of(0x7F, 0)}});
  t.groups.push_back({{block_of(1, 0)}});
  std::vector<uint32_t> offsets;
  const dicw::PrintedTemplate two[] = {t, t};
  // Each template is a 16-byte head plus three 16-byte blocks, so the second starts at 64.
  const std::vector<uint8_t> got = dicw::printed_templates_bytes(two, &offsets);
  // The end markers take bit 7 of bytes 3, 2 and 1 of an alternative's block; values above 127 are
  // refused, so that bit is free to carry them.
  std::vector<uint8_t> one(16, 0);  // the template's head
  // End of an alternative: bit 31 (bit 7 of byte 3).
  for (uint8_t v : {0, 1, 2, 0x83, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) one.push_back(v);
  // End of an alternative and of its group: bits 31 and 23.
  for (uint8_t v : {0x7F, 0x7F, 0xFF, 0xFF}) one.push_back(v);
  // The rest of the all-0x7F block.
  one.insert(one.end(), 12, 0x7F);
  // End of alternative, group and template: bits 31, 23 and 15.
  for (uint8_t v : {1, 0x81, 0x81, 0x81}) one.push_back(v);
  one.insert(one.end(), 12, 1);
  // The two equal templates are stored back to back.
  std::vector<uint8_t> expected = one;
  expected.insert(expected.end(), one.begin(), one.end());
  EXPECT_EQ(got, expected);
  EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 64}));

  // What the classifier could not walk is not written.
  const std::vector<std::pair<const char*, std::function<void(dicw::PrintedTemplate&)>>> cases = {
      {"no group", [](auto& p) { p.groups.clear(); }},
      {"value above 127", [](auto& p) { p.groups[0][0][0][3] = 0x80; }},
      {"alternatives of different lengths", [](auto& p) { p.groups[0][1].push_back(block_of(0, 0)); }},
      {"more than 14 feature blocks",
       [](auto& p) { p.groups[1][0].resize(14, block_of(0, 0)); }},
      {"empty alternative", [](auto& p) { p.groups[1][0].clear(); }},
  };
  // Each damaged copy is written alone; the writer returns no bytes.
  for (const auto& [what, change] : cases) {
    dicw::PrintedTemplate bad = t;
    change(bad);
    EXPECT_TRUE(dicw::printed_templates_bytes(std::span(&bad, 1)).empty()) << what;
  }
}

TEST(DicForms, KanjiParametersAndRecordFlagsStoredBytes) {
  // k, n1, n2 and pre_count go to 16-bit fields at 0, 2, 4 and 6; s and t go to floats at 16 and
  // 20; the rest up to kK3Size stays zero.
  const std::vector<uint8_t> k3 =
      dicw::k3_bytes({.k = 3, .n1 = 20, .n2 = 10, .pre_count = 30, .s = 1.5f, .t = 0.5f});
  std::vector<uint8_t> expected = {3, 0, 20, 0, 10, 0, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   0, 0, 0xC0, 0x3F, 0, 0, 0, 0x3F};
  expected.resize(glyphcore::kK3Size, 0);
  EXPECT_EQ(k3, expected);
  EXPECT_EQ(glyphcore::dic_validate_payload(DicContent::BayesParams, k3.data(), k3.size()), 0u);

  // The class records' member flags: valid, reject test only, no DP step.
  const dicw::ClassRecord r{.key = 5, .k = 4};
  // The writer adds bit 0 to the given flags 0x0014, giving 0x0015; the record count is at +2 and
  // the first record's k at 16 + 18.
  const std::vector<uint8_t> a5 = dicw::class_records_bytes(std::span(&r, 1), 0x0014);
  EXPECT_EQ(plat::get_le16(&a5[0]), 0x0015);
  EXPECT_EQ(plat::get_le16(&a5[2]), 1);
  EXPECT_EQ(plat::get_le16(&a5[16 + 18]), 4);
}

// The restricted recogniser's values follow the Bayes parameters: ten u16
// from +24, four floats from +44; the free-pitch reader's T and P are the
// floats at +96 and +100, and K3 must reach the last of them.
TEST(DicForms, KanjiParametersHoldTheRestrictedRecognisersValues) {
  // Every restricted value is set to a distinct number so that each field's position in the bytes
  // can be checked.
  dicw::K3Header h{.k = 2, .n1 = 20, .n2 = 10, .pre_count = 10, .s = 1.0f, .t = 1.0f};
  h.restricted = {.base_rank = 3,
                  .base_penalty = 21,
                  .prune_margin = 2,
                  .block_rank = 4,
                  .block_penalty = 22,
                  .candidates = 20,
                  .kana_penalty = 23,
                  .readings = 100,
                  .kanji_penalty = 24,
                  .acceptance = 0x1234,
                  .base_distance = 2.0f,
                  .base_unmatched = -2.0f,
                  .block_distance = 0.5f,
                  .block_unmatched = 1.5f,
                  .free_distance = 470.0f,
                  .free_unmatched = -0.25f};
  const std::vector<uint8_t> k3 = dicw::k3_bytes(h);
  // The restricted values start at +24: ten 16-bit values up to +44, then four floats up to +60.
  const std::vector<uint8_t> want = {
      2,    0,    20,   0,    10, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // k N1 N2 pre, zeros
      0,    0,    0x80, 0x3F, 0,  0, 0x80, 0x3F,                     // s t
      3,    0,    21,   0,    2,  0, 4,    0, 22, 0, 20, 0, 23, 0, 100, 0, 24, 0, 0x34, 0x12,
      0,    0,    0,    0x40,                                         // 2.0
      0,    0,    0,    0xC0,                                         // -2.0
      0,    0,    0,    0x3F,                                         // 0.5
      0,    0,    0xC0, 0x3F};                                        // 1.5
  ASSERT_EQ(glyphcore::kK3Size, k3.size());
  EXPECT_EQ(want, std::vector<uint8_t>(k3.begin(), k3.begin() + 60));
  // Bytes 60 to 95 stay zero between the restricted block and the free-pitch values.
  EXPECT_TRUE(std::all_of(k3.begin() + 60, k3.begin() + 96, [](uint8_t b) { return b == 0; }));
  const std::vector<uint8_t> free = {0, 0, 0xEB, 0x43,   // 470.0
                                     0, 0, 0x80, 0xBE};  // -0.25
  EXPECT_EQ(free, std::vector<uint8_t>(k3.begin() + 96, k3.begin() + 104));
  EXPECT_TRUE(std::all_of(k3.begin() + 104, k3.end(), [](uint8_t b) { return b == 0; }));
  // Reading the bytes back and writing them again gives the same bytes.
  const dicw::K3Header back = dicw::k3_read(k3);
  EXPECT_EQ(dicw::k3_bytes(back), k3);
  EXPECT_EQ(back.restricted.acceptance, 0x1234);
  EXPECT_EQ(back.restricted.block_unmatched, 1.5f);
  EXPECT_EQ(back.restricted.free_unmatched, -0.25f);
  // Too short for the restricted values: the head alone is read.
  const dicw::K3Header head = dicw::k3_read(std::span(k3.data(), 59));
  // 59 bytes hold the head but not the restricted block, so only the head is read and the
  // restricted values stay 0.
  EXPECT_EQ(head.n1, 20);
  EXPECT_EQ(head.restricted.base_rank, 0);
  // Too short for T and P: they read as 0, and the member is refused.
  const dicw::K3Header restricted_only = dicw::k3_read(std::span(k3.data(), 103));
  // 103 bytes hold the restricted block, but the free-pitch pair needs 104, so free_distance reads
  // 0.
  EXPECT_EQ(restricted_only.restricted.block_unmatched, 1.5f);
  EXPECT_EQ(restricted_only.restricted.free_distance, 0.0f);
  // A kanji-parameters member must reach 104 bytes; both shorter lengths are malformed.
  EXPECT_EQ(glyphcore::dic_validate_payload(DicContent::KanjiParams, k3.data(), 104), 0u);
  EXPECT_EQ(glyphcore::dic_validate_payload(DicContent::KanjiParams, k3.data(), 103), glyphcore::kDicMalformed);
  EXPECT_EQ(glyphcore::dic_validate_payload(DicContent::KanjiParams, k3.data(), 59), glyphcore::kDicMalformed);
  EXPECT_EQ(glyphcore::dic_find_member("LEXDICK3.dic")->content, DicContent::KanjiParams);
}

// The text allows full-line and trailing comments and spaces around '='; integers and floats go to
// their fields.
TEST(DicForms, RestrictedValuesFromText) {
  const std::string good =
      "# comment\nbase_rank = 5\nbase_penalty=21\nprune_margin = 2 # trailing\nblock_rank = 6\n"
      "block_penalty = 21\ncandidates = 20\nkana_penalty = 21\nreadings = 100\nkanji_penalty = 21\n"
      "acceptance = 10\nbase_distance = 1000.5\nbase_unmatched = 2000\nblock_distance = 3\nblock_unmatched = 4\n"
      "free_distance = 470\nfree_unmatched = 700.5\n";
  dicw::K3Restricted r;
  std::string error;
  ASSERT_TRUE(dicw::k3_restricted_from_text(good, r, &error)) << error;
  EXPECT_EQ(r.base_penalty, 21);
  EXPECT_EQ(r.readings, 100);
  EXPECT_EQ(r.base_distance, 1000.5f);
  EXPECT_EQ(r.block_unmatched, 4.0f);
  EXPECT_EQ(r.free_distance, 470.0f);
  EXPECT_EQ(r.free_unmatched, 700.5f);
  // Replaces the first occurrence of from in the valid text, to build one fault per case.
  const auto with = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  const struct {
    std::string text;
    const char* error;
  } bad[] = {
      {with("candidates = 20", "candidates = 21"), "line 7: not an integer in range: 21"},
      {with("readings = 100", "readings = 101"), "line 9: not an integer in range: 101"},
      {with("base_rank = 5", "base_rank = -1"), "line 2: not an integer in range: -1"},
      {with("acceptance = 10", "acceptance = ten"), "line 11: not an integer in range: ten"},
      {with("block_distance = 3", "block_distance = nan"), "line 14: not a number: nan"},
      {with("kana_penalty", "kana_rank"), "line 8: unknown name kana_rank"},
      {with("acceptance = 10\n", ""), "line 17: missing acceptance"},
      {with("block_rank = 6", "block_rank = 6\nblock_rank = 7"), "line 6: block_rank given twice"},
      {with("block_rank = 6", "block_rank 6"), "line 5: no '='"},
  };
  // Each bad text must fail with the exact message, which names the line, and must leave the
  // output untouched: base_rank stays 77.
  for (const auto& c : bad) {
    dicw::K3Restricted untouched{.base_rank = 77};
    error.clear();
    EXPECT_FALSE(dicw::k3_restricted_from_text(c.text, untouched, &error)) << c.error;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(untouched.base_rank, 77);
  }
}

TEST(DicForms, BarCodeTableStoredBytes) {
  std::array<uint8_t, 128> patterns{};
  patterns[0x03] = 0xF0;  // narrow narrow narrow narrow narrow wide wide: 0
  patterns[0x1A] = 0xC1;  // A
  std::array<uint8_t, 928> codes{};
  codes[glyphcore::kCodePrintKinds + 0xC1] = 0x08;
  codes[glyphcore::kCodePrintKinds + 0xF0] = 0x04;
  codes[glyphcore::kCodePrintKinds + 0x4E] = 0x02;  // +
  codes[glyphcore::kCodeHandKinds + 0xF1] = 0x40;   // handwritten kinds are not the bar code's
  // Only the printed kinds of codes are copied; the handwritten-kind entry leaves no trace in the
  // output.
  const std::vector<uint8_t> br = dicw::bar_code_bytes(patterns, codes, 1);
  // 286 bytes: the 128 patterns first, then the fields at 262 and 264, then the printed codes'
  // entries from 266 on.
  std::vector<uint8_t> expected(286, 0);
  expected[0x03] = 0xF0;
  expected[0x1A] = 0xC1;
  expected[262] = 32;  // NW-7
  expected[264] = 1;   // start and stop are data
  expected[266] = 0x08;       // A
  expected[270] = 0x04;       // 0
  expected[266 + 19] = 0x02;  // +
  EXPECT_EQ(br, expected);
  EXPECT_EQ(glyphcore::dic_validate_payload(DicContent::BarCodes, br.data(), br.size()), 0u);
  // One byte short of 286 is refused as corrupt.
  EXPECT_EQ(glyphcore::dic_validate_payload(DicContent::BarCodes, br.data(), 285), kCorrupt);
}

// ---------------------------------------------------------------------------
// Read back by the library's own readers
// ---------------------------------------------------------------------------

// The discriminant in double precision from the template's values (Bayes
// full form), with eigenvectors as the comparison sees them.
double bayes_model(const std::vector<float>& x, const dicw::BayesTemplate& t, int k, int n1, int n2,
                   double s, const std::function<double(float)>& component) {
  // Double-precision model of the full-form discriminant: h = n1 * s / n2, the log terms sum log(h
  // + λi) with λ 0 past k, and the residual is the squared distance minus each eigen-projection
  // weighted λ / (h + λ).
  const size_t d = t.mean.size();
  // Rounded through float; for n1 20, n2 10, s 1.5, h is 3.0.
  const double h = static_cast<float>(n1 * s / n2);
  double dist = 0, l = 0, projected = 0;
  for (size_t i = 0; i < d; ++i) {
    const double diff = static_cast<double>(x[i]) - t.mean[i];
    dist += diff * diff;
    l += std::log(h + (i < static_cast<size_t>(k) ? t.eigenvalues[i] : 0.0));
  }
  for (int j = 0; j < k; ++j) {
    double p = 0;
    for (size_t i = 0; i < d; ++i) p += component(t.eigenvectors[j][i]) * (x[i] - t.mean[i]);
    projected += t.eigenvalues[j] / (h + t.eigenvalues[j]) * p * p;
  }
  // The exponent is n2 + n1 + d - 1: 34 for n1 20, n2 10, d 5.
  return l + (n2 + n1 + static_cast<double>(d) - 1) * std::log(1.0 + (dist - projected) / (n1 * s));
}

dicw::BayesDictionary varied_dictionary(uint8_t form, uint16_t raw, uint16_t d, int k, int classes) {
  // The sample dictionary is rewritten below with sine-valued eigenvectors of magnitude at most
  // 0.6.
  dicw::BayesDictionary dic = dicw::sample_bayes_dictionary(form, raw, d, static_cast<uint16_t>(k), classes);
  // Eigenvectors away from the axes, so every component counts.
  for (size_t c = 0; c < dic.templates.size(); ++c)
    for (size_t j = 0; j < dic.templates[c].eigenvectors.size(); ++j)
      for (size_t i = 0; i < d; ++i)
        dic.templates[c].eigenvectors[j][i] = std::sin(static_cast<float>(1 + c + 3 * j + 7 * i)) * 0.6f;
  return dic;
}

// Both forms are checked against one model; only the way eigenvector components are read differs.
TEST(DicForms, BayesTemplatesReadBackThroughTheEngines) {
  for (uint8_t form : {uint8_t{'F'}, uint8_t{'W'}}) {
    SCOPED_TRACE(form);
    // d 5: not a multiple of 4.
    const dicw::BayesDictionary dic = varied_dictionary(form, glyphcore::kBayesKanjiRaw, 5, 3, 4);
    // Offsets of each template within the area, used to reach the template of class c.
    std::vector<uint32_t> offsets;
    const std::vector<uint8_t> bytes = dicw::bayes_dictionary_bytes(dic, &offsets);
    ASSERT_EQ(glyphcore::dic_validate_payload(DicContent::BayesKanji, bytes.data(), bytes.size()), 0u);
    const uint8_t* area = bytes.data() + plat::get_le32(&bytes[glyphcore::kDicHeadTemplates]);
    const double scale = f32(&bytes[glyphcore::kDicHeadScale]);
    // For 'W', each component is rounded to the stored 16-bit integer and divided back by the
    // scale, as the engine reads it; for 'F' it is the float itself.
    const auto component = [&](float v) {
      return form == 'W' ? std::nearbyint(v * scale) / scale : static_cast<double>(v);
    };
    const std::vector<float> x = {0.3f, 1.7f, -0.4f, 2.2f, 0.9f};
    for (size_t c = 0; c < dic.templates.size(); ++c) {
      const uint8_t* tmpl = area + offsets[c];
      const float got = form == 'F' ? comp_bays_F(x.data(), tmpl, 5, 3, 20, 10, 1.5, 1.0)
                                    : comp_bays_W(x.data(), tmpl, 5, 3, 20, 10, 1.5, 1.0, scale);
      const double want = bayes_model(x, dic.templates[c], 3, 20, 10, 1.5, component);
      // Relative tolerance of 1e-5 of the model's magnitude.
      EXPECT_NEAR(got, want, 1e-5 * std::fabs(want)) << c;
      // The pre-classifier reads the mean.
      double dot = 0;
      for (size_t i = 0; i < 5; ++i) dot += static_cast<double>(dic.templates[c].mean[i]) * x[i];
      // With 0.5 as the last argument the pre-classifier gives -(0.5 + mean · x).
      EXPECT_NEAR(class_bays_F(x.data(), tmpl, 5, 0.5), -(0.5 + dot), 1e-5);
    }
  }
}

TEST(DicForms, TheProjectionTableFeedsTheExtractor) {
  // A handwritten-ANK dictionary whose projection picks raw values 3, 10
  // and 170: the extractor, given the stored table as classification gives
  // it, answers exactly those values of an identity projection.
  dicw::BayesDictionary dic = dicw::sample_bayes_dictionary('F', glyphcore::kBayesAnkRaw, 3, 1, 1);
  // Row i of the projection selects raw value picks[i] alone; each row is kBayesAnkRaw wide.
  std::fill(dic.projection.begin(), dic.projection.end(), 0.0f);
  const size_t picks[3] = {3, 10, 170};
  for (size_t i = 0; i < 3; ++i) dic.projection[i * glyphcore::kBayesAnkRaw + picks[i]] = 1.0f;
  const std::vector<uint8_t> bytes = dicw::bayes_dictionary_bytes(dic);
  ASSERT_EQ(glyphcore::dic_validate_payload(DicContent::BayesAnk, bytes.data(), bytes.size()), 0u);

  // 6 bytes per row for 48 rows; rows 8 to 39 get a pattern in bytes 1 to 3, with full bytes on
  // every fifth row.
  std::vector<uint8_t> image(6 * 48, 0);  // word-order image, 48 pixels square
  for (int y = 8; y < 40; ++y)
    for (int b = 1; b < 4; ++b) image[y * 6 + b] = y % 5 == 0 ? 0xFF : 0x3C;
  // The raw values through two identity projections of 90 rows: raw 0 .. 89
  // and 86 .. 175.
  std::vector<float> low(90 * glyphcore::kBayesAnkRaw, 0.0f), high = low;
  // Two identity windows of 90 rows because the extractor accepts at most 90 outputs; raw 170 lies
  // in the second, at 170 - 86 = 84.
  for (size_t i = 0; i < 90; ++i) {
    low[i * glyphcore::kBayesAnkRaw + i] = 1.0f;
    high[i * glyphcore::kBayesAnkRaw + 86 + i] = 1.0f;
  }
  auto run = [&](const float* matrix, uint16_t out_dimension, std::vector<float>& out) {
    out.assign(out_dimension, 0.0f);
    // Every run extracts the same 40 by 40 region at (4, 4).
    FTR_REQ q{};
    q.x = 4;
    q.y = 4;
    q.width = 40;
    q.height = 40;
    q.image = image.data();
    q.output = out.data();
    q.row_bytes = 6;
    q.matrix = matrix;
    q.raw_dimension = glyphcore::kBayesAnkRaw;
    q.out_dimension = out_dimension;
    return get_ftr_hanks(&q);
  };
  // The table as classification hands it over: the header's offset into a
  // payload that lies 4-byte aligned, as the mapped member does.
  std::vector<float> aligned((bytes.size() + 3) / 4);
  std::memcpy(aligned.data(), bytes.data(), bytes.size());
  const auto* payload = reinterpret_cast<const uint8_t*>(aligned.data());
  const auto* table = reinterpret_cast<const float*>(payload + plat::get_le32(payload + glyphcore::kDicHeadTable));
  std::vector<float> projected, first, second;
  ASSERT_EQ(run(table, plat::get_le16(payload + glyphcore::kDicHeadDimension), projected), 0);
  ASSERT_EQ(run(low.data(), 90, first), 0);
  ASSERT_EQ(run(high.data(), 90, second), 0);
  // The stored table picks exactly the raw values 3, 10 and 170, bit for bit as the identity
  // windows give them.
  EXPECT_EQ(projected[0], first[3]);
  EXPECT_EQ(projected[1], first[10]);
  EXPECT_EQ(projected[2], second[170 - 86]);
  // Guards against a blank image, where every comparison above would pass trivially.
  EXPECT_NE(projected, std::vector<float>(3, 0.0f));
}

// L1 distance over the 16 values, with bit 7 of the feature bytes masked off.
uint32_t block_distance(const dicw::PrintedBlock& t, const uint8_t* f) {
  uint32_t s = 0;
  for (size_t i = 0; i < 16; ++i) s += static_cast<uint32_t>(std::abs(int{t[i]} - int{f[i] & 0x7F}));
  return s;
}

TEST(DicForms, PrintedTemplatesReadBackThroughTheDistance) {
  // Three groups (5, 6 and 3 feature blocks) of 1 to 3 alternatives; the
  // distance sums each group's best alternative.
  dicw::PrintedTemplate t;
  // 5 + 6 + 3 = 14 blocks per alternative, the whole 224-byte (56 uint32) feature string.
  const size_t lengths[3] = {5, 6, 3};
  for (size_t g = 0; g < 3; ++g) {
    std::vector<std::vector<dicw::PrintedBlock>> group;
    // Group g has g + 1 alternatives, so 1, 2 and 3.
    for (size_t a = 0; a <= g; ++a) {
      std::vector<dicw::PrintedBlock> alternative;
      for (size_t b = 0; b < lengths[g]; ++b)
        alternative.push_back(block_of(static_cast<uint8_t>(11 * g + 17 * a + 5 * b), static_cast<uint8_t>(a + 1)));
      group.push_back(alternative);
    }
    t.groups.push_back(group);
  }
  const std::vector<uint8_t> bytes = dicw::printed_templates_bytes(std::span(&t, 1));
  ASSERT_EQ(glyphcore::dic_validate_payload(DicContent::Printed, bytes.data(), bytes.size()), 0u);
  uint32_t features[56];
  auto* f = reinterpret_cast<uint8_t*>(features);
  // Feature bytes range over 0..126.
  for (size_t i = 0; i < 224; ++i) f[i] = static_cast<uint8_t>((i * 37 + 5) % 127);
  uint32_t want = 0;
  size_t start = 0;
  // Each group takes its best alternative over the blocks from start; start then moves past the
  // group's length.
  for (size_t g = 0; g < 3; ++g) {
    uint32_t best = UINT32_MAX;
    for (const auto& alternative : t.groups[g]) {
      uint32_t sum = 0;
      for (size_t b = 0; b < alternative.size(); ++b) sum += block_distance(alternative[b], f + 16 * (start + b));
      best = std::min(best, sum);
    }
    want += best;
    start += lengths[g];
  }
  // With 0 as the third argument the full sum comes back; a limit one below it gives 10000.
  EXPECT_EQ(comp_tagen(features, bytes.data(), 0), static_cast<int32_t>(want));
  EXPECT_EQ(comp_tagen(features, bytes.data(), want - 1), 10000);
}

// The sample set opens, and the kanji comparison through the context (K1,
// K2 and the K3 parameters) finds a class at its own mean first, at the
// distance the engine gives with K3's values.
TEST(DicForms, TheSampleSetsKanjiMembersClassifyThroughTheContext) {
  // A freshly written and installed sample set opens with K1, K3 and T1 loaded.
  testkit::Sandbox sb;
  const gctest::SampleSet set = gctest::write_set(sb, "forms");
  EXPECT_TRUE(dicw::check_set(set.src).empty());
  ASSERT_EQ(gctest::install(set), 0u);
  gctest::Context dic = gctest::make_context();
  ASSERT_EQ(Vesk_MojiRecog_Open(dic.get()), 0u);
  ASSERT_NE(dic->k1, nullptr);
  ASSERT_NE(dic->k3, nullptr);
  ASSERT_NE(dic->t1, nullptr);
  const uint16_t d = plat::get_le16(dic->k1 + glyphcore::kDicHeadDimension);
  const auto* rows = reinterpret_cast<const CMP_CODETBL*>(dic->k2);
  // Row 2's template in K1's area; x is set to its mean, so row 2 should be the nearest class.
  const uint8_t* tmpl = dic->k1 + plat::get_le32(dic->k1 + glyphcore::kDicHeadTemplates) + rows[2].template_offset;
  std::vector<float> x(d);
  for (size_t i = 0; i < d; ++i) x[i] = f32(tmpl + 8 + 4 * i);
  CCB_CAND out[21] = {};
  ASSERT_GE(Vesk_MjRcg_HKanji_Compare(x.data(), nullptr, dic.get(), 20, out, 0), 1u);
  EXPECT_EQ(out[0].row, 2u);
  const uint8_t* k3 = dic->k3;
  // Same engine, with k, n1 and n2 from K3 at 0, 2 and 4, s and t at 16 and 20, and K1's scale;
  // the distances must be equal exactly.
  const float want = comp_bays_W(x.data(), tmpl, d, plat::get_le16(k3), plat::get_le16(k3 + 2),
                                 plat::get_le16(k3 + 4), f32(k3 + 16), f32(k3 + 20),
                                 f32(dic->k1 + glyphcore::kDicHeadScale));
  EXPECT_EQ(out[0].distance, want);
}

// ---------------------------------------------------------------------------
// Damaged members
// ---------------------------------------------------------------------------

std::vector<uint8_t> payload_of(const std::vector<uint8_t>& member) {
  // Strips the member header and keeps the payload the content check reads.
  return std::vector<uint8_t>(member.begin() + glyphcore::kDicHeaderSize, member.end());
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { plat::put_le32(&b[at], v); }
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { plat::put_le16(&b[at], v); }

struct Damage {
  const char* what;
  const char* member;
  // Applied to a copy of the payload before it is re-packed.
  std::function<void(std::vector<uint8_t>&)> change;  // on the payload
};

// Each member alone shows its fault: refused by its content check, at
// install and at open, with the code of a corrupt member; nothing crashes.
TEST(DicForms, DamagedContentsAreRefusedAtInstallAndOpen) {
  // Offsets in a Bayes payload: raw dimension at 16, d at 18, projection at 32, area at 36, scale
  // at 44.
  const std::vector<Damage> cases = {
      {"A3 cut inside its header", "LEXDICA3.dic", [](auto& b) { b.resize(40); }},
      {"A3 cut inside its projection", "LEXDICA3.dic", [](auto& b) { b.resize(48 + 100); }},
      {"A3 projection past the end", "LEXDICA3.dic", [](auto& b) { put32(b, 32, static_cast<uint32_t>(b.size() - 8)); }},
      {"A3 projection not on a float", "LEXDICA3.dic", [](auto& b) { put32(b, 32, 50); }},
      {"A3 template area past the end", "LEXDICA3.dic", [](auto& b) { put32(b, 36, static_cast<uint32_t>(b.size() + 1)); }},
      {"A3 d above the extractor's 90", "LEXDICA3.dic", [](auto& b) { put16(b, 18, 91); }},
      {"A3 d 0", "LEXDICA3.dic", [](auto& b) { put16(b, 18, 0); }},
      {"A3 raw dimension not 176", "LEXDICA3.dic", [](auto& b) { put16(b, 16, 392); }},
      {"A3 unknown form", "LEXDICA3.dic", [](auto& b) { b[0] = 'X'; }},
      {"K1 d above the extractor's 120", "LEXDICK1.dic", [](auto& b) { put16(b, 18, 121); }},
      {"K1 raw dimension not 392", "LEXDICK1.dic", [](auto& b) { put16(b, 16, 176); }},
      {"K1 word scale 0", "LEXDICK1.dic", [](auto& b) { put32(b, 44, 0); }},
      {"K1 word scale not a number", "LEXDICK1.dic", [](auto& b) { put32(b, 44, 0x7FC00000); }},
      {"T1 last template without its end bit", "LEXDICT1.dic", [](auto& b) { b[b.size() - 15] &= 0x7F; }},
      {"T1 not whole blocks", "LEXDICT1.dic", [](auto& b) { b.resize(b.size() - 8); }},
      {"T1 a head alone", "LEXDICT1.dic", [](auto& b) { b.resize(16); }},
      {"K3 cut before t", "LEXDICK3.dic", [](auto& b) { b.resize(20); }},
      {"K3 cut before the restricted recogniser's last value", "LEXDICK3.dic", [](auto& b) { b.resize(59); }},
      {"K3 cut before the free-pitch reader's P", "LEXDICK3.dic", [](auto& b) { b.resize(103); }},
  };
  // A fresh sandbox per case, so no damage carries over to the next.
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::Sandbox sb;
    const gctest::SampleSet set = gctest::write_set(sb, "one");
    const std::string file = "/" + std::string(c.member);
    std::vector<uint8_t> payload = payload_of(gctest::slurp(set.src + file));
    c.change(payload);
    const glyphcore::DicMemberRow* row = glyphcore::dic_find_member(c.member);
    EXPECT_EQ(glyphcore::dic_validate_payload(row->content, payload.data(), payload.size()), kCorrupt);
    // Re-packed with a valid header and checksum: the content check meets it.
    const std::vector<uint8_t> member = dicw::member_bytes(c.member, payload);
    // The writer refuses the damaged payload.
    EXPECT_EQ(dicw::write_member(set.src, c.member, payload), 13u);  // the writer will not write it

    // Open: over a good installation.
    ASSERT_EQ(gctest::install(set), 0u);
    // The damaged member replaces a good installed one, bypassing install's checks.
    gctest::spit(set.inst + file, member);
    gctest::Context dic = gctest::make_context();
    // The open fails and keeps nothing: flags are 0 and no dictionary pointer is set.
    EXPECT_EQ(Vesk_MojiRecog_Open(dic.get()), kCorrupt);
    EXPECT_EQ(dic->flags, 0u);
    EXPECT_EQ(dic->a3, nullptr);
    EXPECT_EQ(dic->k1, nullptr);

    // Install: from a source folder holding it; nothing is installed.
    const gctest::SampleSet other = gctest::write_set(sb, "other", {.key = "Other", .title = "Other"});
    gctest::spit(other.src + file, member);
    // Install stops with the same code and copies nothing.
    EXPECT_EQ(gctest::install(other), kCorrupt);
    EXPECT_FALSE(std::filesystem::exists(other.inst + file));
    // The writer's check of the whole set reports this single member, with the same code.
    const std::vector<std::string> findings = dicw::check_set(other.src);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0], std::string(c.member) + ": corrupt (0xE0002845)");
  }
}

// Faults that only two members together show: each member installs, the
// open refuses the set, the writer's set check names the row.
TEST(DicForms, TemplatesOutsideTheirDictionaryAreRefusedAtOpen) {
  // Class records are 64 bytes each, with the template offset at +12.
  const auto row_offset = [](size_t row, uint32_t offset) {
    return [=](std::vector<uint8_t>& b) { put32(b, 64 * row + 12, offset); };
  };
  const std::vector<std::pair<Damage, std::string>> cases = {
      {{"A4 row past A3", "LEXDICA4.dic", row_offset(3, 0x100000)},
       "LEXDICA4.dic row 3: template outside LEXDICA3.dic"},
      {{"A4 row whose eigenvectors run past A3", "LEXDICA4.dic",
        [](auto& b) {
          // The last template's offset for a row of the first class: the
          // dictionary's end cuts it only by its eigenvectors.
          const uint32_t last = plat::get_le32(&b[64 * 45 + 12]);
          // The first class's row points 8 bytes into the last template, so only its eigenvectors
          // reach past the dictionary's end.
          put32(b, 64 * 0 + 12, last + 8);
        }},
       "LEXDICA4.dic row 0: template outside LEXDICA3.dic"},
      // The largest k of the records counts; the last templates run past
      // the end first.
      {{"A5 k above what A3's templates hold", "LEXDICA5.dic", [](auto& b) { put16(b, 16 + 18, 6); }},
       "LEXDICA4.dic row 45: template outside LEXDICA3.dic"},
      {{"K3 k above what K1's templates hold", "LEXDICK3.dic", [](auto& b) { put16(b, 0, 5); }},
       "LEXDICK2.dic row 4: template outside LEXDICK1.dic"},
      {{"T2 row not on a block", "LEXDICT2.dic", row_offset(1, 8)},
       "LEXDICT2.dic row 1: template outside LEXDICT1.dic"},
      // 46 templates of a head and two alternatives of 14 blocks.
      {{"T2 row at T1's last block", "LEXDICT2.dic",
        [](auto& b) { put32(b, 64 * 2 + 12, 46 * (16 + 2 * 14 * 16) - 16); }},
       "LEXDICT2.dic row 2: template outside LEXDICT1.dic"},
  };
  // Only the source member changes; it is written with a valid header, so each member on its own
  // still passes.
  for (const auto& [c, finding] : cases) {
    SCOPED_TRACE(c.what);
    testkit::Sandbox sb;
    const gctest::SampleSet set = gctest::write_set(sb, "two");
    const std::string file = "/" + std::string(c.member);
    std::vector<uint8_t> payload = payload_of(gctest::slurp(set.src + file));
    c.change(payload);
    gctest::spit(set.src + file, dicw::member_bytes(c.member, payload));
    const std::vector<std::string> findings = dicw::check_set(set.src);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0], finding + " (0xE0002845)");
    // Install succeeds because no member alone shows the fault; only the open, seeing both members
    // together, refuses.
    ASSERT_EQ(gctest::install(set), 0u);
    gctest::Context dic = gctest::make_context();
    EXPECT_EQ(Vesk_MojiRecog_Open(dic.get()), kCorrupt);
    EXPECT_EQ(dic->flags, 0u);
    EXPECT_EQ(dic->a4_index, nullptr);
  }
}

// Rows 3 and 4 point far outside A3, but one is marked never-candidate and the other excluded, so
// neither the set check nor the open looks for their templates.
TEST(DicForms, RowsThatAreNeverComparedNeedNoTemplate) {
  testkit::Sandbox sb;
  const gctest::SampleSet set = gctest::write_set(sb, "never");
  std::vector<uint8_t> a4 = payload_of(gctest::slurp(set.src + "/LEXDICA4.dic"));
  put32(a4, 64 * 3 + 12, 0x100000);
  put32(a4, 64 * 3 + 20, plat::get_le32(&a4[64 * 3 + 20]) | glyphcore::kRowNeverCandidate);
  put32(a4, 64 * 4 + 12, 0x100000);
  put32(a4, 64 * 4 + 20, plat::get_le32(&a4[64 * 4 + 20]) | glyphcore::kRowExcluded);
  // The writer accepts the member, with its header and checksum valid.
  ASSERT_EQ(dicw::write_member(set.src, "LEXDICA4.dic", a4), 0u);
  EXPECT_TRUE(dicw::check_set(set.src).empty());
  ASSERT_EQ(gctest::install(set), 0u);
  gctest::Context dic = gctest::make_context();
  EXPECT_EQ(Vesk_MojiRecog_Open(dic.get()), 0u);
}

}  // namespace

// The word list is the word templates' class table: every entry's template
// must lie whole inside the word dictionary under the word header's k, and
// the word list itself must stay a valid member when it is written.
TEST(DicForms, WordEntriesMustLeadInsideTheWordTemplates) {
  // Three word templates; offsets gives the start of each.
  std::vector<uint32_t> offsets;
  const std::vector<uint8_t> f1 =
      dicw::bayes_dictionary_bytes(dicw::sample_bayes_dictionary(glyphcore::kBayesWord, 392, 8, 2, 3), &offsets);
  ASSERT_EQ(offsets.size(), 3u);
  // Rows 0 to 46 (p 1 to 47) cycle through offsets[p % 3]; row 47 uses offsets[0]; row 48, the
  // last, takes last_offset.
  const auto words = [&](uint32_t last_offset) {
    std::vector<dicw::WordEntry> e;
    for (uint16_t p = 1; p <= 47; ++p) e.push_back({p, 0, 0, offsets[p % 3], 0.0f, {static_cast<uint16_t>(0xB0A0 + p)}});
    e.push_back({49, 1, 47, offsets[0], 0.0f, {0xC2E7}});
    e.push_back({50, 1, 1, last_offset, 0.0f, {0xBBA5, 0xCBD9}});
    return dicw::word_list_bytes(e);
  };
  struct Case {
    const char* what;
    uint32_t last_offset;
    uint16_t k;
    const char* finding;  // "" when the set is whole
  };
  // For k 3, row 0 uses offsets[1], but row 1 (p 2) uses offsets[2], the last template, which is
  // the first to run past the end.
  const Case cases[] = {
      {"every template inside", offsets[2], 2, ""},
      {"the last entry past the dictionary", static_cast<uint32_t>(f1.size()), 2,
       "LEXDICF2.dic row 48: template outside LEXDICF1.dic"},
      {"the last entry cut by its eigenvectors", offsets[2] + 8, 2,
       "LEXDICF2.dic row 48: template outside LEXDICF1.dic"},
      {"a k above what the templates hold", offsets[2], 3, "LEXDICF2.dic row 1: template outside LEXDICF1.dic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> f2 = words(c.last_offset);
    ASSERT_FALSE(f2.empty());
    // The list alone is always valid; only the check against F1 and F3 together finds a template
    // outside.
    EXPECT_EQ(glyphcore::dic_validate_payload(DicContent::WordList, f2.data(), f2.size()), 0u);
    const std::vector<uint8_t> f3 = dicw::k3_bytes({c.k, 10, 10, 5, 1.0f, 1.0f});
    // Each member goes into the slot its member row names; the other slots stay empty.
    std::vector<glyphcore::DicPayload> slots(glyphcore::kDicSlots);
    auto put = [&](const char* name, const std::vector<uint8_t>& b) {
      slots[static_cast<size_t>(glyphcore::dic_find_member(name)->slot)] = {b.data(), b.size()};
    };
    put("LEXDICF1.dic", f1);
    put("LEXDICF2.dic", f2);
    put("LEXDICF3.dic", f3);
    std::string finding;
    // An empty finding means the whole set must pass; otherwise it must be refused as corrupt with
    // exactly that finding.
    EXPECT_EQ(glyphcore::dic_validate_set(slots, &finding), c.finding[0] == '\0' ? 0u : kCorrupt);
    EXPECT_EQ(finding, c.finding);
  }
  // Entries the list cannot hold are refused by the writer.
  for (const dicw::WordEntry& bad : {dicw::WordEntry{0, 1, 1, 0, 0.0f, {0xB0A1}}, dicw::WordEntry{49, 1, 1, 0, 0.0f, {}},
                                     dicw::WordEntry{49, 1, 1, 0, 0.0f, std::vector<uint16_t>(11, 0xB0A1)}})
    EXPECT_TRUE(dicw::word_list_bytes(std::span(&bad, 1)).empty());
}

// A set of the word templates, the word list and the word header opens;
// each member damaged behind the installer's back, alone or against the
// others, is refused at open and the context keeps none of them.
TEST(DicForms, DamagedWordMembersAreRefusedAtOpen) {
  std::vector<uint32_t> offsets;
  const std::vector<uint8_t> f1 =
      dicw::bayes_dictionary_bytes(dicw::sample_bayes_dictionary(glyphcore::kBayesWord, 392, 8, 2, 3), &offsets);
  std::vector<dicw::WordEntry> entries;
  for (uint16_t p = 1; p <= 47; ++p)
    entries.push_back({p, 0, 0, offsets[p % 3], 0.0f, {static_cast<uint16_t>(0xB0A0 + p)}});
  entries.push_back({49, 1, 47, offsets[0], 0.0f, {0xC2E7}});
  entries.push_back({50, 2, 49, offsets[2], 0.0f, {0xC3E6}});
  // The valid list: 47 entries, then two more pointing at templates 0 and 2.
  const std::vector<uint8_t> f2 = dicw::word_list_bytes(entries);
  const std::vector<uint8_t> f3 = dicw::k3_bytes({2, 10, 10, 5, 1.0f, 1.0f});
  testkit::Sandbox sb;
  const std::string src = sb.make_dir("words") + "/src";
  const std::string inst = sb.root() + "/words/inst";
  const std::vector<dicw::SetMember> members = {
      {"LEXDICF1.dic", f1, "word templates"}, {"LEXDICF2.dic", f2, "word list"}, {"LEXDICF3.dic", f3, "word header"}};
  ASSERT_EQ(dicw::write_set(src, "Words", "Word dictionary", 1, members), 0u);
  ASSERT_EQ(Vesk_MojiRecog_Install(src.c_str(), inst.c_str(), nullptr, 'C', 0), 0u);
  gctest::Context dic = gctest::make_context();
  // The valid set opens with all three word members loaded; it is closed before the damaged
  // installs.
  ASSERT_EQ(Vesk_MojiRecog_Open(dic.get()), 0u);
  EXPECT_NE(dic->f1, nullptr);
  EXPECT_NE(dic->f2, nullptr);
  EXPECT_NE(dic->f3, nullptr);
  Vesk_MojiRecog_Close(dic.get());

  struct Damage {
    const char* what;
    const char* member;
    std::function<void(std::vector<uint8_t>&)> change;
  };
  const Damage cases[] = {
      {"a ward whose parent is past the list", "LEXDICF2.dic", [](auto& b) { put16(b, 48 * 64 + 38, 60); }},
      {"a word list without its terminator", "LEXDICF2.dic", [](auto& b) { b.resize(b.size() - 64); }},
      {"a word whose template is past the templates", "LEXDICF2.dic",
       [&](auto& b) { put32(b, 48 * 64 + 12, static_cast<uint32_t>(f1.size())); }},
      {"templates of d 121", "LEXDICF1.dic", [](auto& b) { put16(b, 18, 121); }},
      {"templates cut inside the last one", "LEXDICF1.dic", [](auto& b) { b.resize(b.size() - 2); }},
      {"a header cut before t", "LEXDICF3.dic", [](auto& b) { b.resize(20); }},
      {"a header whose k the templates do not hold", "LEXDICF3.dic", [](auto& b) { put16(b, 0, 5); }},
  };
  // The installed member is overwritten directly with damaged bytes under a valid header, the open
  // must refuse, and the good member is put back before the next case.
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t>& good = std::string(c.member) == "LEXDICF1.dic" ? f1
                                       : std::string(c.member) == "LEXDICF2.dic" ? f2
                                                                                 : f3;
    std::vector<uint8_t> bad = good;
    c.change(bad);
    gctest::spit(inst + "/" + c.member, dicw::member_bytes(c.member, bad));
    EXPECT_EQ(Vesk_MojiRecog_Open(dic.get()), kCorrupt);
    EXPECT_EQ(dic->flags, 0u);
    EXPECT_EQ(dic->f1, nullptr);
    EXPECT_EQ(dic->f2, nullptr);
    gctest::spit(inst + "/" + c.member, dicw::member_bytes(c.member, good));
  }
  // With every member restored the context opens again, so each refusal above came from that
  // case's damage alone.
  ASSERT_EQ(Vesk_MojiRecog_Open(dic.get()), 0u);
  EXPECT_NE(dic->f2, nullptr);
}
