// Recording test double of MICRFONT, the magnetic-ink reader.
//
// Built as libmicrfont.so into a folder of its own, which a test names in
// QUORREL_LIB_DIR. It appends to the file named in QUORREL_TEST_DOUBLE_LOG
// "load", "unload", and "call <positions> <dictionary bytes> <mode>
// <x start> <x end>" for each call. It answers the number in
// QUORREL_TEST_DOUBLE_ANSWER (0 when unset); with answer 0 it first decides
// every position as the digit '1' (0xF1).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Moji_Recog/src/field/fldrcg.h"
#include "Moji_Recog/src/fldfmt.h"
#include "Moji_Recog/src/tests/double_log.h"

namespace {

__attribute__((constructor)) void loaded() { gctest::double_log("load"); }
__attribute__((destructor)) void unloaded() { gctest::double_log("unload"); }

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t fe13b_main(glyphcore::MICRFONT_CTX* ctx) {
  if (ctx == nullptr) return -2;
  gctest::double_log("call " + std::to_string(ctx->positions) + " " + std::to_string(ctx->dictionary_size) + " " +
                     std::to_string(ctx->mode) + " " + std::to_string(ctx->x_start) + " " +
                     std::to_string(ctx->x_end));
  const char* a = std::getenv("QUORREL_TEST_DOUBLE_ANSWER");
  const auto answer = static_cast<int32_t>(a != nullptr ? std::strtol(a, nullptr, 0) : 0);
  if (answer != 0 || ctx->ccbs == nullptr) return answer;
  for (uint16_t i = 0; i < ctx->positions; ++i) {
    CCB& c = ctx->ccbs[i];
    c.state = static_cast<uint16_t>((c.state & ~0x8000) | 0x0010);
    c.decided_count = 1;
    c.decided[0] = {0xF1, 0};
  }
  return 0;
}
