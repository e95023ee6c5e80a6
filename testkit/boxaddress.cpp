// Boxed address fields with their ground truth (boxaddress.h).
#include "testkit/boxaddress.h"

#include <random>

namespace testkit {
namespace {

uint16_t unit_at(const std::string& s, size_t i) {
  return static_cast<uint16_t>((static_cast<uint8_t>(s[2 * i]) << 8) | static_cast<uint8_t>(s[2 * i + 1]));
}

// Full-width digits, and the Shift-JIS of the texts the generator writes.
std::string wide(int n) {
  static const char* digits[] = {"\x82\x4F", "\x82\x50", "\x82\x51", "\x82\x52", "\x82\x53",
                                 "\x82\x54", "\x82\x55", "\x82\x56", "\x82\x57", "\x82\x58"};
  std::string out;
  for (char c : std::to_string(n)) out += digits[c - '0'];
  return out;
}
const char kHyphen[] = "\x81\x7C";                       // －
const char kChome[] = "\x92\x9A\x96\xDA";                // 丁目
const char kBan[] = "\x94\xD4", kGo[] = "\x8D\x86";       // 番 号
const char kBanchi[] = "\x94\xD4\x92\x6E";               // 番地
// Building and care-of parts.
const char* const kRests[] = {
    "\x8E\x52\x93\x63\x83\x72\x83\x8B",                  // 山田ビル
    "\x92\x86\x91\xBA\x97\x6C\x95\xFB",                  // 中村様方
    "\x90\xC2\x97\x74\x91\x91",                          // 青葉荘
    "\x91\xE6\x93\xF1\x83\x52\x81\x5B\x83\x76",          // 第二コープ
    "\x8D\xB2\x93\xA1\x97\x6C\x95\xFB",                  // 佐藤様方
    "\x8F\xBC\x94\xF6\x83\x7D\x83\x93\x83\x56\x83\x87\x83\x93",  // 松尾マンション
};
// 都 道 府 県.
const uint16_t kUnits[4] = {0x9373, 0x93B9, 0x957B, 0x8CA7};

}  // namespace

int prefecture_length(const std::string& a) {
  if (a.size() < 8) return 0;
  const uint16_t first = unit_at(a, 0), second = unit_at(a, 1);
  // 神奈川県, 和歌山県, 鹿児島県: four characters.
  if ((first == 0x905F && second == 0x93DE) || (first == 0x9861 && second == 0x89CC) ||
      (first == 0x8EAD && second == 0x8E99))
    return 4;
  for (uint16_t u : kUnits)
    if (unit_at(a, 2) == u) return 3;
  return 0;
}

BoxedAddress boxed_address(const AddressSource& source, int form, uint32_t seed) {
  std::mt19937 rng(seed);
  BoxedAddress out;
  out.zip = source.zip;
  out.form = form >= 0 ? static_cast<PrefectureForm>(form) : static_cast<PrefectureForm>(rng() % 3);
  const std::string& a = source.address;
  const size_t n = a.size() / 2;
  const size_t p = static_cast<size_t>(prefecture_length(a));
  const auto push = [&](uint16_t code, uint32_t category) { out.boxes.push_back({code, category, 0, false}); };
  switch (out.form) {
    case PrefectureForm::Boxed:
      for (size_t i = 0; i < p; ++i) push(unit_at(a, i), kBoxPrefecture);
      break;
    case PrefectureForm::None:
      break;
    case PrefectureForm::Overmark:
      for (size_t i = 0; i + 1 < p; ++i) push(unit_at(a, i), kBoxPrefecture);
      for (uint16_t u : kUnits) out.boxes.push_back({u, kBoxPrefecture, 1, u == unit_at(a, p - 1)});
      break;
  }
  for (size_t i = p; i < n; ++i) push(unit_at(a, i), kBoxMunicipality);
  switch (rng() % 3) {
    case 0:
      out.block = wide(1 + static_cast<int>(rng() % 9)) + kHyphen + wide(1 + static_cast<int>(rng() % 9)) + kHyphen +
                  wide(1 + static_cast<int>(rng() % 9));
      break;
    case 1:
      out.block = wide(1 + static_cast<int>(rng() % 9)) + kChome + wide(1 + static_cast<int>(rng() % 9)) + kBan +
                  wide(1 + static_cast<int>(rng() % 9)) + kGo;
      break;
    default:
      out.block = wide(10 + static_cast<int>(rng() % 90)) + kBanchi;
      break;
  }
  for (size_t i = 0; i + 1 < out.block.size(); i += 2) push(unit_at(out.block, i / 2), kBoxBlock);
  out.rest = kRests[rng() % (sizeof kRests / sizeof kRests[0])];
  for (size_t i = 0; i + 1 < out.rest.size(); i += 2) push(unit_at(out.rest, i / 2), kBoxRest);
  return out;
}

}  // namespace testkit
