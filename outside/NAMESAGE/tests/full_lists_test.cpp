// The three stand-ins on the lists the build makes (found beside them, as
// in the shipped system), over groups generated from those lists with
// fixed seeds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OCX/RRLIB/RcgResult.h"
#include "outside/ADDRSAGE/postal_list.h"
#include "outside/NAMESAGE/name_list.h"
#include "outside/NAMESAGE/tests/sagetest.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/text.h"
#include "testkit/knowgen.h"
#include "testkit/sandbox.h"

namespace {

// Writes a 16-bit code as text. A code that fits in one byte stays one byte (0xB1). A larger code
// becomes its high byte then its low byte, so 0x8E52 gives 0x8E 0x52.
void append(std::string& out, uint16_t c) {
  if (c > 0xFF) out += static_cast<char>(c >> 8);
  out += static_cast<char>(c);
}

// Converts each list entry into a generator name. The written codes go through append. The reading
// becomes each unit's base byte, plus its mark byte when the mark is nonzero, so a unit {0xC0,
// 0xDE} adds two bytes. The surname flag is set only for the surname word class.
std::vector<testkit::KnowName> names_of(const sage::NameList& list) {
  std::vector<testkit::KnowName> out;
  for (const sage::NameEntry& e : list.entries) {
    testkit::KnowName n;
    for (const uint16_t c : list.written(e)) append(n.written, c);
    for (const sage::ReadUnit& u : list.reading(e)) {
      n.reading += static_cast<char>(u.base);
      if (u.mark != 0) n.reading += static_cast<char>(u.mark);
    }
    n.surname = e.word_class == sage::kSurname;
    out.push_back(n);
  }
  return out;
}

// Flattens the postal list into one generator address for each address under each code. Every
// address carries its code as seven zero-padded digits, so 1234 becomes "0001234".
std::vector<testkit::KnowAddress> addresses_of(const sage::PostalList& list) {
  std::vector<testkit::KnowAddress> out;
  for (const sage::PostalCode& p : list.postal) {
    char code[8];
    std::snprintf(code, sizeof code, "%07u", p.code);
    for (const sage::PostalAddress& a : list.of(p.code)) {
      testkit::KnowAddress k{code, ""};
      for (const uint16_t c : list.text(a)) append(k.address, c);
      out.push_back(k);
    }
  }
  return out;
}

// Lays out a group the way the process call reads it: the reading part built from the yomi field
// comes first, then the written part built from the kanji field.
std::vector<uint8_t> work_of(const testkit::KnowGroup& g) {
  return sagetest::work_buffer(sagetest::reading_data(g.yomi.chars), sagetest::written_data(g.kanji.chars));
}

class FullLists : public ::testing::Test {
 protected:
  // Reads both lists once for the whole suite, and reads the postal list only when the name list
  // read returned 0. On any nonzero return gen_ stays null, and SetUp then skips every test. Seed
  // 26 makes each run generate the same groups, so a failing group index can be reproduced.
  static void SetUpTestSuite() {
    const std::string folder = plat::library_folder();
    sage::NameList names;
    sage::PostalList postal;
    if (sage::read_name_list(folder + "/namesage.lst", names) != 0 ||
        sage::read_postal_list(folder + "/addrsage.lst", postal) != 0)
      return;
    gen_ = new testkit::KnowGen(names_of(names), addresses_of(postal), 26);
    entries_ = names.entries.size();
    codes_ = postal.postal.size();
  }
  // Nulls the pointer after deleting it, so a later suite setup in the same process starts from
  // the skip state.
  static void TearDownTestSuite() {
    delete gen_;
    gen_ = nullptr;
  }
  void SetUp() override {
    // This one check covers the whole fixture: every later test dereferences gen_, and the first
    // test needs the counts, which stay 0 when the read failed.
    if (gen_ == nullptr) GTEST_SKIP() << "the word lists are not built (ipadic-common, skkdic-extra)";
  }

