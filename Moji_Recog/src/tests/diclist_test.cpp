// Recognition context and dictionary installation: install, open, index,
// close, uninstall; refused lists and damaged members; sharing between
// processes; the restricted recogniser's dictionaries.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/tests/dicset.h"
#include "platform/errors.h"
#include "platform/registry.h"

namespace {

// Armed in a forked installer: the rename that counts it down to 0 kills the
// process before the rename happens.
int g_kill_at_rename = 0;
// Armed by a test: a rename onto a file of this name is refused (5), as a
// file that cannot be replaced in its folder refuses it.
const char* g_refuse_rename_onto = nullptr;

}  // namespace

// The kill test's fixed points. Every file an install puts in place (a
// member, a further file, the registry store) lands with a rename, which
// the platform's replacing writer reaches through the dynamic linker; the
// program's own definition comes first. Unarmed it renames as the C
// library's does.
extern "C" int rename(const char* from, const char* to) noexcept {
  if (g_kill_at_rename > 0 && --g_kill_at_rename == 0) raise(SIGKILL);
  if (g_refuse_rename_onto != nullptr) {
    const char* slash = std::strrchr(to, '/');
    if (std::strcmp(slash == nullptr ? to : slash + 1, g_refuse_rename_onto) == 0) {
      errno = EACCES;
      return -1;
    }
  }
  return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace {

using gctest::Context;
using gctest::make_context;

int slot_of(const char* member) { return glyphcore::dic_find_member(member)->slot; }

// The file the thread's last failed opening named, or "" for none.
std::string failed_dictionary() {
  char path[1024];
  return Vesk_MojiRecog_GetFailedDictionary(path, sizeof path) ? path : "";
}

TEST(DicList, InstalledSetOpensAndIndexesItsClassTables) {
  testkit::Sandbox sb;
  const gctest::SampleSet set = gctest::write_set(sb, "one");
  ASSERT_EQ(gctest::install(set), 0u);

  // The registry describes the set and its members.
  const std::string key = gctest::set_key("Sample");
  EXPECT_EQ(plat::reg_get_string(HKEY_LOCAL_MACHINE, key.c_str(), "Install Path", ""), set.inst);
  EXPECT_EQ(plat::reg_get_dword(HKEY_LOCAL_MACHINE, key.c_str(), "Open Flag", 9), 1u);
  const std::string a4 = key + "\\Member\\LEXDICA4.dic";
  EXPECT_EQ(plat::reg_get_string(HKEY_LOCAL_MACHINE, a4.c_str(), "File Name", ""), "LEXDICA4.dic");
  EXPECT_EQ(plat::reg_get_string(HKEY_LOCAL_MACHINE, a4.c_str(), "Comments", "?"),
            "handwritten ANK class table");
  const std::string n2 = key + "\\Member\\LEXDICN2.dic";
  EXPECT_EQ(plat::reg_get_string(HKEY_LOCAL_MACHINE, n2.c_str(), "Comments", "?"), "");
  EXPECT_EQ(gctest::slurp(set.inst + "/LEXDICA4.dic"), gctest::slurp(set.src + "/LEXDICA4.dic"));

  Context dic = make_context();
  ASSERT_NE(dic, nullptr);
  EXPECT_EQ(Vesk_MojiRecog_Get_Size_of_DIC_LIST(), sizeof(DIC_LIST));
  ASSERT_EQ(Vesk_MojiRecog_Open(dic.get()), 0u);
  EXPECT_EQ(dic->flags & 1, 1u);

  // The A4 'E' index maps the one-byte code of '1' to its row.
  ASSERT_NE(dic->a4_index, nullptr);
  const CMP_CODETBL* one = Lookup_Convert_Codetbl(dic->a4_index, 0xF1);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->ank, '1');
  EXPECT_EQ(one->sjis, 0x8250);  // full-width one
  EXPECT_EQ(dic->a4_index[0xF1], one);
  EXPECT_EQ(dic->a4_count, 46u);
  EXPECT_NE(dic->a4_work, nullptr);
  EXPECT_EQ(dic->t2_count, 46u);
  EXPECT_EQ(dic->k2_count, 5u);
  ASSERT_NE(dic->k2_index, nullptr);
  EXPECT_NE(dic->k2_index[0xBBB3], nullptr);  // mountain, JIS 0x3B33
  ASSERT_NE(dic->n2_index, nullptr);
  EXPECT_NE(dic->n2_index[0x8E52], nullptr);  // mountain, Shift-JIS
  EXPECT_EQ(dic->ab_index, nullptr);

  // Slots hold the payload; the map keeps the view and the real size.
  const int s = slot_of("LEXDICA4.dic");
  EXPECT_EQ(dic->a4, dic->map[s].view + 32);
  EXPECT_EQ(dic->map[s].size, gctest::slurp(set.inst + "/LEXDICA4.dic").size());
  for (const uint8_t* d : dic->dynamic) EXPECT_EQ(d, nullptr);  // no restricted recogniser here

  // A second context of the same process reuses the mappings and still
  // knows every size.
  Context second = make_context();
  ASSERT_EQ(Vesk_MojiRecog_Open(second.get()), 0u);
  EXPECT_EQ(second->a4, dic->a4);
  EXPECT_EQ(second->map[s].size, dic->map[s].size);

  EXPECT_EQ(Vesk_MojiRecog_Open(dic.get()), 0xE0002846u);  // refused, still open
  EXPECT_EQ(dic->flags & 1, 1u);
  EXPECT_EQ(Vesk_MojiRecog_Close(dic.get()), 0u);
  EXPECT_EQ(dic->flags, 0u);
  EXPECT_EQ(dic->a4, nullptr);
  EXPECT_EQ(dic->a4_index, nullptr);
  EXPECT_EQ(Vesk_MojiRecog_Close(dic.get()), 0u);  // closing a closed context
  EXPECT_NE(second->a4[0], 0xFF);                   // still mapped for the other context
}

TEST(DicList, TheLaterInstalledSetWinsAMember) {
  testkit::Sandbox sb;
  gctest::SetOptions first;
  first.key = "Zeta";  // enumerated after the later set
  first.title = "first";
  gctest::SetOptions later;
  later.key = "Alpha";
  later.title = "later";
  later.kanji = {0x3B33, 0x4544};
  const gctest::SampleSet a = gctest::write_set(sb, "a", first);
  const gctest::SampleSet b = gctest::write_set(sb, "b", later);
  ASSERT_TRUE(std::filesystem::remove(b.src + "/LEXDICA4.dic"));  // only the first set has it
  ASSERT_EQ(gctest::install(a), 0u);
  ASSERT_EQ(gctest::install(b), 0u);

  const std::string k2_of_first = gctest::set_key("Zeta") + "\\Member\\LEXDICK2.dic";
  EXPECT_EQ(plat::reg_get_dword(HKEY_LOCAL_MACHINE, k2_of_first.c_str(), "Open Flag", 9), 0u);

  Context dic = make_context();
  ASSERT_EQ(Vesk_MojiRecog_Open(dic.get()), 0u);
  EXPECT_EQ(dic->k2_count, 2u);
  EXPECT_EQ(dic->map[slot_of("LEXDICA4.dic")].size, gctest::slurp(a.inst + "/LEXDICA4.dic").size());
  const std::vector<uint8_t> b_k2 = gctest::slurp(b.inst + "/LEXDICK2.dic");
  const int s = slot_of("LEXDICK2.dic");
  ASSERT_EQ(dic->map[s].size, b_k2.size());
  EXPECT_EQ(std::memcmp(dic->map[s].view, b_k2.data(), b_k2.size()), 0);

  // With a title only that set is opened.
  Context only = make_context();
  ASSERT_EQ(Vesk_MojiRecog_Open_Dictionaries("first", only.get()), 0u);
  EXPECT_EQ(only->k2, nullptr);  // switched off in the first set
  EXPECT_NE(only->a4, nullptr);
  EXPECT_EQ(Vesk_MojiRecog_Close(only.get()), 0u);
}

TEST(DicList, UninstallRemovesExactlyWhatInstallCopied) {
  testkit::Sandbox sb;
  gctest::SetOptions other;
  other.key = "Other";
  const gctest::SampleSet a = gctest::write_set(sb, "a");
  const gctest::SampleSet b = gctest::write_set(sb, "b", other);
  ASSERT_EQ(plat::make_dirs(a.inst), 0u);
  gctest::spit(a.inst + "/keep.txt", std::string("not ours"));
  gctest::spit(a.src + "/extra.bin", std::string("further file"));
  const char* further[] = {"extra.bin", "absent.bin", nullptr};
  ASSERT_EQ(Vesk_MojiRecog_Install(a.src.c_str(), a.inst.c_str(), further, 'C', 0), 0u);
  ASSERT_EQ(gctest::install(b), 0u);
  EXPECT_TRUE(plat::file_exists(a.inst + "/extra.bin"));
  ASSERT_EQ(Vesk_MojiRecog_Open_Parameters(), 0u);

  EXPECT_EQ(Vesk_MojiRecog_UnInstall(further, 'D'), 0u);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(a.inst)) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"keep.txt"});
  EXPECT_TRUE(std::filesystem::is_empty(b.inst));
  EXPECT_EQ(plat::reg_key_exists(HKEY_LOCAL_MACHINE, gctest::config_key().c_str()), 2u);
  EXPECT_EQ(plat::reg_key_exists(HKEY_CURRENT_USER,
                                 "SOFTWARE\\Korvant\\Quorrel\\MojiRecog\\V3.2\\Settings"),
            2u);
  // The sources are untouched.
  EXPECT_TRUE(plat::file_exists(a.src + "/LEXDICA4.dic"));
}

