// Keeping the layout dictionary in step: through the shipped SHEETKEN
// stand-in, and through a double around it that refuses on request.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Sheetaudit/src/ListModel.h"
#include "Sheetaudit/src/SheetauditDoc.h"
#include "Sheetaudit/tests/sa_helpers.h"
#include "control/image/pimg.h"
#include "outside/TIDINGS/tidings.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/module.h"
#include "testkit/sandbox.h"

namespace {

using sheetaudit::CSheetauditDoc;
using sheetaudit::SheetkenLink;

// The real library behind a recording double that can fail any step.
class FaultySheetken : public SheetkenLink {
 public:
  explicit FaultySheetken(std::map<std::string, uint32_t>* faults, std::vector<std::string>* calls)
      : real_(sheetaudit::MakeLibrarySheetken()), faults_(faults), calls_(calls) {}

  uint32_t Load() override {
    if (uint32_t f = fault("load")) return f;
    return real_->Load();
  }
  void Unload() override {
    calls_->push_back("unload");
    real_->Unload();
  }
  uint32_t loadparam(KSH_PARAM* p) override { return step("loadparam", [&] { return real_->loadparam(p); }); }
  uint32_t restrdict(const void* f, void** d, const KSH_PARAM* p) override {
    return step("restrdict", [&] { return real_->restrdict(f, d, p); });
  }
  uint32_t list(const void* d, KSH_LIST* l, const KSH_PARAM* p) override {
    return step("list", [&] {
      const uint32_t rc = real_->list(d, l, p);
      if (faults_->count("list count")) l->count = (*faults_)["list count"];
      return rc;
    });
  }
  uint32_t remove(void** d, const char* t, const KSH_PARAM* p) override {
    calls_->push_back(std::string("delete ") + t);
    return step("delete", [&] { return real_->remove(d, t, p); });
  }
  uint32_t regist(void** d, const TRW_IMAGE* i, const char* t, void* w, const KSH_PARAM* p) override {
    calls_->push_back(std::string("regist ") + t);
    return step("regist", [&] { return real_->regist(d, i, t, w, p); });
  }
  uint32_t compdict(const void* d, void** f, const KSH_PARAM* p) override {
    return step("compdict", [&] { return real_->compdict(d, f, p); });
  }
  int32_t message(uint32_t c, char* b, int32_t s, void* w) override { return real_->message(c, b, s, w); }

 private:
  uint32_t fault(const std::string& name) {
    calls_->push_back(name);
    auto it = faults_->find(name);
    return it == faults_->end() ? 0 : it->second;
  }
  template <typename Fn>
  uint32_t step(const std::string& name, Fn fn) {
    if (name != "delete" && name != "regist") calls_->push_back(name);
    auto it = faults_->find(name);
    if (it != faults_->end()) return it->second;
    return fn();
  }

