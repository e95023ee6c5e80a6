// The control's rules over a recording engine: Init's path check, the
// definitions SetFormat checks, splits and sends, the engine's end, and
// Recognize with its events, its no-match retry and GetResult, the
// recording engine writing canned result texts where STARTRCG names.
#include "OCX/CharRecog/charrecog_model.h"

#include <dirent.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OCX/CharRecog/charrecog_texts.h"
#include "OCX/CharRecog/deffiles.h"
#include "OCX/CharRecog/tests/readpanel_fixtures.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "OCX/RRLIB/RcgResult.h"
#include "testkit/knowgen.h"
#include "testkit/sandbox.h"

namespace readpanel {
namespace {

using readpanel_test::PackedBuilder;
using readpanel_test::read_bytes;
using readpanel_test::TiffPage;
using readpanel_test::write_bytes;
using readpanel_test::write_definition;
using readpanel_test::write_tiff;

// What the recording engine was told and how it answers.
struct Engine {
  struct Command {
    std::string keyword;
    std::string argument;
  };
  // Holds only the commands that got through; a command sent after the break is not logged.
  std::vector<Command> log;
  std::vector<std::string> started;     // programs started
  uint32_t start_error = 0;             // the start's answer
  std::vector<uint32_t> start_codes;    // STARTRCG's codes in turn (then 0)
  uint32_t reply = 0;                   // every other command's code
  // -1 never breaks, n > 0 lets n more commands through, and at 0 every command fails with
  // exit_code.
  int fail_after = -1;                  // commands that go through before the pipe breaks
  uint32_t exit_code = 0;               // what a broken pipe leaves
  std::string result_text;              // written to STARTRCG's path
  bool closed = false;
  int closes = 0;

  // Answers false for a broken pipe. Otherwise it logs the command and answers reply. STARTRCG
  // instead writes result_text to its path and takes the next of start_codes, or 0 once they are
  // used up, without looking at reply.
  bool answer(const char* keyword, const std::string& argument, uint32_t& code) {
    if (fail_after == 0) {
      code = exit_code;
      return false;
    }
    if (fail_after > 0) --fail_after;
    log.push_back({keyword, argument});
    code = reply;
    if (std::string(keyword) == "STARTRCG") {
      write_bytes(argument, result_text);
      code = 0;
      if (!start_codes.empty()) {
        code = start_codes.front();
        start_codes.erase(start_codes.begin());
      }
    }
    return true;
  }
  // The keywords in the order they were sent, for comparing whole command sequences.
  std::vector<std::string> keywords() const {
    std::vector<std::string> out;
    for (const Command& c : log) out.push_back(c.keyword);
    return out;
  }
};

// Each session call becomes one or more logged commands of the shared Engine, which must outlive
// every link it hands out.
class RecordingLink : public EngineSession {
 public:
  explicit RecordingLink(Engine& engine) : engine_(engine) {}
  // Sends one SETFMT per path and stops at the first broken one; code holds the answer of the last
  // command sent.
  bool SendFormats(const std::vector<std::string>& paths, uint32_t& code) override {
    for (const std::string& p : paths) {
      if (!engine_.answer("SETFMT", p, code)) return false;
    }
    return true;
  }
  bool SendLayoutDict(const std::string& path, uint32_t& code) override {
    return engine_.answer("SETLAYDICT", path, code);
  }
  bool SendImage(const std::string& path, uint32_t& code) override {
    // SETSCNR always comes before SETIMG, which carries the image path. If the pipe breaks on
    // SETSCNR, && keeps SETIMG from being sent. When both go through, code is SETIMG's answer.
    return engine_.answer("SETSCNR", "", code) && engine_.answer("SETIMG", path, code);
  }
  bool StartRecognition(const std::string& result_path, uint32_t& code) override {
    return engine_.answer("STARTRCG", result_path, code);
  }
  // Only marks the Engine, so the tests can see after Terminate that the link was closed and how
  // often.
  void Close() override {
    engine_.closed = true;
    ++engine_.closes;
  }

