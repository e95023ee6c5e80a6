// Forms in slots, partial and full reading, matching-dictionary and error
// list paths, the layout dictionary and the base field formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "control/APIs/tests/pgtest.h"
#include "platform/files.h"

namespace {

using pgtest::code;

// Registry key under HKEY_LOCAL_MACHINE where the base field format counts and tables are set for
// the tests.
const std::string kOutput = "SOFTWARE\\Korvant\\Quorrel\\OUTPUT";

// Builds a 256-byte table whose byte i is seed + 7*i, wrapping mod 256; seed 1 gives 1, 8, 15, and
// so on, so different seeds give tables that can be told apart in the returned areas.
std::vector<uint8_t> pattern(uint8_t seed) {
  std::vector<uint8_t> v(256);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

// Writes four definitions: a, c and d use the sheet-matching method and b the edge method. Their
// numbers 01, 03 and so on name the dictionaries that the test expects beside them, such as
// f01.skl.
struct Forms : ::testing::Test {
  pgtest::Env env;
  std::string a, b, c, d;
  void SetUp() override {
    a = env.path("a.def");
    b = env.path("b.def");
    c = env.path("c.def");
    d = env.path("d.def");
    pgtest::write_text(a, pgtest::definition("01", "PATTERN", "PATTERN"));
    pgtest::write_text(b, pgtest::definition("02", "EDGE", "EDGE"));
    pgtest::write_text(c, pgtest::definition("03", "PATTERN", "PATTERN"));
    pgtest::write_text(d, pgtest::definition("04", "PATTERN", "PATTERN"));
  }
  // A partially read form has status 1 and one field counted; a fully read one has any other
  // status and both fields.
  static bool partial(const CTBFMT_HEAD* h) { return h && h->head_Get_sts() == 1 && h->head_Get_fldcnt() == 1; }
  static bool full(const CTBFMT_HEAD* h) { return h && h->head_Get_sts() != 1 && h->head_Get_fldcnt() == 2; }
};

TEST_F(Forms, OpenedTogetherInSlotsWithTemplatesAndMatcherParameters) {
  // Two 256-byte tables are registered for the first kind and none for HK. The test expects counts
  // {2,1,1,1,1} and an all-zero third area.
  env.sb.set_dword(HKEY_LOCAL_MACHINE, kOutput, "BaseFieldFormatHACount", 2);
  const auto ha0 = pattern(1), ha1 = pattern(2);
  env.sb.set_binary(HKEY_LOCAL_MACHINE, kOutput, "BaseFieldFormatHA0", ha0.data(), 256);
  env.sb.set_binary(HKEY_LOCAL_MACHINE, kOutput, "BaseFieldFormatHA1", ha1.data(), 256);
  env.sb.set_dword(HKEY_LOCAL_MACHINE, kOutput, "BaseFieldFormatHKCount", 0);
  // A TrwMatch value that must appear in the context's matcher parameters after the library opens.
  env.sb.set_dword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvant\\Quorrel\\TrwMatch", "flders_mgn", 7);

  const char* paths[] = {a.c_str(), b.c_str(), c.c_str()};
  // Opening with three paths fills slots 0 to 2 in order, and each form is read only partially.
  PGCTL_LIBRARY* block = Q4vaOpenLibrary(nullptr, 3, paths);
  ASSERT_NE(block, nullptr) << std::hex << code();
  PGCTL_CONTEXT* ctx = block->context;
  for (int32_t s = 0; s < 3; ++s) {
    EXPECT_TRUE(partial(ctx->forms.Get(s))) << s;
    EXPECT_STREQ(*ctx->form_paths.Get(s), paths[s]);
  }
  // The sheet-matching form has its dictionary beside it; the edge-method
  // form has none.
  ASSERT_NE(ctx->dict_paths.Get(0), nullptr);
  EXPECT_EQ(std::string(*ctx->dict_paths.Get(0)), env.dir + "/f01.skl");
  EXPECT_EQ(ctx->dict_paths.Get(1), nullptr);
  ASSERT_NE(ctx->dict_paths.Get(2), nullptr);
  EXPECT_EQ(std::string(*ctx->dict_paths.Get(2)), env.dir + "/f03.skl");
  EXPECT_EQ(ctx->trw_param.flders_mgn, 7);

  uint8_t* areas[5] = {};
  uint32_t counts[5] = {};
  // Both registered tables come back contiguously in area 0, at offsets 0 and 256; every other
  // kind reports one entry.
  ASSERT_EQ(VeskGetFLDFMTBase(block, areas, counts), 1);
  EXPECT_EQ(std::vector<uint32_t>(counts, counts + 5), (std::vector<uint32_t>{2, 1, 1, 1, 1}));
  EXPECT_TRUE(std::equal(ha0.begin(), ha0.end(), areas[0]));
  EXPECT_TRUE(std::equal(ha1.begin(), ha1.end(), areas[0] + 256));
  EXPECT_TRUE(std::all_of(areas[2], areas[2] + 256, [](uint8_t v) { return v == 0; }));

  // Closing slot 0 by its path in other letter case frees it for the next form.
  std::string upper = a;
  // The path is uppercased so the close must match slot 0 without regard to letter case.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char ch) { return std::toupper(ch); });
  const char* close[] = {upper.c_str()};
  EXPECT_EQ(Q4vaCloseFormat(block, 1, close), 1);
  EXPECT_EQ(ctx->forms.Get(0), nullptr);
  EXPECT_EQ(ctx->dict_paths.Get(0), nullptr);
  const char* open_d[] = {d.c_str()};
  // A form opened on its own is read in full and takes the lowest free slot, which is 0.
  ASSERT_EQ(Q4vaOpenFormat(block, 1, open_d), 1);
  EXPECT_TRUE(full(ctx->forms.Get(0)));
  EXPECT_STREQ(*ctx->form_paths.Get(0), d.c_str());

  // A partial form read in full goes to the lowest free slot.
  const char* close_b[] = {b.c_str()};
  EXPECT_EQ(Q4vaCloseFormat(block, 1, close_b), 1);
  // Slot 2 holds c, still partial, and slot 1 was just freed. Reading c in full moves it to slot
  // 1, writes 1 back through slot and empties slot 2.
  int32_t slot = 2;
  ASSERT_EQ(pgctl::expand_partial_form(ctx, &slot), 1);
  EXPECT_EQ(slot, 1);
  EXPECT_TRUE(full(ctx->forms.Get(1)));
  EXPECT_EQ(ctx->forms.Get(2), nullptr);
  EXPECT_EQ(Q4vaCloseLibrary(block), 1);
}

TEST_F(Forms, SingleOpensReadInFullAndRepeatedPathsCloseOnce) {
  // The library opens with no forms, so every later single open reads its form in full.
  PGCTL_LIBRARY* block = Q4vaOpenLibrary(nullptr, 0, nullptr);
  ASSERT_NE(block, nullptr);
  const char* one[] = {a.c_str()};
  ASSERT_EQ(Q4vaOpenFormat(block, 1, one), 1);
  // Opening the same path again takes a new slot. That leaves a in slots 0 and 1 and b in slot 2.
  ASSERT_EQ(Q4vaOpenFormat(block, 1, one), 1);
  const char* other[] = {b.c_str()};
  ASSERT_EQ(Q4vaOpenFormat(block, 1, other), 1);
  PGCTL_CONTEXT* ctx = block->context;
  for (int32_t s = 0; s < 3; ++s) EXPECT_TRUE(full(ctx->forms.Get(s))) << s;
  // One occurrence in the array closes one slot, the highest first.
  EXPECT_EQ(Q4vaCloseFormat(block, 1, one), 1);
  EXPECT_NE(ctx->forms.Get(0), nullptr);
  EXPECT_EQ(ctx->forms.Get(1), nullptr);
  EXPECT_EQ(ctx->forms.High(), 2);
  // A count of 0 with a null array closes every form, and High then reports -1 for no slots in
  // use.
  EXPECT_EQ(Q4vaCloseFormat(block, 0, nullptr), 1);
  EXPECT_EQ(ctx->forms.High(), -1);
  EXPECT_EQ(Q4vaCloseLibrary(block), 1);
}

TEST_F(Forms, LayoutDictionaryReadsEveryFormInFull) {
  PGCTL_LIBRARY* block = Q4vaOpenLibrary(nullptr, 0, nullptr);
  ASSERT_NE(block, nullptr);
  const std::string layout = env.path("layout.dic");
  pgtest::write_text(layout, "layout");
  const char* both[] = {a.c_str(), d.c_str()};
  // A layout dictionary that does not exist makes the open fail with 0xC10C0057.
  EXPECT_EQ(Q4vaOpenFormatEx(block, 2, both, env.path("missing.dic").c_str()), 0);
  EXPECT_EQ(code(), 0xC10C0057u);
  ASSERT_EQ(Q4vaOpenFormatEx(block, 2, both, layout.c_str()), 1);
  EXPECT_TRUE(full(block->context->forms.Get(0)));
  EXPECT_TRUE(full(block->context->forms.Get(1)));
  // Even with a valid layout dictionary, a count of 0 fails the open with the same code.
  EXPECT_EQ(Q4vaOpenFormatEx(block, 0, nullptr, layout.c_str()), 0);
  EXPECT_EQ(code(), 0xC10C0057u);
  // Closing with a layout path other than the one open fails with 0xC10D0057 and keeps
  // layout_path. The same path in other case clears it.
  EXPECT_EQ(Q4vaCloseFormatEx(block, 0, nullptr, env.path("other.dic").c_str()), 0);
  EXPECT_EQ(code(), 0xC10D0057u);
  EXPECT_EQ(std::string(block->context->layout_path), layout);
  std::string upper = layout;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char ch) { return std::toupper(ch); });
  EXPECT_EQ(Q4vaCloseFormatEx(block, 0, nullptr, upper.c_str()), 1);
  EXPECT_EQ(block->context->layout_path.GetLength(), 0u);
  EXPECT_EQ(Q4vaCloseLibrary(block), 1);
}

