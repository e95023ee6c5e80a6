// The registry parameter table: first opening writes every row with its
// built-in default; later openings read the three option words, and the
// stored tables only while Key bit 0x4 is stored.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/ctl/params.h"
#include "Moji_Recog/src/ctl/workmem.h"
#include "Moji_Recog/src/glyphcore.h"
#include "platform/registry.h"
#include "testkit/sandbox.h"

namespace {

// The registry path under HKEY_CURRENT_USER that holds the parameter values.
const std::string kSettings = "SOFTWARE\\Korvant\\Quorrel\\MojiRecog\\V3.2\\Settings";

// Puts every process-wide variable of the table back to its default.
void restore_defaults() {
  // A row with a word pointer holds one 32-bit value read little-endian from its default bytes;
  // any other row gets `size` default bytes copied into its storage.
  for (int i = 0; i < glyphcore::kParameterRows; ++i) {
    const auto& row = glyphcore::parameter_table()[i];
    const auto def = glyphcore::parameter_default(i);
    if (row.word != nullptr) {
      *row.word = glyphcore::le32(def.data());
    } else {
      std::memcpy(row.bytes, def.data(), row.size);
    }
  }
}

// The tables are process-wide, so defaults are restored both before and after each test; sb is
// where tests write registry values.
class Parameters : public ::testing::Test {
 protected:
  void SetUp() override { restore_defaults(); }
  void TearDown() override { restore_defaults(); }
  testkit::Sandbox sb;
};

TEST_F(Parameters, FirstOpeningWritesAllRowsWithTheirDefaults) {
  // A non-zero result means the key is absent, as it is again after uninstalling below, so this
  // opening is the first one.
  ASSERT_NE(plat::reg_key_exists(HKEY_CURRENT_USER, kSettings.c_str()), 0u);
  ASSERT_EQ(Vesk_MojiRecog_Open_Parameters(), 0u);

  std::vector<plat::RegValue> values;
  ASSERT_EQ(plat::reg_list_values(HKEY_CURRENT_USER, kSettings.c_str(), values), 0u);
  // The table's rows, the block of TYPECUTR, the four of CLASSREAD and the
  // word of LOOSEHAND, which lie in the library folder.
  EXPECT_EQ(values.size(), 43u);
  for (int i = 0; i < glyphcore::kParameterRows; ++i) {
    const auto& row = glyphcore::parameter_table()[i];
    SCOPED_TRACE(row.name);
    uint32_t type = 0;
    std::vector<uint8_t> data(row.size + 8);
    uint32_t size = static_cast<uint32_t>(data.size());
    ASSERT_EQ(plat::reg_get_value(HKEY_CURRENT_USER, kSettings.c_str(), row.name, &type, data.data(), &size), 0u);
    EXPECT_EQ(type, row.type);
    ASSERT_EQ(size, row.size);
    const auto def = glyphcore::parameter_default(i);
    EXPECT_EQ(0, std::memcmp(data.data(), def.data(), row.size));
  }
}

TEST_F(Parameters, TableRowsHaveTheirSizesAndOrder) {
  const char* names[] = {"Vesk_Moji_Recog_OpenFunction", "Vesk_Moji_Recog_Parameter", "Vesk_Moji_Recog_Key",
                         "ocr_ebcdic", "ndfltcst", "bf_hokan_data", "bf_paratbl_data", "ers_extrn_para",
                         "vecextern", "vec_toku_para", "fdedit_paratbl_data", "fdedit_val_init",
                         "fldedt_ebcdic", "fldedt_dakhan", "fldedt_komoji", "fld_cntl_paratbl_data",
                         "fld_paratbl_data", "fld_fcut_paratbl_data", "fld_tank_paratbl_data",
                         "hf_param_data", "hf_paratbl_data", "omr_paratbl_data", "omr_mark",
                         "tk_ext_data", "tk_rcg_route", "tk_catg", "tk_dic4", "tk_to", "Init_Typeanks",
                         "rec_chngflg", "rec_chngtbl", "rec_symtbl", "knj_pst_paratbl_data",
                         "fld_retry_paratbl_data", "fld_kankyou_paratbl_data", "fld_jikan_paratbl_data",
                         "jkn_code_tbl"};
  const uint32_t sizes[] = {4, 4, 4, 512, 928, 8, 168, 12, 240, 4, 696, 24, 256, 52, 18, 72, 312, 72, 72,
                            188, 840, 432, 320, 96, 40, 11, 11, 5, 22, 4, 50, 24, 264, 288, 96, 840, 3072};
  // 37 names and 37 sizes; each row's default must have the same size as the row.
  ASSERT_EQ(glyphcore::parameter_table().size(), 37u);
  for (int i = 0; i < 37; ++i) {
    EXPECT_STREQ(glyphcore::parameter_table()[i].name, names[i]);
    EXPECT_EQ(glyphcore::parameter_table()[i].size, sizes[i]) << names[i];
    EXPECT_EQ(glyphcore::parameter_default(i).size(), sizes[i]) << names[i];
  }
}

// Hand-written stored bytes of a few defaults, so that a wrong serializer or
// a slipped table shows here.
TEST_F(Parameters, DefaultsMatchHandWrittenBytes) {
  // fld_paratbl_data row 3: 'X', 'm', 5.08 mm.
  const uint8_t row3[24] = {'X', 'm', 0, 0, 0, 0, 0, 0, 0x52, 0xB8, 0x1E, 0x85, 0xEB, 0x51, 0x14, 0x40,
                            0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(glyphcore::fld_paratbl_data.data() + 3 * 24, row3, 24));
  // fld_paratbl_data row 2: plain 80.
  const uint8_t row2[24] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 80, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(glyphcore::fld_paratbl_data.data() + 2 * 24, row2, 24));
  const uint8_t code_table_head[16] = {0x6F, 0x5A, 0xA9, 0xA1, 0xAA, 0xA1, 0, 0, 0, 0, 1, 0, 0, 0xE7, 0xE7, 0};
  EXPECT_EQ(0, std::memcmp(glyphcore::ndfltcst.data(), code_table_head, 16));
  // The kind bytes of ndfltcst start at offset 32, one per code.
  EXPECT_EQ(glyphcore::ndfltcst[32 + 0x40], 0x1F);   // space: every kind
  EXPECT_EQ(glyphcore::ndfltcst[32 + 0xF3], 0x04);   // digit 3
  EXPECT_EQ(glyphcore::ndfltcst[32 + 0xE7], 0x09);   // X: letter and special
  EXPECT_EQ(glyphcore::ndfltcst[32 + 0x81], 0x10);   // katakana a
  // A 16-bit table at 544 covers codes from 0x40 up. The entry for 0xC1 sits at 544 + 2 × 0x81 =
  // 802 and holds 0xC1 itself.
  EXPECT_EQ(glyphcore::le16(glyphcore::ndfltcst.data() + 544 + 2 * (0xC1 - 0x40)), 0xC1);
  // Row 29 is rec_chngflg, 4 bytes.
  const auto flag = glyphcore::parameter_default(29);
  EXPECT_EQ(std::vector<uint8_t>(flag.begin(), flag.end()), (std::vector<uint8_t>{0x7F, 0, 0, 0x80}));
  // omr_mark layout 4, value 0 = 3.05 mm.
  EXPECT_DOUBLE_EQ(glyphcore::load_f64(omr_mark.data() + 4 * 64), 3.05);
  // Voiced kana ga (0xCA) from ka (0x86); small kana of a (0x81) is 0x47.
  EXPECT_EQ(glyphcore::fldedt_dakhan[10], 0xCA);
  // fldedt_dakhan's 52 bytes are two 26-entry halves; entry 10 of the first pairs with entry 10 of
  // the second.
  EXPECT_EQ(glyphcore::fldedt_dakhan[26 + 10], 0x86);
  EXPECT_EQ(glyphcore::fldedt_komoji[9], 0x47);
  EXPECT_EQ(glyphcore::fldedt_ebcdic[0x86], 0x02);
  EXPECT_EQ(glyphcore::fldedt_ebcdic[0x9D], 0x06);
  // jkn_code_tbl row of the comma 0x6B: {0x6B, 0, 3, 3, 0, 0x41}.
  const uint8_t comma[12] = {0x6B, 0, 0, 0, 3, 0, 3, 0, 0, 0, 0x41, 0};
  EXPECT_EQ(0, std::memcmp(glyphcore::jkn_code_tbl.data() + 12 * 0x6B, comma, 12));
  const uint8_t hokan[8] = {5, 0, 16, 0, 100, 0, 8, 0};
  EXPECT_EQ(0, std::memcmp(glyphcore::bf_hokan_data.data(), hokan, 8));
}

