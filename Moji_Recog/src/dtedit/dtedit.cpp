// Field data editor: edit items over a field's compact result, check
// digits and decimal registers.
#include "Moji_Recog/src/dtedit/dtedit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Moji_Recog/src/common/param_row.h"
#include "Moji_Recog/src/glyphcore_helpers.h"

namespace glyphcore {
namespace {

// Log id under which the editor's entry, exit and failures are recorded through ocr_log and
// ocr_erset.
constexpr int kLogData = 0x8931;
constexpr uint8_t kSpace = 0x40;
constexpr uint8_t kZero = 0xF0;
// Longest item text accepted, in characters; a longer item stops the call with kDtTooLong.
constexpr uint32_t kTextLimit = 136;
// Largest magnitude a 15-digit register holds. Any value within it times 10 plus 9 still fits in
// int64_t.
constexpr int64_t kRegisterLimit = 999999999999999;  // 15 digits

// Records the status code under kLogData, with its low 16 bits as the detail value, and answers
// what ocr_erset answers.
uint32_t fail(uint32_t code) { return ocr_erset(kLogData, code, static_cast<int32_t>(code & 0xFFFF), 0, nullptr); }

bool is_digit(uint8_t c) { return c >= 0xF0 && c <= 0xF9; }

// ---------------------------------------------------------------------------
// Registers
// ---------------------------------------------------------------------------
struct Value {
  bool set = false;
  int64_t v = 0;
};

// Reads the 15 zoned digits from left to right. A blank or a low nibble above 9 counts as 0.
// Example: ...F0 F1 D2 with byte 15 = 1 gives -12. When byte 15 is not 1, the result is unset with
// value 0.
Value load_register(const uint8_t* r) {
  Value out;
  if (r[15] != 1) return out;
  out.set = true;
  int64_t v = 0;
  for (int i = 0; i < 15; ++i) {
    const uint8_t b = r[i];
    const int d = b == kSpace ? 0 : (b & 0x0F) <= 9 ? (b & 0x0F) : 0;
    v = v * 10 + d;
  }
  out.v = (r[14] & 0xF0) == 0xD0 ? -v : v;
  return out;
}

// Writes the digits from the right, each as 0xF0 | digit. A value beyond 15 digits answers false
// and leaves the register untouched. Example: -12 gives ...F0 F1 D2 and marks byte 15 as set.
bool store_register(uint8_t* r, int64_t v) {
  if (v > kRegisterLimit || v < -kRegisterLimit) return false;
  const bool negative = v < 0;
  // Negating is in range because the limit test above bounds v.
  uint64_t m = static_cast<uint64_t>(negative ? -v : v);
  for (int i = 14; i >= 0; --i) {
    r[i] = static_cast<uint8_t>(kZero | (m % 10));
    m /= 10;
  }
  if (negative) r[14] = static_cast<uint8_t>(0xD0 | (r[14] & 0x0F));
  r[15] = 1;
  return true;
}

// ---------------------------------------------------------------------------
// Check digits
// ---------------------------------------------------------------------------
uint32_t check_digit(const uint8_t* digits, uint32_t length, const uint8_t* p, bool* passed) {
  *passed = false;
  const int method = p[0] & 0xF0;
  const int flags = p[0] & 0x0F;
  const bool a = (flags & 1) != 0;
  const bool cross = (flags & 2) != 0;
  const bool check_first = (flags & 4) != 0;
  const bool from_first = (flags & 8) != 0;
  const int w = p[1] >> 4;
  // The weight count is checked before the method, so a bad count wins over a bad method.
  if (w < 1 || w > 9) return kDtBadWeights;
  // Methods 0x50 and 0x60 accept only one combination of the remainder and cross flags, and
  // neither may start its weights at the first digit.
  if (method == 0x50) {
    if (!a) return 0xA007E454;
    if (cross) return 0xA007E452;
    if (from_first) return 0xA007E450;
  } else if (method == 0x60) {
    if (!cross) return 0xA007E458;
    if (a) return 0xA007E45A;
    if (from_first) return 0xA007E456;
  } else if (method != 0x10 && method != 0x20 && method != 0x30 && method != 0x40 &&
             method != 0x80 && method != 0x90) {
    return kDtBadMethod;
  }
  // The nine weight nibbles after the count; the weights are the last w.
  int nibbles[9];
  nibbles[0] = p[1] & 0x0F;
  for (int i = 0; i < 4; ++i) {
    nibbles[1 + 2 * i] = p[2 + i] >> 4;
    nibbles[2 + 2 * i] = p[2 + i] & 0x0F;
  }
  // Takes the last w nibbles. With w = 3 the weights are the low nibble of p[4] and then both
  // nibbles of p[5].
  const int* weights = nibbles + 9 - w;
  // An empty or non-numeric string answers 0 with *passed still false, so the item fails without
  // stopping the call.
  if (length < 1) return 0;
  for (uint32_t i = 0; i < length; ++i)
    if (!is_digit(digits[i])) return 0;  // not a number: the item fails
  const uint32_t data_n = length - 1;
  const uint8_t* data = check_first ? digits + 1 : digits;
  // The check digit is excluded from the weighted sum and compared against the computed one at the
  // end.
  const int given = (check_first ? digits[0] : digits[length - 1]) & 0x0F;
  int64_t s = 0;
  for (uint32_t i = 0; i < data_n; ++i) {
    // Without from_first the last data digit takes the last weight and the weights repeat
    // leftward. Example: weights {2,1} over three data digits weight them 1, 2, 1.
    const int weight = from_first ? weights[i % w] : weights[w - 1 - ((data_n - 1 - i) % w)];
    int prod = (data[i] & 0x0F) * weight;
    // Cross sums a two-digit product, so 7 x 2 = 14 adds 5.
    if (cross && prod > 9) prod = prod / 10 + prod % 10;
    s += prod;
  }
  int check = 0;
  switch (method) {
    case 0x10: {
      const int r = static_cast<int>(s % 11);
      // Example: s = 25 gives r = 3 and check 8. A remainder of 1 gives 10, which becomes 0 below.
      check = (r == 0 || a) ? r : 11 - r;
      break;
    }
    case 0x20: {
      const int r = static_cast<int>(s % 10);
      check = a ? r : 10 - r;
      break;
    }
    case 0x30: {
      const int r = static_cast<int>(s % 9);
      check = a ? r : 9 - r;
      break;
    }
    case 0x40: {
      const int r = static_cast<int>(s % 7);
      check = a ? r : 7 - r;
      break;
    }
    case 0x50:
      check = static_cast<int>(s % 10);
      break;
    case 0x60:
      check = 10 - static_cast<int>(s % 10);
      break;
    case 0x80: {
      const int r = static_cast<int>(s % 11);
      // A remainder of 1 has no valid check digit under this method, so the string fails.
      if (r == 1) return 0;
      check = a ? r : 11 - r;
      break;
    }
    case 0x90: {
      const int r = static_cast<int>(s % 11);
      // A remainder of 0 yields check digit 1 instead of 0.
      check = r == 0 ? 1 : a ? r : 11 - r;
      break;
    }
    default:
      return kDtBadMethod;
  }
  // Results of 10 or 11 become 0, for example method 0x20 with remainder 0 and no remainder flag.
  if (check >= 10) check = 0;
  *passed = check == given;
  return 0;
}

// ---------------------------------------------------------------------------
// The editor
// ---------------------------------------------------------------------------
class DataEditor {
 public:
  // Holds references to the caller's format, result and header; `out` receives at most `room`
  // bytes.
  DataEditor(const FLDFMT& f, const FLDRSLT_COMPACT& r, RCGHDR& h, const uint8_t* table, uint8_t* out,
             uint32_t room)
      : f_(f), r_(r), h_(h), table_(table), out_(out), room_(room) {}
  uint32_t run(uint32_t* written);

