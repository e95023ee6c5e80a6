// Registry import: whole roots stay, two roots change together or not at
// all, faults name their line, and files, pipes and FIFOs are read as
// streams.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "testkit/sandbox.h"

namespace {

// Armed in a forked importer: the call named `g_stop_call` whose path (the
// target of a rename) ends in the name `g_stop_leaf` kills the process
// before it acts.
const char* g_stop_call = nullptr;
const char* g_stop_leaf = nullptr;

void stop_before(const char* call, const char* path) {
  if (g_stop_call == nullptr || std::strcmp(call, g_stop_call) != 0) return;
  const char* slash = std::strrchr(path, '/');
  if (std::strcmp(slash == nullptr ? path : slash + 1, g_stop_leaf) == 0) raise(SIGKILL);
}

}  // namespace

// The kill test's fixed points. A change of both roots writes its commit
// record with a rename onto `.commit`, puts each root in place with a rename
// and ends by removing the record; the platform library reaches rename and
// unlink through the dynamic linker, and the program's own definitions come
// first. Unarmed they act as the C library's do.
extern "C" int rename(const char* from, const char* to) noexcept {
  stop_before("rename", to);
  return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

extern "C" int unlink(const char* path) noexcept {
  stop_before("unlink", path);
  return unlinkat(AT_FDCWD, path, 0);
}

namespace {

const std::string kLog = testkit::family("LOG");
const std::string kHead = "Windows Registry Editor Version 5.00\n\n";

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An import that changes the value of each root of TwoRoots.
const std::string kBothRoots = kHead + "[HKEY_LOCAL_MACHINE\\" + kLog + "]\n\"LogFileCount\"=dword:00000009\n\n" +
                               "[HKEY_CURRENT_USER\\" + kLog + "]\n\"Mine\"=dword:00000008\n";

// A store with a value in each root; both files' bytes.
struct TwoRoots {
  testkit::Sandbox sb;
  std::string lm_file = sb.registry_dir() + "/HKEY_LOCAL_MACHINE.reg";
  std::string cu_file = sb.registry_dir() + "/HKEY_CURRENT_USER.reg";
  TwoRoots() {
    sb.set_dword(HKEY_LOCAL_MACHINE, kLog, "LogFileCount", 3);
    sb.set_dword(HKEY_CURRENT_USER, kLog, "Mine", 4);
  }
};

TEST(RegistryImport, RefusedTextsChangeNothingAndNameTheirLine) {
  const struct {
    const char* name;
    std::string text;
    uint32_t code;
    size_t line;
  } cases[] = {
      {"whole machine root", kHead + "[HKEY_LOCAL_MACHINE\\K]\n\"a\"=dword:1\n\n[-HKEY_LOCAL_MACHINE]\n", 5, 6},
      {"whole user root", kHead + "[-HKEY_CURRENT_USER]\n", 5, 3},
      {"root with separators", kHead + "[-HKEY_LOCAL_MACHINE\\\\]\n", 5, 3},
      {"damaged value", kHead + "[HKEY_LOCAL_MACHINE\\K]\n\"a\"=dword:1\n\"b\"=dwrd:2\n", 1009, 5},
      {"unknown root", kHead + "\n\n[HKEY_USERS\\K]\n", 1009, 5},
      {"continued to the end", kHead + "[HKEY_CURRENT_USER\\K]\n\"b\"=hex:01,\\", 1009, 4},
      {"no header", "[HKEY_CURRENT_USER\\K]\n", 1009, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TwoRoots s;
    const std::string lm = file_text(s.lm_file), cu = file_text(s.cu_file);
    plat::RegImportReport report;
    EXPECT_EQ(c.code, plat::reg_import(c.text, &report));
    EXPECT_EQ(c.line, report.line);
    // The same through a file read as a stream.
    const std::string path = s.sb.make_dir("in") + "/in.reg";
    std::ofstream(path, std::ios::binary) << c.text;
    plat::RegImportReport streamed;
    EXPECT_EQ(c.code, plat::reg_import_file(path, &streamed));
    EXPECT_EQ(c.line, streamed.line);
    EXPECT_EQ(lm, file_text(s.lm_file));
    EXPECT_EQ(cu, file_text(s.cu_file));
  }
}

TEST(RegistryImport, BothRootsChangeTogetherOrNotAtAll) {
  const std::string& text = kBothRoots;
  {
    TwoRoots s;
    ASSERT_EQ(0u, plat::reg_import(text));
    EXPECT_EQ(9u, plat::reg_get_dword(HKEY_LOCAL_MACHINE, kLog.c_str(), "LogFileCount", 0));
    EXPECT_EQ(8u, plat::reg_get_dword(HKEY_CURRENT_USER, kLog.c_str(), "Mine", 0));
  }
  // The second root's store is damaged: the first stays byte for byte.
  TwoRoots s;
  std::ofstream(s.cu_file, std::ios::binary | std::ios::app) << "damage\n";
  const std::string lm = file_text(s.lm_file), cu = file_text(s.cu_file);
  plat::RegImportReport report;
  EXPECT_EQ(plat::kErrorBadDb, plat::reg_import(text, &report));
  EXPECT_EQ(0u, report.line);
  EXPECT_EQ(s.cu_file, report.store_file);
  EXPECT_EQ(lm, file_text(s.lm_file));
  EXPECT_EQ(cu, file_text(s.cu_file));
  EXPECT_EQ(3u, plat::reg_get_dword(HKEY_LOCAL_MACHINE, kLog.c_str(), "LogFileCount", 0));

  // The second root's store cannot be written (read-only, for root as
  // well): neither root changes.
  TwoRoots ro;
  ASSERT_EQ(0, chmod(ro.cu_file.c_str(), 0444));
  const std::string ro_lm = file_text(ro.lm_file), ro_cu = file_text(ro.cu_file);
  plat::RegImportReport ro_report;
  EXPECT_EQ(plat::kErrorAccessDenied, plat::reg_import(text, &ro_report));
  EXPECT_EQ(ro.cu_file, ro_report.store_file);
  EXPECT_EQ(ro_lm, file_text(ro.lm_file));
  EXPECT_EQ(ro_cu, file_text(ro.cu_file));
  EXPECT_EQ(3u, plat::reg_get_dword(HKEY_LOCAL_MACHINE, kLog.c_str(), "LogFileCount", 0));
  chmod(ro.cu_file.c_str(), 0644);
}

// The store's files as links into a folder beside the store: kLinks makes
// both links to the files as they are; kUnmade makes the machine root's a
// link to a file not yet made (so that root is empty), which the import
// makes through the link.
enum class Stored { kFiles, kLinks, kUnmade };

void link_store(const TwoRoots& s, Stored stored) {
  if (stored == Stored::kFiles) return;
  const std::string linked = s.sb.make_dir("linked");
  for (const std::string* file : {&s.lm_file, &s.cu_file}) {
    const std::string leaf = file->substr(file->rfind('/') + 1);
    if (stored == Stored::kLinks || file == &s.cu_file)
      ASSERT_EQ(0, ::rename(file->c_str(), (linked + "/" + leaf).c_str()));
    else
      ASSERT_EQ(0, ::unlink(file->c_str()));
    ASSERT_EQ(0, symlink(("../linked/" + leaf).c_str(), file->c_str()));
  }
}

// The names in the store's folder beside its lock and its two files.
std::vector<std::string> litter(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name != ".lock" && name != "HKEY_LOCAL_MACHINE.reg" && name != "HKEY_CURRENT_USER.reg")
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A process that has read both roots before another process's import was
// killed reads them afterwards both as they were or both as imported (its
// parsed copies follow the files, also when it finishes the import itself).
// So does it when the store's files are links: the import is finished in
// the files they name.
TEST(RegistryImport, AReaderOfTheOldRootsSeesAKilledImportWholeOrNotAtAll) {
  const struct {
    const char* name;
    const char* call;  // the import is killed before this call on `leaf`
    const char* leaf;
    Stored stored;
    bool imported;
  } cases[] = {
      {"before the record", "rename", ".commit", Stored::kFiles, false},
      {"before the first rename", "rename", "HKEY_LOCAL_MACHINE.reg", Stored::kFiles, true},
      {"between the renames", "rename", "HKEY_CURRENT_USER.reg", Stored::kFiles, true},
      {"before the record's removal", "unlink", ".commit", Stored::kFiles, true},
      {"links, before the record", "rename", ".commit", Stored::kLinks, false},
      {"links, between the renames", "rename", "HKEY_CURRENT_USER.reg", Stored::kLinks, true},
      {"a link to a file not yet made, between the renames", "rename", "HKEY_CURRENT_USER.reg",
       Stored::kUnmade, true},
      {"a link to a file not yet made, before the record's removal", "unlink", ".commit", Stored::kUnmade,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TwoRoots s;
    ASSERT_NO_FATAL_FAILURE(link_store(s, c.stored));
    const uint32_t old_lm = c.stored == Stored::kUnmade ? 0 : 3;
    ASSERT_EQ(old_lm, plat::reg_get_dword(HKEY_LOCAL_MACHINE, kLog.c_str(), "LogFileCount", 0));
    ASSERT_EQ(4u, plat::reg_get_dword(HKEY_CURRENT_USER, kLog.c_str(), "Mine", 0));
    const pid_t pid = fork();
    if (pid == 0) {
      g_stop_call = c.call;
      g_stop_leaf = c.leaf;
      _exit(static_cast<int>(plat::reg_import(kBothRoots)));
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(c.imported ? 9u : old_lm, plat::reg_get_dword(HKEY_LOCAL_MACHINE, kLog.c_str(), "LogFileCount", 0));
    EXPECT_EQ(c.imported ? 8u : 4u, plat::reg_get_dword(HKEY_CURRENT_USER, kLog.c_str(), "Mine", 0));
    EXPECT_FALSE(plat::file_exists(s.sb.registry_dir() + "/.commit"));
    if (c.stored != Stored::kFiles) {
      // The links stay links, and the files they name hold the roots.
      struct stat st {};
      EXPECT_TRUE(lstat(s.lm_file.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
      EXPECT_TRUE(lstat(s.cu_file.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    }
  }
}

// A test's variable left in the environment of a program (a shell that ran
// a test, a service started from it) changes nothing: an import of both
// roots runs to its end and leaves no staged file.
TEST(RegistryImport, AnImportOfBothRootsReadsNoTestVariable) {
  for (const char* step : {"1", "2", "3", "4"}) {
    SCOPED_TRACE(step);
    TwoRoots s;
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("QUORREL_TEST_REGISTRY_KILL", step, 1);
      _exit(static_cast<int>(plat::reg_import(kBothRoots)));
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(std::vector<std::string>{}, litter(s.sb.registry_dir()));
    EXPECT_EQ(9u, plat::reg_get_dword(HKEY_LOCAL_MACHINE, kLog.c_str(), "LogFileCount", 0));
    EXPECT_EQ(8u, plat::reg_get_dword(HKEY_CURRENT_USER, kLog.c_str(), "Mine", 0));
  }
}

// A commit record that is damaged, or names a file that is not a store
// file's temporary or a target that is not a store file, renames nothing:
// readers pass it by, and the first that finds the store's lock free, or the
// next writer, drops it.
TEST(RegistryImport, ACommitRecordThatIsNotWholeRenamesNothing) {
  TwoRoots s;
  const std::string dir = s.sb.registry_dir();
  const std::string outside = s.sb.make_dir("outside");
  const std::string lm = file_text(s.lm_file);
  const std::string head = "quorrel registry commit\n";
  const std::string z(1, '\0');
  const struct {
    const char* name;
    std::string record;
  } cases[] = {
      {"not a temporary", head + "HKEY_LOCAL_MACHINE" + z + outside + "/victim" + z + s.lm_file + z},
      {"not a store file",
       head + "HKEY_LOCAL_MACHINE" + z + outside + "/.quorrel-tmp.1.2.3.victim" + z + outside + "/victim" + z},
      {"cut short", head + "HKEY_LOCAL_MACHINE" + z + dir + "/.quorrel-tmp.1.2.3.HKEY_LOCAL_MACHINE.reg" + z +
                        s.lm_file},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(outside + "/victim") << "victim";
    std::ofstream(outside + "/.quorrel-tmp.1.2.3.victim") << "planted";
    std::ofstream(dir + "/.quorrel-tmp.1.2.3.HKEY_LOCAL_MACHINE.reg") << "planted";
    std::ofstream(dir + "/.commit", std::ios::binary) << c.record;
    EXPECT_EQ(3u, plat::reg_get_dword(HKEY_LOCAL_MACHINE, kLog.c_str(), "LogFileCount", 0));
    EXPECT_EQ(0u, plat::reg_set_value(HKEY_CURRENT_USER, kLog.c_str(), "Mine", REG_SZ, "x", 2));
    EXPECT_FALSE(plat::file_exists(dir + "/.commit"));
    EXPECT_EQ(lm, file_text(s.lm_file));
    EXPECT_EQ("victim", file_text(outside + "/victim"));
    EXPECT_EQ("planted", file_text(outside + "/.quorrel-tmp.1.2.3.victim"));
  }
}

// A store file that is a link names one file in another folder; a record
// may name that file and no other there, neither a file beside it nor
// another link to it. A reader (an export) that finds such a record renames
// nothing and drops it.
TEST(RegistryImport, ACommitRecordNamesNoOtherFileBesideALinkedStoreFile) {
  const std::string z(1, '\0');
  for (const char* other : {"victim", "alias"}) {
    SCOPED_TRACE(other);
    TwoRoots s;
    ASSERT_NO_FATAL_FAILURE(link_store(s, Stored::kLinks));
    const std::string linked = s.sb.root() + "/linked";
    const std::string lm = file_text(s.lm_file);
    std::ofstream(linked + "/victim") << "victim";
    ASSERT_EQ(0, symlink("HKEY_LOCAL_MACHINE.reg", (linked + "/alias").c_str()));
    const std::string staged = linked + "/.quorrel-tmp.1.2.3." + other;
    std::ofstream(staged) << "planted";
    std::ofstream(s.sb.registry_dir() + "/.commit", std::ios::binary)
        << "quorrel registry commit\n" << "HKEY_LOCAL_MACHINE" + z + staged + z + linked + "/" + other + z;
    std::string exported;
    EXPECT_EQ(0u, plat::reg_export_all(exported));
    EXPECT_FALSE(plat::file_exists(s.sb.registry_dir() + "/.commit"));
    EXPECT_EQ("victim", file_text(linked + "/victim"));
    struct stat st {};
    EXPECT_TRUE(lstat((linked + "/alias").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    EXPECT_EQ("planted", file_text(staged));
    EXPECT_EQ(lm, file_text(s.lm_file));
    EXPECT_EQ(3u, plat::reg_get_dword(HKEY_LOCAL_MACHINE, kLog.c_str(), "LogFileCount", 0));
  }
}

TEST(RegistryImport, PipesAndFifosAreReadToTheirEnd) {
  testkit::Sandbox sb;
  sb.set_dword(HKEY_LOCAL_MACHINE, kLog, "LogFileCount", 3);
  std::string exported;
  ASSERT_EQ(0u, plat::reg_export_all(exported));

  testkit::Sandbox other;
  const std::string fifo = other.make_dir("io") + "/fifo";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  // Nobody writes: answered at once instead of waiting.
  EXPECT_EQ(233u, plat::reg_import_file(fifo));
  // A writer that starts after the reader and writes in pieces.
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    const size_t half = exported.size() / 2;
    (void)!write(fd, exported.data(), half);
    usleep(20000);
    (void)!write(fd, exported.data() + half, exported.size() - half);
    close(fd);
  });
  // The writer may not have opened yet: the reader then sees no writer.
  uint32_t e = 233;
  for (int tries = 0; tries < 500 && e == 233; ++tries) {
    e = plat::reg_import_file(fifo);
    if (e == 233) usleep(2000);
  }
  writer.join();
  ASSERT_EQ(0u, e);
  EXPECT_EQ(3u, plat::reg_get_dword(HKEY_LOCAL_MACHINE, kLog.c_str(), "LogFileCount", 0));

  // An anonymous pipe, as a shell gives standard input.
  testkit::Sandbox third;
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  std::thread feeder([&] {
    (void)!write(fds[1], exported.data(), exported.size());
    close(fds[1]);
  });
  const std::string dev = "/proc/self/fd/" + std::to_string(fds[0]);
  EXPECT_EQ(0u, plat::reg_import_file(dev));
  feeder.join();
  close(fds[0]);
  EXPECT_EQ(3u, plat::reg_get_dword(HKEY_LOCAL_MACHINE, kLog.c_str(), "LogFileCount", 0));

  EXPECT_EQ(plat::kErrorAccessDenied, plat::reg_import_file(third.registry_dir()));
  EXPECT_EQ(plat::kErrorFileNotFound, plat::reg_import_file(third.registry_dir() + "/missing.reg"));
}

}  // namespace
