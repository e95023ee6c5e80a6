// Files: stored paths, atomic replacement, mappings, the state folder.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "testkit/filekinds.h"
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
      // Below a drive, `..` stops at the mapped folder as at a drive's root.
      {"D:\\..\\..\\etc\\passwd", 0, "/srv/forms/etc/passwd"},
      {"D:..\\x", 0, "/srv/forms/x"},
      {"D:\\a\\b\\..\\..\\..\\c", 0, "/srv/forms/c"},
      {"D:\\a\\..\\b\\.\\c.tbf", 0, "/srv/forms/b/c.tbf"},
      {"D:/a/./b//c", 0, "/srv/forms/a/b/c"},
      {"D:\\a/..\\b/c\\", 0, "/srv/forms/b/c/"},
      {"D:\\.\\..", 0, "/srv/forms/"},
      // A two-byte character ending in 0x5C is a name, never a separator:
      // "表\.." is one part, and ".." after it takes that part back.
      {"D:\\\x95\\\\..\\x", 0, "/srv/forms/x"},
      {"D:\\\x95\\..\\x", 0, "/srv/forms/\x95\\../x"},
      // Paths without a drive are left as they are.
      {"..\\forms\\a.tbf", 0, "../forms/a.tbf"},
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
  for (mode_t m : {0600u, 0640u, 0604u}) {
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
      EXPECT_EQ(0u, plat::write_file_atomic(p, "x", 1, false));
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

namespace {

// What each service answers for each kind of file: the status and, for a
// read, whether the payload comes back; for a replacement, where the new
// bytes end up.
enum class Lands { Nowhere, InFile, ThroughPeer };

struct KindCase {
  testkit::FileKind kind;
  uint32_t read;
  bool read_gets_payload;
  uint32_t map;  // MappedFile: as a read, and 13 for an empty content
  uint32_t replace;
  Lands lands;
};

constexpr KindCase kKindCases[] = {
    {testkit::FileKind::Regular, 0, true, 0, 0, Lands::InFile},
    {testkit::FileKind::ReadOnly, 0, true, 0, plat::kErrorAccessDenied, Lands::Nowhere},
    {testkit::FileKind::Symlink, 0, true, 0, 0, Lands::InFile},
    {testkit::FileKind::FifoPeer, 0, true, 0, 0, Lands::ThroughPeer},
    {testkit::FileKind::FifoAlone, plat::kErrorPipeNotConnected, false, plat::kErrorPipeNotConnected,
     plat::kErrorPipeNotConnected, Lands::Nowhere},
    {testkit::FileKind::CharDevice, 0, false, plat::kErrorInvalidData, 0, Lands::Nowhere},
    {testkit::FileKind::Folder, plat::kErrorAccessDenied, false, plat::kErrorAccessDenied,
     plat::kErrorAccessDenied, Lands::Nowhere},
    {testkit::FileKind::StdinPipe, 0, true, 0, 0, Lands::ThroughPeer},
};

mode_t type_of(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

TEST(FileKinds, ReadsGetTheWholeContentOrAClearError) {
  testkit::Sandbox sb;
  for (const KindCase& c : kKindCases) {
    for (bool mapped : {false, true}) {
      const std::string dir = sb.make_dir(std::string(mapped ? "map-" : "read-") + testkit::kind_name(c.kind));
      const std::string payload = "payload of " + std::string(testkit::kind_name(c.kind)) + "\r\n";
      testkit::FileOfKind f(c.kind, dir, testkit::FileUse::Read, payload);
      if (!f.made()) {
        std::cout << "[  SKIPPED ] " << testkit::kind_name(c.kind) << ": " << f.why_not() << "\n";
        continue;
      }
      const testkit::FolderState before = testkit::FolderState::of(dir);
      const mode_t type = type_of(f.path());
      std::string got;
      uint32_t code;
      if (mapped) {
        plat::MappedFile m;
        code = m.open(f.path());
        if (m.data() != nullptr) got.assign(reinterpret_cast<const char*>(m.data()), m.size());
      } else {
        std::vector<uint8_t> bytes;
        code = plat::read_file(f.path(), bytes);
        got.assign(bytes.begin(), bytes.end());
      }
      const std::string what = std::string(testkit::kind_name(c.kind)) + (mapped ? " mapped" : " read");
      EXPECT_EQ(mapped ? c.map : c.read, code) << what;
      EXPECT_EQ(c.read_gets_payload ? payload : "", got) << what;
      EXPECT_EQ(type, type_of(f.path())) << what;
      // A read changes nothing at all, the named file included.
      EXPECT_EQ("", testkit::FolderState::of(dir).changes_since(before, {})) << what;
    }
  }
}

TEST(FileKinds, ReplacementsNeverPutAFileInTheWrongPlace) {
  testkit::Sandbox sb;
  const std::string fresh = "replaced\r\n";
  for (const KindCase& c : kKindCases) {
    for (bool piecewise : {false, true}) {
      const std::string what = std::string(testkit::kind_name(c.kind)) + (piecewise ? " AtomicFile" : " write_file_atomic");
      const std::string dir = sb.make_dir(std::string(piecewise ? "piece-" : "whole-") + testkit::kind_name(c.kind));
      testkit::FileOfKind f(c.kind, dir, testkit::FileUse::Write, "old content\r\n");
      if (!f.made()) {
        std::cout << "[  SKIPPED ] " << testkit::kind_name(c.kind) << ": " << f.why_not() << "\n";
        continue;
      }
      const testkit::FolderState before = testkit::FolderState::of(dir);
      const mode_t type = type_of(f.path());
      uint32_t code;
      if (piecewise) {
        plat::AtomicFile file;
        code = file.open(f.path());
        if (code == 0) code = file.write(fresh.data(), 4);
        if (code == 0) code = file.write(fresh.data() + 4, fresh.size() - 4);
        if (code == 0) code = file.commit();
      } else {
        code = plat::write_file_atomic(f.path(), fresh.data(), fresh.size());
      }
      EXPECT_EQ(c.replace, code) << what;
      if (!f.content_path().empty()) {
        EXPECT_EQ(c.lands == Lands::InFile ? fresh : "old content\r\n", testkit::file_text(f.content_path())) << what;
      }
      if (c.kind == testkit::FileKind::FifoPeer || c.kind == testkit::FileKind::StdinPipe) {
        EXPECT_EQ(c.lands == Lands::ThroughPeer ? fresh : "", f.received()) << what;
      }
      // The named file is still what it was (a link stays a link, a FIFO a
      // FIFO), and nothing else in the folder changed or appeared.
      EXPECT_EQ(type, type_of(f.path())) << what;
      EXPECT_EQ("", testkit::FolderState::of(dir).changes_since(before, f.changing_paths())) << what;
    }
  }
}

TEST(FileKinds, ReadsStopAtTheirLimit) {
  testkit::Sandbox sb;
  const std::string dir = sb.make_dir("cap");
  testkit::FileOfKind plain(testkit::FileKind::Regular, dir, testkit::FileUse::Read, "12345678");
  testkit::FileOfKind fifo(testkit::FileKind::FifoPeer, dir, testkit::FileUse::Read, "12345678");
  struct Case {
    std::string path;
    uint64_t limit;
    uint32_t code;
    size_t size;
  } cases[] = {
      {plain.path(), 8, 0, 8},
      {plain.path(), 7, plat::kErrorNotEnoughMemory, 0},
      {fifo.path(), 4, plat::kErrorNotEnoughMemory, 0},
      {"/dev/zero", 1 << 20, plat::kErrorNotEnoughMemory, 0},  // endless: stops at the cap
      {"/dev/null", 1 << 20, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> got;
    EXPECT_EQ(c.code, plat::read_file(c.path, got, c.limit)) << c.path << " " << c.limit;
    EXPECT_EQ(c.size, got.size()) << c.path;
  }
  // A procfs file says it is empty and is not.
  std::vector<uint8_t> status;
  ASSERT_EQ(0u, plat::read_file("/proc/self/status", status));
  EXPECT_NE(std::string(status.begin(), status.end()).find("Pid:"), std::string::npos);
  plat::MappedFile m;
  ASSERT_EQ(0u, m.open("/proc/self/status"));
  EXPECT_GT(m.size(), 0u);
}

TEST(FileKinds, AFifoWhoseReaderLeftAnswersBrokenPipe) {
  // Writing into a FIFO nobody reads any more raises a signal that would
  // end the process hosting the library; the write answers 109 instead.
  testkit::Sandbox sb;
  const std::string fifo = sb.make_dir("gone") + "/fifo";
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  plat::AtomicFile f;
  ASSERT_EQ(0u, f.open(fifo));
  ::close(reader);
  EXPECT_EQ(plat::kErrorBrokenPipe, f.write("lost", 4));
  EXPECT_EQ(plat::kErrorBrokenPipe, f.commit());
  EXPECT_EQ(S_IFIFO, type_of(fifo));
}

TEST(FileKinds, AFailureIsAlsoTheThreadsLastError) {
  // A library that answers only its own codes lets its caller find what the
  // system refused; a success leaves the last error alone.
  testkit::Sandbox sb;
  const std::string dir = sb.make_dir("last");
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  struct Case {
    const char* what;
    std::function<uint32_t()> call;
    uint32_t code;
  } cases[] = {
      {"read_file of a FIFO without a writer",
       [&] {
         std::vector<uint8_t> b;
         return plat::read_file(fifo, b);
       },
       plat::kErrorPipeNotConnected},
      {"MappedFile of a folder",
       [&] {
         plat::MappedFile m;
         return m.open(dir);
       },
       plat::kErrorAccessDenied},
      {"AtomicFile of a FIFO without a reader",
       [&] {
         plat::AtomicFile f;
         return f.open(fifo);
       },
       plat::kErrorPipeNotConnected},
      {"write_file_atomic into a missing folder", [&] { return plat::write_file_atomic(dir + "/no/x", "x", 1); },
       plat::kErrorPathNotFound},
      {"a successful write", [&] { return plat::write_file_atomic(dir + "/ok", "x", 1); }, 0},
  };
  for (const Case& c : cases) {
    plat::SetLastError(77);
    EXPECT_EQ(c.code, c.call()) << c.what;
    EXPECT_EQ(c.code != 0 ? c.code : 77u, plat::GetLastError()) << c.what;
  }
  // The registry's own file calls (a store file not yet made) are not the
  // caller's.
  plat::SetLastError(77);
  EXPECT_EQ(5u, plat::reg_get_dword(HKEY_CURRENT_USER, "Software\\None", "V", 5));
  EXPECT_EQ(77u, plat::GetLastError());
}

TEST(FileKinds, StaleTemporariesOfEndedWritersAreRemoved) {
  testkit::Sandbox sb;
  const std::string dir = sb.make_dir("stale");
  const pid_t kid = fork();
  ASSERT_GE(kid, 0);
  if (kid == 0) _exit(0);
  int status = 0;
  ASSERT_EQ(kid, waitpid(kid, &status, 0));
  const std::string ended = std::to_string(kid), alive = std::to_string(getppid());
  struct Case {
    std::string name;
    bool stays;
  } cases[] = {
      {".quorrel-tmp." + ended + ".0.1.form.def", false},   // an ended writer's
      {".quorrel-tmp." + ended + ".7.99.other.def", true},  // another file's
      {".quorrel-tmp." + alive + ".0.1.form.def", true},    // a live writer's
      {".quorrel-tmp.x.0.1.form.def", true},                // not a name we make
      // a temporary of an ended writer's temporary (a writer that writes
      // through a library replacing files the same way)
      {".quorrel-tmp." + ended + ".1.2..quorrel-tmp." + ended + ".0.1.form.def", false},
      {".quorrel-tmp." + ended + ".1.2..quorrel-tmp." + ended + ".0.1.other.def", true},
      {".quorrel-tmp." + alive + ".1.2..quorrel-tmp." + ended + ".0.1.form.def", true},
      {".form.def.tmp", true},
  };
  for (const Case& c : cases) std::ofstream(dir + "/" + c.name) << "partial";
  ASSERT_EQ(0u, plat::write_file_atomic(dir + "/form.def", "whole", 5));
  for (const Case& c : cases) EXPECT_EQ(c.stays, std::filesystem::exists(dir + "/" + c.name)) << c.name;
  EXPECT_EQ("whole", testkit::file_text(dir + "/form.def"));
}

}  // namespace

// A unique file is new, owner-only and never an existing name; a folder that
// does not exist fails with nothing made.
TEST(Files, UniqueFilesAreNewAndOwnerOnly) {
  testkit::Sandbox sandbox;
  const std::string dir = sandbox.make_dir("unique");
  std::string a, b;
  plat::UniqueFd fa, fb;
  ASSERT_EQ(plat::create_unique_file(dir, "RRLIB", a, fa), 0u);
  ASSERT_EQ(plat::create_unique_file(dir, "RRLIB", b, fb), 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(dir + "/RRLIB", 0), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(::write(fa.get(), "xy", 2), 2);
  std::string c;
  plat::UniqueFd fc;
  EXPECT_NE(plat::create_unique_file(dir + "/missing", "RRLIB", c, fc), 0u);
  EXPECT_FALSE(fc);
  EXPECT_TRUE(c.empty());
}
