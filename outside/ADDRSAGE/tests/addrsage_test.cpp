// ADDRSAGE through its C entry, loaded by name, with work buffers laid out
// as the result library lays them out; its postal list's reader and the
// parts of an address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside/ADDRSAGE/postal_list.h"
#include "outside/NAMESAGE/tests/sagetest.h"
#include "platform/files.h"
#include "testkit/sandbox.h"

namespace {

using sagetest::field;
using sagetest::firsts;
using sagetest::reading_data;
using sagetest::work_buffer;
using sagetest::written_data;

// Four code lines in ascending order; the second code has three addresses, each a prefix of the
// next, so the processing can choose among them by what the field holds.
const char kList[] =
    "# a postal list of the test's own\n"
    "0010000\t北海道札幌市北区\n"
    "0100101\t秋田県潟上市天王\t秋田県潟上市天王追分\t秋田県潟上市天王追分西\n"
    "1000001\t東京都千代田区千代田\n";

// An address block for a process call, the postal code over byte 21 = 1.
std::vector<uint8_t> address_block(const std::string& code) {
  // Only the postal code is set from the argument: at most seven of its characters go to bytes 16
  // to 22, and a shorter or empty code leaves the rest zero.
  std::vector<uint8_t> b(80, 0);
  b[3] = 3;
  b[4] = '?';
  b[5] = '$';
  b[21] = 1;
  for (size_t i = 0; i < code.size() && i < 7; ++i) b[16 + i] = static_cast<uint8_t>(code[i]);
  b[64] = 1;
  b[65] = '#';
  b[66] = 0x81;
  b[67] = 0x94;
  return b;
}

// A field whose characters carry the text's characters at `rank` (from 0)
// behind other kanji, one place in three.
sagetest::Field confused(const std::string& sjis, size_t rank) {
  // With rank 3 and i = 1, the slot is others[1], others[2], others[3], then the text's character,
  // then others[6]. That is 林森火, the character, then 土, which the promotion test relies on.
  const sagetest::Char chars = sagetest::codes(sjis);
  const sagetest::Char others = sagetest::codes("木林森火水金土");
  sagetest::Field f;
  for (size_t i = 0; i < chars.size(); ++i) {
    sagetest::Char c;
    // Only every third character, from the second on, is hidden behind `rank` other kanji; the
    // rest keep their true character first, followed by one other.
    const size_t r = i % 3 == 1 ? rank : 0;
    for (size_t k = 0; k < r; ++k) c.push_back(others[(i + k) % others.size()]);
    c.push_back(chars[i]);
    c.push_back(others[(i + 5) % others.size()]);
    f.push_back(c);
  }
  return f;
}

class AddrsageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = sandbox_.make_dir("lists") + "/postal.lst";
    // The size drops the string's terminating NUL, so the file holds only the list's text.
    ASSERT_EQ(plat::write_file_atomic(path, kList, sizeof kList - 1), 0u);
    sandbox_.set_string(HKEY_LOCAL_MACHINE, testkit::family("ADDRSAGE"), "WordList", path);
  }

  // Runs one command 13 inside its own session: command 1 opens it and command 2 closes it, each
  // expected to answer 0.
  int32_t process(const std::string& code, std::vector<uint8_t>& work) {
    std::vector<uint8_t> block(80, 0);
    block[68] = 1;
    EXPECT_EQ(lib_.call(block, 1), 0);
    block = address_block(code);
    const int32_t r = lib_.call(block, 13, &work);
    // The block's status word must be 0 whenever the call does not answer -1; on -1 the comparison
    // is with itself, so any word passes.
    EXPECT_EQ(sagetest::word(block), r == -1 ? sagetest::word(block) : 0);
    std::vector<uint8_t> closing(80, 0);
    EXPECT_EQ(lib_.call(closing, 2), 0);
    return r;
  }

  testkit::Sandbox sandbox_;
  sagetest::Library lib_{"ADDRSAGE.dll", "aprkadr"};
};

TEST_F(AddrsageTest, PromotesTheAddressOfThePostalCode) {
  ASSERT_TRUE(lib_.ok());
  auto written = confused("秋田県潟上市天王追分西", 3);
  written.push_back(sagetest::codes("１７"));
  written.push_back(sagetest::codes("２"));
  const auto reading = field({"ア", "キ", "タ"});
  auto work = work_buffer(reading_data(reading), written_data(written));
  const auto reading_before = sagetest::slots(work, false);
  // The extra output buffer is filled with 0xCC so that any byte the call writes into it shows up
  // in the comparison below.
  std::vector<uint8_t> output(2048, 0xCC);
  std::vector<uint8_t> block(80, 0);
  ASSERT_EQ(lib_.call(block, 1), 0);
  block = address_block("0100101");
  ASSERT_EQ(lib_.call(block, 13, &work, output.data()), 0);
  EXPECT_EQ(output, std::vector<uint8_t>(2048, 0xCC));
  // The two digit fields add their first candidates, １ and ２, after the promoted address.
  EXPECT_EQ(firsts(work, true), "秋田県潟上市天王追分西１２");
  // The digit field's candidates keep their order, because only the address's characters are
  // promoted.
  EXPECT_EQ(sagetest::slots(work, true)[11], sagetest::codes("１７"));
  EXPECT_EQ(sagetest::slots(work, false), reading_before);
  // The other candidates stay after the address's character, in order.
  EXPECT_EQ(sagetest::slots(work, true)[1], sagetest::codes("田林森火土"));
}

struct Case {
  const char* what;
  std::string code;
  std::string text;   // the field's characters, confused at rank 2
  int32_t result;
  std::string want;   // first candidates after the call
};