TEST(DicList, UninstallWithoutDeleteKeepsFilesAndOneTitleAlone) {
  testkit::Sandbox sb;
  gctest::SetOptions other;
  other.key = "Other";
  other.title = "other";
  const gctest::SampleSet a = gctest::write_set(sb, "a");
  const gctest::SampleSet b = gctest::write_set(sb, "b", other);
  ASSERT_EQ(gctest::install(a), 0u);
  ASSERT_EQ(gctest::install(b), 0u);
  EXPECT_EQ(Vesk_MojiRecog_UnInstall_Dictionaries("other", 'D', nullptr), 0u);
  EXPECT_EQ(plat::reg_key_exists(HKEY_LOCAL_MACHINE, gctest::set_key("Other").c_str()), 2u);
  EXPECT_EQ(plat::reg_key_exists(HKEY_LOCAL_MACHINE, gctest::set_key("Sample").c_str()), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(b.inst));
  EXPECT_EQ(Vesk_MojiRecog_UnInstall_Dictionaries(nullptr, 'X', nullptr), 0u);
  EXPECT_EQ(plat::reg_key_exists(HKEY_LOCAL_MACHINE, gctest::config_key().c_str()), 2u);
  EXPECT_TRUE(plat::file_exists(a.inst + "/LEXDICA4.dic"));
}

