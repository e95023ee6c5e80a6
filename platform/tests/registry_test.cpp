// The registry store: values, names without case, sizes, damage, export and
// import, and writers in several processes.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "testkit/sandbox.h"

namespace {

// The sandbox kit builds this key path under the family key; most tests put their values here, so
// they share the two root files.
const std::string kLog = testkit::family("LOG");

TEST(Registry, WritesAndReadsValuesOfEveryType) {
  testkit::Sandbox sb;
  sb.set_dword(HKEY_LOCAL_MACHINE, kLog, "LogFileCount", 3);
  sb.set_string(HKEY_LOCAL_MACHINE, kLog, "LogFileName", "T.txt");
  const uint8_t blob[] = {0, 1, 2, 0xFF};
  sb.set_binary(HKEY_CURRENT_USER, testkit::family("MojiRecog\\V3.2\\Settings"), "blob", blob, 4);
  const char multi[] = "a\0bc\0";
  // sizeof multi is 6: both strings with their NULs plus the array's own final NUL, which makes
  // the closing double NUL part of the stored data.
  ASSERT_EQ(0u, plat::reg_set_value(HKEY_LOCAL_MACHINE, kLog.c_str(), "Multi", REG_MULTI_SZ, multi, sizeof multi));

  EXPECT_EQ(3u, plat::reg_get_dword(HKEY_LOCAL_MACHINE, kLog.c_str(), "LogFileCount", 10));
  EXPECT_EQ("T.txt", plat::reg_get_string(HKEY_LOCAL_MACHINE, kLog.c_str(), "LogFileName", "x"));
  uint8_t got[8] = {};
  // The size goes in as the buffer's capacity (8) and comes back as the bytes written (4).
  uint32_t size = sizeof got;
  uint32_t type = 0;
  // The value was written as "blob"; looking it up as "BLOB" relies on names matching without
  // case.
  ASSERT_EQ(0u, plat::reg_get_value(HKEY_CURRENT_USER, testkit::family("MojiRecog\\V3.2\\Settings").c_str(), "BLOB",
                                    &type, got, &size));
  EXPECT_EQ(REG_BINARY, type);
  EXPECT_EQ(4u, size);
  EXPECT_EQ(0, memcmp(blob, got, 4));
  char mgot[16];
  size = sizeof mgot;
  ASSERT_EQ(0u, plat::reg_get_value(HKEY_LOCAL_MACHINE, kLog.c_str(), "multi", &type, mgot, &size));
  EXPECT_EQ(REG_MULTI_SZ, type);
  EXPECT_EQ(sizeof multi, size);
  EXPECT_EQ(0, memcmp(multi, mgot, size));
  // The two roots are separate trees.
  EXPECT_EQ(10u, plat::reg_get_dword(HKEY_CURRENT_USER, kLog.c_str(), "LogFileCount", 10));
}

TEST(Registry, AnswersWin32ErrorNumbers) {
  testkit::Sandbox sb;
  sb.set_dword(HKEY_LOCAL_MACHINE, kLog, "N", 7);
  uint8_t buf[4];
  // A 2-byte buffer is too small for the 4-byte dword, so the call answers kErrorMoreData and puts
  // the needed size, 4, in size.
  uint32_t size = 2;
  EXPECT_EQ(plat::kErrorMoreData, plat::reg_get_value(HKEY_LOCAL_MACHINE, kLog.c_str(), "N", nullptr, buf, &size));
  EXPECT_EQ(4u, size);
  size = 4;
  // A missing value and a missing key (next call) give the same not-found answer.
  EXPECT_EQ(plat::kErrorFileNotFound, plat::reg_get_value(HKEY_LOCAL_MACHINE, kLog.c_str(), "M", nullptr, buf, &size));
  EXPECT_EQ(plat::kErrorFileNotFound,
            plat::reg_get_value(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nothing", "N", nullptr, buf, &size));
  // Data without a size pointer is refused, because the call would not know how much it may write.
  EXPECT_EQ(plat::kErrorInvalidParameter, plat::reg_get_value(HKEY_LOCAL_MACHINE, kLog.c_str(), "N", nullptr, buf, nullptr));
  // Without data the size may be left out: the call only asks whether the value exists.
  uint32_t type = 0;
  EXPECT_EQ(0u, plat::reg_get_value(HKEY_LOCAL_MACHINE, kLog.c_str(), "N", &type, nullptr, nullptr));
  EXPECT_EQ(REG_DWORD, type);
  EXPECT_EQ(plat::kErrorFileNotFound, plat::reg_get_value(HKEY_LOCAL_MACHINE, kLog.c_str(), "M", nullptr, nullptr, nullptr));
  EXPECT_EQ(plat::kErrorFileNotFound, plat::reg_delete_value(HKEY_LOCAL_MACHINE, kLog.c_str(), "M"));
  // The value is deleted under a lowercase spelling of "N".
  EXPECT_EQ(0u, plat::reg_delete_value(HKEY_LOCAL_MACHINE, kLog.c_str(), "n"));
  EXPECT_EQ(plat::kErrorFileNotFound, plat::reg_get_value(HKEY_LOCAL_MACHINE, kLog.c_str(), "N", nullptr, buf, &size));
}

TEST(Registry, NamesMatchWithoutCaseAndKeepTheirSpelling) {
  testkit::Sandbox sb;
  sb.set_dword(HKEY_LOCAL_MACHINE, testkit::family("Scanner"), "bottomDisableLines", 5);
  EXPECT_EQ(5u, plat::reg_get_dword(HKEY_LOCAL_MACHINE, "software\\korvant\\quorrel\\SCANNER", "BottomDisableLines", 0));
  // The second write changes the same value. The listing below shows it keeps the spelling of its
  // first write but carries the new data.
  sb.set_dword(HKEY_LOCAL_MACHINE, "SOFTWARE\\KORVANT\\QUORREL\\scanner", "BOTTOMDISABLELINES", 6);
  std::vector<plat::RegValue> values;
  ASSERT_EQ(0u, plat::reg_list_values(HKEY_LOCAL_MACHINE, testkit::family("Scanner").c_str(), values));
  ASSERT_EQ(1u, values.size());
  EXPECT_EQ("bottomDisableLines", values[0].name);
  EXPECT_EQ(6, values[0].data[0]);
  std::vector<std::string> keys;
  // The key is listed as "Scanner", the spelling it was created with, not the uppercase one from
  // the second write.
  ASSERT_EQ(0u, plat::reg_list_keys(HKEY_LOCAL_MACHINE, plat::kFamilyKey, keys));
  EXPECT_EQ(std::vector<std::string>{"Scanner"}, keys);
}

TEST(Registry, ShiftJisNamesAreNotFoldedInsideTwoByteCharacters) {
  testkit::Sandbox sb;
  // 0x83 0x41 and 0x83 0x61 are two different katakana; folding the second
  // byte as an ASCII letter would make them one name.
  sb.set_dword(HKEY_LOCAL_MACHINE, kLog, "\x83\x41", 1);
  sb.set_dword(HKEY_LOCAL_MACHINE, kLog, "\x83\x61", 2);
  EXPECT_EQ(1u, plat::reg_get_dword(HKEY_LOCAL_MACHINE, kLog.c_str(), "\x83\x41", 0));
  EXPECT_EQ(2u, plat::reg_get_dword(HKEY_LOCAL_MACHINE, kLog.c_str(), "\x83\x61", 0));
}

TEST(Registry, KeyNamesMayHoldTwoByteCharactersEndingIn5C) {
  testkit::Sandbox sb;
  const std::string key = kLog + "\\\x95\\";  // one key named 表
  sb.set_dword(HKEY_LOCAL_MACHINE, key, "v", 1);
  std::vector<std::string> keys;
  ASSERT_EQ(0u, plat::reg_list_keys(HKEY_LOCAL_MACHINE, kLog.c_str(), keys));
  // The trailing backslash byte belongs to the two-byte character, so the key path is not split
  // there; the listing returns one name that keeps that byte.
  EXPECT_EQ(std::vector<std::string>{"\x95\\"}, keys);
  EXPECT_EQ(1u, plat::reg_get_dword(HKEY_LOCAL_MACHINE, key.c_str(), "v", 0));
}

TEST(Registry, EnumerationIsSorted) {
  testkit::Sandbox sb;
  // The listings below come back in case-insensitive order: a, b, C and alpha, Beta, Zeta.
  for (const char* n : {"b", "C", "a"}) sb.set_dword(HKEY_LOCAL_MACHINE, kLog, n, 1);
  for (const char* k : {"Zeta", "alpha", "Beta"})
    ASSERT_EQ(0u, plat::reg_create_key(HKEY_LOCAL_MACHINE, (kLog + "\\" + k).c_str()));
  std::vector<plat::RegValue> values;
  ASSERT_EQ(0u, plat::reg_list_values(HKEY_LOCAL_MACHINE, kLog.c_str(), values));
  ASSERT_EQ(3u, values.size());
  EXPECT_EQ("a", values[0].name);
  EXPECT_EQ("b", values[1].name);
  EXPECT_EQ("C", values[2].name);
  std::vector<std::string> keys;
  ASSERT_EQ(0u, plat::reg_list_keys(HKEY_LOCAL_MACHINE, kLog.c_str(), keys));
  EXPECT_EQ((std::vector<std::string>{"alpha", "Beta", "Zeta"}), keys);
  // The key is deleted under a lowercase spelling, and the existence check with the original
  // spelling confirms it is gone.
  EXPECT_EQ(0u, plat::reg_delete_key(HKEY_LOCAL_MACHINE, (kLog + "\\beta").c_str()));
  EXPECT_EQ(plat::kErrorFileNotFound, plat::reg_key_exists(HKEY_LOCAL_MACHINE, (kLog + "\\Beta").c_str()));
}

TEST(Registry, DamagedStoreAnswersAnErrorAndIsNeverOverwritten) {
  testkit::Sandbox sb;
  const std::string file = sb.registry_dir() + "/HKEY_LOCAL_MACHINE.reg";
  const std::string damaged = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\X]\n\"a\"=dword:zz\n";
  // The four texts are a bad dword digit, a file without the header, a value before any key, and a
  // hex list with a one-digit byte.
  for (const std::string& text :
       {damaged, std::string("garbage\x01\x02"), std::string("Windows Registry Editor Version 5.00\n\"a\"=\"b\"\n"),
        std::string("Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\X]\n\"a\"=hex:01,0\n")}) {
    // Each damaged text is written straight to the root's file, so the library finds it on its
    // next read.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    uint32_t size = 4;
    uint8_t buf[4];
    EXPECT_EQ(plat::kErrorBadDb, plat::reg_get_value(HKEY_LOCAL_MACHINE, "X", "a", nullptr, buf, &size));
    EXPECT_EQ(plat::kErrorBadDb, plat::reg_set_value(HKEY_LOCAL_MACHINE, "X", "b", REG_DWORD, buf, 4));
    std::vector<uint8_t> after;
    // The file's bytes must be unchanged even after the refused write.
    ASSERT_EQ(0u, plat::read_file(file, after));
    EXPECT_EQ(text, std::string(after.begin(), after.end()));
  }
  // The other root is unaffected.
  sb.set_dword(HKEY_CURRENT_USER, "X", "a", 1);
  EXPECT_EQ(1u, plat::reg_get_dword(HKEY_CURRENT_USER, "X", "a", 0));
}

TEST(Registry, ExportThenImportGivesTheSameStore) {
  testkit::Sandbox sb;
  sb.set_dword(HKEY_LOCAL_MACHINE, kLog, "LogFileCount", 3);
  sb.set_string(HKEY_LOCAL_MACHINE, kLog, "LogFileName", "ログ\\T.txt \"q\"");  // Shift-JIS text
  sb.set_string(HKEY_LOCAL_MACHINE, kLog, "", "default");
  std::vector<uint8_t> big(300);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i);
  sb.set_binary(HKEY_CURRENT_USER, testkit::family("MojiRecog\\V3.2\\Settings"), "fld_paratbl_data", big.data(),
                static_cast<uint32_t>(big.size()));
  // A lone lead byte must come back unchanged through export and import.
  const char odd[] = "\x81";  // not a whole Shift-JIS character: kept as bytes
  ASSERT_EQ(0u, plat::reg_set_value(HKEY_LOCAL_MACHINE, kLog.c_str(), "Odd", REG_SZ, odd, 2));
  ASSERT_EQ(0u, plat::reg_set_value(HKEY_LOCAL_MACHINE, kLog.c_str(), "Empty", REG_BINARY, nullptr, 0));
  ASSERT_EQ(0u, plat::reg_create_key(HKEY_LOCAL_MACHINE, (kLog + "\\EmptyKey").c_str()));

  std::string exported;
  ASSERT_EQ(0u, plat::reg_export_all(exported));
  EXPECT_NE(std::string::npos, exported.find("\"LogFileCount\"=dword:00000003"));
  // Export writes the Shift-JIS name as UTF-8, and import must turn it back into the same bytes.
  EXPECT_NE(std::string::npos, exported.find(reinterpret_cast<const char*>(u8"ログ")));  // shown as UTF-8

  // The second sandbox starts with an empty store, so what is read back can only come from the
  // import.
  testkit::Sandbox other;
  ASSERT_EQ(0u, plat::reg_import(exported));
  std::string again;
  ASSERT_EQ(0u, plat::reg_export_all(again));
  // The second export matches the first byte for byte, covering the default value, the empty
  // binary value and the empty key.
  EXPECT_EQ(exported, again);
  EXPECT_EQ("ログ\\T.txt \"q\"", plat::reg_get_string(HKEY_LOCAL_MACHINE, kLog.c_str(), "LogFileName", ""));
  EXPECT_EQ(0u, plat::reg_key_exists(HKEY_LOCAL_MACHINE, (kLog + "\\EmptyKey").c_str()));
  // A text without the header is answered as damage.
  EXPECT_EQ(plat::kErrorBadDb, plat::reg_import("not a registry text"));
}

// A write keeps the tree it wrote for the next call instead of parsing its
// own text again: that holds only while the text reads back as that tree, so
// a copy of the store files, read afresh, must give every value and key as
// the writing process sees them.
TEST(Registry, AStoreReadAfreshFromItsFilesIsTheStoreAsWritten) {
  testkit::Sandbox sb;
  sb.set_dword(HKEY_LOCAL_MACHINE, kLog, "LogFileCount", 3);
  sb.set_string(HKEY_LOCAL_MACHINE, kLog, "LogFileName", "ログ\\T.txt \"q\"");
  sb.set_string(HKEY_CURRENT_USER, testkit::family("ﾌｫｰﾑ\\表"), "名前", "値");
  const char odd[] = "\x81";  // not a whole Shift-JIS character
  ASSERT_EQ(0u, plat::reg_set_value(HKEY_LOCAL_MACHINE, kLog.c_str(), "Odd", REG_SZ, odd, 2));
  const char multi[] = "a\0bc\0";
  ASSERT_EQ(0u, plat::reg_set_value(HKEY_LOCAL_MACHINE, kLog.c_str(), "Multi", REG_MULTI_SZ, multi, sizeof multi));
  ASSERT_EQ(0u, plat::reg_set_value(HKEY_LOCAL_MACHINE, kLog.c_str(), "Empty", REG_BINARY, nullptr, 0));
  ASSERT_EQ(0u, plat::reg_create_key(HKEY_LOCAL_MACHINE, (kLog + "\\EmptyKey").c_str()));
  // Deleting a value is also part of what the copied files must reproduce.
  ASSERT_EQ(0u, plat::reg_delete_value(HKEY_LOCAL_MACHINE, kLog.c_str(), "LogFileCount"));
  std::string written;
  ASSERT_EQ(0u, plat::reg_export_all(written));

  const std::string folder = plat::registry_folder();
  const std::string copy = sb.make_dir("copy");
  for (const char* root : {"/HKEY_LOCAL_MACHINE.reg", "/HKEY_CURRENT_USER.reg"}) {
    std::vector<uint8_t> bytes;
    ASSERT_EQ(0u, plat::read_file(folder + root, bytes)) << root;
    // The copies are written with write_file_atomic as plain files, so the reads below parse only
    // the text on disk.
    ASSERT_EQ(0u, plat::write_file_atomic(copy + root, bytes.data(), bytes.size(), false)) << root;
  }
  // The folder is switched only around the export, so it parses the copies and not the tree this
  // process keeps in memory.
  plat::registry_set_folder(copy);
  std::string read_afresh;
  const uint32_t e = plat::reg_export_all(read_afresh);
  // The folder is put back before any ASSERT, because a failing ASSERT returns at once and would
  // leave later tests pointed at the copy.
  plat::registry_set_folder(folder);
  ASSERT_EQ(0u, e);
  EXPECT_EQ(written, read_afresh);
}

TEST(Registry, ImportDeletesWhatTheTextRemoves) {
  testkit::Sandbox sb;
  sb.set_dword(HKEY_LOCAL_MACHINE, kLog, "a", 1);
  sb.set_dword(HKEY_LOCAL_MACHINE, kLog + "\\Sub", "b", 1);
  // "a"=- deletes one value and a section starting with "[-" deletes a whole key.
  ASSERT_EQ(0u, plat::reg_import("Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\" + kLog +
                                 "]\n\"a\"=-\n\n[-HKEY_LOCAL_MACHINE\\" + kLog + "\\Sub]\n"));
  // Getting back the default 9 shows the value is gone.
  EXPECT_EQ(9u, plat::reg_get_dword(HKEY_LOCAL_MACHINE, kLog.c_str(), "a", 9));
  EXPECT_EQ(plat::kErrorFileNotFound, plat::reg_key_exists(HKEY_LOCAL_MACHINE, (kLog + "\\Sub").c_str()));
}

std::string file_text(const std::string& path) {
  std::vector<uint8_t> bytes;
  // The marker text makes a failed read fail the comparison, rather than compare equal to an empty
  // file.
  if (plat::read_file(path, bytes) != 0) return "(unreadable)";
  return std::string(bytes.begin(), bytes.end());
}

TEST(Registry, NamesTheStoreCannotHoldAreRefusedAndHarmNothing) {
  // Every write rewrites the whole root's file; a name that does not survive
  // the text would make every later read of the root answer "damaged".
  testkit::Sandbox sb;
  sb.set_dword(HKEY_LOCAL_MACHINE, kLog, "Kept", 7);
  const std::string file = sb.registry_dir() + "/HKEY_LOCAL_MACHINE.reg";
  const std::string before = file_text(file);
  const uint32_t v = 1;
  // None of these names survives the store's text: some end in or hold bytes that are not whole
  // characters it can keep, and the last holds a newline.
  for (const char* bad : {"a\x81", "\x80", "\xFF", "\x85\x40", "a\nb"}) {
    EXPECT_EQ(plat::kErrorInvalidParameter,
              plat::reg_set_value(HKEY_LOCAL_MACHINE, kLog.c_str(), bad, REG_DWORD, &v, 4));
    // The same name is then used as the last part of a key path.
    const std::string key = kLog + "\\" + bad;
    EXPECT_EQ(plat::kErrorInvalidParameter,
              plat::reg_set_value(HKEY_LOCAL_MACHINE, key.c_str(), "v", REG_DWORD, &v, 4));
    EXPECT_EQ(plat::kErrorInvalidParameter, plat::reg_create_key(HKEY_LOCAL_MACHINE, key.c_str()));
    // A stray lead byte at the end once dropped the last name, so these
    // reached the parent key.
    EXPECT_EQ(plat::kErrorFileNotFound, plat::reg_key_exists(HKEY_LOCAL_MACHINE, key.c_str()));
    EXPECT_EQ(plat::kErrorFileNotFound, plat::reg_delete_key(HKEY_LOCAL_MACHINE, key.c_str()));
  }
  // The file stays byte for byte as it was, so no refused call wrote anything.
  EXPECT_EQ(before, file_text(file));
  EXPECT_EQ(7u, plat::reg_get_dword(HKEY_LOCAL_MACHINE, kLog.c_str(), "Kept", 0));
}

TEST(Registry, TwoByteFormsOfOneCharacterAreOneName) {
  // Code page 932 writes U+2252 as 0x8790 or 0x81E0, and U+7E8A as 0xED40 or
  // 0xFA5C (a second byte of 0x5C). The store's text keeps one form: a value
  // written under either form is found under both, before and after the
  // file is read back, and never becomes two values that collapse later.
  testkit::Sandbox sb;
  const uint32_t one = 1, two = 2;
  ASSERT_EQ(0u, plat::reg_set_value(HKEY_LOCAL_MACHINE, kLog.c_str(), "\x87\x90", REG_DWORD, &one, 4));
  // This second form names the same character, so this write changes the value written just above.
  ASSERT_EQ(0u, plat::reg_set_value(HKEY_LOCAL_MACHINE, kLog.c_str(), "\x81\xE0", REG_DWORD, &two, 4));
  std::vector<plat::RegValue> values;
  ASSERT_EQ(0u, plat::reg_list_values(HKEY_LOCAL_MACHINE, kLog.c_str(), values));
  ASSERT_EQ(1u, values.size());
  // One value remains. Its name has the form the store keeps, and its data is the second write's
  // 2, which the next line also reads through the other form.
  EXPECT_EQ("\x81\xE0", values[0].name);
  EXPECT_EQ(2u, plat::reg_get_dword(HKEY_LOCAL_MACHINE, kLog.c_str(), "\x87\x90", 0));

  const std::string nec = kLog + "\\\xED\x40";
  // The second byte of this form is a backslash, which must stay inside the character and not
  // split the key path.
  const std::string ibm = kLog + "\\\xFA\\";
  ASSERT_EQ(0u, plat::reg_set_value(HKEY_LOCAL_MACHINE, nec.c_str(), "v", REG_DWORD, &one, 4));
  EXPECT_EQ(1u, plat::reg_get_dword(HKEY_LOCAL_MACHINE, ibm.c_str(), "v", 0));
  EXPECT_EQ(1u, plat::reg_get_dword(HKEY_LOCAL_MACHINE, nec.c_str(), "v", 0));
  std::vector<std::string> keys;
  ASSERT_EQ(0u, plat::reg_list_keys(HKEY_LOCAL_MACHINE, kLog.c_str(), keys));
  // The key is listed once, in the kept form, though it was created under the other.
  EXPECT_EQ(std::vector<std::string>{"\xFA\\"}, keys);
}

TEST(Registry, DeepKeyPathsAreRefusedAndADeepStoreIsDamage) {
  testkit::Sandbox sb;
  std::string deep = "K";
  // The path has 601 parts: K followed by 600 more.
  for (int i = 0; i < 600; ++i) deep += "\\k";
  const uint32_t v = 1;
  EXPECT_EQ(plat::kErrorInvalidParameter,
            plat::reg_set_value(HKEY_LOCAL_MACHINE, deep.c_str(), "v", REG_DWORD, &v, 4));
  // A store file with an absurdly deep key (hand-made or damaged) is
  // answered as damaged, not walked until the stack runs out.
  std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE";
  // 200000 levels, far deeper than the path limit that applies to writes.
  for (int i = 0; i < 200000; ++i) text += "\\k";
  text += "]\n\"v\"=dword:00000001\n";
  std::ofstream(sb.registry_dir() + "/HKEY_LOCAL_MACHINE.reg", std::ios::binary) << text;
  // A read of a damaged store returns the caller's default, here 0xFF.
  EXPECT_EQ(0xFFu, plat::reg_get_dword(HKEY_LOCAL_MACHINE, "K", "v", 0xFF));
  EXPECT_EQ(plat::kErrorBadDb, plat::reg_key_exists(HKEY_LOCAL_MACHINE, "K"));
  // The same text given to import is refused as damage too.
  EXPECT_EQ(plat::kErrorBadDb, plat::reg_import(text));
}

TEST(Registry, HugeStoreFileIsDamageNotAnAllocation) {
  // A file far larger than any settings store (here a sparse 4 GiB file in
  // its place) is answered as damaged without being read into memory.
  testkit::Sandbox sb;
  sb.set_dword(HKEY_LOCAL_MACHINE, "K", "v", 1);
  const std::string file = sb.registry_dir() + "/HKEY_LOCAL_MACHINE.reg";
  // truncate makes the file 4 GiB plus one byte without using disk space, past any size the store
  // would read.
  ASSERT_EQ(0, truncate(file.c_str(), (4ll << 30) + 1));
  EXPECT_EQ(plat::kErrorBadDb, plat::reg_key_exists(HKEY_LOCAL_MACHINE, "K"));
  const uint32_t v = 2;
  EXPECT_EQ(plat::kErrorBadDb, plat::reg_set_value(HKEY_LOCAL_MACHINE, "K", "w", REG_DWORD, &v, 4));
  struct stat st {};
  ASSERT_EQ(0, stat(file.c_str(), &st));
  // The size is unchanged, so the refused write did not replace the file.
  EXPECT_EQ((4ll << 30) + 1, st.st_size);  // never overwritten
}

TEST(Registry, PipeInPlaceOfTheStoreIsDamageNotAHang) {
  testkit::Sandbox sb;
  const std::string file = sb.registry_dir() + "/HKEY_CURRENT_USER.reg";
  // A FIFO with no writer would block a plain open or read; the store must detect it and answer
  // kErrorBadDb.
  ASSERT_EQ(0, mkfifo(file.c_str(), 0600));
  EXPECT_EQ(plat::kErrorBadDb, plat::reg_key_exists(HKEY_CURRENT_USER, "K"));
  const uint32_t v = 2;
  EXPECT_EQ(plat::kErrorBadDb, plat::reg_set_value(HKEY_CURRENT_USER, "K", "w", REG_DWORD, &v, 4));
  struct stat st {};
  ASSERT_EQ(0, stat(file.c_str(), &st));
  // The FIFO is still there, so the refused write did not replace it.
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(Registry, HandEditedStoreFilesAreRead) {
  // What an editor leaves: a byte-order mark, CR LF, comments, blank lines,
  // spaces around '=', long hex lists split over lines, the older header.
  testkit::Sandbox sb;
  const std::string file = sb.registry_dir() + "/HKEY_LOCAL_MACHINE.reg";
  struct Case {
    const char* text;
    uint32_t dword;
  } cases[] = {
      {"\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n; settings\r\n[HKEY_LOCAL_MACHINE\\K]\r\n"
       "\"n\" = dword:0000002a\r\n\"b\"=hex:01,\\\r\n  02,03\r\n",
       42},
      {"REGEDIT4\n[hkey_local_machine\\k]\n\"N\"=dword:7\n\"b\"=hex:01,02,03\n", 7},
  };
  for (const Case& c : cases) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
    // "n" matches the file's "n" and "N", and 0x2a is 42.
    EXPECT_EQ(c.dword, plat::reg_get_dword(HKEY_LOCAL_MACHINE, "K", "n", 0)) << c.text;
    uint8_t b[4] = {};
    uint32_t size = sizeof b;
    ASSERT_EQ(0u, plat::reg_get_value(HKEY_LOCAL_MACHINE, "K", "b", nullptr, b, &size)) << c.text;
    EXPECT_EQ(3u, size);
    // The continued hex list is read as three bytes, with the byte after the continuation at index
    // 2.
    EXPECT_EQ(3, b[2]);
    // A write keeps what the person wrote.
    sb.set_dword(HKEY_LOCAL_MACHINE, "K", "added", 1);
    EXPECT_EQ(c.dword, plat::reg_get_dword(HKEY_LOCAL_MACHINE, "K", "n", 0));
  }
}

TEST(Registry, UnreadableStoreIsAccessDenied) {
  // Root reads files regardless of mode bits, so the test could not see a refusal.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  testkit::Sandbox sb;
  sb.set_dword(HKEY_LOCAL_MACHINE, "K", "v", 1);
  const std::string file = sb.registry_dir() + "/HKEY_LOCAL_MACHINE.reg";
  // Mode 0 makes the store unreadable, so reads and writes both answer kErrorAccessDenied.
  chmod(file.c_str(), 0);
  uint32_t size = 4;
  uint8_t buf[4];
  EXPECT_EQ(plat::kErrorAccessDenied, plat::reg_get_value(HKEY_LOCAL_MACHINE, "K", "v", nullptr, buf, &size));
  EXPECT_EQ(plat::kErrorAccessDenied, plat::reg_set_value(HKEY_LOCAL_MACHINE, "K", "w", REG_DWORD, buf, 4));
  // With the mode restored, the value reads again, so the refused write changed nothing.
  chmod(file.c_str(), 0600);
  EXPECT_EQ(1u, plat::reg_get_dword(HKEY_LOCAL_MACHINE, "K", "v", 0));
}

TEST(Registry, ProcessesAndThreadsWritingAtOnceLoseNothing) {
  testkit::Sandbox sb;
  // Three processes of three threads, 15 writes each, make 135 distinct values.
  constexpr int kProcs = 3, kThreads = 3, kEach = 15;
  auto name = [](int p, int t, int i) {
    return "p" + std::to_string(p) + "t" + std::to_string(t) + "_" + std::to_string(i);
  };
  pid_t kids[kProcs];
  for (int p = 0; p < kProcs; ++p) {
    kids[p] = fork();
    ASSERT_GE(kids[p], 0);
    if (kids[p] == 0) {
      std::atomic<int> failures{0};
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
          for (int i = 0; i < kEach; ++i) {
            // The number tells p, t and i apart: p=2, t=1, i=14 gives 20114. The largest is 20214,
            // so the 0xFFFFFFFF default below can never match.
            const uint32_t v = static_cast<uint32_t>(p * 10000 + t * 100 + i);
            // Two roots and two keys, so writers meet on the same file and on different ones.
            const HKEY root = (i % 2) ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
            if (plat::reg_set_value(root, kLog.c_str(), name(p, t, i).c_str(), REG_DWORD, &v, 4) != 0) ++failures;
          }
        });
      for (auto& th : threads) th.join();
      // _exit ends the child without running the atexit handlers and static destructors it copied
      // from the parent at fork.
      _exit(failures == 0 ? 0 : 1);
    }
  }
  for (pid_t kid : kids) {
    int status = 0;
    // Every child is waited for before any check, so no writer is still running when the values
    // are read.
    waitpid(kid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int p = 0; p < kProcs; ++p)
    for (int t = 0; t < kThreads; ++t)
      for (int i = 0; i < kEach; ++i) {
        const HKEY root = (i % 2) ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
        EXPECT_EQ(static_cast<uint32_t>(p * 10000 + t * 100 + i),
                  plat::reg_get_dword(root, kLog.c_str(), name(p, t, i).c_str(), 0xFFFFFFFF))
            << name(p, t, i);
      }
}

