// The shipped library as the recognition library binds it: registry values
// reach its blocks, and the files its list names become the dynamic
// dictionaries of a context that opens.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Moji_Recog/src/ctl/recognisers.h"
#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/glyphcore.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "testkit/sandbox.h"
#include "testkit/testenv.h"

namespace {

std::string settings_key() {
  HKEY root{};
  char path[520];
  EXPECT_EQ(Vesk_MojiRecog_GetRegPath_Parameters(&root, path, sizeof path), 1);
  return path;
}

TEST(Handoff, RegistryValuesReachTheBlocks) {
  testkit::Sandbox sb;
  testkit::Env dir("QUORREL_LIB_DIR", CLASSREAD_LIB_DIR);
  // Opening the parameters writes the library's built-in blocks.
  ASSERT_EQ(Vesk_MojiRecog_Open_Parameters(), 0u);
  const std::string key = settings_key();
  std::vector<uint8_t> stored;
  ASSERT_EQ(plat::reg_read_binary(HKEY_CURRENT_USER, key.c_str(), "Vesk_HKanji_Dynamic_RegPara", stored), 0u);
  EXPECT_EQ((std::vector<uint8_t>{8, 0, 8, 0, 5, 0, 5, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
            stored);

  const uint8_t para[26] = {3, 0, 4, 0, 5, 0, 6, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF};
  sb.set_binary(HKEY_CURRENT_USER, key, "Vesk_HKanji_Dynamic_RegPara", para, sizeof para);
  sb.set_string(HKEY_CURRENT_USER, key, "Vesk_HKanji_Dynamic_RegDic0", "groups");
  sb.set_string(HKEY_CURRENT_USER, key, "Vesk_HKanji_Dynamic_RegDic2", "％％");
  plat::Module module = nullptr;
  ASSERT_NE(nullptr, glyphcore::classread_bind(&module));
  const auto* block = static_cast<const uint8_t*>(plat::get_proc(module, "Vesk_HKanji_Dynamic_RegPara"));
  const auto* dic0 = static_cast<const char*>(plat::get_proc(module, "Vesk_HKanji_Dynamic_RegDic0"));
  const auto* dic1 = static_cast<const char*>(plat::get_proc(module, "Vesk_HKanji_Dynamic_RegDic1"));
  const auto* dic2 = static_cast<const char*>(plat::get_proc(module, "Vesk_HKanji_Dynamic_RegDic2"));
  ASSERT_TRUE(block != nullptr && dic0 != nullptr && dic1 != nullptr && dic2 != nullptr);
  EXPECT_EQ(0, std::memcmp(para, block, sizeof para));
  EXPECT_STREQ("groups", dic0);
  EXPECT_STREQ("％％", dic2);
  // The built-in class text was stored and read back unchanged.
  EXPECT_EQ(0, std::strncmp("％０１２３４５６７８９　＃", dic1, 26));
  glyphcore::Get_Dll_Function_Address(&module, nullptr, nullptr);
  EXPECT_EQ(nullptr, module);
}

// The name dictionary is the one the build makes from ipadic-common; the
// address and postal-code images are small stand-ins of their kinds.
TEST(Handoff, ListedFilesBecomeTheDynamicDictionaries) {
  testkit::Sandbox sb;
  testkit::Env dir("QUORREL_LIB_DIR", CLASSREAD_LIB_DIR);
  const std::string data = sb.make_dir("dic");
  const std::string names = QUORREL_NAME_DIC;
  if (!std::filesystem::exists(names)) GTEST_SKIP() << "no name dictionary: ipadic-common is not installed";
  std::ofstream(data + "/addresses.dic", std::ios::binary) << std::string("\0\0\xDC\x02", 4) << std::string(12, '\0');
  std::ofstream(data + "/postal.dic", std::ios::binary) << std::string("\0\0\xDC\x82", 4) << std::string(12, '\0');
  const struct {
    const char* key;
    std::string path;
    uint8_t kind_low;
    uint64_t size;
  } files[] = {{"DICN", names, 0x03, std::filesystem::file_size(names)},
               {"DICA", data + "/addresses.dic", 0x02, 16},
               {"DICZ", data + "/postal.dic", 0x82, 16}};
  std::ofstream ini(plat::registry_folder() + "/Opalith.ini", std::ios::binary);
  ini << "[TDIC]\r\n";
  for (const auto& f : files) ini << f.key << "=" << f.path << "\r\n";
  ini.close();
  DIC_LIST* dic = Vesk_MojiRecog_Get_Area_of_DIC_LIST();
  ASSERT_NE(nullptr, dic);
  ASSERT_EQ(0u, Vesk_MojiRecog_Open(dic));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(files[i].path);
    ASSERT_NE(nullptr, dic->dynamic[i]);
    EXPECT_EQ(0xDC, dic->dynamic[i][2]);
    EXPECT_EQ(files[i].kind_low, dic->dynamic[i][3]);
    EXPECT_EQ(files[i].size, dic->map[glyphcore::kDicSlots - 7 + i].size);
  }
  EXPECT_EQ(nullptr, dic->dynamic[3]);
  EXPECT_EQ(0u, Vesk_MojiRecog_Close(dic));
  Vesk_MojiRecog_Free_Area_of_DIC_LIST(dic);
}

// The build's own Opalith.ini, copied into the store's folder as
// scripts/run-sample does: its three files open as the dynamic
// dictionaries, in the order DICN, DICA, DICZ, each the size it states.
TEST(Handoff, TheBuiltIniNamesTheBuiltDictionaries) {
  testkit::Sandbox sb;
  testkit::Env dir("QUORREL_LIB_DIR", CLASSREAD_LIB_DIR);
  if (!std::filesystem::exists(QUORREL_NAME_DIC)) GTEST_SKIP() << "no name dictionary: ipadic-common is not installed";
  ASSERT_TRUE(std::filesystem::exists(QUORREL_BUILT_INI)) << "the build writes it (target address_dictionaries)";
  std::filesystem::copy_file(QUORREL_BUILT_INI, plat::registry_folder() + "/Opalith.ini");
  DIC_LIST* dic = Vesk_MojiRecog_Get_Area_of_DIC_LIST();
  ASSERT_NE(nullptr, dic);
  ASSERT_EQ(0u, Vesk_MojiRecog_Open(dic));
  const uint8_t kinds[3] = {0x03, 0x02, 0x82};
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(nullptr, dic->dynamic[i]) << i;
    EXPECT_EQ(0xDC, dic->dynamic[i][2]);
    EXPECT_EQ(kinds[i], dic->dynamic[i][3]);
    const uint64_t mapped = dic->map[glyphcore::kDicSlots - 7 + i].size;
    if (i > 0) {
      const uint8_t* d = dic->dynamic[i];
      EXPECT_EQ(mapped, (uint64_t{d[4]} << 24) | (uint64_t{d[5]} << 16) | (uint64_t{d[6]} << 8) | d[7]) << i;
    }
  }
  EXPECT_EQ(nullptr, dic->dynamic[3]);
  EXPECT_EQ(0u, Vesk_MojiRecog_Close(dic));
  Vesk_MojiRecog_Free_Area_of_DIC_LIST(dic);
}

}  // namespace
