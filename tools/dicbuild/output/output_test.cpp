// The builder's output layer on a tiny hand-made trained set: the members
// it writes, the checks that stop a faulty set, and the install and open of
// what it wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Moji_Recog/src/classify.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/dicwrite.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "testkit/sandbox.h"
#include "tools/dicbuild/output/output.h"

namespace {

using dicbuild::TrainedRow;
using dicbuild::TrainedSet;

// Reads the whole member file and returns what follows the fixed-size dictionary header. A failed
// read is recorded as a test failure that names the path, but the function still goes on to the
// size check. A file shorter than the header gives an empty vector.
std::vector<uint8_t> read_payload(const std::string& path) {
  std::vector<uint8_t> b;
  EXPECT_EQ(plat::read_file(path, b), 0u) << path;
  if (b.size() < glyphcore::kDicHeaderSize) return {};
  return std::vector<uint8_t>(b.begin() + glyphcore::kDicHeaderSize, b.end());
}

// Builds a synthetic Bayes dictionary whose values the assertions below can recompute by hand. It
// has d projection rows, one mean per class, two eigenvalues (3 and 1), and two unit eigenvectors
// per class.
dicbuild::TrainedBayes bayes(char form, uint16_t raw, uint16_t d, size_t classes) {
  dicbuild::TrainedBayes b;
  b.form = form;
  b.raw_dimension = raw;
  b.dimension = d;
  b.projection.assign(static_cast<size_t>(d) * raw, 0.0f);
  // Each projection row i has a single 1, at column (i*3) % raw. For example, with raw 176, row 2
  // has its 1 at column 6.
  for (size_t i = 0; i < d; ++i) b.projection[i * raw + (i * 3) % raw] = 1.0f;
  for (size_t c = 0; c < classes; ++c) {
    dicbuild::TrainedBayesTemplate t;
    // Class c's mean is c+1 at even components and -(c+1)/2 at odd ones. For d = 4 and class 1
    // that gives {2, -1, 2, -1}, so |mean|^2 = 10 and the bias the writer derives is -5.
    for (size_t i = 0; i < d; ++i) t.mean.push_back(static_cast<float>(c + 1) * (i % 2 == 0 ? 1.0f : -0.5f));
    t.eigenvalues = {3.0f, 1.0f};
    t.eigenvectors = {std::vector<float>(d, 0.0f), std::vector<float>(d, 0.0f)};
    // Each class's two eigenvectors point along components c % d and (c+1) % d. With d = 5, class
    // 0's vectors are along components 0 and 1, so the first vector's first component is non-zero.
    t.eigenvectors[0][c % d] = 1.0f;
    t.eigenvectors[1][(c + 1) % d] = 1.0f;
    b.templates.push_back(t);
  }
  return b;
}

// Every one-byte code of the kind in the library's code table gets a row;
// the digits 0, 1 and 2 have templates, the rest none.
std::vector<TrainedRow> rows_of_kind(size_t kinds) {
  std::vector<TrainedRow> rows;
  for (unsigned c = 0; c < 256; ++c) {
    // The library's code table, offset by the kind, is non-zero only for codes of that kind, so
    // each kind gets exactly its own codes as rows.
    if (glyphcore::ndfltcst[kinds + c] == 0) continue;
    TrainedRow r;
    r.code = static_cast<uint16_t>(0xA300 + c);
    r.sjis = static_cast<uint16_t>(0x8200 + c);
    r.ebcdic = static_cast<uint8_t>(c);
    r.ank = static_cast<uint8_t>(c);
    // Bytes 0xF0..0xF2 take templates 0..2 of the three-class dictionary. Any other byte, such as
    // 0xF5, gets -1 and is later written with the never-a-candidate flag.
    r.template_index = c >= 0xF0 && c <= 0xF2 ? static_cast<int32_t>(c - 0xF0) : -1;
    r.threshold = 2.5f;
    rows.push_back(r);
  }
  return rows;
}

// The smallest set that passes the builder's checks. It has hand ANK with 3 classes in d = 4,
// three printed templates, and two kanji rows over a 2-class, d = 5 word-form dictionary.
TrainedSet tiny_set() {
  TrainedSet s;
  s.key = "Tiny";
  s.title = "Tiny trained set";
  s.hand_ank.rows = rows_of_kind(glyphcore::kCodeHandKinds);
  s.hand_ank.dictionary = bayes('F', glyphcore::kBayesAnkRaw, 4, 3);
  s.hand_ank.params = {.k = 2, .n1 = 20, .n2 = 10, .pre_count = 10, .s = 1.0f, .t = 1.0f};
  // Only bit 4 is set, so only category record 4 in A5 gains 0x0040. The test below therefore
  // expects 0x0051 for key 4 and 0x0011 for every other key.
  s.hand_ank.normalised_keys = 1u << 4;
  s.printed_ank.rows = rows_of_kind(glyphcore::kCodePrintKinds);
  for (int c = 0; c < 3; ++c) {
    dicbuild::TrainedPrintedTemplate t;
    std::vector<dicbuild::TrainedBlock> one, two;
    // Fourteen blocks fill the printed-template limit exactly. Taking values modulo 127 keeps
    // every value inside 0..127, and the two alternatives span the same block count, as a group
    // requires.
    for (int b = 0; b < 14; ++b) {
      dicbuild::TrainedBlock x{}, y{};
      for (int i = 0; i < 16; ++i) {
        x[i] = static_cast<uint8_t>((c * 40 + b + i) % 127);
        y[i] = static_cast<uint8_t>((c * 40 + 2 * b + i) % 127);
      }
      one.push_back(x);
      two.push_back(y);
    }
    t.groups.push_back({one, two});
    s.printed_ank.templates.push_back(t);
  }
  // The two kanji rows use templates 0 and 1 of the kanji dictionary. Their category 0x0001 is
  // written with 0x8000 added, so it reads back as 0x8001.
  TrainedRow ichi{.code = 0xB0EC, .sjis = 0x88EA, .category = 0x0001, .template_index = 0};
  TrainedRow ni{.code = 0xC6F3, .sjis = 0x93F1, .category = 0x0001, .template_index = 1};
  s.kanji.rows = {ichi, ni};
  s.kanji.dictionary = bayes('W', glyphcore::kBayesKanjiRaw, 5, 2);
  s.kanji.params = {.k = 2, .n1 = 30, .n2 = 10, .pre_count = 20, .s = 0.5f, .t = 1.0f};
  return s;
}

TEST(DicBuildOutput, ATinySetIsWrittenCheckedInstalledAndOpened) {
  testkit::Sandbox sb;
  const std::string folder = sb.root() + "/dict";
  const TrainedSet set = tiny_set();
  // The in-memory checks must pass first; otherwise write_trained_set would stop and every later
  // assertion would be meaningless.
  ASSERT_TRUE(dicbuild::check_trained_set(set).empty());
  const dicbuild::OutputResult r = dicbuild::write_trained_set(set, folder, sb.root() + "/scratch");
  // On failure, the first finding is printed alongside the status to show why the write stopped.
  ASSERT_EQ(r.status, 0u) << (r.findings.empty() ? "" : r.findings[0]);
  EXPECT_TRUE(r.findings.empty());
  std::vector<std::string> names;
  for (const auto& [name, size] : r.sizes) {
    names.push_back(name);
    // Every member, including B1 and BR, must carry data beyond its header.
    EXPECT_GT(size, glyphcore::kDicHeaderSize) << name;
  }
  // The members are written in this order. There is no A6 (no contour models) and no pattern or
  // word members, because those parts of the set are empty.
  EXPECT_EQ(names, (std::vector<std::string>{"LEXDICB1.dic", "LEXDICA3.dic", "LEXDICA4.dic", "LEXDICA5.dic",
                                             "LEXDICT1.dic", "LEXDICT2.dic", "LEXDICK1.dic", "LEXDICK2.dic",
                                             "LEXDICK3.dic", "LEXDICBR.dic"}));
  // The writer library's own check of the folder, independent of the builder's.
  EXPECT_TRUE(dicw::check_set(folder).empty());

  // The install list: its key and title, Open Flag 1, commented members.
  std::vector<uint8_t> list;
  ASSERT_EQ(plat::read_file(folder + "/LEXDICP1.ipl", list), 0u);
  const std::string text(list.begin(), list.end());
  // Install-list lines end in CRLF, so a search without the "\r\n" could also match a longer
  // value.
  EXPECT_NE(text.find("\"Key\" \"Tiny\"\r\n"), std::string::npos);
  EXPECT_NE(text.find("\"Open Flag\" \"1\"\r\n"), std::string::npos);
  EXPECT_NE(text.find("\"Member\" \"LEXDICBR.dic\"  // bar-code table\r\n"), std::string::npos);

  // B1 is the library's built-in table.
  const std::vector<uint8_t> b1 = read_payload(folder + "/LEXDICB1.dic");
  ASSERT_EQ(b1.size(), glyphcore::kCodeTableSize);
  // B1 must equal the built-in table byte for byte, because BR's category bytes are taken from
  // that same table.
  EXPECT_EQ(std::memcmp(b1.data(), glyphcore::ndfltcst.data(), b1.size()), 0);

  // A5: the full member, one record per category key with equal parameters.
  const std::vector<uint8_t> a5 = read_payload(folder + "/LEXDICA5.dic");
  ASSERT_EQ(a5.size(), glyphcore::kClassRecordsSize);
  // The payload's second word is the record count, 32. The records follow a 16-byte head at a
  // stride of 48 bytes.
  EXPECT_EQ(plat::get_le16(&a5[0]), 0x0017);
  EXPECT_EQ(plat::get_le16(&a5[2]), 32);
  for (int key = 0; key < 32; ++key) {
    const glyphcore::DicClassRecord rec = glyphcore::dic_class_record_read(&a5[16 + 48 * key]);
    EXPECT_EQ(rec.key, key);
    EXPECT_EQ(rec.flags, key == 4 ? 0x0051 : 0x0011) << key;
    EXPECT_EQ(rec.k, 2);
    EXPECT_EQ(rec.n1, 20);
    EXPECT_EQ(rec.pre_count, 10);
    // Threshold and margin are always zero in A5 records; per-row thresholds live in A4 instead.
    EXPECT_EQ(rec.threshold, 0.0f);
    EXPECT_EQ(rec.margin, 0.0f);
  }

  // A4: every row variant 0xFFFF; rows with templates carry the pre-
  // classifier's bias, rows without are never candidates.
  const std::vector<uint8_t> a4 = read_payload(folder + "/LEXDICA4.dic");
  const std::vector<uint8_t> a3 = read_payload(folder + "/LEXDICA3.dic");
  size_t with_template = 0;
  // The walk moves through 64-byte rows and stops at the first row whose leading 32-bit code is 0.
  // This is why the checks refuse a row with code 0.
  for (size_t at = 0; plat::get_le32(&a4[at]) != 0; at += 64) {
    const CMP_CODETBL row = dicw::class_row_read(&a4[at]);
    EXPECT_EQ(row.variant, 0xFFFF);
    EXPECT_EQ(row.threshold, 2.5f);
    if (row.ebcdic >= 0xF0 && row.ebcdic <= 0xF2) {
      ++with_template;
      EXPECT_EQ(row.flags & glyphcore::kRowNeverCandidate, 0u);
      const float c = static_cast<float>(row.ebcdic - 0xF0 + 1);
      // Here c is the class index plus one, and d = 4. So |mean|^2 = 2c^2 + 2(c/2)^2 = 2.5c^2, and
      // the bias is -1.25c^2. For example, row 0xF2 has c = 3 and bias -11.25.
      EXPECT_FLOAT_EQ(row.constant, -(2 * c * c + 2 * 0.25f * c * c) / 2);
      // The template's address is A3's template-area offset from its header plus the row's own
      // template_offset. The float 8 bytes in is the mean's first component, which bayes set to c.
      const uint8_t* tmpl = a3.data() + plat::get_le32(&a3[glyphcore::kDicHeadTemplates]) + row.template_offset;
      EXPECT_FLOAT_EQ(std::bit_cast<float>(plat::get_le32(tmpl + 8)), c);
    } else {
      EXPECT_NE(row.flags & glyphcore::kRowNeverCandidate, 0u);
    }
  }
  // Exactly three rows, 0xF0..0xF2, have templates.
  EXPECT_EQ(with_template, 3u);

  // K2: 0x8000 on every row; K3: the kanji parameters.
  const std::vector<uint8_t> k2 = read_payload(folder + "/LEXDICK2.dic");
  // The second row sits at byte 64, one row stride after the first.
  EXPECT_EQ(dicw::class_row_read(&k2[0]).category, 0x8001u);
  EXPECT_EQ(dicw::class_row_read(&k2[64]).jis, 0xC6F3);
  const std::vector<uint8_t> k3 = read_payload(folder + "/LEXDICK3.dic");
  // K3 carries the kanji params (n1 30, pre_count 20), not the hand-ANK values.
  EXPECT_EQ(plat::get_le16(&k3[glyphcore::kK3N1]), 30);
  EXPECT_EQ(plat::get_le16(&k3[glyphcore::kK3PreCount]), 20);

  // BR: NW-7, the digit 0's pattern, the category bytes from B1.
  const std::vector<uint8_t> br = read_payload(folder + "/LEXDICBR.dic");
  EXPECT_EQ(plat::get_le16(&br[glyphcore::kBarType]), 32);
  EXPECT_EQ(br[0x03], 0xF0);
  EXPECT_EQ(br[0x1A], 0xC1);
  // BR's category entry for code 0xF0 is copied from B1's printed-kind entry for the same code.
  EXPECT_EQ(br[glyphcore::kBarCategories + 4], glyphcore::ndfltcst[glyphcore::kCodePrintKinds + 0xF0]);
}

// Digit contour models, when the builder made them, become A6 beside A5;
// the set still checks, installs and opens, and the models read back.
TEST(DicBuildOutput, ContourModelsAreWrittenAsA6) {
  testkit::Sandbox sb;
  const std::string folder = sb.root() + "/dict";
  TrainedSet set = tiny_set();
  dicw::DpModel m;
  // The model has two identical parts, so the read-back can check the second part's angles and
  // bearing against the single part value.
  m.code = 0xF7;
  m.centre[0] = m.centre[1] = 10;
  dicw::DpPart part;
  part.bearing = 0x20;
  part.angles = {0.0f, 1.5f};
  m.parts = {part, part};
  set.hand_ank.dp_models = {m};
  const dicbuild::OutputResult r = dicbuild::write_trained_set(set, folder, sb.root() + "/scratch");
  ASSERT_EQ(r.status, 0u) << (r.findings.empty() ? "" : r.findings[0]);
  EXPECT_TRUE(r.findings.empty());
  std::vector<std::string> names;
  for (const auto& [name, size] : r.sizes) names.push_back(name);
  // A6 appears exactly once, and only because dp_models is non-empty.
  EXPECT_EQ(std::count(names.begin(), names.end(), "LEXDICA6.dic"), 1);
  EXPECT_TRUE(dicw::check_set(folder).empty());
  const std::vector<dicw::DpModel> back = dicw::dp_models_read(read_payload(folder + "/LEXDICA6.dic"));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].code, 0xF7);
  ASSERT_EQ(back[0].parts.size(), 2u);
  EXPECT_EQ(back[0].parts[1].angles, part.angles);
  EXPECT_EQ(back[0].parts[1].bearing, 0x20);
}