  std::unique_ptr<SheetkenLink> real_;
  std::map<std::string, uint32_t>* faults_;
  std::vector<std::string>* calls_;
};

// The titles a dictionary file holds, read back through the real library.
std::vector<std::string> titles_in(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (plat::read_file(path, bytes) != 0) return {"(no file)"};
  auto ksh = sheetaudit::MakeLibrarySheetken();
  EXPECT_EQ(ksh->Load(), 0u);
  KSH_PARAM param{};
  EXPECT_EQ(ksh->loadparam(&param), 0u);
  void* image = vm_alloc(bytes.size());
  std::memcpy(image, bytes.data(), bytes.size());
  void* dict = nullptr;
  std::vector<std::string> out;
  if (ksh->restrdict(image, &dict, &param) == 0) {
    auto list = std::make_unique<KSH_LIST>();
    EXPECT_EQ(ksh->list(dict, list.get(), &param), 0u);
    for (uint32_t i = 0; i < list->count; ++i) out.push_back(list->entry[i].title);
  } else {
    out.push_back("(damaged)");
  }
  vm_free(dict);
  vm_free(image);
  ksh->Unload();
  return out;
}

// The title the shipped library identifies a blank form as, against the
// dictionary file; "(rejected)" when none is near enough.
std::string identify(const std::string& dic, const std::string& tif) {
  std::vector<uint8_t> bytes;
  if (plat::read_file(dic, bytes) != 0) return "(no file)";
  plat::Module lib = plat::load_library("SHEETKEN.DLL");
  if (lib == nullptr) return "(no library)";
  using Param = uint32_t (*)(KSH_PARAM*);
  using Restore = uint32_t (*)(const void*, void**, const KSH_PARAM*);
  using Identify = uint32_t (*)(const TRW_IMAGE*, const void*, KSH_RESULT*, void*, const KSH_PARAM*);
  auto loadparam = reinterpret_cast<Param>(plat::get_proc(lib, "KSH_loadparam"));
  auto restrdict = reinterpret_cast<Restore>(plat::get_proc(lib, "KSH_restrdict"));
  auto ident = reinterpret_cast<Identify>(plat::get_proc(lib, "KSH_identify"));
  std::string out = "(no entry)";
  KSH_PARAM param{};
  void* image = vm_alloc(bytes.size());
  std::memcpy(image, bytes.data(), bytes.size());
  void* dict = nullptr;
  CImage* raw = nullptr;
  if (loadparam && restrdict && ident && loadparam(&param) == 0 && restrdict(image, &dict, &param) == 0 &&
      pimg_ReadImageFile(tif.c_str(), tif.c_str(), &raw) != 0) {
    std::unique_ptr<CImage> page(raw);
    TRW_IMAGE record{};
    if (pimg_SetTrwImage(page.get(), &record) != 0) {
      auto result = std::make_unique<KSH_RESULT>();
      unsigned char work[256] = {};
      out = ident(&record, dict, result.get(), work, &param) == 0 ? std::string(result->title) : "(rejected)";
    }
  } else {
    delete raw;
  }
  vm_free(dict);
  vm_free(image);
  plat::free_library(lib);
  return out;
}

class LayoutDict : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = sb_.make_dir("forms"); }

  // A definition without a sheet ID and its blank form.
  std::string layout_form(const std::string& name, const char* title, int variant = 0) {
    const std::string path = satest::write_definition(dir_, name + ".lyt", title, "");
    satest::write_blank_form(dir_ + "/" + name + ".tif", 200, variant);
    return path;
  }

  // Loads the paths into a fresh document behind the double and updates.
  int update(const std::vector<std::string>& paths, const std::string& dic, std::string* message = nullptr) {
    doc_ = std::make_unique<CSheetauditDoc>();
    doc_->SetSheetken(std::make_unique<FaultySheetken>(&faults_, &calls_));
    if (opener_) doc_->SetOutputOpener(opener_);
    satest::RecordingUi ui;
    doc_->LoadDefinitions(paths, ui);
    EXPECT_TRUE(ui.errors().empty());
    (void)doc_->CheckDefinitions();
    char text[512] = {};
    const int rc = doc_->UpdateLayoutDictionary(dic, text, sizeof text);
    if (message) *message = text;
    return rc;
  }

  // SHEETKEN's own text of one of its codes.
  static std::string ksh_text(uint32_t code) {
    auto ksh = sheetaudit::MakeLibrarySheetken();
    EXPECT_EQ(ksh->Load(), 0u);
    char text[512] = {};
    unsigned char work[256] = {};
    ksh->message(code, text, sizeof text, work);
    return text;
  }

  static std::string text_of(uint32_t code) {
    char text[512] = {};
    GetVeskMessage(code, text, sizeof text);
    return text;
  }

  testkit::Sandbox sb_;
  std::string dir_;
  std::map<std::string, uint32_t> faults_;
  std::vector<std::string> calls_;
  std::unique_ptr<CSheetauditDoc> doc_;
  CSheetauditDoc::OutputOpener opener_;
};

