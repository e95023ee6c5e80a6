// Numbering: the numbering string (a prefix and a five-digit counter) that
// TIFF pages carry and that sheets advance, and its exports.
#include <cstring>

#include "twainio/SCANLINK/twint.h"

namespace scanlink {

namespace {
constexpr size_t kFieldBytes = 21;  // 20 characters and a zero
constexpr size_t kDigits = 5;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_lead_byte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF); }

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
    if (n > kDigits && is_lead_byte(static_cast<unsigned char>(data[from - 1]))) --from;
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
