// The library's exports through the shared library: functions and the
// process-wide data words a caller reads and sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/tests/dicset.h"
#include "Moji_Recog/src/glyphcore.h"
#include "platform/registry.h"
#include "testkit/sandbox.h"

namespace {

TEST(SharedLibrary, DataWordsAreTheLibrarysOwn) {
  logging_buffer[0] = 0;
  ocr_log(7, 0x8701, 0, 1);
  EXPECT_EQ(logging_buffer[0], 1);  // written by the library, seen here

  Vesk_Moji_Recog_Key = 0x4;
  int heap = 0;
  EXPECT_EQ(Vesk_MojiRecog_Set_private_heap(&heap), nullptr);
  EXPECT_EQ(Vesk_Moji_Recog_Key, 0x20004u);  // set by the library, seen here
  EXPECT_EQ(Vesk_MojiRecog_Set_private_heap(nullptr), &heap);
  EXPECT_EQ(Vesk_Moji_Recog_Key, 0x4u);
  Vesk_Moji_Recog_Key = 0;
  EXPECT_NE(Vesk_Moji_CPU_Info & 0xFF, 0xFFu);  // probed at load
  EXPECT_EQ(omr_mark.size(), 320u);
}

TEST(SharedLibrary, OpenParametersWritesTheTable) {
  testkit::Sandbox sb;
  ASSERT_EQ(Vesk_MojiRecog_Open_Parameters(), 0u);
  std::vector<plat::RegValue> values;
  ASSERT_EQ(plat::reg_list_values(HKEY_CURRENT_USER, "SOFTWARE\\Korvant\\Quorrel\\MojiRecog\\V3.2\\Settings",
                                  values),
            0u);
  // The table's rows, TYPECUTR's block, CLASSREAD's four and LOOSEHAND's word.
  EXPECT_EQ(values.size(), 43u);
  bool loosehand = false;
  for (const auto& v : values) loosehand |= v.name == "Vesk_HKanji_Free_RegPara";
  EXPECT_TRUE(loosehand);
  EXPECT_EQ(Vesk_MojiRecog_UnInstall_Parameters(), 0u);
}

TEST(SharedLibrary, InstallsAndOpensAWrittenSet) {
  testkit::Sandbox sb;
  const std::string src = sb.make_dir("set") + "/src";
  const std::string inst = sb.root() + "/set/inst";
  ASSERT_EQ(gctest::write_set_files(src), 0u);
  ASSERT_EQ(Vesk_MojiRecog_Install(src.c_str(), inst.c_str(), nullptr, 'C', 0), 0u);
  DIC_LIST* dic = Vesk_MojiRecog_Get_Area_of_DIC_LIST();
  ASSERT_NE(dic, nullptr);
  ASSERT_EQ(Vesk_MojiRecog_Open(dic), 0u);
  const CMP_CODETBL* one = Lookup_Convert_Codetbl(dic->a4_index, 0xF1);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->ank, '1');
  EXPECT_EQ(Vesk_MojiRecog_Close(dic), 0u);
  EXPECT_EQ(Vesk_MojiRecog_Free_Area_of_DIC_LIST(dic), 1);
  EXPECT_EQ(Vesk_MojiRecog_UnInstall(nullptr, 'D'), 0u);
}

}  // namespace
