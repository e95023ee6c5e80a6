// Files: stored paths, atomic replacement, mappings, the state folder.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/files.h"
#include "testkit/sandbox.h"

namespace {

TEST(Files, StoredPathsUseBackslashesAndMappedDrives) {
  testkit::Sandbox sb;
  sb.set_string(HKEY_LOCAL_MACHINE, testkit::family("DriveMap"), "D", "/srv/forms");
  struct Case {
    const char* stored;
    uint32_t code;
    const char* linux;
  } cases[] = {
      {"forms\\a.tbf", 0, "forms/a.tbf"},
      {"/abs/x.tbf", 0, "/abs/x.tbf"},
      {"D:\\sub\\a.tbf", 0, "/srv/forms/sub/a.tbf"},
      {"d:a.tbf", 0, "/srv/forms/a.tbf"},
      {"C:\\a.tbf", plat::kErrorPathNotFound, ""},
      {"forms\\a\x95\\.def", 0, "forms/a\x95\\.def"},  // 表: its second byte is 0x5C
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(c.code, plat::resolve_path(c.stored, out)) << c.stored;
    EXPECT_EQ(c.linux, out) << c.stored;
  }
}

TEST(Files, AtomicWriteReplacesWholeOrNotAtAll) {
  testkit::Sandbox sb;
  const std::string dir = sb.make_dir("w");
  const std::string path = dir + "/def.txt";
  ASSERT_EQ(0u, plat::write_file_atomic(path, "old", 3));
  std::vector<uint8_t> got;
  ASSERT_EQ(0u, plat::read_file(path, got));
  EXPECT_EQ("old", std::string(got.begin(), got.end()));

  {
    plat::AtomicFile f;
    ASSERT_EQ(0u, f.open(path));
    ASSERT_EQ(0u, f.write("new but abandoned", 17));
    // destroyed without commit
  }
  ASSERT_EQ(0u, plat::read_file(path, got));
  EXPECT_EQ("old", std::string(got.begin(), got.end()));

  if (geteuid() != 0) {  // root writes anywhere
    chmod(dir.c_str(), 0500);
    EXPECT_EQ(plat::kErrorAccessDenied, plat::write_file_atomic(path, "x", 1));
    chmod(dir.c_str(), 0700);
    ASSERT_EQ(0u, plat::read_file(path, got));
    EXPECT_EQ("old", std::string(got.begin(), got.end()));
  }
  EXPECT_EQ(plat::kErrorPathNotFound, plat::write_file_atomic(dir + "/missing/x", "x", 1));
  // Nothing but the file is left in the folder.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) entries += e.is_regular_file();
  EXPECT_EQ(1, entries);
}

TEST(Files, MappingRefusesEmptyFiles) {
  testkit::Sandbox sb;
  const std::string dir = sb.make_dir("m");
  std::ofstream(dir + "/empty").close();
  std::ofstream(dir + "/full") << "abc";
  plat::MappedFile m;
  EXPECT_EQ(plat::kErrorInvalidData, m.open(dir + "/empty"));
  EXPECT_EQ(nullptr, m.data());
  EXPECT_EQ(plat::kErrorFileNotFound, m.open(dir + "/none"));
  ASSERT_EQ(0u, m.open(dir + "/full"));
  ASSERT_EQ(3u, m.size());
  EXPECT_EQ('c', m.data()[2]);
}

TEST(Files, StateFolderFollowsTheEnvironment) {
  testkit::Sandbox sb;
  EXPECT_EQ(sb.state_dir(), plat::state_folder());
  EXPECT_FALSE(plat::executable_path().empty());
}

}  // namespace
