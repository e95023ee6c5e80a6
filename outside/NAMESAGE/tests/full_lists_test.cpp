// The three stand-ins on the lists the build makes (found beside them, as
// in the shipped system), over groups generated from those lists with
// fixed seeds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside/ADDRSAGE/postal_list.h"
#include "outside/NAMESAGE/name_list.h"
#include "outside/NAMESAGE/tests/sagetest.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/text.h"
#include "testkit/knowgen.h"
#include "testkit/sandbox.h"

namespace {

void append(std::string& out, uint16_t c) {
  if (c > 0xFF) out += static_cast<char>(c >> 8);
  out += static_cast<char>(c);
}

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

std::vector<uint8_t> work_of(const testkit::KnowGroup& g) {
  return sagetest::work_buffer(sagetest::reading_data(g.yomi.chars), sagetest::written_data(g.kanji.chars));
}

class FullLists : public ::testing::Test {
 protected:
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
  static void TearDownTestSuite() {
    delete gen_;
    gen_ = nullptr;
  }
  void SetUp() override {
    if (gen_ == nullptr) GTEST_SKIP() << "the word lists are not built (ipadic-common, skkdic-extra)";
  }

  static inline testkit::KnowGen* gen_ = nullptr;
  static inline size_t entries_ = 0;
  static inline size_t codes_ = 0;
  testkit::Sandbox sandbox_;
};

TEST_F(FullLists, HoldWhatTheSourcesGive) {
  EXPECT_EQ(entries_, 31860u);
  EXPECT_EQ(codes_, 120394u);
}

TEST_F(FullLists, NamesageCorrectsGeneratedNames) {
  sagetest::Library lib("NAMESAGE.dll", "aprknam");
  ASSERT_TRUE(lib.ok());
  for (int i = 0; i < 50; ++i) {
    const int kind = i % 3;
    const testkit::KnowGroup g = gen_->name(kind, 1 + i % 2, true, i % 4 == 1);
    ASSERT_FALSE(g.kanji.chars.empty());
    SCOPED_TRACE(testing::Message() << "group " << i << " " << plat::sjis_to_utf8(g.written));
    auto work = work_of(g);
    std::vector<uint8_t> block(80, 0);
    ASSERT_EQ(lib.call(block, 1), 0);
    block = sagetest::name_block(static_cast<uint8_t>(kind));
    EXPECT_EQ(lib.call(block, 5, &work), 0);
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
    auto work = sagetest::work_buffer(sagetest::reading_data({}), sagetest::written_data(g.kanji.chars));
    std::vector<uint8_t> block(80, 0);
    block[68] = 1;
    ASSERT_EQ(lib.call(block, 1), 0);
    std::vector<uint8_t> process(80, 0);
    process[21] = 1;
    // The code as the result library hands it: the half-width forms of the
    // ZIP field's first candidates.
    for (size_t k = 0; k < 7; ++k) process[16 + k] = static_cast<uint8_t>(plat::mbctombb(g.zip.chars[k][0]));
    EXPECT_EQ(lib.call(process, 13, &work), 0);
    EXPECT_EQ(sagetest::firsts(work, true), g.written + "１２－３");
    EXPECT_EQ(lib.call(block, 2), 0);
  }
}

TEST_F(FullLists, PersonsageCorrectsFromAListTheTestWrites) {
  // A personal list of its own, made of generated names.
  std::string list = "# the test's people\n";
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
  testkit::KnowGen own(people, {}, 7);
  sagetest::Library lib("PERSONSAGE.dll", "aprkper");
  ASSERT_TRUE(lib.ok());
  for (int i = 0; i < 5; ++i) {
    const testkit::KnowGroup g = own.name(2, 2, true, i % 2 == 0);
    ASSERT_FALSE(g.kanji.chars.empty());
    auto work = work_of(g);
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

}  // namespace
