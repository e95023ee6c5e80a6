// quorrel-reg: read and change the system's registry store by hand.
//
//   quorrel-reg get    ROOT\KEY VALUE
//   quorrel-reg set    ROOT\KEY VALUE (dword N | sz TEXT | expand_sz TEXT | binary HEX | multi_sz TEXT...)
//   quorrel-reg delete ROOT\KEY [VALUE]
//   quorrel-reg list   ROOT\KEY
//   quorrel-reg export [ROOT\KEY] [FILE]
//   quorrel-reg import FILE     (- or /dev/stdin: standard input)
//
// Failures are shown with the text of their Win32 number:
//   quorrel-reg: get HKLM\...\LOG LogFileCount: the value does not exist (error 2)
// A bad argument is named in one line, followed by the command's usage line.
//
// ROOT is HKLM or HKCU (or their long names). Texts on the command line and
// on the terminal are UTF-8; the store keeps Shift-JIS. The store folder is
// QUORREL_REGISTRY's, as for every program of the system.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tools/toolkit/toolkit.h"

namespace {

// Implements a command-line tool over the platform registry store. main picks a handler by the
// first argument. Each handler checks its argument count, turns ROOT\KEY and value names from
// UTF-8 into Shift-JIS through split and sjis, then calls one plat:: registry function. A bad
// argument goes through bad, which prints the reason and that command's usage line, and the tool
// exits with status 2. A store failure goes through fail, which reports the Win32 number's text,
// and the tool exits with 1; success exits with 0. get and list both print values through
// print_value.
constexpr const char* kTool = "quorrel-reg";

// One entry per command: the name typed after the tool name, and the usage line printed when that
// command gets a bad argument.
struct Command {
  const char* name;
  const char* usage;
};
constexpr Command kCommands[] = {
    {"get", "usage: quorrel-reg get ROOT\\KEY VALUE"},
    {"set", "usage: quorrel-reg set ROOT\\KEY VALUE (dword N | sz TEXT | expand_sz TEXT | binary HEX | multi_sz TEXT...)"},
    {"delete", "usage: quorrel-reg delete ROOT\\KEY [VALUE]"},
    {"list", "usage: quorrel-reg list ROOT\\KEY"},
    {"export", "usage: quorrel-reg export [ROOT\\KEY] [FILE]"},
    {"import", "usage: quorrel-reg import FILE   (- or /dev/stdin: standard input)"},
};

// The whole help: for no command or an unknown one.
int usage() {
  std::fputs(
      "usage: quorrel-reg get ROOT\\KEY VALUE\n"
      "       quorrel-reg set ROOT\\KEY VALUE (dword N | sz TEXT | expand_sz TEXT | binary HEX | multi_sz TEXT...)\n"
      "       quorrel-reg delete ROOT\\KEY [VALUE]\n"
      "       quorrel-reg list ROOT\\KEY\n"
      "       quorrel-reg export [ROOT\\KEY] [FILE]\n"
      "       quorrel-reg import FILE   (- or /dev/stdin: standard input)\n"
      "ROOT: HKLM or HKCU. Store folder: " ,
      stderr);
  std::fprintf(stderr, "%s\n", plat::registry_folder().c_str());
  return 2;
}

// Looks up a command's usage line by name; an unknown name gets the first entry's line (get). Only
// the command handlers reach this through bad, and main calls them only for a known name.
const char* usage_of(const char* cmd) {
  for (const Command& c : kCommands)
    if (std::strcmp(c.name, cmd) == 0) return c.usage;
  return kCommands[0].usage;
}

// One line naming what is wrong, then the command's usage line.
int bad(char** argv, const std::string& what) { return tk::bad_argument(kTool, what, usage_of(argv[1]), 2); }

// The number of arguments does not fit the command.
int arity(int argc, char** argv) {
  // argc counts the tool and command names, so more than two means something followed the command.
  // For example, "get HKLM\X" (argc 3) reports a wrong number of arguments after get, while a bare
  // "get" reports missing arguments.
  return bad(argv, argc > 2 ? "wrong number of arguments after " + std::string(argv[1]) : "missing arguments");
}

// Reports a failed store or file call through the toolkit with its Win32 number. subject says what
// the number refers to, and is the file unless a caller names the key or the value.
int fail(const std::string& what, uint32_t code, plat::ErrorSubject subject = plat::ErrorSubject::kFile) {
  tk::report(kTool, what, code, subject);
  return 1;
}

// Command-line text (UTF-8) in Shift-JIS; false, with the reason, when it
// has none.
bool sjis(const std::string& utf8, std::string& out, std::string& why) {
  if (plat::utf8_to_sjis(utf8, out)) return true;
  // The reason quotes the text as typed, in UTF-8, because the terminal is UTF-8.
  why = "text has no Shift-JIS form: " + utf8;
  return false;
}

// Splits "HKLM\SOFTWARE\..." into the root and the key path.
bool split(const std::string& arg, HKEY& root, std::string& key, std::string& why) {
  std::string s;
  // Conversion comes first, so the root and key are found in the same Shift-JIS bytes the store
  // uses. The root is everything before the first backslash, or the whole argument when there is
  // none.
  if (!sjis(arg, s, why)) return false;
  const size_t slash = s.find('\\');
  std::string r = s.substr(0, slash);
  // Root names match in any case, so "hklm" and "Hkey_Current_User" both pass.
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (r == "HKLM" || r == "HKEY_LOCAL_MACHINE") root = HKEY_LOCAL_MACHINE;
  else if (r == "HKCU" || r == "HKEY_CURRENT_USER") root = HKEY_CURRENT_USER;
  else {
    // The message quotes the root as typed, in UTF-8, not its converted form.
    why = "unknown root " + arg.substr(0, arg.find('\\')) + " (HKLM or HKCU)";
    return false;
  }
  // With no backslash the key path is empty, so "HKCU" alone names the root itself.
  key = slash == std::string::npos ? std::string() : s.substr(slash + 1);
  return true;
}

// Prints a value on one line. A DWORD shows as decimal and hex, and strings are converted from
// Shift-JIS back to UTF-8. Anything else, including a DWORD whose data is not exactly four bytes,
// shows as its type number and hex bytes.
void print_value(const plat::RegValue& v) {
  const auto& d = v.data;
  switch (v.type) {
    case REG_DWORD:
      if (d.size() == 4) {
        // The bytes are little-endian, so 78 56 34 12 gives 0x12345678. The top byte is widened to
        // uint32_t before its shift, so a top byte of 0x80 or more stays in an unsigned value.
        const uint32_t x = d[0] | (d[1] << 8) | (d[2] << 16) | (static_cast<uint32_t>(d[3]) << 24);
        std::printf("REG_DWORD %u (0x%08x)\n", x, x);
        return;
      }
      break;
    case REG_SZ:
    case REG_EXPAND_SZ: {
      // Trailing NULs are the string's terminators and are stripped before conversion, so "abc\0"
      // prints as abc.
      std::string t(d.begin(), d.end());
      while (!t.empty() && t.back() == '\0') t.pop_back();
      std::printf("%s %s\n", v.type == REG_SZ ? "REG_SZ" : "REG_EXPAND_SZ", plat::sjis_to_utf8(t).c_str());
      return;
    }
    case REG_MULTI_SZ: {
      std::printf("REG_MULTI_SZ");
      size_t start = 0;
      // Each NUL ends one string. Empty strings, including the one before the final terminator,
      // are skipped, so "a\0b\0\0" prints " [a] [b]".
      for (size_t i = 0; i < d.size(); ++i)
        if (d[i] == 0) {
          if (i > start) std::printf(" [%s]", plat::sjis_to_utf8(std::string(d.begin() + start, d.begin() + i)).c_str());
          start = i + 1;
        }
      std::printf("\n");
      return;
    }
    default:
      break;
  }
  // The fallback prints lines such as "type 3: 0a ff" for two bytes of any type not handled above.
  std::printf("type %u:", v.type);
  for (uint8_t b : d) std::printf(" %02x", b);
  std::printf("\n");
}

// Reads one value in two calls: the first passes no buffer and gets the type and size, and the
// second fills a buffer of that size.
int cmd_get(int argc, char** argv) {
  if (argc != 4) return arity(argc, argv);
  HKEY root;
  std::string key, value, why;
  if (!split(argv[2], root, key, why) || !sjis(argv[3], value, why)) return bad(argv, why);
  const std::string what = std::string("get ") + argv[2] + " " + argv[3];
  uint32_t size = 0, type = 0;
  uint32_t e = plat::reg_get_value(root, key.c_str(), value.c_str(), &type, nullptr, &size);
  // A not-found result could mean the key or the value is missing; asking whether the key exists
  // decides which one the report names.
  if (e == plat::kErrorFileNotFound && plat::reg_key_exists(root, key.c_str()) == plat::kErrorFileNotFound)
    return fail(what, e, plat::ErrorSubject::kKey);
  if (e != 0) return fail(what, e, plat::ErrorSubject::kValue);
  plat::RegValue v;
  v.type = type;
  v.data.resize(size);
  e = plat::reg_get_value(root, key.c_str(), value.c_str(), &type, v.data.data(), &size);
  if (e != 0) return fail(what, e, plat::ErrorSubject::kValue);
  print_value(v);
  return 0;
}

int cmd_set(int argc, char** argv) {
  // At least a value name, a type word and one datum are needed; each type's exact count is
  // checked below.
  if (argc < 6) return arity(argc, argv);
  HKEY root;
  std::string key, value, why;
  if (!split(argv[2], root, key, why) || !sjis(argv[3], value, why)) return bad(argv, why);
  const std::string kind = argv[4];
  std::vector<uint8_t> data;
  uint32_t type = 0;
  if (kind == "dword" && argc == 6) {
    // Decimal, or hexadecimal after 0x; a leading zero is not octal ("010" is ten).
    const char* digits = argv[5];
    // The number is hex only with an explicit 0x or 0X prefix, and strtoull then reads the digits
    // after it in base 16, so 0x1F gives 31.
    const bool hex = (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'));
    if (hex) digits += 2;
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(digits, &end, hex ? 16 : 10);
    // Refuses an empty number, trailing text, range overflow and anything above 32 bits. The
    // first-digit check refuses what strtoull would accept before the digits, such as a sign or
    // leading spaces, so "-1" and " 5" fail. "0x" alone leaves no digits and fails as well.
    if (end == digits || *end != '\0' || errno != 0 || n > 0xFFFFFFFFull ||
        !std::isxdigit(static_cast<unsigned char>(digits[0])))
      return bad(argv, std::string("dword ") + argv[5] + " is not a number from 0 to 4294967295");
    type = REG_DWORD;
    // Stored little-endian, the order print_value reads back: 258 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(n >> (8 * i)));
  } else if ((kind == "sz" || kind == "expand_sz") && argc == 6) {
    std::string t;
    if (!sjis(argv[5], t, why)) return bad(argv, why);
    type = kind == "sz" ? REG_SZ : REG_EXPAND_SZ;
    data.assign(t.begin(), t.end());
    // The terminating NUL is stored as part of the data.
    data.push_back(0);
  } else if (kind == "multi_sz") {
    type = REG_MULTI_SZ;
    for (int i = 5; i < argc; ++i) {
      std::string t;
      if (!sjis(argv[i], t, why)) return bad(argv, why);
      data.insert(data.end(), t.begin(), t.end());
      data.push_back(0);
    }
    data.push_back(0);
  } else if (kind == "binary" && argc == 6) {
    type = REG_BINARY;
    const std::string hex = argv[5];
    std::string digits;
    // Separators are dropped before the digits are paired, so a pair can span a separator: "a,b"
    // yields the single byte ab, and "0a:ff" yields 0a ff.
    for (char c : hex)
      if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
      else if (c != ',' && c != ' ' && c != ':') return bad(argv, "binary " + hex + " is not a list of hex bytes");
    // After the odd-count check every substr is two hex digits, so stoul always gets a valid pair.
    if (digits.size() % 2) return bad(argv, "binary " + hex + " has an odd number of hex digits");
    for (size_t i = 0; i < digits.size(); i += 2)
      data.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  } else if (kind == "dword" || kind == "sz" || kind == "expand_sz" || kind == "binary") {
    // Reached with a single-value type and the wrong count, for example sz followed by two texts.
    return bad(argv, kind + " takes one value");
  } else {
    return bad(argv, "unknown type " + kind);
  }
  // The size is in bytes and includes the terminators added above.
  const uint32_t e = plat::reg_set_value(root, key.c_str(), value.c_str(), type, data.data(),
                                         static_cast<uint32_t>(data.size()));
  return e ? fail(std::string("set ") + argv[2] + " " + argv[3], e, plat::ErrorSubject::kValue) : 0;
}

// With a value name, only that value is deleted. Without one the key itself is deleted, and errors
// are reported against the key.
int cmd_delete(int argc, char** argv) {
  if (argc != 3 && argc != 4) return arity(argc, argv);
  HKEY root;
  std::string key, value, why;
  if (!split(argv[2], root, key, why)) return bad(argv, why);
  if (argc == 4) {
    if (!sjis(argv[3], value, why)) return bad(argv, why);
    const uint32_t e = plat::reg_delete_value(root, key.c_str(), value.c_str());
    return e ? fail(std::string("delete ") + argv[2] + " " + argv[3], e, plat::ErrorSubject::kValue) : 0;
  }
  const uint32_t e = plat::reg_delete_key(root, key.c_str());
  return e ? fail(std::string("delete ") + argv[2], e, plat::ErrorSubject::kKey) : 0;
}

int cmd_list(int argc, char** argv) {
  if (argc != 3) return arity(argc, argv);
  HKEY root;
  std::string key, why;
  if (!split(argv[2], root, key, why)) return bad(argv, why);
  std::vector<std::string> keys;
  std::vector<plat::RegValue> values;
  const std::string what = std::string("list ") + argv[2];
  uint32_t e = plat::reg_list_keys(root, key.c_str(), keys);
  if (e != 0) return fail(what, e, plat::ErrorSubject::kKey);
  e = plat::reg_list_values(root, key.c_str(), values);
  if (e != 0) return fail(what, e, plat::ErrorSubject::kKey);
  // Subkeys print first, in brackets, then each value as "name = " followed by print_value's line.
  // An empty name is the key's default value.
  for (const std::string& k : keys) std::printf("[%s]\n", plat::sjis_to_utf8(k).c_str());
  for (const plat::RegValue& v : values) {
    std::printf("%s = ", v.name.empty() ? "(default)" : plat::sjis_to_utf8(v.name).c_str());
    print_value(v);
  }
  return 0;
}

int cmd_export(int argc, char** argv) {
  if (argc > 4) return arity(argc, argv);
  std::string text;
  uint32_t e = 0;
  std::string file;
  std::string what = "export";
  // The first argument counts as a key only if it starts with HK or hk. Otherwise it is the output
  // file and the whole store is exported, so "export out.reg" writes everything to out.reg.
  if (argc >= 3 && (std::strncmp(argv[2], "HK", 2) == 0 || std::strncmp(argv[2], "hk", 2) == 0)) {
    HKEY root;
    std::string key, why;
    if (!split(argv[2], root, key, why)) return bad(argv, why);
    e = plat::reg_export(text, root, key.c_str());
    what += std::string(" ") + argv[2];
    if (argc == 4) file = argv[3];
  } else {
    // With two arguments the first must be a key, so "export a b" is refused.
    if (argc == 4) return bad(argv, std::string(argv[2]) + " is not a key (ROOT\\KEY)");
    e = plat::reg_export_all(text);
    if (argc == 3) file = argv[2];
  }
  if (e != 0) return fail(what, e, plat::ErrorSubject::kKey);
  if (file.empty()) {
    // Without a file, the text goes to standard output unchanged.
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  // The store's own files are the export's input.
  const std::string folder = plat::registry_folder();
  // An export file that is one of the two root files in the store folder is refused with status 1,
  // before anything is written.
  if (tk::output_is_input(kTool, file, {folder + "/HKEY_LOCAL_MACHINE.reg", folder + "/HKEY_CURRENT_USER.reg"}))
    return 1;
  e = plat::write_file_atomic(file, text.data(), text.size());
  return e ? fail("export to " + file, e) : 0;
}

int cmd_import(int argc, char** argv) {
  if (argc != 3) return arity(argc, argv);
  plat::RegImportReport report;
  const std::string file = argv[2];
  // Zero means the import succeeded. A nonzero report.line points at a line of the input; there,
  // access denied means the line asks to delete a whole root. A named store_file is reported as
  // the failing store file. Any other failure is reported against the input file.
  const uint32_t e = plat::reg_import_file(file, &report);
  if (e == 0) return 0;
  if (report.line != 0) {
    const char* why = e == plat::kErrorAccessDenied ? "a whole root cannot be deleted; nothing imported"
                                                    : "not a line of a registry file; nothing imported";
    // Built by hand rather than through fail, so the line number and the error number both appear.
    tk::say(kTool, "import " + file + " line " + std::to_string(report.line) + ": " + why + " (error " +
                       std::to_string(e) + ")");
    return 1;
  }
  if (!report.store_file.empty())
    return fail("import " + file + ": store " + report.store_file + " (nothing imported)", e);
  return fail("import " + file, e);
}

}  // namespace

// Exit statuses: 0 for success, 1 for a store or file failure, and 2 for a usage error or an
// unknown command. -h and --help also print the full help, with status 2.
int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string cmd = argv[1];
  if (cmd == "get") return cmd_get(argc, argv);
  if (cmd == "set") return cmd_set(argc, argv);
  if (cmd == "delete") return cmd_delete(argc, argv);
  if (cmd == "list") return cmd_list(argc, argv);
  if (cmd == "export") return cmd_export(argc, argv);
  if (cmd == "import") return cmd_import(argc, argv);
  if (cmd == "-h" || cmd == "--help") return usage();
  tk::say(kTool, "bad argument: unknown command " + cmd);
  return usage();
}