 private:
  Engine& engine_;
};

// Records every program the model starts. A nonzero start_error is returned without a session;
// otherwise a fresh link is made and closed is cleared. The Engine is captured by reference, so it
// must outlive the model.
EngineStarter starter_for(Engine& engine) {
  return [&engine](const std::string& program, std::unique_ptr<EngineSession>& out) -> uint32_t {
    engine.started.push_back(program);
    if (engine.start_error != 0) return engine.start_error;
    engine.closed = false;
    out = std::make_unique<RecordingLink>(engine);
    return 0;
  };
}

// One page of class FORM1 with SID 0042 and one rejected field. Every STARTRCG writes it unless a
// test sets other text.
const char kResult[] =
    "<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\r\n<PAGE>\r\n<CLASS LABEL=\"FORM1\" SID=\"0042\">\r\n"
    "<FIELD NAME=\"F1\" SEQ=1 TYPE=RECOG STATUS=REJECT L=10 R=40 U=10 D=30>\r\n"
    "<CHAR L=10 R=40 U=10 D=30 STATUS=REJECT CAT=NUM CODE=S_JIS>[1]50[7]31</CHAR>\r\n"
    "</FIELD>\r\n</PAGE>\r\n</DOCUMENT>\r\n";

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every message box is recorded and answered OK, so none waits for a user; TearDown puts the
    // previous handler back.
    boxes_ = plat::SetMessageBoxHandler([this](const plat::MessageBoxRequest& r) {
      shown_.push_back(r);
      return plat::IDOK;
    });
    // Init goes by the program's name and by the file being there, so an empty file named readseer
    // serves as the engine.
    engine_path_ = dir_ + "/bin/readseer";
    (void)plat::make_dirs(dir_ + "/bin");
    write_bytes(engine_path_, "#!/bin/sh\n");
    write_bytes(dir_ + "/form.skl", "dictionary");
    // Both definitions name form.skl, written above in their folder, so they pass the definition
    // checks.
    ASSERT_TRUE(write_definition(dir_ + "/a.lyt", "form.tif", "form.skl"));
    ASSERT_TRUE(write_definition(dir_ + "/b.lyt", "form.tif", "form.skl"));
    engine_.result_text = kResult;
  }
  void TearDown() override { plat::SetMessageBoxHandler(boxes_); }

  // Init must succeed with the recording engine, so every model this returns already has a link.
  std::unique_ptr<CharRecogModel> Started() {
    auto model = std::make_unique<CharRecogModel>(starter_for(engine_));
    EXPECT_EQ(model->Init(engine_path_), kDone);
    return model;
  }
  // The names in the state folder that begin with `prefix`.
  std::vector<std::string> state_files(const std::string& prefix) const {
    std::vector<std::string> out;
    DIR* d = ::opendir(sandbox_.state_dir().c_str());
    if (d == nullptr) return out;
    while (dirent* e = ::readdir(d)) {
      if (std::string(e->d_name).rfind(prefix, 0) == 0) out.push_back(e->d_name);
    }
    ::closedir(d);
    return out;
  }

  testkit::Sandbox sandbox_;
  std::string dir_ = sandbox_.make_dir("work");
  std::string engine_path_;
  Engine engine_;
  std::vector<plat::MessageBoxRequest> shown_;
  plat::MessageBoxHandler boxes_;
};

// Only an existing file named readseer, compared without case, is accepted. Each refusal shows
// exactly one exclamation box, with no owner.
TEST_F(ModelTest, InitAcceptsOnlyTheEngineProgram) {
  write_bytes(dir_ + "/bin/other", "x");
  write_bytes(dir_ + "/ReadSeer", "x");
  struct Case {
    std::string path;
    uint32_t code;
  };
  const Case cases[] = {
      {dir_ + "/bin/other", kInvalidArgument},
      {dir_ + "/bin/readseer.exe", kInvalidArgument},
      {dir_ + "/none/readseer", kInvalidArgument},
      {"readseer", kInvalidArgument},
      {"", kInvalidArgument},
      {dir_ + "/bin", kInvalidArgument},
      // A stored '\' is a separator; the name compares without case.
      {dir_ + "\\ReadSeer", kDone},
  };
  for (const Case& c : cases) {
    shown_.clear();
    CharRecogModel model(starter_for(engine_));
    EXPECT_EQ(model.Init(c.path), c.code) << c.path;
    if (c.code == kInvalidArgument) {
      ASSERT_EQ(shown_.size(), 1u) << c.path;
      EXPECT_EQ(shown_[0].text, kWrongEnginePath);
      EXPECT_EQ(shown_[0].caption, kControlCaption);
      EXPECT_EQ(shown_[0].type, plat::MB_ICONEXCLAMATION);
      EXPECT_EQ(shown_[0].owner, nullptr);
    } else {
      EXPECT_TRUE(shown_.empty());
      // dir_ + "\\ReadSeer" reaches the file dir_/ReadSeer, and the program started is named with
      // '/'.
      EXPECT_EQ(engine_.started.back(), dir_ + "/ReadSeer");
    }
  }
}