 private:
  // One field character: its chosen code plus up to 10 candidate codes, with count at least 1
  // after read_chars.
  struct Char {
    uint16_t code;
    uint8_t count;
    uint16_t cands[10];
  };
  uint32_t item(const DTEDIT_ITEM& it, const DTEDIT_ITEM& type_of);
  // The comparison form cannot wrap, because used_ never exceeds room_. On shortage nothing is
  // copied.
  uint32_t put(const void* bytes, uint32_t n) {
    if (n > room_ - used_) return kDtNoRoom;
    if (n == 0) return 0;
    std::memcpy(out_ + used_, bytes, n);
    used_ += n;
    return 0;
  }
  bool read_chars();
  uint32_t blanks(const uint8_t* p, std::vector<uint8_t>& text, bool& failed) const;
  bool calculate(const uint8_t* p, std::vector<uint8_t>& text, uint32_t* error);
  // Register n starts n x 16 bytes into the work area; n comes from a parameter byte, so it lies
  // in 0..255.
  uint8_t* reg(int n) const { return static_cast<uint8_t*>(h_.editor_work) + n * kDteditRegisterSize; }
  // Sets bit 1 of the current item's status byte and bit 0 of the header status.
  void mark_failed() {
    if (status_at_ != SIZE_MAX) out_[status_at_] |= 0x02;
    h_.status |= 0x0001;
  }

