// Path texts split and joined by name of their separator.
//
// Paths meet this system in two spellings: Linux paths that the system opens
// (separator `/`) and path texts kept as stored, which may use `\` as well.
// Each helper's name says which separator it splits on or writes, so a
// caller chooses the rule its stored bytes need, and no library keeps a
// copy of its own. None of them resolves a path (that is resolve_path in
// platform/files.h); they only cut and join texts.
//
// Index
//   folder_before_slash, name_after_slash     Linux paths, `/` only
//   name_after_any_separator                  after the last `\` or `/`
//   name_after_backslash_slash_or_colon       `\` first, then `/`, then `:`
//   join_with_slash, join_with_backslash      folder + separator + name
#pragma once
#include <string>

namespace plat {

// The folder part of a Linux path: "." for a bare name, "/" for a name at
// the root.
inline std::string folder_before_slash(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The text after the last `/` (the whole text without one).
inline std::string name_after_slash(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The text after the last `\` or `/`, whichever comes later.
inline std::string name_after_any_separator(const std::string& path) {
  const size_t at = path.find_last_of("\\/");
  return at == std::string::npos ? path : path.substr(at + 1);
}

// The text after the last `\`; without one, after the last `/`; without
// either, after the last `:` (a drive letter's colon). A `\` thus wins over
// a later `/`.
inline std::string name_after_backslash_slash_or_colon(const std::string& path) {
  size_t at = path.rfind('\\');
  if (at == std::string::npos) at = path.rfind('/');
  if (at == std::string::npos) at = path.rfind(':');
  return at == std::string::npos ? path : path.substr(at + 1);
}

// `folder` and `name` with one `/` between them; none is added after an
// empty folder or one that already ends in `/`.
inline std::string join_with_slash(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// `folder` and `name` with one `\` between them, for path texts that are
// stored; none is added after an empty folder or one that already ends in
// `\` or `/`.
inline std::string join_with_backslash(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder + name;
  return folder + "\\" + name;
}

}  // namespace plat
