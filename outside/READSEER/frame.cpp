// READSEER's frames and replies: reading a command frame, telling its
// command, and writing a reply.
#include <cstdio>
#include <cstring>

#include "OCX/CharRecog/link/engineframe.h"
#include "outside/READSEER/readseer.h"

namespace readseer {

FrameStatus parse_frame(const uint8_t* data, size_t size, size_t* used, std::string* text) {
  *used = 0;
  if (size < readpanel::kFrameHead) return FrameStatus::kIncomplete;
  const size_t n = readpanel::EngineFrameLength(data);
  // The length is checked before anything is taken on trust.
  if (n == 0 || n > kMaxFrame) return FrameStatus::kBad;
  if (size - readpanel::kFrameHead < n) return FrameStatus::kIncomplete;
  if (data[readpanel::kFrameHead + n - 1] != 0) return FrameStatus::kBad;
  text->assign(reinterpret_cast<const char*>(data + readpanel::kFrameHead), n - 1);
  *used = readpanel::kFrameHead + n;
  return FrameStatus::kFrame;
}

Command split_command(const std::string& text) {
  struct Keyword {
    const char* text;
    CommandKind kind;
  };
  static constexpr Keyword kKeywords[] = {
      {"SETFMT ", CommandKind::kSetFormat},      {"SETLAYDICT ", CommandKind::kSetLayoutDict},
      {"SETSCNR ", CommandKind::kSetScanner},    {"SETIMG ", CommandKind::kSetImage},
      {"STARTRCG ", CommandKind::kStartRecognition}, {"MAKETMPLT ", CommandKind::kMakeTemplate},
  };
  Command c;
  // A terminator inside the text would cut the path it carries.
  if (text.find('\0') != std::string::npos) return c;
  if (text == "QUIT") {
    c.kind = CommandKind::kQuit;
    return c;
  }
  for (const Keyword& k : kKeywords) {
    const size_t len = std::strlen(k.text);
    if (text.compare(0, len, k.text) == 0) {
      c.kind = k.kind;
      c.argument = text.substr(len);
      return c;
    }
  }
  return c;
}

std::string make_reply(uint32_t code) {
  char text[kReplyLength + 1];
  std::snprintf(text, sizeof text, "%s%08X", (code & 0xC0000000u) == 0xC0000000u ? "ERROR " : "READY ", code);
  // The text and its terminator fill kReplyLength bytes.
  return readpanel::EncodeEngineFrame(std::string_view(text, kReplyLength - 1));
}

}  // namespace readseer