// A second Init while the engine runs answers kAlreadyStarted without a new start. TermCode is 0
// while running and 1067 after Terminate, and the next Init then starts a new engine.
TEST_F(ModelTest, EngineStartsOnceAndAgainAfterTerminate) {
  CharRecogModel model(starter_for(engine_));
  EXPECT_EQ(model.Init(engine_path_), kDone);
  EXPECT_EQ(model.TermCode(), 0);
  EXPECT_EQ(model.Init(engine_path_), kAlreadyStarted);
  EXPECT_EQ(engine_.started.size(), 1u);
  model.Terminate();
  EXPECT_TRUE(engine_.closed);
  EXPECT_EQ(model.TermCode(), 1067);
  EXPECT_EQ(model.Init(engine_path_), kDone);
  EXPECT_EQ(engine_.started.size(), 2u);

  // A failed start answers kStartFailed, keeps the starter's error 2 as TermCode and leaves the
  // model unstarted.
  Engine broken;
  broken.start_error = 2;
  CharRecogModel failing(starter_for(broken));
  EXPECT_EQ(failing.Init(engine_path_), kStartFailed);
  EXPECT_EQ(failing.TermCode(), 2);
  EXPECT_FALSE(failing.Started());
}

// Every list here is refused with kInvalidArgument before any command. A packed file must stand
// alone, and entries must be non-empty .lyt or .kpf names. A missing packed file is refused here,
// whereas a missing definition gives kDefinitionNotOpened.
TEST_F(ModelTest, SetFormatRefusesListsThatAreNeitherDefinitionsNorOnePackedFile) {
  const std::string a = dir_ + "/a.lyt", b = dir_ + "/b.lyt";
  // Eight zero bytes open as a packed file with no records, so the mixed lists are refused for
  // their form, not for this file.
  write_bytes(dir_ + "/a.kpf", std::string(8, '\0'));
  auto model = Started();
  struct Case {
    const char* name;
    std::string list;
  };
  const Case cases[] = {
      {"packed then definition", dir_ + "/a.kpf;" + b},
      {"definition then packed", a + ";" + dir_ + "/a.kpf"},
      {"two packed", dir_ + "/a.kpf;" + dir_ + "/a.kpf"},
      {"empty entry", a + ";;" + b},
      {"empty list", ""},
      {"no extension", dir_ + "/a"},
      {"other extension", dir_ + "/a.txt"},
      {"packed file missing", dir_ + "/none.kpf"},
      {"entry too long", "/" + std::string(300, 'x') + ".lyt"},
  };
  for (const Case& c : cases) EXPECT_EQ(model->SetFormat(c.list.c_str()), kInvalidArgument) << c.name;
  EXPECT_EQ(model->SetFormat(nullptr), kInvalidArgument);
  EXPECT_TRUE(engine_.log.empty());
  // Case does not matter in the extension.
  write_definition(dir_ + "/C.LYT", "form.tif", "form.skl");
  EXPECT_EQ(model->SetFormat((dir_ + "/C.LYT").c_str()), kDone);
}

// Every entry is checked in order, as CheckDefinitionFiles does, and the first failure answers;
// nothing reaches the engine.
TEST_F(ModelTest, SetFormatChecksEveryDefinitionBeforeSending) {
  write_bytes(dir_ + "/nosrc.lyt", "<SHEET NAME=\"x\">\r\n");
  write_bytes(dir_ + "/nodict.lyt", "<SHEET SRC=\"gone.skl\">\r\n");
  auto model = Started();
  const std::string a = dir_ + "/a.lyt";
  EXPECT_EQ(model->SetFormat((a + ";" + dir_ + "/none.lyt").c_str()), kDefinitionNotOpened);
  EXPECT_EQ(model->SetFormat((a + ";" + dir_ + "/nosrc.lyt").c_str()), kDefinitionMalformed);
  EXPECT_EQ(model->SetFormat((dir_ + "/nodict.lyt;" + a).c_str()), kDictionaryNotOpened);
  EXPECT_TRUE(engine_.log.empty());
}

