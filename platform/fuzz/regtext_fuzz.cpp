// libFuzzer over the registry store's text: whatever a damaged or hand-edited
// store file holds, parsing never faults, and a parsed tree written back
// parses again to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/regtext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<plat::reg::Op> ops;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!plat::reg::parse(text, ops)) return 0;
  plat::reg::Node roots[2];
  for (const auto& op : ops) plat::reg::apply(roots[op.root == HKEY_CURRENT_USER ? 1 : 0], op);
  for (int r = 0; r < 2; ++r) {
    const HKEY root = r ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    std::string first = std::string(plat::reg::kHeader) + "\n\n";
    std::vector<std::string> path;
    plat::reg::write_sections(first, plat::reg::root_name(root), roots[r], path);
    std::vector<plat::reg::Op> again;
    if (!plat::reg::parse(first, again)) std::abort();
    plat::reg::Node tree;
    for (const auto& op : again) plat::reg::apply(tree, op);
    std::string second = std::string(plat::reg::kHeader) + "\n\n";
    plat::reg::write_sections(second, plat::reg::root_name(root), tree, path);
    if (first != second) std::abort();
  }
  return 0;
}