TEST_F(Forms, FaultyDefinitionInADottedFolderKeepsItsErrorListBesideIt) {
  // The folder name contains a dot, so the error list must take its ".err" from the file name. The
  // test checks that no ver1.err appears.
  const std::string folder = env.sb.make_dir("ver1.2");
  const std::string bad = folder + "/bill";
  // The fault sits in the sheet-ID field, which a partial reading reaches.
  std::string text = pgtest::definition("05", "PATTERN", "PATTERN");
  // An unknown key is added to the sheet-ID line, making the definition fail at a part that even
  // partial reading parses.
  text.replace(text.find("ID=SID"), 6, "ID=SID BOGUS=1");
  pgtest::write_text(bad, text);
  PGCTL_LIBRARY* block = Q4vaOpenLibrary(nullptr, 0, nullptr);
  ASSERT_NE(block, nullptr);
  const char* paths[] = {a.c_str(), bad.c_str()};
  // Form a opens into slot 0, then the faulty one fails the call with 0xE3002680 and leaves no
  // form or path in slot 1.
  EXPECT_EQ(Q4vaOpenFormat(block, 2, paths), 0);
  EXPECT_EQ(code(), 0xE3002680u);
  EXPECT_TRUE(plat::file_exists(folder + "/bill.err"));
  EXPECT_FALSE(plat::file_exists(env.sb.root() + "/ver1.err"));
  // The form before it stays open, the faulty one left nothing behind.
  EXPECT_NE(block->context->forms.Get(0), nullptr);
  EXPECT_EQ(block->context->forms.Get(1), nullptr);
  EXPECT_EQ(block->context->form_paths.Get(1), nullptr);
  EXPECT_EQ(Q4vaCloseLibrary(block), 1);
}

