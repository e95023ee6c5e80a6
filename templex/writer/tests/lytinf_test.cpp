// The definition file handle: open, change the file names, write, close.
#include <sys/stat.h>

#include <type_traits>

#include "templex/writer/tests/wtest.h"

namespace {

using wtest::U;

// The handle deletes its header in lytinf_Close and in the destructor, so a copy sharing headp_
// would free it twice.
static_assert(!std::is_copy_constructible_v<CTBFMT_LYTINF> &&
                  !std::is_copy_assignable_v<CTBFMT_LYTINF>,
              "two handles must never own one definition");

// One image, one sheet and one RECOG field; the tests compare the model and sheet names against
// the two SRC values given here.
constexpr std::string_view kDef =
    "<FMT_VER VER=02>\r\n<FMT_UNIT X=400 Y=400>\r\n<IMG SRC=\"forms\\a.tif\">\r\n"
    "<SHEET SRC=\"forms\\a.skl\">\r\n"
    "<FIELD NAME=\"F1\" SEQ=1 TYPE=RECOG RCG_TYPE=HAND_ANK>\r\n"
    "\t<RECT U=10 D=60 L=10 R=60 TYPE=FIX_HAND_ANK>\r\n\t</RECT>\r\n</FIELD>\r\n";

class Lytinf : public wtest::WriterTest {
 protected:
  // Each test starts from a fresh copy of kDef written to form.def in the test's own folder.
  void SetUp() override {
    WriterTest::SetUp();
    file_ = path("form.def");
    testkit::write_bytes(file_, kDef);
  }
  std::string file_;
};

TEST_F(Lytinf, ChangesTheSheetNameAndWritesItBack) {
  CTBFMT_LYTINF handle;
  EXPECT_EQ(handle.lytinf_Get_headp(), nullptr);
  ASSERT_EQ(U(handle.lytinf_Open(file_.c_str())), 0u);
  ASSERT_NE(handle.lytinf_Get_headp(), nullptr);
  // Only the sheet changes; a null image leaves the model's name as read, which the reread below
  // checks.
  EXPECT_EQ(handle.lytinf_Chg_ImgAndSheet(nullptr, "x.skl"), 1);
  EXPECT_EQ(handle.lytinf_Write(file_.c_str()), 1);
  handle.lytinf_Close();
  EXPECT_EQ(handle.lytinf_Get_headp(), nullptr);

  int32_t rc = -1;
  // Reads the written file back through a separate header, so the check does not rest on the
  // handle's memory.
  auto h = read_file(file_, &rc);
  ASSERT_EQ(U(rc), 0u);
  EXPECT_STREQ(h->head_Get_ftrcp()->ftr_Get_constsrc(), "x.skl");
  EXPECT_STREQ(h->head_Get_modelcp()->model_Get_constsrc(), "forms\\a.tif");

  // Both names at once.
  ASSERT_EQ(U(handle.lytinf_Open(file_.c_str())), 0u);
  // This open follows Close and so reads the rewritten file; both names are then replaced in
  // memory only, since nothing is written afterwards.
  EXPECT_EQ(handle.lytinf_Chg_ImgAndSheet("b.tif", "b.skl"), 1);
  auto* held = static_cast<CTBFMT_HEAD*>(handle.lytinf_Get_headp());
  EXPECT_STREQ(held->head_Get_modelcp()->model_Get_constsrc(), "b.tif");
  EXPECT_STREQ(held->head_Get_ftrcp()->ftr_Get_constsrc(), "b.skl");
}

TEST_F(Lytinf, ARefusedNameAnswers0AndTouchesNothing) {
  const std::string before = wtest::slurp(file_);
  CTBFMT_LYTINF handle;
  ASSERT_EQ(U(handle.lytinf_Open(file_.c_str())), 0u);
  auto* held = static_cast<CTBFMT_HEAD*>(handle.lytinf_Get_headp());
  struct {
    const char* image;
    const char* sheet;
  } refused[] = {
      {"a*b.tif", "ok.skl"},  // refused image: the sheet stays too
      {nullptr, "a?b.skl"},
      {nullptr, "x<y.skl"},
      {"", nullptr},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.image ? c.image : c.sheet);
    // An empty image name is refused as well.
    EXPECT_EQ(handle.lytinf_Chg_ImgAndSheet(c.image, c.sheet), 0);
    EXPECT_STREQ(held->head_Get_modelcp()->model_Get_constsrc(), "forms\\a.tif");
    EXPECT_STREQ(held->head_Get_ftrcp()->ftr_Get_constsrc(), "forms\\a.skl");
  }
  // No write was called, so the file keeps its bytes.
  EXPECT_EQ(wtest::slurp(file_), before);
}

