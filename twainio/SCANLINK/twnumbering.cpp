// Numbering: the numbering string (a prefix and a five-digit counter) that
// TIFF pages carry and that sheets advance, its exports, and the endorser
// block that prints it.
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/bytes.h"
#include "platform/text.h"
#include "twainio/SCANLINK/twint.h"
#include "twainio/SCANLINK/twmodel.h"

namespace scanlink {

namespace {
constexpr size_t kFieldBytes = 21;  // 20 characters and a zero
constexpr size_t kDigits = 5;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The field's text as bytes, at most 20.
size_t text_length(const char* data) { return strnlen(data, kFieldBytes - 1); }
}  // namespace

void ensure_counter(char* data) {
  size_t n = text_length(data);
  data[n] = 0;
  if (n < kDigits) {
    // At most 4 bytes: the counter fits the field.
    std::memcpy(data + n, "00001", kDigits + 1);
    return;
  }
  bool digits = true;
  for (size_t i = n - kDigits; i < n; ++i) digits = digits && is_digit(data[i]);
  if (!digits) {
    size_t from = n - kDigits;
    // A double-byte character is never cut in two.
    if (n > kDigits && plat::sjis_lead(static_cast<unsigned char>(data[from - 1]))) --from;
    std::memcpy(data + from, "00001", kDigits + 1);
    n = from + kDigits;
  }
  long value = 0;
  for (size_t i = n - kDigits; i < n; ++i) value = value * 10 + (data[i] - '0');
  if (value >= 65536) std::memcpy(data + n - kDigits, "00000", kDigits);
}

void advance_counter(char* data) {
  ensure_counter(data);
  const size_t n = text_length(data);
  for (size_t i = n; i-- > n - kDigits;) {
    if (data[i] != '9') {
      ++data[i];
      break;
    }
    data[i] = '0';
  }
  ensure_counter(data);
}

}  // namespace scanlink

using namespace scanlink;

SCANLINK_API int TW_SetNumberingMode(int32_t mode) {
  if (mode < 0 || mode > 2) {
    set_status(TWST_BADARG);
    return 0;
  }
  if (mode == 2 && spec().EndorserSupported == 0) mode = 1;
  property().NumberingMode = static_cast<int16_t>(mode);
  set_status(0);
  return 1;
}

SCANLINK_API int16_t TW_GetNowNumberingMode(int16_t* out) { return get_now(property().NumberingMode, out); }

SCANLINK_API int TW_SetNumberingData(const char* text) {
  TwainProperty& p = property();
  if (!text || !*text) {
    p.NumberingMode = 0;
    std::memset(p.NumberingData, 0, sizeof p.NumberingData);
  } else {
    std::memset(p.NumberingData, 0, sizeof p.NumberingData);
    std::strncpy(p.NumberingData, text, sizeof p.NumberingData - 1);
    ensure_counter(p.NumberingData);
  }
  set_status(0);
  return 1;
}

SCANLINK_API int TW_GetNowNumberingData(char* buffer, uint16_t length) {
  if (!buffer || length < 1) {
    set_status(TWST_BADARG);
    return 0;
  }
  std::strncpy(buffer, property().NumberingData, length);
  buffer[length - 1] = 0;
  set_status(0);
  return 1;
}

SCANLINK_API int TW_SetNumberingPosition(double mm) {
  if (spec().EndorserSupported == 0) return not_supported();
  if (!(mm >= 0 && mm < 420)) {
    set_status(TWST_BADARG);
    return 0;
  }
  property().NumberingPosition = mm;
  set_status(0);
  return 1;
}

SCANLINK_API double TW_GetNowNumberingPosition(double* mm) {
  if (mm) *mm = property().NumberingPosition;
  set_status(0);
  return property().NumberingPosition;
}

