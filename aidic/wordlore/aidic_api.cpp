// The nine exports: thin forwarders over the process-wide dictionary. Each
// that answers a code also leaves it as the thread's last error.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <new>

#include "aidic/wordlore/aidic.h"
#include "aidic/wordlore/aidic_dict.h"
#include "platform/console.h"
#include "platform/errors.h"

namespace wordlore {
namespace {

// The one dictionary of the process; null means none is open, and every export tests it before
// touching the lists.
std::unique_ptr<AIDIC> g_dict;

uint32_t answer(uint32_t code) {
  plat::SetLastError(code);
  return code;
}

// Opens the file as the dictionary will be written: for reading and
// writing, existing file only.
uint32_t probe(const char* path) {
  // Only tests that the file can be opened for reading and writing; the descriptor is closed at
  // once, and a failure becomes the system's code through the errno mapping.
  const int fd = ::open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return plat::win32_from_errno(errno);
  ::close(fd);
  return 0;
}

uint32_t open_dict(const char* path, uint32_t mode) {
  // Only the low 16 bits count, so a mode of 0x10010 is taken as 16.
  const uint16_t m = static_cast<uint16_t>(mode & 0xFFFF);
  if (m != 0 && m != 16) return kBadArgument;
  if (g_dict) {
    plat::cprintf("ERROR\n知識辞書を展開中なので、新たにAIDIC_OpenDict()できない\n");
    return kBadArgument;
  }
  const char* p = path != nullptr ? path : "";
  std::unique_ptr<AIDIC> dict;
  // Both the object and its path are built here: running out of memory answers 1, and a status
  // code thrown by the path's String is answered as it stands.
  try {
    dict = std::make_unique<AIDIC>(m);
    dict->path = p;
  } catch (const std::bad_alloc&) {
    return plat::kErrorNotEnoughMemory;
  } catch (uint32_t code) {
    return code;
  }
  const uint32_t opened = probe(p);
  // A missing file or folder still opens: the new dictionary is empty and keeps the path it was
  // given.
  if (opened == plat::kErrorFileNotFound || opened == plat::kErrorPathNotFound) {
    g_dict = std::move(dict);
    return kOk;
  }
  if (opened != 0) {
    plat::cprintf("ERROR\n知識辞書ファイルのオープンに失敗した\n");
    return opened;
  }
  // On a read failure `dict` is destroyed on return, so no dictionary stays open.
  if (const uint32_t e = read_dict(*dict, p)) return e;
  g_dict = std::move(dict);
  return kOk;
}

}  // namespace
}  // namespace wordlore

using wordlore::answer;
using wordlore::g_dict;

extern "C" {

WORDLORE_API uint32_t AIDIC_OpenDict(const char* path, uint32_t mode) {
  return answer(wordlore::open_dict(path, mode));
}

WORDLORE_API uint32_t AIDIC_FlushDict(const char* path) {
  if (!g_dict) return answer(wordlore::kBadArgument);
  return answer(wordlore::write_dict(*g_dict, path != nullptr ? path : ""));
}

WORDLORE_API uint32_t AIDIC_CloseDict(void) {
  g_dict.reset();
  return answer(0);
}

// The count is not left as the thread's last error.
WORDLORE_API uint32_t AIDIC_GetPairWordCount(void) { return g_dict ? g_dict->GetPairWordCount() : 0; }

WORDLORE_API int AIDIC_ResetPoint(void) {
  if (g_dict) g_dict->ResetPoint();
  return 1;
}

WORDLORE_API uint32_t AIDIC_GetPairWord(char* reading, char* written, uint16_t* word_class) {
  if (!g_dict || reading == nullptr || written == nullptr) return answer(wordlore::kBadArgument);
  const char* r = nullptr;
  const char* w = nullptr;
  uint16_t c = 0;
  // NextPairWord hands out pointers into the dictionary's own records; they are copied with their
  // NUL, so each buffer must hold AIDIC_TEXT_BUFFER bytes.
  if (const uint32_t e = g_dict->NextPairWord(&r, &w, &c)) return answer(e);
  std::memcpy(reading, r, std::strlen(r) + 1);
  std::memcpy(written, w, std::strlen(w) + 1);
  if (word_class != nullptr) *word_class = c;
  return answer(0);
}

WORDLORE_API uint32_t AIDIC_AddPairWord(const char* reading, const char* written, uint16_t word_class) {
  if (!g_dict) return answer(wordlore::kBadArgument);
  return answer(g_dict->AddPairWord(reading, written, word_class));
}

WORDLORE_API uint32_t AIDIC_RemovePairWord(const char* reading, const char* written, uint16_t word_class) {
  if (!g_dict) return answer(wordlore::kBadArgument);
  return answer(g_dict->RemovePairWord(reading, written, word_class));
}

WORDLORE_API unsigned int AIDIC_strlen(const char* text) {
  return text != nullptr ? static_cast<unsigned int>(std::strlen(text)) : 0;
}

}  // extern "C"
