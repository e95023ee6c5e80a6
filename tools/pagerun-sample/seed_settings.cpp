// pagerun-sample-settings: prints the seed settings of page recognition as a
// registry export file, the text that data/settings/recognition.reg holds
// and `quorrel-reg import` reads:
//   - `KindOfCode` 32: results are written in two-byte Shift-JIS;
//   - the field-record templates of the five kinds (`BaseFieldFormatHA0`,
//     ..PA0, ..HK0, ..PK0, ..MK0) and the single-rectangle template
//     `BaseFieldFormat0`, each the 256 stored bytes of an empty field
//     record. The page library fills every member a definition gives, so an
//     empty record reads with the dictionaries' own defaults.
//
//   pagerun-sample-settings > data/settings/recognition.reg
#include <cstdio>
#include <string>

#include "Moji_Recog/src/fldfmt.h"
#include "platform/registry.h"

namespace {

// A binary value in the export format: two hex digits per byte, lines
// continued with a backslash.
std::string hex_value(const char* name, const uint8_t* bytes, size_t n) {
  std::string line = std::string("\"") + name + "\"=hex:";
  size_t col = line.size();
  char buf[8];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
    line += buf;
    col += 2;
    if (i + 1 < n) {
      line += ',';
      ++col;
      if (col > 75) {
        line += "\\\n  ";
        col = 2;
      }
    }
  }
  return line + "\n";
}

}  // namespace

int main() {
  uint8_t record[kFldfmtStoredSize];
  fldfmt_write(FLDFMT{}, record);
  std::string out = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\";
  out += plat::kFamilyKey;
  out += "\\OUTPUT]\n\"KindOfCode\"=dword:00000020\n";
  for (const char* kind : {"HA", "PA", "HK", "PK", "MK"})
    out += hex_value((std::string("BaseFieldFormat") + kind + "0").c_str(), record, sizeof record);
  out += hex_value("BaseFieldFormat0", record, sizeof record);
  std::fputs(out.c_str(), stdout);
  return std::ferror(stdout) ? 1 : 0;
}