// The hand-worked set learns C and D; then C, and later D, gain a sheet ID.
TEST(HandSetDictionary, FollowsTheDefinitionsThatGainSheetIds) {
  testkit::Sandbox sb;
  sb.set_dword(HKEY_LOCAL_MACHINE, testkit::family("TBFormat"), "Def_SIDFLG", 1);
  const std::string dir = satest::prepare_hand_set(sb.make_dir("forms"));
  const std::string dic = dir + "/layout.dic";
  sheetaudit::CommandLine cmd;
  cmd.layout = dic;
  for (const char* n : {"d_todoke.lyt", "b_seikyu.lyt", "c_moushikomi.lyt", "a_nohin.lyt"}) {
    cmd.definitions.push_back(dir + "/" + n);
  }
  std::map<std::string, uint32_t> faults;
  std::vector<std::string> calls;
  auto run = [&](CSheetauditDoc& doc) {
    doc.SetSheetken(std::make_unique<FaultySheetken>(&faults, &calls));
    satest::RecordingUi ui;
    doc.Run(cmd, ui, true);
    // Only the definition error dialog: the update itself succeeded.
    EXPECT_EQ(ui.errors(), std::vector<std::string>{sheetaudit::kErrorText});
  };

  {
    CSheetauditDoc doc;
    run(doc);
  }
  EXPECT_EQ(titles_in(dic), (std::vector<std::string>{"C-申込書", "D-届出書"}));
  EXPECT_EQ(identify(dic, dir + "/c_moushikomi.tif"), "C-申込書");
  const std::string shifted = dir + "/d_shifted.tif";
  satest::write_blank_form(shifted, 211, 1, 2.0);
  EXPECT_EQ(identify(dic, shifted), "D-届出書");

  // C takes a sheet ID in a field like A's, at the same dots; its methods
  // stay those of sheet matching, which keeps the area where it was drawn.
  const std::string c_text =
      "<FMT_VER VER=3>\r\n<FMT_UNIT X=200 Y=200>\r\n<IMG SRC=\"c_moushikomi.tif\">\r\n"
      "<SHEET SRC=\"c_moushikomi.skl\">\r\n<FMT_BODY TITLE=\"C-申込書\">\r\n"
      "<FMT_SHT ID_RCG=PATTERN PAGE_RCG=PATTERN SID=\"ＣＤ３４\">\r\n"
      "<FIELD NAME=\"帳票ID\" SEQ=1 TYPE=RECOG RCG_TYPE=PRINT_ANK_B ID=SID CAT=ALP:NUM>\r\n"
      "\t<RECT U=150 D=200 L=1400 R=1560 TYPE=FIX_PRINT_ANK COLS=4>\r\n\t</RECT>\r\n</FIELD>\r\n"
      "<FIELD NAME=\"氏名\" SEQ=2 TYPE=RECOG RCG_TYPE=HAND_ANK CAT=NUM>\r\n"
      "\t<RECT U=300 D=350 L=300 R=500 TYPE=FIX_HAND_ANK COLS=4>\r\n\t</RECT>\r\n</FIELD>\r\n";
  ASSERT_EQ(plat::write_file_atomic(dir + "/c_moushikomi.lyt", c_text.data(), c_text.size()), 0u);
  {
    satest::ConsoleCatcher console;
    CSheetauditDoc doc;
    run(doc);
    ASSERT_EQ(doc.GetCount(), 4u);
    std::set<int> bits;
    for (int b = 0; b < IDC_BITS; ++b) {
      if (idc_TestWarning(b, doc.GetRecord(2))) bits.insert(b);
    }
    EXPECT_EQ(bits, (std::set<int>{32, 36, 128}));
    const IDCHK_AREA& a = doc.GetRecord(2)->area[0];
    EXPECT_EQ(std::vector<int>({a.cnvleft, a.cnvtop, a.cnvright, a.cnvbottom}),
              std::vector<int>({1400, 150, 1560, 200}));
    sheetaudit::CListModel list;
    list.Rebuild(doc, 6);
    const sheetaudit::ListCell& area = list.Rows()[2].cells[18];
    EXPECT_EQ(area.text, "(178,19) - (198, 25)");
    EXPECT_TRUE(area.fault);
    EXPECT_NE(console.text.find("レイアウト削除完 C-申込書\n"), std::string::npos);
  }
  EXPECT_EQ(titles_in(dic), std::vector<std::string>{"D-届出書"});
  EXPECT_EQ(identify(dic, dir + "/d_todoke.tif"), "D-届出書");

  // D takes one too: nothing is left to learn, so the library is not even
  // loaded and the file keeps its bytes.
  std::vector<uint8_t> before;
  ASSERT_EQ(plat::read_file(dic, before), 0u);
  std::string d_text = c_text;
  for (auto [from, to] : {std::pair<std::string, std::string>{"X=200 Y=200", "X=211 Y=211"},
                          {"c_moushikomi", "d_todoke"},
                          {"C-申込書", "D-届出書"},
                          {"ＣＤ３４", "ＥＦ５６"}}) {
    for (size_t at; (at = d_text.find(from)) != std::string::npos;) d_text.replace(at, from.size(), to);
  }
  ASSERT_EQ(plat::write_file_atomic(dir + "/d_todoke.lyt", d_text.data(), d_text.size()), 0u);
  calls.clear();
  {
    CSheetauditDoc doc;
    run(doc);
  }
  EXPECT_TRUE(calls.empty());
  std::vector<uint8_t> after;
  ASSERT_EQ(plat::read_file(dic, after), 0u);
  EXPECT_EQ(after, before);
}

