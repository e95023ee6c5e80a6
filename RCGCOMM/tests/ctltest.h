// Test support for the review controls: one QApplication on the offscreen
// platform, the library folder of recording doubles, and the doubles' logs.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>

#include "platform/module.h"

namespace ctltest {

// The application every widget test needs. The library folder is the
// doubles' (CTL_DOUBLE_DIR), where the real control libraries are linked in
// beside the recording CHARFIX and MARKFIX; a test of the real CHARFIX and
// MARKFIX names the build's own folder as CTL_LIB_DIR.
inline QApplication& app() {
  static QApplication* instance = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
#ifdef CTL_LIB_DIR
    setenv("QUORREL_LIB_DIR", CTL_LIB_DIR, 1);
#else
    setenv("QUORREL_LIB_DIR", CTL_DOUBLE_DIR, 1);
#endif
    static int argc = 1;
    static char name[] = "ctltest";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *instance;
}

// The call log of the double "CHARFIX.dll" or "MARKFIX.dll".
inline std::vector<std::string>& double_log(const char* library) {
  using Log = std::vector<std::string>* (*)();
  plat::Module module = plat::load_library(library);
  auto entry = reinterpret_cast<Log>(plat::get_proc(module, "editdouble_log"));
  return *entry();
}

}  // namespace ctltest