TEST(FormPaths, ErrorListAndDictionaryPaths) {
  struct Case {
    const char* path;
    const char* errlist;
  } cases[] = {
      {"a\\b.txt", "a\\b.err"},          {"C:\\forms\\bill", "C:\\forms\\bill.err"},
      {"C:\\ver1.2\\bill", "C:\\ver1.2\\bill.err"}, {"ver1.2/bill", "ver1.2/bill.err"},
      {"C:bill.x.def", "C:bill.x.err"},  {"C:.def", "C:.err"},
      {"plain", "plain.err"},
  };
  // Only a dot in the last path component counts as an extension. "C:bill.x.def" becomes
  // "C:bill.x.err", "C:.def" becomes "C:.err", and "plain" gets ".err" appended.
  for (const Case& c : cases) EXPECT_EQ(pgctl::error_list_path(c.path), c.errlist) << c.path;
}

TEST_F(Forms, TooLongADictionaryPathLeavesTheFormOpen) {
  // A folder deep enough that the dictionary path passes 259 bytes.
  std::string folder = env.dir;
  // Each pass adds 41 bytes and creates the folder, until the folder alone reaches 270 bytes.
  while (folder.size() < 270) {
    folder += "/" + std::string(40, 'd');
    ASSERT_EQ(plat::make_dirs(folder), 0u);
  }
  const std::string path = folder + "/a.def";
  pgtest::write_text(path, pgtest::definition("01", "PATTERN", "PATTERN"));
  PGCTL_LIBRARY* block = Q4vaOpenLibrary(nullptr, 0, nullptr);
  ASSERT_NE(block, nullptr);
  const char* paths[] = {path.c_str()};
  // The call fails with 0xE10A2240 for the dictionary path, yet the form stays open in slot 0 with
  // no dictionary path.
  EXPECT_EQ(Q4vaOpenFormat(block, 1, paths), 0);
  EXPECT_EQ(code(), 0xE10A2240u);
  EXPECT_NE(block->context->forms.Get(0), nullptr);
  EXPECT_EQ(block->context->dict_paths.Get(0), nullptr);
  EXPECT_EQ(Q4vaCloseLibrary(block), 1);
}

}  // namespace
