// NAMESAGE through its C entry, loaded by name, with work buffers laid out
// as the result library lays them out and a small list of the test's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside/NAMESAGE/tests/sagetest.h"
#include "platform/files.h"
#include "testkit/sandbox.h"

namespace {

using sagetest::field;
using sagetest::firsts;
using sagetest::name_block;
using sagetest::reading_data;
using sagetest::work_buffer;
using sagetest::written_data;

// Mixes what the reader must accept: a comment line, a CRLF ending and an empty line. 田中 and 田仲
// share the reading ﾀﾅｶ.
const char kList[] =
    "# a list of the test's own\n"
    "2\tﾔﾏﾀﾞ\t山田\n"
    "2\tﾀﾅｶ\t田中\r\n"
    "2\tﾀﾅｶ\t田仲\n"
    "2\tﾔﾏｶﾜ\t山川\n"
    "\n"
    "4\tﾀﾛｳ\t太郎\n"
    "4\tﾊﾅｺ\t花子\n";

class NamesageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = sandbox_.make_dir("lists") + "/names.lst";
    // Subtracting 1 from sizeof leaves out the literal's terminating zero byte.
    ASSERT_EQ(plat::write_file_atomic(path_, kList, sizeof kList - 1), 0u);
    // lib_ is already loaded when SetUp runs. The list is read at the first open, so the setting
    // only has to exist by then.
    sandbox_.set_string(HKEY_LOCAL_MACHINE, testkit::family("NAMESAGE"), "WordList", path_);
  }

  // Opens, processes and closes as the result library does for one group.
  int32_t process(uint8_t mode, std::vector<uint8_t>& work) {
    // EXPECT lets a failed open or close still return the process result. The close uses a fresh
    // zeroed block, not the process block.
    std::vector<uint8_t> block(80, 0);
    EXPECT_EQ(lib_.call(block, 1), 0);
    EXPECT_EQ(sagetest::word(block), 0);
    block = name_block(mode);
    const int32_t r = lib_.call(block, 5, &work);
    std::vector<uint8_t> closing(80, 0);
    EXPECT_EQ(lib_.call(closing, 2), 0);
    return r;
  }

  testkit::Sandbox sandbox_;
  std::string path_;
  // Declared last, so it is unloaded before the sandbox is torn down.
  sagetest::Library lib_{"NAMESAGE.dll", "aprknam"};
};

TEST_F(NamesageTest, PutsTheListedSurnameFirstInBothFields) {
  ASSERT_TRUE(lib_.ok());
  // 田 at rank 3; the reading's third character read as タ before ダ, so
  // its mark never reached the buffer.
  auto work = work_buffer(reading_data(field({"ヤセ", "マア", "タダ"})), written_data(field({"山川", "由甲田申"})));
  // Filled with 0xCC and compared afterwards: the call must leave the output it is given
  // untouched.
  std::vector<uint8_t> output(2048, 0xCC);
  std::vector<uint8_t> block(80, 0);
  ASSERT_EQ(lib_.call(block, 1), 0);
  block = name_block(0);
  ASSERT_EQ(lib_.call(block, 5, &work, output.data()), 0);
  EXPECT_EQ(sagetest::word(block), 0);
  EXPECT_EQ(output, std::vector<uint8_t>(2048, 0xCC));

  // Header 48 + 64 + 5; the reading gains a slot for the mark, the written
  // form keeps the other candidates after 田.
  std::vector<uint8_t> want = {0, 117, 0, 0, 48, 0};
  // Bytes 1 and 2 hold the total little-endian and bytes 4 and 5 hold the reading count 48: six
  // 8-byte slots for three characters. Slots are padded with '$'. The mark takes the fourth slot,
  // and the last two slots stay empty.
  const char* reading_slots[6] = {"ﾔｾ", "ﾏｱ", "ﾀ", "ﾞ", "", ""};
  for (const char* s : reading_slots) {
    std::string slot(s);
    slot.resize(8, '$');
    want.insert(want.end(), slot.begin(), slot.end());
  }
  // The written count 64 covers two characters, that is four slots of 8 two-byte units.
  want.push_back(64);
  want.push_back(0);
  // 田 moves to the head of the second slot and the other candidates follow in their order. Each
  // slot is padded with the two-byte filler up to 16 bytes.
  const char* written_slots[4] = {"山川", "田由甲申", "", ""};
  for (const char* s : written_slots) {
    std::string slot(s);
    while (slot.size() < 16) slot += "＄";
    want.insert(want.end(), slot.begin(), slot.end());
  }
  EXPECT_EQ(work, want);
}

struct ModeCase {
  const char* what;
  uint8_t mode;
  sagetest::Field written;
  sagetest::Field reading;
  int32_t result;
  const char* want_written;
  const char* want_reading;
};

