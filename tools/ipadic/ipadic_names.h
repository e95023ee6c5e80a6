// Reader of the IPA dictionary's name entries (Noun.name.dic of the Debian
// package ipadic-common), shared by the builders of name data.
//
// The file is UTF-8, one entry a line in ChaSen's dictionary form:
//   (品詞 (名詞 固有名詞 人名 姓)) ((見出し語 (前田 1902)) (読み {マエダ/マエタ}) (発音 ...) )
// that is, the part of speech, the written form with its cost, and the
// reading in katakana, sometimes as alternatives {A/B}.
//
//   parse_entry   one line
//   read_entries  a whole file
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ipadic {

enum class NameKind { kSurname, kGivenName, kGeneral, kOther };

struct NameEntry {
  std::vector<std::string> part_of_speech;  // e.g. 名詞 固有名詞 人名 姓
  std::string written;                      // UTF-8
  int cost = 0;
  std::vector<std::string> readings;        // UTF-8 katakana, alternatives expanded in order

  // 姓, 名 or 一般 as the last word of a 人名 part of speech.
  NameKind kind() const;
};

// Parses one line; false (and `out` unspecified) when the line does not
// hold a part of speech, a written form with a cost and a reading.
bool parse_entry(std::string_view line, NameEntry& out);

// Reads every entry of a file in file order. Answers 0 or the Win32 error of
// reading the file; `bad_lines` (when not null) receives the number of
// non-empty lines that did not parse.
uint32_t read_entries(const std::string& path, std::vector<NameEntry>& out, size_t* bad_lines = nullptr);

}  // namespace ipadic
