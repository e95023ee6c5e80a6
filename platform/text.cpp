// CP932 conversion through glibc iconv.
#include "platform/text.h"

#include <iconv.h>
#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <iterator>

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

// The converters of one thread, freed when the thread ends through a
// thread-exit key. Not a C++ per-thread object: those are destroyed before
// the thread-exit hooks run, and the hooks (writing a log file at a thread's
// end) still convert text, while the first conversion of a thread may come
// from such a hook, too late to register a per-thread destructor. A key's
// hooks run again while a key holds a value, so a set made there is freed
// too; once it is gone each conversion opens a converter of its own.
struct ConverterSet {
  Converter* c[kKinds] = {};
  ~ConverterSet() {
    for (Converter* p : c) delete p;
  }
};
thread_local ConverterSet* t_set = nullptr;
thread_local bool t_set_gone = false;

void free_set(void* p) {
  t_set = nullptr;
  t_set_gone = true;
  delete static_cast<ConverterSet*>(p);
}

pthread_key_t set_key() {
  static const pthread_key_t key = [] {
    pthread_key_t k{};
    (void)pthread_key_create(&k, free_set);
    return k;
  }();
  return key;
}

// Runs `fn` with the thread's converter of `kind`.
template <typename Fn>
bool with_converter(Kind kind, Fn fn) {
  if (t_set_gone) {
    Converter temporary(kTo[kind], kFrom[kind]);
    return fn(temporary);
  }
  if (t_set == nullptr) {
    t_set = new ConverterSet;
    (void)pthread_setspecific(set_key(), t_set);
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
      const size_t skip = (sjis_lead(c) && left >= 2 && sjis_trail(t)) ? 2 : 1;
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

bool charset_to_sjis(std::string_view in, const char* charset, std::string& out) {
  out.clear();
  if (charset == nullptr) return false;
  // A set named once per file: no per-thread converter is kept for it.
  Converter c("CP932", charset);
  return c.run(in.data(), in.size(), out, fail);
}

}  // namespace plat

namespace plat {
namespace {
// Full-width forms of 0x20..0x7E and of the half-width katakana 0xA1..0xDF.
constexpr uint16_t kAsciiWide[95] = {
    0x8140, 0x8149, 0x8168, 0x8194, 0x8190, 0x8193, 0x8195, 0x8166, 0x8169, 0x816A, 0x8196, 0x817B,
    0x8143, 0x817C, 0x8144, 0x815E, 0x824F, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256,
    0x8257, 0x8258, 0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148, 0x8197, 0x8260, 0x8261, 0x8262,
    0x8263, 0x8264, 0x8265, 0x8266, 0x8267, 0x8268, 0x8269, 0x826A, 0x826B, 0x826C, 0x826D, 0x826E,
    0x826F, 0x8270, 0x8271, 0x8272, 0x8273, 0x8274, 0x8275, 0x8276, 0x8277, 0x8278, 0x8279, 0x816D,
    0x818F, 0x816E, 0x814F, 0x8151, 0x814D, 0x8281, 0x8282, 0x8283, 0x8284, 0x8285, 0x8286, 0x8287,
    0x8288, 0x8289, 0x828A, 0x828B, 0x828C, 0x828D, 0x828E, 0x828F, 0x8290, 0x8291, 0x8292, 0x8293,
    0x8294, 0x8295, 0x8296, 0x8297, 0x8298, 0x8299, 0x829A, 0x816F, 0x8162, 0x8170, 0x8150};
constexpr uint16_t kKanaWide[63] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8383,
    0x8385, 0x8387, 0x8362, 0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A, 0x834C, 0x834E,
    0x8350, 0x8352, 0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E, 0x8360, 0x8363, 0x8365, 0x8367,
    0x8369, 0x836A, 0x836B, 0x836C, 0x836D, 0x836E, 0x8371, 0x8374, 0x8377, 0x837A, 0x837D, 0x837E,
    0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389, 0x838A, 0x838B, 0x838C, 0x838D, 0x838F,
    0x8393, 0x814A, 0x814B};
}  // namespace

unsigned mbbtombc(unsigned c) {
  if (c >= 0x20 && c <= 0x7E) return kAsciiWide[c - 0x20];
  if (c >= 0xA1 && c <= 0xDF) return kKanaWide[c - 0xA1];
  return c;
}

unsigned mbctombb(unsigned c) {
  // Every full-width image lies in 0x8140..0x8396; the tables are small
  // enough that a scan is cheaper than keeping an inverse.
  if (c < 0x8140 || c > 0x8396) return c;
  for (unsigned i = 0; i < std::size(kAsciiWide); ++i)
    if (kAsciiWide[i] == c) return 0x20 + i;
  for (unsigned i = 0; i < std::size(kKanaWide); ++i)
    if (kKanaWide[i] == c) return 0xA1 + i;
  return c;
}

}  // namespace plat
