// The recognition control's rules without Qt: the engine's path check, the
// definitions handed to the engine, the layout dictionary, the engine's
// end, and the files the control reads whole.
//
// Texts are Shift-JIS. The engine is reached through EngineSession: the
// engine link over a child process (StartEngineLink), or a test's
// recording double.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CRcgResult;
class CRRPage;

namespace readpanel {

// The control's return codes.
enum : uint32_t {
  kDone = 0,
  kNullBuffer = 5,
  kNoMemory = 7,
  kDiskFull = 61,
  kInvalidArgument = 75,
  kNoTempName = 322,
  kSplitFailed = 769,
  kNoLink = 770,
  kEngineError = 771,
  kStartFailed = 772,
  kAlreadyStarted = 773,
  kBadRange = 774,
  kBadImage = 775,
  kNotOpened = 776,
  kNotRead = 777,
  kBufferSmall = 778,
  kNotParsed = 779,
  kTerminated = 780,
  kKnowledgeFailed = 784,
};

// The code the engine's end leaves, and the one of a QUIT that could not
// be delivered.
inline constexpr uint32_t kEngineEnded = 1067;

// One started engine. Each command answers true with the code of the
// engine's reply in `code`, or false when the transfer failed: the link has
// then ended its engine (waited for it, killed it when it did not end) and
// `code` holds the engine's exit code or the Windows error.
class EngineSession {
 public:
  virtual ~EngineSession() = default;
  virtual bool SendFormats(const std::vector<std::string>& paths, uint32_t& code) = 0;
  virtual bool SendLayoutDict(const std::string& path, uint32_t& code) = 0;
  virtual bool SendImage(const std::string& path, uint32_t& code) = 0;
  virtual bool StartRecognition(const std::string& result_path, uint32_t& code) = 0;
  // Ends the engine (QUIT, or a kill with 1067) and reaps it.
  virtual void Close() = 0;
};

// Starts the engine `program`: 0 with `out` set, or the Windows error.
using EngineStarter = std::function<uint32_t(const std::string& program, std::unique_ptr<EngineSession>& out)>;

// Starts `program` as a child process spoken to over the engine link.
uint32_t StartEngineLink(const std::string& program, std::unique_ptr<EngineSession>& out);

// Is `stored` (a stored path: `\` counts as `/`) the engine: an existing
// file, a path with a separator, whose name after the last separator is
// "readseer" without regard to case.
bool IsEnginePath(const std::string& stored);

// Reads a whole file and terminates it: 0; 776 when it cannot be opened;
// 777 when it cannot be read.
uint32_t ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);

// Is a code an engine error (severity 3: bits 31 and 30 set).
inline bool IsSeverityError(uint32_t code) { return (code & 0xC0000000u) == 0xC0000000u; }

class CharRecogModel {
 public:
  explicit CharRecogModel(EngineStarter starter);
  // Ends the engine; deletes the temporary files of the packed file split
  // last.
  ~CharRecogModel();
  CharRecogModel(const CharRecogModel&) = delete;
  CharRecogModel& operator=(const CharRecogModel&) = delete;

  // Starts the engine of `engine_path` (Shift-JIS, stored form). 75 after
  // the message box when the path is not the engine's; 773 when started
  // already; 772 with the Windows error kept as the term code.
  uint32_t Init(const std::string& engine_path);
  // `list` null: 75. Else the definition files or the packed file of the
  // list, checked or split, then sent to the engine.
  uint32_t SetFormat(const char* list);
  uint32_t SetLayoutDict(const std::string& path);
  void Terminate();

  // Called once for every page recognised, synchronously: result text
  // size, page image size, the engine's code and the page number.
  using RecognizedHandler = std::function<void(int32_t, int32_t, int32_t, int16_t)>;
  // Recognises pages `start` on of a BMP (one page) or a TIFF (`count` 0:
  // to the end of the file). Every temporary file it makes is gone when it
  // returns; pages recognised before a failure have had their events.
  uint32_t Recognize(const std::string& image_path, int16_t start, int16_t count, const RecognizedHandler& fired);
  // Copies the current page's result text (with its terminator) and page
  // image. 776 before any page, 778 for a buffer smaller than announced,
  // 5 for a null buffer, 776 or 777 when the image cannot be read.
  uint32_t GetResult(char* recog, int32_t recog_size, uint8_t* image, int32_t image_size);

  int32_t ResultTextSize() const { return result_text_size_; }
  int32_t PageImageSize() const { return page_image_size_; }
  void SetAI(int16_t ai) { ai_ = ai; }
  int16_t AI() const { return ai_; }
  // The current result's first page's sheet identifier and form name:
  // false (a null string) without one.
  bool SID(std::string& out) const;
  bool FormatName(std::string& out) const;
  uint16_t PageStatus() const;

  int32_t TermCode() const { return term_code_; }
  bool Started() const { return link_ != nullptr; }
  const std::string& SingleDefinition() const { return single_definition_; }
  const std::vector<std::string>& TemporaryDefinitions() const { return temp_definitions_; }
  const std::vector<std::string>& TemporaryDictionaries() const { return temp_dictionaries_; }

 private:
  uint32_t no_link() const;
  // The answer of a command: a failed transfer ends the link.
  uint32_t answer(bool sent, uint32_t code);
  uint32_t split(const std::string& path);
  CRRPage* page0() const;
  // One run of the engine over `image`: SETSCNR, SETIMG, STARTRCG.
  uint32_t run_engine(const std::string& image, const std::string& result_path, uint32_t& code);
  // The blank form of the single definition, for the no-match retry.
  uint32_t blank_form(std::string& out) const;
  uint32_t parse_result(const std::string& result_path);
  uint32_t finish_page(const char* numbering);

  EngineStarter starter_;
  std::unique_ptr<EngineSession> link_;
  int32_t term_code_ = 0;
  uint16_t format_flags_ = 0;
  std::string single_definition_;
  std::vector<std::string> temp_definitions_;
  std::vector<std::string> temp_dictionaries_;
  // The packed file's temporaries sent before the ones of the last split.
  std::vector<std::string> old_definitions_;
  std::vector<std::string> old_dictionaries_;

  int16_t ai_ = 1;
  std::string page_image_;
  std::string result_text_;
  int32_t result_text_size_ = 0;
  int32_t page_image_size_ = 0;
  std::unique_ptr<CRcgResult> result_;
};

}  // namespace readpanel
