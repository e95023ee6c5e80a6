// A scanner rig for the tests: a sandbox whose registry holds the source
// manager's key (the virtual source module, a script folder, a triplet log),
// an application window, and a recorder for message boxes. The library's
// session is ended when the rig goes.
#pragma once
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "platform/registry.h"
#include "platform/window.h"
#include "testkit/sandbox.h"
#include "twainio/SCANLINK/scanlink.h"

namespace twtest {

inline constexpr const char* kDsmKey = "SOFTWARE\\Korvant\\Quorrel\\TwainDSM";
inline constexpr const char* kScanlinkKey = "SOFTWARE\\Korvant\\Quorrel\\SCANLINK";

// A generic source: 8.5 x 11 inches, resolutions 100-400 on both axes,
// bilevel, grey and colour, a feeder, no duplex unit.
inline std::string base_script(const std::string& name, const std::string& extra = "") {
  return "name " + name +
         "\n"
         "manufacturer Korvant\n"
         "family Test\n"
         "protocol 1 9\n"
         "layout 8.5 11\n"
         "cap ICAP_XRESOLUTION FIX32 enum 100 200 300 400 current 1 default 1\n"
         "cap ICAP_YRESOLUTION FIX32 enum 100 200 300 400 current 1 default 1\n"
         "cap ICAP_PIXELTYPE UINT16 enum 0 1 2 current 0 default 0\n"
         "cap CAP_DUPLEX UINT16 one 0\n"
         "cap CAP_FEEDERENABLED BOOL one 1\n"
         "cap CAP_AUTOFEED BOOL one 1\n"
         "cap ICAP_BITDEPTHREDUCTION UINT16 one 0\n"
         "cap ICAP_BITORDER UINT16 one 1\n" +
         extra;
}

struct Rig {
  testkit::Sandbox sb;
  std::string scripts;
  std::string log;
  plat::HWND window = nullptr;
  std::vector<plat::MessageBoxRequest> boxes;

  explicit Rig(const std::string& modules = "TWDS_VIRTUAL.DLL") {
    scripts = sb.make_dir("scripts");
    log = sb.state_dir() + "/triplets.log";
    sb.set_string(HKEY_LOCAL_MACHINE, kDsmKey, "Modules", modules);
    sb.set_string(HKEY_LOCAL_MACHINE, kDsmKey, "ScriptFolder", scripts);
    sb.set_string(HKEY_LOCAL_MACHINE, kDsmKey, "LogFile", log);
    sb.set_dword(HKEY_LOCAL_MACHINE, kScanlinkKey, "DebugLevel", 0);
    window = plat::CreateWindow(nullptr);
    plat::SetMessageBoxHandler([this](const plat::MessageBoxRequest& r) {
      boxes.push_back(r);
      return plat::IDOK;
    });
  }
  ~Rig() {
    TW_EndTwain();
    TW_SetPropertyMode(1);
    plat::SetMessageBoxHandler(nullptr);
    plat::DestroyWindow(window);
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  void script(const std::string& file, const std::string& text) const {
    std::ofstream(scripts + "/" + file + ".vsc") << text;
  }
  void file(const std::string& name, const std::string& bytes) const {
    std::ofstream(scripts + "/" + name, std::ios::binary) << bytes;
  }
  // The log written so far, which is then emptied.
  std::string take_log() const {
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    std::ofstream(log, std::ios::trunc);
    return ss.str();
  }
  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  // Starts the session and opens the default source.
  bool start_and_open() { return TW_StartTwain(window) == 1 && TW_OpenScanner() == 1; }
};

inline uint16_t status_of() {
  uint16_t st = 0;
  TW_GetErrorCode(&st, nullptr);
  return st;
}
inline uint16_t condition_of() {
  uint16_t cc = 0;
  TW_GetErrorCode(nullptr, &cc);
  return cc;
}

}  // namespace twtest