TEST_F(LayoutDict, RegistersNewAndDeletesStaleEntries) {
  const std::string dic = dir_ + "/layout.dic";
  const std::string p = layout_form("p", "P", 0);
  const std::string q = layout_form("q", "Q", 1);
  ASSERT_EQ(update({q, p}, dic), 1);
  EXPECT_EQ(titles_in(dic), (std::vector<std::string>{"P", "Q"}));

  // Q gains a sheet ID and R comes: Q's entry goes, R's comes, P's stays.
  const std::string q2 = satest::write_definition(dir_, "q.lyt", "Q", "0001");
  const std::string r = layout_form("r", "R", 1);
  calls_.clear();
  satest::ConsoleCatcher console;
  ASSERT_EQ(update({p, q2, r}, dic), 1);
  EXPECT_EQ(titles_in(dic), (std::vector<std::string>{"P", "R"}));
  EXPECT_EQ(calls_, (std::vector<std::string>{"load", "loadparam", "restrdict", "list", "delete Q", "regist R",
                                              "compdict", "unload"}));
  EXPECT_NE(console.text.find("レイアウト削除完 Q\n"), std::string::npos);
  EXPECT_NE(console.text.find("レイアウト登録完 R "), std::string::npos);
}

TEST_F(LayoutDict, NothingToDo) {
  const std::string dic = dir_ + "/layout.dic";
  ASSERT_EQ(plat::write_file_atomic(dic, "old", 3), 0u);
  // Every definition has a sheet ID: the library is not even loaded.
  const std::string a = satest::write_definition(dir_, "a.lyt", "A", "0001");
  const std::string b = satest::write_definition(dir_, "b.lyt", "B", "0002");
  EXPECT_EQ(update({a, b}, dic), 1);
  // The first without a sheet ID has a twin of its title right after it.
  const std::string t1 = layout_form("t1", "T");
  const std::string t2 = layout_form("t2", "T");
  EXPECT_EQ(update({a, t1, t2}, dic), 1);
  EXPECT_TRUE(calls_.empty());
  std::vector<uint8_t> bytes;
  ASSERT_EQ(plat::read_file(dic, bytes), 0u);
  EXPECT_EQ(bytes.size(), 3u);
}

