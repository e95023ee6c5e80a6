// The recognition control's rules (charrecog_model.h).
//
//   engine path      IsEnginePath
//   whole files      ReadWholeFile
//   engine life      Init, Terminate
//   definitions      SetFormat: list, checks or split, send, old temporaries
//   layout           SetLayoutDict
//   recognition      Recognize: image, pages, engine run, no-match retry,
//                    result, event; GetResult and the result's properties
#include "OCX/CharRecog/charrecog_model.h"

#include <strings.h>

#include <cstring>
#include <new>

#include "OCX/CharRecog/charrecog_texts.h"
#include "OCX/CharRecog/copypage.h"
#include "OCX/CharRecog/deffiles.h"
#include "OCX/RRLIB/RcgResult.h"
#include "OCX/RRMan/tiffop.h"
#include "outside/PHRASEBANK/phrasebank.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "templex/tbformat.h"

namespace readpanel {

namespace {

constexpr char kEngineName[] = "readseer";
// The whole name after the last separator is compared without regard to case. So "dir/ReadSeer"
// matches, while "dir/readseer.exe" does not.
constexpr uint16_t kFlagDefinitions = 1;
// The two flags never end up set together. A ".kpf" is accepted only as entry 0, and a ".lyt" only
// while kFlagPacked is unset. Any ".kpf" after entry 0 rejects the list.
constexpr uint16_t kFlagPacked = 2;

// The name after the last '/' or '\' outside a two-byte character, and
// whether there is a separator at all.
bool engine_name(const std::string& stored, std::string& name) {
  // Stays npos unless a separator is seen. A path without one is never the engine.
  size_t end = std::string::npos;
  for (size_t i = 0; i < stored.size();) {
    const auto c = static_cast<uint8_t>(stored[i]);
    // A lead byte and its trail are skipped as a pair, because a Shift-JIS trail byte can equal
    // '\'. A lead byte that ends the string counts as a single byte.
    if (plat::sjis_lead(c) && i + 1 < stored.size()) {
      i += 2;
      continue;
    }
    // One past the separator. For "dir/readseer" this gives 4 and the name "readseer"; a trailing
    // separator leaves an empty name.
    if (c == '/' || c == '\\') end = i + 1;
    ++i;
  }
  if (end == std::string::npos) return false;
  name = stored.substr(end);
  return true;
}

// The extension of a list entry: from its last '.' on, "" without one.
std::string extension_of(const std::string& entry) {
  // The last '.' anywhere in the entry counts, so "a.b/c" gives ".b/c", which then matches neither
  // accepted extension.
  const size_t dot = entry.rfind('.');
  return dot == std::string::npos ? std::string() : entry.substr(dot);
}

}  // namespace

bool IsEnginePath(const std::string& stored) {
  std::string name;
  // The name is checked before the file system is touched.
  if (!engine_name(stored, name) || ::strcasecmp(name.c_str(), kEngineName) != 0) return false;
  std::string resolved;
  return plat::resolve_path(stored, resolved) == 0 && plat::file_exists(resolved);
}

uint32_t ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  // Cleared first, so a failed read leaves `out` empty.
  out.clear();
  const uint32_t error = plat::read_file(path, out);
  switch (error) {
    case 0:
      // Terminated, so the text can be read as a string.
      out.push_back(0);
      return kDone;
    case plat::kErrorFileNotFound:
    case plat::kErrorPathNotFound:
    case plat::kErrorAccessDenied:
    case plat::kErrorTooManyOpenFiles:
    case plat::kErrorSharingViolation:
    case plat::kErrorInvalidName:
    case plat::kErrorBadPathname:
    case plat::kErrorFilenameExcedRange:
    case plat::kErrorPipeNotConnected:
      return kNotOpened;
    default:
      // Errors of opening become kNotOpened (776); any other failure becomes kNotRead (777).
      return kNotRead;
  }
}

// An empty starter makes every Init answer kStartFailed, with kErrorNotSupported as the term code.
CharRecogModel::CharRecogModel(EngineStarter starter) : starter_(std::move(starter)) {}

