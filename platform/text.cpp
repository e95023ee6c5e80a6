// CP932 conversion through glibc iconv.
#include "text.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace plat {
namespace {

// One converter per direction per thread; iconv_open is costly and a
// converter keeps state, so it is never shared between threads.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts all of `in`; on an unconvertible sequence calls `bad` with the
  // output so far and skips `skip` input bytes, or fails when `bad` is null.
  template <typename OnBad>
  bool run(const char* in, size_t in_len, std::string& out, OnBad on_bad) {
    out.clear();
    if (!ok()) return false;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buf[1024];
    char* src = const_cast<char*>(in);
    size_t left = in_len;
    while (left > 0) {
      char* dst = buf;
      size_t room = sizeof buf;
      const size_t r = iconv(cd_, &src, &left, &dst, &room);
      out.append(buf, static_cast<size_t>(dst - buf));
      if (r == static_cast<size_t>(-1)) {
        if (errno == E2BIG) continue;
        if (!on_bad(out, src, left)) return false;
      }
    }
    char* dst = buf;
    size_t room = sizeof buf;
    iconv(cd_, nullptr, nullptr, &dst, &room);
    out.append(buf, static_cast<size_t>(dst - buf));
    return true;
  }

 private:
  iconv_t cd_;
};

Converter& sjis_to_utf8_conv() {
  thread_local Converter c("UTF-8", "CP932");
  return c;
}
Converter& utf8_to_sjis_conv() {
  thread_local Converter c("CP932", "UTF-8");
  return c;
}
Converter& utf16_to_sjis_conv() {
  thread_local Converter c("CP932", "UTF-16LE");
  return c;
}
Converter& sjis_to_utf16_conv() {
  thread_local Converter c("UTF-16LE", "CP932");
  return c;
}

bool fail(std::string&, char*&, size_t&) { return false; }

}  // namespace

std::string sjis_to_utf8(std::string_view sjis) {
  std::string out;
  sjis_to_utf8_conv().run(sjis.data(), sjis.size(), out, [](std::string& o, char*& src, size_t& left) {
    // Show a byte that is not Shift-JIS as U+FFFD and go on with the next.
    o += "\xEF\xBF\xBD";
    const uint8_t c = static_cast<uint8_t>(*src);
    const size_t skip = (sjis_lead(c) && left >= 2) ? 2 : 1;
    src += skip;
    left -= skip;
    return true;
  });
  return out;
}

bool utf8_to_sjis(std::string_view utf8, std::string& out) {
  return utf8_to_sjis_conv().run(utf8.data(), utf8.size(), out, fail);
}

bool utf16_to_sjis(const uint16_t* wide, std::string& out) {
  out.clear();
  if (wide == nullptr) return true;
  size_t n = 0;
  while (wide[n] != 0) ++n;
  return utf16_to_sjis_conv().run(reinterpret_cast<const char*>(wide), n * 2, out, fail);
}

bool sjis_to_utf16(std::string_view sjis, std::u16string& out) {
  std::string bytes;
  if (!sjis_to_utf16_conv().run(sjis.data(), sjis.size(), bytes, fail)) return false;
  out.assign(bytes.size() / 2, u'\0');
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return true;
}

}  // namespace plat
