// READSEER's commands over the page library: the form set, the layout
// dictionary, the page handed over from memory, and recognition.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "control/APIs/pgctl.h"
#include "outside/READSEER/readseer.h"

namespace readseer {

class Engine {
 public:
  Engine() = default;
  ~Engine() { Shutdown(); }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Runs one command; the code its reply carries.
  uint32_t Run(const Command& command);
  // Closes the library (QUIT and the end of input).
  void Shutdown();

 private:
  uint32_t SetFormat(const std::string& path);
  uint32_t SetLayoutDict(const std::string& path);
  uint32_t SetImage(const std::string& path);
  uint32_t StartRecognition(const std::string& path);
  // Opens the library without forms when none is open; 0 or its code.
  uint32_t EnsureLibrary();

  PGCTL_LIBRARY* block_ = nullptr;
  std::vector<std::string> forms_;  // the current set, in the order given
  std::string layout_;
  bool last_was_setfmt_ = false;
  std::vector<uint8_t> page_;  // the page handed over last (top-down rows)
};

}  // namespace readseer