CharRecogModel::~CharRecogModel() {
  // The engine is ended before the temporaries it was handed are deleted. Both the earlier and the
  // latest split's files go.
  Terminate();
  DeleteTemporaryDefinitions(old_definitions_, old_dictionaries_);
  DeleteTemporaryDefinitions(temp_definitions_, temp_dictionaries_);
}

// Before any Init the term code is 0, so the answer is kNoLink. After Terminate, or a transfer
// whose exit code was kEngineEnded, it is kTerminated.
uint32_t CharRecogModel::no_link() const { return term_code_ == static_cast<int32_t>(kEngineEnded) ? kTerminated : kNoLink; }

uint32_t CharRecogModel::answer(bool sent, uint32_t code) {
  // The reply is kept as the term code whatever the outcome.
  term_code_ = static_cast<int32_t>(code);
  if (!sent) {
    // The link has ended its engine: the next Init starts a new one.
    link_.reset();
    return no_link();
  }
  // Only codes with both top bits set fail. For example, 0x80000001 has bit 30 clear and yields
  // kDone.
  return IsSeverityError(code) ? kEngineError : kDone;
}

uint32_t CharRecogModel::Init(const std::string& engine_path) {
  // The path check comes before the started check, so a wrong path shows the box even while an
  // engine runs.
  if (!IsEnginePath(engine_path)) {
    plat::MessageBox(nullptr, kWrongEnginePath, kControlCaption, plat::MB_ICONEXCLAMATION);
    return kInvalidArgument;
  }
  if (link_ != nullptr) return kAlreadyStarted;
  std::string program;
  if (const uint32_t error = plat::resolve_path(engine_path, program); error != 0) {
    term_code_ = static_cast<int32_t>(error);
    return kStartFailed;
  }
  std::unique_ptr<EngineSession> link;
  const uint32_t error = starter_ ? starter_(program, link) : plat::kErrorNotSupported;
  // link_ is set only on success. A starter that answers 0 without a session still fails, with
  // kErrorNotSupported kept.
  if (error != 0 || link == nullptr) {
    term_code_ = static_cast<int32_t>(error != 0 ? error : plat::kErrorNotSupported);
    return kStartFailed;
  }
  link_ = std::move(link);
  return kDone;
}

uint32_t CharRecogModel::split(const std::string& path) {
  PackedFile packed;
  if (packed.OpenPackedFile(path) != 0) return kInvalidArgument;
  uint32_t count = 0;
  // A count of 0, from a stored count of zero or less, is not an error: it splits nothing, so an
  // empty list is sent.
  if (packed.Count(count) != 0) return kDefinitionMalformed;
  // The temporaries of the packed file before stay until these are sent.
  old_definitions_.insert(old_definitions_.end(), temp_definitions_.begin(), temp_definitions_.end());
  old_dictionaries_.insert(old_dictionaries_.end(), temp_dictionaries_.begin(), temp_dictionaries_.end());
  temp_definitions_.clear();
  temp_dictionaries_.clear();
  temp_definitions_.reserve(count);
  temp_dictionaries_.reserve(count);
  // The empty folder sends the files to the platform's state folder. Each path joins the lists as
  // soon as its file exists, so a failed split still leaves its files listed for a later deletion.
  const uint32_t error = packed.SplitPackedFile(std::string(), temp_definitions_, temp_dictionaries_);
  return error == 0 ? kDone : SplitErrorCode(error);
}

