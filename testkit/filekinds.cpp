// Files of every kind, with the peers that make FIFOs and pipes behave.
#include "testkit/filekinds.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace testkit {
namespace {

using namespace std::chrono_literals;

// True only if the stream accepted every byte; a path that cannot be opened gives false.
bool write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

void write_whole(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // Writes in pieces until everything is out. Interrupted writes are retried, while an error or
    // a zero-length write ends quietly with the rest unwritten.
    const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    done += static_cast<size_t>(w);
  }
}

// Reads what `fd` gives until its writers are gone, or `stop` is set, or
// the deadline passes; `fd` is non-blocking.
void drain(int fd, std::string& got, const std::atomic<bool>& stop) {
  // The ten-second cap keeps a writer that never closes from holding up a test. Each poll waits at
  // most 20 ms, so a set stop is seen within about that time.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!stop && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char buf[4096];
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r > 0) {
      got.append(buf, static_cast<size_t>(r));
      continue;
    }
    // A hang-up comes only after a writer has come and gone.
    if ((p.revents & POLLHUP) != 0 && r == 0) return;
    // EAGAIN and EINTR only mean nothing has arrived yet; any other read error ends the drain with
    // what has been read.
    if (r < 0 && errno != EAGAIN && errno != EINTR) return;
  }
}

}  // namespace

// The name also becomes the file's name in the folder, so each kind has a fixed path there. "?"
// covers values outside the enum.
const char* kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::Regular: return "regular";
    case FileKind::ReadOnly: return "read-only";
    case FileKind::Symlink: return "symlink";
    case FileKind::FifoPeer: return "fifo-with-peer";
    case FileKind::FifoAlone: return "fifo-alone";
    case FileKind::CharDevice: return "char-device";
    case FileKind::Folder: return "folder";
    case FileKind::StdinPipe: return "stdin-pipe";
  }
  return "?";
}

FileOfKind::FileOfKind(FileKind kind, const std::string& dir, FileUse use, std::string payload)
    : kind_(kind), use_(use), payload_(std::move(payload)) {
  path_ = dir + "/" + kind_name(kind);
  switch (kind) {
    case FileKind::Regular:
    case FileKind::ReadOnly:
      // The mode is set after writing, since a 0444 file could not be opened for writing; a failed
      // chmod leaves made_ false.
      made_ = write_text(path_, payload_) && (kind == FileKind::Regular || ::chmod(path_.c_str(), 0444) == 0);
      content_path_ = path_;
      break;
    case FileKind::Symlink:
      content_path_ = dir + "/symlink-target";
      // The link target is relative, so it resolves inside dir wherever dir is. content_path_
      // names the target because that is where the content changes.
      made_ = write_text(content_path_, payload_) && ::symlink("symlink-target", path_.c_str()) == 0;
      break;
    case FileKind::FifoPeer:
    case FileKind::FifoAlone:
      // Both FIFO kinds are made the same way. Only FifoPeer gets a holder and a peer thread, so
      // FifoAlone has no reader or writer at all.
      made_ = ::mkfifo(path_.c_str(), 0600) == 0;
      if (made_ && kind == FileKind::FifoPeer) {
        // Held open for reading, so the peer's own open never waits and
        // what a writer leaves stays until someone reads it.
        holder_fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // Read use puts a writer with the payload on the far end; any other use drains whatever is
        // written into got_.
        if (use_ == FileUse::Read) feed_fifo();
        else drain_fifo();
      }
      break;
    case FileKind::CharDevice:
      // mknod needs privileges, so its failure is recorded in why_not_. A node that is made but
      // cannot be opened is removed again.
      if (::mknod(path_.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        why_not_ = std::string("cannot make a device node here (") + std::strerror(errno) + ")";
        break;
      }
      if (const int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC); fd >= 0) {
        ::close(fd);
        made_ = true;
      } else {
        why_not_ = std::string("device nodes cannot be opened here (") + std::strerror(errno) + ")";
        ::unlink(path_.c_str());
      }
      break;
    case FileKind::Folder:
      made_ = ::mkdir(path_.c_str(), 0700) == 0;
      break;
    case FileKind::StdinPipe:
      path_ = "/dev/stdin";
      feed_stdin();
      break;
  }
  // The fallback reason takes errno from the last failed call; kinds that set why_not_ themselves
  // keep their own reason.
  if (!made_ && why_not_.empty()) why_not_ = std::string("cannot make ") + kind_name(kind) + ": " + std::strerror(errno);
}

void FileOfKind::feed_fifo() {
  peer_ = std::thread([this] {
    // This open blocks until a reader exists; holder_fd_ is that reader.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    // Set before the open's result is checked, so the wait below ends even when the open fails.
    peer_ready_ = true;
    if (fd < 0) return;
    // A writer that is there before its data is: the reader must wait for
    // the data rather than take the FIFO for empty.
    std::this_thread::sleep_for(50ms);
    write_whole(fd, payload_);
    ::close(fd);
  });
  while (!peer_ready_) std::this_thread::sleep_for(1ms);
  // The constructor returns only after the writer's open has returned, so the FIFO has a writer
  // before the test opens it. made_ reflects only the holder.
  made_ = holder_fd_ >= 0;
}

