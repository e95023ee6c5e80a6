// The per-thread last-call record and the QString conversions (ctlerror.h).
#include "RCGCOMM/ctlerror.h"

#include <string>

#include "platform/text.h"

namespace ctl {
namespace {
// One record per thread, so a call on one thread does not overwrite another thread's last call.
thread_local LastCall t_last;
}  // namespace

int ctl_result(int hresult, const char* source) {
  t_last.hresult = hresult;
  t_last.description.clear();
  t_last.source.clear();
  int count = 0;
  const ErrorText* table = ctl_standard_errors(&count);
  for (int i = 0; i < count; ++i) {
    // Description and source are filled only for an hresult in the standard table; any other
    // hresult leaves both empty.
    if (table[i].hresult == hresult) {
      t_last.description = table[i].description;
      t_last.source = source != nullptr ? source : "";
      break;
    }
  }
  return hresult;
}

int ctl_result_text(int hresult, std::string_view description, const char* source) {
  t_last.hresult = hresult;
  t_last.description.assign(description);
  // Unlike ctl_result, this sets the text whether or not the hresult is in the table.
  t_last.source = source != nullptr ? source : "";
  return hresult;
}

const LastCall& ctl_last_call() { return t_last; }

QString ctl_qstring(std::string_view sjis) {
  std::u16string wide;
  // The fallback text is the display conversion of the raw bytes.
  if (!plat::sjis_to_utf16(sjis, wide)) {
    // Bytes that are no Shift-JIS: shown as the display conversion shows them.
    return QString::fromStdString(plat::sjis_to_utf8(sjis));
  }
  return QString::fromStdU16String(wide);
}

bool ctl_sjis(const QString& text, std::string& out) {
  // A null or empty text always converts, to "".
  if (text.isEmpty()) {
    out.clear();
    return true;
  }
  const std::u16string wide = text.toStdU16String();
  std::string converted;
  if (!plat::utf16_to_sjis(reinterpret_cast<const uint16_t*>(wide.c_str()), converted)) return false;
  // `out` is replaced only on success; a failure leaves it as it was.
  out = std::move(converted);
  return true;
}

}  // namespace ctl
