// Internal: the trace console of a thread.
//
// The first thread whose block is made while the `TraceConsole` setting's
// `Switch` is nonzero opens the process's console and owns it; later threads
// find it taken and print into it. The owner closes it when it ends and keeps
// the console's size in `BufferX` and `BufferY` for the next time.
#pragma once

class TraceConsole {
 public:
  TraceConsole() = default;
  TraceConsole(const TraceConsole&) = delete;
  TraceConsole& operator=(const TraceConsole&) = delete;

  // False when a console was asked for and could not be opened.
  bool Open();
  void Close();
  // True when this thread opened the process's console.
  bool owns() const { return owns_; }

 private:
  bool owns_ = false;
};
