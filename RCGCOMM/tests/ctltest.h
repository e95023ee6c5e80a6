// Test support for the review controls: one QApplication on the offscreen
// platform, the library folder of recording doubles, and the doubles' logs.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>

#include "platform/module.h"

namespace ctltest {

// The application every widget test needs; the library folder is the
// doubles' (CTL_DOUBLE_DIR), where the real control libraries are linked in
// beside the recording CHARFIX and MARKFIX.
inline QApplication& app() {
  static QApplication* instance = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QUORREL_LIB_DIR", CTL_DOUBLE_DIR, 1);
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