uint32_t CharRecogModel::SetFormat(const char* list) {
  if (list == nullptr) return kInvalidArgument;
  // The count is separators plus one, so "" gives one empty entry, which has no extension and is
  // rejected.
  const size_t count = CountListEntries(list);
  std::vector<std::string> entries;
  entries.reserve(count);
  format_flags_ = 0;
  const char* cursor = list;
  for (size_t i = 0; i < count; ++i) {
    std::string entry;
    if (NextListEntry(cursor, entry) != 0) return kInvalidArgument;
    const std::string ext = extension_of(entry);
    // For example, "a.lyt;b.lyt" is a definition list and "p.kpf" a packed one. Both "p.kpf;a.lyt"
    // and "a.lyt;p.kpf" fail at their second entry.
    if (::strcasecmp(ext.c_str(), ".kpf") == 0 && i == 0) {
      format_flags_ |= kFlagPacked;
    } else if (::strcasecmp(ext.c_str(), ".lyt") == 0 && (format_flags_ & kFlagPacked) == 0) {
      format_flags_ |= kFlagDefinitions;
    } else {
      return kInvalidArgument;
    }
    entries.push_back(std::move(entry));
  }

  // Only definition paths go to the engine; each dictionary is found through its definition.
  const std::vector<std::string>* send = &entries;
  if ((format_flags_ & kFlagDefinitions) != 0) {
    // Set only for a list of exactly one ".lyt". It enables Recognize's no-match retry, which a
    // packed file never gets.
    single_definition_ = entries.size() == 1 ? entries[0] : std::string();
    // Checks and split run before the link is looked at, so they happen even when no engine is
    // running.
    if (const uint32_t code = CheckDefinitionFiles(entries); code != 0) return code;
  } else {
    if (const uint32_t code = split(entries[0]); code != kDone) return code;
    single_definition_.clear();
    send = &temp_definitions_;
  }

  if (link_ == nullptr) return no_link();
  // Seeded with the last term code.
  uint32_t code = static_cast<uint32_t>(term_code_);
  const bool sent = link_->SendFormats(*send, code);
  if (sent) {
    // The engine holds the new set: what an earlier packed file left goes.
    DeleteTemporaryDefinitions(old_definitions_, old_dictionaries_);
    // A definition list replaces any packed temporaries, so those go too. After a packed send, the
    // temporaries just split are kept because the engine now holds them. A failed send deletes
    // nothing.
    if ((format_flags_ & kFlagDefinitions) != 0) DeleteTemporaryDefinitions(temp_definitions_, temp_dictionaries_);
  }
  return answer(sent, code);
}

uint32_t CharRecogModel::SetLayoutDict(const std::string& path) {
  // The path is not checked here. The engine's reply decides.
  if (link_ == nullptr) return no_link();
  uint32_t code = static_cast<uint32_t>(term_code_);
  const bool sent = link_->SendLayoutDict(path, code);
  return answer(sent, code);
}

void CharRecogModel::Terminate() {
  if (link_ != nullptr) {
    link_->Close();
    link_.reset();
  }
  // Set even without a link, so later commands answer kTerminated rather than kNoLink.
  term_code_ = static_cast<int32_t>(kEngineEnded);
}

