// The editor's user profile: HKEY_CURRENT_USER
// `Software\Korvant\Quorrel\書式定義\<section>` in the platform registry.
//
// Integers are REG_DWORD values, strings REG_SZ (Shift-JIS), binary blocks
// REG_BINARY. A read that fails for any reason gives the caller's default;
// writes ignore failures, as the settings are only a convenience between runs.
// Real numbers are strings in the "%014.6f" form, written and read the same
// in every locale (a Qt program runs under the user's locale, whose decimal
// mark may be a comma).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sheetwright {

// The profile key of a section (Shift-JIS bytes).
std::string ProfileKey(const char* section);

uint32_t GetProfileInt(const char* section, const char* entry, uint32_t fallback);
std::string GetProfileString(const char* section, const char* entry, const std::string& fallback);
bool GetProfileBinary(const char* section, const char* entry, std::vector<uint8_t>& out);
void WriteProfileInt(const char* section, const char* entry, uint32_t value);
void WriteProfileString(const char* section, const char* entry, const std::string& value);
void WriteProfileBinary(const char* section, const char* entry, const std::vector<uint8_t>& value);

// "%014.6f" without the C library's locale: zero-padded to 14 characters,
// six decimals, '.' as decimal mark.
std::string FormatProfileDouble(double v);
// A decimal number with '.' as mark, leading and trailing blanks allowed;
// an empty, missing or unreadable text gives `fallback`.
double ParseProfileDouble(const std::string& text, double fallback);
double GetProfileDouble(const char* section, const char* entry, double fallback);
void WriteProfileDouble(const char* section, const char* entry, double value);

}  // namespace sheetwright