  static inline testkit::KnowGen* gen_ = nullptr;
  static inline size_t entries_ = 0;
  static inline size_t codes_ = 0;
  // A per-test scratch area; the personal-list tests write their list under it.
  testkit::Sandbox sandbox_;
};

TEST_F(FullLists, HoldWhatTheSourcesGiveWithTheirNotices) {
  // These are the exact entry and code counts of the built lists, so any change to what the lists
  // are built from changes these numbers.
  EXPECT_EQ(entries_, 31860u);
  EXPECT_EQ(codes_, 120394u);
  struct Notice {
    const char* file;
    const char* text;
  };
  const Notice notices[] = {
      {"namesage.lst", "# Copyright: 2000, 2001, 2002, 2003 Nara Institute of Science"},
      {"namesage.lst", "#  must include both the above copyright notice and the following"},
      {"addrsage.lst", "# Copyright: 1998-2022, JAPAN POST Co., Ltd."},
      {"addrsage.lst", "# License: public-domain-zipcode"},
  };
  // Each notice must appear verbatim somewhere in the raw bytes of its file. The trace names the
  // notice that is missing, and a file that cannot be read ends the test.
  for (const Notice& n : notices) {
    SCOPED_TRACE(n.text);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(plat::read_file(plat::library_folder() + "/" + n.file, bytes), 0u);
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find(n.text), std::string::npos);
  }
}

TEST_F(FullLists, NamesageCorrectsGeneratedNames) {
  sagetest::Library lib("NAMESAGE.dll", "aprknam");
  ASSERT_TRUE(lib.ok());
  // The kind cycles through 0, 1 and 2 and is also the block's mode. The second argument
  // alternates between 1 and 2. The last argument is set for i = 1, 5, 9 and so on.
  for (int i = 0; i < 50; ++i) {
    const int kind = i % 3;
    const testkit::KnowGroup g = gen_->name(kind, 1 + i % 2, true, i % 4 == 1);
    ASSERT_FALSE(g.kanji.chars.empty());
    SCOPED_TRACE(testing::Message() << "group " << i << " " << plat::sjis_to_utf8(g.written));
    auto work = work_of(g);
    // Each group gets its own open, process and close. The open takes a zeroed 80-byte block, and
    // the process block built afterwards is reused for the close.
    std::vector<uint8_t> block(80, 0);
    ASSERT_EQ(lib.call(block, 1), 0);
    block = sagetest::name_block(static_cast<uint8_t>(kind));
    EXPECT_EQ(lib.call(block, 5, &work), 0);
    // firsts with true reads the written part and with false the reading part, taking the first
    // candidate of each slot.
    EXPECT_EQ(sagetest::firsts(work, true), g.written);
    EXPECT_EQ(sagetest::firsts(work, false), g.reading);
    EXPECT_EQ(lib.call(block, 2), 0);
  }
}

TEST_F(FullLists, NamesInNoListKeepTheirTexts) {
  sagetest::Library lib("NAMESAGE.dll", "aprknam");
  ASSERT_TRUE(lib.ok());
  for (int i = 0; i < 12; ++i) {
    const int kind = i % 3;
    // These groups use names found in neither list. The process call answers 2 and must hand the
    // buffer back byte for byte as it went in.
    const testkit::KnowGroup g = gen_->unlisted(kind, i % 2 == 0);
    ASSERT_FALSE(g.kanji.chars.empty());
    auto work = work_of(g);
    const auto before = work;
    std::vector<uint8_t> block(80, 0);
    ASSERT_EQ(lib.call(block, 1), 0);
    block = sagetest::name_block(static_cast<uint8_t>(kind));
    EXPECT_EQ(lib.call(block, 5, &work), 2);
    EXPECT_EQ(work, before);
    EXPECT_EQ(lib.call(block, 2), 0);
  }
}