// --- recognition ------------------------------------------------------------
namespace {

// The sheet matcher's code for a page that matches no form, with the bits
// of its source masked out.
constexpr uint32_t kNoMatch = 0xE0002441u;
// For example, 0xE1232441 masked gives 0xE0002441 and counts as no match.
constexpr uint32_t kNoMatchMask = 0xF000FFFFu;

// What one Recognize call made, gone when it returns whatever the outcome.
struct RunFiles {
  // An empty path means nothing to delete. That is why a failed MakeUniqueTempFile clears its
  // path.
  std::string result;
  std::string page_tiff;
  PbTiff* source = nullptr;
  // Cleanup closes the source TIFF first, then deletes the page TIFF and the result file.
  ~RunFiles() {
    if (source != nullptr) pb_close(source);
    if (!page_tiff.empty()) (void)plat::delete_file(page_tiff);
    if (!result.empty()) (void)plat::delete_file(result);
  }
};

// Unsigned subtraction keeps the difference right across a wrap of the tick counter.
uint32_t elapsed(uint32_t since) { return plat::GetTickCount() - since; }

// The image's kind by its extension, without regard to case.
enum class ImageKind { Bmp, Tiff, Other };
ImageKind image_kind(const std::string& path) {
  const size_t dot = path.rfind('.');
  // The text after the last '.' is taken. "scan.TIFF" is a Tiff, "a.bmp.tif" a Tiff, and "scan" is
  // Other.
  const std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
  if (::strcasecmp(ext.c_str(), "bmp") == 0) return ImageKind::Bmp;
  if (::strcasecmp(ext.c_str(), "tif") == 0 || ::strcasecmp(ext.c_str(), "tiff") == 0) return ImageKind::Tiff;
  return ImageKind::Other;
}

// Copies the current page of `source` into the page TIFF `target`.
uint32_t copy_current_page(PbTiff* source, const std::string& target) {
  PbTiff* out = pb_open(target.c_str(), "w");
  if (out == nullptr) return kNoTempName;
  const uint32_t copied = CopyPage(source, out);
  // The target is closed whether or not the copy worked. A good copy whose close fails still
  // counts as kSplitFailed.
  const bool closed = pb_close(out) == 1;
  switch (copied) {
    case 0: return closed ? kDone : kSplitFailed;
    case plat::kErrorNotEnoughMemory: return kNoMemory;
    // CopyPage's 87 means a page that is not bilevel.
    case plat::kErrorInvalidParameter: return kBadImage;
    default: return kSplitFailed;
  }
}

}  // namespace

CRRPage* CharRecogModel::page0() const { return result_ != nullptr ? result_->m_pages.GetAt(0) : nullptr; }

uint32_t CharRecogModel::run_engine(const std::string& image, const std::string& result_path, uint32_t& code) {
  if (link_ == nullptr) return no_link();
  code = static_cast<uint32_t>(term_code_);
  // A failed transfer ends the link through answer.
  if (!link_->SendImage(image, code)) return answer(false, code);
  // An error reply to the image stops before StartRecognition and keeps the link.
  if (IsSeverityError(code)) {
    term_code_ = static_cast<int32_t>(code);
    return kEngineError;
  }
  const bool sent = link_->StartRecognition(result_path, code);
  term_code_ = static_cast<int32_t>(code);
  if (!sent) return answer(false, code);
  // An error reply to StartRecognition still returns kDone. The caller tests `code` itself.
  return kDone;
}

uint32_t CharRecogModel::blank_form(std::string& out) const {
  const std::string& definition = single_definition_;
  const size_t dot = definition.rfind('.');
  // "forms/a.lyt" gives "forms/a.err", and "forms/a" gives "forms/a.err".
  const std::string errors = dot == std::string::npos ? definition + ".err" : definition.substr(0, dot + 1) + "err";
  CTBFMT_HEAD head;
  head.head_Put_sts(0x8000);
  const auto read = static_cast<uint32_t>(head.head_Make_Class(definition.c_str(), errors.c_str()));
  // Codes with both top bits set are treated as failure.
  if (read >= 0xC0000000u) return kNoMemory;
  const CTBFMT_MODEL* model = head.head_Get_modelcp();
  const std::string src = model != nullptr ? std::string(static_cast<const char*>(model->model_Get_constsrc())) : "";
  // The name comes from a stored file: it is resolved as a stored path.
  std::string resolved;
  // When resolving fails, the joined path is used as is. Without a model, `src` is empty and the
  // result is the definition's folder.
  out = plat::resolve_path(PathFolder(definition) + src, resolved) == 0 ? resolved : PathFolder(definition) + src;
  return kDone;
}

