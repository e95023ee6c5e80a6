// Named shared memory and named mutexes, shared with a second process.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>
#include <climits>
#include <memory>
#include <thread>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/named_objects.h"

namespace {

// A second process running named_objects_peer, spoken to over its standard
// input and output.
class Peer {
 public:
  // Both pipes are close-on-exec, and dup2 clears that flag only on the copies placed at 0 and 1.
  // The peer therefore inherits no other pipe end. This matters because a peer holds its object
  // until its input ends, and an inherited write end of another peer's input would keep that input
  // open. If either pipe fails, pid_ stays -1 and ready() returns its defaults.
  explicit Peer(std::vector<std::string> args) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[0]); ::close(in[1]); ::close(out[0]); ::close(out[1]);
      // The char pointers come from program and the by-value args, which both live until execv
      // replaces the child.
      std::vector<char*> argv;
      std::string program = QUORREL_NAMED_OBJECTS_PEER;
      argv.push_back(program.data());
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The parent keeps only the write end of the peer's input and reads the peer's output through
    // stdio, so ready() can take a whole line.
    to_ = in[1];
    from_ = ::fdopen(out[0], "r");
  }
  ~Peer() { finish(); }

  // The peer's "ready" line: its answer, the object's size and its text.
  struct Ready {
    // The answer stays 0xFFFFFFFF when no line was read, for example when the peer failed to start
    // or exec failed and it exited with 127.
    uint32_t answer = 0xFFFFFFFF;
    size_t size = 0;
    std::string text;
  };
  // Skips the leading word "ready" and parses the answer, the size and one whitespace-free word of
  // text. For the mutex line "ready 0 0 " the text stays empty.
  Ready ready() {
    Ready r;
    char line[512];
    if (from_ == nullptr || std::fgets(line, sizeof line, from_) == nullptr) return r;
    std::istringstream in(line);
    std::string word;
    in >> word >> r.answer >> r.size >> r.text;
    return r;
  }
  // Lets the peer let go and end.
  void finish() {
    if (to_ >= 0) ::close(to_);
    to_ = -1;
    reap();
  }
  // SIGKILL ends the peer without its close or release, which is the case the kill tests need.
  void kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    finish();
  }

 private:
  void reap() {
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    if (from_ != nullptr) std::fclose(from_);
    from_ = nullptr;
  }
  pid_t pid_ = -1;
  int to_ = -1;
  FILE* from_ = nullptr;
};