TEST_F(NamesageTest, NameModes) {
  // Mode 0 accepts the class 2 entries and mode 1 the class 4 entries. Mode 2 accepts either one
  // alone, or a surname followed by a given name, with or without blanks between them.
  const ModeCase cases[] = {
      {"a given name is no surname", 0, field({"太大", "郎朗"}), field({"タ", "ロ", "ウ"}), 2, "太郎", "ﾀﾛｳ"},
      {"a given name", 1, field({"大太", "朗郎"}), field({"タ", "ロ", "ウ"}), 0, "太郎", "ﾀﾛｳ"},
      {"a surname is no given name", 1, field({"山", "田"}), field({"ヤ", "マ", "ダ"}), 2, "山田", "ﾔﾏﾀﾞ"},
      {"either: a given name alone", 2, field({"花", "字子"}), field({"ハ", "ナ", "ユコ"}), 0, "花子", "ﾊﾅｺ"},
      {"either: surname then given name", 2, field({"山", "田", "大太", "郎"}),
       field({"ヤ", "マ", "ダ", "タ", "ロ", "ウ"}), 0, "山田太郎", "ﾔﾏﾀﾞﾀﾛｳ"},
      {"either: parted by blanks", 2, field({"山", "由田", "　", "太", "郎"}),
       field({"ヤ", "マ", "タダ", "　", "タ", "ロ", "ウ"}), 0, "山田　太郎", "ﾔﾏﾀﾞ ﾀﾛｳ"},
      {"trailing blanks are no part of the name", 0, field({"山", "田", "　", "　"}),
       field({"ヤ", "マ", "ダ", "　"}), 0, "山田　　", "ﾔﾏﾀﾞ "},
      {"a mark of the buffer the entry lacks goes", 0, field({"田", "中"}), field({"ダ", "ナ", "カ"}), 0, "田中",
       "ﾀﾅｶ"},
      {"reading alone", 1, {}, field({"ハ", "ナ", "ユコ"}), 0, "", "ﾊﾅｺ"},
      {"written form alone", 0, field({"山", "由田"}), {}, 0, "山田", ""},
      {"a character missing from its slot rules an entry out", 0, field({"山", "由甲"}), field({"ヤ", "マ", "ダ"}),
       2, "山由", "ﾔﾏﾀﾞ"},
      {"two entries agreeing equally change nothing", 0, field({"山田", "中川"}), {}, 2, "山中", ""},
      {"two entries writing the same text are no conflict", 0, {}, field({"タ", "ナ", "カ"}), 0, "", "ﾀﾅｶ"},
      {"agreement under one half", 0, field({"アイウエオカキ山", "アイウエオカキ田"}),
       field({"アイウエオカキヤ", "アイウエオカキマ", "アイウエオカキダ"}), 2, "アア", "ｱｱｱ"},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto work = work_buffer(reading_data(c.reading), written_data(c.written));
    const auto before = work;
    EXPECT_EQ(process(c.mode, work), c.result);
    EXPECT_EQ(firsts(work, true), c.want_written);
    EXPECT_EQ(firsts(work, false), c.want_reading);
    // A nonzero result must leave every byte as it was, not only the first candidates.
    if (c.result != 0) {
      EXPECT_EQ(work, before);
    }
  }
}

TEST_F(NamesageTest, AMarkThatDoesNotFitChangesNothing) {
  // A reading part with room for its three slots only.
  auto reading = reading_data(field({"ヤ", "マ", "タ"}));
  // Cut to 24 bytes after the count, with the count set to 24 and its high byte still 0. That is
  // three slots, leaving none for the mark that ﾀﾞ needs.
  reading.resize(2 + 24);
  reading[0] = 24;
  auto work = work_buffer(reading, written_data(field({"山", "田"})));
  const auto before = work;
  EXPECT_EQ(process(0, work), 2);
  EXPECT_EQ(work, before);
}