uint32_t CharRecogModel::parse_result(const std::string& result_path) {
  // The previous result and text go first. After a failure result_text_size_ is 0, so GetResult
  // answers kNotOpened.
  result_.reset();
  result_text_.clear();
  result_text_size_ = 0;
  result_ = std::make_unique<CRcgResult>();
  std::vector<uint8_t> text;
  if (const uint32_t code = ReadWholeFile(result_path, text); code != kDone) return code;
  uint32_t since = plat::GetTickCount();
  short line = 0;
  short column = 0;
  if (result_->Analyze(reinterpret_cast<const char*>(text.data()), &line, &column) != 0) return kNotParsed;
  plat::cprintf("認識結果解析＆展開 %d[ms]\n", static_cast<int>(elapsed(since)));
  CRRPage* page = page0();
  // With AI 0, or without a page, knowledge processing is skipped.
  if (ai_ == 1 && page != nullptr) {
    since = plat::GetTickCount();
    if (page->intelligence() != 0) return kKnowledgeFailed;
    plat::cprintf("知識処理 %d[ms]\n", static_cast<int>(elapsed(since)));
  }
  return kDone;
}

uint32_t CharRecogModel::finish_page(const char* numbering) {
  const uint32_t since = plat::GetTickCount();
  // The numbering is put on the page before the result is written out as text.
  if (CRRPage* page = page0(); page != nullptr) page->PutNumbering(String(numbering));
  String written;
  result_->WriteString(&written);
  result_text_.assign(static_cast<const char*>(written), written.GetLength());
  // The size counts the terminator: 10 characters give 11, which is what GetResult copies from
  // c_str.
  result_text_size_ = static_cast<int32_t>(result_text_.size() + 1);
  plat::cprintf("認識結果をテキスト化 %d[ms]\n", static_cast<int>(elapsed(since)));
  std::vector<uint8_t> image;
  // The file's own length, without ReadWholeFile's added byte, or 0 when it cannot be read.
  page_image_size_ = ReadWholeFile(page_image_, image) == kDone ? static_cast<int32_t>(image.size() - 1) : 0;
  return kDone;
}

