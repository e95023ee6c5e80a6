// PROOFRULE entry points: the process-wide registration of callbacks, and
// certification, evaluation and the reference search over the reader of
// ppr_lang.h.
//
// Callers are C-convention code of other libraries: nothing thrown here or by
// their callbacks leaves an entry point.
#include "outside/PROOFRULE/proofrule.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "outside/PROOFRULE/ppr_eval.h"
#include "outside/PROOFRULE/ppr_lang.h"
#include "outside/PROOFRULE/ppr_text.h"

namespace proofrule {
namespace {

// Holds what PPR_init last set; a null callback was not given. A lister is only set together with
// a describer, and a knowledge lister only together with both.
struct Registration {
  PPR_FIELD_DESCRIBER describer = nullptr;
  void* describer_context = nullptr;
  PPR_FIELD_LISTER lister = nullptr;
  void* lister_context = nullptr;
  PPR_KNOWLEDGE_LISTER knowledge = nullptr;
  void* knowledge_context = nullptr;
};

// The registration is process-wide by design: callers register once and call
// from any of their threads. Callbacks run outside the lock, on a copy.
std::mutex g_lock;
Registration g_registration;

// A copy taken under the lock, so callbacks run without it and a concurrent PPR_init or PPR_end
// cannot change them mid-call.
Registration snapshot() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_registration;
}

// Copies `text` into `dst` (capacity `cap` >= 1) cut at a character boundary.
void copy_cut(char* dst, size_t cap, std::string_view text) {
  // E.g. cap 4 with `ab` and then a two-byte character: 3 bytes are free, the character does not
  // fit, and dst holds `ab`.
  size_t n = fit_chars(text, cap - 1);
  std::memcpy(dst, text.data(), n);
  dst[n] = '\0';
}

void fill_finding(PPR_CERTINFO& info, const Finding& f) {
  info.code = f.code;
  // A finding without a place keeps position -1.
  info.position = f.pos;
  info.length = static_cast<int32_t>(f.len);
  copy_cut(info.token, sizeof info.token, f.token);
}

// Limits on what we ask the field lister for; a definition holds at most a
// few thousand fields.
constexpr long kFirstNames = 256;
constexpr long kMostNames = 1L << 16;
constexpr unsigned kFirstBuffer = 16u << 10;
constexpr unsigned kMostBuffer = 16u << 20;

// Asks the lister for the field names, growing the space while it answers -2.
// Every pointer it hands back must point at a terminated name inside our buffer.
int list_fields(const Registration& r, std::vector<std::string>& names) {
  names.clear();
  long capacity = kFirstNames;
  unsigned size = kFirstBuffer;
  for (;;) {
    // Fresh zeroed storage on each attempt, so nothing from an earlier answer remains.
    std::vector<char*> pointers(static_cast<size_t>(capacity), nullptr);
    std::vector<char> buffer(size, '\0');
    long count = 0;
    long rc;
    try {
      rc = r.lister(r.lister_context, &count, pointers.data(), capacity, buffer.data(), size);
    } catch (...) {
      return PPR_E_LISTER;
    }
    if (rc == -2) {
      // The names grow from 256 to 65536 in 8 doublings and the buffer from 16 KiB to 16 MiB in
      // 10. A -2 answer at both limits ends with PPR_E_LISTER.
      if (capacity >= kMostNames && size >= kMostBuffer) return PPR_E_LISTER;
      if (capacity < kMostNames) capacity *= 2;
      if (size < kMostBuffer) size *= 2;
      continue;
    }
    // The count must fit the pointer array it was given.
    if (rc != 0 || count < 0 || count > capacity) return PPR_E_LISTER;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(buffer.data());
    const uintptr_t end = begin + size;
    for (long i = 0; i < count; ++i) {
      uintptr_t at = reinterpret_cast<uintptr_t>(pointers[static_cast<size_t>(i)]);
      if (at < begin || at >= end) return PPR_E_LISTER;
      const char* name = buffer.data() + (at - begin);
      size_t room = static_cast<size_t>(end - at);
      size_t len = strnlen(name, room);
      // len == room means no terminator before the buffer's end.
      if (len == room) return PPR_E_LISTER;
      names.emplace_back(name, len);
    }
    return PPR_OK;
  }
}

// Fetches the value of every field the program names, once per name.
int fetch_values(const Registration& r, const Program& program, std::vector<std::string>& values) {
  // Indexed by node, as check_holds reads it; the entries of non-field nodes stay empty.
  values.assign(program.nodes.size(), std::string());
  std::vector<uint32_t> done;
  for (uint32_t k : program.fields) {
    const std::string& name = program.nodes[k].text;
    bool seen = false;
    // A name already fetched is copied, so `[A] > 0 AND [A] < 10` asks the describer once.
    for (uint32_t d : done) {
      if (program.nodes[d].text == name) {
        values[k] = values[d];
        seen = true;
        break;
      }
    }
    if (seen) continue;
    // The describer takes a writable name, so it gets a terminated copy.
    std::vector<char> mutable_name(name.begin(), name.end());
    mutable_name.push_back('\0');
    PPR_RCGFLD field{};
    long rc;
    try {
      rc = r.describer(r.describer_context, mutable_name.data(), &field);
    } catch (...) {
      return PPR_E_FIELD;
    }
    if (rc != 0) return PPR_E_FIELD;
    // data may fill its area with no terminator, so strnlen bounds it. It is folded like text
    // literals.
    values[k] = fold_width(std::string_view(field.data, strnlen(field.data, sizeof field.data)));
    done.push_back(k);
  }
  return PPR_OK;
}

// Exact bytes: names that differ in case or width are different.
bool contains(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names)
    if (n == name) return true;
  return false;
}

