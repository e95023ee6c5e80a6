// The recognition context of a command-line tool: over the dictionary sets
// installed in the registry, or over the set of one folder installed into
// a scratch registry, state folder and install folder that are removed
// again when the object goes.
//
//   dicdata::ToolContext ctx("quorrel-classify");
//   if (!ctx.open(set_folder, error)) ...;   // empty folder: the registry's sets
//   read_character(ctx.context(), ...);
//
// The tool links GLYPHCORE itself (the shared library or its static build).
#pragma once
#include <string>
#include <utility>

#include "Moji_Recog/src/diclist.h"

namespace dicdata {

class ToolContext {
 public:
  // `tool` names the scratch folder ("<tool>-XXXXXX" in the temporary folder).
  explicit ToolContext(std::string tool) : tool_(std::move(tool)) {}
  ~ToolContext();
  ToolContext(const ToolContext&) = delete;
  ToolContext& operator=(const ToolContext&) = delete;

  // Installs the set of `set_folder` into a scratch store (none when it is
  // empty) and opens a context; false with the message for the user.
  bool open(const std::string& set_folder, std::string& error);
  DIC_LIST* context() const { return context_; }

 private:
  std::string tool_;
  std::string root_;   // the scratch folder, empty without one
  DIC_LIST* context_ = nullptr;
  bool opened_ = false;
};

}  // namespace dicdata