uint32_t CharRecogModel::Recognize(const std::string& image_path, int16_t start, int16_t count,
                                   const RecognizedHandler& fired) {
  // Cleared so a failure before the first page leaves no image of an earlier call.
  page_image_.clear();
  RunFiles files;
  // The result file is made before the arguments are checked. Every later return then deletes it
  // through RunFiles.
  if (MakeUniqueTempFile("OpalCR", ".NOT", files.result) != 0) {
    files.result.clear();
    return kNoTempName;
  }
  if (image_path.size() > kMaxPath || !plat::file_exists(image_path)) return kInvalidArgument;
  const ImageKind kind = image_kind(image_path);
  if (kind == ImageKind::Other) return kBadImage;
  if (kind == ImageKind::Bmp) {
    page_image_ = image_path;
    if (count == 0) count = 1;
    // A count of 0 means one page, so only start 1 is accepted. For example, start 1 count 0
    // passes, while start 2 gives kBadRange.
    if (start != 1 || count != 1) return kBadRange;
  } else {
    files.source = pb_open(image_path.c_str(), "r");
    if (files.source == nullptr) return kBadImage;
    if (MakeUniqueTempFile("OpalCR", ".TIF", files.page_tiff) != 0) {
      files.page_tiff.clear();
      return kNoTempName;
    }
    // Opening with "w" and closing at once checks the page file can be written.
    PbTiff* probe = pb_open(files.page_tiff.c_str(), "w");
    if (probe == nullptr) return kNoTempName;
    pb_close(probe);
    if (start <= 0) return kBadRange;
    // Start 3 advances twice. A file with fewer pages gives kBadRange before any event.
    for (int i = 1; i < start; ++i) {
      if (pb_next_page(files.source) != 1) return kBadRange;
    }
  }

  try {
    for (int page = start;; ++page) {
      uint32_t since = plat::GetTickCount();
      if (kind == ImageKind::Tiff) {
        // Every page overwrites the same page TIFF.
        if (const uint32_t code = copy_current_page(files.source, files.page_tiff); code != kDone) return code;
        page_image_ = files.page_tiff;
        plat::cprintf("一時TIFFファイルを作成 %d[ms]\n", static_cast<int>(elapsed(since)));
      }
      since = plat::GetTickCount();
      char numbering[32] = {};
      (void)TIFFop_GetNumbering(page_image_.c_str(), numbering, sizeof numbering);
      // The last byte is forced to NUL, so a filled buffer stays terminated.
      numbering[sizeof numbering - 1] = '\0';
      plat::cprintf("イメージからナンバリングＩＤ取得 %d[ms]\n", static_cast<int>(elapsed(since)));

      since = plat::GetTickCount();
      uint32_t code = 0;
      if (const uint32_t run = run_engine(page_image_, files.result, code); run != kDone) return run;
      // The retry runs only for a single-definition list. Its code then replaces the first run's.
      if ((code & kNoMatchMask) == kNoMatch && !single_definition_.empty()) {
        // Once per page, with the definition's blank form; that file is only
        // read, never the target of a copy or a deletion.
        std::string blank;
        if (blank_form(blank) != kDone) return kNoMemory;
        // From here the event and GetResult refer to the blank form, not the scanned page.
        page_image_ = blank;
        if (const uint32_t run = run_engine(page_image_, files.result, code); run != kDone) return run;
      }
      plat::cprintf("文字認識完了 %d[ms]\n", static_cast<int>(elapsed(since)));
      // A failing page fires no event, but pages before it have fired theirs.
      if (IsSeverityError(code)) return kEngineError;

      if (const uint32_t parsed = parse_result(files.result); parsed != kDone) return parsed;
      finish_page(numbering);
      if (fired) fired(result_text_size_, page_image_size_, term_code_, static_cast<int16_t>(page));

      if (kind == ImageKind::Bmp) return kDone;
      // Start 2 count 3 recognises pages 2, 3 and 4, and returns after 4 since 5 >= 2 + 3.
      if (count != 0 && page + 1 >= start + count) return kDone;
      // With count 0, the end of the file is the normal end. With a count, pages running out early
      // give kBadRange after the events already fired.
      if (pb_next_page(files.source) != 1) return count == 0 ? kDone : kBadRange;
    }
  } catch (uint32_t) {
    return kNoMemory;
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

uint32_t CharRecogModel::GetResult(char* recog, int32_t recog_size, uint8_t* image, int32_t image_size) {
  if (result_text_size_ == 0) return kNotOpened;
  // Sizes are compared before the null check, so a null buffer with too small a size answers 778.
  if (recog_size < result_text_size_ || image_size < page_image_size_) return kBufferSmall;
  if (recog == nullptr || image == nullptr) return kNullBuffer;
  // The text with its terminator is copied before the image is read, so an image failure still
  // leaves `recog` filled.
  std::memcpy(recog, result_text_.c_str(), static_cast<size_t>(result_text_size_));
  std::vector<uint8_t> bytes;
  if (const uint32_t code = ReadWholeFile(page_image_, bytes); code != kDone) return code;
  // The image is reread and must still be at least as long as announced. Only the announced bytes
  // are copied.
  if (bytes.size() - 1 < static_cast<size_t>(page_image_size_)) return kNotRead;
  std::memcpy(image, bytes.data(), static_cast<size_t>(page_image_size_));
  return kDone;
}

bool CharRecogModel::SID(std::string& out) const {
  const CRRPage* page = page0();
  const String* sid = page != nullptr ? page->m_class.GetSid() : nullptr;
  // False only without a page. A page without an identifier answers true with an empty string.
  if (page == nullptr) return false;
  out = sid != nullptr ? std::string(static_cast<const char*>(*sid), sid->GetLength()) : std::string();
  return true;
}

bool CharRecogModel::FormatName(std::string& out) const {
  const CRRPage* page = page0();
  const String* label = page != nullptr ? page->m_class.GetLabel() : nullptr;
  // As in SID: false only without a page, and an empty name when the page has no label.
  if (page == nullptr) return false;
  out = label != nullptr ? std::string(static_cast<const char*>(*label), label->GetLength()) : std::string();
  return true;
}

uint16_t CharRecogModel::PageStatus() const {
  const CRRPage* page = page0();
  // 0 when there is no result page.
  return page != nullptr ? page->GetStatus() : 0;
}

}  // namespace readpanel
