// wordlists: builds the knowledge stand-ins' word lists.
//
//   wordlists names  <Noun.name.dic> <copyright> <out>   the name list
//   wordlists postal <SKK-JISYO.zipcode> <copyright> <out>  the postal list
//
// Each list is checked with the stand-ins' own reader before it replaces
// the output; the counts go to standard output. Exit 0, or 1 with the
// failure on standard error.
#include <cstdio>
#include <string>
#include <vector>

#include "outside/ADDRSAGE/postal_list.h"
#include "outside/NAMESAGE/name_list.h"
#include "platform/errtext.h"
#include "platform/files.h"
#include "tools/toolkit/toolkit.h"
#include "tools/wordlists/wordlists_build.h"

namespace {

// Prints the failing path or step with the platform's text for `code`, then gives exit status 1.
int fail(const std::string& what, uint32_t code) {
  std::fprintf(stderr, "wordlists: %s: %s\n", what.c_str(), plat::error_message(code).c_str());
  return 1;
}

// `out` is filled from whatever read_file left in `bytes`, even on failure. Only a zero code
// counts as success.
bool read_text(const std::string& path, std::string& out, uint32_t& code) {
  std::vector<uint8_t> bytes;
  code = plat::read_file(path, bytes);
  out.assign(bytes.begin(), bytes.end());
  return code == 0;
}

// Returns the exit status: 0 when the atomic write succeeds, or 1 through fail.
int write(const std::string& path, const std::string& text) {
  if (const uint32_t e = plat::write_file_atomic(path, text.data(), text.size(), false))
    return fail(path, e);
  return 0;
}

int names(const std::string& dic, const std::string& copyright, const std::string& out) {
  std::vector<ipadic::NameEntry> entries;
  if (const uint32_t e = ipadic::read_entries(dic, entries)) return fail(dic, e);
  std::string licence;
  uint32_t code = 0;
  if (!read_text(copyright, licence, code)) return fail(copyright, code);
  wordlists::NameReport r;
  const std::string text = wordlists::name_list(
      entries, "Names of the IPA dictionary (Debian package ipadic-common, Noun.name.dic).\n\n" + licence, r);
  sage::NameList check;
  size_t line = 0;
  // On failure `line` holds the reader's failing line, which goes into the message.
  if (const uint32_t e = sage::parse_name_list(reinterpret_cast<const uint8_t*>(text.data()), text.size(), check, &line))
    return fail("the name list does not read back at line " + std::to_string(line), e);
  // The counts are printed before the write, so they still appear when writing `out` fails
  // afterwards.
  std::printf("names: %zu entries read, %zu written (%zu surnames), %zu readings without a half-width form, "
              "%zu written forms refused\n",
              r.entries, r.distinct, r.surnames, r.no_halfwidth, r.refused);
  return write(out, text);
}

int postal(const std::string& zip, const std::string& copyright, const std::string& out) {
  std::vector<skkzip::ZipEntry> entries;
  skkzip::ReadReport read;
  if (const uint32_t e = skkzip::read_zipcodes(zip, entries, &read)) return fail(zip, e);
  std::string licence;
  uint32_t code = 0;
  if (!read_text(copyright, licence, code)) return fail(copyright, code);
  wordlists::PostalReport r;
  const std::string text = wordlists::postal_list(
      entries,
      "Postal codes of SKK-JISYO.zipcode (Debian package skkdic-extra).\n\n" +
          wordlists::licence_stanza(licence, "SKK-JISYO.zipcode"),
      r);
  sage::PostalList check;
  size_t line = 0;
  if (const uint32_t e = sage::parse_postal_list(reinterpret_cast<const uint8_t*>(text.data()), text.size(), check, &line))
    return fail("the postal list does not read back at line " + std::to_string(line), e);
  // Malformed and unconverted line counts come from the reader's ReadReport; the other counts come
  // from the builder's PostalReport.
  std::printf("postal: %zu codes, %zu addresses, %zu addresses refused, %zu lines malformed, %zu lines without a "
              "CP932 form\n",
              r.codes, r.addresses, r.refused, read.bad_lines, read.unconverted);
  return write(out, text);
}

}  // namespace

int main(int argc, char** argv) {
  // argv[1] is read only when argc is 5, because && short-circuits. `known` limits the clash check
  // to a valid command line.
  const bool known = argc == 5 && (std::string(argv[1]) == "names" || std::string(argv[1]) == "postal");
  // The list replaces its file: never one of the files it is made from.
  if (known && tk::output_is_input("wordlists", argv[4], {argv[2], argv[3]})) return 2;
  if (argc == 5 && std::string(argv[1]) == "names") return names(argv[2], argv[3], argv[4]);
  if (argc == 5 && std::string(argv[1]) == "postal") return postal(argv[2], argv[3], argv[4]);
  std::fprintf(stderr,
               "usage: wordlists names <Noun.name.dic> <copyright> <out>\n"
               "       wordlists postal <SKK-JISYO.zipcode> <copyright> <out>\n");
  // Any other command line prints usage and returns 2, which sets it apart from the 1 that fail
  // returns.
  return 2;
}
