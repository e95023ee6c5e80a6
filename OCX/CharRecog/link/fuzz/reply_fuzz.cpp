// The link's reply reader over whatever an engine writes to its output: the
// bytes wait in a stream whose far end is then closed, and replies are read
// until one fails. No reply may overrun the reply buffer, whatever length
// it announces.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "OCX/CharRecog/link/enginelink.h"
#include "platform/process.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;  // what one stream holds without a reader
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
  int big = 1 << 20;
  setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  setsockopt(ends[0], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  if (plat::stream_write(ends[1], data, size) != 0) {
    close(ends[0]);
    close(ends[1]);
    return 0;
  }
  close(ends[1]);
  uint32_t code = 0;
  for (int i = 0; i < 100000 && readpanel::ReadEngineReply(ends[0], &code) == 0; ++i) {
  }
  close(ends[0]);
  return 0;
}