TEST_F(FullLists, AddrsagePromotesTheAddressOfEachCode) {
  sagetest::Library lib("ADDRSAGE.dll", "aprkadr");
  ASSERT_TRUE(lib.ok());
  for (int i = 0; i < 20; ++i) {
    const testkit::KnowGroup g = gen_->address(1 + i % 3, i % 2 == 0);
    SCOPED_TRACE(testing::Message() << "group " << i << " " << plat::sjis_to_utf8(g.written));
    // The reading part has count 0, so only the written part carries the address.
    auto work = sagetest::work_buffer(sagetest::reading_data({}), sagetest::written_data(g.kanji.chars));
    std::vector<uint8_t> block(80, 0);
    // Byte 68 of the open block is set before the open; processing then uses command 13 rather
    // than 5.
    block[68] = 1;
    ASSERT_EQ(lib.call(block, 1), 0);
    std::vector<uint8_t> process(80, 0);
    process[21] = 1;
    // The code as the result library hands it: the half-width forms of the
    // ZIP field's first candidates.
    for (size_t k = 0; k < 7; ++k) process[16 + k] = static_cast<uint8_t>(plat::mbctombb(g.zip.chars[k][0]));
    // For every group, the expected written text is the address followed by the same fixed suffix.
    EXPECT_EQ(lib.call(process, 13, &work), 0);
    EXPECT_EQ(sagetest::firsts(work, true), g.written + "１２－３");
    EXPECT_EQ(lib.call(block, 2), 0);
  }
}

TEST_F(FullLists, PersonsageCorrectsFromAListTheTestWrites) {
  // A personal list of its own, made of generated names.
  std::string list = "# the test's people\n";
  // Twenty surname and given-name pairs are drawn from the full-list generator. Each pair goes
  // into the list text with its word class, and into people with the matching surname flag, so a
  // generator built from people draws only names the written list holds.
  std::vector<testkit::KnowName> people;
  for (int i = 0; i < 20; ++i) {
    const testkit::KnowGroup s = gen_->name(0, 1, false, false);
    const testkit::KnowGroup n = gen_->name(1, 1, false, false);
    people.push_back({s.reading, s.written, true});
    people.push_back({n.reading, n.written, false});
    list += sage::name_list_line(sage::kSurname, s.reading, s.written);
    list += sage::name_list_line(sage::kGivenName, n.reading, n.written);
  }
  const std::string path = sandbox_.make_dir("dict") + "/people.lst";
  ASSERT_EQ(plat::write_file_atomic(path, list.data(), list.size()), 0u);
  // Seed 7 and no addresses: this generator draws only from the twenty pairs.
  testkit::KnowGen own(people, {}, 7);
  sagetest::Library lib("PERSONSAGE.dll", "aprkper");
  ASSERT_TRUE(lib.ok());
  for (int i = 0; i < 5; ++i) {
    const testkit::KnowGroup g = own.name(2, 2, true, i % 2 == 0);
    ASSERT_FALSE(g.kanji.chars.empty());
    auto work = work_of(g);
    // The open reads the list path from offset 80. std::copy writes no terminator, so the path
    // ends at the block's next zero byte. This needs a path shorter than the 296 bytes after
    // offset 80.
    std::vector<uint8_t> block(376, 0);
    std::copy(path.begin(), path.end(), block.begin() + 80);
    ASSERT_EQ(lib.call(block, 1), 0);
    block = sagetest::name_block(0, 376);
    EXPECT_EQ(lib.call(block, 5, &work), 0);
    EXPECT_EQ(sagetest::firsts(work, true), g.written);
    EXPECT_EQ(sagetest::firsts(work, false), g.reading);
    EXPECT_EQ(lib.call(block, 2), 0);
  }
}

