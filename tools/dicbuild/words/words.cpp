/*
 * Builds the text-made parts of the word dictionary from Shift-JIS postal addresses and UTF-8
 * lists. address_words splits each address into characters, finds its prefecture, classifies the
 * rest as city, ward, district town or village, then groups these by kind and assigns identifiers
 * and parent links. Parents are always emitted before their children, which lets a child resolve
 * its parent's position from a map. lexicon_bytes and word_params_from_text parse line-oriented
 * text and report the first faulty line. key_entry_bytes packs parsed parameters into a 500-word
 * little-endian entry.
 */
#include "tools/dicbuild/words/words.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <cstdlib>
#include <set>
#include <tuple>

#include "platform/text.h"

namespace dicbuild {
namespace {

using Chars = std::vector<uint16_t>;  // Shift-JIS codes, one a character

// A lead byte followed by any byte becomes one 16-bit character (lead in the high byte). A lead
// byte at the very end of the string stays a one-byte character.
Chars chars_of(std::string_view sjis) {
  Chars out;
  for (size_t i = 0; i < sjis.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(sjis[i]);
    if (plat::sjis_lead(c) && i + 1 < sjis.size()) {
      out.push_back(static_cast<uint16_t>(c << 8 | static_cast<uint8_t>(sjis[i + 1])));
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Inverse of chars_of: codes above 0xFF give back their two bytes, high byte first.
std::string text_of(const Chars& chars) {
  std::string out;
  for (uint16_t c : chars) {
    if (c > 0xFF) out += static_cast<char>(c >> 8);
    out += static_cast<char>(c & 0xFF);
  }
  return out;
}

// A UTF-8 literal in Shift-JIS characters, the form the postal data is
// read in (the literals stay UTF-8 whatever the compiler).
Chars lit(const char* utf8) {
  std::string sjis;
  return plat::utf8_to_sjis(utf8, sjis) ? chars_of(sjis) : Chars{};
}
// Throws through at() when the literal has no Shift-JIS form, because lit then returns an empty
// vector.
uint16_t one(const char* utf8) { return lit(utf8).at(0); }

// The prefectures in JIS X 0401 order, with their suffixes.
constexpr const char* kPrefectures[47] = {
    "北海道", "青森県", "岩手県", "宮城県", "秋田県", "山形県", "福島県", "茨城県", "栃木県", "群馬県",
    "埼玉県", "千葉県", "東京都", "神奈川県", "新潟県", "富山県", "石川県", "福井県", "山梨県", "長野県",
    "岐阜県", "静岡県", "愛知県", "三重県", "滋賀県", "京都府", "大阪府", "兵庫県", "奈良県", "和歌山県",
    "鳥取県", "島根県", "岡山県", "広島県", "山口県", "徳島県", "香川県", "愛媛県", "高知県", "福岡県",
    "佐賀県", "長崎県", "熊本県", "大分県", "宮崎県", "鹿児島県", "沖縄県"};
constexpr int kTokyo = 13;

// The cities divided into wards by law; a 区 in any other city's address is
// a town area's.
constexpr const char* kDesignated[] = {
    "札幌市", "仙台市", "さいたま市", "千葉市", "横浜市", "川崎市", "相模原市", "新潟市", "静岡市", "浜松市",
    "名古屋市", "京都市", "大阪市", "堺市", "神戸市", "岡山市", "広島市", "北九州市", "福岡市", "熊本市"};

bool starts(const Chars& a, const Chars& prefix) {
  return a.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), a.begin());
}

Chars part(const Chars& a, size_t from, size_t to) { return Chars(a.begin() + static_cast<long>(from), a.begin() + static_cast<long>(to)); }

// One municipality as the data names it: its prefecture (1-based), its
// kind, the parent's name (district or city, with suffix; empty when its
// parent is the prefecture) and its own name with suffix.
struct Found {
  int prefecture = 0;
  int kind = 0;
  Chars parent;
  Chars name;
};

}  // namespace

// Example: 都 is 0x9373. s1 = 0x93 - 0x81 = 0x12, and s2 = 0x73 is below 0x9F, so j1 = 2·0x12 +
// 0x21 = 0x45 and j2 = 0x73 - 0x1F = 0x54. Setting the high bits gives 0xC5D4. Trail bytes from
// 0x80 subtract one more because the trail range skips 0x7F.
uint16_t internal_code(uint16_t sjis) {
  uint16_t s1 = sjis >> 8, s2 = sjis & 0xFF;
  if (!plat::sjis_lead(static_cast<uint8_t>(s1)) || !plat::sjis_trail(static_cast<uint8_t>(s2))) return 0;
  s1 = static_cast<uint16_t>(s1 <= 0x9F ? s1 - 0x81 : s1 - 0xC1);
  uint16_t j1, j2;
  if (s2 >= 0x9F) {
    j1 = static_cast<uint16_t>(2 * s1 + 0x22);
    j2 = static_cast<uint16_t>(s2 - 0x7E);
  } else {
    j1 = static_cast<uint16_t>(2 * s1 + 0x21);
    j2 = static_cast<uint16_t>(s2 - (s2 >= 0x80 ? 0x20 : 0x1F));
  }
  return static_cast<uint16_t>((j1 << 8 | j2) | 0x8080);
}

// Each address is attributed to the first prefecture it begins with. Only its two-byte characters
// after that prefecture are collected.
PlaceCharacters place_characters(const std::vector<skkzip::ZipEntry>& zip) {
  PlaceCharacters out;
  std::vector<Chars> prefectures;
  for (const char* p : kPrefectures) {
    prefectures.push_back(lit(p));
    for (uint16_t c : prefectures.back()) out.prefectures.insert(c);
  }
  for (const skkzip::ZipEntry& z : zip)
    for (const std::string& a : z.addresses) {
      const Chars c = chars_of(a);
      for (const Chars& p : prefectures) {
        if (!starts(c, p)) continue;
        for (size_t k = p.size(); k < c.size(); ++k)
          if (c[k] > 0xFF) out.places.insert(c[k]);
        break;
      }
    }
  return out;
}

AddressWords address_words(const std::vector<skkzip::ZipEntry>& zip) {
  AddressWords out;
  // Indexed directly by internal code, so all 65536 slots exist. Each distinct address counts
  // once, because repeats are skipped before counting.
  out.frequency.assign(65536, 0);
  const uint16_t kShi = one("市"), kKu = one("区"), kGun = one("郡"), kMachi = one("町"), kMura = one("村");
  std::vector<Chars> prefectures, designated;
  for (const char* p : kPrefectures) prefectures.push_back(lit(p));
  for (const char* d : kDesignated) designated.push_back(lit(d));

  // Every distinct address, in first-appearance order.
  std::vector<Chars> addresses;
  std::set<Chars> known;
  for (const skkzip::ZipEntry& z : zip)
    for (const std::string& a : z.addresses) {
      Chars c = chars_of(a);
      // The set keeps only the first occurrence of a repeated address. Later steps also use it to
      // look up shorter addresses.
      if (c.empty() || !known.insert(c).second) continue;
      for (uint16_t ch : c)
        if (const uint16_t code = internal_code(ch)) ++out.frequency[code];
      addresses.push_back(std::move(c));
    }
  out.addresses = addresses.size();

  std::vector<Found> found;
  for (const Chars& a : addresses) {
    int pref = 0;
    for (size_t p = 0; p < prefectures.size() && pref == 0; ++p)
      if (starts(a, prefectures[p])) pref = static_cast<int>(p) + 1;
    if (pref == 0) continue;
    const size_t at = prefectures[static_cast<size_t>(pref) - 1].size();
    const Chars r = part(a, at, a.size());
    // A rest shorter than two characters cannot hold a name plus its suffix.
    if (r.size() < 2) continue;
    // A shorter address that begins this one names its municipality.
    bool inside = false;
    // Tries every prefix longer than the prefecture by at least one character and shorter than the
    // address. Example: 秋田県秋田市大町 has 秋田県秋田市 in the data, so it is a town area and is skipped.
    for (size_t n = at + 1; n < a.size() && !inside; ++n) inside = known.count(part(a, 0, n)) != 0;
    if (inside) continue;
    const uint16_t last = r.back();
    Found f;
    f.prefecture = pref;
    // The search starts at the rest's second character, so a district needs at least one name
    // character before 郡.
    const auto gun = std::find(r.begin() + 1, r.end(), kGun);
    const Chars* city = nullptr;
    for (const Chars& d : designated)
      if (starts(r, d)) city = &d;
    // gun + 2 < end requires at least a name character and the suffix after 郡.
    if ((last == kMachi || last == kMura) && gun != r.end() && gun + 2 < r.end()) {
      const size_t g = static_cast<size_t>(gun - r.begin()) + 1;
      f.kind = last == kMachi ? 4 : 5;
      f.parent = part(r, 0, g);
      f.name = part(r, g, r.size());
    } else if (last == kKu && city != nullptr && r.size() >= city->size() + 2) {
      f.kind = 2;
      f.parent = *city;
      f.name = part(r, city->size(), r.size());
    } else if (last == kShi && city == nullptr) {
      f.kind = 1;
      f.name = r;
    } else if (last == kKu && pref == kTokyo) {
      f.kind = 2;
      f.name = r;
    } else if (last == kMachi || last == kMura) {
      f.kind = last == kMachi ? 4 : 5;
      f.name = r;
    } else {
      // Anything else is dropped, including a 区 that belongs to an ordinary city's town area.
      continue;
    }
    found.push_back(std::move(f));
  }

  // Entries: prefectures, then each kind in first-appearance order.
  struct Pending {
    int prefecture, kind;
    Chars parent, name;  // parent: the district or city name, empty for the prefecture
  };
  std::vector<Pending> cities, cities_with_wards, wards, districts, towns, villages;
  std::set<std::pair<int, Chars>> seen_city, seen_district;
  for (const Found& f : found) {
    // A city with wards and a district are created once, at the first ward, town or village that
    // names them. They keep kind 1 or 3 and have an empty parent.
    if (f.kind == 2 && !f.parent.empty() && seen_city.insert({f.prefecture, f.parent}).second)
      cities_with_wards.push_back({f.prefecture, 1, {}, f.parent});
    if (f.kind >= 4 && !f.parent.empty() && seen_district.insert({f.prefecture, f.parent}).second)
      districts.push_back({f.prefecture, 3, {}, f.parent});
    if (f.kind == 1) cities.push_back({f.prefecture, 1, {}, f.name});
    if (f.kind == 2) wards.push_back({f.prefecture, 2, f.parent, f.name});
    if (f.kind == 4) towns.push_back({f.prefecture, 4, f.parent, f.name});
    if (f.kind == 5) villages.push_back({f.prefecture, 5, f.parent, f.name});
  }
  std::vector<Pending> order;
  // Concatenation order puts cities with wards after plain cities and before the wards. Districts
  // come before towns and villages, so every parent already holds a position when its children are
  // placed.
  for (auto* group : {&cities, &cities_with_wards, &wards, &districts, &towns, &villages})
    order.insert(order.end(), group->begin(), group->end());

  for (size_t p = 0; p < prefectures.size(); ++p) {
    dicw::WordEntry e;
    e.id = static_cast<uint16_t>(p + 1);
    const Chars& name = prefectures[p];
    // k + 1 < size leaves out the last character, the prefecture suffix.
    for (size_t k = 0; k + 1 < name.size(); ++k) e.codes.push_back(internal_code(name[k]));
    out.entries.push_back(std::move(e));
    ++out.kinds[0];
  }
  // The position of each parent by (prefecture, kind, name).
  std::map<std::tuple<int, int, Chars>, size_t> position;
  for (const Pending& w : order) {
    // pos is the count before the push, so refused entries leave no gap. The first entry after the
    // prefectures sits at position 47 with identifier 49.
    const size_t pos = out.entries.size();
    dicw::WordEntry e;
    e.id = static_cast<uint16_t>(pos + 2);
    e.kind = static_cast<uint16_t>(w.kind);
    e.parent = static_cast<uint16_t>(w.prefecture);
    if (!w.parent.empty()) {
      // Wards look for a kind-1 city and towns or villages for a kind-3 district. When the parent
      // was refused, the child is dropped without being listed in refused.
      const auto it = position.find({w.prefecture, w.kind == 2 ? 1 : 3, w.parent});
      if (it == position.end()) continue;  // its parent was refused
      // Example: 札幌市 at position 49 gives its wards the parent value 50.
      e.parent = static_cast<uint16_t>(it->second + 1);
    }
    // The stored name drops the suffix, so it must be 1 to 10 characters. A character that has no
    // internal code (a one-byte one) also refuses the entry.
    bool fits = w.name.size() >= 2 && w.name.size() - 1 <= 10;
    for (size_t k = 0; fits && k + 1 < w.name.size(); ++k) {
      e.codes.push_back(internal_code(w.name[k]));
      fits = e.codes.back() != 0;
    }
    if (!fits) {
      out.refused.push_back(text_of(w.name));
      continue;
    }
    // Recorded only for accepted entries, keyed by the entry's own kind, which is the key later
    // children search under.
    position[{w.prefecture, w.kind, w.name}] = pos;
    out.entries.push_back(std::move(e));
    ++out.kinds[w.kind];
  }
  return out;
}

bool lexicon_bytes(std::string_view utf8, std::string& out, std::string* error) {
  out.clear();
  size_t line_no = 0;
  for (size_t at = 0; at < utf8.size();) {
    // With no further LF, find gives npos and min clamps it to the end, so a last line without LF
    // is still read.
    const size_t end = std::min(utf8.find('\n', at), utf8.size());
    std::string_view line = utf8.substr(at, end - at);
    at = end + 1;
    // Blank and comment lines are still counted, so error line numbers match the text.
    ++line_no;
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty()) continue;
    std::string sjis;
    const Chars c = plat::utf8_to_sjis(line, sjis) ? chars_of(sjis) : Chars{};
    // Rejects a line whose conversion failed (empty characters) or that holds any one-byte
    // character, including ASCII letters.
    const bool two_byte = !c.empty() && std::all_of(c.begin(), c.end(), [](uint16_t ch) { return ch > 0xFF; });
    if (!two_byte || c.size() > 32) {
      if (error != nullptr)
        *error = "line " + std::to_string(line_no) + ": not a word of at most 32 two-byte characters";
      // out keeps the lines accepted before the faulty one.
      return false;
    }
    out += sjis;
    out += '\n';
  }
  return true;
}

namespace {

// The names of the parameter words that key search reads.
constexpr const char* kWordNames[21] = {
    "join_overlap", "ratio_low", "ratio_high", "width_low", "width_high", "wide_width", "wide_height",
    "wide_height2", "wide_aspect", "reference_dpi", "minimum_distance", "minimum_step", "minimum_depth",
    "pair_ratio", "pair_width", "accept_confidence", "reject_confidence", "confidence_scale", "alone_ratio",
    "prefecture_reach", "key_gap"};

}  // namespace

bool word_params_from_text(std::string_view utf8, WordParams& out, std::string* error) {
  out = WordParams{};
  // Every one of the 99 words defaults to 0 unless the text sets it.
  out.words.assign(99, 0.0);
  auto fail = [&](size_t line, const std::string& what) {
    if (error != nullptr) *error = "line " + std::to_string(line) + ": " + what;
    return false;
  };
  std::set<std::string> given;
  // key_gap is word 20, so key_gap followed by w20 fails as given twice even though the raw names
  // differ.
  std::set<int> words_given;  // a word by its name and as wN is one word
  size_t line_no = 0;
  for (size_t at = 0; at < utf8.size();) {
    const size_t end = std::min(utf8.find('\n', at), utf8.size());
    std::string_view line = utf8.substr(at, end - at);
    at = end + 1;
    ++line_no;
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const auto trim = [](std::string_view s) {
      while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\t')) s.remove_suffix(1);
      while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
      return s;
    };
    line = trim(line);
    if (line.empty()) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail(line_no, "no '='");
    const std::string name(trim(line.substr(0, eq)));
    const std::string value(trim(line.substr(eq + 1)));
    if (!given.insert(name).second) return fail(line_no, name + " given twice");
    if (name == "key_classes") {
      std::string sjis;
      if (!plat::utf8_to_sjis(value, sjis)) return fail(line_no, "key_classes not in code page 932");
      for (uint16_t c : chars_of(sjis)) {
        // Spaces between the key characters are ignored, and repeated characters are kept once.
        if (c == ' ') continue;
        const uint16_t code = internal_code(c);
        if (code == 0) return fail(line_no, "key_classes holds a one-byte character");
        if (std::find(out.key_classes.begin(), out.key_classes.end(), code) == out.key_classes.end())
          out.key_classes.push_back(code);
      }
      continue;
    }
    char* stop = nullptr;
    const double v = std::strtod(value.c_str(), &stop);
    // The whole value must parse as a finite number. This check runs before the name is looked up,
    // so a bad value is reported even for an unknown name.
    if (value.empty() || *stop != '\0' || !std::isfinite(v)) return fail(line_no, "not a number: " + value);
    if (name == "dmax1" || name == "mmin" || name == "dmax2") {
      if (v != std::floor(v) || std::fabs(v) > 2147483647.0) return fail(line_no, name + " not a 32-bit integer");
      (name == "dmax1" ? out.dmax1 : name == "mmin" ? out.mmin : out.dmax2) = static_cast<int32_t>(v);
      continue;
    }
    int word = -1;
    for (int i = 0; i < 21; ++i)
      if (name == kWordNames[i]) word = i;
    if (word < 0 && name.size() > 1 && name[0] == 'w') {
      char* wend = nullptr;
      const long n = std::strtol(name.c_str() + 1, &wend, 10);
      // Only w0 to w98 are accepted, so w99 is an unknown name.
      if (*wend == '\0' && n >= 0 && n < 99) word = static_cast<int>(n);
    }
    if (word < 0) return fail(line_no, "unknown name " + name);
    if (!words_given.insert(word).second) return fail(line_no, name + " given twice");
    // The stored form is round(v × 100) in 16 bits. 655.35 gives 65535 and is allowed, while 656
    // fails.
    if (v < 0 || std::lround(v * 100) > 0xFFFF) return fail(line_no, name + " outside 0 to 655.35");
    out.words[static_cast<size_t>(word)] = v;
  }
  // These end checks report the last line read. At least nine distinct key classes are required.
  if (out.key_classes.size() < 9) return fail(line_no, "key_classes must name the nine keys");
  for (const char* needed : {"dmax1", "mmin", "dmax2"})
    if (given.count(needed) == 0) return fail(line_no, std::string(needed) + " missing");
  return true;
}

std::vector<uint8_t> key_entry_bytes(const WordParams& params, const std::vector<uint16_t>& more) {
  // 500 sixteen-bit words (1000 bytes). Word 0 holds the class count, words 1 to 398 the classes,
  // and the parameters start at word 401. Unused words stay 0.
  constexpr size_t kMostClasses = 398, kParamWord = 401, kWords = 500;
  std::vector<uint16_t> classes = params.key_classes;
  for (uint16_t c : more) {
    // Stops adding classes at 398. Zero and repeated classes are skipped.
    if (classes.size() >= kMostClasses) break;
    if (c != 0 && std::find(classes.begin(), classes.end(), c) == classes.end()) classes.push_back(c);
  }
  // Empty when the text alone exceeds 398 classes, or when there are more than 99 parameter words.
  if (classes.size() > kMostClasses || params.words.size() > kWords - kParamWord) return {};
  std::vector<uint8_t> out(2 * kWords, 0);
  auto put = [&](size_t word, long v) {
    out[2 * word] = static_cast<uint8_t>(v);
    out[2 * word + 1] = static_cast<uint8_t>(v >> 8);
  };
  put(0, static_cast<long>(classes.size()));
  for (size_t i = 0; i < classes.size(); ++i) put(1 + i, classes[i]);
  for (size_t i = 0; i < params.words.size(); ++i) {
    // Example: reference_dpi (word 9) = 200 lands at word 410 as 20000.
    const long v = std::lround(params.words[i] * 100);
    if (v < 0 || v > 0xFFFF) return {};
    put(kParamWord + i, v);
  }
  return out;
}

}  // namespace dicbuild
