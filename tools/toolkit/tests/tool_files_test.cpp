// What the tools do with every kind of file given as output or input: a
// regular file, a read-only file, a symbolic link, a FIFO with and without
// a process on the other end, a character device, a folder, a pipe given as
// /dev/stdin or /dev/stdout, and one of the tool's own inputs. Nothing but
// the named file may change, and no call may wait forever.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testkit/filekinds.h"
#include "testkit/sandbox.h"

namespace {

namespace fs = std::filesystem;

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

struct ToolRun {
  int status = -1;  // exit status; -1 killed after the time limit
  std::string err;
};

// Runs a tool with its standard input and output as given (-1: /dev/null),
// killing it after 20 seconds.
ToolRun run(const std::vector<std::string>& args, const std::string& registry, int in_fd = -1, int out_fd = -1) {
  const std::string err_file = registry + "/../stderr.txt";
  // The child only makes system calls until it runs the tool: a thread of
  // the test (a FIFO's reader) may hold the allocator's lock at the fork,
  // and the child would wait for it for good.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string registry_env = "QUORREL_REGISTRY=" + registry;
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "QUORREL_REGISTRY=", 17) != 0) envp.push_back(*e);
  envp.push_back(const_cast<char*>(registry_env.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(in_fd >= 0 ? in_fd : null_fd, 0);
    dup2(out_fd >= 0 ? out_fd : null_fd, 1);
    const int e = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(e, 2);
    // Nothing else of the test's: a pipe end left open would never end.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  ToolRun r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      r.err = file_text(err_file);
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = file_text(err_file);
  return r;
}

// A tool that writes one file: the arguments for an output path, and the
// input it reads (empty when it reads no file of its own).
struct Writer {
  const char* name;
  std::function<std::vector<std::string>(const std::string& in, const std::string& out)> args;
  std::string input;  // copied into the sandbox; empty: none
  // The file the tool writes, given the path the row made: the path itself,
  // or a member inside a folder the row's path names.
  bool into_folder = false;
  int ok_status = 0;  // what a run that wrote its file answers
};

std::string source(const char* rel) { return std::string(QUORREL_SOURCE_DIR) + "/" + rel; }

std::vector<Writer> writers() {
  return {
      {"rrtool -o", [](const std::string& in, const std::string& out) {
         return std::vector<std::string>{RRTOOL, "-q", "-o", out, in};
       }, source("OCX/RRLIB/tests/data/sample.txt")},
      {"tbfdef -w", [](const std::string& in, const std::string& out) {
         return std::vector<std::string>{TBFDEF, "-w", out, "-e", out + ".errlist", in};
       }, source("data/forms/invoice.def")},
      {"tbfdef -e", [](const std::string& in, const std::string& out) {
         return std::vector<std::string>{TBFDEF, "-e", out, in};
       }, source("templex/reader/tests/faults.def"), false, 1},  // 1: the definition has findings
      {"trw-image", [](const std::string& in, const std::string& out) {
         return std::vector<std::string>{TRW_IMAGE, "smooth", in, out};
       }, "pbm"},
      {"quorrel-reg export", [](const std::string&, const std::string& out) {
         return std::vector<std::string>{QUORREL_REG, "export", out};
       }, ""},
      {"dicwriter", [](const std::string&, const std::string& out) {
         return std::vector<std::string>{DICWRITER, "sample", fs::path(out).parent_path().string()};
       }, "", true},
  };
}

// The sandbox's copy of a writer's input.
std::string make_input(const testkit::Sandbox& sb, const Writer& w) {
  if (w.input.empty()) return std::string();
  const std::string dir = sb.make_dir("input");
  if (w.input == "pbm") {
    const std::string path = dir + "/in.pbm";
    put(path, std::string("P4\n8 2\n") + '\x18' + '\x3C');
    return path;
  }
  const std::string path = dir + "/" + fs::path(w.input).filename().string();
  fs::copy_file(w.input, path);
  return path;
}

// The path a row hands to the tool (for dicwriter, the install list inside
// the folder it writes).
std::string target_in(const std::string& dir, const Writer& w) {
  return w.into_folder ? dir + "/LEXDICP1.ipl" : dir + "/out";
}

enum class Needs { kNothing, kRoot };

// How a row's target is read while the tool runs.
enum class Peer {
  kNone,
  kFifoReader,  // a thread reads the FIFO
  kStdoutPipe,  // the target is /dev/stdout, a pipe that a thread drains
};

struct OutputRow {
  const char* kind;
  Needs needs;
  // Makes the target; checks the run and what became of the target.
  std::function<void(const std::string& target)> make;
  std::function<void(const std::string& target, const ToolRun& r, int ok)> check;
  Peer peer = Peer::kNone;
  // Whether the named file itself may change (else the whole folder stays
  // as it was, the named file included).
  bool target_changes = false;
};

std::vector<OutputRow> output_rows() {
  return {
      {"regular file", Needs::kNothing, [](const std::string& t) { put(t, "old"); },
       [](const std::string& t, const ToolRun& r, int ok) {
         EXPECT_EQ(ok, r.status) << r.err;
         EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(t)));
         EXPECT_NE("old", file_text(t));
       },
       Peer::kNone, true},
      {"folder", Needs::kNothing, [](const std::string& t) { fs::create_directory(t); },
       [](const std::string& t, const ToolRun& r, int ok) {
         EXPECT_NE(ok, r.status);
         EXPECT_NE(0, r.status);
         EXPECT_NE(std::string::npos, r.err.find("(error 5)")) << r.err;
         EXPECT_TRUE(fs::is_directory(fs::symlink_status(t)));
         EXPECT_TRUE(fs::is_empty(t));
       }},
      {"read-only file", Needs::kNothing,
       [](const std::string& t) {
         put(t, "old");
         chmod(t.c_str(), 0444);
       },
       [](const std::string& t, const ToolRun& r, int ok) {
         EXPECT_NE(ok, r.status);
         EXPECT_NE(0, r.status);
         EXPECT_NE(std::string::npos, r.err.find("(error 5)")) << r.err;
         EXPECT_EQ("old", file_text(t));
       }},
      {"symbolic link to a file", Needs::kNothing,
       [](const std::string& t) {
         put(t + ".target", "old");
         fs::create_symlink(fs::path(t).filename().string() + ".target", t);
       },
       [](const std::string& t, const ToolRun& r, int ok) {
         EXPECT_EQ(ok, r.status) << r.err;
         EXPECT_TRUE(fs::is_symlink(t));
         EXPECT_NE("old", file_text(t + ".target"));
       },
       Peer::kNone, true},
      {"FIFO with a reader", Needs::kNothing, [](const std::string& t) { mkfifo(t.c_str(), 0600); },
       [](const std::string& t, const ToolRun& r, int ok) {
         EXPECT_EQ(ok, r.status) << r.err;
         EXPECT_TRUE(fs::is_fifo(fs::symlink_status(t)));
       },
       Peer::kFifoReader},
      {"FIFO without a reader", Needs::kNothing, [](const std::string& t) { mkfifo(t.c_str(), 0600); },
       [](const std::string& t, const ToolRun& r, int ok) {
         EXPECT_GT(r.status, ok) << "waited for a reader: " << r.err;
         EXPECT_NE(std::string::npos, r.err.find("(error 233)")) << r.err;
         EXPECT_TRUE(fs::is_fifo(fs::symlink_status(t)));
       }},
      {"character device", Needs::kRoot,
       [](const std::string& t) { mknod(t.c_str(), S_IFCHR | 0666, makedev(1, 3)); },  // a null device
       [](const std::string& t, const ToolRun& r, int ok) {
         EXPECT_EQ(ok, r.status) << r.err;
         EXPECT_TRUE(fs::is_character_file(fs::symlink_status(t)));
       }},
      {"/dev/stdout into a pipe", Needs::kNothing, [](const std::string&) {},
       [](const std::string&, const ToolRun& r, int ok) { EXPECT_EQ(ok, r.status) << r.err; }, Peer::kStdoutPipe},
  };
}