// Install lists that must be refused before anything is written.
TEST(DicList, RefusedInstallListsWriteNothing) {
  struct Case {
    const char* what;
    std::string list;
    uint32_t code;
    std::string named = "";  // the file the failure names, below the case's folder
  };
  const std::string head = "\"Key\" \"Bad\"\r\n\"Title\" \"t\"\r\n\"Open Flag\" \"1\"\r\n";
  const std::vector<Case> cases = {
      {"backslash path", head + "\"Member\" \"..\\x\"\r\n", 0xE0002845},
      {"slash path", head + "\"Member\" \"../x\"\r\n", 0xE0002845},
      {"member then path", head + "\"Member\" \"LEXDICA4.dic/../../x\"\r\n", 0xE0002845},
      {"other case", head + "\"Member\" \"lexdica4.dic\"\r\n", 0xE0002845},
      {"restricted slot", head + "\"Member\" \"DYNAMIC0\"\r\n", 0xE0002845},
      {"empty name", head + "\"Member\" \"\"\r\n", 0xE0002845},
      {"unclosed value", head + "\"Member\" \"LEXDICA4.dic\r\n", 0xE0002845},
      {"key with a path", "\"Key\" \"A\\B\"\n\"Title\" \"t\"\n\"Open Flag\" \"1\"\n", 0xE0002845},
      {"key on a last line without LF", "\"Title\" \"t\"\n\"Open Flag\" \"1\"\n\"Key\" \"K\"", 0xE0002845},
      {"flag not a number", "\"Key\" \"K\"\n\"Title\" \"t\"\n\"Open Flag\" \"one\"\n", 0xE0002845},
      {"no title", "\"Key\" \"K\"\n\"Open Flag\" \"1\"\n", 0xE0002845},
      {"zero-byte member", head + "\"Member\" \"LEXDICA3.dic\"\r\n", 0xE0002845, "/src/LEXDICA3.dic"},
  };
  for (const Case& c : cases) {
    testkit::Sandbox sb;
    const std::string root = sb.make_dir("w");
    const std::string src = root + "/src";
    const std::string inst = root + "/inst";
    ASSERT_EQ(plat::make_dirs(src), 0u);
    gctest::spit(src + "/LEXDICP1.ipl", c.list);
    gctest::spit(root + "/x", std::string("outside"));           // what ..\x names
    gctest::spit(src + "/LEXDICA3.dic", std::vector<uint8_t>{});  // a zero-byte member
    EXPECT_EQ(Vesk_MojiRecog_Install(src.c_str(), inst.c_str(), nullptr, 'C', 0), c.code) << c.what;
    EXPECT_EQ(failed_dictionary(), c.named.empty() ? "" : root + c.named) << c.what;
    EXPECT_FALSE(std::filesystem::exists(inst)) << c.what;
    EXPECT_EQ(gctest::slurp(root + "/x").size(), 7u) << c.what;
    std::vector<std::string> sets;
    (void)plat::reg_list_keys(HKEY_LOCAL_MACHINE, gctest::config_key().c_str(), sets);  // none: 2
    EXPECT_TRUE(sets.empty()) << c.what;
  }
}

TEST(DicList, AMissingMemberFileIsPassedOverAndEmptyFolderRefused) {
  testkit::Sandbox sb;
  const gctest::SampleSet set = gctest::write_set(sb, "one");
  ASSERT_TRUE(std::filesystem::remove(set.src + "/LEXDICA5.dic"));
  EXPECT_EQ(Vesk_MojiRecog_Install(set.src.c_str(), "", nullptr, 'C', 0), 0xE0002840u);
  ASSERT_EQ(gctest::install(set), 0u);
  EXPECT_EQ(plat::reg_key_exists(HKEY_LOCAL_MACHINE,
                                 (gctest::set_key("Sample") + "\\Member\\LEXDICA5.dic").c_str()),
            2u);
  Context dic = make_context();
  ASSERT_EQ(Vesk_MojiRecog_Open(dic.get()), 0u);
  EXPECT_EQ(dic->a5, nullptr);
}