// The generated page reads back through the result library as its groups:
// one AI record each, fields of the generated candidates, one-byte fields
// under JIS8 with a voiced kana kept as its two half-width bytes.
TEST_F(FullLists, GeneratedResultTextsReadBack) {
  std::vector<testkit::KnowGroup> groups;
  // Groups 0 to 5 are names, group 6 is an address and group 7 is the personal group. Its type and
  // DICT path are only read back here.
  for (int i = 0; i < 6; ++i) groups.push_back(gen_->name(i % 3, 1, true, i % 2 == 0));
  groups.push_back(gen_->address(2, true));
  testkit::KnowGroup personal = gen_->name(2, 1, false, false);
  personal.type = 0x20;
  personal.dict = "X:\\people.lst";
  groups.push_back(personal);
  const std::string text = testkit::know_result_text(groups);
  CRcgResult result;
  short line = 0, column = 0;
  // If parsing fails, the message shows the line and column that Analyze reports.
  ASSERT_EQ(result.Analyze(text.c_str(), &line, &column), 0) << line << ":" << column;
  CRRPage* page = result.m_pages.GetAt(0);
  ASSERT_NE(page, nullptr);
  // GetTail gives the last index, so adding 1 gives the count: one AI record for each of the eight
  // groups.
  ASSERT_EQ(page->m_ais.GetTail() + 1, static_cast<int>(groups.size()));
  EXPECT_EQ(page->m_ais.GetAt(6)->GetType(), 0x10);
  // Field names carry the 1-based group index, so the address group at index 6 has its ZIP field
  // named "Z7".
  EXPECT_EQ(std::string(*page->m_ais.GetAt(6)->GetZip()), "Z7");
  EXPECT_EQ(std::string(*page->m_ais.GetAt(7)->GetDict()), "X:\\people.lst");
  // seq follows the page's field order: for each group, its kanji, yomi and zip fields, with empty
  // fields skipped.
  int seq = 0;
  for (const testkit::KnowGroup& g : groups) {
    for (const testkit::KnowField* f : {&g.kanji, &g.yomi, &g.zip}) {
      if (f->chars.empty()) continue;
      CRRField* field = page->m_fields.GetAt(seq++);
      ASSERT_NE(field, nullptr);
      ASSERT_EQ(field->GetChars()->GetTail() + 1, static_cast<int>(f->chars.size()));
      for (size_t i = 0; i < f->chars.size(); ++i) {
        CRRChar* ch = field->GetChars()->GetAt(static_cast<int>(i));
        // A field flagged jis8 gives code 1 and any other field 0x20. The candidates must match in
        // count and in order.
        EXPECT_EQ(ch->GetCode(), f->jis8 ? 1 : 0x20);
        ASSERT_EQ(ch->GetCandCount(), static_cast<char>(f->chars[i].size()));
        for (size_t k = 0; k < f->chars[i].size(); ++k) EXPECT_EQ(ch->GetCandAt(static_cast<int>(k)), f->chars[i][k]);
      }
    }
  }
}

// ---- knowledge processing through the result library -----------------------

// The first candidates of a field, as half-width text for a reading (a
// voiced kana as its kana and mark) or as they are for a written form.
std::string field_firsts(CRRField* field, bool reading) {
  // Takes candidate 0 of each character, looping to GetTail inclusive because GetTail is the last
  // index. A written candidate goes through append. A reading candidate goes through halfwidth, so
  // a full-width voiced kana yields its kana and mark bytes, and a candidate with no half-width
  // form adds nothing.
  std::string out;
  IndexedTable<CRRChar>* chars = field->GetChars();
  for (int i = 0; i <= chars->GetTail(); ++i) {
    const uint16_t c = chars->GetAt(i)->GetCandAt(0);
    if (!reading) {
      append(out, c);
      continue;
    }
    for (const uint8_t b : sagetest::halfwidth(c)) out += static_cast<char>(b);
  }
  return out;
}

// Searches the fields in order by name and returns nullptr when none matches.
CRRField* field_named(CRRPage* page, const std::string& name) {
  for (int i = 0; i <= page->m_fields.GetTail(); ++i) {
    CRRField* f = page->m_fields.GetAt(i);
    if (std::string(*f->GetName()) == name) return f;
  }
  return nullptr;
}

