// Files of every kind a reader or writer may be handed, for tests of the
// file services and of the programs built on them.
//
//   testkit::Sandbox sb;
//   const std::string dir = sb.make_dir("kinds");
//   for (testkit::FileKind kind : testkit::kAllFileKinds) {
//     const testkit::FolderState before = testkit::FolderState::of(dir);
//     testkit::FileOfKind f(kind, dir, testkit::FileUse::Read);
//     if (!f.made()) { std::cout << f.why_not(); continue; }
//     ... hand f.path() to the service ...
//     EXPECT_EQ("", testkit::FolderState::of(dir).changes_since(before, f.changing_paths()));
//   }
//
// A FIFO gets a peer that behaves as a real one would: for a reader, a
// writer that has opened it and writes the payload a moment later; for a
// writer, a reader that drains it. Neither peer can hang the test: the
// object releases a peer still waiting when it goes.
#pragma once
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace testkit {

enum class FileKind {
  Regular,      // a plain file holding the payload
  ReadOnly,     // the same without write permission (0444)
  Symlink,      // a symbolic link to a plain file holding the payload
  FifoPeer,     // a FIFO with a writer (to read) or a reader (to write)
  FifoAlone,    // a FIFO nobody has open
  CharDevice,   // a character device made by the test (like /dev/null); needs mknod
  Folder,       // a folder
  StdinPipe,    // /dev/stdin, fed by (or draining into) a pipe
};

inline constexpr FileKind kAllFileKinds[] = {
    FileKind::Regular,   FileKind::ReadOnly,   FileKind::Symlink, FileKind::FifoPeer,
    FileKind::FifoAlone, FileKind::CharDevice, FileKind::Folder,  FileKind::StdinPipe};

const char* kind_name(FileKind kind);

// What the code under test does with the file; it decides the FIFO's peer.
enum class FileUse { Read, Write };

class FileOfKind {
 public:
  // Makes a file of `kind` in `dir` (named after the kind). Plain files hold
  // `payload`; a FIFO's writer and a pipe on standard input give it.
  FileOfKind(FileKind kind, const std::string& dir, FileUse use,
             std::string payload = "the payload\r\n");
  ~FileOfKind();
  FileOfKind(const FileOfKind&) = delete;
  FileOfKind& operator=(const FileOfKind&) = delete;

  // False when this machine cannot make the kind (a device without the
  // right to make one); why_not() says why, for a skip message.
  bool made() const { return made_; }
  const std::string& why_not() const { return why_not_; }

  FileKind kind() const { return kind_; }
  // The name to hand to the code under test.
  const std::string& path() const { return path_; }
  // The plain file whose content a replacement changes (the link's file for
  // a link); empty for the other kinds.
  const std::string& content_path() const { return content_path_; }
  // The paths a replacement may change: the named file and, for a link,
  // the file it names.
  std::vector<std::string> changing_paths() const;
  // The bytes that came out of a FIFO or pipe written to (waits until the
  // writer has closed it, at most a few seconds).
  std::string received();

 private:
  void feed_fifo();
  void drain_fifo();
  void feed_stdin();
  void release_peers();

  FileKind kind_;
  FileUse use_;
  std::string payload_;
  std::string path_;
  std::string content_path_;
  bool made_ = false;
  std::string why_not_;
  std::thread peer_;
  std::atomic<bool> peer_ready_{false};
  std::atomic<bool> stop_{false};
  std::string got_;
  int holder_fd_ = -1;    // a FIFO's read end, held so a writer's data waits
  int saved_stdin_ = -1;  // standard input before the pipe took its place
  int pipe_write_ = -1;
};

// Every entry under a folder: its type, inode, permissions, size and
// modification time, for proving that nothing but the named file changed.
class FolderState {
 public:
  static FolderState of(const std::string& dir);
  // One line per entry that appeared, went or changed since `before`,
  // leaving out `except` (full paths); empty when nothing did.
  std::string changes_since(const FolderState& before, const std::vector<std::string>& except) const;

 private:
  std::vector<std::pair<std::string, std::string>> entries_;  // path, its facts
};

// The bytes of a plain file ("" when it cannot be read).
std::string file_text(const std::string& path);

}  // namespace testkit
