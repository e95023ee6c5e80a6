// PERSONSAGE through its C entry, loaded by name: the list that each open
// names at block byte 80, and NAMESAGE's matching in mode 2.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "outside/NAMESAGE/tests/sagetest.h"
#include "platform/files.h"
#include "testkit/sandbox.h"

namespace {

using sagetest::field;
using sagetest::firsts;
using sagetest::reading_data;
using sagetest::work_buffer;
using sagetest::written_data;

// Each test gets a sandbox folder mapped as drive X, two list files in it, and the library loaded
// by name through its aprkper entry; nothing carries over between tests, so every test opens its
// own list first.
class PersonsageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = sandbox_.make_dir("people");
    // Maps drive letter X to the sandbox folder, so "X:\people.lst" and "X:/people.lst" both
    // resolve there; the Q drive in the failure cases has no mapping and answers 3.
    sandbox_.set_string(HKEY_LOCAL_MACHINE, testkit::family("DriveMap"), "X", folder_);
    // people.lst has a comment line and entries of ranks 2 and 4; others.lst holds only a
    // different rank-2 surname, so the same input matches under one list and not the other.
    write("people.lst", "# staff\n2\tｽｽﾞｷ\t鈴木\n4\tｲﾁﾛｳ\t一郎\n");
    write("others.lst", "2\tｻﾄｳ\t佐藤\n");
  }

  void write(const std::string& name, const std::string& text) {
    ASSERT_EQ(plat::write_file_atomic(folder_ + "/" + name, text.data(), text.size()), 0u);
  }

  // An open block naming `path`.
  static std::vector<uint8_t> open_block(const std::string& path) {
    std::vector<uint8_t> b(376, 0);
    // The path goes in without a terminator and the zero fill ends it. A path of 296 bytes fills
    // bytes 80 to 375 exactly, so no zero byte follows it, which is the case that answers 161.
    std::memcpy(b.data() + 80, path.data(), path.size());
    return b;
  }

  int32_t open(const std::string& path, uint16_t* word = nullptr) {
    auto b = open_block(path);
    // Command 1 opens. The word is read back from the block after the call because a failed open
    // leaves its error word there.
    const int32_t r = lib_.call(b, 1);
    if (word != nullptr) *word = sagetest::word(b);
    return r;
  }

  int32_t process(std::vector<uint8_t>& work) {
    // The block's content plays no part in process, which ignores it; matching uses whatever list
    // the last open loaded, or fails with -1 when none is loaded.
    auto b = sagetest::name_block(0, 376);
    return lib_.call(b, 5, &work);
  }

  testkit::Sandbox sandbox_;
  std::string folder_;
  sagetest::Library lib_{"PERSONSAGE.dll", "aprkper"};
};

TEST_F(PersonsageTest, CorrectsAFullNameFromTheListTheBlockNames) {
  ASSERT_TRUE(lib_.ok());
  ASSERT_EQ(open("X:\\people.lst"), 0);
  // 木 at rank 2, 郎 at rank 4; ズ read as ス with ズ behind it.
  auto work = work_buffer(reading_data(field({"ス", "スズ", "キ", "イ", "チ", "ロ", "ウ"})),
                          written_data(field({"鈴", "本木", "一", "朗良邸郎"})));
  // Filled with 0xCC so that the check at the end proves process writes nothing to the output
  // buffer.
  std::vector<uint8_t> output(2048, 0xCC);
  auto b = sagetest::name_block(0, 376);
  ASSERT_EQ(lib_.call(b, 5, &work, output.data()), 0);
  EXPECT_EQ(sagetest::word(b), 0);
  EXPECT_EQ(firsts(work, true), "鈴木一郎");
  EXPECT_EQ(firsts(work, false), "ｽｽﾞｷｲﾁﾛｳ");
  EXPECT_EQ(output, std::vector<uint8_t>(2048, 0xCC));
  std::vector<uint8_t> close(376, 0);
  // Command 2 closes with a zeroed block.
  EXPECT_EQ(lib_.call(close, 2), 0);
  // Closed: the list is gone with it.
  EXPECT_EQ(process(work), -1);
}

TEST_F(PersonsageTest, EachOpenLoadsItsOwnList) {
  auto work = work_buffer(reading_data(field({"ス", "ス", "キ"})), written_data(field({"鈴", "本木"})));
  ASSERT_EQ(open(folder_ + "/others.lst"), 0);
  // A copy, so that the later process under people.lst starts from the same untouched input as
  // this one.
  auto first = work;
  // others.lst lacks the needed surname, so this answers 2 where people.lst gives 0 at the next
  // step.
  EXPECT_EQ(process(first), 2);
  ASSERT_EQ(open("X:/people.lst"), 0);
  EXPECT_EQ(process(work), 0);
  EXPECT_EQ(firsts(work, true), "鈴木");
}

TEST_F(PersonsageTest, AnOpenWithoutItsListFails) {
  write("damaged.lst", "2\tｽｽﾞｷ\n");
  struct Case {
    const char* what;
    std::string path;
    uint16_t word;
  };
  const Case cases[] = {
      {"missing file", "X:\\nobody.lst", 2},
      {"an unmapped drive", "Q:\\people.lst", 3},
      {"an empty path", "", 2},
      {"a damaged list", "X:\\damaged.lst", 13},
      {"a folder", "X:\\", 5},
      {"no zero byte in the block", std::string(296, 'a'), 161},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Opening a good list first proves that a failed open also drops the list loaded before it,
    // since open_list resets the list before checking the path.
    ASSERT_EQ(open("X:\\people.lst"), 0);
    uint16_t word = 0;
    EXPECT_EQ(open(c.path, &word), -1);
    EXPECT_EQ(word, c.word);
    // A failed open leaves nothing open, also after an earlier open.
    auto work = work_buffer(reading_data(field({"ス"})), written_data(field({"鈴"})));
    EXPECT_EQ(process(work), -1);
  }
}

}  // namespace
