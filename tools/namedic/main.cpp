// namedic: builds the name dictionary from the IPA dictionary's name
// entries, and prints a knowledge dictionary file for a person to inspect.
//
//   namedic build <Noun.name.dic> <out.dic>
//   namedic dump <file.dic>
#include <cstdio>
#include <string>
#include <vector>

#include "aidic/wordlore/aidic.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tools/namedic/namedic_build.h"
#include "tools/toolkit/toolkit.h"

namespace {

// Status 2 marks a usage error, and build also answers 2 when the output names an input; 1 marks a
// read or write failure.
int usage() {
  std::fprintf(stderr,
               "usage: namedic build <Noun.name.dic> <out.dic>\n"
               "       namedic dump <file.dic>\n");
  return 2;
}

int build(const std::string& source, const std::string& out) {
  // Stops with status 2 before any reading when tk::output_is_input answers true for this output
  // and source.
  if (tk::output_is_input("namedic", out, {source})) return 2;
  std::vector<ipadic::NameEntry> entries;
  size_t bad = 0;
  // A line that fails to parse is not fatal: it is only counted in `bad` and printed with the
  // summary.
  if (const uint32_t e = ipadic::read_entries(source, entries, &bad)) {
    std::fprintf(stderr, "namedic: cannot read %s (error %u)\n", source.c_str(), e);
    return 1;
  }
  namedic::BuildReport report;
  if (const uint32_t e = namedic::build(entries, out, report)) {
    std::fprintf(stderr, "namedic: cannot write %s (error %u)\n", out.c_str(), e);
    return 1;
  }
  // The given-name count is derived as added minus surnames, since the builder adds only classes 2
  // and 4. For example, 32,000 added with 13,000 surnames prints 19,000 given names.
  std::printf("%s: %zu pair words (%zu surnames, %zu given names) from %zu name entries\n", out.c_str(),
              report.added.size(), report.surnames, report.added.size() - report.surnames, report.entries);
  std::printf("skipped: %zu readings without half-width form, %zu refused, %zu repeated; %zu lines unread\n",
              report.no_halfwidth, report.refused, report.duplicates, bad);
  return 0;
}

int dump(const std::string& file) {
  std::vector<uint8_t> f;
  if (const uint32_t e = plat::read_file(file, f)) {
    std::fprintf(stderr, "namedic: cannot read %s (error %u)\n", file.c_str(), e);
    return 1;
  }
  // Every block lies after a fixed 12288-byte area that holds the header and both indexes, so a
  // shorter file has nothing to list.
  if (f.size() < 12288) {
    std::fprintf(stderr, "namedic: %s is too short for a knowledge dictionary\n", file.c_str());
    return 1;
  }
  // A byte 3 of 4 selects mode 16 for the open below; any other value opens in mode 0.
  const bool mode16 = f[3] == 4;
  std::printf("kind %02X %02X %02X %02X (mode %d)\n", f[0], f[1], f[2], f[3], mode16 ? 16 : 0);
  // Bytes 4 to 6 and 7 to 9 are printed as two-digit date parts, and the big-endian word at 12 is
  // the recorded size, shown beside the real file size.
  std::printf("created %02u-%02u-%02u, written %02u-%02u-%02u, size %u (file %zu)\n", f[4], f[5], f[6], f[7],
              f[8], f[9], plat::get_be32(f.data() + 12), f.size());
  // Each index is `rows` rows of 12 big-endian offsets. A zero offset is an empty slot. An offset
  // whose 16-byte block head would pass the end of the file is reported and not read.
  const auto list = [&](const char* index, size_t base, int rows) {
    for (int i = 0; i < rows * 12; ++i) {
      const uint32_t off = plat::get_be32(f.data() + base + 4 * static_cast<size_t>(i));
      if (off == 0) continue;
      if (static_cast<uint64_t>(off) + 16 > f.size()) {
        std::printf("%s %3d col %2d: block at %u lies outside the file\n", index, i / 12, i % 12, off);
        continue;
      }
      const uint8_t* b = f.data() + off;
      std::printf("%s %3d col %2d: block at %u, size %u, used %u, %u entries, key length %u\n", index, i / 12,
                  i % 12, off, plat::get_be32(b + 4), plat::get_be32(b + 8), plat::get_be16(b + 2), b[0]);
    }
  };
  // The reading index spans 80 + 46 × 12 × 4 = 2288 bytes and so ends before the kanji index at
  // 2480.
  list("reading row", 80, 46);
  list("kanji group", 2480, 193);

  // The raw listing comes before the open, so a file the library refuses still shows its header
  // and indexes.
  if (const uint32_t e = AIDIC_OpenDict(file.c_str(), mode16 ? 16 : 0)) {
    std::fprintf(stderr, "namedic: cannot open %s (error %u)\n", file.c_str(), e);
    return 1;
  }
  std::printf("%u pair words\n", AIDIC_GetPairWordCount());
  char reading[AIDIC_TEXT_BUFFER], written[AIDIC_TEXT_BUFFER];
  uint16_t word_class = 0;
  // The point is reset so that GetPairWord starts from the first pair. The texts come back in
  // Shift-JIS and are converted to UTF-8 for printing.
  AIDIC_ResetPoint();
  while (AIDIC_GetPairWord(reading, written, &word_class) == 0)
    std::printf("%u\t%s\t%s\n", word_class, plat::sjis_to_utf8(reading).c_str(), plat::sjis_to_utf8(written).c_str());
  AIDIC_CloseDict();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Only the exact argument counts match a command; extra or missing arguments print the usage.
  if (argc == 4 && std::string(argv[1]) == "build") return build(argv[2], argv[3]);
  if (argc == 3 && std::string(argv[1]) == "dump") return dump(argv[2]);
  return usage();
}
