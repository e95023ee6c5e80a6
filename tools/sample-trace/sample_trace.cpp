// sample-trace: threads that trace and end, so their log files can be read.
//
//   sample-trace [THREADS]
//
// Each thread appends records to its three trace areas, leaves a status code
// and prints a line on the trace console; when it ends, the support library
// writes its areas to the rotating log file in the state folder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "common/VeskShare/basekit.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  const int threads = argc > 1 ? std::atoi(argv[1]) : 3;
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([t] {
      for (int i = 0; i < 5; ++i) {
        char text[64];
        const int n = std::snprintf(text, sizeof text, "スレッド%d 記録%d", t, i);
        for (int area = 0; area < 3; ++area)
          common_log(0xC0000000u | ((0x101u + static_cast<uint32_t>(area)) << 16), text, static_cast<uint16_t>(n), area);
      }
      Q4vaSetError(t == 0 ? 0xE1650057u : 0u);
      plat::cprintf("スレッド%d 終了\n", t);
    });
    pool.back().join();  // one after another, so the files rotate in order
  }
  return 0;
}
