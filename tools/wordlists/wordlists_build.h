// The word-list builder: the name list of NAMESAGE and PERSONSAGE from the
// IPA dictionary's name entries, and the postal list of ADDRSAGE from SKK's
// postal-code dictionary, each with its data's licence notice in comment
// lines. The same input always gives the same bytes.
//
//   name_list        surnames and given names, distinct and sorted
//   postal_list      codes ascending, each with its addresses
//   licence_stanza   the stanza of a Debian copyright file naming a file
//   notice           a UTF-8 notice as the lists' comment lines
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/ipadic/ipadic_names.h"
#include "tools/skkzip/skkzip.h"

namespace wordlists {

struct NameReport {
  size_t entries = 0;       // surname and given-name entries read
  size_t distinct = 0;      // entries written
  size_t surnames = 0;      // of them
  size_t no_halfwidth = 0;  // readings without a half-width form (ヰ, ヱ, hiragana, ...)
  size_t refused = 0;       // written forms the list cannot hold (no CP932 form, too long)
};

struct PostalReport {
  size_t codes = 0;
  size_t addresses = 0;
  size_t refused = 0;  // addresses the list cannot hold (empty, too long, one-byte characters)
};

// Surnames as class 2, given names as class 4, every alternative reading an
// entry of its own; sorted by class, reading and written form.
std::string name_list(const std::vector<ipadic::NameEntry>& entries, std::string_view notice_utf8, NameReport& report);

// Codes ascending; a code given twice keeps its addresses once each.
std::string postal_list(const std::vector<skkzip::ZipEntry>& entries, std::string_view notice_utf8,
                        PostalReport& report);

// The stanza of a Debian copyright file ("Files: ..." to the next empty
// line) whose Files line names `file_name`; empty when none does.
std::string licence_stanza(std::string_view copyright, std::string_view file_name);

// `utf8` as comment lines in Shift-JIS; a character without a CP932 form
// becomes "?".
std::string notice(std::string_view utf8);

}  // namespace wordlists