// A finding goes into info and the call still returns PPR_OK; only failures to run are return
// codes. Syntax is checked first, then names, then kinds, so with X undefined, `[X] + 1` reports
// UNKNOWN_FIELD rather than NOT_CONDITION.
int certify(PPR_CERTINFO& info, std::string_view expression) {
  Program program;
  if (Finding f = parse(expression, program)) {
    fill_finding(info, f);
    return PPR_OK;
  }
  // An empty check needs no lister and has no finding.
  if (program.root < 0) return PPR_OK;
  Registration r = snapshot();
  if (r.lister == nullptr) return PPR_E_NOTINIT;
  std::vector<std::string> names;
  if (int rc = list_fields(r, names); rc != PPR_OK) return rc;
  // fields are in text order, so the leftmost unknown name is reported.
  for (uint32_t k : program.fields) {
    const Node& n = program.nodes[k];
    if (!contains(names, n.text)) {
      Finding f;
      f.code = PPR_F_UNKNOWN_FIELD;
      f.pos = static_cast<int32_t>(n.pos);
      f.len = n.len;
      f.token = n.text;
      fill_finding(info, f);
      return PPR_OK;
    }
  }
  if (Finding f = check_kinds(expression, program)) fill_finding(info, f);
  return PPR_OK;
}

int evaluate(int32_t& result, std::string_view expression) {
  Program program;
  Finding f = parse(expression, program);
  // Names are not checked here: a field the describer does not know fails in fetch_values with
  // PPR_E_FIELD.
  if (!f) f = check_kinds(expression, program);
  if (f) return PPR_EVAL_CODE(f.code);
  if (program.root < 0) {
    result = 0;
    return PPR_OK;
  }
  Registration r = snapshot();
  if (r.describer == nullptr) return PPR_E_NOTINIT;
  std::vector<std::string> values;
  if (int rc = fetch_values(r, program, values); rc != PPR_OK) return rc;
  // 0 means the check holds, 1 that it does not.
  result = check_holds(program, values) ? 0 : 1;
  return PPR_OK;
}