TEST_F(Parameters, ParamRowRoundTrip) {
  const glyphcore::ParamRow in{'W', 'D', 1.25, 333, 77};
  uint8_t bytes[24];
  // Filled with 0xCC first, so bytes 2 and 23 reading 0 show that store_row writes its padding as
  // zeros.
  std::memset(bytes, 0xCC, sizeof bytes);
  glyphcore::store_row(bytes, in);
  const glyphcore::ParamRow out = glyphcore::load_row(bytes);
  EXPECT_EQ(out.axis, 'W');
  EXPECT_EQ(out.unit, 'D');
  EXPECT_EQ(out.value, 1.25);
  EXPECT_EQ(out.input, 333);
  EXPECT_EQ(out.result, 77);
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(bytes[23], 0);
}

TEST_F(Parameters, StoredTablesTakeEffectOnlyWithKeyBit4) {
  ASSERT_EQ(Vesk_MojiRecog_Open_Parameters(), 0u);
  auto changed = glyphcore::fld_paratbl_data;
  // Only row 2's 16-bit field at offset 16 changes.
  glyphcore::put16(changed.data() + 2 * 24 + 16, 99);  // row 2: 80 -> 99
  sb.set_binary(HKEY_CURRENT_USER, kSettings, "fld_paratbl_data", changed.data(),
                static_cast<uint32_t>(changed.size()));
  sb.set_dword(HKEY_CURRENT_USER, kSettings, "Vesk_Moji_Recog_Parameter", 3);

  ASSERT_EQ(Vesk_MojiRecog_Open_Parameters(), 0u);
  EXPECT_EQ(Vesk_Moji_Recog_Parameter, 3u);  // the three words are always read
  // Key bit 0x4 is still clear, so the stored table is not loaded.
  EXPECT_NE(glyphcore::fld_paratbl_data, changed);
  EXPECT_EQ(glyphcore::le16(glyphcore::fld_paratbl_data.data() + 2 * 24 + 16), 80);

  sb.set_dword(HKEY_CURRENT_USER, kSettings, "Vesk_Moji_Recog_Key", 0x4);
  ASSERT_EQ(Vesk_MojiRecog_Open_Parameters(), 0u);
  EXPECT_EQ(Vesk_Moji_Recog_Key, 0x4u);
  EXPECT_EQ(glyphcore::fld_paratbl_data, changed);
}