TEST_F(LayoutDict, EmptiedDictionaryIsReplacedOrRemoved) {
  const std::string dic = dir_ + "/layout.dic";
  const std::string p = layout_form("p", "P", 0);
  ASSERT_EQ(update({p}, dic), 1);

  // P now has a sheet ID and S has none: the last entry goes, S comes in.
  const std::string p2 = satest::write_definition(dir_, "p.lyt", "P", "0001");
  const std::string s = layout_form("s", "S", 1);
  ASSERT_EQ(update({p2, s}, dic), 1);
  EXPECT_EQ(titles_in(dic), (std::vector<std::string>{"S"}));

  // S gains a sheet ID and only an untitled definition is left without:
  // nothing can be registered, so no file may keep the deleted entry.
  const std::string s2 = satest::write_definition(dir_, "s.lyt", "S", "0002");
  const std::string u = layout_form("u", nullptr);
  ASSERT_EQ(update({s2, u}, dic), 1);
  EXPECT_FALSE(plat::file_exists(dic));
}

TEST_F(LayoutDict, FailuresReportAndRemoveTheFile) {
  const std::string dic = dir_ + "/layout.dic";
  const std::string p = layout_form("p", "P", 0);
  struct Case {
    const char* step;
    uint32_t code;
    bool keeps_file;
  } cases[] = {
      {"load", 126, false},
      {"load", 127, false},
      {"loadparam", 0xE0003005, false},
      {"regist", 0xE0003011, true},
      {"compdict", 0xE0003002, false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(plat::write_file_atomic(dic, "stale", 5), 0u);
    faults_ = {{c.step, c.code}};
    std::string message;
    EXPECT_EQ(update({p}, dic, &message), 0) << c.step;
    EXPECT_EQ(plat::file_exists(dic), c.keeps_file) << c.step;
    EXPECT_FALSE(message.empty()) << c.step;
    EXPECT_EQ(message, (c.code & 0xFFFF) < 0x3000 ? text_of(c.code) : ksh_text(c.code)) << c.step;
    EXPECT_EQ(calls_.back(), c.step == std::string("load") ? "load" : "unload") << c.step;
    calls_.clear();
  }
}

TEST_F(LayoutDict, RefusedRegistrationKeepsWhatWasThere) {
  const std::string dic = dir_ + "/layout.dic";
  const std::string p = layout_form("p", "P", 0);
  ASSERT_EQ(update({p}, dic), 1);
  const std::string q = layout_form("q", "Q", 1);
  faults_ = {{"regist", 0xE0003012}};
  std::string message;
  EXPECT_EQ(update({p, q}, dic, &message), 0);
  EXPECT_EQ(message, ksh_text(0xE0003012));
  EXPECT_EQ(titles_in(dic), (std::vector<std::string>{"P"}));
}

TEST_F(LayoutDict, MissingBlankFormAndBadPaths) {
  const std::string dic = dir_ + "/layout.dic";
  ASSERT_EQ(plat::write_file_atomic(dic, "stale", 5), 0u);
  const std::string lone = satest::write_definition(dir_, "lone.lyt", "L", "");
  std::string message;
  EXPECT_EQ(update({lone}, dic, &message), 0);
  EXPECT_EQ(message, text_of(0xE1922230));   // the image reader's "no such file"
  EXPECT_FALSE(plat::file_exists(dic));

  const std::string p = layout_form("p", "P");
  EXPECT_EQ(update({p}, "", &message), 0);
  EXPECT_EQ(message, text_of(0xE0003214));
  EXPECT_EQ(update({p}, dir_ + "/no/such/folder/layout.dic", &message), 0);
  EXPECT_EQ(message, text_of(0xE0003214));
}

TEST_F(LayoutDict, DamagedFileStartsAfresh) {
  const std::string dic = dir_ + "/layout.dic";
  const std::string p = layout_form("p", "P");
  for (const std::string& bytes : {std::string("QKSH not a dictionary at all"), std::string("x"), std::string()}) {
    ASSERT_EQ(plat::write_file_atomic(dic, bytes.data(), bytes.size()), 0u);
    EXPECT_EQ(update({p}, dic), 1);
    EXPECT_EQ(titles_in(dic), (std::vector<std::string>{"P"}));
  }
}

TEST_F(LayoutDict, ListCountIsBounded) {
  const std::string dic = dir_ + "/layout.dic";
  const std::string p = layout_form("p", "P");
  ASSERT_EQ(update({p}, dic), 1);
  // A library that claims more entries than its list holds is read to 120
  // (the sanitizer build would catch a read past the list); the empty
  // titles past the real entry belong to no definition and cannot be
  // deleted, which ends the update.
  for (uint32_t count : {500u, 100000u}) {
    ASSERT_EQ(update({p}, dic), 1);
    faults_ = {{"list count", count}};
    calls_.clear();
    std::string message;
    EXPECT_EQ(update({p}, dic, &message), 0) << count;
    EXPECT_EQ(message, ksh_text(0xE0003030)) << count;
    // The first empty title past P is the one deletion tried.
    EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "delete "), 1) << count;
    faults_.clear();
  }
}

