// Stored formats of the dictionaries as the writer makes them and the
// library reads them: class rows, member headers, install lists.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <span>
#include <filesystem>
#include <string>
#include <vector>

#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/tests/dicset.h"
#include "Moji_Recog/src/dicwrite.h"
#include "Moji_Recog/src/ctl/params.h"

namespace {

using glyphcore::InstallList;
using glyphcore::IplState;

// Copies a string's characters into a byte vector, because the parsers under test take a pointer
// and a size, not a string.
std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A class row is stored as 64 little-endian bytes: jis at 0, sjis at 2, ebcdic at 4, ank at 6,
// variant at 8, template_offset at 12, category at 16, flags at 20, threshold at 24, pass at 36,
// position at 38 and mask2 at 40. The 44 listed bytes cover these, and the rest of the array is
// zero.
TEST(DicWrite, ClassRowStoredBytes) {
  CMP_CODETBL r{};
  r.jis = 0xA3B1;
  r.sjis = 0x8250;
  r.ebcdic = 0xF1;
  r.ank = '1';
  r.variant = 1;
  r.template_offset = 0x100;
  r.category = 0x8001;
  r.flags = 0x40000000;
  r.threshold = 1.0f;  // 0x3F800000
  r.pass = 2;
  r.position = 5;
  r.mask2 = 0x01020304;
  uint8_t out[64];
  dicw::class_row_write(r, out);
  const uint8_t expected[64] = {0xB1, 0xA3, 0x50, 0x82, 0xF1, 0, '1', 0, 1, 0, 0, 0,
                                0x00, 0x01, 0, 0, 0x01, 0x80, 0, 0, 0, 0, 0, 0x40,
                                0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0,
                                2, 0, 5, 0, 0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(std::memcmp(out, expected, 64), 0);
  const CMP_CODETBL back = dicw::class_row_read(out);
  // The row was value-initialised, so reading it back must match it byte for byte, padding
  // included.
  EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
  // In place, the stored bytes are the row.
  CMP_CODETBL in_place;
  // Copying the raw bytes straight into the struct only works if the struct's memory layout is the
  // stored layout.
  std::memcpy(&in_place, out, 64);
  EXPECT_EQ(in_place.sjis, 0x8250);
  // 0x00050002 is the bytes 2, 0, 5, 0 of pass and position read as one little-endian word.
  EXPECT_EQ(glyphcore::row_mask1(in_place), 0x00050002u);
}

// A voiced kana's row names its plain kana in the byte after its own code.
TEST(DicWrite, ClassRowKeepsThePlainKanaOfAVoicedKana) {
  CMP_CODETBL r{};
  r.jis = 0xA5AC;  // ガ
  r.sjis = 0x834B;
  r.ebcdic = 0xCA;
  r.plain_kana = 0x86;  // カ
  uint8_t out[64];
  dicw::class_row_write(r, out);
  // Bytes 0 to 4 hold the row's own codes; byte 5 holds the plain kana, and ank at byte 6 stays
  // zero.
  const uint8_t expected[8] = {0xAC, 0xA5, 0x4B, 0x83, 0xCA, 0x86, 0, 0};
  EXPECT_EQ(std::memcmp(out, expected, sizeof expected), 0);
  EXPECT_EQ(dicw::class_row_read(out).plain_kana, 0x86);
  CMP_CODETBL in_place;
  std::memcpy(&in_place, out, 64);
  EXPECT_EQ(in_place.plain_kana, 0x86);
}

// The block starts with a 16-byte head, and the first record follows it. A record is sixteen-bit
// fields from key to n2 (24 bytes), then the floats s, t, threshold and margin at 24 to 39, then
// zero padding. Even with a single record, the block is 3840 bytes.
TEST(DicWrite, ClassRecordStoredBytes) {
  dicw::ClassRecord r;
  r.key = 0x0004;
  r.flags = 0x0141;
  r.engine = 2;
  r.promotion = 3;
  r.strings = 1;
  r.first_string = 0x10;
  r.pre_count = 12;
  r.word14 = 7;
  r.pass = 1;
  r.k = 5;
  r.n1 = 30;
  r.n2 = 10;
  r.s = 2.0f;        // 0x40000000
  r.t = 0.5f;        // 0x3F000000
  r.threshold = 1.0f;
  r.margin = -1.0f;  // 0xBF800000
  const std::vector<uint8_t> m = dicw::class_records_bytes(std::span(&r, 1));
  ASSERT_EQ(m.size(), 3840u);
  const uint8_t head[16] = {0x01, 0, 1, 0};
  EXPECT_EQ(std::memcmp(m.data(), head, 16), 0);
  const uint8_t expected[48] = {4, 0, 0x41, 0x01, 2, 0, 3, 0, 1, 0, 0x10, 0, 12, 0, 7, 0,
                                1, 0, 5, 0, 30, 0, 10, 0, 0, 0, 0, 0x40, 0, 0, 0, 0x3F,
                                0, 0, 0x80, 0x3F, 0, 0, 0x80, 0xBF};
  EXPECT_EQ(std::memcmp(m.data() + 16, expected, 48), 0);
  // Reading the record with the library and writing it again must give the same 48 bytes, so both
  // sides agree on the layout. The negative margin checks the sign bit.
  const glyphcore::DicClassRecord back = glyphcore::dic_class_record_read(m.data() + 16);
  uint8_t again[48];
  glyphcore::dic_class_record_write(back, again);
  EXPECT_EQ(std::memcmp(again, expected, 48), 0);
  EXPECT_EQ(back.margin, -1.0f);
}

// The writer's code table is the library's built-in one with a set's kinds.
TEST(DicWrite, CodeTableIsTheBuiltInTableWithTheSetsKinds) {
  // The kinds are the 256 bytes that the built-in table holds at its hand-kinds offset.
  const std::array<uint8_t, 256> kinds = [] {
    std::array<uint8_t, 256> k{};
    std::memcpy(k.data(), glyphcore::ndfltcst.data() + glyphcore::kCodeHandKinds, 256);
    return k;
  }();
  uint8_t hand[256];
  uint8_t print[256];
  std::memcpy(hand, kinds.data(), 256);
  std::memcpy(print, kinds.data(), 256);
  // Giving the same kinds for hand and print must reproduce the whole built-in table.
  const std::vector<uint8_t> same = dicw::code_table_bytes(hand, print);
  ASSERT_EQ(same.size(), glyphcore::kCodeTableSize);
  EXPECT_EQ(std::memcmp(same.data(), glyphcore::ndfltcst.data(), same.size()), 0);
  // Changing one print kind must leave the hand kind of that code alone. 0xF1 is the one-byte code
  // of the digit 1.
  print[0xF1] = 0x08;
  const std::vector<uint8_t> other = dicw::code_table_bytes(hand, print);
  EXPECT_EQ(other[glyphcore::kCodePrintKinds + 0xF1], 0x08);
  EXPECT_EQ(other[glyphcore::kCodeHandKinds + 0xF1], glyphcore::kKindDigit);
}

// The header is 32 bytes: "QDIC" and the member name fill 16 bytes, then the value 1, the payload
// length 3 and the payload's CRC-32 as 32-bit little-endian words, then four zero bytes. The
// payload follows, so 32 + 3 = 35.
TEST(DicWrite, MemberHeaderStoredBytes) {
  const std::vector<uint8_t> payload = {'a', 'b', 'c'};
  // E1 takes any payload.
  const std::vector<uint8_t> m = dicw::member_bytes("LEXDICE1.dic", payload);
  ASSERT_EQ(m.size(), 35u);
  const uint8_t expected[32] = {'Q', 'D', 'I', 'C', 'L', 'E', 'X', 'D', 'I', 'C', 'E', '1',
                                '.', 'd', 'i', 'c', 1, 0, 0, 0, 3, 0, 0, 0,
                                0xC2, 0x41, 0x24, 0x35, 0, 0, 0, 0};  // CRC-32 of "abc"
  EXPECT_EQ(std::memcmp(m.data(), expected, 32), 0);
  const glyphcore::DicMemberRow* e1 = glyphcore::dic_find_member("LEXDICE1.dic");
  EXPECT_EQ(glyphcore::dic_validate_member(*e1, m.data(), m.size()), 0u);
  // The header names its member: it is not valid as another one.
  EXPECT_EQ(glyphcore::dic_validate_member(*glyphcore::dic_find_member("LEXDICTE.dic"), m.data(),
                                           m.size()),
            0xE0002845u);
}

// Lines end in CRLF. A member's comment follows its value after two blanks and "//". An empty
// comment writes nothing after the value, and parses back as empty.
TEST(DicWrite, InstallListTextParsesBack) {
  const std::vector<dicw::ListMember> members = {{"LEXDICA4.dic", "class table"}, {"LEXDICB1.dic", ""}};
  const std::string text = dicw::install_list_text("Set", "Title text", 1, members);
  EXPECT_EQ(text,
            "// Recognition dictionary install list\r\n"
            "\"Key\" \"Set\"\r\n"
            "\"Title\" \"Title text\"\r\n"
            "\"Open Flag\" \"1\"\r\n"
            "\"Member\" \"LEXDICA4.dic\"  // class table\r\n"
            "\"Member\" \"LEXDICB1.dic\"\r\n");
  const std::vector<uint8_t> b = bytes_of(text);
  const InstallList l = glyphcore::ipl_parse(b.data(), b.size());
  EXPECT_EQ(l.key, "Set");
  EXPECT_EQ(l.title, "Title text");
  EXPECT_EQ(l.open_flag, 1);
  ASSERT_EQ(l.members.size(), 2u);
  EXPECT_EQ(l.members[0].comment, "class table");
  EXPECT_EQ(l.members[1].comment, "");
}

// Values that would not read back as written are refused before a list is
// made: the sample writer writes nothing for them.
TEST(DicWrite, ValuesThatCannotStandInAListAreRefused) {
  struct Case {
    std::string text;
    bool value, key;
  };
  const std::vector<Case> cases = {
      {"Sample", true, true},
      {"Title with blanks", true, true},
      {std::string(258, 't'), true, true},
      {std::string(259, 't'), false, false},
      {"a\"b", false, false},
      {"two\r\nlines", false, false},
      {"line\nfeed", false, false},
      {std::string("nul\0inside", 10), false, false},
      {"", true, false},
      {"A\\B", true, false},
      {"A/B", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dicw::list_value_ok(c.text), c.value) << c.text;
    EXPECT_EQ(dicw::list_key_ok(c.text), c.key) << c.text;
  }
  EXPECT_TRUE(dicw::list_comment_ok("a \"quoted\" comment"));
  EXPECT_FALSE(dicw::list_comment_ok("two\nlines"));

  testkit::Sandbox sb;
  const std::string folder = sb.root() + "/bad";
  const dicw::SetMember members[] = {{"LEXDICK3.dic", {1, 2, 3}, ""}};
  // A refused title makes write_set return 87 before it creates anything, so the folder does not
  // exist afterwards.
  EXPECT_EQ(dicw::write_set(folder, "Sample", "cut \"here\"", 1, members), 87u);
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(InstallListParser, Lines) {
  struct Case {
    const char* what;
    std::string text;
    IplState key;
    std::string key_value;
  };
  const std::string long_value(259, 'k');
  // A bare LF ends a line, and the first Key line wins. A final line with no newline is not read.
  // A name must start in the first column. An unclosed quote or an over-long value marks the key
  // as Malformed. Words between the name and the quoted value are skipped.
  const std::vector<Case> cases = {
      {"LF only", "\"Key\" \"A\"\n", IplState::Ok, "A"},
      {"first line counts", "\"Key\" \"A\"\r\n\"Key\" \"B\"\r\n", IplState::Ok, "A"},
      {"last line without LF", "// x\n\"Key\" \"A\"", IplState::Missing, ""},
      {"not in the first column", " \"Key\" \"A\"\n", IplState::Missing, ""},
      {"no closing quote", "\"Key\" \"A\n", IplState::Malformed, ""},
      {"value of 258 bytes", "\"Key\" \"" + std::string(258, 'k') + "\"\n", IplState::Ok,
       std::string(258, 'k')},
      {"value of 259 bytes", "\"Key\" \"" + long_value + "\"\n", IplState::Malformed, ""},
      {"words between", "\"Key\" is \"A\" here\n", IplState::Ok, "A"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> b = bytes_of(c.text);
    const InstallList l = glyphcore::ipl_parse(b.data(), b.size());
    EXPECT_EQ(l.key_state, c.key) << c.what;
    if (c.key == IplState::Ok) {
      EXPECT_EQ(l.key, c.key_value) << c.what;
    }
  }
  const std::vector<uint8_t> flags = bytes_of("\"Open Flag\" \"-3\"\n");
  EXPECT_EQ(glyphcore::ipl_parse(flags.data(), flags.size()).open_flag, -3);
  // Blanks and tabs after "//" are trimmed from the comment.
  const std::vector<uint8_t> comment = bytes_of("\"Member\" \"M\" //\t\t  tabbed words\r\n");
  EXPECT_EQ(glyphcore::ipl_parse(comment.data(), comment.size()).members.at(0).comment, "tabbed words");
  std::string found;
  const std::vector<uint8_t> big = bytes_of("\"Title\" \"" + long_value + "\"\n");
  // ipl_find_value reports an over-long value with an error code instead of cutting it short.
  EXPECT_EQ(glyphcore::ipl_find_value(big.data(), big.size(), "Title", found), 0xE0002841u);
}

TEST(DicWrite, SampleSetChecksCleanAndDamageIsFound) {
  testkit::Sandbox sb;
  const gctest::SampleSet set = gctest::write_set(sb, "one");
  EXPECT_TRUE(dicw::check_set(set.src).empty());
  std::vector<uint8_t> k2 = gctest::slurp(set.src + "/LEXDICK2.dic");
  // Byte 40 lies past the 32-byte header, inside K2's payload. The header is unchanged, yet the
  // member is reported corrupt, and it is the only finding.
  k2[40] ^= 0x80;
  gctest::spit(set.src + "/LEXDICK2.dic", k2);
  const std::vector<std::string> findings = dicw::check_set(set.src);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0], "LEXDICK2.dic: corrupt (0xE0002845)");
  // A member name that climbs out of the folder is refused with 87.
  EXPECT_EQ(dicw::write_member(set.src, "../x.dic", k2), 87u);
}

}  // namespace
