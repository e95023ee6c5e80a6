// The definition files for the engine (deffiles.h).
//
//   path list           NextListEntry, CountListEntries, PathFolder
//   definition checks   the "<SHEET " line and its positioning dictionary
//   packed file         open, count, split through CTBFMT_LYTINF
//   temporary files     MakeUniqueTempFile, DeleteTemporaryDefinitions
#include "OCX/CharRecog/deffiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "templex/tbformat.h"

namespace readpanel {

// --- path list --------------------------------------------------------------
uint32_t NextListEntry(const char*& cursor, std::string& entry) {
  entry.clear();
  bool too_long = false;
  const char* p = cursor;
  while (*p != '\0' && *p != ';') {
    const size_t width = plat::sjis_lead(static_cast<uint8_t>(*p)) && p[1] != '\0' ? 2 : 1;
    if (entry.size() + width > kMaxEntry) too_long = true;
    if (!too_long) entry.append(p, width);
    p += width;
  }
  cursor = *p == ';' ? p + 1 : p;
  if (too_long) {
    entry.clear();
    return kBadArgument;
  }
  return 0;
}

size_t CountListEntries(const char* list) {
  size_t count = 1;
  for (const char* p = list; *p != '\0';) {
    if (plat::sjis_lead(static_cast<uint8_t>(*p)) && p[1] != '\0') {
      p += 2;
      continue;
    }
    if (*p == ';') ++count;
    ++p;
  }
  return count;
}

namespace {

// The offset just past the last '/', '\' or ':' outside a two-byte
// character; 0 without one.
size_t folder_end(const std::string& path) {
  size_t end = 0;
  for (size_t i = 0; i < path.size();) {
    const auto c = static_cast<uint8_t>(path[i]);
    if (plat::sjis_lead(c) && i + 1 < path.size()) {
      i += 2;
      continue;
    }
    if (c == '/' || c == '\\' || c == ':') end = i + 1;
    ++i;
  }
  return end;
}

}  // namespace

std::string PathFolder(const std::string& path) { return path.substr(0, folder_end(path)); }
std::string PathFileName(const std::string& path) { return path.substr(folder_end(path)); }

// --- definition checks ------------------------------------------------------
namespace {

// Lines are read as a line reader of 256-byte buffers reads them: chunks
// of at most 255 characters, each ending after its line feed.
constexpr size_t kLineChunk = 255;
constexpr char kSheet[] = "<SHEET ";
constexpr char kSrc[] = "SRC=\"";
// A definition file is text of a few kilobytes; far more is no definition.
constexpr uint64_t kMaxDefinition = uint64_t{64} << 20;

// Opens `path` for reading as a file: true when it can be read.
bool opens_for_reading(const std::string& path) {
  plat::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return false;
  struct stat st {};
  return ::fstat(fd.get(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The SRC name of the first "<SHEET " line: 0 with `name` set, 0 with
// `found` false when there is no such line, or 782.
uint32_t sheet_source(const std::vector<uint8_t>& text, bool& found, std::string& name) {
  found = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = at;
    while (end < text.size() && end - at < kLineChunk && text[end] != '\n') ++end;
    if (end < text.size() && text[end] == '\n' && end - at < kLineChunk) ++end;
    const std::string line(reinterpret_cast<const char*>(text.data()) + at, end - at);
    at = end;
    if (line.compare(0, sizeof kSheet - 1, kSheet) != 0) continue;
    found = true;
    const size_t src = line.find(kSrc);
    if (src == std::string::npos) return kDefinitionMalformed;
    const size_t from = src + sizeof kSrc - 1;
    const size_t close = line.find('"', from);
    if (close == std::string::npos) return kDefinitionMalformed;
    name = line.substr(from, close - from);
    return 0;
  }
  return 0;
}

uint32_t check_definition(const std::string& path) {
  std::vector<uint8_t> text;
  if (plat::read_file(path, text, kMaxDefinition) != 0) return kDefinitionNotOpened;
  bool found = false;
  std::string name;
  if (const uint32_t code = sheet_source(text, found, name); code != 0) return code;
  if (!found) return 0;
  std::string resolved;
  if (plat::resolve_path(PathFolder(path) + name, resolved) != 0 || !opens_for_reading(resolved)) {
    return kDictionaryNotOpened;
  }
  return 0;
}

}  // namespace

uint32_t CheckDefinitionFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (const uint32_t code = check_definition(path); code != 0) return code;
  }
  return 0;
}

// --- temporary files --------------------------------------------------------
uint32_t MakeUniqueTempFile(const std::string& folder, const char* prefix, const char* extension,
                            std::string& path) {
  std::string base = folder.empty() ? plat::state_folder() : folder;
  if (base.empty() || base.back() != '/') base += '/';
  base += prefix;
  for (uint32_t i = 0; i <= 0xFFFF; ++i) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04x", i);
    path = base + digits + extension;
    if (path.size() > kMaxPath) return plat::kErrorFileExists;
    plat::UniqueFd fd;
    const uint32_t error = plat::create_new_file(path, fd);
    if (error == 0) return 0;
    if (error != plat::kErrorFileExists) return error;
  }
  return plat::kErrorFileExists;
}