constexpr int kWriters = 6;
constexpr int kOutputRows = 8;

// The regular files that `dir` holds now and `before` did not: the members
// of a dictionary set, written beside its list.
std::vector<std::string> new_files(const std::string& dir, const testkit::FolderState& before) {
  std::vector<std::string> out;
  const std::string appeared = testkit::FolderState::of(dir).changes_since(before, {});
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && name.rfind(".quorrel-tmp.", 0) != 0 &&
        appeared.find("appeared: " + e.path().string() + "\n") != std::string::npos)
      out.push_back(e.path().string());
  }
  return out;
}

class ToolOutputs : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(ToolOutputs, GiveTheRowsResult) {
  const std::vector<Writer> all_writers = writers();
  const std::vector<OutputRow> rows = output_rows();
  ASSERT_EQ(kWriters, static_cast<int>(all_writers.size()));
  ASSERT_EQ(kOutputRows, static_cast<int>(rows.size()));
  const Writer& w = all_writers[static_cast<size_t>(std::get<0>(GetParam()))];
  const OutputRow& row = rows[static_cast<size_t>(std::get<1>(GetParam()))];
  SCOPED_TRACE(std::string(w.name) + " to a " + row.kind);
  if (row.needs == Needs::kRoot && geteuid() != 0) GTEST_SKIP() << "making a device needs root";
  if (row.peer == Peer::kStdoutPipe && w.into_folder) GTEST_SKIP() << w.name << " writes a folder, not one file";
  testkit::Sandbox sb;
  sb.set_dword(HKEY_LOCAL_MACHINE, testkit::family("LOG"), "LogFileCount", 3);
  const std::string in = make_input(sb, w);
  const std::string dir = sb.make_dir("out");
  const std::string target = row.peer == Peer::kStdoutPipe ? "/dev/stdout" : target_in(dir, w);
  row.make(target);
  const testkit::FolderState before = testkit::FolderState::of(dir);
  const testkit::FolderState input_before = testkit::FolderState::of(fs::path(in.empty() ? dir : in).parent_path());
  // What reaches a FIFO's reader or the pipe behind standard output.
  std::string received;
  std::thread reader;
  int pipe_fds[2] = {-1, -1};
  int fifo_writer = -1;
  if (row.peer == Peer::kFifoReader) {
    // The reader is there before the tool starts, since the tool's open
    // never waits for one. The test's own write end keeps the reader from
    // an end of file before the tool has written; closing it once the tool
    // has ended lets the reader finish, so nothing waits without a bound.
    const int fd = open(target.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    fifo_writer = open(target.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fifo_writer, 0) << std::strerror(errno);
    ASSERT_EQ(0, fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK));
    reader = std::thread([fd, &received] {
      char buf[4096];
      ssize_t n;
      while ((n = read(fd, buf, sizeof buf)) > 0) received.append(buf, static_cast<size_t>(n));
      close(fd);
    });
  } else if (row.peer == Peer::kStdoutPipe) {
    ASSERT_EQ(0, pipe(pipe_fds));
    reader = std::thread([&received, fd = pipe_fds[0]] {
      char buf[4096];
      ssize_t n;
      while ((n = read(fd, buf, sizeof buf)) > 0) received.append(buf, static_cast<size_t>(n));
    });
  }
  const ToolRun r = run(w.args(in, target), sb.registry_dir(), -1, pipe_fds[1]);
  if (pipe_fds[1] >= 0) close(pipe_fds[1]);
  if (fifo_writer >= 0) close(fifo_writer);
  if (reader.joinable()) reader.join();
  if (pipe_fds[0] >= 0) close(pipe_fds[0]);
  ASSERT_NE(-1, r.status) << "the tool did not end: " << r.err;
  row.check(target, r, w.ok_status);
  // A written FIFO or pipe got the whole output before its end: a reader
  // handed an end of file early would have nothing, or a part.
  if (row.peer != Peer::kNone && r.status == w.ok_status) {
    EXPECT_FALSE(received.empty()) << "nothing came through";
  }
  // Nothing but the named file changed, and no temporary file stayed.
  std::vector<std::string> changing;
  if (row.target_changes) changing = {target, target + ".target"};
  if (w.into_folder) {
    const std::vector<std::string> members = new_files(dir, before);
    changing.insert(changing.end(), members.begin(), members.end());
  }
  EXPECT_EQ("", testkit::FolderState::of(dir).changes_since(before, changing));
  if (!in.empty()) {
    EXPECT_EQ("", testkit::FolderState::of(fs::path(in).parent_path()).changes_since(input_before, {}))
        << "the input changed";
  }
}

