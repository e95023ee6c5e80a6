// Fuzz target: an arbitrary expression through certification, evaluation,
// the reference search and the finding text, over a small registered form.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "outside/PROOFRULE/proofrule.h"

namespace {

// Shift-JIS bytes written out, so that this file needs no execution charset:
// 氏名 (a name), ゾ (trail byte 0x5D), 山田, and full-width １５０.
const char* const kNames[] = {"A", "B", "\x8e\x81\x96\xbc", "Zip-Code", "\x83\x5d", nullptr};
const char* const kData[] = {"12", "x1", "\x8e\x52\x93\x63", "\x82\x50\x82\x54\x82\x4f", ""};

long list_names(void*, long* count, char** names, long capacity, char* buffer, unsigned int size) {
  size_t used = 0;
  long n = 0;
  for (const char* const* name = kNames; *name != nullptr; ++name) {
    size_t len = std::strlen(*name) + 1;
    if (used + len > size || n >= capacity) return -2;
    std::memcpy(buffer + used, *name, len);
    names[n++] = buffer + used;
    used += len;
  }
  *count = n;
  return 0;
}

long describe(void*, char* name, PPR_RCGFLD* out) {
  for (int i = 0; kNames[i] != nullptr; ++i) {
    if (std::strcmp(kNames[i], name) == 0) {
      std::strcpy(out->data, kData[i]);
      return 0;
    }
  }
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool registered = [] {
    static PPR_CALLBACK table[] = {reinterpret_cast<PPR_CALLBACK>(&describe),
                                   reinterpret_cast<PPR_CALLBACK>(&list_names), nullptr};
    static void* contexts[] = {nullptr, nullptr};
    return PPR_init(table, contexts) == 0;
  }();
  if (!registered) return 0;
  std::string expression(reinterpret_cast<const char*>(data), size);
  const char* text = expression.c_str();  // stops at an embedded NUL, as callers' texts do

  PPR_CERTINFO info;
  PPR_certify(&info, "A", text);
  char buffer[64];
  Get_PPRPT_Message(&info, buffer, sizeof buffer);
  int32_t result = 0;
  int rc = PPR_eval(&result, "A", text);
  Get_PPR_Message(rc, buffer, sizeof buffer);
  int32_t words[2] = {0, 0};
  PPR_chkfld(words, kNames, text);
  return 0;
}