TEST_F(ModelTest, DefinitionsGoToTheEngineOneCommandEach) {
  const std::string a = dir_ + "/a.lyt", b = dir_ + "/b.lyt";
  CharRecogModel model(starter_for(engine_));
  // Before Init there is no link, so the list is refused with kNoLink.
  EXPECT_EQ(model.SetFormat((a + ";" + b).c_str()), kNoLink);
  EXPECT_EQ(model.Init(engine_path_), kDone);
  EXPECT_EQ(model.SetFormat(a.c_str()), kDone);
  // SingleDefinition is kept only when the list names one definition, and a longer list clears it.
  EXPECT_EQ(model.SingleDefinition(), a);
  EXPECT_EQ(model.SetFormat((a + ";" + b).c_str()), kDone);
  EXPECT_EQ(model.SingleDefinition(), "");
  // The log holds one SETFMT from the single definition, then two from the pair.
  ASSERT_EQ(engine_.log.size(), 3u);
  EXPECT_EQ(engine_.log[1].keyword, "SETFMT");
  EXPECT_EQ(engine_.log[1].argument, a);
  EXPECT_EQ(engine_.log[2].argument, b);

  engine_.reply = 0xE0001234;
  // 0xE0001234 >> 30 is 3, so this answer gives kEngineError and becomes TermCode.
  EXPECT_EQ(model.SetFormat(a.c_str()), kEngineError);
  EXPECT_EQ(static_cast<uint32_t>(model.TermCode()), 0xE0001234u);
  engine_.reply = 0x80001234;  // severity 2 is no engine error
  EXPECT_EQ(model.SetFormat(a.c_str()), kDone);
  // SetLayoutDict sends its path in one SETLAYDICT command.
  EXPECT_EQ(model.SetLayoutDict(dir_ + "/layout.dic"), kDone);
  EXPECT_EQ(engine_.log.back().keyword, "SETLAYDICT");
  EXPECT_EQ(engine_.log.back().argument, dir_ + "/layout.dic");

  model.Terminate();
  EXPECT_EQ(model.SetFormat(a.c_str()), kTerminated);
  EXPECT_EQ(model.SetLayoutDict(""), kTerminated);
}

// The pipe breaks on the second SETFMT, and the exit code becomes TermCode. 1067 maps to
// kTerminated and the other codes to kNoLink. Later calls answer the same until a new Init.
TEST_F(ModelTest, FailedTransferEndsTheLink) {
  struct Case {
    uint32_t exit_code;
    uint32_t code;
  };
  const Case cases[] = {{9, kNoLink}, {109, kNoLink}, {1067, kTerminated}};
  for (const Case& c : cases) {
    // A fresh Engine for each case, so fail_after and the log start clean. It is declared before
    // the model, so it outlives it.
    Engine engine;
    CharRecogModel model(starter_for(engine));
    ASSERT_EQ(model.Init(engine_path_), kDone);
    // Only a.lyt's SETFMT goes through; b.lyt's breaks the pipe.
    engine.fail_after = 1;
    engine.exit_code = c.exit_code;
    const std::string list = dir_ + "/a.lyt;" + dir_ + "/b.lyt";
    EXPECT_EQ(model.SetFormat(list.c_str()), c.code) << c.exit_code;
    EXPECT_EQ(static_cast<uint32_t>(model.TermCode()), c.exit_code);
    EXPECT_FALSE(model.Started());
    EXPECT_EQ(model.SetLayoutDict(""), c.code);
    // A new engine is started by the next Init.
    engine.fail_after = -1;
    // The next Init starts a new link, and the whole list is sent again.
    EXPECT_EQ(model.Init(engine_path_), kDone);
    EXPECT_EQ(model.SetFormat(list.c_str()), kDone);
  }
}

