// quorrel-ruleasm: assembles handwritten-ANK rule programs into their
// dictionary members, and disassembles members back into text.
//
//   quorrel-ruleasm asm <program.txt> <folder>
//       writes LEXDICA1.dic (the program) and LEXDICA2.dic (its leaf rows)
//       into the folder, through the dictionary writer, so that they pass
//       the checks of installation and opening
//   quorrel-ruleasm dis <folder>
//       prints the text of the folder's LEXDICA1.dic and LEXDICA2.dic
//
// The text form is described in ruleasm.h. Members that fail their checks
// are reported and not used.
// Exit status: 0 done, 1 a failure, 2 usage or a member that would replace
// the program text.
#include <cstdio>
#include <string>
#include <vector>

#include "Moji_Recog/src/dicfile.h"
#include "Moji_Recog/src/dicwrite.h"
#include "platform/files.h"
#include "tools/ruleasm/ruleasm.h"
#include "tools/toolkit/toolkit.h"

namespace {

constexpr const char* kTool = "quorrel-ruleasm";
constexpr const char* kUsage =
    "usage: quorrel-ruleasm asm <program.txt> <folder>\n"
    "       quorrel-ruleasm dis <folder>\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int assemble(const std::string& input, const std::string& folder) {
  // The members replace their files: never the program text they come from.
  if (tk::output_is_input(kTool, folder + "/LEXDICA1.dic", {input}) ||
      tk::output_is_input(kTool, folder + "/LEXDICA2.dic", {input}))
    return 2;
  std::vector<uint8_t> text;
  if (const uint32_t rc = plat::read_file(input, text); rc != 0) {
    tk::report(kTool, input, rc);
    return 1;
  }
  ruleasm::RuleProgram program;
  std::string error;
  if (!ruleasm::rule_assemble(std::string(text.begin(), text.end()), &program, &error)) {
    tk::say(kTool, input + ": " + error);
    return 1;
  }
  const std::vector<uint8_t> a1 = ruleasm::rule_program_payload(program);
  const std::vector<uint8_t> a2 = ruleasm::rule_leaf_payload(program);
  for (const auto& [name, payload] : {std::pair{"LEXDICA1.dic", &a1}, std::pair{"LEXDICA2.dic", &a2}}) {
    if (const uint32_t rc = dicw::write_member(folder, name, *payload); rc != 0) {
      tk::report(kTool, folder + "/" + name, rc);
      return 1;
    }
  }
  return 0;
}

// The payload of a member file of the folder, checked as the library
// checks it when it opens the set.
bool payload_of(const std::string& folder, const char* name, std::vector<uint8_t>* out) {
  const std::string path = folder + "/" + name;
  std::vector<uint8_t> bytes;
  if (const uint32_t rc = plat::read_file(path, bytes); rc != 0) {
    tk::report(kTool, path, rc);
    return false;
  }
  const glyphcore::DicMemberRow* row = glyphcore::dic_find_member(name);
  if (const uint32_t rc = glyphcore::dic_validate_member(*row, bytes.data(), bytes.size()); rc != 0) {
    tk::say(kTool, path + ": not a valid member");
    return false;
  }
  out->assign(bytes.begin() + glyphcore::kDicHeaderSize, bytes.end());
  return true;
}

int disassemble(const std::string& folder) {
  std::vector<uint8_t> a1, a2;
  if (!payload_of(folder, "LEXDICA1.dic", &a1) || !payload_of(folder, "LEXDICA2.dic", &a2)) return 1;
  const std::string text = ruleasm::rule_disassemble(ruleasm::rule_from_payloads(a1, a2));
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "asm") return assemble(args[1], args[2]);
  if (args.size() == 2 && args[0] == "dis") return disassemble(args[1]);
  return usage();
}