TEST_F(NamesageTest, MalformedWorkBuffersFailAndStayAsTheyAre) {
  struct Case {
    const char* what;
    int total_delta;    // added to the header's total
    int written_delta;  // added to the written-form count
  };
  const Case cases[] = {
      {"total one short of the counts", -1, 0},
      {"written count past the total", 0, 2},
      {"odd written count", 1, 1},
      {"total below its own five", -200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto work = work_buffer(reading_data(field({"ヤ", "マ", "ダ"})), written_data(field({"山", "田"})));
    // Only low bytes are read and changed, because these counts stay below 256. The total 117
    // becomes 116 in the first case. In the last case 117 - 200 clamps to 0. The odd case makes
    // the written count 65 and raises the total to match.
    const size_t rc = work[4];
    const int total = (work[1] | (work[2] << 8)) + c.total_delta;
    work[1] = static_cast<uint8_t>(total < 0 ? 0 : total);
    work[2] = static_cast<uint8_t>(total < 0 ? 0 : total >> 8);
    work[6 + rc] = static_cast<uint8_t>(work[6 + rc] + c.written_delta);
    const auto before = work;
    std::vector<uint8_t> block(80, 0);
    ASSERT_EQ(lib_.call(block, 1), 0);
    block = name_block(0);
    // Each malformed layout gives -1 with status word 13 and leaves the buffer untouched.
    EXPECT_EQ(lib_.call(block, 5, &work), -1);
    EXPECT_EQ(sagetest::word(block), 13);
    EXPECT_EQ(work, before);
    EXPECT_EQ(lib_.call(block, 2), 0);
  }
}

TEST_F(NamesageTest, CommandsOutOfTurnFailWithANonZeroWord) {
  auto work = work_buffer(reading_data(field({"ヤ"})), written_data(field({"山"})));
  struct Step {
    const char* what;
    uint8_t command;
    bool with_work;
    uint8_t mode;
    int32_t result;
    uint16_t word;
  };
  // Order matters: the first two steps run before any open, and the rest run against the opened
  // library until the close.
  const Step steps[] = {
      {"process before open", 5, true, 0, -1, 21},
      {"close before open", 2, false, 0, -1, 21},
      {"open", 1, false, 0, 0, 0},
      {"continue with nothing pending", 9, true, 0, -1, 1},
      {"unknown command", 7, true, 0, -1, 1},
      {"process without a work buffer", 5, false, 0, -1, 87},
      {"unknown name mode", 5, true, 3, -1, 87},
      {"address process command", 13, true, 0, -1, 1},
      {"close", 2, false, 0, 0, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    std::vector<uint8_t> block = name_block(s.mode);
    // Both status bytes are set to 0xEE first, so a matching word shows that the call wrote it,
    // including the 0 on success.
    block[0] = block[1] = 0xEE;
    EXPECT_EQ(lib_.call(block, s.command, s.with_work ? &work : nullptr), s.result);
    EXPECT_EQ(sagetest::word(block), s.word);
  }
  using Entry = int32_t (*)(unsigned char*, unsigned char*, unsigned char*);
  plat::Module m = plat::load_library("NAMESAGE.dll");
  // Library::call writes block[2], so a null block can only be passed by calling the entry
  // directly.
  EXPECT_EQ(reinterpret_cast<Entry>(plat::get_proc(m, "aprknam"))(nullptr, work.data(), nullptr), -1);
  plat::free_library(m);
}

TEST_F(NamesageTest, TheListIsReadAtTheFirstOpenOnly) {
  auto work = work_buffer(reading_data(field({"ヤ", "マ", "ダ"})), written_data(field({"山", "由田"})));
  std::vector<uint8_t> block(80, 0);
  ASSERT_EQ(lib_.call(block, 1), 0);
  // The first open reads the list. After the file is deleted, process still finds 山田, so the list
  // outlives the close while the library stays loaded.
  ASSERT_EQ(lib_.call(block, 2), 0);
  ASSERT_EQ(plat::delete_file(path_), 0u);
  EXPECT_EQ(process(0, work), 0);
  EXPECT_EQ(firsts(work, true), "山田");
}

TEST(Namesage, AnOpenWithoutItsListFails) {
  testkit::Sandbox sandbox;
  struct Case {
    const char* what;
    std::string setting;
    uint16_t word;
  };
  const std::string folder = sandbox.make_dir("lists");
  const std::string damaged = folder + "/damaged.lst";
  // An entry that has a reading but no written form, which the reader refuses.
  ASSERT_EQ(plat::write_file_atomic(damaged, "2\tﾔﾏﾀﾞ\n", 8), 0u);
  const Case cases[] = {
      {"missing file", folder + "/none.lst", 2},
      {"a folder", folder, 5},
      {"a damaged list", damaged, 13},
      {"an unmapped drive", "Q:\\lists\\names.lst", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The setting is written before this case's library is loaded, so its first open reads this
    // path.
    sandbox.set_string(HKEY_LOCAL_MACHINE, testkit::family("NAMESAGE"), "WordList", c.setting);
    sagetest::Library lib("NAMESAGE.dll", "aprknam");
    ASSERT_TRUE(lib.ok());
    std::vector<uint8_t> block(80, 0);
    // Each cause gives its own word. A process call after the failed open then answers 21, the
    // same as before any open.
    EXPECT_EQ(lib.call(block, 1), -1);
    EXPECT_EQ(sagetest::word(block), c.word);
    auto work = work_buffer(reading_data(field({"ヤ"})), written_data(field({"山"})));
    block = name_block(0);
    EXPECT_EQ(lib.call(block, 5, &work), -1);
    EXPECT_EQ(sagetest::word(block), 21);
  }
}

}  // namespace