// The packed file's definitions are split into the state folder and sent. The split files stay
// while the engine uses them, and go once a later SetFormat has been sent or the model is
// destroyed.
TEST_F(ModelTest, PackedFileIsSplitSentAndItsTemporariesDeleted) {
  PackedBuilder packed("head");
  packed.Add(read_bytes(dir_ + "/a.lyt"), "dictionary a");
  packed.Add(read_bytes(dir_ + "/b.lyt"), "dictionary b");
  write_bytes(dir_ + "/set.kpf", packed.bytes());
  const std::string state = sandbox_.state_dir();
  {
    auto model = Started();
    EXPECT_EQ(model->SetFormat((dir_ + "/set.kpf").c_str()), kDone);
    EXPECT_EQ(model->SingleDefinition(), "");
    ASSERT_EQ(engine_.log.size(), 2u);
    EXPECT_EQ(engine_.log[0].argument, state + "/opal0000.lyt");
    EXPECT_EQ(engine_.log[1].argument, state + "/opal0001.lyt");
    // Two .lyt and two .skl files.
    EXPECT_EQ(state_files("opal").size(), 4u);
    // A second packed file: the first one's files go once the engine has
    // the new set.
    EXPECT_EQ(model->SetFormat((dir_ + "/set.kpf").c_str()), kDone);
    // The second split numbers from 0002 because the first split's files still exist while the new
    // set is sent. They are deleted afterwards, which leaves four files again.
    EXPECT_EQ(engine_.log[2].argument, state + "/opal0002.lyt");
    EXPECT_EQ(state_files("opal").size(), 4u);
    EXPECT_FALSE(plat::file_exists(state + "/opal0000.lyt"));
    // Definition files replace it: its files go once they are sent.
    EXPECT_EQ(model->SetFormat((dir_ + "/a.lyt").c_str()), kDone);
    EXPECT_TRUE(state_files("opal").empty());
    // Split with no engine: kept until destruction.
    model->Terminate();
    // The new split's four files exist even though the call answers kTerminated, and they wait for
    // destruction at the end of the block.
    EXPECT_EQ(model->SetFormat((dir_ + "/set.kpf").c_str()), kTerminated);
    EXPECT_EQ(state_files("opal").size(), 4u);
  }
  EXPECT_TRUE(state_files("opal").empty());
}

TEST_F(ModelTest, MalformedPackedFilesGive782AndLeaveNothingBehind) {
  PackedBuilder packed("");
  packed.Add(read_bytes(dir_ + "/a.lyt"), "dictionary a");
  packed.Add(read_bytes(dir_ + "/b.lyt"), "dictionary b");
  const std::string whole = packed.bytes();
  // Cutting three bytes leaves the second dictionary short, so the split stops after three files.
  write_bytes(dir_ + "/cut.kpf", whole.substr(0, whole.size() - 3));
  std::string huge(100, '\0');
  // Only the count is set, far beyond what 100 bytes could hold in records.
  huge[4] = '\xff', huge[5] = '\xff', huge[6] = '\xff', huge[7] = '\x7f';
  write_bytes(dir_ + "/huge.kpf", huge);
  {
    auto model = Started();
    // A failed split answers kDefinitionMalformed, not the split's own code, and its partial files
    // stay until the model is destroyed.
    EXPECT_EQ(model->SetFormat((dir_ + "/cut.kpf").c_str()), kDefinitionMalformed);
    // The first record's two files and the second definition were written.
    EXPECT_EQ(state_files("opal").size(), 3u);
    EXPECT_EQ(model->SetFormat((dir_ + "/huge.kpf").c_str()), kDefinitionMalformed);
    // Neither file sends anything to the engine.
    EXPECT_TRUE(engine_.log.empty());
  }
  EXPECT_TRUE(state_files("opal").empty());
}

class RecognizeTest : public ModelTest {
 protected:
  // One per event: the sizes and code passed to the handler, and what GetResult and SID gave
  // inside it.
  struct Event {
    int32_t text, image, code;
    int16_t page;
    std::string recog;  // GetResult's text inside the handler
    std::string sid;
  };
  // Clears events_ first, so after a run it holds only that run's events. The handler checks
  // GetResult's refusals for a buffer one byte short and for null buffers, and records the text
  // without its terminating byte.
  uint32_t Run(CharRecogModel& model, const std::string& image, int16_t start, int16_t count) {
    events_.clear();
    return model.Recognize(image, start, count, [&](int32_t text, int32_t size, int32_t code, int16_t page) {
      Event e{text, size, code, page, {}, {}};
      std::vector<char> recog(static_cast<size_t>(text));
      std::vector<uint8_t> img(static_cast<size_t>(size));
      EXPECT_EQ(model.GetResult(recog.data(), text, img.data(), size), kDone);
      e.recog.assign(recog.data(), recog.size() - 1);
      EXPECT_EQ(model.GetResult(recog.data(), text - 1, img.data(), size), kBufferSmall);
      EXPECT_EQ(model.GetResult(recog.data(), text, img.data(), size - 1), kBufferSmall);
      EXPECT_EQ(model.GetResult(nullptr, text, img.data(), size), kNullBuffer);
      EXPECT_EQ(model.GetResult(recog.data(), text, nullptr, size), kNullBuffer);
      EXPECT_TRUE(model.SID(e.sid));
      events_.push_back(e);
    });
  }
  // Each page gets its own seed and a description ending in N001 to N003, which the control
  // carries into the result as the page's numbering.
  std::string ThreePages() {
    std::vector<TiffPage> pages(3);
    for (int i = 0; i < 3; ++i) {
      pages[i].seed = static_cast<uint8_t>(i);
      pages[i].description = "OPALITH#N00" + std::to_string(i + 1);
    }
    const std::string path = dir_ + "/three.tif";
    EXPECT_TRUE(write_tiff(path, pages));
    return path;
  }
  std::vector<Event> events_;
};

