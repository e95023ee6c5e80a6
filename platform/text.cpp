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

enum Kind { kSjisToUtf8, kUtf8ToSjis, kUtf16ToSjis, kSjisToUtf16, kKinds };

const char* const kTo[kKinds] = {"UTF-8", "CP932", "CP932", "UTF-16LE"};
const char* const kFrom[kKinds] = {"CP932", "UTF-8", "UTF-16LE", "CP932"};

// The converters of one thread. A thread's C++ per-thread objects are
// destroyed before its thread-exit hooks run, and those hooks (writing a log
// file at a thread's end) still convert text; so the set is reached through a
// plain pointer, and once the set is gone each conversion opens a converter
// of its own.
struct ConverterSet {
  Converter* c[kKinds] = {};
  ~ConverterSet() {
    for (Converter* p : c) delete p;
  }
};
thread_local ConverterSet* t_set = nullptr;
thread_local bool t_set_gone = false;
struct SetOwner {
  ~SetOwner() {
    delete t_set;
    t_set = nullptr;
    t_set_gone = true;
  }
};
thread_local SetOwner t_owner;

// Runs `fn` with the thread's converter of `kind`.
template <typename Fn>
bool with_converter(Kind kind, Fn fn) {
  if (t_set_gone) {
    Converter temporary(kTo[kind], kFrom[kind]);
    return fn(temporary);
  }
  if (t_set == nullptr) {
    (void)&t_owner;  // its destructor frees the set at the thread's end
    t_set = new ConverterSet;
  }
  if (t_set->c[kind] == nullptr) t_set->c[kind] = new Converter(kTo[kind], kFrom[kind]);
  return fn(*t_set->c[kind]);
}

bool fail(std::string&, char*&, size_t&) { return false; }

}  // namespace

std::string sjis_to_utf8(std::string_view sjis) {
  std::string out;
  with_converter(kSjisToUtf8, [&](Converter& c) {
    return c.run(sjis.data(), sjis.size(), out, [](std::string& o, char*& src, size_t& left) {
      // Show a byte that is not Shift-JIS as U+FFFD and go on with the next.
      o += "\xEF\xBF\xBD";
      // A lead byte takes its follower along only when that can be the
      // second byte of a character (an unassigned code); a line break or
      // digit after a stray lead byte is shown, not swallowed.
      const uint8_t c = static_cast<uint8_t>(src[0]);
      const uint8_t t = left >= 2 ? static_cast<uint8_t>(src[1]) : 0;
      const bool trail = (t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC);
      const size_t skip = (sjis_lead(c) && left >= 2 && trail) ? 2 : 1;
      src += skip;
      left -= skip;
      return true;
    });
  });
  return out;
}

bool utf8_to_sjis(std::string_view utf8, std::string& out) {
  return with_converter(kUtf8ToSjis, [&](Converter& c) { return c.run(utf8.data(), utf8.size(), out, fail); });
}

bool utf16_to_sjis(const uint16_t* wide, std::string& out) {
  out.clear();
  if (wide == nullptr) return true;
  size_t n = 0;
  while (wide[n] != 0) ++n;
  return with_converter(kUtf16ToSjis, [&](Converter& c) {
    return c.run(reinterpret_cast<const char*>(wide), n * 2, out, fail);
  });
}

bool sjis_to_utf16(std::string_view sjis, std::u16string& out) {
  std::string bytes;
  if (!with_converter(kSjisToUtf16, [&](Converter& c) { return c.run(sjis.data(), sjis.size(), bytes, fail); }))
    return false;
  out.assign(bytes.size() / 2, u'\0');
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return true;
}

}  // namespace plat
