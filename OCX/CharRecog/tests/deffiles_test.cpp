// The definition files for the engine: the path list, the checks of
// definitions and their positioning dictionaries, temporary names, and
// packed files built here from definitions TEMPLEX wrote.
#include "OCX/CharRecog/deffiles.h"

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OCX/CharRecog/tests/readpanel_fixtures.h"
#include "platform/files.h"
#include "templex/tbformat.h"
#include "testkit/sandbox.h"

namespace readpanel {
namespace {

using readpanel_test::PackedBuilder;
using readpanel_test::read_bytes;
using readpanel_test::write_bytes;
using readpanel_test::write_definition;

// An empty list still holds one empty entry, and a trailing ';' adds an empty entry at the end. In
// every case here the count is the number of ';' outside two-byte characters plus one.
TEST(ListEntries, SplitsAtSemicolonsOutsideTwoByteCharacters) {
  struct Case {
    std::string list;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"a.lyt;b.lyt", {"a.lyt", "b.lyt"}},
      {"a.lyt;;b.lyt", {"a.lyt", "", "b.lyt"}},
      {"", {""}},
      {"a.lyt;", {"a.lyt", ""}},
      // A lead byte takes the byte after it whatever it is.
      {"\x81;x.lyt;b.lyt", {"\x81;x.lyt", "b.lyt"}},
      {"\x8a\x5c\x8e\x9a.lyt", {"\x8a\x5c\x8e\x9a.lyt"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountListEntries(c.list.c_str()), c.entries.size()) << c.list;
    const char* cursor = c.list.c_str();
    for (const std::string& want : c.entries) {
      // Preset to "junk" so that a call which leaves the entry untouched is caught, empty entries
      // included.
      std::string entry = "junk";
      EXPECT_EQ(NextListEntry(cursor, entry), 0u) << c.list;
      EXPECT_EQ(entry, want) << c.list;
    }
    // After the last entry the cursor must rest on the terminator, not past it.
    EXPECT_EQ(*cursor, '\0') << c.list;
  }
}

// 258 characters still fit, while 259 are refused with kBadArgument. The refused entry is still
// consumed, so the next call goes on with "c.lyt".
TEST(ListEntries, EntryLongerThanTheBufferIsRefusedAndPassed) {
  const std::string fits(258, 'a');
  const std::string list = fits + ";" + std::string(259, 'b') + ";c.lyt";
  const char* cursor = list.c_str();
  std::string entry;
  EXPECT_EQ(NextListEntry(cursor, entry), 0u);
  EXPECT_EQ(entry, fits);
  EXPECT_EQ(NextListEntry(cursor, entry), kBadArgument);
  EXPECT_EQ(NextListEntry(cursor, entry), 0u);
  EXPECT_EQ(entry, "c.lyt");
}

// Any of '/', '\\' and ':' ends the folder, whichever comes last; with none of them the folder is
// empty. In each case, folder plus file name rebuilds the path.
TEST(PathParts, FolderEndsAtTheLastSeparatorOfAnyKind) {
  struct Case {
    const char* path;
    const char* folder;
  };
  const Case cases[] = {
      {"/a/b/c.lyt", "/a/b/"}, {"C:\\form\\a.lyt", "C:\\form\\"}, {"C:a.lyt", "C:"},
      {"a.lyt", ""},           {"/a\\b:c/d", "/a\\b:c/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathFolder(c.path), c.folder) << c.path;
    EXPECT_EQ(PathFolder(c.path) + PathFileName(c.path), c.path) << c.path;
  }
}

class DefinitionFiles : public ::testing::Test {
 protected:
  testkit::Sandbox sandbox_;
  // Built after sandbox_, which is declared first, so make_dir has a sandbox to work in.
  std::string dir_ = sandbox_.make_dir("defs");
};

// Both dictionaries exist, so the cases differ only in what the first "<SHEET " line says, and in
// whether its SRC, taken relative to the definition's folder, opens as a file.
TEST_F(DefinitionFiles, SheetLineAndItsDictionaryDecide) {
  write_bytes(dir_ + "/form1.skl", "dictionary");
  (void)plat::make_dirs(dir_ + "/sub");
  write_bytes(dir_ + "/sub/form2.skl", "dictionary");
  struct Case {
    const char* name;
    std::string text;
    uint32_t code;
  };
  const Case cases[] = {
      {"present", "<FMT_VER VER=03>\r\n<SHEET SRC=\"form1.skl\">\r\n", 0},
      {"missing", "<SHEET SRC=\"other.skl\">\r\n", kDictionaryNotOpened},
      {"stored separator", "<SHEET SRC=\"sub\\form2.skl\">\r\n", 0},
      {"no SRC", "<SHEET NAME=\"form1.skl\">\r\n", kDefinitionMalformed},
      {"no closing quote", "<SHEET SRC=\"form1.skl\r\n", kDefinitionMalformed},
      {"no SHEET line", "<FMT_VER VER=03>\r\n<IMG SRC=\"x.tif\">\r\n", 0},
      // Only the first "<SHEET " line counts; look-alikes are passed over.
      {"look-alikes", "<SHEETX SRC=\"none.skl\">\r\n<sheet SRC=\"none.skl\">\r\n<SHEET SRC=\"form1.skl\">\r\n", 0},
      {"first only", "<SHEET SRC=\"form1.skl\">\r\n<SHEET SRC=\"none.skl\">\r\n", 0},
      {"a folder is no dictionary", "<SHEET SRC=\"sub\">\r\n", kDictionaryNotOpened},
  };
  for (const Case& c : cases) {
    const std::string path = dir_ + "/def.lyt";
    // The same def.lyt is rewritten for each case, so no case sees another case's text.
    write_bytes(path, c.text);
    EXPECT_EQ(CheckDefinitionFiles({path}), c.code) << c.name;
  }
}

// Files are checked in list order and the first failure answers. none.lyt's kDefinitionNotOpened
// comes before bad.lyt is reached, and a listed duplicate is checked again without complaint.
TEST_F(DefinitionFiles, FirstFailingFileGivesItsCode) {
  write_bytes(dir_ + "/good.lyt", "<SHEET SRC=\"good.skl\">\r\n");
  write_bytes(dir_ + "/good.skl", "d");
  write_bytes(dir_ + "/bad.lyt", "<SHEET SRC=\"gone.skl\">\r\n");
  EXPECT_EQ(CheckDefinitionFiles({dir_ + "/good.lyt", dir_ + "/good.lyt"}), 0u);
  EXPECT_EQ(CheckDefinitionFiles({dir_ + "/good.lyt", dir_ + "/none.lyt", dir_ + "/bad.lyt"}),
            kDefinitionNotOpened);
  EXPECT_EQ(CheckDefinitionFiles({dir_ + "/bad.lyt", dir_ + "/none.lyt"}), kDictionaryNotOpened);
}

TEST_F(DefinitionFiles, SheetLineBeyondALongLineIsFoundInItsPiece) {
  // A line of 300 characters is read as chunks of 255: the rest of it is a
  // chunk of its own, and does not begin with "<SHEET ".
  write_bytes(dir_ + "/x.skl", "d");
  // The 255 'a's fill the first chunk exactly, so the next chunk begins with the gone.skl SHEET
  // line and is taken as the first one, which gives kDictionaryNotOpened.
  std::string text = std::string(255, 'a') + "<SHEET SRC=\"gone.skl\">\r\n<SHEET SRC=\"x.skl\">\r\n";
  write_bytes(dir_ + "/long.lyt", text);
  EXPECT_EQ(CheckDefinitionFiles({dir_ + "/long.lyt"}), kDictionaryNotOpened);
  // Here the first line is 200 + 24 = 224 bytes, a single chunk that does not begin with "<SHEET
  // ". It is passed over, and the x.skl line decides.
  text = std::string(200, 'a') + "<SHEET SRC=\"gone.skl\">\r\n<SHEET SRC=\"x.skl\">\r\n";
  write_bytes(dir_ + "/long.lyt", text);
  EXPECT_EQ(CheckDefinitionFiles({dir_ + "/long.lyt"}), 0u);
}

// A name is the prefix, four digits from 0000 and the extension, and the first number with no file
// takes it. So a deleted 0000 is reused, and each extension counts on its own.
TEST_F(DefinitionFiles, TemporaryNamesTakeTheFirstFreeNumber) {
  std::string path;
  ASSERT_EQ(MakeUniqueTempFile(dir_, "opal", ".lyt", path), 0u);
  EXPECT_EQ(path, dir_ + "/opal0000.lyt");
  // A trailing '/' on the folder gives the same names as no trailing '/'.
  ASSERT_EQ(MakeUniqueTempFile(dir_ + "/", "opal", ".lyt", path), 0u);
  EXPECT_EQ(path, dir_ + "/opal0001.lyt");
  (void)plat::delete_file(dir_ + "/opal0000.lyt");
  ASSERT_EQ(MakeUniqueTempFile(dir_, "opal", ".lyt", path), 0u);
  EXPECT_EQ(path, dir_ + "/opal0000.lyt");
  ASSERT_EQ(MakeUniqueTempFile(dir_, "opal", ".skl", path), 0u);
  EXPECT_EQ(path, dir_ + "/opal0000.skl");
  struct stat st {};
  // The file is created at once, empty and with mode 0600, readable and writable only by its
  // owner.
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);

  // Without a folder: the state folder, which stands for the temporary one.
  ASSERT_EQ(MakeUniqueTempFile("OpalCR", ".NOT", path), 0u);
  EXPECT_EQ(path, sandbox_.state_dir() + "/OpalCR0000.NOT");
  // A name that would pass 260 bytes cannot be made; a folder that is not
  // there fails at once with its own error.
  EXPECT_EQ(MakeUniqueTempFile(dir_ + "/" + std::string(250, 'd'), "opal", ".lyt", path), 80u);
  EXPECT_NE(MakeUniqueTempFile(dir_ + "/none", "opal", ".lyt", path), 0u);
  // A missing folder fails with a code other than 0 and other than 80, unlike the too-long name.
  EXPECT_NE(MakeUniqueTempFile(dir_ + "/none", "opal", ".lyt", path), 80u);
}

// A dangling link at opal0000.lyt counts as taken, and making the next name must not create the
// link's target.
TEST_F(DefinitionFiles, TemporaryNameNeverFollowsALink) {
  ASSERT_EQ(::symlink((dir_ + "/target").c_str(), (dir_ + "/opal0000.lyt").c_str()), 0);
  std::string path;
  ASSERT_EQ(MakeUniqueTempFile(dir_, "opal", ".lyt", path), 0u);
  EXPECT_EQ(path, dir_ + "/opal0001.lyt");
  EXPECT_FALSE(plat::file_exists(dir_ + "/target"));
}

// definition() writes a definition that names the given image and positioning dictionary, and
// returns its bytes for PackedBuilder. split_dir_ is a folder of its own, so the split's files are
// the only ones in it.
class PackedFiles : public DefinitionFiles {
 protected:
  std::string definition(const char* image, const char* sheet) {
    const std::string path = dir_ + "/made.lyt";
    EXPECT_TRUE(write_definition(path, image, sheet));
    return read_bytes(path);
  }
  std::string split_dir_ = sandbox_.make_dir("split");
};

// The split writes each record's definition as a .lyt and its dictionary as a .skl, numbered from
// 0000. The definitions are rewritten so that their dictionary source names the split .skl.
TEST_F(PackedFiles, TwoDefinitionsSplitIntoFilesThatNameTheirDictionaries) {
  PackedBuilder packed("leading block");
  packed.Add(definition("one.tif", "one.skl"), "dictionary one");
  packed.Add(definition("two.tif", "two.skl"), "dictionary two");
  write_bytes(dir_ + "/set.kpf", packed.bytes());

  PackedFile file;
  ASSERT_EQ(file.OpenPackedFile(dir_ + "/set.kpf"), 0u);
  std::vector<std::string> defs, dicts;
  ASSERT_EQ(file.SplitPackedFile(split_dir_, defs, dicts), 0u);
  file.ClosePackedFile();
  ASSERT_EQ(defs, (std::vector<std::string>{split_dir_ + "/opal0000.lyt", split_dir_ + "/opal0001.lyt"}));
  ASSERT_EQ(dicts, (std::vector<std::string>{split_dir_ + "/opal0000.skl", split_dir_ + "/opal0001.skl"}));
  EXPECT_EQ(read_bytes(dicts[0]), "dictionary one");
  EXPECT_EQ(read_bytes(dicts[1]), "dictionary two");
  const char* images[] = {"one.tif", "two.tif"};
  for (size_t i = 0; i < 2; ++i) {
    CTBFMT_HEAD head;
    EXPECT_LT(static_cast<uint32_t>(head.head_Make_Class(defs[i].c_str(), nullptr)), 0xC0000000u);
    ASSERT_NE(head.head_Get_ftrcp(), nullptr);
    ASSERT_NE(head.head_Get_modelcp(), nullptr);
    // The stored source is the bare file name of the dictionary. CheckDefinitionFiles resolves it
    // in the definition's own folder, as the last check shows.
    EXPECT_STREQ(static_cast<const char*>(head.head_Get_ftrcp()->ftr_Get_constsrc()), PathFileName(dicts[i]).c_str());
    EXPECT_STREQ(static_cast<const char*>(head.head_Get_modelcp()->model_Get_constsrc()), images[i]);
  }
  // The split definitions pass the checks the control makes.
  EXPECT_EQ(CheckDefinitionFiles(defs), 0u);
}

// opal0000.lyt is taken, so definitions start at 0001 and leave that file alone, while
// dictionaries still start at 0000.
TEST_F(PackedFiles, EachExtensionTakesItsOwnFirstFreeNumber) {
  write_bytes(split_dir_ + "/opal0000.lyt", "someone else's");
  PackedBuilder packed("");
  packed.Add(definition("a.tif", "a.skl"), "A");
  packed.Add(definition("b.tif", "b.skl"), "B");
  write_bytes(dir_ + "/set.kpf", packed.bytes());
  PackedFile file;
  ASSERT_EQ(file.OpenPackedFile(dir_ + "/set.kpf"), 0u);
  std::vector<std::string> defs, dicts;
  ASSERT_EQ(file.SplitPackedFile(split_dir_, defs, dicts), 0u);
  EXPECT_EQ(defs, (std::vector<std::string>{split_dir_ + "/opal0001.lyt", split_dir_ + "/opal0002.lyt"}));
  EXPECT_EQ(dicts, (std::vector<std::string>{split_dir_ + "/opal0000.skl", split_dir_ + "/opal0001.skl"}));
  EXPECT_EQ(read_bytes(split_dir_ + "/opal0000.lyt"), "someone else's");
}

TEST_F(PackedFiles, MalformedFilesAreRefusedBeforeTrust) {
  const std::string def = definition("a.tif", "a.skl");
  PackedBuilder whole("");
  whole.Add(def, "A");
  whole.Add(def, "B");
  const std::string good = whole.bytes();
  // The second dictionary's length word claims more than is left.
  std::string short_dict = good.substr(0, good.size() - 1);
  // Only the count of this 100-byte file is set, to a value far beyond what the remaining bytes
  // could hold.
  std::string huge_count(100, '\0');
  huge_count[4] = '\xff';
  huge_count[5] = '\xff';
  huge_count[6] = '\xff';
  huge_count[7] = '\x7f';
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t open;
    uint32_t count;  // checked when the open succeeds
    size_t written;  // files written by the split before it stopped
  };
  // Files too short for a leading block and a count fail to open with 13. A zero or negative count
  // opens and splits nothing. A count beyond the file fails Count and the split with 13. The cut
  // file writes three files before the split stops.
  const Case cases[] = {
      {"three bytes", std::string("\0\0\0", 3), 13, 0, 0},
      {"empty", std::string(), 13, 0, 0},
      {"leading block past the end", std::string("\x10\0\0\0\0\0\0\0", 8), 13, 0, 0},
      {"count missing", std::string("\0\0\0\0\x01\0", 6), 13, 0, 0},
      {"no records", std::string("\0\0\0\0\0\0\0\0", 8), 0, 0, 0},
      {"negative count", std::string("\0\0\0\0\xff\xff\xff\xff", 8), 0, 0, 0},
      {"count beyond the file", huge_count, 0, 13, 0},
      {"second dictionary past the end", short_dict, 0, 0, 3},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh folder named by its index, so numbering restarts at 0000 and a file
    // left by one case cannot count against another.
    const std::string dir = sandbox_.make_dir(std::string("m") + std::to_string(&c - cases));
    write_bytes(dir + "/bad.kpf", c.bytes);
    PackedFile file;
    EXPECT_EQ(file.OpenPackedFile(dir + "/bad.kpf"), c.open) << c.name;
    if (c.open != 0) continue;
    uint32_t n = 0;
    EXPECT_EQ(file.Count(n), c.count) << c.name;
    std::vector<std::string> defs, dicts;
    const uint32_t split = file.SplitPackedFile(dir, defs, dicts);
    // The split answers 13 when the count is bad or when the records ran out after files were
    // written, and 0 when there was nothing to split.
    EXPECT_EQ(split, c.count != 0 || c.written != 0 ? 13u : 0u) << c.name;
    EXPECT_EQ(defs.size() + dicts.size(), c.written) << c.name;
    for (const std::string& p : defs) EXPECT_TRUE(plat::file_exists(p)) << c.name;
    for (const std::string& p : dicts) EXPECT_TRUE(plat::file_exists(p)) << c.name;
    // DeleteTemporaryDefinitions removes the listed files and empties both lists. opal0000.lyt
    // being gone shows that a partial split left nothing behind.
    DeleteTemporaryDefinitions(defs, dicts);
    EXPECT_TRUE(defs.empty() && dicts.empty());
    const std::string left = dir + "/opal0000.lyt";
    EXPECT_FALSE(plat::file_exists(left)) << c.name;
  }
}

TEST(SplitErrors, MapToTheControlsCodes) {
  // Several split errors can share one code: 5 and 2 both map to 769.
  const std::pair<uint32_t, uint32_t> cases[] = {{13, 782}, {80, 322}, {112, 61}, {8, 7}, {5, 769}, {2, 769}};
  for (const auto& [error, code] : cases) EXPECT_EQ(SplitErrorCode(error), code) << error;
}

}  // namespace
}  // namespace readpanel