TEST_F(Lytinf, HoldsOneDefinitionAtATime) {
  CTBFMT_LYTINF handle;
  // With nothing open, every call answers 0 and the file is not touched.
  EXPECT_EQ(handle.lytinf_Chg_ImgAndSheet("a.tif", nullptr), 0);
  EXPECT_EQ(handle.lytinf_Write(file_.c_str()), 0);

  // A missing file: the code of the reading, and an empty definition held
  // that cannot be written.
  const std::string missing = path("missing.def");
  EXPECT_EQ(U(handle.lytinf_Open(missing.c_str())), 0xE3002600u);
  ASSERT_NE(handle.lytinf_Get_headp(), nullptr);
  // The failed reading left no model or sheet record, so the change answers 0 before anything is
  // set.
  EXPECT_EQ(handle.lytinf_Chg_ImgAndSheet("a.tif", "a.skl"), 0);
  EXPECT_EQ(handle.lytinf_Write(path("out.def").c_str()), 0);
  EXPECT_FALSE(plat::file_exists(path("out.def")));

  // A second open keeps what is held.
  void* first = handle.lytinf_Get_headp();
  // Answers 0 at once without reading the file; the held header stays the same object.
  EXPECT_EQ(U(handle.lytinf_Open(file_.c_str())), 0u);
  EXPECT_EQ(handle.lytinf_Get_headp(), first);
  handle.lytinf_Close();
  // After Close, the same handle reads a fresh header from the file.
  EXPECT_EQ(U(handle.lytinf_Open(file_.c_str())), 0u);
  EXPECT_NE(handle.lytinf_Get_headp(), nullptr);
  // The destructor frees what is still held (the sanitizer would see a leak).
}

TEST_F(Lytinf, AWriteIntoAFullOrReadOnlyPlaceKeepsTheOldFile) {
  const std::string before = wtest::slurp(file_);
  CTBFMT_LYTINF handle;
  ASSERT_EQ(U(handle.lytinf_Open(file_.c_str())), 0u);
  ASSERT_EQ(handle.lytinf_Chg_ImgAndSheet(nullptr, "x.skl"), 1);

  // The write runs in a child process limited to 32-byte files, so the limit does not reach the
  // test process.
  const int full = wtest::in_child([&] {
    wtest::limit_file_size(32);
    return handle.lytinf_Write(file_.c_str());
  });
  EXPECT_EQ(full, 0);
  EXPECT_EQ(wtest::slurp(file_), before);

  // The folder becomes read-only and the child drops its rights before writing; a child unable to
  // drop them answers 2, which fails the check below.
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  const int ro = wtest::in_child([&] {
    if (!wtest::drop_rights()) return 2;
    return handle.lytinf_Write(file_.c_str());
  });
  // Restored before the final write, which needs the folder writable again.
  chmod(dir_.c_str(), 0755);
  EXPECT_EQ(ro, 0);
  EXPECT_EQ(wtest::slurp(file_), before);

  // The same handle writes once the limits are gone, so both failures came from the place written
  // to and not from the held definition.
  EXPECT_EQ(handle.lytinf_Write(file_.c_str()), 1);
  EXPECT_NE(wtest::slurp(file_), before);
}

}  // namespace