TEST_F(Parameters, ShortValueReplacesFirstBytesLongValueIsIgnored) {
  ASSERT_EQ(Vesk_MojiRecog_Open_Parameters(), 0u);
  sb.set_dword(HKEY_CURRENT_USER, kSettings, "Vesk_Moji_Recog_Key", 0x4);
  const uint8_t shorter[2] = {0xAA, 0xBB};
  // tk_to is 5 bytes; a 2-byte value replaces only its first two.
  sb.set_binary(HKEY_CURRENT_USER, kSettings, "tk_to", shorter, 2);
  std::vector<uint8_t> longer(13, 0x55);
  // tk_catg is 11 bytes; a 13-byte value is ignored whole, so its first byte keeps the default
  // 0xF0.
  sb.set_binary(HKEY_CURRENT_USER, kSettings, "tk_catg", longer.data(), 13);
  ASSERT_EQ(Vesk_MojiRecog_Open_Parameters(), 0u);
  // Bytes 2 to 4 keep their defaults 4, 6 and 2.
  EXPECT_EQ(glyphcore::tk_to, (std::array<uint8_t, 5>{0xAA, 0xBB, 4, 6, 2}));
  EXPECT_EQ(glyphcore::tk_catg[0], 0xF0);
}

TEST_F(Parameters, InstallNeverRewritesAnExistingKey) {
  sb.set_dword(HKEY_CURRENT_USER, kSettings, "Vesk_Moji_Recog_Key", 0x4);
  ASSERT_EQ(Vesk_MojiRecog_Install_Parameters(), 0u);
  std::vector<plat::RegValue> values;
  ASSERT_EQ(plat::reg_list_values(HKEY_CURRENT_USER, kSettings.c_str(), values), 0u);
  // Install wrote nothing into the existing key; only the one value stored above is there.
  EXPECT_EQ(values.size(), 1u);
  // Uninstalling removes the key, so the next install writes all 43 values.
  EXPECT_EQ(Vesk_MojiRecog_UnInstall_Parameters(), 0u);
  EXPECT_NE(plat::reg_key_exists(HKEY_CURRENT_USER, kSettings.c_str()), 0u);
  ASSERT_EQ(Vesk_MojiRecog_Install_Parameters(), 0u);
  values.clear();
  ASSERT_EQ(plat::reg_list_values(HKEY_CURRENT_USER, kSettings.c_str(), values), 0u);
  EXPECT_EQ(values.size(), 43u);  // with TYPECUTR's, CLASSREAD's and LOOSEHAND's blocks
}

