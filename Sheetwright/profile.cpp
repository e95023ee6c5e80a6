// The user profile over the platform registry.
#include "Sheetwright/profile.h"

#include <charconv>
#include <cmath>

#include "platform/registry.h"

namespace sheetwright {

namespace {
// The application title, the profile's name: "書式定義".
constexpr const char* kAppTitle = "書式定義";
}  // namespace

std::string ProfileKey(const char* section) {
  // The section is appended under a fixed base path and the title, joined by backslashes. For
  // example, section "Etc" gives the base path, then the title, then "\Etc".
  return std::string("Software\\Korvant\\Quorrel\\") + kAppTitle + "\\" + section;
}

uint32_t GetProfileInt(const char* section, const char* entry, uint32_t fallback) {
  uint32_t v = 0;
  // Any non-zero status from the read gives `fallback`. The value `v` is used only when the read
  // succeeds.
  if (plat::reg_read_dword(HKEY_CURRENT_USER, ProfileKey(section).c_str(), entry, v) != 0) return fallback;
  return v;
}

std::string GetProfileString(const char* section, const char* entry, const std::string& fallback) {
  return plat::reg_get_string(HKEY_CURRENT_USER, ProfileKey(section).c_str(), entry, fallback);
}

bool GetProfileBinary(const char* section, const char* entry, std::vector<uint8_t>& out) {
  return plat::reg_read_binary(HKEY_CURRENT_USER, ProfileKey(section).c_str(), entry, out) == 0;
}

void WriteProfileInt(const char* section, const char* entry, uint32_t value) {
  (void)plat::reg_set_value(HKEY_CURRENT_USER, ProfileKey(section).c_str(), entry, REG_DWORD, &value, 4);
}

void WriteProfileString(const char* section, const char* entry, const std::string& value) {
  (void)plat::reg_set_value(HKEY_CURRENT_USER, ProfileKey(section).c_str(), entry, REG_SZ, value.c_str(),
                            static_cast<uint32_t>(value.size() + 1));
}

void WriteProfileBinary(const char* section, const char* entry, const std::vector<uint8_t>& value) {
  (void)plat::reg_set_value(HKEY_CURRENT_USER, ProfileKey(section).c_str(), entry, REG_BINARY, value.data(),
                            static_cast<uint32_t>(value.size()));
}

std::string FormatProfileDouble(double v) {
  char buf[64];
  // `to_chars` ignores the C locale, so '.' is always the decimal mark. The magnitude is formatted
  // here and the sign is added after the padding.
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed, 6);
  std::string digits(buf, r.ptr);
  // Negative zero has its sign bit set but compares equal to 0.0, so it is written without a '-':
  // "0000000.000000".
  const bool negative = std::signbit(v) && v != 0.0;
  // A negative number is padded to 13 characters so the '-' brings it to 14. For example, -1.5
  // becomes "1.500000" (8 characters), then "000001.500000", then "-000001.500000". Text longer
  // than the width is never cut.
  const size_t width = negative ? 13 : 14;
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return negative ? "-" + digits : digits;
}

double ParseProfileDouble(const std::string& text, double fallback) {
  // Spaces and tabs are trimmed at both ends. A text that is empty after trimming gives
  // `fallback`.
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  if (b == e) return fallback;
  const char* p = text.data() + b;
  // `from_chars` does not accept a leading '+', so one '+' is skipped before parsing.
  if (*p == '+') ++p;
  double v = 0;
  const auto r = std::from_chars(p, text.data() + e, v, std::chars_format::general);
  // Text that is not a number, or a number out of range, gives `fallback`.
  if (r.ec != std::errc()) return fallback;
  return v;
}

double GetProfileDouble(const char* section, const char* entry, double fallback) {
  // A missing value reads as the empty string and therefore yields `fallback`.
  return ParseProfileDouble(GetProfileString(section, entry, ""), fallback);
}

void WriteProfileDouble(const char* section, const char* entry, double value) {
  WriteProfileString(section, entry, FormatProfileDouble(value));
}

}  // namespace sheetwright
