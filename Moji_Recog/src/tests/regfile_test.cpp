// Reg_Operate and the file primitives.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Moji_Recog/src/glyphcore.h"
#include "platform/files.h"
#include "testkit/sandbox.h"

namespace {

// Reads the whole file through plat::read_file. A nonzero return is recorded as a non-fatal
// failure naming the path, and the vector is still returned, so the caller's own comparison fails
// as well.
std::vector<uint8_t> slurp(const std::string& path) {
  std::vector<uint8_t> out;
  EXPECT_EQ(plat::read_file(path, out), 0u) << path;
  return out;
}

// Letters as used here: 'w' writes the value, 'R' reads it and 'D' deletes a key. *size is the
// buffer's capacity going in and the stored length coming out.
TEST(RegOperate, WriteReadDelete) {
  testkit::Sandbox sb;
  const char* key = "SOFTWARE\\Korvant\\Quorrel\\MojiRecog\\V3.2\\Settings\\Sub";
  const uint8_t data[3] = {1, 2, 3};
  uint32_t size = 3;
  EXPECT_EQ(Reg_Operate(HKEY_CURRENT_USER, key, "v", REG_BINARY, const_cast<uint8_t*>(data), &size, 'w'), 0u);
  uint8_t back[8] = {};
  size = sizeof back;
  // The read asks for REG_DWORD but still gets the three stored binary bytes and a size of 3.
  EXPECT_EQ(Reg_Operate(HKEY_CURRENT_USER, key, "v", REG_DWORD, back, &size, 'R'), 0u);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(back[2], 3);
  size = 2;
  // A 2-byte buffer for the 3 stored bytes is answered with 234; a value name that does not exist
  // is answered with 2.
  EXPECT_EQ(Reg_Operate(HKEY_CURRENT_USER, key, "v", REG_BINARY, back, &size, 'R'), 234u);
  size = 4;
  EXPECT_EQ(Reg_Operate(HKEY_CURRENT_USER, key, "missing", REG_BINARY, back, &size, 'R'), 2u);
  // Any other letter only opens (creates) the key.
  EXPECT_EQ(Reg_Operate(HKEY_CURRENT_USER, "SOFTWARE\\X\\Y", nullptr, 0, nullptr, nullptr, 'Q'), 0u);
  // reg_key_exists answers 0 when the key is present, so EXPECT_EQ here means present and the
  // EXPECT_NE below means absent.
  EXPECT_EQ(plat::reg_key_exists(HKEY_CURRENT_USER, "SOFTWARE\\X\\Y"), 0u);
  // Deleting the ancestor ...\MojiRecog also removes the Settings\Sub key beneath it.
  EXPECT_EQ(Reg_Operate(HKEY_CURRENT_USER, "SOFTWARE\\Korvant\\Quorrel\\MojiRecog", nullptr, 0, nullptr, nullptr, 'D'), 0u);
  EXPECT_NE(plat::reg_key_exists(HKEY_CURRENT_USER, key), 0u);
}

TEST(FileMapping, CreateWriteAppendAndRead) {
  testkit::Sandbox sb;
  const std::string path = sb.root() + "/deep/er/file.bin";
  const char first[] = "abcdef";
  // Trace of the three saves: 'C' writes "abcdef" into a new file inside the not yet existing
  // deep/er folders. 'W' with offset -1 appends "XY", giving "abcdefXY". 'W' with offset 1
  // overwrites one byte in place, giving "aQcdefXY", still 8 bytes.
  ASSERT_EQ(Save_Data_to_File('C', path.c_str(), first, 6, 0), 0u);
  ASSERT_EQ(Save_Data_to_File('W', path.c_str(), "XY", 2, -1), 0u);
  ASSERT_EQ(Save_Data_to_File('W', path.c_str(), "Q", 1, 1), 0u);
  const auto bytes = slurp(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "aQcdefXY");
  // 'W' does not create a missing file and answers 2; 'R' is not a save mode and answers 87.
  EXPECT_EQ(Save_Data_to_File('W', (sb.root() + "/none").c_str(), "x", 1, -1), 2u);
  EXPECT_EQ(Save_Data_to_File('R', path.c_str(), "x", 1, 0), 87u);

  uint32_t size = 0, error = 0;
  void* file = nullptr;
  void* map = nullptr;
  // Mapping under a name for reading returns the view and fills in the file handle, the mapping
  // handle and the file's length.
  void* view = File_Mapping(path.c_str(), "Tag\\Name", 'R', &file, &map, &size, &error);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(std::memcmp(view, "aQcdefXY", 8), 0);
  // A second user of the name shares the mapping; its size reads 0.
  uint32_t size2 = 99;
  void* file2 = nullptr;
  void* map2 = nullptr;
  // The name is written with '/' here and with '\' above, yet the same view comes back, so both
  // separators name one mapping.
  void* view2 = File_Mapping(path.c_str(), "Tag/Name", 'R', &file2, &map2, &size2, &error);
  EXPECT_EQ(view2, view);
  EXPECT_EQ(size2, 0u);
  // The sharing caller gets no file handle of its own, so it passes GC_NO_FILE when it unmaps.
  EXPECT_EQ(file2, GC_NO_FILE);
  EXPECT_EQ(File_UnMapping(view2, file2, map2, &error), 1);
  EXPECT_EQ(File_UnMapping(view, file, map, &error), 1);

  // size is preset to 4 so the failing call is seen to reset the outputs: file to GC_NO_FILE, map
  // to null and error to 2.
  size = 4;
  EXPECT_EQ(File_Mapping((sb.root() + "/missing").c_str(), nullptr, 'R', &file, &map, &size, &error), nullptr);
  EXPECT_EQ(error, 2u);
  EXPECT_EQ(file, GC_NO_FILE);
  EXPECT_EQ(map, nullptr);
}

TEST(FileMapping, NamedBlockWithoutFile) {
  uint32_t size = 64, error = 0;
  void* file = nullptr;
  void* map = nullptr;
  // With no path, 'C' creates a named block of *size bytes, here 64. A later 'W' under the same
  // name returns the same address, so the byte written at offset 63 is read back through the
  // second view.
  auto* view = static_cast<uint8_t*>(File_Mapping(nullptr, "block", 'C', &file, &map, &size, &error));
  ASSERT_NE(view, nullptr);
  view[63] = 7;
  uint32_t size2 = 64;
  void* map2 = nullptr;
  auto* again = static_cast<uint8_t*>(File_Mapping(nullptr, "block", 'W', &file, &map2, &size2, &error));
  EXPECT_EQ(again, view);
  EXPECT_EQ(again[63], 7);
  EXPECT_EQ(File_UnMapping(again, nullptr, map2, &error), 1);
  EXPECT_EQ(File_UnMapping(view, nullptr, map, &error), 1);
}

TEST(FileMapping, TagChange) {
  char buf[32];
  // Backslashes become slashes; the 19-character result and its terminator fit in the 32-byte
  // buffer.
  EXPECT_STREQ(File_Mapping_Tag_Change("C:\\dic\\LEXDICA1.dic", buf), "C:/dic/LEXDICA1.dic");
}

TEST(CopyFiles, CopiesBytesAndTime) {
  testkit::Sandbox sb;
  const std::string src = sb.root() + "/src.bin";
  const std::string dst = sb.root() + "/out/dst.bin";
  // Copy_Files creates the missing out folder and carries over both bytes and modification time.
  // It answers 0 for a copy onto itself and 2 for a missing source, and it copies an empty file as
  // an empty file.
  std::vector<uint8_t> data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(plat::write_file_atomic(src, data.data(), data.size()), 0u);
  // The source's time is set five hours back, so a destination that kept its own write time would
  // fail the equality below.
  std::filesystem::last_write_time(src, std::filesystem::file_time_type::clock::now() - std::chrono::hours(5));
  ASSERT_EQ(Copy_Files(src.c_str(), dst.c_str()), 0u);
  EXPECT_EQ(slurp(dst), data);
  EXPECT_EQ(std::filesystem::last_write_time(dst), std::filesystem::last_write_time(src));
  EXPECT_EQ(Copy_Files(src.c_str(), src.c_str()), 0u);
  EXPECT_EQ(Copy_Files((sb.root() + "/none").c_str(), dst.c_str()), 2u);
  const std::string empty = sb.root() + "/empty";
  ASSERT_EQ(plat::write_file_atomic(empty, "", 0), 0u);
  EXPECT_EQ(Copy_Files(empty.c_str(), (sb.root() + "/empty2").c_str()), 0u);
  EXPECT_TRUE(plat::file_exists(sb.root() + "/empty2"));
}

}  // namespace