// Milliseconds on the monotonic clock (<chrono> does not build under the
// Shift-JIS execution character set of these tests).
int64_t now_ms() {
  // For example, 2 s and 500000000 ns give 2500 ms.
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// System names begin with a slash, so "/x" maps to the file "/dev/shm/x".
std::string shm_file(const std::string& sys_name) { return "/dev/shm" + sys_name; }
bool exists(const std::string& sys_name) {
  struct stat st {};
  return ::stat(shm_file(sys_name).c_str(), &st) == 0;
}

class NamedObjects : public ::testing::Test {
 protected:
  // The process id and the test name in the prefix keep concurrent runs and separate tests from
  // sharing objects. The folders a and b hold one file name in two places.
  void SetUp() override {
    prefix_ = "quorrel-test-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    folder_ = std::filesystem::temp_directory_path() / prefix_;
    std::filesystem::create_directories(folder_ / "a");
    std::filesystem::create_directories(folder_ / "b");
    dict_ = (folder_ / "a" / "FORM.dic").string();
  }
  // The mutex object is removed first because the mutex tests leave it in place. Whatever remains
  // under the prefix is then unlinked, so a failed test does not spoil the next run, and is
  // reported.
  void TearDown() override {
    plat::remove_named_mutex(prefix_ + "-mutex");
    // Every object this test made is gone.
    std::vector<std::string> left;
    if (DIR* d = ::opendir("/dev/shm")) {
      while (dirent* e = ::readdir(d))
        if (std::string(e->d_name).rfind(prefix_, 0) == 0) left.push_back(e->d_name);
      ::closedir(d);
    }
    for (const auto& name : left) ::shm_unlink(("/" + name).c_str());
    EXPECT_TRUE(left.empty()) << left.front();
    std::filesystem::remove_all(folder_);
  }
  std::string name() const { return prefix_ + "-shm"; }
  std::string mutex_name() const { return prefix_ + "-mutex"; }

  std::string prefix_;
  std::filesystem::path folder_;
  std::string dict_;
};

// A create leaves the object incomplete until set_complete, and the peer reports text only for a
// complete object.
TEST_F(NamedObjects, SecondProcessReadsWhatTheFirstWroteAndOpensItOnCreate) {
  plat::SharedMemory shm;
  ASSERT_EQ(0u, shm.create(name(), dict_, 4096));
  ASSERT_EQ(4096u, shm.size());
  EXPECT_FALSE(shm.complete());
  std::strcpy(static_cast<char*>(shm.data()), "filled-by-first");
  shm.set_complete();

  Peer reader({"shm-open", name(), dict_});
  const Peer::Ready r = reader.ready();
  EXPECT_EQ(0u, r.answer);
  EXPECT_EQ(4096u, r.size);
  EXPECT_EQ("filled-by-first", r.text);

  // A second create of the name opens the first object, with its size.
  Peer maker({"shm-create", name(), dict_, "100", "ignored"});
  // The peer writes its text only when its create returns 0. Here it got kErrorAlreadyExists, so
  // the first object's size and text are unchanged.
  const Peer::Ready m = maker.ready();
  EXPECT_EQ(plat::kErrorAlreadyExists, m.answer);
  EXPECT_EQ(4096u, m.size);
  EXPECT_EQ("filled-by-first", m.text);

  // Both peers end first so that this process is the last user when it closes.
  reader.finish();
  maker.finish();
  const std::string sys = plat::object_name(name(), dict_);
  EXPECT_TRUE(exists(sys));
  shm.close();
  EXPECT_FALSE(exists(sys));
}

// The object outlives the process that made it while this one still uses it, and is gone after the
// last close.
TEST_F(NamedObjects, MemoryMadeByTheOtherProcessIsSeenHereAndIsOwnerOnly) {
  Peer maker({"shm-create", name(), dict_, "64", "from-peer"});
  ASSERT_EQ(0u, maker.ready().answer);
  const std::string sys = plat::object_name(name(), dict_);
  struct stat st {};
  ASSERT_EQ(0, ::stat(shm_file(sys).c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  EXPECT_EQ(::geteuid(), st.st_uid);

  plat::SharedMemory shm;
  ASSERT_EQ(0u, shm.open(name(), dict_));
  EXPECT_EQ(64u, shm.size());
  EXPECT_TRUE(shm.complete());
  EXPECT_STREQ("from-peer", static_cast<const char*>(shm.data()));
  maker.finish();
  EXPECT_TRUE(exists(sys));  // still in use here
  shm.close();
  EXPECT_FALSE(exists(sys));
  EXPECT_EQ(plat::kErrorFileNotFound, shm.open(name(), dict_));
}

TEST_F(NamedObjects, PlantedObjectThatDoesNotCheckIsNeitherUsedNorRemoved) {
  struct Plant {
    const char* what;
    uint32_t magic;
    // The header is a 4-byte magic value, a 4-byte version and an 8-byte data size at offset 8.
    uint64_t size;      // the header's data size
    size_t object;      // the object's length
  };
  const Plant plants[] = {
      {"wrong magic", 0x12345678, 64, 128},
      {"size larger than the object", 0x4D485351, 4096, 128},
      {"size smaller than the object", 0x4D485351, 16, 128},
      {"shorter than a header", 0x4D485351, 0, 8},
  };
  const std::string sys = plat::object_name(name(), dict_);
  for (const Plant& p : plants) {
    SCOPED_TRACE(p.what);
    // O_EXCL makes the assertion fail if the previous plant was not unlinked.
    const int fd = ::shm_open(sys.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    std::vector<unsigned char> bytes(p.object, 0xA5);
    // An object shorter than 16 bytes gets no header, only the fill bytes.
    if (p.object >= 16) {
      const uint32_t version = 1;
      std::memcpy(bytes.data(), &p.magic, 4);
      std::memcpy(bytes.data() + 4, &version, 4);
      std::memcpy(bytes.data() + 8, &p.size, 8);
    }
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::write(fd, bytes.data(), bytes.size()));

    plat::SharedMemory shm;
    EXPECT_EQ(plat::kErrorInvalidData, shm.open(name(), dict_));
    EXPECT_EQ(plat::kErrorInvalidData, shm.create(name(), dict_, 64));
    EXPECT_FALSE(shm.is_open());
    Peer other({"shm-open", name(), dict_});
    EXPECT_EQ(plat::kErrorInvalidData, other.ready().answer);
    other.finish();

    // Reading the whole object back shows that neither the failed open nor the failed create
    // rewrote or truncated it.
    std::vector<unsigned char> after(bytes.size());
    EXPECT_EQ(static_cast<ssize_t>(after.size()), ::pread(fd, after.data(), after.size(), 0));
    EXPECT_EQ(bytes, after);
    EXPECT_TRUE(exists(sys));
    ::close(fd);
    ::shm_unlink(sys.c_str());
  }
}

// The object name depends on the file's folder as well as the name.
TEST_F(NamedObjects, FilesOfOneNameInTwoFoldersGetTwoObjects) {
  const std::string other = (folder_ / "b" / "FORM.dic").string();
  EXPECT_NE(plat::object_name(name(), dict_), plat::object_name(name(), other));
  // The name of a path does not depend on how it was written.
  EXPECT_EQ(plat::object_name(name(), dict_), plat::object_name(name(), (folder_ / "b" / ".." / "a" / "FORM.dic").string()));
  plat::SharedMemory a, b;
  ASSERT_EQ(0u, a.create(name(), dict_, 100));
  ASSERT_EQ(0u, b.create(name(), other, 200));
  EXPECT_EQ(100u, a.size());
  EXPECT_EQ(200u, b.size());
}

// A 400-character name containing a slash still yields a system name within NAME_MAX plus its
// leading slash, with no slash after the first character.
TEST_F(NamedObjects, NamesFitTheSystemLimit) {
  const std::string sys = plat::object_name(std::string(400, 'x') + "/y", dict_);
  EXPECT_LE(sys.size(), static_cast<size_t>(NAME_MAX) + 1);
  EXPECT_EQ(std::string::npos, sys.find('/', 1));
  plat::SharedMemory shm;
  EXPECT_EQ(0u, shm.create(prefix_ + std::string(400, 'x'), dict_, 8));
}

// Each loop tries one side as the killed user. The killed peer never closes, yet this process's
// close still removes the object.
TEST_F(NamedObjects, AUserThatWasKilledDoesNotKeepTheObject) {
  const std::string sys = plat::object_name(name(), dict_);
  for (const bool peer_made_it : {false, true}) {
    SCOPED_TRACE(peer_made_it ? "made by the killed process" : "made here");
    plat::SharedMemory shm;
    std::unique_ptr<Peer> peer;
    if (peer_made_it) {
      peer = std::make_unique<Peer>(std::vector<std::string>{"shm-create", name(), dict_, "32", "x"});
      ASSERT_EQ(0u, peer->ready().answer);
      ASSERT_EQ(0u, shm.open(name(), dict_));
    } else {
      ASSERT_EQ(0u, shm.create(name(), dict_, 32));
      peer = std::make_unique<Peer>(std::vector<std::string>{"shm-open", name(), dict_});
      ASSERT_EQ(0u, peer->ready().answer);
    }
    peer->kill();
    EXPECT_TRUE(exists(sys));
    shm.close();
    EXPECT_FALSE(exists(sys));
  }
}

// The wait must last at least its full 100 ms before timing out. Once the owner is killed without
// releasing, this process obtains the mutex.
TEST_F(NamedObjects, MutexHeldElsewhereTimesOutAndIsObtainedWhenItsOwnerDies) {
  plat::NamedMutex mutex;
  ASSERT_EQ(0u, mutex.open(mutex_name()));
  Peer owner({"mutex-hold", mutex_name()});
  ASSERT_EQ(0u, owner.ready().answer);

  const int64_t start = now_ms();
  EXPECT_EQ(plat::kWaitTimeout, mutex.wait(100));
  EXPECT_GE(now_ms() - start, 100);

  owner.kill();
  EXPECT_EQ(0u, mutex.wait(5000));
  EXPECT_EQ(0u, mutex.release());

  // Released normally, the next process obtains it at once.
  Peer next({"mutex-hold", mutex_name()});
  EXPECT_EQ(0u, next.ready().answer);
  next.finish();
  EXPECT_EQ(0u, mutex.wait(0));
  EXPECT_EQ(0u, mutex.release());
}

// The same thread may wait twice and must release twice. A third release answers kErrorNotOwner.
TEST_F(NamedObjects, OwningThreadWaitsAgainAndReleasesAsOften) {
  plat::NamedMutex mutex;
  ASSERT_EQ(0u, mutex.open(mutex_name()));
  ASSERT_EQ(0u, mutex.wait(0));
  ASSERT_EQ(0u, mutex.wait(0));
  EXPECT_EQ(0u, mutex.release());
  // Still owned after one release: another process cannot have it.
  plat::NamedMutex second;
  ASSERT_EQ(0u, second.open(mutex_name()));
  // The second handle waits on another thread, so it is a different owner.
  std::thread other([&] { EXPECT_EQ(plat::kWaitTimeout, second.wait(50)); });
  other.join();
  EXPECT_EQ(0u, mutex.release());
  EXPECT_EQ(plat::kErrorNotOwner, mutex.release());
  std::thread later([&] {
    EXPECT_EQ(0u, second.wait(50));
    EXPECT_EQ(0u, second.release());
  });
  later.join();
}

// An empty path gives the mutex its object name. The 128 bytes are mostly zero, and the object is
// refused and left in place.
TEST_F(NamedObjects, PlantedMutexObjectDoesNotCheck) {
  const std::string sys = plat::object_name(mutex_name(), "");
  const int fd = ::shm_open(sys.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  const unsigned char junk[128] = {0x51, 0x4D, 0x54, 0x58, 9};
  ASSERT_EQ(128, ::write(fd, junk, sizeof junk));
  ::close(fd);
  plat::NamedMutex mutex;
  EXPECT_EQ(plat::kErrorInvalidData, mutex.open(mutex_name()));
  EXPECT_FALSE(mutex.is_open());
  EXPECT_TRUE(exists(sys));
}

}  // namespace