TEST(DicBuildOutput, TheBuildersChecksStopAFaultySetBeforeAnythingIsWritten) {
  // Each case mutates a fresh tiny set and names the first finding it must produce. For example,
  // the kanji dictionary has 2 templates, so index 2 is out of range; bayes(..., 91, ...) exceeds
  // the ANK limit of 90; and k 6 exceeds the kanji dimension of 5.
  const std::vector<std::pair<std::function<void(TrainedSet&)>, std::string>> cases = {
      {[](TrainedSet& s) { s.kanji.rows[1].code = 0; }, "K2 row 1: code 0 would end the table"},
      {[](TrainedSet& s) { s.kanji.rows[0].template_index = 2; }, "K2 row 0: template 2 of 2"},
      {[](TrainedSet& s) {
         std::erase_if(s.hand_ank.rows, [](const TrainedRow& r) { return r.ebcdic == 0xF5; });
       },
       "A4: no row for the code 0xF5"},
      {[](TrainedSet& s) {
         std::erase_if(s.printed_ank.rows, [](const TrainedRow& r) { return r.ebcdic == 0xC1; });
       },
       "T2: no row for the code 0xC1"},
      {[](TrainedSet& s) { s.hand_ank.params.pre_count = 31; }, "A5: pre count 31 above 30"},
      {[](TrainedSet& s) { s.kanji.params.pre_count = 40; }, "K3: pre count 40 above 30"},
      {[](TrainedSet& s) { s.hand_ank.dictionary = bayes('F', 176, 91, 3); }, "A3: dimension 91 outside 1 .. 90"},
      {[](TrainedSet& s) { s.kanji.dictionary.raw_dimension = 391; }, "K1: raw dimension 391, not 392"},
      {[](TrainedSet& s) { s.kanji.params.k = 6; }, "K1: k 6 above the dimension"},
      {[](TrainedSet& s) { s.kanji.dictionary.templates[1].mean.pop_back(); },
       "K1: projection or templates not of the dimensions"},
      {[](TrainedSet& s) { s.printed_ank.templates[2].groups[0][1].pop_back(); },
       "T1: a template breaks the rules of printed templates"},
  };
  for (const auto& [change, finding] : cases) {
    SCOPED_TRACE(finding);
    testkit::Sandbox sb;
    TrainedSet set = tiny_set();
    // The mutation is applied before both the check and the write, so the two functions judge the
    // same faulty set.
    change(set);
    const std::vector<std::string> findings = dicbuild::check_trained_set(set);
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(findings[0], finding);
    const std::string folder = sb.root() + "/dict";
    const dicbuild::OutputResult r = dicbuild::write_trained_set(set, folder, sb.root() + "/scratch");
    EXPECT_NE(r.status, 0u);
    // A failed check means the install list never appears in the target folder.
    EXPECT_FALSE(plat::file_exists(folder + "/LEXDICP1.ipl"));
  }
}

