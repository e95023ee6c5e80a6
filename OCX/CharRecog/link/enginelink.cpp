// The engine link: starting READSEER, framing commands and replies, and
// ending the engine so that no process is left running or unreaped.
//
//   EngineKeyword / ParseEngineReply   the protocol's texts
//   EngineLink::Open                   the child with {path, "-IPC"}
//   EngineLink::Send                   one command, one reply
//   EngineLink::Send* / StartRecognition   the commands the control sends
//   EngineLink::Kill / Close           ending the engine
#include "OCX/CharRecog/link/enginelink.h"

#include <atomic>
#include <cstring>

#include "OCX/CharRecog/link/engineframe.h"
#include "platform/errors.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace readpanel {

namespace {

constexpr const char* kKeywords[] = {"SETFMT ", "SETLAYDICT ", "SETSCNR ", "SETIMG ",
                                     "STARTRCG ", "MAKETMPLT ", "QUIT"};
constexpr uint32_t kWaitTimeout = 258;
constexpr uint32_t kCommandTooLong = plat::kErrorFilenameExcedRange;
constexpr uint32_t kReplyTooLong = plat::kErrorMoreData;

std::atomic<uint32_t> g_wait_bound{kEngineWaitBoundMs};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Drops `n` bytes of a reply too long for the reply buffer, so that the
// stream is at a frame boundary if anyone read on (nobody does: the link
// closes). Answers the transfer's result.
uint32_t Discard(int fd, size_t n) {
  char sink[256];
  while (n > 0) {
    const size_t part = n < sizeof sink ? n : sizeof sink;
    if (const uint32_t rc = plat::stream_read(fd, sink, part)) return rc;
    n -= part;
  }
  return 0;
}

}  // namespace

const char* EngineKeyword(EngineCommand type) {
  const int i = static_cast<int>(type);
  if (i < 0 || i >= static_cast<int>(std::size(kKeywords))) return nullptr;
  return kKeywords[i];
}

uint32_t ParseEngineReply(const char* text, size_t len) {
  // The reply word is six characters; a shorter reply has no code.
  if (text == nullptr || len <= 6) return 0;
  uint32_t code = 0;
  for (size_t i = 6; i < len; ++i) {
    const int d = HexDigit(text[i]);
    if (d < 0) break;
    code = (code << 4) | static_cast<uint32_t>(d);
  }
  return code;
}

uint32_t ReadEngineReply(int fd, uint32_t* code) {
  uint8_t head[kFrameHead];
  if (const uint32_t rc = plat::stream_read(fd, head, kFrameHead)) return rc;
  const size_t m = EngineFrameLength(head);
  if (m > kReplyBufferSize - 1) {
    if (const uint32_t rc = Discard(fd, m)) return rc;
    return kReplyTooLong;
  }
  char reply[kReplyBufferSize];
  if (const uint32_t rc = plat::stream_read(fd, reply, m)) return rc;
  reply[m] = '\0';
  *code = ParseEngineReply(reply, m);
  return 0;
}

uint32_t SetEngineWaitBoundForTesting(uint32_t ms) { return g_wait_bound.exchange(ms); }
uint32_t EngineWaitBound() { return g_wait_bound.load(); }

EngineLink::~EngineLink() { Close(); }

uint32_t EngineLink::Open(const std::string& enginePath) {
  if (pid_ > 0 || input_ >= 0 || output_ >= 0) return 87;
  last_code_ = 0;
  transfer_failed_ = false;
  plat::PipedChild child;
  const uint32_t rc = plat::start_piped_process(enginePath, {"-IPC"}, &child);
  if (rc != 0) {
    last_code_ = rc;
    plat::SetLastError(rc);
    return rc;
  }
  pid_ = child.pid;
  input_ = child.input;
  output_ = child.output;
  return 0;
}

uint32_t EngineLink::Send(EngineCommand type, const char* argument) {
  const char* keyword = EngineKeyword(type);
  if (keyword == nullptr) return 87;
  if (!IsOpen()) return Fail(plat::kErrorInvalidHandle, false);
  if (argument == nullptr) argument = "";
  const size_t klen = std::strlen(keyword);
  const size_t alen = std::strlen(argument);
  // A cut argument would name another file: refuse it before writing.
  if (klen + alen + 1 > kCommandBufferSize) {
    last_code_ = kCommandTooLong;
    plat::SetLastError(kCommandTooLong);
    return last_code_;
  }
  char command[kCommandBufferSize];
  std::memcpy(command, keyword, klen);
  std::memcpy(command + klen, argument, alen);
  command[klen + alen] = '\0';
  if (const uint32_t rc = Exchange(command, klen + alen + 1)) return Fail(rc, true);
  return last_code_;
}

