// Keeps the test programs' own registry and log files inside the build tree.
//
// The thread that unloads the library writes its trace areas to the log file
// at exit, after every sandbox is gone; without this it would use the
// user's folders.
#include <stdlib.h>

#include <string>

#include "platform/files.h"

namespace {

struct TestHome {
  TestHome() {
    std::string exe = plat::executable_path();
    const size_t slash = exe.rfind('/');
    const std::string home = (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) +
                             "/../basekit-test-home";
    setenv("QUORREL_REGISTRY", (home + "/registry").c_str(), 0);
    setenv("QUORREL_STATE", (home + "/state").c_str(), 0);
  }
};

const TestHome g_test_home;

}  // namespace
