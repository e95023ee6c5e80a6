// The document: command line, loading by title, checks and the run.
//
//   ParseCommandLine     arguments -> definition paths and dictionary path
//   file names           error list and blank form beside a definition
//   LoadDefinition(s)    read (partly, then whole when it has no ID field)
//                        and insert by title
//   CheckDefinitions     fill the records and compare them
//   Run                  wait dialog, load, check, update, error dialogs
#include "Sheetaudit/src/SheetauditDoc.h"

#include <cstring>
#include <new>

#include "outside/TIDINGS/tidings.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/text.h"

namespace sheetaudit {

const char kErrorTitle[] = "書式定義ｴﾗｰ";
const char kErrorText[] = "書式定義に矛盾があります。帳票認識を行う前に、この問題を解決してください。";
const char kWaitTitle[] = "書式定義ﾁｪｯｸ";
const char kWaitText[] = "書式定義のﾁｪｯｸをしています。しばらくお待ちください。";
const char kMainTitle[] = "Opalith - 書式定義ﾁｪｯｸ";

namespace {

// Whether a read result is a success (anything below severity 3).
bool read_ok(uint32_t rc) { return rc < 0xC0000000u; }

// The path with its file name's extension replaced by `ext`.
std::string with_extension(const std::string& path, const char* ext) {
  const size_t slash = path.find_last_of("/\\");
  const size_t name = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < name) return path + "." + ext;
  return path.substr(0, dot + 1) + ext;
}

// A title record's text, or null without one.
const char* title_of(const CTBFMT_HEAD* head) {
  const CTBFMT_BODY* body = head->head_Get_bodycp();
  return body != nullptr ? static_cast<const char*>(body->body_Get_consttitle()) : nullptr;
}

// Whether `fresh` sorts before `entry`: both have titles and the fresh one
// is smaller byte by byte, or either of them has no title record.
bool sorts_before(const CTBFMT_HEAD* fresh, const CTBFMT_HEAD* entry) {
  const char* a = title_of(fresh);
  const char* b = title_of(entry);
  if (a == nullptr || b == nullptr) return true;
  return std::strcmp(a, b) < 0;   // strcmp compares unsigned bytes
}

// Reads one definition with the given status; 8 when the header cannot be
// made (or a text of it cannot be allocated while reading).
uint32_t read_definition(const std::string& path, const std::string& errpath, uint16_t status,
                         std::unique_ptr<CTBFMT_HEAD>& out) {
  try {
    out.reset(new (std::nothrow) CTBFMT_HEAD);
    if (!out) return 8;
    out->head_Put_sts(status);
    return static_cast<uint32_t>(out->head_Make_Class(path.c_str(), errpath.c_str()));
  } catch (uint32_t code) {
    out.reset();
    return code;
  }
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cmd;
  if (args.size() == 1 && args[0] == "-kill") {
    cmd.kill = true;
    return cmd;
  }
  bool layout_next = false;
  for (const std::string& arg : args) {
    plat::cprintf("%s ", arg.c_str());
    const bool flag = !arg.empty() && (arg[0] == '-' || (arg[0] == '/' && arg.find('/', 1) == std::string::npos));
    if (flag) {
      if (arg.compare(1, std::string::npos, "layout") == 0) layout_next = true;
      continue;
    }
    if (layout_next) {
      cmd.layout = arg;
      layout_next = false;
    } else {
      cmd.definitions.push_back(arg);
    }
  }
  return cmd;
}

std::string ErrorListPath(const std::string& path) { return with_extension(path, "err"); }
std::string BlankFormPath(const std::string& path) { return with_extension(path, "tif"); }

std::string ErrorDialogText(const std::string& text) {
  constexpr size_t kRoom = 511;
  std::string out;
  for (size_t i = 0; i < text.size() && text[i] != '\0';) {
    const bool two = plat::sjis_lead(static_cast<unsigned char>(text[i])) && i + 1 < text.size();
    const std::string piece = two ? text.substr(i, 2) : (text[i] == '&' ? std::string("&&") : text.substr(i, 1));
    if (out.size() + piece.size() > kRoom) break;
    out += piece;
    i += two ? 2 : 1;
  }
  return out;
}

int WaitDialogLeft(int screen_width, int dialog_width) { return ((screen_width - dialog_width) / 2 + 4) & ~7; }

int WaitDialogTop(int screen_height, int dialog_height) { return (screen_height - dialog_height) / 2; }

CSheetauditDoc::CSheetauditDoc() : sheetken_(MakeLibrarySheetken()) {}
CSheetauditDoc::~CSheetauditDoc() = default;

void CSheetauditDoc::Clear() {
  paths_.clear();
  heads_.clear();
  records_.clear();
}

bool CSheetauditDoc::LoadDefinition(const std::string& path, SheetauditUi& ui) {
  const uint32_t start = plat::GetTickCount();
  const std::string errpath = ErrorListPath(path);
  std::unique_ptr<CTBFMT_HEAD> head;
  uint32_t rc = read_definition(path, errpath, 1, head);
  // Without a sheet-ID field the partial reading has nothing to stop at:
  // read the whole definition instead.
  if (!read_ok(rc) && (rc & 0xF000FFFF) == 0xE0002660) rc = read_definition(path, errpath, 0, head);
  if (!read_ok(rc) || !head) {
    head.reset();
    char text[512] = {};
    GetVeskMessage(rc & 0xF000FFFF, text, sizeof text);
    ui.ShowError(ErrorDialogText(text));
    return false;
  }
  Insert(path, std::move(head));
  plat::cprintf("書式定義展開 %s %d[ms]\n", path.c_str(), static_cast<int>(plat::GetTickCount() - start));
  return true;
}

void CSheetauditDoc::Insert(const std::string& path, std::unique_ptr<CTBFMT_HEAD> head) {
  size_t at = heads_.size();
  while (at > 0 && sorts_before(head.get(), heads_[at - 1].get())) --at;
  paths_.insert(paths_.begin() + static_cast<std::ptrdiff_t>(at), path);
  heads_.insert(heads_.begin() + static_cast<std::ptrdiff_t>(at), std::move(head));
  records_.insert(records_.begin() + static_cast<std::ptrdiff_t>(at), std::make_unique<IDCHK_RECORD>());
}

void CSheetauditDoc::LoadDefinitions(const std::vector<std::string>& paths, SheetauditUi& ui) {
  Clear();
  for (const std::string& path : paths) LoadDefinition(path, ui);
}

int CSheetauditDoc::CheckDefinitions() {
  std::vector<IDCHK_RECORD*> records;
  for (size_t i = 0; i < heads_.size(); ++i) {
    idc_SetRecord(heads_[i].get(), records_[i].get());
    records.push_back(records_[i].get());
  }
  records.push_back(nullptr);
  return idc_Check(records.data());
}

void CSheetauditDoc::Run(const CommandLine& cmd, SheetauditUi& ui, bool error_dialog) {
  ui.ShowWait();
  LoadDefinitions(cmd.definitions, ui);
  const bool warned = CheckDefinitions() == 0;
  ui.Redraw();
  char message[512] = {};
  const bool updated = UpdateLayoutDictionary(cmd.layout, message, sizeof message) != 0;
  ui.CloseWait();
  if (warned && error_dialog) ui.ShowError(ErrorDialogText(kErrorText));
  if (!updated) ui.ShowError(ErrorDialogText(message));
}

}  // namespace sheetaudit