TEST(Registry, StringReadersSeeAValueThatAnotherProcessResizes) {
  // Reading a text asks its size and then reads it; a writer in between
  // must not make a present value look missing.
  testkit::Sandbox sb;
  sb.set_string(HKEY_LOCAL_MACHINE, kLog, "Name", "short");
  const pid_t kid = fork();
  ASSERT_GE(kid, 0);
  if (kid == 0) {
    for (int i = 0; i < 300; ++i) {
      // The child alternates between "short" and a string of 200+i letters, so each change resizes
      // the value.
      const std::string t = (i % 2) ? "short" : std::string(200 + i, 'L');
      if (plat::reg_set_value(HKEY_LOCAL_MACHINE, kLog.c_str(), "Name", REG_SZ, t.c_str(),
                              static_cast<uint32_t>(t.size() + 1)) != 0)
        _exit(3);
    }
    _exit(0);
  }
  int fallbacks = 0;
  // With WNOHANG, waitpid returns 0 while the child runs, so the reader keeps going until the
  // writer has finished.
  for (int status = 0; waitpid(kid, &status, WNOHANG) == 0;)
    fallbacks += plat::reg_get_string(HKEY_LOCAL_MACHINE, kLog.c_str(), "Name", "?") == "?";
  EXPECT_EQ(0, fallbacks);
}