// A class trained with fewer eigenvectors than k is written with zero
// vectors up to k, so the comparison reads inside its template.
TEST(DicBuildOutput, TemplatesWithFewerEigenvectorsThanKArePadded) {
  testkit::Sandbox sb;
  const std::string folder = sb.root() + "/dict";
  TrainedSet set = tiny_set();
  // Class 0 is left with one eigenvector and one eigenvalue, while k stays 2.
  set.kanji.dictionary.templates[0].eigenvectors.pop_back();
  set.kanji.dictionary.templates[0].eigenvalues.pop_back();
  ASSERT_EQ(dicbuild::write_trained_set(set, folder, sb.root() + "/scratch").status, 0u);
  const std::vector<uint8_t> k1 = read_payload(folder + "/LEXDICK1.dic");
  const std::vector<uint8_t> k2 = read_payload(folder + "/LEXDICK2.dic");
  const size_t d = 5;
  // One full word-form template takes 8 + 8d + 2dk bytes, which is 68 for d = 5 and k = 2. The
  // second template starting at 68 shows that class 0 was padded to full size.
  const size_t full = 8 + 8 * d + 2 * d * 2;  // two 16-bit eigenvectors
  EXPECT_EQ(dicw::class_row_read(&k2[64]).template_offset, full);
  const uint8_t* tmpl = k1.data() + plat::get_le32(&k1[glyphcore::kDicHeadTemplates]);
  EXPECT_NE(plat::get_le16(tmpl + 8 + 8 * d), 0);  // the first vector's first component
  // The padded second eigenvector is all zero components.
  for (size_t i = 0; i < d; ++i) EXPECT_EQ(plat::get_le16(tmpl + 8 + 8 * d + 2 * (d + i)), 0) << i;
  // This reads the second eigenvalue slot, 4 bytes after the first, which padding leaves at zero.
  EXPECT_EQ(plat::get_le32(tmpl + 8 + 4 * d + 4), 0u);  // its eigenvalue
}

