// The second process of the named-object tests. It opens or makes one named
// object, prints "ready <answer> <size> <text>" on one line, holds the
// object until its standard input ends (or it is killed), then lets go.
//
//   named_objects_peer shm-create NAME PATH SIZE TEXT
//   named_objects_peer shm-open NAME PATH
//   named_objects_peer mutex-hold NAME
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/named_objects.h"

namespace {

void hold_until_input_ends() {
  char buf[64];
  while (::read(0, buf, sizeof buf) > 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string cmd = argv[1];
  if ((cmd == "shm-create" && argc == 6) || (cmd == "shm-open" && argc == 4)) {
    plat::SharedMemory shm;
    uint32_t e;
    if (cmd == "shm-create") {
      e = shm.create(argv[2], argv[3], std::strtoul(argv[4], nullptr, 10));
      if (e == 0) {
        std::strncpy(static_cast<char*>(shm.data()), argv[5], shm.size());
        shm.set_complete();
      }
    } else {
      e = shm.open(argv[2], argv[3]);
    }
    std::string text;
    if (shm.is_open() && shm.complete())
      text.assign(static_cast<const char*>(shm.data()), strnlen(static_cast<const char*>(shm.data()), shm.size()));
    std::printf("ready %u %zu %s\n", e, shm.size(), text.c_str());
    std::fflush(stdout);
    hold_until_input_ends();
    shm.close();
    return 0;
  }
  if (cmd == "mutex-hold" && argc == 3) {
    plat::NamedMutex mutex;
    uint32_t e = mutex.open(argv[2]);
    if (e == 0) e = mutex.wait(0xFFFFFFFFu);
    std::printf("ready %u 0 \n", e);
    std::fflush(stdout);
    hold_until_input_ends();
    if (e == 0) mutex.release();
    return 0;
  }
  return 2;
}
