// Recording test double of AMBIENCE, the context check.
//
// Built as libambience.so into a folder of its own, which a test names in
// QUORREL_LIB_DIR. It appends what happens to it to the file named in
// QUORREL_TEST_DOUBLE_LOG, one line each:
//   "ambience load", "ambience unload";
//   "ambience work <count> <candidates> <dimension> <category hex> <half row>
//    <dictionary's first byte>";
//   "ambience check <count> <work size> codes=<first codes hex> flags=<flags>".
// The work entry answers QUORREL_TEST_AMBIENCE_WORK (64 when unset). The
// check fills the work area (so a short area is found), then sets the
// flags to the comma-separated values of QUORREL_TEST_AMBIENCE_FLAGS, one
// per character (characters past the list keep theirs); with
// QUORREL_TEST_AMBIENCE_SWAP set, a character answered "take the first
// code" gets its first two codes exchanged, so that its second candidate
// is the one taken. It answers QUORREL_TEST_AMBIENCE_ANSWER (0 when unset),
// with a message when that is not 0.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "Moji_Recog/src/analysers.h"
#include "Moji_Recog/src/tests/double_log.h"

namespace {

FILE* open_log() { return gctest::double_log_open(); }

void note(const char* what) { gctest::double_log(std::string("ambience ") + what); }

uint32_t number(const char* name, uint32_t fallback) {
  const char* a = std::getenv(name);
  return a != nullptr ? static_cast<uint32_t>(std::strtoul(a, nullptr, 0)) : fallback;
}

__attribute__((constructor)) void loaded() { note("load"); }
__attribute__((destructor)) void unloaded() { note("unload"); }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) uint32_t Vesk_Ku_Work(uint32_t count, uint32_t candidates,
                                                             uint16_t* const*, uint16_t*, uint32_t dimension,
                                                             uint32_t category, uint32_t half_row,
                                                             const uint8_t* dictionary) {
  if (FILE* f = open_log()) {
    std::fprintf(f, "ambience work %u %u %u %x %u %u\n", count, candidates, dimension, category, half_row,
                 dictionary != nullptr ? dictionary[0] : 0u);
    std::fclose(f);
  }
  return number("QUORREL_TEST_AMBIENCE_WORK", 64);
}

__attribute__((visibility("default"))) uint32_t Vesk_Ku_Kankyou(
    uint32_t count, uint32_t, uint16_t* const* codes, const float* const*, uint16_t* flags, uint32_t,
    const uint8_t* const*, uint32_t, uint32_t, const uint8_t* const*, const uint16_t*, const uint16_t*,
    const uint16_t*, const uint16_t*, const uint8_t*, uint32_t work_size, void* work, char* message,
    uint32_t* message_size) {
  std::memset(work, 0xA5, work_size);
  if (FILE* f = open_log()) {
    std::fprintf(f, "ambience check %u %u codes=", count, work_size);
    for (uint32_t i = 0; i < count; ++i) std::fprintf(f, "%s%04x", i != 0 ? "," : "", codes[i][0]);
    std::fprintf(f, " flags=");
    for (uint32_t i = 0; i < count; ++i) std::fprintf(f, "%s%u", i != 0 ? "," : "", flags[i]);
    std::fprintf(f, "\n");
    std::fclose(f);
  }
  const char* script = std::getenv("QUORREL_TEST_AMBIENCE_FLAGS");
  const bool swap = std::getenv("QUORREL_TEST_AMBIENCE_SWAP") != nullptr;
  for (uint32_t i = 0; script != nullptr && *script != '\0' && i < count; ++i) {
    char* end = nullptr;
    flags[i] = static_cast<uint16_t>(std::strtoul(script, &end, 0));
    if (swap && (flags[i] / 2) % 4 == 1) {
      const uint16_t first = codes[i][0];
      codes[i][0] = codes[i][1];
      codes[i][1] = first;
    }
    script = *end == ',' ? end + 1 : end;
  }
  const uint32_t answer = number("QUORREL_TEST_AMBIENCE_ANSWER", 0);
  if (answer != 0) {
    const char text[] = "context check refused";
    std::memcpy(message, text, sizeof text);
    *message_size = sizeof text;
  }
  return answer;
}

}  // extern "C"

// The entries keep the types the library calls them by.
[[maybe_unused]] constexpr AmbienceWorkFn kWorkType = &Vesk_Ku_Work;
[[maybe_unused]] constexpr AmbienceKankyouFn kKankyouType = &Vesk_Ku_Kankyou;

// The double's entries have the types the recognition library binds them by.
static_assert(std::is_same_v<decltype(&Vesk_Ku_Work), AmbienceWorkFn>);
static_assert(std::is_same_v<decltype(&Vesk_Ku_Kankyou), AmbienceKankyouFn>);
