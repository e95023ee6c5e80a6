// Private-profile reading: where a bare name is looked for, how sections
// and keys are matched, and how a value is cut to the caller's buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/errors.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "testkit/sandbox.h"

namespace {

// Binary mode keeps the "\r\n" line ends and any embedded NUL bytes exactly as given; the
// temporary stream flushes and closes at the end of the statement.
void write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(PrivateProfile, BareNameIsReadFromTheSettingsFolder) {
  testkit::Sandbox sb;
  write(plat::registry_folder() + "/Sample.ini", "[TDIC]\r\nDICN=/data/name.dic\r\n");
  char buffer[260];
  // The count is the value's length without its terminator: "/data/name.dic" is 14 bytes.
  EXPECT_EQ(14u, plat::GetPrivateProfileString("TDIC", "DICN", "", buffer, sizeof buffer, "Sample.ini"));
  EXPECT_STREQ("/data/name.dic", buffer);
  EXPECT_EQ(0u, plat::GetLastError());
  EXPECT_EQ(plat::registry_folder() + "/Sample.ini", plat::private_profile_path("Sample.ini"));
}

TEST(PrivateProfile, MatchingAndDefaults) {
  testkit::Sandbox sb;
  const std::string path = sb.make_dir("ini") + "/a.ini";
  write(path,
        "; a comment=no\n"
        "top=outside\n"
        "[Other]\n"
        "key=other\n"
        "[ Tdic ]\n"
        "  Dica =  spaced value  \n"
        "quoted=\"  in quotes \"\n"
        "empty=\n"
        "dupe=first\n"
        "dupe=second\n"
        "[tdic]\n"
        "late=never read\n");
  // The rows show the matching rules: sections match without case and with spaces trimmed, and
  // only the first matching section is read. Keys before any section or in other sections are not
  // seen. Values lose outer spaces unless quoted. An empty value counts as found. The first
  // duplicate wins. The default is trimmed, and a null default gives "".
  struct Case {
    const char* section;
    const char* key;
    const char* fallback;
    const char* want;
    uint32_t error;
  } cases[] = {
      {"TDIC", "DICA", "x", "spaced value", 0},
      {"tdic", "dica", "x", "spaced value", 0},
      {"TDIC", "quoted", "", "  in quotes ", 0},
      {"TDIC", "empty", "x", "", 0},
      {"TDIC", "dupe", "", "first", 0},
      {"TDIC", "key", "fallback", "fallback", 2},
      {"TDIC", "top", "", "", 2},
      {"TDIC", "late", "", "", 2},
      {"Missing", "DICA", " padded ", "padded", 2},
      {"TDIC", "DICZ", nullptr, "", 2},
  };
  for (const Case& c : cases) {
    char buffer[64];
    // Filling with 'Z' makes a missing terminator show up as a longer string.
    std::memset(buffer, 'Z', sizeof buffer);
    const uint32_t n = plat::GetPrivateProfileString(c.section, c.key, c.fallback, buffer, sizeof buffer, path.c_str());
    EXPECT_STREQ(c.want, buffer) << c.section << "/" << c.key;
    EXPECT_EQ(std::strlen(c.want), n) << c.key;
    EXPECT_EQ(c.error, plat::GetLastError()) << c.key;
  }
}

TEST(PrivateProfile, ValueIsCutToTheBufferAndAlwaysEnds) {
  testkit::Sandbox sb;
  const std::string path = sb.make_dir("ini") + "/b.ini";
  write(path, "[S]\nk=abcdef\n");
  char buffer[8];
  std::memset(buffer, 'Z', sizeof buffer);
  // Size 4 holds three bytes plus the NUL at index 3; index 4 stays 'Z', so nothing is written
  // past the given size.
  EXPECT_EQ(3u, plat::GetPrivateProfileString("S", "k", "", buffer, 4, path.c_str()));
  EXPECT_STREQ("abc", buffer);
  EXPECT_EQ('Z', buffer[4]);
  // Size 1 has room only for the terminator, so the count is 0.
  EXPECT_EQ(0u, plat::GetPrivateProfileString("S", "k", "", buffer, 1, path.c_str()));
  EXPECT_EQ('\0', buffer[0]);
  buffer[0] = 'Q';
  // Size 0 writes nothing at all, not even a NUL.
  EXPECT_EQ(0u, plat::GetPrivateProfileString("S", "k", "", buffer, 0, path.c_str()));
  EXPECT_EQ('Q', buffer[0]);
  // A NUL byte in a damaged file ends the value there.
  write(path, std::string("[S]\nk=ab\0cd\n", 12));
  // The explicit length 12 keeps the string constructor from stopping at the embedded NUL.
  EXPECT_EQ(2u, plat::GetPrivateProfileString("S", "k", "", buffer, sizeof buffer, path.c_str()));
  EXPECT_STREQ("ab", buffer);
  // A missing file gives the default, cut the same way.
  EXPECT_EQ(2u, plat::GetPrivateProfileString("S", "k", "xyz", buffer, 3, "/no/such/file.ini"));
  EXPECT_STREQ("xy", buffer);
}

}  // namespace