// Damage to an installed member: each gives its code at open, never a crash,
// and the context is left closed and released.
TEST(DicList, DamagedMembersGiveTheirCodes) {
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>&);
    uint32_t code;
  };
  const std::vector<Case> cases = {
      {"zero-filled", [](std::vector<uint8_t>& b) { std::fill(b.begin(), b.end(), 0); },
       0xE0002845},
      {"emptied", [](std::vector<uint8_t>& b) { b.clear(); }, 13},
      {"cut to its header", [](std::vector<uint8_t>& b) { b.resize(32); }, 0xE0002841},
      {"cut inside the header", [](std::vector<uint8_t>& b) { b.resize(20); }, 0xE0002841},
      {"last row cut", [](std::vector<uint8_t>& b) { b.resize(b.size() - 10); }, 0xE0002841},
      {"payload bit flipped", [](std::vector<uint8_t>& b) { b[100] ^= 0x04; }, 0xE0002845},
      {"magic bit flipped", [](std::vector<uint8_t>& b) { b[1] ^= 0x01; }, 0xE0002845},
      {"name of another member", [](std::vector<uint8_t>& b) { b[11] = '5'; }, 0xE0002845},
      {"version", [](std::vector<uint8_t>& b) { b[16] = 2; }, 0xE0002845},
      {"bytes added", [](std::vector<uint8_t>& b) { b.push_back(0); }, 0xE0002845},
      {"terminator removed",
       [](std::vector<uint8_t>& b) {
         // A table without its end row, with a matching header: the reader
         // would walk past the file.
         b.resize(b.size() - 64);
         const uint32_t n = static_cast<uint32_t>(b.size() - 32);
         const uint32_t crc = glyphcore::dic_crc32(b.data() + 32, n);
         for (int i = 0; i < 4; ++i) {
           b[20 + i] = static_cast<uint8_t>(n >> (8 * i));
           b[24 + i] = static_cast<uint8_t>(crc >> (8 * i));
         }
       },
       0xE0002845},
  };
  for (const Case& c : cases) {
    testkit::Sandbox sb;
    const gctest::SampleSet set = gctest::write_set(sb, "one");
    ASSERT_EQ(gctest::install(set), 0u);
    std::vector<uint8_t> bytes = gctest::slurp(set.inst + "/LEXDICA4.dic");
    c.damage(bytes);
    gctest::spit(set.inst + "/LEXDICA4.dic", bytes);
    Context dic = make_context();
    EXPECT_EQ(Vesk_MojiRecog_Open(dic.get()), c.code) << c.what;
    EXPECT_EQ(failed_dictionary(), set.inst + "/LEXDICA4.dic") << c.what;
    EXPECT_EQ(dic->flags, 0u) << c.what;
    EXPECT_EQ(dic->a4, nullptr) << c.what;
    EXPECT_EQ(dic->b1, nullptr) << c.what;  // opened before A4, released again
    EXPECT_EQ(dic->a4_index, nullptr) << c.what;
  }
}

// Members of two installs that do not fit together (a class table of five
// kanji over the dictionary of a set of two) fail the opening, which names
// the class table; a good opening names nothing.
TEST(DicList, MembersThatDoNotFitTogetherNameTheClassTable) {
  testkit::Sandbox sb;
  const gctest::SampleSet set = gctest::write_set(sb, "five");
  gctest::SetOptions two;
  two.kanji = {0x3B33, 0x4544};
  const gctest::SampleSet other = gctest::write_set(sb, "two", two);
  ASSERT_EQ(gctest::install(set), 0u);
  Context dic = make_context();
  ASSERT_EQ(Vesk_MojiRecog_Open(dic.get()), 0u);
  EXPECT_EQ(failed_dictionary(), "");
  EXPECT_EQ(Vesk_MojiRecog_Close(dic.get()), 0u);
  gctest::spit(set.inst + "/LEXDICK1.dic", gctest::slurp(other.src + "/LEXDICK1.dic"));
  EXPECT_EQ(Vesk_MojiRecog_Open(dic.get()), 0xE0002845u);
  EXPECT_EQ(failed_dictionary(), set.inst + "/LEXDICK2.dic");
  char tight[8];
  EXPECT_EQ(Vesk_MojiRecog_GetFailedDictionary(tight, sizeof tight), 0);
}

// An install over an installed set, killed at each point where it puts a
// file in place (each rename of the process: members, the further file and
// the registry store), leaves every file as the old set or the new one has
// it, never missing, cut short or zero-filled. The next install sweeps the
// killed one's temporaries, and the set opens.
TEST(DicList, AnInstallKilledAtEachRenameLeavesEveryFileOldOrNew) {
  testkit::Sandbox sb;
  gctest::SetOptions two;
  two.kanji = {0x3B33, 0x4544};
  const gctest::SampleSet sets[2] = {gctest::write_set(sb, "old"),
                                     gctest::write_set(sb, "new", two)};
  // The kanji members alone (the others' files are passed over), which
  // differ between the sets, keep the rounds few.
  for (const gctest::SampleSet& set : sets)
    for (const char* m : {"LEXDICB1.dic", "LEXDICA3.dic", "LEXDICA4.dic", "LEXDICA5.dic",
                          "LEXDICT1.dic", "LEXDICT2.dic", "LEXDICN2.dic"})
      ASSERT_TRUE(std::filesystem::remove(set.src + "/" + m)) << m;
  gctest::spit(sets[0].src + "/extra.bin", std::string(3000, 'o'));
  gctest::spit(sets[1].src + "/extra.bin", std::string(2000, 'n'));
  const std::string inst = sb.root() + "/inst";
  const char* further[] = {"extra.bin", nullptr};
  auto install = [&](int which) {
    return Vesk_MojiRecog_Install(sets[which].src.c_str(), inst.c_str(), further, 'C', 0);
  };
  auto temporaries = [](const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (e.path().filename().string().starts_with(".quorrel-tmp."))
        found.push_back(e.path().filename());
    return found;
  };
  ASSERT_EQ(install(0), 0u);
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(inst))
    files.push_back(e.path().filename());
  ASSERT_EQ(files.size(), 4u);

  // Each round installs the other set over the one in place, so every round
  // starts from a whole set.
  int installed = 0;
  int kills = 0;
  int left_behind = 0;  // kills that left a temporary to sweep
  for (int n = 1;; ++n) {
    ASSERT_LT(n, 400) << "the install never came to its end";
    const int next = 1 - installed;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      g_kill_at_rename = n;
      _exit(install(next) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFEXITED(status)) {
      // Past the install's last rename: it ran to its end.
      ASSERT_EQ(WEXITSTATUS(status), 0);
      installed = next;
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ++kills;
    if (!temporaries(inst).empty()) ++left_behind;
    for (const std::string& f : files) {
      const std::vector<uint8_t> now = gctest::slurp(inst + "/" + f);
      EXPECT_TRUE(now == gctest::slurp(sets[installed].src + "/" + f) ||
                  now == gctest::slurp(sets[next].src + "/" + f))
          << f << " after a kill at rename " << n << " is neither old nor new (" << now.size()
          << " bytes)";
    }
    ASSERT_EQ(install(next), 0u) << n;
    installed = next;
    EXPECT_EQ(temporaries(inst), std::vector<std::string>{}) << "after a kill at rename " << n;
    EXPECT_EQ(temporaries(sb.registry_dir()), std::vector<std::string>{})
        << "after a kill at rename " << n;
  }
  EXPECT_GT(kills, static_cast<int>(files.size()));
  // Every rename comes after the copies are made: a kill leaves the copies
  // not yet in place, or the old files kept aside until the settings are
  // written, for the next install to sweep.
  EXPECT_EQ(left_behind, kills);
  for (const std::string& f : files)
    EXPECT_EQ(gctest::slurp(inst + "/" + f), gctest::slurp(sets[installed].src + "/" + f)) << f;
  Context dic = make_context();
  EXPECT_EQ(Vesk_MojiRecog_Open(dic.get()), 0u);
}

