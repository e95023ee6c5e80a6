// Field images through the display engine stand-in: handles for G4 TIFF
// and BMP bytes the test drew, the second call ending the first handle in
// the same temporary file, refusals, and what the field and page leave
// behind when they go.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "OCX/RRLIB/RcgResult.h"
#include "OCX/RRLIB/tests/rr_test_util.h"
#include "outside/SHOWCORE/showcore.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/module.h"
#include "testkit/bitdraw.h"
#include "testkit/imagefiles.h"
#include "testkit/sandbox.h"

struct RRTestAccess {
  static void set_image(CRRField& f, const std::vector<uint8_t>& bytes) {
    f.m_image.Clear();
    ASSERT_EQ(f.m_image.Add(bytes.data(), static_cast<unsigned>(bytes.size())), 0);
  }
  static unsigned long put(CRRField& f) { return f.PutIThandle(); }
  static std::string temp(const CRRField& f) { return static_cast<const char*>(f.m_tmpimage); }
};

namespace {

testkit::Bitmap drawing(int seed) {
  testkit::Bitmap b(96, 32);
  b.fill_rect(4 + seed, 4, 40, 20);
  b.fill_rect(50, 8, 90 - seed, 28);
  return b;
}

std::vector<uint8_t> g4_tiff(const testkit::Sandbox& sandbox, int seed) {
  const std::string path = sandbox.make_dir("tiff" + std::to_string(seed)) + "/f.tif";
  EXPECT_TRUE(testkit::write_tiff_file(path, {testkit::TiffPage{drawing(seed), 200, 200, COMPRESSION_CCITTFAX4, true, ""}}));
  std::vector<uint8_t> bytes;
  EXPECT_EQ(plat::read_file(path, bytes), 0u);
  return bytes;
}

std::vector<uint8_t> bmp(int seed) { return testkit::bmp_bytes(drawing(seed), 200, 200, false); }

// The files of the state folder whose names start with "RRLIB".
std::vector<std::string> temporaries(const testkit::Sandbox& sandbox) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(sandbox.state_dir())) {
    if (e.path().filename().string().rfind("RRLIB", 0) == 0) out.push_back(e.path().string());
  }
  return out;
}

std::string file_text(const std::string& path) {
  std::vector<uint8_t> bytes;
  EXPECT_EQ(plat::read_file(path, bytes), 0u);
  return std::string(bytes.begin(), bytes.end());
}

// The engine held open by the test, to read its live count.
struct Engine {
  Engine() : module(plat::load_library("SHOWCORE.dll")) {
    live = reinterpret_cast<PFN_ts_live_handles>(plat::get_proc(module, "ts_live_handles"));
  }
  ~Engine() { plat::free_library(module); }
  plat::Module module;
  PFN_ts_live_handles live;
};

// Whether the engine is loaded in the process (asked without loading it).
bool engine_loaded() {
  const std::string path = plat::library_folder() + "/" + plat::library_file_name("SHOWCORE.dll");
  void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (h == nullptr) return false;
  dlclose(h);
  return true;
}

using rrtest::Console;

TEST(FieldImage, TiffAndBmpBytesGetHandles) {
  testkit::Sandbox sandbox;
  Engine engine;
  const int before = engine.live();
  CRRPage page;
  CRRField* tiff = page.AddField("TIFF", 1);
  CRRField* bitmap = page.AddField("BMP", 2);
  RRTestAccess::set_image(*tiff, g4_tiff(sandbox, 0));
  RRTestAccess::set_image(*bitmap, bmp(0));
  EXPECT_EQ(RRTestAccess::put(*tiff), 0u);
  EXPECT_EQ(RRTestAccess::put(*bitmap), 0u);
  EXPECT_NE(tiff->GetIThandle(), nullptr);
  EXPECT_NE(bitmap->GetIThandle(), nullptr);
  EXPECT_EQ(engine.live(), before + 2);
  // Each field has its own temporary file in the state folder, owner-only.
  const std::string name = RRTestAccess::temp(*tiff);
  EXPECT_EQ(name.rfind(sandbox.state_dir() + "/RRLIB", 0), 0u) << name;
  EXPECT_NE(name, RRTestAccess::temp(*bitmap));
  struct stat st {};
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(temporaries(sandbox).size(), 2u);
}

