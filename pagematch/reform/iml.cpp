// Image record operations of the matcher and the dictionary codec (see iml.h).
//
//   image records   image_set_record ... image_mask_out
//   code tables     the T.4 codes, the decoding tables, mh_tables_build
//   coded writing   bits_put, row runs, the three encoders, iml_encode
//   reading         the bit reader, the three decoders, iml_decode
//   patterns        pattern_transpose
#include "pagematch/reform/iml.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "pagematch/reform/bitrow.h"
#include "platform/bytes.h"
#include "platform/memory.h"
#include "pagematch/reform/trwlog.h"

namespace trw {

int32_t image_set_record(TRW_IMAGE* img, uint8_t* bits, int32_t width, int32_t height, int32_t bytes,
                         uint32_t xdpi, uint32_t ydpi) {
  img->bits = bits;
  img->width = width;
  img->height = height;
  img->bytes = bytes;
  img->xdpi = xdpi;
  img->ydpi = ydpi;
  return 0;
}

int32_t image_clear(TRW_IMAGE* img) {
  if (img->bits && img->bytes > 0 && img->height > 0) std::memset(img->bits, 0, image_size(img));
  return 0;
}

int32_t image_create(TRW_IMAGE* img, int32_t width, int32_t height, int32_t bytes, uint32_t xdpi,
                     uint32_t ydpi) {
  image_set_record(img, nullptr, width, height, bytes, xdpi, ydpi);
  if (width < 0 || height < 0 || bytes < 0) return -1;
  // At least one byte, so that an empty image still has a buffer to free.
  const size_t size = std::max<size_t>(image_size(img), 1);
  img->bits = static_cast<uint8_t*>(std::malloc(size));
  return img->bits ? 0 : -1;
}

int32_t image_create32(TRW_IMAGE* img, int32_t width, int32_t height, uint32_t xdpi, uint32_t ydpi) {
  const int32_t bytes = static_cast<int32_t>(plat::bits::dword_aligned_stride(std::max(width, 0)));
  return image_create(img, width, height, bytes, xdpi, ydpi);
}

int32_t image_alloc_like(TRW_IMAGE* img, const TRW_IMAGE* model) {
  return image_create(img, model->width, model->height, model->bytes, model->xdpi, model->ydpi);
}

int32_t image_valloc(TRW_IMAGE** out, const TRW_IMAGE* model) {
  *out = nullptr;
  if (model->bytes < 0 || model->height < 0) return -1;
  const size_t size = sizeof(TRW_IMAGE) + image_size(model);
  auto* block = static_cast<uint8_t*>(vm_alloc(size));
  if (block == nullptr) return -1;
  auto* rec = reinterpret_cast<TRW_IMAGE*>(block);
  *rec = *model;
  rec->bits = block + sizeof(TRW_IMAGE);
  *out = rec;
  return 0;
}

void image_free(TRW_IMAGE* img) {
  std::free(img->bits);
  img->bits = nullptr;
}

int32_t image_copy(TRW_IMAGE* dst, const TRW_IMAGE* src) {
  const int rows = std::min(dst->height, src->height);
  const int bytes = std::min(dst->bytes, src->bytes);
  if (rows <= 0 || bytes <= 0) return 0;
  for (int y = 0; y < rows; ++y) std::memmove(row_of(dst, y), row_of(src, y), static_cast<size_t>(bytes));
  return 0;
}

namespace {

template <typename T>
T apply(int32_t op, T d, T s) {
  switch (op) {
    case kLogicXor: return static_cast<T>(d ^ s);
    case kLogicAnd: return static_cast<T>(d & s);
    case kLogicOr: return static_cast<T>(d | s);
    case kLogicAndNot: return static_cast<T>(d & ~s);
    default: return static_cast<T>(~d);
  }
}

}  // namespace

int32_t image_logic_op(TRW_IMAGE* dst, const TRW_IMAGE* src, int32_t op) {
  if (op < kLogicXor || op > kLogicNot) return 0;
  const int rows = std::min(dst->height, src->height);
  const int bytes = std::min(dst->bytes, src->bytes);
  if (rows <= 0 || bytes <= 0) return 0;
  const bool words = dst->bytes % 4 == 0 && src->bytes % 4 == 0;
  for (int y = 0; y < rows; ++y) {
    uint8_t* d = row_of(dst, y);
    const uint8_t* s = row_of(src, y);
    if (words) {
      // Whole words only; zero words that cannot change the result are
      // skipped. A byte remainder is left as it is.
      for (int i = 0; i + 4 <= bytes; i += 4) {
        const uint32_t dw = plat::get_be32(d + i);
        const uint32_t sw = plat::get_be32(s + i);
        if ((op == kLogicAnd || op == kLogicAndNot) && dw == 0) continue;
        if ((op == kLogicXor || op == kLogicOr) && sw == 0) continue;
        plat::put_be32(d + i, apply<uint32_t>(op, dw, sw));
      }
    } else {
      for (int i = 0; i < bytes; ++i) d[i] = apply<uint8_t>(op, d[i], s[i]);
    }
  }
  return 0;
}

int32_t image_xor(TRW_IMAGE* dst, const TRW_IMAGE* src) { return image_logic_op(dst, src, kLogicXor); }
int32_t image_and(TRW_IMAGE* dst, const TRW_IMAGE* src) { return image_logic_op(dst, src, kLogicAnd); }
int32_t image_or(TRW_IMAGE* dst, const TRW_IMAGE* src) { return image_logic_op(dst, src, kLogicOr); }
int32_t image_invert(TRW_IMAGE* dst) { return image_logic_op(dst, dst, kLogicNot); }

int32_t image_mask_out(TRW_IMAGE* dst, const TRW_IMAGE* src, const TRW_IMAGE* mask) {
  const int width = std::min({dst->width, src->width, mask->width});
  const int rows = std::min({dst->height, src->height, mask->height});
  if (width <= 0 || rows <= 0) return 0;
  // Whole 32-bit words of the common width, but never past a row's end.
  const int bytes = std::min<int>({(width + 31) / 32 * 4, dst->bytes, src->bytes, mask->bytes});
  for (int y = 0; y < rows; ++y) {
    uint8_t* d = row_of(dst, y);
    const uint8_t* s = row_of(src, y);
    const uint8_t* m = row_of(mask, y);
    for (int i = 0; i < bytes; ++i) d[i] = static_cast<uint8_t>(s[i] & ~m[i]);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Code tables
// ---------------------------------------------------------------------------
namespace {

// One code of T.4, written as its bits.
struct MhCode {
  int32_t run;
  std::string_view bits;
};

// Terminating codes (runs 0-63), then make-up codes (64-1728).
constexpr MhCode kWhiteCodes[] = {
    {0, "00110101"},     {1, "000111"},      {2, "0111"},        {3, "1000"},        {4, "1011"},
    {5, "1100"},         {6, "1110"},        {7, "1111"},        {8, "10011"},       {9, "10100"},
    {10, "00111"},       {11, "01000"},      {12, "001000"},     {13, "000011"},     {14, "110100"},
    {15, "110101"},      {16, "101010"},     {17, "101011"},     {18, "0100111"},    {19, "0001100"},
    {20, "0001000"},     {21, "0010111"},    {22, "0000011"},    {23, "0000100"},    {24, "0101000"},
    {25, "0101011"},     {26, "0010011"},    {27, "0100100"},    {28, "0011000"},    {29, "00000010"},
    {30, "00000011"},    {31, "00011010"},   {32, "00011011"},   {33, "00010010"},   {34, "00010011"},
    {35, "00010100"},    {36, "00010101"},   {37, "00010110"},   {38, "00010111"},   {39, "00101000"},
    {40, "00101001"},    {41, "00101010"},   {42, "00101011"},   {43, "00101100"},   {44, "00101101"},
    {45, "00000100"},    {46, "00000101"},   {47, "00001010"},   {48, "00001011"},   {49, "01010010"},
    {50, "01010011"},    {51, "01010100"},   {52, "01010101"},   {53, "00100100"},   {54, "00100101"},
    {55, "01011000"},    {56, "01011001"},   {57, "01011010"},   {58, "01011011"},   {59, "01001010"},
    {60, "01001011"},    {61, "00110010"},   {62, "00110011"},   {63, "00110100"},   {64, "11011"},
    {128, "10010"},      {192, "010111"},    {256, "0110111"},   {320, "00110110"},  {384, "00110111"},
    {448, "01100100"},   {512, "01100101"},  {576, "01101000"},  {640, "01100111"},  {704, "011001100"},
    {768, "011001101"},  {832, "011010010"}, {896, "011010011"}, {960, "011010100"}, {1024, "011010101"},
    {1088, "011010110"}, {1152, "011010111"}, {1216, "011011000"}, {1280, "011011001"},
    {1344, "011011010"}, {1408, "011011011"}, {1472, "010011000"}, {1536, "010011001"},
    {1600, "010011010"}, {1664, "011000"},   {1728, "010011011"},
};

constexpr MhCode kBlackCodes[] = {
    {0, "0000110111"},     {1, "010"},            {2, "11"},             {3, "10"},
    {4, "011"},            {5, "0011"},           {6, "0010"},           {7, "00011"},
    {8, "000101"},         {9, "000100"},         {10, "0000100"},       {11, "0000101"},
    {12, "0000111"},       {13, "00000100"},      {14, "00000111"},      {15, "000011000"},
    {16, "0000010111"},    {17, "0000011000"},    {18, "0000001000"},    {19, "00001100111"},
    {20, "00001101000"},   {21, "00001101100"},   {22, "00000110111"},   {23, "00000101000"},
    {24, "00000010111"},   {25, "00000011000"},   {26, "000011001010"},  {27, "000011001011"},
    {28, "000011001100"},  {29, "000011001101"},  {30, "000001101000"},  {31, "000001101001"},
    {32, "000001101010"},  {33, "000001101011"},  {34, "000011010010"},  {35, "000011010011"},
    {36, "000011010100"},  {37, "000011010101"},  {38, "000011010110"},  {39, "000011010111"},
    {40, "000001101100"},  {41, "000001101101"},  {42, "000011011010"},  {43, "000011011011"},
    {44, "000001010100"},  {45, "000001010101"},  {46, "000001010110"},  {47, "000001010111"},
    {48, "000001100100"},  {49, "000001100101"},  {50, "000001010010"},  {51, "000001010011"},
    {52, "000000100100"},  {53, "000000110111"},  {54, "000000111000"},  {55, "000000100111"},
    {56, "000000101000"},  {57, "000001011000"},  {58, "000001011001"},  {59, "000000101011"},
    {60, "000000101100"},  {61, "000001011010"},  {62, "000001100110"},  {63, "000001100111"},
    {64, "0000001111"},    {128, "000011001000"}, {192, "000011001001"}, {256, "000001011011"},
    {320, "000000110011"}, {384, "000000110100"}, {448, "000000110101"}, {512, "0000001101100"},
    {576, "0000001101101"},  {640, "0000001001010"},  {704, "0000001001011"},  {768, "0000001001100"},
    {832, "0000001001101"},  {896, "0000001110010"},  {960, "0000001110011"},  {1024, "0000001110100"},
    {1088, "0000001110101"}, {1152, "0000001110110"}, {1216, "0000001110111"}, {1280, "0000001010010"},
    {1344, "0000001010011"}, {1408, "0000001010100"}, {1472, "0000001010101"}, {1536, "0000001011010"},
    {1600, "0000001011011"}, {1664, "0000001100100"}, {1728, "0000001100101"},
};

// Make-up codes of both colours for the longest runs (1792-2560).
constexpr MhCode kExtendedCodes[] = {
    {1792, "00000001000"},  {1856, "00000001100"},  {1920, "00000001101"},  {1984, "000000010010"},
    {2048, "000000010011"}, {2112, "000000010100"}, {2176, "000000010101"}, {2240, "000000010110"},
    {2304, "000000010111"}, {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
    {2560, "000000011111"},
};

constexpr uint32_t kEol = 0x001;  // 000000000001
constexpr int32_t kEolBits = 12;
constexpr int32_t kLongestRun = 2623;  // longer runs first take 2560 make-up codes
constexpr int32_t kLookBits = 13;      // the longest code
constexpr int32_t kEolRun = -1;        // decoding table entry of the end-of-line code

struct CodeBits {
  uint16_t value = 0;
  uint8_t length = 0;
};

constexpr CodeBits to_bits(std::string_view s) {
  CodeBits c;
  for (char ch : s) c.value = static_cast<uint16_t>((c.value << 1) | (ch == '1' ? 1 : 0));
  c.length = static_cast<uint8_t>(s.size());
  return c;
}

// Encoding: the code of a terminating run (0-63) and of a make-up multiple of
// 64 (index run / 64, 1-40) per colour.
struct EncodeTables {
  CodeBits term[2][64];
  CodeBits makeup[2][41];
};

constexpr EncodeTables make_encode_tables() {
  EncodeTables t{};
  for (int color = 0; color < 2; ++color) {
    for (const MhCode& c : color ? std::span<const MhCode>(kBlackCodes) : std::span<const MhCode>(kWhiteCodes)) {
      if (c.run < 64)
        t.term[color][c.run] = to_bits(c.bits);
      else
        t.makeup[color][c.run / 64] = to_bits(c.bits);
    }
    for (const MhCode& c : kExtendedCodes) t.makeup[color][c.run / 64] = to_bits(c.bits);
  }
  return t;
}
constexpr EncodeTables kEncode = make_encode_tables();

// Decoding: the next 13 bits index an entry per colour (length 0: no code).
struct DecodeEntry {
  int16_t run = 0;
  uint8_t length = 0;
};
using DecodeTable = std::array<DecodeEntry, 1u << kLookBits>;

void fill_entry(DecodeTable& t, CodeBits c, int16_t run) {
  const int shift = kLookBits - c.length;
  const uint32_t first = static_cast<uint32_t>(c.value) << shift;
  for (uint32_t i = 0; i < (1u << shift); ++i) t[first + i] = DecodeEntry{run, c.length};
}

struct DecodeTables {
  DecodeTable table[2];
};

const DecodeTables& decode_tables() {
  // Made once on first use and never changed, so concurrent restores may
  // share them.
  static const DecodeTables tables = [] {
    DecodeTables t{};
    for (int color = 0; color < 2; ++color) {
      for (const MhCode& c : color ? std::span<const MhCode>(kBlackCodes) : std::span<const MhCode>(kWhiteCodes))
        fill_entry(t.table[color], to_bits(c.bits), static_cast<int16_t>(c.run));
      for (const MhCode& c : kExtendedCodes) fill_entry(t.table[color], to_bits(c.bits), static_cast<int16_t>(c.run));
      fill_entry(t.table[color], CodeBits{kEol, kEolBits}, kEolRun);
    }
    return t;
  }();
  return tables;
}

// For every byte value: leading 0 bits in the high nibble, leading 1 bits in
// the low nibble, so runs are found a byte at a time.
constexpr std::array<uint8_t, 256> make_lead_table() {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    const int zeros = std::countl_zero(static_cast<uint8_t>(b));
    const int ones = std::countl_one(static_cast<uint8_t>(b));
    t[b] = static_cast<uint8_t>((zeros << 4) | ones);
  }
  return t;
}
constexpr std::array<uint8_t, 256> kLead = make_lead_table();

}  // namespace

int32_t mh_tables_build() {
  (void)decode_tables();
  return 0;
}

void mh_tables_free() {}

// ---------------------------------------------------------------------------
// Coded writing
// ---------------------------------------------------------------------------
int32_t bits_put(IML_BITS* w, uint32_t code, int32_t nbits) {
  if (nbits <= 0) return 0;
  code &= (1u << nbits) - 1;
  const int32_t room = 32 - w->count;
  if (nbits < room) {
    w->word = (w->word << nbits) | code;
    w->count += nbits;
    return 0;
  }
  if (w->capacity - w->length < 4) return -1;
  const int32_t rest = nbits - room;
  const uint32_t full = room == 32 ? code >> rest : (w->word << room) | (code >> rest);
  plat::put_be32(w->out + w->length, full);
  w->length += 4;
  w->word = rest ? code & ((1u << rest) - 1) : 0;
  w->count = rest;
  return 0;
}

namespace {

constexpr uint32_t kWorkMin = 128000;  // least working buffer of one encoding
constexpr uint32_t kHeadBytes = 36;    // the coded record's head in the stored sense

// The length of the run of `black` pixels from x, stopping at the width.
int32_t run_from(const uint8_t* row, int32_t x, int32_t width, bool black) {
  const int32_t start = x;
  while (x < width) {
    const int32_t bit = x & 7;
    const uint8_t b = static_cast<uint8_t>(row[x >> 3] << bit);
    // Shifted-in low bits are zeros: limit to the pixels of this byte.
    int32_t n = black ? (kLead[b] & 0x0F) : (kLead[b] >> 4);
    n = std::min(n, 8 - bit);
    x += n;
    if (n < 8 - bit) break;
  }
  return std::min(x, width) - start;
}

int32_t put_code(IML_BITS* w, CodeBits c) { return bits_put(w, c.value, c.length); }

// One run: 2560 make-up codes while it is longer than 2623, then the make-up
// code of its multiple of 64, then the terminating code of the rest.
int32_t put_run(IML_BITS* w, int32_t run, int color) {
  while (run > kLongestRun) {
    if (put_code(w, kEncode.makeup[color][40])) return -1;
    run -= 2560;
  }
  if (run >= 64) {
    if (put_code(w, kEncode.makeup[color][run / 64])) return -1;
    run %= 64;
  }
  return put_code(w, kEncode.term[color][run]);
}

int32_t encode_mh(const TRW_IMAGE* src, IML_BITS* w) {
  for (int32_t y = 0; y < src->height; ++y) {
    const uint8_t* row = row_of(src, y);
    if (bits_put(w, kEol, kEolBits)) return -1;
    int32_t x = 0;
    int color = 0;
    do {
      const int32_t run = run_from(row, x, src->width, color == 1);
      if (put_run(w, run, color)) return -1;
      x += run;
      color ^= 1;
    } while (x < src->width);
  }
  for (int i = 0; i < 6; ++i)
    if (bits_put(w, kEol, kEolBits)) return -1;
  // Thirty-two zero bits push the last partial word out.
  if (bits_put(w, 0, 16) || bits_put(w, 0, 16)) return -1;
  return 0;
}

// Byte run-length coding of one sequence of bytes.
class RunLengthWriter {
 public:
  RunLengthWriter(uint8_t* out, uint32_t capacity) : out_(out), cap_(capacity) {}
  uint32_t length() const { return len_; }

  // Codes `n` bytes; false when the output passes the capacity.
  bool code(const uint8_t* s, size_t n) {
    if (n == 0) return true;
    enum class Run { kOne, kRepeat, kLiteral } kind = Run::kOne;
    size_t start = 0;
    size_t len = 1;
    for (size_t i = 1; i < n; ++i) {
      const bool same = s[i] == s[i - 1];
      switch (kind) {
        case Run::kOne:
          kind = same ? Run::kRepeat : Run::kLiteral;
          len = 2;
          break;
        case Run::kRepeat:
          if (same) {
            ++len;
          } else {
            if (!repeat(s[i - 1], len)) return false;
            start = i;
            len = 1;
            kind = Run::kOne;
          }
          break;
        case Run::kLiteral:
          if (same) {
            // The literal ends before the byte that starts the repeat.
            if (!literal(s + start, len - 1)) return false;
            start = i - 1;
            len = 2;
            kind = Run::kRepeat;
          } else {
            ++len;
          }
          break;
      }
    }
    return kind == Run::kRepeat ? repeat(s[start], len) : literal(s + start, len);
  }

 private:
  bool put(uint8_t b) {
    if (len_ >= cap_) return false;
    out_[len_++] = b;
    return true;
  }
  bool repeat(uint8_t value, size_t n) {
    while (n > 0) {
      const size_t piece = std::min<size_t>(n, 128);
      if (!put(static_cast<uint8_t>(1 - static_cast<int>(piece))) || !put(value)) return false;
      n -= piece;
    }
    return true;
  }
  bool literal(const uint8_t* p, size_t n) {
    while (n > 0) {
      const size_t piece = std::min<size_t>(n, 127);
      if (!put(static_cast<uint8_t>(piece))) return false;
      for (size_t i = 0; i < piece; ++i)
        if (!put(p[i])) return false;
      p += piece;
      n -= piece;
    }
    return true;
  }

  uint8_t* out_;
  uint32_t cap_;
  uint32_t len_ = 0;
};

IML_CODE* new_code(size_t capacity) {
  auto* rec = static_cast<IML_CODE*>(std::malloc(sizeof(IML_CODE) + capacity));
  if (rec == nullptr) return nullptr;
  *rec = IML_CODE{};
  rec->data = reinterpret_cast<const uint8_t*>(rec + 1);
  return rec;
}

uint8_t* data_of(IML_CODE* rec) { return reinterpret_cast<uint8_t*>(rec + 1); }

// The block cut down to its record and `length` bytes of data.
IML_CODE* shrink_code(IML_CODE* rec) {
  auto* small = static_cast<IML_CODE*>(std::realloc(rec, sizeof(IML_CODE) + rec->length));
  if (small == nullptr) return rec;  // the larger block serves as well
  small->data = reinterpret_cast<const uint8_t*>(small + 1);
  return small;
}

}  // namespace

uint32_t iml_encode(const TRW_IMAGE* src, IML_CODE** out, uint8_t mode) {
  *out = nullptr;
  if (src == nullptr || !image_usable(src)) {
    TRW_LOGMSG(TRW_ERR_INTERNAL, "IMAGE");
    return TRW_ERR_INTERNAL;
  }
  const size_t size = image_size(src);
  const size_t work = std::max<size_t>(kWorkMin, size + kHeadBytes);
  if (work > UINT32_MAX) {
    TRW_LOGMSG(TRW_ERR_INTERNAL, "IMAGE SIZE");
    return TRW_ERR_INTERNAL;
  }
  const uint32_t capacity = static_cast<uint32_t>(work - kHeadBytes);
  if (size == 0) {
    IML_CODE* rec = new_code(0);
    if (rec == nullptr) return TRW_ERR_NOMEMORY;
    *rec = IML_CODE{src->bits, static_cast<uint32_t>(src->width), static_cast<uint32_t>(src->height),
                    src->bytes, src->xdpi, src->ydpi, 0, 0, mode, {}, rec->data};
    *out = rec;
    return TRW_OK;
  }
  if (mode != kImlMH && mode != kImlRunLength && mode != kImlRaw) {
    TRW_LOGMSG(mode, "UNKNOWN MODE");
    return TRW_ERR_INTERNAL;
  }
  IML_CODE* rec = new_code(capacity);
  if (rec == nullptr) return TRW_ERR_NOMEMORY;
  *rec = IML_CODE{src->bits, static_cast<uint32_t>(src->width), static_cast<uint32_t>(src->height),
                  src->bytes, src->xdpi, src->ydpi, 0, capacity, mode, {}, rec->data};
  const size_t row_bytes = plat::bits::bytes_per_row(src->width);
  if (mode == kImlMH) {
    IML_BITS w{data_of(rec), 0, capacity, 0, 0};
    if (encode_mh(src, &w) != 0) {
      std::free(rec);
      TRW_LOGMSG(TRW_ERR_INTERNAL, "CODE BUFFER OVER");
      return TRW_ERR_INTERNAL;
    }
    rec->length = w.length;
    *out = shrink_code(rec);
    return TRW_OK;
  }
  if (mode == kImlRunLength) {
    // Each row is coded as a sequence of its own, so that no run crosses
    // into the next row, where the decoder could not follow it.
    RunLengthWriter w(data_of(rec), capacity);
    for (int32_t y = 0; y < src->height; ++y)
      if (!w.code(row_of(src, y), row_bytes)) {
        std::free(rec);
        return TRW_ERR_NOMEMORY;
      }
    rec->length = w.length();
    *out = shrink_code(rec);
    return TRW_OK;
  }
  // Mode 249: packed rows in the working buffer itself.
  uint8_t* d = data_of(rec);
  for (int32_t y = 0; y < src->height; ++y) std::memcpy(d + row_bytes * static_cast<size_t>(y), row_of(src, y), row_bytes);
  rec->length = static_cast<uint32_t>(row_bytes * static_cast<size_t>(src->height));
  *out = rec;
  return TRW_OK;
}

void iml_free(IML_CODE* code) { std::free(code); }

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------
namespace {

// Reads the coded bits most significant first; bits past the end read as 0,
// and taking them fails.
class BitReader {
 public:
  BitReader(const uint8_t* data, uint32_t length) : data_(data), bits_(static_cast<uint64_t>(length) * 8) {}

  uint32_t peek(int32_t n) const {
    uint32_t v = 0;
    // Up to 13 bits lie in at most three bytes.
    const uint64_t byte = pos_ >> 3;
    for (uint64_t i = 0; i < 3; ++i) {
      const uint64_t at = byte + i;
      v = (v << 8) | (at * 8 < bits_ ? data_[at] : 0u);
    }
    const int32_t skip = static_cast<int32_t>(pos_ & 7);
    return (v >> (24 - skip - n)) & ((1u << n) - 1);
  }
  bool take(int32_t n) {
    if (pos_ + static_cast<uint64_t>(n) > bits_) return false;
    pos_ += static_cast<uint64_t>(n);
    return true;
  }
  bool at_eol() const { return pos_ + kEolBits <= bits_ && peek(kEolBits) == kEol; }

 private:
  const uint8_t* data_;
  uint64_t bits_;
  uint64_t pos_ = 0;
};

// Sets pixels x .. x + n - 1 of a zeroed row black.
void fill_run(uint8_t* row, int32_t x, int32_t n) {
  const int32_t end = x + n;
  while (x < end && (x & 7) != 0) plat::bits::set_b(row, 0, x++, 0, true);
  const int32_t whole = (end - x) / 8;
  if (whole > 0) {
    std::memset(row + (x >> 3), 0xFF, static_cast<size_t>(whole));
    x += whole * 8;
  }
  while (x < end) plat::bits::set_b(row, 0, x++, 0, true);
}

// One run of `color`: make-up codes up to its terminating code. -1 when the
// data is broken or the run would pass `limit`.
int32_t read_run(BitReader& r, int color, int32_t limit) {
  const DecodeTable& t = decode_tables().table[color];
  int32_t total = 0;
  for (;;) {
    const DecodeEntry e = t[r.peek(kLookBits)];
    if (e.length == 0 || e.run == kEolRun || !r.take(e.length)) return -1;
    total += e.run;
    if (total > limit) return -1;
    if (e.run < 64) return total;
  }
}

bool decode_mh(const IML_CODE* code, TRW_IMAGE* img) {
  BitReader r(code->data, code->length);
  const int32_t width = img->width;
  if (!r.at_eol()) return false;
  r.take(kEolBits);
  for (int32_t y = 0; y < img->height; ++y) {
    while (r.at_eol()) r.take(kEolBits);
    uint8_t* row = row_of(img, y);
    int32_t x = 0;
    int color = 0;
    do {
      const int32_t run = read_run(r, color, width - x);
      if (run < 0) return false;
      if (color == 1 && run > 0) fill_run(row, x, run);
      x += run;
      color ^= 1;
    } while (x < width);
    // The row ends at the next end-of-line code.
    if (!r.at_eol()) return false;
    r.take(kEolBits);
  }
  return true;
}

bool decode_run_length(const IML_CODE* code, TRW_IMAGE* img) {
  const size_t row_bytes = plat::bits::bytes_per_row(img->width);
  size_t in = 0;
  const size_t n = code->length;
  const uint8_t* d = code->data;
  for (int32_t y = 0; y < img->height; ++y) {
    uint8_t* row = row_of(img, y);
    size_t filled = 0;
    while (filled < row_bytes) {
      if (in >= n) return false;
      const uint8_t c = d[in++];
      if (c == 128) return false;
      if (c >= 1 && c <= 127) {
        if (c > row_bytes - filled || c > n - in) return false;
        std::memcpy(row + filled, d + in, c);
        in += c;
        filled += c;
      } else {
        const size_t count = static_cast<uint8_t>(1 - c);  // 0 gives 1, 129 gives 128
        if (count > row_bytes - filled || in >= n) return false;
        std::memset(row + filled, d[in++], count);
        filled += count;
      }
    }
  }
  return true;
}

// Whether `length` bytes of data in `mode` could hold an image of this size
// at all: every mode-242 row needs an end-of-line code, and no code stands
// for more than 277 pixels; a mode-225 pair of bytes fills at most 128.
// Refusing the others first keeps a damaged head from sizing a huge buffer.
bool could_hold(uint8_t mode, uint64_t width, uint64_t height, uint64_t length) {
  const uint64_t row_bytes = (width + 7) / 8;
  switch (mode) {
    case kImlMH: return height * kEolBits <= length * 8 && width * height <= length * 8 * 280;
    case kImlRunLength: return height <= length && row_bytes * height <= length * 128;
    default: return row_bytes * height <= length;
  }
}

}  // namespace

uint32_t iml_decode(const IML_CODE* code, TRW_IMAGE* out) {
  *out = TRW_IMAGE{nullptr, 0, 0, 0, code->xdpi, code->ydpi};
  // Rows of whole 32-bit words must still fit the record's 32-bit fields.
  if (code->width > 0x7FFFFFE0u || code->height > 0x7FFFFFFFu) return TRW_ERR_BROKENDICT;
  const uint64_t bytes = (static_cast<uint64_t>(code->width) + 31) / 32 * 4;
  out->width = static_cast<int32_t>(code->width);
  out->height = static_cast<int32_t>(code->height);
  out->bytes = static_cast<int32_t>(bytes);
  if (bytes * code->height == 0) return TRW_OK;
  if (code->mode != kImlMH && code->mode != kImlRunLength && code->mode != kImlRaw) {
    TRW_LOGMSG(code->mode, "UNKNOWN MODE");
    return TRW_ERR_INTERNAL;
  }
  const uint64_t available = code->mode == kImlRaw ? code->capacity : code->length;
  if (code->data == nullptr || !could_hold(code->mode, code->width, code->height, available)) return TRW_ERR_BROKENDICT;
  auto* bits = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes * code->height), 1));
  if (bits == nullptr) return TRW_ERR_NOMEMORY;
  out->bits = bits;
  bool ok = true;
  if (code->mode == kImlMH) {
    ok = decode_mh(code, out);
  } else if (code->mode == kImlRunLength) {
    ok = decode_run_length(code, out);
  } else {
    const size_t row_bytes = plat::bits::bytes_per_row(out->width);
    for (int32_t y = 0; y < out->height; ++y)
      std::memcpy(row_of(out, y), code->data + row_bytes * static_cast<size_t>(y), row_bytes);
  }
  if (!ok) {
    image_free(out);
    return TRW_ERR_BROKENDICT;
  }
  // The last byte of a row may hold bits past the width: keep padding white.
  if (code->mode != kImlMH && (out->width & 7) != 0) {
    const size_t last = plat::bits::bytes_per_row(out->width) - 1;
    for (int32_t y = 0; y < out->height; ++y)
      for (int32_t x = out->width; x < static_cast<int32_t>((last + 1) * 8); ++x)
        plat::bits::set_b(row_of(out, y), 0, x, 0, false);
  }
  return TRW_OK;
}

// ---------------------------------------------------------------------------
// Patterns
// ---------------------------------------------------------------------------
void pattern_transpose(uint8_t* pattern) {
  uint16_t in[16];
  for (int r = 0; r < 16; ++r) in[r] = plat::get_le16(pattern + 2 * r);
  for (int c = 0; c < 16; ++c) {
    uint16_t v = 0;
    for (int r = 0; r < 16; ++r) v = static_cast<uint16_t>(v | (((in[r] >> (15 - c)) & 1u) << (15 - r)));
    plat::put_le16(pattern + 2 * c, v);
  }
}

}  // namespace trw
