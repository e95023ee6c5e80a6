// The dictionary list from "Opalith.ini" in the settings store's folder.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/registry.h"
#include "recog/CLASSREAD/core/core.h"
#include "testkit/sandbox.h"

namespace {

// The list's bytes up to and including its closing NUL.
std::string bytes_of(const char* list) {
  // Steps from name to name by strlen + 1 until it reaches an empty string. For "n\0z\0\0", n goes
  // 0, 2, 4 and stops, so five bytes are returned.
  size_t n = 0;
  while (list[n] != '\0') n += std::strlen(list + n) + 1;
  return std::string(list, n + 1);
}

TEST(DicList, NamesInKeyOrderThenOneMoreNul) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    const char* ini;
    const char* want;  // null: no list
    size_t want_size;
  } cases[] = {
      {"address only", "[TDIC]\r\nDICA=/d/address.dic\r\n", "/d/address.dic\0\0", 16},
      {"none", "[TDIC]\r\nDICA=\r\n[Other]\r\nDICN=/d/x.dic\r\n", nullptr, 0},
      {"all three, written out of order", "[tdic]\nDICZ=/d/zip.dic\ndicn=/d/name.dic\nDicA=/d/addr.dic\n",
       "/d/name.dic\0/d/addr.dic\0/d/zip.dic\0\0", 36},
      {"name and postal", "[TDIC]\nDICN=n\nDICZ=z\n", "n\0z\0\0", 5},
  };
  // Section and key names match in any case, the list always comes out name, address, postal
  // whatever the file's order, an empty value counts as absent, and keys under another section are
  // ignored.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::Sandbox sb;
    // Binary mode keeps the \r\n line ends exactly as the case writes them.
    std::ofstream(plat::registry_folder() + "/Opalith.ini", std::ios::binary) << c.ini;
    // A null argument asks for a new list; handing a list back frees it and returns null.
    char* list = classread::dic_list(nullptr);
    if (c.want == nullptr) {
      EXPECT_EQ(nullptr, list);
      continue;
    }
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(std::string(c.want, c.want_size), bytes_of(list));
    // Handed back, the list is freed (the leak check sees it).
    EXPECT_EQ(nullptr, classread::dic_list(list));
  }
}

TEST(DicList, NoIniFileGivesNoList) {
  testkit::Sandbox sb;
  EXPECT_EQ(nullptr, classread::dic_list(nullptr));
}

TEST(DicList, LongNamesAreCutAndTheListStillFits) {
  testkit::Sandbox sb;
  const std::string longest(400, 'x');
  std::ofstream(plat::registry_folder() + "/Opalith.ini", std::ios::binary)
      << "[TDIC]\nDICN=" << longest << "\nDICA=" << longest << "\nDICZ=" << longest << "\n";
  char* list = classread::dic_list(nullptr);
  ASSERT_NE(nullptr, list);
  // Each 400-byte value is cut to 259 bytes, so three names with their NULs plus the closing NUL
  // take 3 × 260 + 1 = 781 bytes, which must equal kDicListSize.
  const std::string cut(259, 'x');
  EXPECT_EQ(cut + '\0' + cut + '\0' + cut + '\0' + '\0', bytes_of(list));
  EXPECT_EQ(classread::kDicListSize, bytes_of(list).size());  // the whole block
  classread::dic_list(list);
}

}  // namespace
