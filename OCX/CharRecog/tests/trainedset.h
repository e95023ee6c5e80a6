// The trained dictionaries as the recognition engine reads whole pages with
// them: the seed settings imported into the current registry, and the built
// set with the printed-kanji member installed under a sandbox. Tests over
// it skip, and benchmarks measure nothing, while the set is not built.
//
//   if (!readpanel_test::trained_set_built(QUORREL_DICT_DIR)) GTEST_SKIP() << ...;
//   ASSERT_EQ(readpanel_test::install_trained_set(QUORREL_DICT_DIR, SEED_SETTINGS, sandbox.root()), "");
#pragma once
#include <sys/stat.h>

#include <string>

#include "Moji_Recog/src/diclist.h"
#include "outside/INKKANJI/inkkanji.h"
#include "platform/registry.h"

namespace readpanel_test {

// Whether the dictionaries target has built the set in `set`.
inline bool trained_set_built(const std::string& set) {
  struct stat st;
  return ::stat((set + "/LEXDICP1.ipl").c_str(), &st) == 0;
}

// Imports `seed` and installs the set in `set` into `root`/dic: empty when
// both are done, else what failed.
inline std::string install_trained_set(const std::string& set, const std::string& seed, const std::string& root) {
  plat::RegImportReport report;
  if (plat::reg_import_file(seed, &report) != 0)
    return "the seed settings do not import (line " + std::to_string(report.line) + ")";
  if (Vesk_MojiRecog_Install(set.c_str(), (root + "/dic").c_str(), inkkanji::kInstallFiles, 'C', 0) != 0)
    return "the dictionaries do not install";
  return {};
}

}  // namespace readpanel_test