  const FLDFMT& f_;
  const FLDRSLT_COMPACT& r_;
  RCGHDR& h_;
  const uint8_t* table_;
  uint8_t* out_;
  uint32_t room_;
  uint32_t used_ = 0;
  // SIZE_MAX until the first status byte is written, so mark_failed then touches only the header.
  size_t status_at_ = SIZE_MAX;  // status byte of the item being written
  // Next character position, used by items that have no parameter record.
  uint32_t cursor_ = 0;
  bool rejected_ = false;
  bool two_byte_ = false;
  std::vector<Char> chars_;
};

bool DataEditor::read_chars() {
  const uint16_t kind = f_.kind & 0xFC;
  // Codes are two bytes for kind bit 4, or for kind 4 whose result carries mark code 0x80.
  two_byte_ = (kind & 0x10) != 0 || (kind == 0x04 && r_.mark_code == 0x80);
  const bool entries = (f_.kind & 0x01) != 0 && kind != 0x04 && kind != 0x08;
  const auto* data = static_cast<const uint8_t*>(r_.data);
  const uint32_t bytes = r_.data_bytes;
  // A candidate entry holds a count at byte 0 and candidates from byte 2; a plain entry is just
  // the code.
  const uint32_t each = entries ? (two_byte_ ? 82u : 26u) : (two_byte_ ? 2u : 1u);
  if (data == nullptr && r_.entries != 0) return false;
  // The product is taken in 64 bits, so a huge entry count cannot wrap past the data size.
  if (static_cast<uint64_t>(r_.entries) * each > bytes) return false;
  chars_.resize(r_.entries);
  for (uint32_t i = 0; i < r_.entries; ++i) {
    const uint8_t* e = data + i * each;
    Char c{};
    if (!entries) {
      c.code = two_byte_ ? le16(e) : e[0];
      c.count = 1;
      c.cands[0] = c.code;
    } else {
      // The count is capped per width here and again at 10 below, matching cands.
      c.count = static_cast<uint8_t>(std::min<int>(e[0], two_byte_ ? 20 : 8));
      for (int j = 0; j < c.count && j < 10; ++j) c.cands[j] = two_byte_ ? le16(e + 2 + 2 * j) : e[2 + j];
      c.count = std::min<uint8_t>(c.count, 10);
      // An entry without candidates takes its code from the code table: byte 0, or offset 2 for
      // two-byte codes.
      c.code = c.count > 0 ? c.cands[0] : (two_byte_ ? le16(table_ + 2) : table_[0]);
      if (c.count == 0) {
        c.count = 1;
        c.cands[0] = c.code;
      }
    }
    chars_[i] = c;
  }
  return true;
}

// Blank handling of a one-byte text under the record's +2 and +3.
uint32_t DataEditor::blanks(const uint8_t* p, std::vector<uint8_t>& text, bool& failed) const {
  const uint8_t mode = p[2], checks = p[3];
  // Keeping blank runs and keeping one blank between groups exclude each other.
  if ((mode & 0x0C) == 0x0C) return kDtBlankModes;
  // Kept so that check bit 3 can detect any change made below.
  const std::vector<uint8_t> before = text;
  const bool all_blank = std::all_of(text.begin(), text.end(), [](uint8_t c) { return c == kSpace; });
  if ((checks & 0x01) && all_blank) failed = true;
  if (checks & 0x04) {
    const auto first = std::find_if(text.begin(), text.end(), [](uint8_t c) { return c != kSpace; });
    const auto last = std::find_if(text.rbegin(), text.rend(), [](uint8_t c) { return c != kSpace; });
    // Fails only on a blank between the first and last non-blank. "A B" fails; " AB " does not.
    if (first != text.end() && std::find(first, last.base(), kSpace) != last.base()) failed = true;
  }
  // Example: "  AB   CD  " becomes "ABCD", "AB CD" with bit 3, or "AB   CD" with bit 2.
  if (mode & 0x01) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < text.size() && text[i] == kSpace) ++i;  // leading blanks go
    for (; i < text.size(); ++i) {
      if (text[i] != kSpace) {
        out.push_back(text[i]);
        continue;
      }
      size_t j = i;
      while (j < text.size() && text[j] == kSpace) ++j;
      if (j == text.size()) break;  // trailing blanks go
      if (mode & 0x08) out.push_back(kSpace);
      if (mode & 0x04) out.insert(out.end(), j - i, kSpace);
      // Steps back one, so the loop's increment lands on the next non-blank.
      i = j - 1;
    }
    text = out;
  }
  // Runs after removal, so only blanks kept between groups become 0xF0.
  if (mode & 0x10) std::replace(text.begin(), text.end(), kSpace, kZero);
  if ((checks & 0x08) && text != before) failed = true;
  return 0;
}

