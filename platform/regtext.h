// The registry's in-memory tree and its `.reg` text form (internal).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "registry.h"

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
};

// Splits a key path at `\`, dropping empty parts.
std::vector<std::string> split_path(std::string_view key);

// Parses `.reg` text (UTF-8) into changes; false when the text is damaged.
// An empty text is a valid text without changes.
bool parse(std::string_view text, std::vector<Op>& ops);
// Applies one change to the tree of its root.
void apply(Node& root, const Op& op);
// Writes a tree (or the subtree at `path`) as `.reg` sections.
void write_sections(std::string& out, const char* root_name, const Node& node,
                    std::vector<std::string>& path);
const char* root_name(HKEY root);
inline constexpr const char* kHeader = "Windows Registry Editor Version 5.00";

}  // namespace plat::reg