uint32_t MakeUniqueTempFile(const char* prefix, const char* extension, std::string& path) {
  return MakeUniqueTempFile(std::string(), prefix, extension, path);
}

void DeleteTemporaryDefinitions(std::vector<std::string>& definitions, std::vector<std::string>& dictionaries) {
  for (std::vector<std::string>* list : {&definitions, &dictionaries}) {
    for (const std::string& path : *list) (void)plat::delete_file(path);
    list->clear();
  }
}

uint32_t SplitErrorCode(uint32_t error) {
  switch (error) {
    case plat::kErrorInvalidData: return kDefinitionMalformed;
    case plat::kErrorFileExists: return 322;
    case plat::kErrorDiskFull: return 61;
    case plat::kErrorNotEnoughMemory: return 7;
    default: return 769;
  }
}

// --- packed file ------------------------------------------------------------
namespace {

// Writes `size` bytes into the temporary file `path`, made just before.
uint32_t write_block(const std::string& path, const uint8_t* data, uint64_t size) {
  plat::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return plat::win32_from_errno(errno);
  while (size > 0) {
    const ssize_t n = ::write(fd.get(), data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return plat::win32_from_errno(errno);
    }
    data += n;
    size -= static_cast<uint64_t>(n);
  }
  return 0;
}

// One block of the file at `*at`: its length word and the bytes it counts,
// both inside the file; `*at` moves past them.
bool take_block(const uint8_t* data, uint64_t size, uint64_t& at, const uint8_t*& block, uint64_t& length) {
  if (at + 4 > size) return false;
  length = plat::get_le32(data + at);
  if (at + 4 + length > size) return false;
  block = data + at + 4;
  at += 4 + length;
  return true;
}

// Makes a temporary file for one block and writes it; its path joins the
// list once the file exists.
uint32_t write_temporary(const std::string& folder, const char* extension, const uint8_t* block,
                         uint64_t length, std::vector<std::string>& list) {
  std::string path;
  if (const uint32_t error = MakeUniqueTempFile(folder, "opal", extension, path); error != 0) return error;
  list.push_back(path);
  return write_block(path, block, length);
}

}  // namespace

uint32_t PackedFile::OpenPackedFile(const std::string& path) {
  ClosePackedFile();
  if (const uint32_t error = file_.open(path); error != 0) return error;
  const uint64_t size = file_.size();
  if (size < 4 || 4 + uint64_t{plat::get_le32(file_.data())} + 4 > size) {
    file_.close();
    return plat::kErrorInvalidData;
  }
  count_at_ = 4 + uint64_t{plat::get_le32(file_.data())};
  open_ = true;
  return 0;
}

uint32_t PackedFile::Count(uint32_t& count) const {
  count = 0;
  if (!open_) return plat::kErrorInvalidData;
  const auto n = static_cast<int32_t>(plat::get_le32(file_.data() + count_at_));
  if (n <= 0) return 0;
  const uint64_t rest = file_.size() - (count_at_ + 4);
  if (uint64_t{static_cast<uint32_t>(n)} * 8 > rest) return plat::kErrorInvalidData;
  count = static_cast<uint32_t>(n);
  return 0;
}

uint32_t PackedFile::SplitPackedFile(const std::string& folder, std::vector<std::string>& definitions,
                                     std::vector<std::string>& dictionaries) {
  uint32_t count = 0;
  if (const uint32_t error = Count(count); error != 0) return error;
  const uint8_t* data = file_.data();
  const uint64_t size = file_.size();
  uint64_t at = count_at_ + 4;
  CTBFMT_LYTINF handle;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* block = nullptr;
    uint64_t length = 0;
    if (!take_block(data, size, at, block, length)) return plat::kErrorInvalidData;
    if (const uint32_t e = write_temporary(folder, ".lyt", block, length, definitions); e != 0) return e;
    if (!take_block(data, size, at, block, length)) return plat::kErrorInvalidData;
    if (const uint32_t e = write_temporary(folder, ".skl", block, length, dictionaries); e != 0) return e;
    // The definition names its dictionary by file name: engine and control
    // find it in the definition's own folder.
    const std::string& definition = definitions.back();
    const std::string sheet = PathFileName(dictionaries.back());
    const int32_t read = handle.lytinf_Open(definition.c_str());
    const bool rewritten = static_cast<uint32_t>(read) < 0xC0000000u &&
                           handle.lytinf_Chg_ImgAndSheet(nullptr, sheet.c_str()) != 0 &&
                           handle.lytinf_Write(definition.c_str()) == 1;
    handle.lytinf_Close();
    if (!rewritten) return plat::kErrorInvalidData;
  }
  return 0;
}

void PackedFile::ClosePackedFile() {
  file_.close();
  count_at_ = 0;
  open_ = false;
}

}  // namespace readpanel