void FileOfKind::drain_fifo() {
  made_ = holder_fd_ >= 0;
  if (!made_) return;
  // The thread reads holder_fd_ until release_peers sets stop_ and joins it, or until a hang-up or
  // the deadline.
  peer_ = std::thread([this] { drain(holder_fd_, got_, stop_); });
}

void FileOfKind::feed_stdin() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  // The original stdin is kept in saved_stdin_ and fd 0 becomes the pipe's read end; release_peers
  // puts it back. A failed pipe2 leaves made_ false.
  saved_stdin_ = ::dup(0);
  ::dup2(ends[0], 0);
  ::close(ends[0]);
  pipe_write_ = ends[1];
  made_ = saved_stdin_ >= 0;
  if (use_ == FileUse::Read) {
    const int fd = pipe_write_;
    pipe_write_ = -1;
    // For Read, the thread takes the write end and closes it after writing, so a reader of stdin
    // sees the end of data. Otherwise the end stays in pipe_write_ until received.
    peer_ = std::thread([this, fd] {
      std::this_thread::sleep_for(20ms);
      write_whole(fd, payload_);
      ::close(fd);
    });
  }
}

std::vector<std::string> FileOfKind::changing_paths() const {
  if (kind_ == FileKind::Symlink) return {content_path_};  // the link itself stays as it is
  return {path_};
}

std::string FileOfKind::received() {
  // The object's own write end is closed first, so the drain can see a hang-up once other writers
  // are gone. fd 0 is made non-blocking for the drain and its flags are restored afterwards; only
  // a hang-up or the deadline ends the drain.
  if (kind_ == FileKind::StdinPipe && use_ == FileUse::Write) {
    if (pipe_write_ >= 0) ::close(pipe_write_);
    pipe_write_ = -1;
    const int flags = fcntl(0, F_GETFL);
    fcntl(0, F_SETFL, flags | O_NONBLOCK);
    std::atomic<bool> never{false};
    drain(0, got_, never);
    fcntl(0, F_SETFL, flags);
    return got_;
  }
  // Joining waits for a draining peer to see its hang-up or deadline, so got_ is final. Without a
  // peer, got_ is returned as it stands.
  if (peer_.joinable()) peer_.join();
  return got_;
}

void FileOfKind::release_peers() {
  // stop_ is set first so a draining thread leaves its loop, and the thread is joined before
  // holder_fd_ is closed, since it reads that descriptor. Each handle is reset to -1, so a second
  // call, as from the destructor, closes nothing twice.
  stop_ = true;
  if (peer_.joinable()) peer_.join();
  if (holder_fd_ >= 0) ::close(holder_fd_);
  holder_fd_ = -1;
  if (pipe_write_ >= 0) ::close(pipe_write_);
  pipe_write_ = -1;
  if (saved_stdin_ >= 0) {
    ::dup2(saved_stdin_, 0);
    ::close(saved_stdin_);
    saved_stdin_ = -1;
  }
}

FileOfKind::~FileOfKind() { release_peers(); }

FolderState FolderState::of(const std::string& dir) {
  FolderState state;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string path = it->path().string();
    struct stat st {};
    // lstat describes a symlink itself, not its target. Entries that cannot be stat'ed are left
    // out, and an iteration error ends the walk with what was gathered so far.
    if (::lstat(path.c_str(), &st) != 0) continue;
    std::ostringstream facts;
    facts << "mode " << std::oct << st.st_mode << std::dec << " inode " << st.st_ino;
    // A folder's own times and size change whenever a file in it is
    // replaced (its entries speak for it), and a FIFO's with every write
    // that passes through it.
    if (!S_ISDIR(st.st_mode) && !S_ISFIFO(st.st_mode))
      facts << " size " << st.st_size << " mtime " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec;
    state.entries_.emplace_back(path, facts.str());
  }
  return state;
}

std::string FolderState::changes_since(const FolderState& before, const std::vector<std::string>& except) const {
  std::map<std::string, std::pair<std::string, std::string>> all;  // path: before, after
  // Merging both lists by path in a std::map gives sorted output. An empty string marks the side
  // where a path is absent; present entries are never empty, since their facts begin with "mode".
  for (const auto& [path, facts] : before.entries_) all[path].first = facts;
  for (const auto& [path, facts] : entries_) all[path].second = facts;
  std::string out;
  for (const auto& [path, facts] : all) {
    bool skip = false;
    // An exception must match a path exactly as the iterator spells it.
    for (const std::string& e : except) skip = skip || e == path;
    if (skip || facts.first == facts.second) continue;
    if (facts.first.empty()) out += "appeared: " + path + "\n";
    else if (facts.second.empty()) out += "went: " + path + "\n";
    else out += "changed: " + path + " (" + facts.first + " -> " + facts.second + ")\n";
  }
  return out;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testkit
