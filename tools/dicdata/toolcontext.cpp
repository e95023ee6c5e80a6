/*
 * Gives a command-line tool one recognition context. With an empty set folder, open just takes and
 * opens a DIC_LIST over the sets already in the registry. Otherwise it first makes a private
 * temporary folder, points this process's registry and, through environment variables, child
 * processes' registry and state at subfolders of it, and installs the set into its dict subfolder.
 * The destructor undoes whatever open reached: it closes only an opened context, frees any context
 * taken, and removes the scratch folder, so an early error return leaves nothing behind once the
 * object goes.
 */
#include "tools/dicdata/toolcontext.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "outside/INKKANJI/inkkanji.h"
#include "platform/files.h"
#include "platform/registry.h"

namespace dicdata {
namespace {

// Formats a library return code as 0x and eight upper-case hex digits, e.g. 87 gives "0x00000057";
// the ten characters and NUL fit the buffer.
std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

}  // namespace

// Close runs only after Open succeeded, but the area is freed whenever it was obtained, including
// after a failed Open; remove_all with an error_code never throws, and a failed removal is
// ignored.
ToolContext::~ToolContext() {
  if (context_ != nullptr) {
    if (opened_) Vesk_MojiRecog_Close(context_);
    Vesk_MojiRecog_Free_Area_of_DIC_LIST(context_);
  }
  if (!root_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
}

bool ToolContext::open(const std::string& set_folder, std::string& error) {
  if (!set_folder.empty()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (tool_ + "-XXXXXX")).string();
    // mkdtemp rewrites the XXXXXX in place inside the string's buffer, so after success tmpl holds
    // the created folder's real name.
    if (mkdtemp(tmpl.data()) == nullptr) return error = "cannot make a scratch folder", false;
    root_ = tmpl;
    if (plat::make_dirs(root_ + "/registry") != 0 || plat::make_dirs(root_ + "/state") != 0)
      return error = "cannot make the scratch folders", false;
    // The scratch store serves this process and what it starts, not the
    // user's own settings.
    plat::registry_set_folder(root_ + "/registry");
    // The third argument 1 overwrites any value already set, so processes this tool starts see the
    // scratch folders too.
    setenv("QUORREL_REGISTRY", (root_ + "/registry").c_str(), 1);
    setenv("QUORREL_STATE", (root_ + "/state").c_str(), 1);
    // The printed-kanji stand-in's member goes along, when the set has one.
    const uint32_t rc =
        Vesk_MojiRecog_Install(set_folder.c_str(), (root_ + "/dict").c_str(), inkkanji::kInstallFiles, 'C', 0);
    // A nonzero install code stops open before any context is taken; the destructor then only
    // removes the scratch folder.
    if (rc != 0) return error = set_folder + ": the set does not install (" + hex(rc) + ")", false;
  }
  // Reached directly when set_folder is empty, giving a context over the registry's own sets.
  context_ = Vesk_MojiRecog_Get_Area_of_DIC_LIST();
  if (context_ == nullptr) return error = "no memory for a recognition context", false;
  const uint32_t opened = Vesk_MojiRecog_Open(context_);
  // On failure opened_ stays false, so the destructor frees the area without closing it.
  if (opened != 0) return error = "the dictionaries do not open (" + hex(opened) + ")", false;
  opened_ = true;
  return true;
}

}  // namespace dicdata