// A set whose files are all read-only, as a set copied from a read-only
// medium is, installs again over its own copies, root or not, and another
// such set installs over them: every member and the further file are then
// the set's, and the set opens.
TEST(DicList, ReadOnlySetsInstallAgainOverTheirCopies) {
  namespace fs = std::filesystem;
  testkit::Sandbox sb;
  gctest::SetOptions two;
  two.kanji = {0x3B33, 0x4544};
  const gctest::SampleSet sets[2] = {gctest::write_set(sb, "one"), gctest::write_set(sb, "two", two)};
  for (const gctest::SampleSet& set : sets) {
    gctest::spit(set.src + "/extra.bin", set.src);  // differs between the sets
    for (const auto& e : fs::directory_iterator(set.src))
      fs::permissions(e.path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  const std::string inst = sb.root() + "/inst";
  const char* further[] = {"extra.bin", nullptr};
  for (const int which : {0, 0, 1}) {
    ASSERT_EQ(Vesk_MojiRecog_Install(sets[which].src.c_str(), inst.c_str(), further, 'C', 0), 0u)
        << sets[which].src;
    EXPECT_EQ(failed_dictionary(), "");
    int copied = 0;
    for (const auto& e : fs::directory_iterator(sets[which].src)) {
      const std::string name = e.path().filename();
      if (name == "LEXDICP1.ipl") continue;
      EXPECT_EQ(gctest::slurp(inst + "/" + name), gctest::slurp(e.path())) << name;
      ++copied;
    }
    EXPECT_EQ(copied, 11);  // ten members and the further file
    Context dic = make_context();
    EXPECT_EQ(Vesk_MojiRecog_Open(dic.get()), 0u) << sets[which].src;
  }
}

// An install that fails on a file of the set names that file, the set's own
// or its copy, where an opening names the member it failed on; the status
// stays the one of the failure. An install that succeeds names none.
TEST(DicList, AnInstallThatFailsNamesTheFileItFailedOn) {
  struct Case {
    const char* what;
    const char* folder;  // made where the file is, under the set's root
  };
  const std::vector<Case> cases = {
      {"a member's copy cannot replace a folder", "inst/LEXDICK2.dic"},
      {"the further file's copy cannot replace a folder", "inst/extra.bin"},
      {"the set's further file is a folder", "src/extra.bin"},
  };
  for (const Case& c : cases) {
    testkit::Sandbox sb;
    const gctest::SampleSet set = gctest::write_set(sb, "one");
    const std::string root = sb.root() + "/one/";
    gctest::spit(set.src + "/extra.bin", std::string("further"));
    std::filesystem::remove(root + c.folder);
    ASSERT_EQ(plat::make_dirs(root + c.folder), 0u) << c.what;
    const char* further[] = {"extra.bin", nullptr};
    EXPECT_EQ(Vesk_MojiRecog_Install(set.src.c_str(), set.inst.c_str(), further, 'C', 0), 5u) << c.what;
    EXPECT_EQ(failed_dictionary(), root + c.folder) << c.what;
    ASSERT_TRUE(std::filesystem::remove(root + c.folder)) << c.what;
    gctest::spit(set.src + "/extra.bin", std::string("further"));
    EXPECT_EQ(Vesk_MojiRecog_Install(set.src.c_str(), set.inst.c_str(), further, 'C', 0), 0u) << c.what;
    EXPECT_EQ(failed_dictionary(), "") << c.what;
  }
}

// Every file and folder below `folder`, by its path below it, with its
// bytes (a folder, its name ending in '/', with none).
using FolderState = std::map<std::string, std::vector<uint8_t>>;
FolderState folder_state(const std::string& folder) {
  FolderState state;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = std::filesystem::relative(e.path(), folder).string();
    if (e.is_directory()) {
      state[name + "/"] = {};
    } else {
      state[name] = gctest::slurp(e.path());
    }
  }
  return state;
}
// The paths whose entries differ between two states.
std::vector<std::string> changed(const FolderState& before, const FolderState& after) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : before)
    if (!after.contains(name) || after.at(name) != bytes) names.push_back(name);
  for (const auto& [name, bytes] : after)
    if (!before.contains(name)) names.push_back(name);
  return names;
}

