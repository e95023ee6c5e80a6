// Recording test double of TITLEREAD, the address-rest analyser.
//
// Built as libtitleread.so into a folder of its own, which a test names in
// QUORREL_LIB_DIR (once more without its end entry, built with
// TITLEREAD_DOUBLE_NO_END). It appends what happens to it to the file named
// in QUORREL_TEST_DOUBLE_LOG, one line each: "titleread load",
// "titleread unload", "titleread init <path>" ("-" for none),
// "titleread end", "titleread analyse", "titleread freelist". Initialise
// answers the number in QUORREL_TEST_TITLEREAD_INIT and end the one in
// QUORREL_TEST_TITLEREAD_END (0 when unset). Its analysis finds nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Moji_Recog/src/tests/double_log.h"
#include "outside/TITLEREAD/titleread.h"

namespace {

void note(const char* what, const char* text = nullptr) {
  std::string line = std::string("titleread ") + what;
  if (text != nullptr) line.append(" ").append(text);
  gctest::double_log(line);
}

int32_t answer(const char* name) {
  const char* a = std::getenv(name);
  return a != nullptr ? static_cast<int32_t>(std::strtol(a, nullptr, 0)) : 0;
}

__attribute__((constructor)) void loaded() { note("load"); }
__attribute__((destructor)) void unloaded() { note("unload"); }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t Vesk_KATAGAKI_Initialize(const char* word_list_path) {
  note("init", word_list_path != nullptr ? word_list_path : "-");
  return answer("QUORREL_TEST_TITLEREAD_INIT");
}

#ifndef TITLEREAD_DOUBLE_NO_END
__attribute__((visibility("default"))) int32_t Vesk_KATAGAKI_End() {
  note("end");
  return answer("QUORREL_TEST_TITLEREAD_END");
}
#endif

__attribute__((visibility("default"))) int32_t Vesk_KATAGAKI_Analyse(HKANJI_LATNODE*,
                                                                      HKANJI_LATANSWER** answer_list) {
  note("analyse");
  if (answer_list != nullptr) *answer_list = nullptr;
  return 0;
}

__attribute__((visibility("default"))) int32_t Vesk_KATAGAKI_Freelist(HKANJI_LATANSWER** answer_list) {
  note("freelist");
  if (answer_list != nullptr) *answer_list = nullptr;
  return 0;
}

}  // extern "C"

// The entries keep the types the library calls them by.
[[maybe_unused]] constexpr KATAGAKI_INITIALIZE kInitializeType = &Vesk_KATAGAKI_Initialize;
[[maybe_unused]] constexpr KATAGAKI_ANALYSE kAnalyseType = &Vesk_KATAGAKI_Analyse;
[[maybe_unused]] constexpr KATAGAKI_FREELIST kFreelistType = &Vesk_KATAGAKI_Freelist;
