// readseer -IPC: the engine's frame loop (see readseer.h).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "outside/READSEER/engine.h"
#include "outside/READSEER/readseer.h"

namespace {

bool write_all(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  size_t n = bytes.size();
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "-IPC") != 0) {
    std::fprintf(stderr, "usage: readseer -IPC (started by the recognition control)\n");
    return readseer::kExitBadCommandLine;
  }
  // A host that has gone shows as a failed write, not as a signal.
  signal(SIGPIPE, SIG_IGN);
  // Replies keep a descriptor of their own; whatever a library prints to
  // standard output lands on standard error instead.
  const int replies = fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (replies < 0 || dup2(2, 1) < 0) return readseer::kExitReplyLost;

  readseer::Engine engine;
  std::vector<uint8_t> pending;
  uint8_t chunk[1024];
  for (;;) {
    const ssize_t r = read(0, chunk, sizeof chunk);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      // The end of input between frames is an orderly end; inside one, the
      // frame cannot be read.
      engine.Shutdown();
      return pending.empty() ? 0 : readseer::kExitBadFrame;
    }
    pending.insert(pending.end(), chunk, chunk + r);
    size_t at = 0;
    for (;;) {
      size_t used = 0;
      std::string text;
      const readseer::FrameStatus st = readseer::parse_frame(pending.data() + at, pending.size() - at, &used, &text);
      if (st == readseer::FrameStatus::kIncomplete) break;
      if (st == readseer::FrameStatus::kBad) {
        std::fprintf(stderr, "readseer: a frame that cannot be read\n");
        engine.Shutdown();
        return readseer::kExitBadFrame;
      }
      at += used;
      const readseer::Command command = readseer::split_command(text);
      const uint32_t code = engine.Run(command);
      if (!write_all(replies, readseer::make_reply(code))) {
        engine.Shutdown();
        return readseer::kExitReplyLost;
      }
      if (command.kind == readseer::CommandKind::kQuit) return 0;
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
  }
}
