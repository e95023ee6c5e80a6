// Reader of SKK's postal-code dictionary, on a small EUC-JIS-2004 fixture
// (data/zipcode.euc) and single lines.
#include "tools/skkzip/skkzip.h"

#include <gtest/gtest.h>

namespace {

TEST(Skkzip, ReadsTheCodesOfAFileInShiftJis) {
  std::vector<skkzip::ZipEntry> entries;
  skkzip::ReadReport report;
  ASSERT_EQ(skkzip::read_zipcodes("data/zipcode.euc", entries, &report), 0u);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].code, "0010000");
  EXPECT_EQ(entries[0].addresses, std::vector<std::string>{"北海道札幌市北区"});
  // The annotation after ";" is dropped.
  EXPECT_EQ(entries[1].addresses, (std::vector<std::string>{"秋田県潟上市天王", "秋田県潟上市天王追分"}));
  EXPECT_EQ(entries[3].code, "0600000");
  EXPECT_EQ(report.bad_lines, 1u);
  // The last line holds a JIS X 0213 character that code page 932 lacks.
  EXPECT_EQ(report.unconverted, 1u);
}

TEST(Skkzip, Lines) {
  struct Case {
    std::string line;
    bool ok;
    size_t addresses;
  };
  const Case cases[] = {
      {"1000001 /東京都千代田区千代田/", true, 1},
      {"1000001 /東京都/東京都千代田区/", true, 2},
      {"1000001 /東京都;x/", true, 1},
      {"1000001 //", false, 0},
      {"1000001 /東京都//", false, 0},
      {"100001 /東京都/", false, 0},
      {"10000A1 /東京都/", false, 0},
      {"1000001 /東京都", false, 0},
      {"1000001 東京都/", false, 0},
      {";; comment", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    skkzip::ZipEntry e;
    EXPECT_EQ(skkzip::parse_line(c.line, e), c.ok);
    if (c.ok) {
      EXPECT_EQ(e.addresses.size(), c.addresses);
    }
  }
}

TEST(Skkzip, AMissingFileAnswersItsError) {
  std::vector<skkzip::ZipEntry> entries;
  EXPECT_EQ(skkzip::read_zipcodes("data/none.euc", entries), 2u);
}

}  // namespace