std::string output_case_name(const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
  const char* tools[kWriters] = {"rrtool", "tbfdef_w", "tbfdef_e", "trw_image", "quorrel_reg_export", "dicwriter"};
  const char* rows[kOutputRows] = {"RegularFile",    "Folder",          "ReadOnlyFile", "Symlink",
                                   "FifoWithReader", "FifoWithoutReader", "CharacterDevice", "StdoutPipe"};
  return std::string(tools[std::get<0>(info.param)]) + "_" + rows[std::get<1>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryTool, ToolOutputs,
                         ::testing::Combine(::testing::Range(0, kWriters), ::testing::Range(0, kOutputRows)),
                         output_case_name);

TEST(ToolFiles, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
  for (const Writer& w : writers()) {
    if (w.input.empty()) continue;
    SCOPED_TRACE(w.name);
    testkit::Sandbox sb;
    const std::string in = make_input(sb, w);
    const std::string before = file_text(in);
    // The same file under another name, too.
    const std::string link = sb.make_dir("alias") + "/alias";
    fs::create_symlink(in, link);
    for (const std::string& out : {in, link}) {
      const ToolRun r = run(w.args(in, out), sb.registry_dir());
      EXPECT_NE(0, r.status);
      EXPECT_NE(std::string::npos, r.err.find("is the input")) << r.err;
      EXPECT_EQ(before, file_text(in));
    }
  }
  // The store files are what an export reads.
  testkit::Sandbox sb;
  sb.set_dword(HKEY_LOCAL_MACHINE, testkit::family("LOG"), "LogFileCount", 3);
  const std::string store = sb.registry_dir() + "/HKEY_LOCAL_MACHINE.reg";
  const std::string before = file_text(store);
  const ToolRun r = run({QUORREL_REG, "export", store}, sb.registry_dir());
  EXPECT_NE(0, r.status);
  EXPECT_EQ(before, file_text(store));
}

// Inputs that are not regular files: a FIFO with a writer is read to its
// end, one without a writer fails at once, a pipe given as /dev/stdin is
// read, and a folder is refused with a message.
struct Reader {
  const char* name;
  std::string input;
  std::function<std::vector<std::string>(const std::string& in, const std::string& out)> args;
};

std::vector<Reader> readers() {
  std::vector<Reader> out;
  for (const Writer& w : writers())
    if (!w.input.empty() && std::string(w.name) != "tbfdef -e") out.push_back({w.name, w.input, w.args});
  out.push_back({"quorrel-reg import", "reg", [](const std::string& in, const std::string&) {
                   return std::vector<std::string>{QUORREL_REG, "import", in};
                 }});
  return out;
}

enum InputKind { kFolder, kFifoWithWriter, kFifoWithoutWriter, kStdinPipe, kInputKinds };
constexpr int kReaders = 4;

class ToolInputs : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(ToolInputs, GiveTheRowsResult) {
  const std::vector<Reader> all = readers();
  ASSERT_EQ(kReaders, static_cast<int>(all.size()));
  const Reader& rd = all[static_cast<size_t>(std::get<0>(GetParam()))];
  const auto kind = static_cast<InputKind>(std::get<1>(GetParam()));
  const char* kind_name[] = {"folder", "FIFO with a writer", "FIFO without a writer", "/dev/stdin fed by a pipe"};
  SCOPED_TRACE(std::string(rd.name) + " from a " + kind_name[kind]);
  testkit::Sandbox sb;
  std::string content;
  if (rd.input == "reg") {
    content = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\K]\n\"v\"=dword:00000001\n";
  } else if (rd.input == "pbm") {
    content = std::string("P4\n8 2\n") + '\x18' + '\x3C';
  } else {
    content = file_text(rd.input);
  }
  const std::string dir = sb.make_dir("in");
  std::string in = dir + "/input";
  const std::string out = sb.make_dir("out") + "/out";
  std::thread writer;
  int pipe_fds[2] = {-1, -1};
  int fifo_reader = -1;
  if (kind == kFolder) {
    fs::create_directory(in);
  } else if (kind == kStdinPipe) {
    ASSERT_EQ(0, pipe(pipe_fds));
    in = "/dev/stdin";
    writer = std::thread([&] {
      (void)!write(pipe_fds[1], content.data(), content.size());
      close(pipe_fds[1]);
    });
  } else {
    mkfifo(in.c_str(), 0600);
    if (kind == kFifoWithWriter) {
      // The writer has written and gone before the tool starts: the test's
      // own read end keeps the FIFO's bytes until the tool opens it, and the
      // input is far smaller than a pipe's buffer.
      fifo_reader = open(in.c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(fifo_reader, 0) << std::strerror(errno);
      const int fd = open(in.c_str(), O_WRONLY | O_NONBLOCK);
      ASSERT_GE(fd, 0) << std::strerror(errno);
      ASSERT_EQ(static_cast<ssize_t>(content.size()), write(fd, content.data(), content.size()));
      close(fd);
    }
  }
  const ToolRun r = run(rd.args(in, out), sb.registry_dir(), pipe_fds[0]);
  if (pipe_fds[0] >= 0) close(pipe_fds[0]);
  if (fifo_reader >= 0) close(fifo_reader);
  if (writer.joinable()) writer.join();
  ASSERT_NE(-1, r.status) << "the tool did not end: " << r.err;
  if (kind == kFolder || kind == kFifoWithoutWriter) {
    EXPECT_NE(0, r.status);
    EXPECT_NE(std::string::npos, r.err.find(kind == kFolder ? "(error 5)" : "(error 233)")) << r.err;
  } else {
    EXPECT_EQ(0, r.status) << r.err;
  }
}

std::string input_case_name(const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
  const char* tools[kReaders] = {"rrtool", "tbfdef", "trw_image", "quorrel_reg_import"};
  const char* kinds[kInputKinds] = {"Folder", "FifoWithWriter", "FifoWithoutWriter", "StdinPipe"};
  return std::string(tools[std::get<0>(info.param)]) + "_" + kinds[std::get<1>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryTool, ToolInputs,
                         ::testing::Combine(::testing::Range(0, kReaders), ::testing::Range(0, int{kInputKinds})),
                         input_case_name);

}  // namespace