uint32_t EngineLink::Exchange(const char* command, size_t n) {
  // `command` holds its terminator as its last byte.
  const std::string frame = EncodeEngineFrame(std::string_view(command, n - 1));
  if (const uint32_t rc = plat::stream_write(input_, frame.data(), frame.size())) return rc;

  uint32_t code = 0;
  if (const uint32_t rc = ReadEngineReply(output_, &code)) return rc;
  last_code_ = code;
  return 0;
}

uint32_t EngineLink::SendFormats(const char* const* paths) {
  if (paths == nullptr) return last_code_;
  for (const char* const* p = paths; *p != nullptr; ++p) {
    Send(EngineCommand::SetFormat, *p);
    if (transfer_failed_) break;
  }
  return last_code_;
}

uint32_t EngineLink::SendFormats(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) {
    Send(EngineCommand::SetFormat, p.c_str());
    if (transfer_failed_) break;
  }
  return last_code_;
}

uint32_t EngineLink::SendLayoutDict(const char* path) { return Send(EngineCommand::SetLayoutDict, path); }

uint32_t EngineLink::SendImage(const char* path) {
  Send(EngineCommand::SetScanner, "");
  if (transfer_failed_) return last_code_;
  return Send(EngineCommand::SetImage, path);
}

uint32_t EngineLink::StartRecognition(const char* resultPath) {
  // Mark fields are written as mark elements of the result text.
  const uint32_t product_code = 2;
  (void)plat::reg_create_key(HKEY_LOCAL_MACHINE, "SoftWare\\Korvant\\Quorrel");
  (void)plat::reg_set_value(HKEY_LOCAL_MACHINE, "SoftWare\\Korvant\\Quorrel", "ProductCode", REG_DWORD,
                            &product_code, sizeof product_code);
  return Send(EngineCommand::StartRecognition, resultPath);
}

uint32_t EngineLink::Kill(uint32_t exitCode) {
  if (pid_ <= 0) return 0;
  plat::kill_process(pid_);
  uint32_t ignored = 0;
  WaitForEnd(&ignored);
  // A process that survives SIGKILL past the bound is left to init's care;
  // the link no longer holds it.
  pid_ = -1;
  last_code_ = exitCode;
  return 0;
}

void EngineLink::Close() {
  if (pid_ <= 0) {
    CloseEnds();
    return;
  }
  if (IsOpen()) {
    const char* quit = kKeywords[static_cast<int>(EngineCommand::Quit)];
    const uint32_t rc = Exchange(quit, std::strlen(quit) + 1);
    CloseEnds();
    if (rc != 0) {
      Kill(kEngineKilledCode);
      return;
    }
  } else {
    CloseEnds();
  }
  uint32_t exit_code = 0;
  if (!WaitForEnd(&exit_code)) Kill(kEngineKilledCode);
  pid_ = -1;
}

uint32_t EngineLink::Fail(uint32_t code, bool wait_for_end) {
  transfer_failed_ = true;
  last_code_ = code;
  CloseEnds();
  if (pid_ > 0) {
    uint32_t exit_code = 0;
    if (wait_for_end && WaitForEnd(&exit_code)) {
      // The engine has ended: its exit code is what the broken pipe means.
      if (code == plat::kErrorBrokenPipe) last_code_ = exit_code;
      pid_ = -1;
    } else {
      const uint32_t keep = last_code_;
      Kill(kEngineKilledCode);
      if (code != plat::kErrorBrokenPipe) last_code_ = keep;
    }
  }
  plat::SetLastError(last_code_);
  return last_code_;
}

void EngineLink::CloseEnds() {
  plat::stream_close(&input_);
  plat::stream_close(&output_);
}

bool EngineLink::WaitForEnd(uint32_t* exit_code) {
  if (pid_ <= 0) return false;
  const uint32_t rc = plat::wait_process(pid_, EngineWaitBound(), exit_code);
  if (rc == 0) return true;
  if (rc != kWaitTimeout) {
    // Not our child any more (reaped elsewhere): nothing is left to wait for.
    pid_ = -1;
  }
  return false;
}

}  // namespace readpanel