TEST(DicBuildOutput, AWrittenSetThatWouldNotOpenIsFound) {
  testkit::Sandbox sb;
  const std::string folder = sb.root() + "/dict";
  ASSERT_EQ(dicbuild::write_trained_set(tiny_set(), folder, sb.root() + "/s1").status, 0u);

  // Records with other Bayes parameters or a pre count above 30.
  std::vector<dicw::ClassRecord> records(32);
  // Every record starts identical with k 2. Only record 5's n1 and record 7's pre count then
  // differ, giving exactly one finding each, reported in record order.
  for (int key = 0; key < 32; ++key) records[key] = {.key = static_cast<uint16_t>(key), .flags = 0x11, .k = 2};
  records[5].n1 = 21;
  records[7].pre_count = 31;
  ASSERT_EQ(dicw::write_member(folder, "LEXDICA5.dic", dicw::class_records_bytes(records, 0x14)), 0u);
  EXPECT_EQ(dicbuild::check_written_set(folder),
            (std::vector<std::string>{"LEXDICA5.dic record 5: Bayes parameters differ from record 0's",
                                      "LEXDICA5.dic record 7: pre count 31 above 30"}));

  // A member the library refuses: install stops with its code.
  std::vector<uint8_t> k3 = read_payload(folder + "/LEXDICK3.dic");
  // Cutting K3's payload to 20 bytes and rewrapping it with a valid header gives a member that the
  // writer frames correctly but the library refuses.
  k3.resize(20);
  std::vector<uint8_t> member = dicw::member_bytes("LEXDICK3.dic", k3);
  ASSERT_EQ(plat::write_file_atomic(folder + "/LEXDICK3.dic", member.data(), member.size(), false), 0u);
  std::string what;
  // install_and_open returns the library's refusal code itself and writes a description of it into
  // what.
  EXPECT_EQ(dicbuild::install_and_open(folder, sb.root() + "/s2", &what), 0xE0002845u);
  EXPECT_EQ(what, "install refused (0xE0002845)");
  // The process's own store is back.
  EXPECT_EQ(plat::registry_folder(), sb.root() + "/registry");
}

TEST(DicBuildOutput, TheNw7TableHoldsTwentyDistinctCharacters) {
  const std::array<uint8_t, 128> t = dicbuild::nw7_patterns();
  std::vector<uint8_t> codes;
  for (size_t p = 0; p < t.size(); ++p) {
    // A zero entry means no character for that pattern. Only non-zero entries are counted and
    // checked for wide elements.
    if (t[p] == 0) continue;
    codes.push_back(t[p]);
    // Seven elements, of which two or three are wide.
    const int wide = std::popcount(static_cast<unsigned>(p));
    EXPECT_TRUE(wide == 2 || wide == 3) << p;
  }
  std::vector<uint8_t> want(std::begin(glyphcore::kBarCodes), std::end(glyphcore::kBarCodes));
  std::sort(codes.begin(), codes.end());
  std::sort(want.begin(), want.end());
  // Both lists are sorted first, so the comparison ignores order but still catches duplicates and
  // missing codes.
  EXPECT_EQ(codes, want);
}

}  // namespace