TEST_F(RecognizeTest, PagesFromTheStartPageFireOneEventEach) {
  const std::string tif = ThreePages();
  auto model = Started();
  std::string sid = "x";
  // Before any Recognize there is no SID and no format name, the page status is 0, and GetResult
  // answers kNotOpened.
  EXPECT_FALSE(model->SID(sid));
  EXPECT_FALSE(model->FormatName(sid));
  EXPECT_EQ(model->PageStatus(), 0);
  EXPECT_EQ(model->GetResult(nullptr, 0, nullptr, 0), kNotOpened);

  // Start 2 with count 0 runs from page 2 to the last page, with one SETSCNR, SETIMG, STARTRCG
  // sequence for each page.
  EXPECT_EQ(Run(*model, tif, 2, 0), kDone);
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[0].page, 2);
  EXPECT_EQ(events_[1].page, 3);
  for (const Event& e : events_) {
    EXPECT_EQ(e.code, 0);
    // text counts the terminating byte, so it is one more than the text itself.
    EXPECT_EQ(static_cast<size_t>(e.text), e.recog.size() + 1);
    EXPECT_EQ(e.sid, "0042");
  }
  // The text is the engine's, rewritten, with the page's numbering.
  EXPECT_NE(events_[0].recog.find("N002"), std::string::npos) << events_[0].recog;
  EXPECT_NE(events_[1].recog.find("N003"), std::string::npos);
  EXPECT_NE(events_[0].recog.find("FORM1"), std::string::npos);
  EXPECT_EQ(engine_.keywords(),
            (std::vector<std::string>{"SETSCNR", "SETIMG", "STARTRCG", "SETSCNR", "SETIMG", "STARTRCG"}));
  std::string name;
  EXPECT_TRUE(model->FormatName(name));
  EXPECT_EQ(name, "FORM1");
  // FormatName gives the result's CLASS label, and PageStatus becomes 1.
  EXPECT_EQ(model->PageStatus(), 1);
  // The page's copy is gone once Recognize returns.
  std::vector<char> recog(static_cast<size_t>(events_[1].text));
  std::vector<uint8_t> image(static_cast<size_t>(events_[1].image));
  // The page copy is deleted when Recognize returns, so the result can no longer be fetched and no
  // OpalCR temporaries remain.
  EXPECT_EQ(model->GetResult(recog.data(), events_[1].text, image.data(), events_[1].image), kNotOpened);
  EXPECT_TRUE(state_files("OpalCR").empty());

  // Count 5 overruns the three pages. Pages 2 and 3 still fire their events before kBadRange,
  // since Run cleared events_ first.
  EXPECT_EQ(Run(*model, tif, 2, 5), kBadRange);
  EXPECT_EQ(events_.size(), 2u);
  EXPECT_EQ(Run(*model, tif, 1, 1), kDone);
  EXPECT_EQ(events_.size(), 1u);
  EXPECT_TRUE(state_files("OpalCR").empty());
}