// An install that fails on a member's copy, after others were copied, on a
// member's taking its place after others took theirs, or on writing the
// settings after every file took its place, changes nothing recognition
// reads: the settings (the set's folder, title and members) and every
// installed file stay as they were, with no copy, old file or temporary
// left beside them, whether the install was to bring the set into a folder
// of its own or to replace it where the settings name it. A failure on a
// file still names the member.
TEST(DicList, AFailedInstallLeavesTheSettingsAndTheInstalledFilesAsTheyWere) {
  enum class Block { Folder, ReadOnly, Rename, Settings };
  struct Case {
    const char* what;
    const char* into;    // the install folder, below the sandbox
    const char* member;  // the member the install fails on
    Block block;         // what stops it
  };
  const std::vector<Case> cases = {
      {"a new folder where the seventh member's name is a folder", "new/inst", "LEXDICK1.dic", Block::Folder},
      {"the folder the settings name, a later member's copy read-only", "old/inst", "LEXDICN2.dic",
       Block::ReadOnly},
      {"the folder the settings name, a later member refused its place after others took theirs", "old/inst",
       "LEXDICN2.dic", Block::Rename},
      {"the folder the settings name, the settings not written after every file took its place", "old/inst",
       "HKEY_LOCAL_MACHINE.reg", Block::Settings},
  };
  for (const Case& c : cases) {
    testkit::Sandbox sb;
    gctest::SetOptions other;  // the same set's key, other contents and title
    other.title = "Sample dictionaries, second edition";
    other.kanji = {0x3B33, 0x4544};
    const gctest::SampleSet old_set = gctest::write_set(sb, "old");
    const gctest::SampleSet new_set = gctest::write_set(sb, "new", other);
    gctest::spit(old_set.src + "/extra.bin", std::string("old further file"));
    gctest::spit(new_set.src + "/extra.bin", std::string("new further file"));
    const char* further[] = {"extra.bin", nullptr};
    ASSERT_EQ(Vesk_MojiRecog_Install(old_set.src.c_str(), old_set.inst.c_str(), further, 'C', 0), 0u);

    const std::string into = sb.root() + "/" + c.into;
    const std::string blocked = into + "/" + c.member;
    if (c.block == Block::Folder) {
      ASSERT_EQ(plat::make_dirs(blocked), 0u) << c.what;
    } else if (c.block == Block::ReadOnly) {
      std::filesystem::permissions(blocked, std::filesystem::perms::owner_read);
    }
    std::string settings;
    ASSERT_EQ(plat::reg_export(settings, HKEY_LOCAL_MACHINE), 0u);
    const FolderState old_before = folder_state(old_set.inst);
    const FolderState into_before = folder_state(into);

    if (c.block == Block::Rename || c.block == Block::Settings) g_refuse_rename_onto = c.member;
    EXPECT_EQ(Vesk_MojiRecog_Install(new_set.src.c_str(), into.c_str(), further, 'C', 0), 5u) << c.what;
    g_refuse_rename_onto = nullptr;
    // A settings store that cannot be written is no file of the set.
    EXPECT_EQ(failed_dictionary(), c.block == Block::Settings ? "" : blocked) << c.what;
    std::string now;
    ASSERT_EQ(plat::reg_export(now, HKEY_LOCAL_MACHINE), 0u);
    EXPECT_EQ(now, settings) << c.what;
    EXPECT_EQ(changed(old_before, folder_state(old_set.inst)), std::vector<std::string>{}) << c.what;
    EXPECT_EQ(changed(into_before, folder_state(into)), std::vector<std::string>{}) << c.what;

    // Recognition opens the old set as before.
    Context dic = make_context();
    ASSERT_EQ(Vesk_MojiRecog_Open(dic.get()), 0u) << c.what;
    EXPECT_EQ(dic->k2_count, 5u) << c.what;
  }
}

TEST(DicList, AnUnknownRegisteredMemberStopsTheOpen) {
  testkit::Sandbox sb;
  const gctest::SampleSet set = gctest::write_set(sb, "one");
  ASSERT_EQ(gctest::install(set), 0u);
  const std::string key = gctest::set_key("Sample") + "\\Member\\LEXDICZZ.dic";
  sb.set_string(HKEY_LOCAL_MACHINE, key, "File Name", "LEXDICA4.dic");
  sb.set_dword(HKEY_LOCAL_MACHINE, key, "Open Flag", 1);
  Context dic = make_context();
  EXPECT_EQ(Vesk_MojiRecog_Open(dic.get()), 0xE0002845u);
  EXPECT_EQ(failed_dictionary(), "");  // a registry fault, no file's
  EXPECT_EQ(dic->flags, 0u);
}

