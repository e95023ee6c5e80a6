// Files: stored paths, atomic replacement, mappings, the state folder.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/registry.h"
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

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

int regular_files_in(const std::string& dir) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file();
  return n;
}

TEST(Files, AtomicReplaceKeepsPermissionsAndLeavesNoTemporaries) {
  testkit::Sandbox sb;
  const std::string dir = sb.make_dir("p");
  const mode_t mask = umask(022);
  const std::string kept = dir + "/kept";
  ASSERT_EQ(0u, plat::write_file_atomic(kept, "a", 1));
  EXPECT_EQ(0644u, mode_of(kept));  // a new file: the usual permissions
  for (mode_t m : {0600u, 0640u, 0444u}) {
    chmod(kept.c_str(), m);
    ASSERT_EQ(0u, plat::write_file_atomic(kept, "b", 1));
    EXPECT_EQ(m, mode_of(kept));
  }
  // Replacing a folder fails with a Win32 number and leaves no temporary file.
  const std::string folder = sb.make_dir("p/sub");
  EXPECT_EQ(plat::kErrorAccessDenied, plat::write_file_atomic(folder, "x", 1));
  {
    plat::AtomicFile f;
    ASSERT_EQ(0u, f.open(dir + "/never"));
    f.abort();
    EXPECT_EQ(plat::kErrorInvalidHandle, f.commit());
  }
  EXPECT_EQ(1, regular_files_in(dir));
  umask(mask);
}

TEST(Files, AtomicReplaceNeverWidensOtherThreadsNewFiles) {
  // The permissions of a new file come from the process's umask; changing it
  // even for a moment lets files that other threads make at that moment be
  // writable by everyone.
  testkit::Sandbox sb;
  const std::string dir = sb.make_dir("race");
  const mode_t mask = umask(022);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 3000 && !stop; ++i) {
      const std::string p = dir + "/w" + std::to_string(i % 4);
      ::unlink(p.c_str());
      plat::write_file_atomic(p, "x", 1, false);
    }
    stop = true;
  });
  int wide = 0;
  for (int i = 0; !stop; ++i) {
    const std::string p = dir + "/c" + std::to_string(i % 8);
    ::unlink(p.c_str());
    const int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      wide += (mode_of(p) & 022) != 0;
    }
  }
  writer.join();
  umask(mask);
  EXPECT_EQ(0, wide);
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
  EXPECT_EQ(plat::kErrorAccessDenied, m.open(dir));  // a folder
  ASSERT_EQ(0u, m.open(dir + "/full"));
  ASSERT_EQ(3u, m.size());
  EXPECT_EQ('c', m.data()[2]);
}

TEST(Files, DefaultFoldersWithoutHomeAreTheUsersOwn) {
  // Services often run without HOME; the defaults then come from the user's
  // entry, never from a folder every user may write (where settings such as
  // drive maps could be planted).
  const char* vars[] = {"HOME", "XDG_CONFIG_HOME", "QUORREL_REGISTRY"};
  std::vector<std::pair<std::string, bool>> saved;
  for (const char* v : vars) {
    const char* old = getenv(v);
    saved.emplace_back(old ? old : "", old != nullptr);
    unsetenv(v);
  }
  plat::registry_set_folder("");
  passwd* pw = getpwuid(getuid());
  ASSERT_NE(nullptr, pw);
  EXPECT_EQ(std::string(pw->pw_dir) + "/.config/quorrel/registry", plat::registry_folder());
  for (size_t i = 0; i < saved.size(); ++i)
    if (saved[i].second) setenv(vars[i], saved[i].first.c_str(), 1);
}

TEST(Files, StateFolderFollowsTheEnvironment) {
  testkit::Sandbox sb;
  EXPECT_EQ(sb.state_dir(), plat::state_folder());
  EXPECT_FALSE(plat::executable_path().empty());
}

}  // namespace
