// Fuzz target: the rule-program text of quorrel-ruleasm.
//
// The input is assembled as a program text; a program that assembles goes
// through its two payloads and back to text, which must assemble to the
// same words and rows. The input is also read as the two payloads of a
// stored program (split at its first byte's value) and disassembled.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "tools/ruleasm/ruleasm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ruleasm;
  const std::string text(reinterpret_cast<const char*>(data), size);
  RuleProgram program;
  std::string error;
  if (rule_assemble(text, &program, &error)) {
    const RuleProgram back = rule_from_payloads(rule_program_payload(program), rule_leaf_payload(program));
    RuleProgram again;
    if (!rule_assemble(rule_disassemble(back), &again, &error)) std::abort();
    if (again.words != back.words || again.rows != back.rows) std::abort();
  }
  if (size > 0) {
    const size_t split = std::min<size_t>(data[0], size - 1);
    const std::span<const uint8_t> rest(data + 1, size - 1);
    (void)rule_disassemble(rule_from_payloads(rest.first(split), rest.subspan(split)));
  }
  return 0;
}