TEST(DicList, RegistryPathsAndIndexValues) {
  testkit::Sandbox sb;
  HKEY root{};
  char buffer[64];
  const std::string settings = "SOFTWARE\\Korvant\\Quorrel\\MojiRecog\\V3.2\\Settings";
  EXPECT_EQ(Vesk_MojiRecog_GetRegPath_Parameters(&root, buffer, static_cast<uint32_t>(settings.size())), 0);
  ASSERT_EQ(Vesk_MojiRecog_GetRegPath_Parameters(&root, buffer, static_cast<uint32_t>(settings.size() + 1)), 1);
  EXPECT_EQ(std::string(buffer), settings);
  EXPECT_EQ(root, HKEY_CURRENT_USER);
  ASSERT_EQ(Vesk_MojiRecog_GetRegPath_Dictionaries(&root, buffer, sizeof buffer), 1);
  EXPECT_EQ(std::string(buffer), gctest::config_key());
  EXPECT_EQ(root, HKEY_LOCAL_MACHINE);

  const gctest::SampleSet set = gctest::write_set(sb, "one");
  char value[16];
  EXPECT_EQ(Vesk_MojiRecog_GetIndexValue(set.src.c_str(), "Key", value, sizeof value), 0u);
  EXPECT_EQ(std::string(value), "Sample");
  EXPECT_EQ(Vesk_MojiRecog_GetIndexValue(set.src.c_str(), "Title", value, sizeof value), 0xE0002841u);
  EXPECT_EQ(Vesk_MojiRecog_GetIndexValue(set.src.c_str(), "Nothing", value, sizeof value), 0xE0002845u);
  EXPECT_EQ(Vesk_MojiRecog_GetIndexValue((sb.root() + "/none").c_str(), "Key", value, sizeof value), 2u);
}

// Two processes open contexts over one installed set at the same time and
// read the same bytes.
TEST(DicList, TwoProcessesShareOneInstalledSet) {
  testkit::Sandbox sb;
  const gctest::SampleSet set = gctest::write_set(sb, "one");
  ASSERT_EQ(gctest::install(set), 0u);
  int to_child[2], to_parent[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(to_parent), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    DIC_LIST* d = Vesk_MojiRecog_Get_Area_of_DIC_LIST();
    uint32_t report[2] = {0xFFFFFFFF, 0};
    if (d != nullptr && Vesk_MojiRecog_Open(d) == 0) {
      const DIC_MAP& m = d->map[slot_of("LEXDICK2.dic")];
      report[0] = m.size;
      report[1] = glyphcore::dic_crc32(m.view, m.size);
    }
    (void)!write(to_parent[1], report, sizeof report);
    char go = 0;
    (void)!read(to_child[0], &go, 1);  // hold the context open until the parent has read
    Vesk_MojiRecog_Free_Area_of_DIC_LIST(d);
    _exit(report[0] == 0xFFFFFFFF ? 1 : 0);
  }
  Context dic = make_context();
  ASSERT_EQ(Vesk_MojiRecog_Open(dic.get()), 0u);
  uint32_t report[2] = {};
  ASSERT_EQ(read(to_parent[0], report, sizeof report), static_cast<ssize_t>(sizeof report));
  const DIC_MAP& m = dic->map[slot_of("LEXDICK2.dic")];
  EXPECT_EQ(report[0], m.size);
  EXPECT_EQ(report[1], glyphcore::dic_crc32(m.view, m.size));
  EXPECT_NE(m.size, 0u);
  (void)!write(to_child[1], "g", 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) close(fd);
}

// The restricted recogniser's own dictionaries, listed by its test double.
TEST(DicList, RestrictedRecogniserDictionariesFillTheDynamicSlots) {
  testkit::Sandbox sb;
  const std::string dir = sb.make_dir("dyn");
  gctest::spit(dir + "/names.dic", std::string("\x00\x00\xDC\x03" "names", 9));
  gctest::spit(dir + "/addresses.dic", std::string("\x00\x00\xDC\x02" "addresses", 13));
  const std::string list = dir + "/names.dic;" + dir + "/missing.dic;" + dir + "/addresses.dic";
  const std::string log = sb.root() + "/double.log";
  setenv("QUORREL_LIB_DIR", CLASSREAD_DOUBLE_DIR, 1);
  setenv("QUORREL_TEST_DYNAMIC_DICS", list.c_str(), 1);
  setenv("QUORREL_TEST_DOUBLE_LOG", log.c_str(), 1);
  Context dic = make_context();
  const uint32_t rc = Vesk_MojiRecog_Open(dic.get());
  unsetenv("QUORREL_TEST_DOUBLE_LOG");
  unsetenv("QUORREL_TEST_DYNAMIC_DICS");
  unsetenv("QUORREL_LIB_DIR");
  ASSERT_EQ(rc, 0u);  // no dictionary set is installed: still opens
  // The recogniser was loaded only while it was needed: for writing its
  // parameter blocks into the new Settings key, and for its list.
  const std::vector<uint8_t> trace = gctest::slurp(log);
  EXPECT_EQ(std::string(trace.begin(), trace.end()),
            "classread load\nclassread unload\nclassread load\nclassread unload\n");
  ASSERT_NE(dic->dynamic[0], nullptr);
  ASSERT_NE(dic->dynamic[1], nullptr);
  EXPECT_EQ(dic->dynamic[2], nullptr);
  EXPECT_EQ(dic->dynamic[0][3], 0x03);  // the view itself: no header skipped
  EXPECT_EQ(dic->dynamic[1][3], 0x02);
  EXPECT_EQ(dic->map[slot_of("DYNAMIC1")].size, 13u);
  EXPECT_EQ(Vesk_MojiRecog_Close(dic.get()), 0u);
  EXPECT_EQ(dic->dynamic[0], nullptr);
}


