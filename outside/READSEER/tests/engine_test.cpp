// READSEER recognising real pages over the engine link: the end-to-end order
// form, drawn as a scanner delivers it, over the trained dictionaries
// installed in the sandbox that host and engine share. The engine's result
// file equals, byte for byte, what the page library writes in process for
// the same page; a page lying a quarter turn off is recognised from a BMP
// that keeps its bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "OCX/CharRecog/link/enginelink.h"
#include "OCX/CharRecog/tests/trainedset.h"
#include "common/VeskShare/basekit.h"
#include "control/APIs/pgctl.h"
#include "outside/HARBORLIB/harborlib.h"
#include "outside/READSEER/readseer.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "testkit/sandbox.h"
#include "testkit/testenv.h"

namespace readseer {
namespace {

const std::string kProgram = READSEER_PATH;
const std::string kDictionaries = QUORREL_DICT_DIR;
const std::string kForm = ORDER_FORM;
const std::string kSeed = SEED_SETTINGS;
const std::string kPageTool = PAGE_TOOL;

std::vector<uint8_t> bytes_of(const std::string& path) {
  std::vector<uint8_t> out;
  EXPECT_EQ(plat::read_file(path, out), 0u) << path;
  return out;
}

// What the page library writes for the page in process (on a copy of the
// page, which alignment may turn and write back).
std::vector<uint8_t> in_process(const std::string& page, const std::string& copy, const std::string& result) {
  const std::vector<uint8_t> b = bytes_of(page);
  EXPECT_EQ(plat::write_file_atomic(copy, b.data(), b.size()), 0u);
  const char* form = kForm.c_str();
  PGCTL_LIBRARY* block = Q4vaOpenLibrary(nullptr, 1, &form);
  EXPECT_NE(block, nullptr) << std::hex << Q4vaGetError();
  if (block == nullptr) return {};
  EXPECT_EQ(Q4vaOpenPage(block, copy.c_str(), nullptr), 1) << std::hex << Q4vaGetError();
  EXPECT_EQ(Q4vaRecogPage(block, result.c_str()), 1) << std::hex << Q4vaGetError();
  Q4vaClosePage(block);
  Q4vaCloseLibrary(block);
  return bytes_of(result);
}

// A page drawn by the sample's page program; BMP when asked, through the
// image-file library.
std::string draw(const std::string& dir, const std::string& name, const std::vector<std::string>& args, bool bmp) {
  const std::string tif = dir + "/" + name + ".tif";
  std::vector<std::string> all{tif};
  all.insert(all.end(), args.begin(), args.end());
  uint32_t code = 99;
  EXPECT_EQ(plat::start_process(kPageTool, all, true, &code), 0u);
  EXPECT_EQ(code, 0u);
  if (!bmp) return tif;
  IM_IMAGE image{};
  uint32_t status = 0;
  EXPECT_NE(ImReadFile(tif.c_str(), &image, kImFormatTiff, 0, &status), 0u) << status;
  const std::string out = dir + "/" + name + ".bmp";
  const IM_WRITE_OPTIONS options{kImWriteBmp, {0, 0, 0}};
  EXPECT_EQ(ImWriteFile(out.c_str(), &image, kImFormatBmp, &options, 0, 0, nullptr, nullptr, 0, &status), 1u)
      << status;
  ImDestroyImage(&image, &status);
  return out;
}

struct EngineTest : ::testing::Test {
  testkit::Sandbox sb;
  std::string work = sb.make_dir("work");