TEST(FieldImage, SecondCallEndsTheFirstHandleAndReusesTheFile) {
  testkit::Sandbox sandbox;
  Engine engine;
  const int before = engine.live();
  auto page = std::make_unique<CRRPage>();
  CRRField* f = page->AddField("F", 1);
  RRTestAccess::set_image(*f, g4_tiff(sandbox, 0));
  ASSERT_EQ(RRTestAccess::put(*f), 0u);
  const std::string name = RRTestAccess::temp(*f);
  EXPECT_EQ(engine.live(), before + 1);
  const std::vector<uint8_t> second = bmp(3);
  RRTestAccess::set_image(*f, second);
  ASSERT_EQ(RRTestAccess::put(*f), 0u);
  EXPECT_NE(f->GetIThandle(), nullptr);
  EXPECT_EQ(engine.live(), before + 1);  // the first handle was ended
  EXPECT_EQ(RRTestAccess::temp(*f), name);
  EXPECT_EQ(file_text(name), std::string(second.begin(), second.end()));
  EXPECT_EQ(temporaries(sandbox).size(), 1u);
  // Without image bytes the handle is released and none is made.
  RRTestAccess::set_image(*f, {});
  EXPECT_EQ(RRTestAccess::put(*f), 0u);
  EXPECT_EQ(f->GetIThandle(), nullptr);
  EXPECT_EQ(engine.live(), before);
  // The field made the file, so it deletes it, though it holds no handle.
  page.reset();
  EXPECT_TRUE(temporaries(sandbox).empty());
}

TEST(FieldImage, BytesThatAreNoImageGiveAnErrorAndNoHandle) {
  testkit::Sandbox sandbox;
  const std::vector<uint8_t> tiff = g4_tiff(sandbox, 0);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"text", std::vector<uint8_t>{'n', 'o', ' ', 'i', 'm', 'a', 'g', 'e'}},
      {"truncated TIFF", std::vector<uint8_t>(tiff.begin(), tiff.begin() + static_cast<long>(tiff.size() / 2))},
  };
  for (const auto& c : cases) {
    CRRPage page;
    CRRField* f = page.AddField("F", 1);
    RRTestAccess::set_image(*f, c.bytes);
    Console console;
    EXPECT_EQ(RRTestAccess::put(*f), 13u) << c.what;
    EXPECT_EQ(f->GetIThandle(), nullptr) << c.what;
    EXPECT_EQ(console.text, "CRRField::PutIThandle()\nCRRField::PutIThandle, イメージ一時ファイルの展開に失敗 -1\n")
        << c.what;
  }
  // The fields made files and deleted them, though they never held a handle.
  EXPECT_TRUE(temporaries(sandbox).empty());
}

TEST(FieldImage, NothingIsLeftAndTheEngineGoesAfterItsLastHandle) {
  testkit::Sandbox sandbox;
  ASSERT_FALSE(engine_loaded());
  auto first = std::make_unique<CRRPage>();
  auto second = std::make_unique<CRRPage>();
  CRRField* a = first->AddField("A", 1);
  CRRField* b = second->AddField("B", 1);
  RRTestAccess::set_image(*a, g4_tiff(sandbox, 1));
  RRTestAccess::set_image(*b, bmp(2));
  ASSERT_EQ(RRTestAccess::put(*a), 0u);
  ASSERT_EQ(RRTestAccess::put(*b), 0u);
  EXPECT_EQ(temporaries(sandbox).size(), 2u);
  // The second page goes: the first page's field still holds a handle, so
  // the engine stays.
  second.reset();
  ASSERT_TRUE(engine_loaded());
  {
    Engine engine;
    EXPECT_EQ(engine.live(), 1);
  }
  EXPECT_EQ(temporaries(sandbox).size(), 1u);
  first.reset();
  EXPECT_FALSE(engine_loaded());
  EXPECT_TRUE(temporaries(sandbox).empty());
}

TEST(FieldImage, FailuresBeforeTheEngineIsCalled) {
  testkit::Sandbox sandbox;
  // A field that never made a file deletes nothing when it goes.
  const std::string other = sandbox.state_dir() + "/RRLIBkeep";
  ASSERT_EQ(plat::write_file_atomic(other, "x", 1), 0u);
  { CRRField never; }
  EXPECT_TRUE(plat::file_exists(other));
  // The state folder's path is too long for the 260-byte name: 82.
  const std::string deep = sandbox.make_dir(std::string(150, 'd')) + "/" + std::string(150, 'e');
  ASSERT_EQ(plat::make_dirs(deep), 0u);
  {
    rrtest::ScopedEnv state("QUORREL_STATE", deep);
    CRRPage page;
    CRRField* f = page.AddField("F", 1);
    RRTestAccess::set_image(*f, bmp(0));
    Console console;
    EXPECT_EQ(RRTestAccess::put(*f), 82u);
    EXPECT_EQ(f->GetIThandle(), nullptr);
    EXPECT_EQ(console.text, "CRRField::PutIThandle()\n イメージ一時ファイルの作成に失敗 000000ce\n");
  }
  EXPECT_TRUE(std::filesystem::is_empty(deep));
  // Without the engine: the Windows error code, and no file is written.
  {
    rrtest::ScopedEnv folder("QUORREL_LIB_DIR", sandbox.make_dir("nolib"));
    CRRPage page;
    CRRField* f = page.AddField("F", 1);
    RRTestAccess::set_image(*f, bmp(0));
    EXPECT_EQ(RRTestAccess::put(*f), 126u);
    EXPECT_EQ(f->GetIThandle(), nullptr);
  }
  EXPECT_EQ(temporaries(sandbox), std::vector<std::string>{other});
}

}  // namespace