// Every refusal comes before any command, event or temporary. A BMP has only page 1 and a count of
// at most 1. A TIFF's start must lie in 1 to 3. An unknown extension or an unreadable TIFF gives
// kBadImage. A missing file or a too-long path gives kInvalidArgument.
TEST_F(RecognizeTest, ImagesAndRangesThatDoNotFitAreRefusedBeforeAnyCommand) {
  const std::string tif = ThreePages();
  write_bytes(dir_ + "/page.bmp", "BM not really");
  write_bytes(dir_ + "/page.png", "png");
  write_bytes(dir_ + "/notiff.tif", "no tiff");
  auto model = Started();
  struct Case {
    std::string image;
    int16_t start, count;
    uint32_t code;
  };
  const Case cases[] = {
      {dir_ + "/page.bmp", 2, 0, kBadRange},
      {dir_ + "/page.bmp", 1, 2, kBadRange},
      {tif, 0, 0, kBadRange},
      {tif, 4, 0, kBadRange},
      {dir_ + "/page.png", 1, 1, kBadImage},
      {dir_ + "/notiff.tif", 1, 1, kBadImage},
      {dir_ + "/none.tif", 1, 1, kInvalidArgument},
      {"/" + std::string(300, 'x') + ".tif", 1, 1, kInvalidArgument},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(*model, c.image, c.start, c.count), c.code) << c.image.substr(0, 80) << " " << c.start;
    EXPECT_TRUE(events_.empty());
  }
  EXPECT_TRUE(engine_.log.empty());
  EXPECT_TRUE(state_files("OpalCR").empty());
}

TEST_F(RecognizeTest, BmpIsHandedOverAsItIs) {
  const std::string bmp = dir_ + "/page.bmp";
  write_bytes(bmp, "BM bytes of a page");
  auto model = Started();
  // A BMP is sent by its own path, and the event's image size is the file's 18 bytes.
  EXPECT_EQ(Run(*model, bmp, 1, 0), kDone);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].image, 18);
  EXPECT_EQ(engine_.log[1].argument, bmp);
  // The caller's file stays, so its image can still be had.
  std::vector<char> recog(static_cast<size_t>(events_[0].text));
  std::vector<uint8_t> image(18);
  // Unlike a TIFF page copy, the caller's BMP is not deleted, so GetResult still answers kDone
  // after Recognize.
  EXPECT_EQ(model->GetResult(recog.data(), events_[0].text, image.data(), 18), kDone);
  EXPECT_EQ(std::string(image.begin(), image.end()), "BM bytes of a page");
}

TEST_F(RecognizeTest, NoMatchIsRetriedOnceWithTheBlankForm) {
  const std::string tif = ThreePages();
  TiffPage blank;
  blank.seed = 99;
  ASSERT_TRUE(write_tiff(dir_ + "/form.tif", {blank}));
  const std::string blank_bytes = read_bytes(dir_ + "/form.tif");
  auto model = Started();
  ASSERT_EQ(model->SetFormat((dir_ + "/a.lyt").c_str()), kDone);
  engine_.log.clear();

  // The first STARTRCG answers with the no-match code. The page is then sent again with the blank
  // form image that a.lyt names, dir_/form.tif, which makes six commands in all.
  engine_.start_codes = {0xE1232441u, 0};
  EXPECT_EQ(Run(*model, tif, 1, 1), kDone);
  ASSERT_EQ(events_.size(), 1u);
  ASSERT_EQ(engine_.log.size(), 6u);
  EXPECT_NE(engine_.log[1].argument, dir_ + "/form.tif");
  EXPECT_EQ(engine_.log[4].argument, dir_ + "/form.tif");
  // The event's image is the blank form's, as its size shows.
  EXPECT_EQ(events_[0].image, static_cast<int32_t>(blank_bytes.size()));

  // When the retry fails too, the run ends with kEngineError and no event, and the blank form file
  // is left unchanged.
  engine_.start_codes = {0xE0002441u, 0xE0002441u};
  EXPECT_EQ(Run(*model, tif, 1, 0), kEngineError);
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(read_bytes(dir_ + "/form.tif"), blank_bytes);
  EXPECT_TRUE(state_files("OpalCR").empty());

  // With several definitions there is no retry.
  ASSERT_EQ(model->SetFormat((dir_ + "/a.lyt;" + dir_ + "/b.lyt").c_str()), kDone);
  engine_.start_codes = {0xE0002441u};
  EXPECT_EQ(Run(*model, tif, 1, 1), kEngineError);
}

