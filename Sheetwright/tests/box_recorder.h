// A message-box handler for tests: records every box it is shown and
// answers with a fixed id, until it goes out of scope.
#pragma once

#include <vector>

#include "Sheetwright/msgbox.h"

namespace sheetwright {

struct BoxRecorder {
  std::vector<MessageBoxRequest> boxes;
  int answer = IDOK;
  BoxRecorder() {
    SetMessageBoxHandler([this](const MessageBoxRequest& r) {
      boxes.push_back(r);
      return answer;
    });
  }
  ~BoxRecorder() { SetMessageBoxHandler(nullptr); }
  BoxRecorder(const BoxRecorder&) = delete;
  BoxRecorder& operator=(const BoxRecorder&) = delete;
};

}  // namespace sheetwright