// LEXDICF5.dic is never mapped: its slot holds the file's full path, also
// after a reopening, and closing frees it.
TEST(DicList, ThePathOnlyMemberKeepsItsPath) {
  testkit::Sandbox sb;
  const gctest::SampleSet set = gctest::write_set(sb, "one");
  gctest::spit(set.src + "/LEXDICF5.dic", std::string("title reader dictionary"));
  const std::vector<uint8_t> bytes = gctest::slurp(set.src + "/LEXDICP1.ipl");
  std::string list(bytes.begin(), bytes.end());
  list += "\"Member\" \"LEXDICF5.dic\"\r\n";
  gctest::spit(set.src + "/LEXDICP1.ipl", list);
  ASSERT_EQ(gctest::install(set), 0u);

  Context dic = make_context();
  ASSERT_EQ(Vesk_MojiRecog_Open(dic.get()), 0u);
  const std::string expected = set.inst + "\\LEXDICF5.dic";
  ASSERT_NE(dic->f5_path, nullptr);
  EXPECT_EQ(std::string(dic->f5_path), expected);
  EXPECT_EQ(dic->map[slot_of("LEXDICF5.dic")].view, nullptr);
  // Opening the dictionaries again replaces the copy (no leak, same text).
  ASSERT_EQ(Vesk_MojiRecog_Open_Dictionaries(nullptr, dic.get()), 0u);
  ASSERT_NE(dic->f5_path, nullptr);
  EXPECT_EQ(std::string(dic->f5_path), expected);
  EXPECT_EQ(Vesk_MojiRecog_Close(dic.get()), 0u);
  EXPECT_EQ(dic->f5_path, nullptr);
}

// A set installed with Open Flag 0 is registered but never opened, and its
// further files are not copied; members switched off one by one are passed
// over too.
TEST(DicList, SetsAndMembersSwitchedOffAreNotOpened) {
  testkit::Sandbox sb;
  gctest::SetOptions off;
  off.open_flag = 0;
  const gctest::SampleSet set = gctest::write_set(sb, "one", off);
  gctest::spit(set.src + "/extra.bin", std::string("further file"));
  const char* further[] = {"extra.bin", nullptr};
  ASSERT_EQ(Vesk_MojiRecog_Install(set.src.c_str(), set.inst.c_str(), further, 'C', 0), 0u);
  EXPECT_FALSE(plat::file_exists(set.inst + "/extra.bin"));
  EXPECT_TRUE(plat::file_exists(set.inst + "/LEXDICA4.dic"));
  const std::string a4 = gctest::set_key("Sample") + "\\Member\\LEXDICA4.dic";
  EXPECT_EQ(plat::reg_get_dword(HKEY_LOCAL_MACHINE, a4.c_str(), "Open Flag", 9), 0u);
  Context dic = make_context();
  ASSERT_EQ(Vesk_MojiRecog_Open(dic.get()), 0u);
  EXPECT_EQ(dic->a4, nullptr);
  EXPECT_EQ(dic->b1, nullptr);
  EXPECT_EQ(Vesk_MojiRecog_Close(dic.get()), 0u);

  // The set switched on, one member off.
  sb.set_dword(HKEY_LOCAL_MACHINE, gctest::set_key("Sample"), "Open Flag", 1);
  for (const char* m : {"LEXDICB1.dic", "LEXDICA4.dic"})
    sb.set_dword(HKEY_LOCAL_MACHINE, gctest::set_key("Sample") + "\\Member\\" + m, "Open Flag", m[6] == 'B' ? 1 : 0);
  ASSERT_EQ(Vesk_MojiRecog_Open(dic.get()), 0u);
  EXPECT_NE(dic->b1, nullptr);
  EXPECT_EQ(dic->a4, nullptr);
  EXPECT_EQ(dic->a4_index, nullptr);
  EXPECT_EQ(dic->a4_count, 0u);
}

// Closing the dictionaries alone and opening them again reuses the context:
// the indexes are rebuilt over the new mappings.
TEST(DicList, DictionariesReopenIntoTheSameContext) {
  testkit::Sandbox sb;
  ASSERT_EQ(gctest::install(gctest::write_set(sb, "one")), 0u);
  Context dic = make_context();
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(Vesk_MojiRecog_Open_Dictionaries(nullptr, dic.get()), 0u) << round;
    ASSERT_NE(dic->a4_index, nullptr);
    const CMP_CODETBL* one = Lookup_Convert_Codetbl(dic->a4_index, 0xF1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->ank, '1');
    EXPECT_GE(reinterpret_cast<const uint8_t*>(one), dic->a4);
    EXPECT_EQ(Vesk_MojiRecog_Close_Dictionaries(dic.get()), 0u);
    EXPECT_EQ(dic->a4, nullptr);
  }
}
}  // namespace
