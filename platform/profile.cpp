// Private-profile reading: the ini file is read whole (it is small) and
// scanned line by line; nothing is cached, so a changed file is seen at
// the next call.
#include "platform/profile.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/registry.h"

namespace plat {
namespace {

// Ini files are a few lines; anything larger is not one of ours.
constexpr uint64_t kProfileLimit = uint64_t{1} << 20;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The value of key in section, or false when either is missing.
bool find_value(std::string_view text, std::string_view section, std::string_view key,
                std::string_view& value) {
  bool in_section = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trim(text.substr(at, end - at));
    at = end + 1;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      if (close == std::string_view::npos) continue;
      // Once past the wanted section, a later one of the same name is not read.
      if (in_section) return false;
      in_section = same_name(trim(line.substr(1, close - 1)), section);
      continue;
    }
    if (!in_section) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (!same_name(trim(line.substr(0, eq)), key)) continue;
    std::string_view v = trim(line.substr(eq + 1));
    // A NUL byte ends the line's text, as it ends a string.
    if (const size_t nul = v.find('\0'); nul != std::string_view::npos) v = trim(v.substr(0, nul));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    value = v;
    return true;
  }
  return false;
}

uint32_t copy_out(std::string_view v, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return 0;
  const size_t n = v.size() < size - 1 ? v.size() : size - 1;
  if (n > 0) std::memcpy(buffer, v.data(), n);
  buffer[n] = '\0';
  return static_cast<uint32_t>(n);
}

}  // namespace

std::string private_profile_path(const char* file) {
  if (file == nullptr || *file == '\0') return {};
  const std::string_view name(file);
  if (name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos)
    return registry_folder() + "/" + std::string(name);
  std::string out;
  if (resolve_path(name, out) != 0) return {};
  return out;
}

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* default_value,
                                 char* buffer, uint32_t size, const char* file) {
  const std::string_view fallback = trim(default_value != nullptr ? default_value : "");
  std::vector<uint8_t> bytes;
  const std::string path = private_profile_path(file);
  std::string_view value;
  if (section != nullptr && key != nullptr && !path.empty() && read_file(path, bytes, kProfileLimit) == 0 &&
      find_value(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), section, key,
                 value)) {
    const uint32_t n = copy_out(value, buffer, size);
    SetLastError(0);
    return n;
  }
  const uint32_t n = copy_out(fallback, buffer, size);
  SetLastError(2);
  return n;
}

}  // namespace plat