// The calculation of the record's +12 .. +15 on the text's value. Answers
// whether the item passes; *error receives a code that stops the call.
bool DataEditor::calculate(const uint8_t* p, std::vector<uint8_t>& text, uint32_t* error) {
  const int op = p[12] >> 4, cond = p[12] & 0x0F;
  if (op < 1 || op > 7) {
    *error = kDtBadOperation;
    return false;
  }
  if (op == 7 && (cond < 1 || cond > 8)) {
    *error = kDtBadCondition;
    return false;
  }
  // Without a work area the item fails but the call goes on.
  if (h_.editor_work == nullptr) return false;
  int64_t v = 0;
  for (uint8_t c : text) {
    // Blanks read as 0, so "0 12" gives 12; any other non-digit fails the item.
    if (c != kSpace && !is_digit(c)) return false;
    // Tested before multiplying, so v * 10 cannot overflow.
    if (v > kRegisterLimit) return false;
    v = v * 10 + (c == kSpace ? 0 : (c & 0x0F));
  }
  if (v > kRegisterLimit) return false;
  uint8_t* r1 = reg(p[13]);
  uint8_t* r2 = reg(p[14]);
  uint8_t* r3 = reg(p[15]);
  // Both registers are read before the operation. An unset register contributes 0, so adding to an
  // empty r1 starts from 0.
  const Value a = load_register(r1), b = load_register(r2);
  switch (op) {
    case 1:
      return store_register(r1, v);
    case 2:
      return store_register(r1, a.v + v);
    case 3:
      return store_register(r1, a.v - v);
    case 4: {
      // The product may exceed int64_t, so it is formed in 128 bits before the limit test.
      const __int128 m = static_cast<__int128>(a.v) * v;
      if (m > kRegisterLimit || m < -kRegisterLimit) return false;
      return store_register(r1, static_cast<int64_t>(m));
    }
    case 5:
      return store_register(r3, a.v + b.v);
    case 6: {
      if (!a.set || a.v < 0) return false;
      int64_t m = a.v;
      // Digits fill the text from the right, zero-padded. Example: r1 = 12345 into three
      // characters leaves 12 over and the item fails.
      for (size_t i = text.size(); i-- > 0;) {
        text[i] = static_cast<uint8_t>(kZero | (m % 10));
        m /= 10;
      }
      return m == 0;
    }
    default: {
      // A comparison involving an unset register passes.
      if (!a.set || !b.set) return true;
      switch (cond) {
        case 1:
        case 7:
          return a.v == b.v;
        case 6:
        case 8:
          return a.v != b.v;
        case 2:
          return a.v < b.v;
        case 3:
          return a.v <= b.v;
        case 4:
          return a.v > b.v;
        default:
          // Only condition 5 reaches here, since the condition was checked to lie in 1..8.
          return a.v >= b.v;
      }
    }
  }
}

