// The outside printed cutter as the library binds it: the parameter
// installation writes its block, and the version the platform layer reads
// from the stand-in and from the two recording doubles (3.1.10.2 and
// 3.1.10.3) that the driver's version rule is tested with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "Moji_Recog/src/ctl/dllbind.h"
#include "Moji_Recog/src/diclist.h"
#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/glyphcore.h"
#include "Moji_Recog/src/typeanks_ctx.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "testkit/sandbox.h"

namespace {

using namespace glyphcore;

struct Env {
  std::string name;
  Env(const char* n, const std::string& v) : name(n) { setenv(n, v.c_str(), 1); }
  ~Env() { unsetenv(name.c_str()); }
};

std::string settings_key() {
  HKEY root{};
  char path[520];
  EXPECT_EQ(Vesk_MojiRecog_GetRegPath_Parameters(&root, path, sizeof path), 1);
  return path;
}

// The first opening on a machine stores the stand-in's block as the
// stand-in defines it, and a cutter that is not installed stores nothing.
TEST(TypeCutrBinding, FirstOpeningWritesTheCutterBlock) {
  struct Case {
    const char* name;
    std::string folder;
    bool stored;
  };
  const Case cases[] = {
      {"stand-in", TYPECUTR_STANDIN_DIR, true},
      {"not installed", CLASSREAD_DOUBLE_DIR, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::Sandbox sb;
    Env dir("QUORREL_LIB_DIR", c.folder);
    ASSERT_EQ(Vesk_MojiRecog_Open_Parameters(), 0u);
    uint8_t stored[8] = {};
    uint32_t size = sizeof stored;
    const uint32_t rc = Reg_Operate(HKEY_CURRENT_USER, settings_key().c_str(), "wf_KK_WinTaCut_RegPara",
                                    REG_BINARY, stored, &size, 'R');
    if (!c.stored) {
      EXPECT_NE(rc, 0u);
      continue;
    }
    ASSERT_EQ(rc, 0u);
    EXPECT_EQ(size, 8u);
    // Size mark 8, speck limit 6 dots, reach 150 hundredths of the pitch.
    const uint8_t expected[8] = {8, 0, 6, 0, 150, 0, 0, 0};
    EXPECT_EQ(std::memcmp(stored, expected, sizeof expected), 0);
  }
}

// Each double loads by name from its folder, reports its version, takes its
// block from the registry and records what its entry receives.
TEST(TypeCutrBinding, DoublesReportTheirVersionsAndRecordTheirCalls) {
  struct Case {
    const char* folder;
    uint16_t last;
  };
  const Case cases[] = {{TYPECUTR_DOUBLE_DIR_3_1_10_2, 2}, {TYPECUTR_DOUBLE_DIR_3_1_10_3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    testkit::Sandbox sb;
    Env dir("QUORREL_LIB_DIR", c.folder);
    const std::string log = sb.root() + "/typecutr.log";
    Env logging("QUORREL_TEST_TYPECUTR_LOG", log);
    Env answer("QUORREL_TEST_TYPECUTR_ANSWER", "7");
    ASSERT_EQ(Vesk_MojiRecog_Open_Parameters(), 0u);
    const uint8_t changed[8] = {'S', 'E', 'T', '!', 0, 0, 0, 0};
    sb.set_binary(HKEY_CURRENT_USER, settings_key(), "wf_KK_WinTaCut_RegPara", changed, sizeof changed);

    plat::Module m = nullptr;
    auto entry = reinterpret_cast<WinTypeAnkMainFn>(Get_Dll_Function_Address(&m, kTypeCutrLibrary, kTypeCutrEntry));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(plat::module_version(m), plat::file_version(3, 1, 10, c.last));
    EXPECT_EQ(DLL_RegPara_Read(m, kTypeCutrRegPara), 1);

    CCB ccbs[3]{};
    ccbs[0].category = 0x0015;
    TYPEANKS_CTX ctx{};
    ctx.ccbs = ccbs;
    ctx.count = 3;
    EXPECT_EQ(entry(&ctx), 7);
    Get_Dll_Function_Address(&m, nullptr, nullptr);

    std::ifstream in(log);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "cut version=" + std::to_string(c.last) + " category=0015 count=3 block=53455421");
  }
}

}  // namespace
