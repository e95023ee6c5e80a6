// Reader of SKK's postal-code dictionary (SKK-JISYO.zipcode of the Debian
// package skkdic-extra), shared by the builders of address data.
//
// The file is EUC-JIS-2004 (read through iconv's "EUC-JISX0213"): a few
// comment lines starting with ";;", then one code a line,
//   0010000 /北海道札幌市北区/
// the seven digits, a blank, and the addresses between slashes; an address
// may carry an annotation after ";", which is dropped.
//
//   parse_line     one line, already Shift-JIS
//   read_zipcodes  a whole file, every address in Shift-JIS (code page 932)
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skkzip {

struct ZipEntry {
  std::string code;                    // seven ASCII digits
  std::vector<std::string> addresses;  // Shift-JIS, in file order
};

// False when the line is no code line (a comment, a blank line, or
// malformed); `out` is then unspecified.
bool parse_line(std::string_view sjis_line, ZipEntry& out);

struct ReadReport {
  size_t bad_lines = 0;        // non-comment lines that did not parse
  size_t unconverted = 0;      // lines with a character that has no CP932 form
};

// Reads every code line of a file in file order. Answers 0 or the Win32
// error of reading it.
uint32_t read_zipcodes(const std::string& path, std::vector<ZipEntry>& out, ReadReport* report = nullptr);

}  // namespace skkzip
