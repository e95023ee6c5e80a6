// The recogniser's dictionary list: the files named in "Opalith.ini",
// which the recognition library maps as DYNAMIC0, DYNAMIC1, ... when it
// opens a recognition context.
#include <cstdlib>

#include "platform/profile.h"
#include "recog/CLASSREAD/core/core.h"

namespace classread {
namespace {

constexpr const char* kIniFile = "Opalith.ini";
constexpr const char* kSection = "TDIC";
// Name, address and postal-code dictionaries, in the order they are mapped.
constexpr const char* kKeys[] = {"DICN", "DICA", "DICZ"};
// Room for each name: three of them and the closing NUL fill the list.
constexpr uint32_t kNameRoom = 260;
static_assert(kDicListSize == 3 * kNameRoom + 1);

}  // namespace

char* dic_list(char* list) {
  if (list != nullptr) {
    std::free(list);
    return nullptr;
  }
  auto* out = static_cast<char*>(std::calloc(1, kDicListSize));
  if (out == nullptr) return nullptr;
  size_t at = 0;
  for (const char* key : kKeys) {
    const uint32_t n = plat::GetPrivateProfileString(kSection, key, "", out + at, kNameRoom, kIniFile);
    if (n != 0) at += n + 1;
  }
  if (at == 0) {
    std::free(out);
    return nullptr;
  }
  out[at] = '\0';
  return out;
}

}  // namespace classread