uint32_t DataEditor::item(const DTEDIT_ITEM& it, const DTEDIT_ITEM& type_of) {
  // Type and candidate form come from the item that opens the group; continuation comes from this
  // item itself.
  const uint8_t type = type_of.flags & 0x1C;
  const bool converted = (type_of.flags & 0x02) != 0;
  const bool continues = (it.flags & 0x80) != 0;
  // A test runs only when both the item and the header enable it.
  const uint8_t mask = static_cast<uint8_t>(it.check_mask & h_.check_mask);
  const uint8_t* p = (it.param_offset != 0 && h_.edit_params != nullptr)
                         ? static_cast<const uint8_t*>(h_.edit_params) + it.param_offset
                         : nullptr;
  // 1. Where the text lies, and the item's type.
  const uint32_t pos = p != nullptr ? p[0] : cursor_;
  const uint32_t len = p != nullptr ? p[1] : it.plain_length;
  // Both operands are byte-sized, so the sum cannot wrap.
  if (pos + len > chars_.size()) return kDtOutsideField;
  if (len > kTextLimit) return kDtTooLong;
  if (type != 0 && type != 4 && type != 8 && type != 16) return kDtBadType;
  if ((type == 4 || type == 16) && converted) return kDtNumericConverted;
  // The cursor advances even when a parameter record placed the text, so a following plain item
  // starts after it.
  cursor_ = pos + len;

  // Low bit set for a rejected field, bit 2 under field edit option bit 7.
  const uint8_t base_status = static_cast<uint8_t>((rejected_ ? 0xF1 : 0xF0) | ((f_.edit_option & 0x80) ? 0x04 : 0));
  const uint32_t out_len = std::max<uint32_t>(it.length, len);

  // 2. Two-byte and converted items.
  if (type == 8 || converted) {
    std::vector<uint8_t> bytes;
    if (!continues) {
      const bool kanji_form = ((h_.output_option >> 9) & 7) != 0;
      // Lead byte of a group, for example 0xC8 for the kanji form of an accepted field.
      bytes.push_back(static_cast<uint8_t>(0xC0 | (kanji_form ? (rejected_ ? 9 : 8) : (rejected_ ? 2 : 1))));
    }
    for (uint32_t i = 0; i < len; ++i) {
      const Char& c = chars_[pos + i];
      if (converted) {
        // Candidate form: a count, then each candidate, with its high byte only when codes are two
        // bytes.
        bytes.push_back(c.count);
        for (int j = 0; j < c.count; ++j) {
          if (two_byte_) bytes.push_back(static_cast<uint8_t>(c.cands[j] >> 8));
          bytes.push_back(static_cast<uint8_t>(c.cands[j]));
        }
      } else {
        bytes.push_back(static_cast<uint8_t>(c.code >> 8));
        bytes.push_back(static_cast<uint8_t>(c.code));
      }
    }
    if (!converted) {
      // Plain two-byte items pad to the item length with the table's filler code, high byte first;
      // the candidate form is not padded.
      const uint16_t filler = le16(table_ + 4);
      for (uint32_t i = len; i < it.length; ++i) {
        bytes.push_back(static_cast<uint8_t>(filler >> 8));
        bytes.push_back(static_cast<uint8_t>(filler));
      }
    }
    // This lead byte becomes the status position, so a later failure marks it.
    if (!continues) status_at_ = used_;
    return put(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }

  std::vector<uint8_t> text(len);
  // One-byte text keeps only the low byte of each code.
  for (uint32_t i = 0; i < len; ++i) text[i] = static_cast<uint8_t>(chars_[pos + i].code);
  uint8_t status = base_status;
  bool failed = false;
  bool right = false;
  uint8_t pad = table_[1];
  // Numeric type 16, unless written as text, pads with zero digits on the left.
  if (type == 16 && (it.options & 0x40) == 0) {
    right = true;
    pad = kZero;
  }
  const uint8_t filler = table_[1];
  // 3. Copied as it is.
  const bool as_is = rejected_ || (f_.edit_option & 0x40) || p == nullptr || type == 4;
  if (!as_is) {
    if (len > 0 && std::all_of(text.begin(), text.end(), [&](uint8_t c) { return c == filler; })) {
      // A text made wholly of the table's filler gets status 0xF8 and skips every test.
      status = 0xF8;
    } else {
      // Taken before blank handling, so the skip rule at +5 bit 2 sees the recognised text.
      const bool all_blank = std::all_of(text.begin(), text.end(), [](uint8_t c) { return c == kSpace; });
      // 4. Blank handling, count test, then calculation or check digit.
      if (mask & 0x08) {
        if (const uint32_t e = blanks(p, text, failed); e != 0) return e;
      }
      if ((p[2] & 0x03) == 0x01) right = true;
      if ((mask & 0x08) && (p[2] & 0x02)) right = false;
      if ((mask & 0x04) && p[4] != 0) {
        const auto n = static_cast<uint32_t>(std::count_if(text.begin(), text.end(), [](uint8_t c) { return c != kSpace; }));
        const bool empty_passes = n == 0 && (p[3] & 0x02);
        // Example: a requirement of 5 with "AB C" counts 3 and fails, unless bit 4 makes 5 an
        // upper bound.
        if (!empty_passes && ((p[3] & 0x10) ? n > p[4] : n < p[4])) failed = true;
      }
      const bool skip = all_blank && (p[5] & 0x04);
      // Only one of calculation and check digit runs, and the calculation wins when both are
      // enabled.
      if (!skip && (mask & 0x02) && (p[5] & 0x80)) {
        uint32_t error = 0;
        if (!calculate(p, text, &error)) {
          // A nonzero code means a bad operation or condition and stops the whole call.
          if (error != 0) return error;
          failed = true;
        }
      } else if (!skip && (mask & 0x01)) {
        bool passed = false;
        if (const uint32_t e = check_digit(text.data(), static_cast<uint32_t>(text.size()), p + 6, &passed); e != 0)
          return e;
        if (!passed) failed = true;
      }
    }
  }
  // 5. Fill and justify.
  if (text.size() > out_len) text.resize(out_len);
  // Example: "123" in six positions with zero padding on the right-justified side gives "000123".
  const size_t fill = out_len - text.size();
  if (right) {
    text.insert(text.begin(), fill, pad);
  } else {
    text.insert(text.end(), fill, pad);
  }
  // Room for the status byte and the text is checked before any byte is written, so a shortage
  // leaves no partial item.
  const uint32_t need = static_cast<uint32_t>(text.size()) + (continues ? 0 : 1);
  if (need > room_ - used_) return kDtNoRoom;
  if (!continues) {
    status_at_ = used_;
    out_[used_++] = status;
  }
  if (!text.empty()) std::memcpy(out_ + used_, text.data(), text.size());
  used_ += static_cast<uint32_t>(text.size());
  // Marked after writing, so the status byte just placed is the one flagged.
  if (failed) mark_failed();
  return 0;
}

uint32_t DataEditor::run(uint32_t* written) {
  *written = 0;
  // Character data that does not fit its stated size stops the call before any output.
  if (!read_chars()) return kDtOutsideField;
  rejected_ = r_.rejected != 0 || (r_.status & 0x1000) != 0;
  const auto* items = static_cast<const DTEDIT_ITEM*>(f_.edit_items);
  const DTEDIT_ITEM* type_of = nullptr;
  // The first item error stops the loop. Bytes already written stay in out, but *written remains
  // 0.
  for (uint32_t i = 0; items != nullptr && i < f_.edit_count; ++i) {
    const DTEDIT_ITEM& it = items[i];
    // A continuing item takes its type from the item it continues.
    if ((it.flags & 0x80) == 0 || type_of == nullptr) type_of = &it;
    if (const uint32_t e = item(it, *type_of); e != 0) return e;
  }
  h_.status &= ~0x0800u;
  // Bit 0x0800 is cleared and then set again for an accepted field; a rejected field sets 0x1000
  // instead.
  h_.status |= rejected_ ? 0x1000u : 0x0800u;
  if (f_.edit_option & 0x80) h_.status |= 0x0008u;
  *written = used_;
  return 0;
}

}  // namespace
}  // namespace glyphcore