// Counts name tokens equal to an entry of the null-terminated `names`, without parsing, so a check
// that fails to tokenize still counts the names read before the bad byte. Each token counts at
// most once and each repeat counts, so `[A] + A` with names {A} gives 2. Keywords and names before
// `(` are skipped.
int count_references(const char* const* names, std::string_view expression) {
  std::vector<Token> tokens;
  (void)tokenize(expression, tokens);  // a finding ends the tokens; what was read still counts
  int refs = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    bool is_call =
        t.kind == Tok::Name && i + 1 < tokens.size() && tokens[i + 1].kind == Tok::LParen;
    if ((t.kind != Tok::Name && t.kind != Tok::BracketName) || is_call) continue;
    for (const char* const* n = names; *n != nullptr; ++n) {
      if (t.text == *n) {
        ++refs;
        break;
      }
    }
  }
  return refs;
}

}  // namespace
}  // namespace proofrule

using namespace proofrule;

extern "C" PROOFRULE_API int PPR_init(const PPR_CALLBACK* callbacks, void* const* contexts) {
  if (callbacks == nullptr) return PPR_E_PARAM;
  Registration r;
  // A null first callback leaves every callback null, as PPR_end does. contexts is read only at
  // the slots whose callback is given.
  if (callbacks[0] != nullptr) {
    if (contexts == nullptr) return PPR_E_PARAM;
    r.describer = reinterpret_cast<PPR_FIELD_DESCRIBER>(callbacks[0]);
    r.describer_context = contexts[0];
    if (callbacks[1] != nullptr) {
      r.lister = reinterpret_cast<PPR_FIELD_LISTER>(callbacks[1]);
      r.lister_context = contexts[1];
      if (callbacks[2] != nullptr) {
        r.knowledge = reinterpret_cast<PPR_KNOWLEDGE_LISTER>(callbacks[2]);
        r.knowledge_context = contexts[2];
      }
    }
  }
  std::lock_guard<std::mutex> hold(g_lock);
  g_registration = r;
  return PPR_OK;
}

extern "C" PROOFRULE_API int PPR_end(void) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_registration = Registration{};
  return PPR_OK;
}

extern "C" PROOFRULE_API int PPR_eval(int32_t* result, const char* /*field*/,
                                      const char* expression) {
  // result is 1 (does not hold) before the other checks, so every error return leaves it at 1.
  if (result == nullptr) return PPR_E_PARAM;
  *result = 1;
  if (expression == nullptr) return PPR_E_PARAM;
  try {
    return evaluate(*result, expression);
  } catch (const std::bad_alloc&) {
    return PPR_E_MEMORY;
  }
}

extern "C" PROOFRULE_API int PPR_certify(PPR_CERTINFO* info, const char* field,
                                         const char* expression) {
  if (info == nullptr) return PPR_E_PARAM;
  // The record is cleared, with position -1, before the argument checks, so a PPR_E_PARAM return
  // still reads as no finding.
  std::memset(info, 0, sizeof *info);
  info->position = -1;
  if (field == nullptr || expression == nullptr) return PPR_E_PARAM;
  copy_cut(info->field, sizeof info->field, field);
  try {
    return certify(*info, expression);
  } catch (const std::bad_alloc&) {
    return PPR_E_MEMORY;
  }
}

extern "C" PROOFRULE_API int PPR_chkfld(int32_t result[2], const char* const* names,
                                        const char* expression) {
  if (result == nullptr) return PPR_E_PARAM;
  // result[0] is 0 when any of `names` is referenced and 1 otherwise, and result[1] is the count.
  // Both start at "no reference" for error returns.
  result[0] = 1;
  result[1] = 0;
  if (names == nullptr || expression == nullptr) return PPR_E_PARAM;
  try {
    int refs = count_references(names, expression);
    result[0] = refs > 0 ? 0 : 1;
    result[1] = refs;
    return PPR_OK;
  } catch (const std::bad_alloc&) {
    return PPR_E_MEMORY;
  }
}