TEST_F(RecognizeTest, EngineAndResultFailuresEndTheRun) {
  const std::string tif = ThreePages();
  auto model = Started();
  // A text that does not parse gives kNotParsed.
  engine_.result_text = "not a result";
  EXPECT_EQ(Run(*model, tif, 1, 0), kNotParsed);
  engine_.result_text = kResult;
  // reply reaches SETSCNR and SETIMG but not STARTRCG, so the run stops at the image.
  engine_.reply = 0xC0000001u;  // SETIMG refused
  EXPECT_EQ(Run(*model, tif, 1, 0), kEngineError);
  engine_.reply = 0;
  // SETSCNR and SETIMG go through and STARTRCG breaks the pipe. Exit code 3 gives kNoLink and
  // becomes TermCode.
  engine_.fail_after = 2;
  engine_.exit_code = 3;
  EXPECT_EQ(Run(*model, tif, 1, 0), kNoLink);
  EXPECT_EQ(model->TermCode(), 3);
  EXPECT_TRUE(events_.empty());
  // None of these failures leaves a page temporary behind.
  EXPECT_TRUE(state_files("OpalCR").empty());
  CharRecogModel idle(starter_for(engine_));
  // A model that was never started has no link.
  EXPECT_EQ(Run(idle, tif, 1, 0), kNoLink);
}

// The text of field `name` of a result text's first page (its first
// candidates).
std::string field_text(const std::string& result_text, const char* name) {
  CRcgResult result;
  short line = 0, column = 0;
  // Each failure returns a different text in parentheses, so a parse failure and a missing field
  // are told apart in the test's message.
  if (result.Analyze(result_text.c_str(), &line, &column) != 0) return "(unreadable)";
  CRRField* field = result.m_pages.GetAt(0)->FindField(name);
  if (field == nullptr) return "(no field)";
  String text;
  field->GetText(&text);
  return std::string(static_cast<const char*>(text), text.GetLength());
}

TEST_F(RecognizeTest, KnowledgeProcessingCorrectsANameGroupOnlyWhenAsked) {
  // A personal list of the test's own: surnames (word class 2) and given
  // names (4), half-width readings.
  const std::vector<testkit::KnowName> people = {
      {"\xd4\xcf\xc0\xde", "\x8e\x52\x93\x63", true},  {"\xbb\xc4\xb3", "\x8d\xb2\x93\xa1", true},
      {"\xbd\xbd\xde\xb7", "\x97\xe9\x96\xd8", true},  {"\xc0\xdb\xb3", "\x91\xbe\x98\x59", false},
      {"\xca\xc5\xba", "\x89\xd4\x8e\x71", false},      {"\xbc\xde\xdb\xb3", "\x8e\x9f\x98\x59", false},
  };
  std::string list;
  // One line per person: word class, tab, reading, tab, written form.
  for (const testkit::KnowName& n : people) list += std::string(n.surname ? "2" : "4") + "\t" + n.reading + "\t" + n.written + "\n";
  const std::string path = dir_ + "/people.lst";
  write_bytes(path, list);
  testkit::KnowGen gen(people, {}, 3);
  testkit::KnowGroup group = gen.name(2, 2, true, false);
  group.type = 0x20;
  // The group names the list just written, which knowledge processing reads.
  group.dict = path;
  engine_.result_text = testkit::know_result_text({group});
  const std::string confused = field_text(engine_.result_text, "K1");
  // The engine's text must differ from the written names, so that a correction shows.
  ASSERT_NE(confused, group.written);

  const std::string tif = ThreePages();
  auto model = Started();
  // Knowledge processing is on after Init.
  ASSERT_EQ(model->AI(), 1);
  EXPECT_EQ(Run(*model, tif, 1, 1), kDone);
  ASSERT_EQ(events_.size(), 1u);
  // With AI 1 the control replaces K1's text with the names from the list.
  EXPECT_EQ(field_text(events_[0].recog, "K1"), group.written);
  model->SetAI(0);
  EXPECT_EQ(Run(*model, tif, 1, 1), kDone);
  ASSERT_EQ(events_.size(), 1u);
  // With AI 0 the engine's text passes through unchanged.
  EXPECT_EQ(field_text(events_[0].recog, "K1"), confused);
  // A group whose list is missing: knowledge processing fails.
  group.dict = dir_ + "/none.lst";
  engine_.result_text = testkit::know_result_text({group});
  model->SetAI(1);
  // A group whose list cannot be read fails the run with kKnowledgeFailed before any event fires.
  EXPECT_EQ(Run(*model, tif, 1, 1), kKnowledgeFailed);
  EXPECT_TRUE(events_.empty());
}

}  // namespace
}  // namespace readpanel
