// The name-dictionary builder.
#include "tools/namedic/namedic_build.h"

#include "aidic/wordlore/aidic.h"
#include "control/common/code_cnv.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"

namespace namedic {

bool halfwidth_reading(std::string_view utf8, std::string& out) {
  out.clear();
  std::string sjis;
  if (!plat::utf8_to_sjis(utf8, sjis)) return false;
  const auto* s = reinterpret_cast<const unsigned char*>(sjis.c_str());
  for (size_t i = 0; i < sjis.size(); i += 2) {
    if (!codecnv::sjis_double(s + i)) return false;
    unsigned char mark = 0;
    const unsigned one = codecnv::narrow(static_cast<unsigned>((s[i] << 8) | s[i + 1]), &mark);
    // Only katakana and its signs: their one-byte forms are 0xA1..0xDF.
    if (one < 0xA1 || one > 0xDF) return false;
    out += static_cast<char>(one);
    if (mark != 0) out += static_cast<char>(mark);
  }
  return !out.empty();
}

uint32_t build(const std::vector<ipadic::NameEntry>& entries, const std::string& out_path, BuildReport& report) {
  report = BuildReport{};
  // A fresh dictionary, opened on the empty path, which names no file:
  // opening the output would add to what it holds, and deleting it first
  // would leave no dictionary at all if the build were stopped. The flush
  // replaces the output in one rename.
  if (const uint32_t e = AIDIC_OpenDict("", 0)) return e;
  for (const ipadic::NameEntry& entry : entries) {
    const ipadic::NameKind kind = entry.kind();
    if (kind != ipadic::NameKind::kSurname && kind != ipadic::NameKind::kGivenName) continue;
    ++report.entries;
    const uint16_t word_class = kind == ipadic::NameKind::kSurname ? 2 : 4;
    std::string written;
    for (const std::string& reading_utf8 : entry.readings) {
      std::string reading;
      if (!halfwidth_reading(reading_utf8, reading)) {
        ++report.no_halfwidth;
        continue;
      }
      if (!plat::utf8_to_sjis(entry.written, written)) {
        ++report.refused;
        continue;
      }
      const uint32_t code = AIDIC_AddPairWord(reading.c_str(), written.c_str(), word_class);
      if (code == 0) {
        report.added.push_back({reading, written, word_class});
        if (word_class == 2) ++report.surnames;
      } else if (code == AIDIC_ERR_EXISTS) {
        ++report.duplicates;
      } else {
        ++report.refused;
      }
    }
  }
  const uint32_t flushed = AIDIC_FlushDict(out_path.c_str());
  AIDIC_CloseDict();
  return flushed;
}

}  // namespace namedic
