// dicwriter: writes and checks recognition dictionary sets.
//
//   dicwriter sample <folder> [--key K] [--title T] [--open-flag N]
//       writes an install list and sample members built from generated
//       class tables (digits, capital letters, some katakana and kanji):
//       small real dictionaries of every form the classifiers read
//       (B1, A3, A4, A5, T1, T2, K1, K2, K3, N2)
//   dicwriter pack <member name> <payload file> <folder>
//       wraps a payload into a member file of the folder
//   dicwriter list <folder> <key> <title> <open flag> <member>...
//       writes the folder's install list naming the members
//   dicwriter check <folder>
//       checks the install list, every member it names, and that every
//       class row's template lies inside its dictionary
//
// Numbers are range-checked (an open flag is 0 or 1); key and title are
// taken in UTF-8 and written in Shift-JIS; a member name must be in the
// member table and its payload of its form; a list that its own check
// rejects is never written.
// Exit status: 0 done (check: no finding), 1 a failure or finding, 2 usage.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tools/dicwriter/sample.h"
#include "tools/toolkit/toolkit.h"

namespace {

constexpr const char* kTool = "dicwriter";

int usage() {
  std::fputs(
      "usage: dicwriter sample <folder> [--key K] [--title T] [--open-flag N]\n"
      "       dicwriter pack <member name> <payload file> <folder>\n"
      "       dicwriter list <folder> <key> <title> <open flag> <member>...\n"
      "       dicwriter check <folder>\n",
      stderr);
  return 2;
}

const char* usage_of(const std::string& cmd) {
  if (cmd == "sample") return "usage: dicwriter sample <folder> [--key K] [--title T] [--open-flag N]";
  if (cmd == "pack") return "usage: dicwriter pack <member name> <payload file> <folder>";
  if (cmd == "list") return "usage: dicwriter list <folder> <key> <title> <open flag> <member>...";
  return "usage: dicwriter check <folder>";
}

int bad(const std::string& cmd, const std::string& what) { return tk::bad_argument(kTool, what, usage_of(cmd), 2); }

// An open flag: 0 (the set is not used) or 1 (it is), nothing else.
bool parse_flag(const char* text, long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && errno == 0 && (out == 0 || out == 1);
}

// Key and title come from the terminal in UTF-8; the list holds Shift-JIS.
bool to_sjis(const char* utf8, std::string& out) { return plat::utf8_to_sjis(utf8, out); }

int fail(const std::string& what, uint32_t code) {
  tk::report(kTool, what, code);
  return 1;
}

// The list the check refused, and why.
int refused(const std::string& folder, const std::vector<std::string>& findings) {
  for (const std::string& f : findings) tk::say(kTool, f);
  tk::say(kTool, "the install list of " + folder + " was not written: its check has findings (error 13)");
  return 1;
}

int cmd_sample(int argc, char** argv) {
  if (argc < 3) return bad("sample", "no folder");
  dicw::SampleOptions options;
  for (int i = 3; i < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt != "--key" && opt != "--title" && opt != "--open-flag") return bad("sample", "unknown option " + opt);
    if (i + 1 >= argc) return bad("sample", opt + " needs a value");
    if (opt == "--key") {
      if (!to_sjis(argv[i + 1], options.key)) return bad("sample", std::string("key has no Shift-JIS form: ") + argv[i + 1]);
      if (!dicw::list_key_ok(options.key)) return bad("sample", std::string("key ") + argv[i + 1] + " cannot stand in an install list");
    } else if (opt == "--title") {
      if (!to_sjis(argv[i + 1], options.title)) return bad("sample", std::string("title has no Shift-JIS form: ") + argv[i + 1]);
      if (!dicw::list_value_ok(options.title)) return bad("sample", std::string("title ") + argv[i + 1] + " cannot stand in an install list");
    } else if (!parse_flag(argv[i + 1], options.open_flag)) {
      return bad("sample", std::string("open flag ") + argv[i + 1] + " (0 or 1)");
    }
  }
  if (uint32_t e = dicw::write_sample_set(argv[2], options)) return fail(std::string("cannot write the set in ") + argv[2], e);
  return 0;
}

int cmd_pack(int argc, char** argv) {
  if (argc != 5) return bad("pack", "wrong number of arguments");
  const std::string name = argv[2], folder = argv[4];
  if (!dicw::list_value_ok(name) || name.find_first_of("/\\") != std::string::npos)
    return bad("pack", "member name " + name + " is not a file name");
  if (tk::output_is_input(kTool, folder + "/" + name, {argv[3]})) return 2;
  std::vector<uint8_t> payload;
  if (uint32_t e = plat::read_file(argv[3], payload)) return fail(std::string("cannot read the payload ") + argv[3], e);
  if (payload.empty()) return fail(std::string("the payload ") + argv[3] + " is empty", plat::kErrorInvalidData);
  const uint32_t e = dicw::write_member(folder, name, payload);
  if (e == plat::kErrorInvalidParameter) return fail(name + " is not a member name of the member table", e);
  if (e == plat::kErrorInvalidData) return fail(std::string("the payload ") + argv[3] + " does not hold the form of " + name, e);
  if (e != 0) return fail("cannot write " + folder + "/" + name, e);
  return 0;
}

int cmd_list(int argc, char** argv) {
  if (argc < 7) return bad("list", "wrong number of arguments");
  long flag = 0;
  if (!parse_flag(argv[5], flag)) return bad("list", std::string("open flag ") + argv[5] + " (0 or 1)");
  std::string key, title;
  if (!to_sjis(argv[3], key)) return bad("list", std::string("key has no Shift-JIS form: ") + argv[3]);
  if (!to_sjis(argv[4], title)) return bad("list", std::string("title has no Shift-JIS form: ") + argv[4]);
  if (!dicw::list_key_ok(key)) return bad("list", std::string("key ") + argv[3] + " cannot stand in an install list");
  if (!dicw::list_value_ok(title)) return bad("list", std::string("title ") + argv[4] + " cannot stand in an install list");
  std::vector<dicw::ListMember> members;
  for (int i = 6; i < argc; ++i) {
    if (!dicw::list_value_ok(argv[i])) return bad("list", std::string("member name ") + argv[i] + " cannot stand in an install list");
    members.push_back({argv[i], ""});
  }
  const std::string text = dicw::install_list_text(key, title, flag, members);
  std::vector<std::string> findings;
  const uint32_t e = dicw::write_install_list(argv[2], text, &findings);
  if (e == plat::kErrorInvalidData) return refused(argv[2], findings);
  if (e != 0) return fail(std::string("cannot write the install list of ") + argv[2], e);
  return 0;
}

int cmd_check(int argc, char** argv) {
  if (argc != 3) return bad("check", "wrong number of arguments");
  const std::vector<std::string> findings = dicw::check_set(argv[2]);
  for (const std::string& f : findings) std::printf("%s\n", f.c_str());
  return findings.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string cmd = argv[1];
  if (cmd == "sample") return cmd_sample(argc, argv);
  if (cmd == "pack") return cmd_pack(argc, argv);
  if (cmd == "list") return cmd_list(argc, argv);
  if (cmd == "check") return cmd_check(argc, argv);
  tk::say(kTool, "bad argument: unknown command " + cmd);
  return usage();
}