TEST_F(LayoutDict, RestoreRefusalsStartEmpty) {
  const std::string dic = dir_ + "/layout.dic";
  const std::string p = layout_form("p", "P");
  const std::string q = layout_form("q", "Q", 1);
  struct Case {
    uint32_t code;
    int result;
  } cases[] = {
      {0xE0003003, 1},   // not a dictionary: learnt again from the blanks
      {0xE0003004, 1},   // damaged: likewise
      {0xE0003002, 0},   // any other refusal ends the update
  };
  for (const Case& c : cases) {
    faults_.clear();
    ASSERT_EQ(update({p}, dic), 1);
    faults_ = {{"restrdict", c.code}};
    std::string message;
    EXPECT_EQ(update({p, q}, dic, &message), c.result) << std::hex << c.code;
    if (c.result == 1) {
      EXPECT_EQ(titles_in(dic), (std::vector<std::string>{"P", "Q"})) << std::hex << c.code;
    } else {
      EXPECT_EQ(message, ksh_text(c.code));
      EXPECT_FALSE(plat::file_exists(dic));
    }
  }
}

TEST_F(LayoutDict, OutputThatCannotBeCreated) {
  const std::string dic = dir_ + "/layout.dic";
  const std::string p = layout_form("p", "P");
  struct Case {
    uint32_t open_error;
    uint32_t code;
  } cases[] = {
      {5, 0xE0003215},   // access refused (root passes every permission check, so it is injected)
      {3, 0xE0003214},   {53, 0xE0003214}, {123, 0xE0003214}, {161, 0xE0003214},
      {32, 32},          // any other error is passed on as itself
  };
  for (const Case& c : cases) {
    opener_ = [&](plat::AtomicFile&, const std::string&) { return c.open_error; };
    std::string message;
    EXPECT_EQ(update({p}, dic, &message), 0) << c.open_error;
    EXPECT_EQ(message, text_of(c.code)) << c.open_error;
  }
}

TEST_F(LayoutDict, FailedWriteLeavesNoTemporaryFile) {
  const std::string dic = dir_ + "/layout.dic";
  const std::string p = layout_form("p", "P");
  // A file-size limit below one entry makes the write itself fail.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  opener_ = [&](plat::AtomicFile& file, const std::string& path) {
    const uint32_t e = file.open(path);
    struct rlimit small = old;
    small.rlim_cur = 64;
    (void)setrlimit(RLIMIT_FSIZE, &small);
    return e;
  };
  std::string message;
  const int rc = update({p}, dic, &message);
  (void)setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(message, text_of(112));   // the disk is full, as Windows says it
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"p.lyt", "p.tif"}));
}

}  // namespace