  void SetUp() override {
    if (!readpanel_test::trained_set_built(kDictionaries))
      GTEST_SKIP() << "the trained dictionaries are not built (target dictionaries)";
    ASSERT_EQ(readpanel_test::install_trained_set(kDictionaries, kSeed, sb.root()), "");
  }
};

TEST_F(EngineTest, RecognisesPagesAsThePageLibraryDoesInProcess) {
  const std::string upright = draw(work, "upright", {"--page", "2"}, false);
  const std::string turned = draw(work, "turned", {"--page", "4", "--quarter"}, true);
  const std::vector<uint8_t> turned_bytes = bytes_of(turned);

  readpanel::EngineLink link;
  ASSERT_EQ(link.Open(kProgram), 0u);
  EXPECT_EQ(link.SendFormats(std::vector<std::string>{kForm}), 0u);
  EXPECT_EQ(link.SendImage(upright.c_str()), 0u);
  const std::string result = work + "/upright.NOT";
  EXPECT_EQ(link.StartRecognition(result.c_str()), 0u);
  EXPECT_EQ(plat::reg_get_dword(HKEY_LOCAL_MACHINE, plat::kFamilyKey, "ProductCode", 0), 2u);

  // A page lying a quarter turn off is turned upright by alignment; its
  // file is not written back.
  EXPECT_EQ(link.SendImage(turned.c_str()), 0u);
  const std::string turned_result = work + "/turned.NOT";
  EXPECT_EQ(link.StartRecognition(turned_result.c_str()), 0x61232200u);
  EXPECT_EQ(bytes_of(turned), turned_bytes);

  // An image that cannot be read is an engine error; the engine goes on.
  EXPECT_EQ(link.SendImage((work + "/none.tif").c_str()), kImageUnreadable | 14u);
  EXPECT_EQ(link.Send(readpanel::EngineCommand::SetScanner, ""), 0u);
  const int pid = link.ProcessId();
  link.Close();
  EXPECT_EQ(link.LastCode(), 0u);  // QUIT answered
  struct stat st;
  EXPECT_NE(stat(("/proc/" + std::to_string(pid)).c_str(), &st), 0);

  const std::vector<uint8_t> got = bytes_of(result);
  const std::string text(got.begin(), got.end());
  EXPECT_EQ(got, in_process(upright, work + "/upright-copy.tif", work + "/upright-in-process.NOT"));
  EXPECT_NE(text.find("SID=\"0001\""), std::string::npos);
  EXPECT_NE(text.find("<MARK "), std::string::npos);  // marks as mark elements

  const std::vector<uint8_t> got_turned = bytes_of(turned_result);
  EXPECT_EQ(got_turned, in_process(turned, work + "/turned-copy.bmp", work + "/turned-in-process.NOT"));
  EXPECT_NE(std::string(got_turned.begin(), got_turned.end()).find("SID=\"0001\""), std::string::npos);
}

TEST_F(EngineTest, ANewSetClosesTheFormsOfTheLastOne) {
  const std::string page = draw(work, "page", {"--page", "1"}, false);
  readpanel::EngineLink link;
  ASSERT_EQ(link.Open(kProgram), 0u);
  // A form that cannot be read is an engine error.
  EXPECT_EQ(link.SendFormats(std::vector<std::string>{work + "/none.def"}) & 0xC0000000u, 0xC0000000u);
  EXPECT_FALSE(link.TransferFailed());
  // A set of the form alone, after another command, recognises.
  EXPECT_EQ(link.SendImage(page.c_str()), 0u);
  EXPECT_EQ(link.SendFormats(std::vector<std::string>{kForm}), 0u);
  EXPECT_EQ(link.StartRecognition((work + "/r.NOT").c_str()), 0u);
  // A new set without the form: nothing to recognise with.
  EXPECT_EQ(link.SendImage(page.c_str()), 0u);
  EXPECT_EQ(link.SendFormats(std::vector<std::string>{work + "/none.def"}) & 0xC0000000u, 0xC0000000u);
  EXPECT_EQ(link.StartRecognition((work + "/r2.NOT").c_str()) & 0xC0000000u, 0xC0000000u);
  link.Close();
  EXPECT_EQ(link.LastCode(), 0u);
}

}  // namespace
}  // namespace readseer
