// dicwriter: writes and checks recognition dictionary sets.
//
//   dicwriter sample <folder> [--key K] [--title T] [--open-flag N]
//       writes an install list and sample members built from generated
//       class tables (digits, capital letters, some katakana and kanji)
//   dicwriter pack <member name> <payload file> <folder>
//       wraps a payload into a member file of the folder
//   dicwriter list <folder> <key> <title> <open flag> <member>...
//       writes the folder's install list naming the members
//   dicwriter check <folder>
//       checks the install list and every member it names
//
// Exit status: 0 done (check: no finding), 1 a failure or finding, 2 usage.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sample.h"
#include "platform/files.h"

namespace {

int usage() {
  std::fputs(
      "usage: dicwriter sample <folder> [--key K] [--title T] [--open-flag N]\n"
      "       dicwriter pack <member name> <payload file> <folder>\n"
      "       dicwriter list <folder> <key> <title> <open flag> <member>...\n"
      "       dicwriter check <folder>\n",
      stderr);
  return 2;
}

bool parse_flag(const char* text, long& out) {
  char* end = nullptr;
  out = std::strtol(text, &end, 10);
  return end != text && *end == '\0';
}

int fail(const std::string& what, uint32_t code) {
  std::fprintf(stderr, "dicwriter: %s (error %u)\n", what.c_str(), code);
  return 1;
}

int cmd_sample(int argc, char** argv) {
  if (argc < 3) return usage();
  dicw::SampleOptions options;
  for (int i = 3; i < argc; i += 2) {
    if (i + 1 >= argc) return usage();
    const std::string opt = argv[i];
    if (opt == "--key") {
      options.key = argv[i + 1];
    } else if (opt == "--title") {
      options.title = argv[i + 1];
    } else if (opt == "--open-flag") {
      if (!parse_flag(argv[i + 1], options.open_flag)) return usage();
    } else {
      return usage();
    }
  }
  if (uint32_t e = dicw::write_sample_set(argv[2], options)) return fail("cannot write the set", e);
  return 0;
}

int cmd_pack(int argc, char** argv) {
  if (argc != 5) return usage();
  std::vector<uint8_t> payload;
  if (uint32_t e = plat::read_file(argv[3], payload)) return fail("cannot read the payload", e);
  if (payload.empty()) return fail("the payload is empty", 13);
  if (uint32_t e = dicw::write_member(argv[4], argv[2], payload)) return fail("cannot write the member", e);
  return 0;
}

int cmd_list(int argc, char** argv) {
  if (argc < 7) return usage();
  long flag = 0;
  if (!parse_flag(argv[5], flag)) return usage();
  if (!dicw::list_key_ok(argv[3])) return fail("the key cannot stand in an install list", 87);
  if (!dicw::list_value_ok(argv[4])) return fail("the title cannot stand in an install list", 87);
  std::vector<dicw::ListMember> members;
  for (int i = 6; i < argc; ++i) {
    if (!dicw::list_value_ok(argv[i])) return fail("a member name cannot stand in an install list", 87);
    members.push_back({argv[i], ""});
  }
  const std::string text = dicw::install_list_text(argv[3], argv[4], flag, members);
  if (uint32_t e = dicw::write_install_list(argv[2], text)) return fail("cannot write the list", e);
  return 0;
}

int cmd_check(int argc, char** argv) {
  if (argc != 3) return usage();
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
  return usage();
}