// A page of 50 listed names (surnames, given names, full names; readings in
// one-byte form in some groups), names in no list, 20 addresses and a
// personal group whose list the test writes: every field reads its truth.
TEST_F(FullLists, IntelligenceCorrectsAGeneratedPage) {
  // Index ranges: listed names 0 to 49, names in no list 50 to 55, addresses 56 to 75, and the
  // personal group last at 76.
  std::vector<testkit::KnowGroup> groups;
  for (int i = 0; i < 50; ++i) groups.push_back(gen_->name(i % 3, 1 + i % 2, true, i % 4 == 1));
  const size_t unlisted_from = groups.size();
  for (int i = 0; i < 6; ++i) groups.push_back(gen_->unlisted(i % 3, i % 2 == 0));
  const size_t addresses_from = groups.size();
  for (int i = 0; i < 20; ++i) groups.push_back(gen_->address(1 + i % 3, i % 2 == 0));
  // The personal list: ten surnames and ten given names of the test's own.
  std::string list;
  std::vector<testkit::KnowName> people;
  for (int i = 0; i < 10; ++i) {
    // Each iteration draws one surname and one given name, so ten iterations give the list's
    // twenty lines.
    const testkit::KnowGroup s = gen_->name(0, 1, false, false), n = gen_->name(1, 1, false, false);
    people.push_back({s.reading, s.written, true});
    people.push_back({n.reading, n.written, false});
    list += sage::name_list_line(sage::kSurname, s.reading, s.written) +
            sage::name_list_line(sage::kGivenName, n.reading, n.written);
  }
  const std::string path = sandbox_.make_dir("dict") + "/people.lst";
  ASSERT_EQ(plat::write_file_atomic(path, list.data(), list.size()), 0u);
  // Seed 3 over the personal names only, so the personal group's name comes from the list written
  // above.
  testkit::KnowGen own(people, {}, 3);
  testkit::KnowGroup personal = own.name(2, 2, true, false);
  personal.type = 0x20;
  personal.dict = path;
  groups.push_back(personal);

  CRcgResult result;
  short line = 0, column = 0;
  const std::string text = testkit::know_result_text(groups);
  ASSERT_EQ(result.Analyze(text.c_str(), &line, &column), 0);
  CRRPage* page = result.m_pages.GetAt(0);
  EXPECT_EQ(page->intelligence(), 0);
  for (size_t i = 0; i < groups.size(); ++i) {
    const testkit::KnowGroup& g = groups[i];
    SCOPED_TRACE(testing::Message() << "group " << i << " " << plat::sjis_to_utf8(g.written));
    // Names use the 1-based index: group 56, the first address, has its written field named "K57".
    const std::string k = "K" + std::to_string(i + 1);
    const std::string y = "Y" + std::to_string(i + 1);
    // Address groups check only their written field, with the fixed suffix added. All other groups
    // check both fields against their true texts.
    if (i >= addresses_from && i < addresses_from + 20) {
      EXPECT_EQ(field_firsts(field_named(page, k), false), g.written + "１２－３");
    } else if (i >= unlisted_from && i < addresses_from) {
      EXPECT_EQ(field_firsts(field_named(page, k), false), g.written);
      EXPECT_EQ(field_firsts(field_named(page, y), true), g.reading);
    } else {
      EXPECT_EQ(field_firsts(field_named(page, k), false), g.written);
      EXPECT_EQ(field_firsts(field_named(page, y), true), g.reading);
    }
  }
}

// A personal group whose DICT names no file: the open fails, 0x01200000
// with the record's index.
TEST_F(FullLists, IntelligenceWithoutThePersonalList) {
  std::vector<testkit::KnowGroup> groups = {gen_->name(0, 1, true, false), gen_->name(2, 1, true, false)};
  groups[1].type = 0x20;
  // The test creates no file at this path inside the sandbox root.
  groups[1].dict = sandbox_.root() + "/none.lst";
  CRcgResult result;
  short line = 0, column = 0;
  const std::string text = testkit::know_result_text(groups);
  ASSERT_EQ(result.Analyze(text.c_str(), &line, &column), 0);
  EXPECT_EQ(result.m_pages.GetAt(0)->intelligence(), 0x01200000 | 1);
}

}  // namespace