// ---------------------------------------------------------------------------
// The endorser.
//
// Records (64 bytes each, handed to applications by pointer so that they
// can change them; their layout is that interface):
//   +2  u16      copied to the block's +2
//   +6..+9       copied to the block's +6..+9
//   +10 u32      copied to the block's +10
//   +18..+21     copied to the block's +18..+21
//   +22 u8       non-zero: the block carries the text's length
//   +23 text     the format applied to the prefix (at most 41 bytes here)
// Block (64 bytes, DG_CONTROL / 0x8003 / MSG_SET):
//   +0  u16 printing on   +2 u16   +4 u16 counter start   +6..+9   +10 u32
//   +14 TW_FIX32 print position (inches)   +18..+21   +22 u8 text length
//   +23 text, zero-terminated
namespace scanlink {

namespace {

constexpr uint16_t kEndorserTriplet = 0x8003;
constexpr size_t kRecordWord = 2, kRecordBytes4 = 6, kRecordLong = 10, kRecordBytes18 = 18, kRecordHasLength = 22,
                 kText = 23;
constexpr size_t kTextRoom = kEndorserBytes - kText;  // 41 bytes: at most 40 and a zero
constexpr size_t kBlockOn = 0, kBlockCounter = 4, kBlockPosition = 14, kBlockLength = 22;

std::array<uint8_t, kEndorserBytes> make_record(uint16_t word, std::array<uint8_t, 4> b6, std::array<uint8_t, 4> b18,
                                                uint8_t has_length, const char* format) {
  std::array<uint8_t, kEndorserBytes> r{};
  plat::put_le16(r.data() + kRecordWord, word);
  std::memcpy(r.data() + kRecordBytes4, b6.data(), 4);
  std::memcpy(r.data() + kRecordBytes18, b18.data(), 4);
  r[kRecordHasLength] = has_length;
  std::memcpy(r.data() + kText, format, std::strlen(format));
  return r;
}

// Letters, digits, the space and some punctuation pass; every other byte
// becomes '+'.
std::string clean_prefix(std::string prefix, int scanner_type) {
  for (char& ch : prefix) {
    const auto c = static_cast<unsigned char>(ch);
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (scanner_type == 3) {
      const bool punct = (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
                         (c >= 0x7B && c <= 0x7D);
      if (!(alnum || c == ' ' || punct)) ch = '+';
    } else {
      if (c >= 'a' && c <= 'z') ch = static_cast<char>(c - 32);
      if (!(alnum || c == ' ' || c == '+' || c == '-')) ch = '+';
    }
  }
  return prefix;
}

// The record's format applied by substitution, within the block's text
// bytes: the first "%s" takes the prefix, "%%" gives "%", everything else
// (other "%" sequences too) is copied; the result is cut to 40 bytes.
std::string apply_format(const uint8_t* record, const std::string& prefix) {
  const char* format = reinterpret_cast<const char*>(record + kText);
  const size_t n = strnlen(format, kTextRoom);
  std::string out;
  bool used = false;
  for (size_t i = 0; i < n; ++i) {
    if (format[i] == '%' && i + 1 < n && format[i + 1] == 's' && !used) {
      out += prefix;
      used = true;
      ++i;
    } else if (format[i] == '%' && i + 1 < n && format[i + 1] == '%') {
      out += '%';
      ++i;
    } else {
      out += format[i];
    }
  }
  if (out.size() > kTextRoom - 1) out.resize(kTextRoom - 1);
  return out;
}

}  // namespace

uint8_t* vesk_endorser_record() {
  static std::array<uint8_t, kEndorserBytes> r = make_record(1, {1, 0, 0, 1}, {0, 0, 0, 1}, 0, "%s%%05d");
  return r.data();
}

uint8_t* fenn_endorser_record() {
  static std::array<uint8_t, kEndorserBytes> r = make_record(0, {0, 0, 0, 1}, {0, 0, 0, 0}, 1, "%s%%05ud");
  return r.data();
}

void make_endorser_block(const char* text, bool on, const uint8_t* record, uint8_t* block) {
  std::memset(block, 0, kEndorserBytes);
  std::memcpy(block + kRecordWord, record + kRecordWord, 2);
  std::memcpy(block + kRecordBytes4, record + kRecordBytes4, 4);
  std::memcpy(block + kRecordLong, record + kRecordLong, 4);
  std::memcpy(block + kRecordBytes18, record + kRecordBytes18, 4);
  if (!on || !text || !*text) return;
  const std::string copy(text, strnlen(text, kEndorserBytes - 1));
  // A text shorter than a counter is all prefix, counted from 0.
  std::string prefix = copy;
  uint16_t start = 0;
  if (copy.size() >= kDigits) {
    prefix = copy.substr(0, copy.size() - kDigits);
    start = static_cast<uint16_t>(std::strtoul(copy.substr(copy.size() - kDigits).c_str(), nullptr, 10));
  }
  const std::string printed = apply_format(record, clean_prefix(prefix, spec().ScannerType));
  plat::put_le16(block + kBlockOn, 1);
  plat::put_le16(block + kBlockCounter, start);
  const TW_FIX32 position = double_to_fix(property().NumberingPosition * 0.03937007874015748);
  plat::put_le16(block + kBlockPosition, static_cast<uint16_t>(position.Whole));
  plat::put_le16(block + kBlockPosition + 2, position.Frac);
  if (record[kRecordHasLength]) block[kBlockLength] = static_cast<uint8_t>(printed.size());
  std::memcpy(block + kText, printed.data(), printed.size());
}

void send_endorser(const char* text, bool on, const uint8_t* record) {
  uint8_t block[kEndorserBytes];
  make_endorser_block(text, on, record, block);
  send_to_source(DG_CONTROL, kEndorserTriplet, MSG_SET, block);
}

}  // namespace scanlink