uint32_t dtedit_check_digit(const uint8_t* digits, uint32_t length, const uint8_t* method_and_weights,
                            bool* passed) {
  bool ok = false;
  if (passed != nullptr) *passed = false;
  // Null inputs answer kDtBadWeights; a null `passed` is allowed.
  if (digits == nullptr || method_and_weights == nullptr) return glyphcore::kDtBadWeights;
  const uint32_t code = glyphcore::check_digit(digits, length, method_and_weights, &ok);
  if (passed != nullptr) *passed = ok;
  return code;
}

uint32_t dtedit_field(const FLDFMT* field, const FLDRSLT_COMPACT* result, RCGHDR* header,
                      const uint8_t* code_table, uint8_t* out, uint32_t room, uint32_t* written) {
  using namespace glyphcore;
  uint32_t dummy = 0;
  // *written is optional; a local stands in for it so run can always store a count.
  if (written == nullptr) written = &dummy;
  *written = 0;
  // `out` may be null only when `room` is 0, which makes any nonempty item fail for lack of room.
  if (field == nullptr || result == nullptr || header == nullptr || code_table == nullptr ||
      (out == nullptr && room != 0))
    return fail(kDtNoRoom);
  ocr_log(7, kLogData, 0, 0);
  DataEditor editor(*field, *result, *header, code_table, out, room);
  const uint32_t code = editor.run(written);
  // Every failing code is recorded through fail before it is returned.
  if (code != 0) return fail(code);
  // The exit record carries the byte count, matching the entry record above.
  ocr_log(7, kLogData, 0x80, static_cast<int32_t>(*written));
  return 0;
}