TEST(Registry, NestedSandboxesRestoreTheEnclosingStore) {
  // Ending an inner sandbox once pointed the registry at the user's own
  // store for the rest of the outer one.
  testkit::Sandbox outer;
  { testkit::Sandbox inner; }
  // Ending the inner sandbox must restore the folder, the environment variable and the state
  // folder the outer one had set.
  EXPECT_EQ(outer.registry_dir(), plat::registry_folder());
  EXPECT_EQ(outer.registry_dir(), std::string(getenv("QUORREL_REGISTRY")));
  EXPECT_EQ(outer.state_dir(), plat::state_folder());
}

TEST(Registry, TwoProcessesWritingAtOnceLoseNothing) {
  testkit::Sandbox sb;
  constexpr int kEach = 60;
  pid_t kids[2];
  for (int k = 0; k < 2; ++k) {
    kids[k] = fork();
    ASSERT_GE(kids[k], 0);
    if (kids[k] == 0) {
      for (int i = 0; i < kEach; ++i) {
        const std::string name = "p" + std::to_string(k) + "_" + std::to_string(i);
        // k*1000+i gives each of the 120 values its own number.
        const uint32_t v = static_cast<uint32_t>(k * 1000 + i);
        if (plat::reg_set_value(HKEY_LOCAL_MACHINE, kLog.c_str(), name.c_str(), REG_DWORD, &v, 4) != 0) _exit(1);
      }
      _exit(0);
    }
  }
  for (pid_t kid : kids) {
    int status = 0;
    waitpid(kid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<plat::RegValue> values;
  ASSERT_EQ(0u, plat::reg_list_values(HKEY_LOCAL_MACHINE, kLog.c_str(), values));
  // A lost update would show here as fewer than 120 values.
  EXPECT_EQ(2u * kEach, values.size());
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < kEach; ++i)
      EXPECT_EQ(static_cast<uint32_t>(k * 1000 + i),
                plat::reg_get_dword(HKEY_LOCAL_MACHINE, kLog.c_str(),
                                    ("p" + std::to_string(k) + "_" + std::to_string(i)).c_str(), 0xFFFFFFFF));
}

}  // namespace