TEST_F(Parameters, ProcessorOverride) {
  glyphcore::probe_processor_level();
  const uint32_t probed = Vesk_Moji_CPU_Info;
  EXPECT_GE(probed & 0xFF, 1u);
  EXPECT_LE(probed & 0xFF, 4u);
  // In these cases the key's top nibble picks the level: 7 gives 0 and 3 gives 3. Both 1 and 0
  // leave the starting level 1, and the low bits 0x4 make no difference.
  struct Case { uint32_t key; uint32_t level; } cases[] = {
      {0x70000000, 0}, {0x30000000, 3}, {0x10000004, 1}, {0x00000000, 1}};
  for (const auto& c : cases) {
    // Each case starts from level 1 with the probed upper bits, which must come through unchanged.
    Vesk_Moji_CPU_Info = (probed & ~0xFFu) | 1;
    Vesk_Moji_Recog_Key = c.key;
    glyphcore::apply_processor_override();
    EXPECT_EQ(Vesk_Moji_CPU_Info & 0xFF, c.level) << std::hex << c.key;
    EXPECT_EQ(Vesk_Moji_CPU_Info & ~0xFFu, probed & ~0xFFu);
  }
  // Restores the probed value and a zero key so later tests see neither case's setting.
  Vesk_Moji_CPU_Info = probed;
  Vesk_Moji_Recog_Key = 0;
}

TEST_F(Parameters, PrivateHeapSwitchesKeyBit) {
  Vesk_Moji_Recog_Key = 0x4;
  int token = 0;
  // Setting a heap returns the previous one (none yet) and adds bit 0x20000 to the key; passing
  // null hands back the set pointer and clears the bit.
  EXPECT_EQ(Vesk_MojiRecog_Set_private_heap(&token), nullptr);
  EXPECT_EQ(Vesk_Moji_Recog_Key, 0x20004u);
  // Allocated while the bit is set, so it comes from the private heap.
  void* area = glyphcore::work_alloc(100, false);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(Vesk_MojiRecog_Set_private_heap(nullptr), &token);
  EXPECT_EQ(Vesk_Moji_Recog_Key, 0x4u);
  // Given back to the private heap although the bit is clear now.
  Moji_Recog_Memory_Delete(area);
  Vesk_Moji_Recog_Key = 0;
}

TEST_F(Parameters, ScopedAreasAreLeftToTheirScope) {
  Vesk_Moji_Recog_Key = glyphcore::kKeyScopedWork;
  {
    glyphcore::WorkArea area(1 << 20);  // megabytes never sit on the stack
    ASSERT_TRUE(area);
    Moji_Recog_Memory_Delete(area.get());  // nothing: the scope gives it back
    // Writing the whole megabyte after the delete call shows the area still belongs to the scope.
    std::memset(area.get(), 1, 1 << 20);
  }
  Vesk_Moji_Recog_Key = 0;
}

}  // namespace
