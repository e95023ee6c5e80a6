// The path texts' split and join helpers, each with the separator its name
// gives.
#include "platform/paths.h"

#include <gtest/gtest.h>

namespace {

// In the case "x\\y/z.def", folder_before_slash cuts at the slash to give "x\\y". The
// backslash-first rule cuts after the backslash to give "y/z.def". In "C:a.def" only that rule
// cuts at the colon. An empty folder part comes back as ".".
TEST(Paths, SplitOnTheSeparatorTheNameGives) {
  struct Case {
    const char* path;
    const char* folder_slash;
    const char* name_slash;
    const char* name_any;
    const char* name_backslash_first;
  } cases[] = {
      {"/tmp/a/b.tif", "/tmp/a", "b.tif", "b.tif", "b.tif"},
      {"b.tif", ".", "b.tif", "b.tif", "b.tif"},
      {"/b.tif", "/", "b.tif", "b.tif", "b.tif"},
      {"C:\\forms\\a.def", ".", "C:\\forms\\a.def", "a.def", "a.def"},
      {"C:a.def", ".", "C:a.def", "C:a.def", "a.def"},
      // A `\` before a later `/`: only the backslash-first rule stops at it.
      {"x\\y/z.def", "x\\y", "z.def", "z.def", "y/z.def"},
      {"dir/", "dir", "", "", ""},
      {"", ".", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::folder_before_slash(c.path), c.folder_slash) << c.path;
    EXPECT_EQ(plat::name_after_slash(c.path), c.name_slash) << c.path;
    EXPECT_EQ(plat::name_after_any_separator(c.path), c.name_any) << c.path;
    EXPECT_EQ(plat::name_after_backslash_slash_or_colon(c.path), c.name_backslash_first) << c.path;
  }
}

// The slash join adds "/" unless the folder already ends in one, so "dic\\" becomes "dic\\/a.dic".
// The backslash join accepts either ending. An empty folder gives the bare name.
TEST(Paths, JoinWritesOneSeparator) {
  struct Case {
    const char* folder;
    const char* slash;
    const char* backslash;
  } cases[] = {
      {"dic", "dic/a.dic", "dic\\a.dic"},
      {"dic/", "dic/a.dic", "dic/a.dic"},
      {"dic\\", "dic\\/a.dic", "dic\\a.dic"},
      {"", "a.dic", "a.dic"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::join_with_slash(c.folder, "a.dic"), c.slash) << c.folder;
    EXPECT_EQ(plat::join_with_backslash(c.folder, "a.dic"), c.backslash) << c.folder;
  }
}

}  // namespace
