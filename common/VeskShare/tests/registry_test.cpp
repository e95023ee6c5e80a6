// SetRegistory: read, append a word, write, and the 4096-byte rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/VeskShare/basekit.h"
#include "testkit/sandbox.h"

namespace {

// Every registry test reads and writes values under this key.
const std::string kKey = testkit::family("Test");

// Returns the stored bytes exactly as reported, with the terminator included, or "<missing>" when
// the read fails for any reason.
std::string stored_text(const char* value, uint32_t* type = nullptr) {
  char buf[5000] = {};
  uint32_t size = sizeof buf;
  if (plat::reg_get_value(HKEY_LOCAL_MACHINE, kKey.c_str(), value, type, buf, &size) != 0) return "<missing>";
  return std::string(buf, size);
}

// Mode 3 writes the value and mode 1 reads it back; the read passes type 0 and gets the stored
// size, 4, in `size`.
TEST(SetRegistory, WritesThenReadsANumber) {
  testkit::Sandbox sb;
  uint32_t v = 0x12345678u;
  uint32_t size = 4;
  EXPECT_EQ(SetRegistory(HKEY_LOCAL_MACHINE, kKey.c_str(), "Number", REG_DWORD, &v, &size, 3), 0u);
  uint32_t got = 0;
  size = 4;
  EXPECT_EQ(SetRegistory(HKEY_LOCAL_MACHINE, kKey.c_str(), "Number", 0, &got, &size, 1), 0u);
  EXPECT_EQ(got, v);
  EXPECT_EQ(size, 4u);
}

TEST(SetRegistory, ReadCases) {
  testkit::Sandbox sb;
  sb.set_dword(HKEY_LOCAL_MACHINE, kKey, "Number", 7);
  std::vector<uint8_t> long_value(5000, 'x');
  sb.set_binary(HKEY_LOCAL_MACHINE, kKey, "Long", long_value.data(), 5000);
  struct Case {
    const char* key;
    const char* value;
    uint32_t room;
    uint32_t expect;
    uint32_t expect_size;
    bool data_written;
  };
  const std::string missing_key = testkit::family("Nowhere");
  // A buffer of 4 or 8 bytes reads the dword and sets size to 4. A 2-byte buffer gets 234 and the
  // needed size, with the buffer untouched. The 5000-byte value is refused with 234 even with 8000
  // bytes of room. A missing value or key gives 2, and size is not checked.
  for (const Case& c : {Case{kKey.c_str(), "Number", 4, 0, 4, true}, Case{kKey.c_str(), "Number", 8, 0, 4, true},
                        Case{kKey.c_str(), "Number", 2, 234, 4, false},
                        Case{kKey.c_str(), "Long", 8000, 234, 5000, false},
                        Case{kKey.c_str(), "Absent", 4, 2, 4, false},
                        Case{missing_key.c_str(), "Number", 4, 2, 4, false}}) {
    uint8_t data[8000];
    std::memset(data, 0xEE, sizeof data);
    uint32_t size = c.room;
    EXPECT_EQ(SetRegistory(HKEY_LOCAL_MACHINE, c.key, c.value, 0, data, &size, 1), c.expect) << c.value;
    if (c.expect != 2) {
      EXPECT_EQ(size, c.expect_size) << c.value;
    }
    EXPECT_EQ(data[0] == 7, c.data_written) << c.value;
    // Nothing past the four dword bytes is written in any case.
    EXPECT_EQ(data[4], 0xEE) << c.value;
  }
}

// Mode 2 appends a word to a blank-separated list, but only when the word is not already a whole
// entry. `size` goes in as the word length without a terminator and comes back as the stored
// length with it.
TEST(SetRegistory, AppendBuildsABlankSeparatedList) {
  testkit::Sandbox sb;
  struct Step {
    const char* word;
    const char* expect;  // stored text, terminator included
  };
  const Step steps[] = {
      {"alpha", "alpha"},            // a missing value is created holding the word
      {"alpha", "alpha"},            // appending it again changes nothing
      {"beta", "alpha beta"},        // a second word after one blank
      {"al", "alpha beta al"},       // a part of an entry is not the entry
      {"ha", "alpha beta al ha"},    // nor is the end of one
      {"beta", "alpha beta al ha"},  // an entry in the middle
      {"al ha", "alpha beta al ha"}, // whole entries in a row
      {"", "alpha beta al ha"},      // nothing to add
  };
  for (const Step& s : steps) {
    uint32_t size = static_cast<uint32_t>(std::strlen(s.word));
    char word[32];
    std::strcpy(word, s.word);
    // `word` is a writable copy of the step's text.
    ASSERT_EQ(SetRegistory(HKEY_LOCAL_MACHINE, kKey.c_str(), "List", REG_SZ, word, &size, 2), 0u) << s.word;
    const std::string expect = std::string(s.expect) + '\0';
    EXPECT_EQ(size, expect.size()) << s.word;
    uint32_t type = 0;
    EXPECT_EQ(stored_text("List", &type), expect) << s.word;
    EXPECT_EQ(type, REG_SZ);
  }
}

// The value keeps the type it is stored with, REG_SZ here, even though the caller passes
// REG_EXPAND_SZ.
TEST(SetRegistory, AppendKeepsTypeAndRefusesLongLists) {
  testkit::Sandbox sb;
  // The stored type wins over the caller's.
  sb.set_string(HKEY_LOCAL_MACHINE, kKey, "Expand", "%HOME%");
  uint32_t size = 1;
  char w[] = "x";
  EXPECT_EQ(SetRegistory(HKEY_LOCAL_MACHINE, kKey.c_str(), "Expand", REG_EXPAND_SZ, w, &size, 2), 0u);
  uint32_t type = 0;
  EXPECT_EQ(stored_text("Expand", &type), std::string("%HOME% x") + '\0');
  EXPECT_EQ(type, REG_SZ);

  // A value holding only its terminator takes the word alone.
  sb.set_string(HKEY_LOCAL_MACHINE, kKey, "Blank", "");
  size = 1;
  EXPECT_EQ(SetRegistory(HKEY_LOCAL_MACHINE, kKey.c_str(), "Blank", REG_SZ, w, &size, 2), 0u);
  EXPECT_EQ(stored_text("Blank"), std::string("x") + '\0');

  // Non-text values stay as they are.
  sb.set_dword(HKEY_LOCAL_MACHINE, kKey, "Number", 5);
  size = 1;
  EXPECT_EQ(SetRegistory(HKEY_LOCAL_MACHINE, kKey.c_str(), "Number", REG_SZ, w, &size, 2), 0u);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(stored_text("Number"), std::string("\x05\0\0\0", 4));

  // 4094 stored bytes + blank + word + terminator: 4096 fits, 4097 does not.
  const std::string long_text(4093, 'a');
  sb.set_string(HKEY_LOCAL_MACHINE, kKey, "Full", long_text);
  size = 2;
  char two[] = "zz";
  // 4093 characters plus terminator is 4094 bytes; adding " zz" would make 4097, so it is refused
  // with 14, the stored text is kept and size reports 4094.
  EXPECT_EQ(SetRegistory(HKEY_LOCAL_MACHINE, kKey.c_str(), "Full", REG_SZ, two, &size, 2), 14u);
  EXPECT_EQ(size, 4094u);
  EXPECT_EQ(stored_text("Full"), long_text + '\0');
  size = 1;
  // Adding " x" gives 4093 + 1 + 1 + 1 = 4096 bytes, the largest that is accepted.
  EXPECT_EQ(SetRegistory(HKEY_LOCAL_MACHINE, kKey.c_str(), "Full", REG_SZ, w, &size, 2), 0u);
  EXPECT_EQ(size, 4096u);
}

TEST(SetRegistory, WriteLimitsAndUnknownModes) {
  testkit::Sandbox sb;
  std::vector<uint8_t> data(4096, 'q');
  uint32_t size = 4096;
  // A 4096-byte write is refused with 14 and stores nothing, while 4095 bytes is accepted.
  EXPECT_EQ(SetRegistory(HKEY_LOCAL_MACHINE, kKey.c_str(), "Big", REG_BINARY, data.data(), &size, 3), 14u);
  EXPECT_EQ(stored_text("Big"), "<missing>");
  size = 4095;
  EXPECT_EQ(SetRegistory(HKEY_LOCAL_MACHINE, kKey.c_str(), "Big", REG_BINARY, data.data(), &size, 3), 0u);
  EXPECT_EQ(stored_text("Big").size(), 4095u);

  const std::string other = testkit::family("Untouched");
  // Any mode other than 1, 2 or 3 returns 87, leaves size alone and does not create the key, which
  // then reads as missing (2).
  for (int mode : {0, 4, -1, 99}) {
    size = 4;
    EXPECT_EQ(SetRegistory(HKEY_LOCAL_MACHINE, other.c_str(), "V", REG_DWORD, data.data(), &size, mode), 87u);
    EXPECT_EQ(size, 4u);
  }
  EXPECT_EQ(plat::reg_key_exists(HKEY_LOCAL_MACHINE, other.c_str()), 2u);
  // A null size pointer is refused with 87.
  EXPECT_EQ(SetRegistory(HKEY_LOCAL_MACHINE, kKey.c_str(), "V", REG_DWORD, data.data(), nullptr, 1), 87u);
}

}  // namespace
