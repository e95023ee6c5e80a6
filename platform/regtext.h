// The registry's in-memory tree and its `.reg` text form (internal).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace plat::reg {

// Names compare without regard to ASCII case. The fold skips the second
// byte of two-byte Shift-JIS characters, which may look like ASCII letters.
// Names are compared in their stored form (see storable_name).
std::string fold(std::string_view name);

// The form a key or value name keeps in the store. The store's text holds
// names as Unicode, and code page 932 gives a few characters two byte forms
// (0x8790 and 0x81E0 are both U+2252): the name reads back in the one form
// that conversion gives, so both forms are one name, as they are when the
// names are compared as Unicode. False when the name cannot be stored at all:
// bytes that are not Shift-JIS, a line break (the text is line based) or
// a NUL.
bool storable_name(std::string_view name, std::string& stored);

// The deepest key path the store keeps; deeper paths are refused, and a store
// text that holds one is damaged (nesting is walked recursively).
inline constexpr size_t kMaxDepth = 512;

struct Node {
  std::string name;                     // as created
  std::map<std::string, Node> keys;     // by folded name
  std::map<std::string, RegValue> values;  // by folded name
};

// One change read from `.reg` text.
struct Op {
  enum Kind { kCreateKey, kDeleteKey, kSetValue, kDeleteValue } kind;
  HKEY root;
  std::vector<std::string> path;
  RegValue value;
  size_t line = 0;  // the text's line that gave the change (from 1)
};

// Splits a key path at `\`, dropping empty parts.
std::vector<std::string> split_path(std::string_view key);

// Reads `.reg` text (UTF-8) line by line into changes, so that a text of any
// length is read with memory for its changes only (blank lines and comments
// cost nothing). Lines are given without their line feed.
class TextReader {
 public:
  explicit TextReader(std::vector<Op>& ops) : ops_(ops) {}
  // False from the first damaged line on; error_line() names it.
  bool line(std::string_view raw);
  // False when the text ends inside a continued line.
  bool finish();
  // The next line is longer than kMaxLine: fails there (false).
  bool overlong();
  size_t error_line() const { return error_line_; }

  // The longest logical line (continued lines joined) a text may hold; a
  // store is far smaller.
  static constexpr size_t kMaxLine = 64u << 20;

 private:
  bool logical(std::string_view line);
  bool fail();

  std::vector<Op>& ops_;
  std::string pending_;
  bool continuing_ = false;
  bool header_seen_ = false;
  bool have_section_ = false;
  bool failed_ = false;
  Op section_{};
  size_t line_no_ = 0;
  size_t logical_line_ = 0;
  size_t error_line_ = 0;
};

// Parses `.reg` text (UTF-8) into changes; false when the text is damaged,
// with the line (from 1) of the fault in `error_line` when given. An empty
// text is a valid text without changes.
bool parse(std::string_view text, std::vector<Op>& ops, size_t* error_line = nullptr);
// Applies one change to the tree of its root.
void apply(Node& root, const Op& op);
// Writes a tree (or the subtree at `path`) as `.reg` sections.
void write_sections(std::string& out, const char* root_name, const Node& node,
                    std::vector<std::string>& path);
const char* root_name(HKEY root);
inline constexpr const char* kHeader = "Windows Registry Editor Version 5.00";

}  // namespace plat::reg
