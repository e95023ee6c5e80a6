// The control's engine over the engine link (StartEngineLink in
// charrecog_model.h): each command answers whether its transfer went
// through, and the link's last code.
#include <memory>
#include <string>
#include <vector>

#include "OCX/CharRecog/charrecog_model.h"
#include "OCX/CharRecog/link/enginelink.h"

namespace readpanel {
namespace {

// Each override forwards one command to the owned link and hands the link's answer to
// went_through.
class LinkSession : public EngineSession {
 public:
  uint32_t Open(const std::string& program) { return link_.Open(program); }
  bool SendFormats(const std::vector<std::string>& paths, uint32_t& code) override {
    return went_through(link_.SendFormats(paths), code);
  }
  bool SendLayoutDict(const std::string& path, uint32_t& code) override {
    return went_through(link_.SendLayoutDict(path.c_str()), code);
  }
  bool SendImage(const std::string& path, uint32_t& code) override {
    return went_through(link_.SendImage(path.c_str()), code);
  }
  bool StartRecognition(const std::string& result_path, uint32_t& code) override {
    return went_through(link_.StartRecognition(result_path.c_str()), code);
  }
  void Close() override { link_.Close(); }

 private:
  // `code` always receives the link's last code, even when the transfer failed. The answer stays
  // false after any failed transfer, because the link has then closed itself and only Open clears
  // the flag.
  bool went_through(uint32_t last, uint32_t& code) const {
    code = last;
    return !link_.TransferFailed();
  }
  EngineLink link_;
};

}  // namespace

// `out` is set only when the engine started. On a failed start the session is destroyed, `out`
// keeps its old value and the start error is returned.
uint32_t StartEngineLink(const std::string& program, std::unique_ptr<EngineSession>& out) {
  auto session = std::make_unique<LinkSession>();
  if (const uint32_t error = session->Open(program); error != 0) return error;
  out = std::move(session);
  return 0;
}

}  // namespace readpanel