TEST_F(AddrsageTest, Cases) {
  const Case cases[] = {
      {"without a code, all addresses", "", "東京都千代田区千代田", 0, "東京都千代田区千代田"},
      {"a code with a hyphen is no code", "100-000", "東京都千代田区千代田", 0, "東京都千代田区千代田"},
      {"without the prefecture", "1000001", "千代田区千代田", 0, "千代田区千代田"},
      {"without the prefecture and city", "1000001", "千代田", 0, "千代田"},
      {"a code that is not listed", "9999999", "東京都千代田区千代田", 2, "東林都千水田区木代田"},
      {"an address of another code", "0010000", "東京都千代田区千代田", 2, "東林都千水田区木代田"},
      {"the shorter address when the field says no more", "0100101", "秋田県潟上市天王１２３", 0,
       "秋田県潟上市天王１２火"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each field is confused at rank 1, so a case that changes nothing shows others at every third
    // place. For example "東京都千代田区千代田" reads "東林都千水田区木代田".
    auto work = work_buffer(reading_data({}), written_data(confused(c.text, 1)));
    const auto before = work;
    EXPECT_EQ(process(c.code, work), c.result);
    EXPECT_EQ(firsts(work, true), c.want);
    // A call that answers other than 0 must leave the whole work buffer as it was, byte for byte.
    if (c.result != 0) {
      EXPECT_EQ(work, before);
    }
  }
}

// One block is reused across the calls, so each status word checked is the one left by the call
// just before.
TEST_F(AddrsageTest, MalformedBuffersAndCommands) {
  auto work = work_buffer(reading_data({}), written_data(field({"東"})));
  work[1] = 2;  // total below the counts
  std::vector<uint8_t> block(80, 0);
  ASSERT_EQ(lib_.call(block, 1), 0);
  block = address_block("1000001");
  EXPECT_EQ(lib_.call(block, 13, &work), -1);
  EXPECT_EQ(sagetest::word(block), 13);
  EXPECT_EQ(lib_.call(block, 5, &work), -1);  // the name command is no address command
  EXPECT_EQ(sagetest::word(block), 1);
  EXPECT_EQ(lib_.call(block, 2), 0);
  // Command 13 after the session's close fails with its own status word.
  EXPECT_EQ(lib_.call(block, 13, &work), -1);
  EXPECT_EQ(sagetest::word(block), 21);
}

// Ends are counted in characters. A "市" inside a name is not taken as the city's end: "三重県四日市市安島"
// ends at 7, and "東京都新宿区市谷" ends at the ward, 6.
TEST(AddressParts, EndOfPrefectureAndCity) {
  struct Part {
    const char* address;
    int prefecture;
    int city;
  };
  const Part parts[] = {
      {"北海道札幌市北区北十条西", 3, 8},  {"東京都千代田区千代田", 3, 7},   {"京都府京都市中京区", 3, 9},
      {"三重県四日市市安島", 3, 7},        {"千葉県市川市市川", 3, 6},       {"広島県廿日市市桜尾", 3, 7},       {"長野県大町市大町", 3, 6},
      {"宮城県柴田郡村田町村田", 3, 9},    {"神奈川県横浜市", 4, 7},         {"東京都新宿区市谷", 3, 6},
      {"愛知県名古屋市中村区名駅", 3, 10}, {"大阪府大阪市北区", 3, 8},       {"沖縄県島尻郡", 3, 6},
  };
  for (const Part& p : parts) {
    SCOPED_TRACE(p.address);
    const sagetest::Char a = sagetest::codes(p.address);
    uint8_t pref = 0, city = 0;
    sage::address_parts(a, pref, city);
    EXPECT_EQ(pref, p.prefecture);
    EXPECT_EQ(city, p.city);
  }
}

TEST(PostalList, ReadsWhatTheWriterWritesAndRefusesDamage) {
  const std::string text = sage::postal_list_line("0100101", {"秋田県潟上市天王", "秋田県潟上市天王追分"}) +
                           sage::postal_list_line("1000001", {"東京都千代田区千代田"});
  sage::PostalList list;
  ASSERT_EQ(sage::parse_postal_list(reinterpret_cast<const uint8_t*>(text.data()), text.size(), list), 0u);
  // A code's leading zero is lost in its number, so "0100101" is looked up as 100101.
  ASSERT_EQ(list.of(100101).size(), 2u);
  // The second address, "秋田県潟上市天王追分", is 10 two-byte characters.
  EXPECT_EQ(list.text(list.of(100101)[1]).size(), 10u);
  EXPECT_EQ(list.of(1000001).size(), 1u);
  EXPECT_TRUE(list.of(1000002).empty());

  struct Bad {
    const char* what;
    std::string text;
    size_t line;
  };
  const Bad bad[] = {
      {"codes out of order", text + "0010000\t北海道\n", 3},
      {"a code twice", text + "1000001\t東京都\n", 3},
      {"six digits", "010010\t\t秋田県\n", 1},
      {"a letter in the code", "01001A1\t秋田県\n", 1},
      {"no address", "0100101\t\n", 1},
      {"an empty address", "0100101\t秋田県\t\n", 1},
      {"a one-byte address", "0100101\tAkita\n", 1},
      {"an address too long", "0100101\t" + std::string(258, '\x88') + "\n", 1},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    size_t line = 0;
    EXPECT_EQ(sage::parse_postal_list(reinterpret_cast<const uint8_t*>(b.text.data()), b.text.size(), list, &line),
              13u);
    EXPECT_EQ(line, b.line);
    // A refused parse leaves the list empty, even though it held the good list before.
    EXPECT_TRUE(list.postal.empty());
  }
}

}  // namespace
