// Generator of knowledge-processing groups. Its texts are written as byte
// values (testkit compiles without the Shift-JIS character set).
#include "testkit/knowgen.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/text.h"

namespace testkit {
namespace {

// The two half-width sound-mark bytes; units_of joins them to the kana before them.
constexpr uint8_t kVoiced = 0xDE;
constexpr uint8_t kSemiVoiced = 0xDF;

// A lead byte and the byte after it become one code with the lead in the high byte. A lead byte at
// the very end, and every other byte, stays a one-byte code.
std::vector<uint16_t> codes_of(const std::string& sjis) {
  std::vector<uint16_t> out;
  for (size_t i = 0; i < sjis.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(sjis[i]);
    if (plat::sjis_lead(c) && i + 1 < sjis.size()) {
      out.push_back(static_cast<uint16_t>((c << 8) | static_cast<uint8_t>(sjis[++i])));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// A half-width reading as kana with their marks.
std::vector<std::pair<uint8_t, uint8_t>> units_of(const std::string& reading) {
  // A mark joins the previous unit only if that unit has no mark yet; a mark at the start, or a
  // second mark, becomes a unit of its own with mark 0.
  std::vector<std::pair<uint8_t, uint8_t>> out;
  for (const char ch : reading) {
    const uint8_t c = static_cast<uint8_t>(ch);
    if ((c == kVoiced || c == kSemiVoiced) && !out.empty() && out.back().second == 0) {
      out.back().second = c;
    } else {
      out.push_back({c, 0});
    }
  }
  return out;
}

// The candidate code of a kana with its mark in a field of either form.
uint16_t kana_code(uint8_t base, uint8_t mark, bool jis8) {
  // In a one-byte field a marked kana keeps its two bytes, base high and mark low, as KnowChar
  // describes.
  if (jis8) return mark != 0 ? static_cast<uint16_t>((base << 8) | mark) : base;
  // Otherwise the code is the full-width form from plat::mbbtombc, and a marked kana takes that
  // code plus 1 or 2.
  const unsigned wide = plat::mbbtombc(base);
  if (mark == 0) return static_cast<uint16_t>(wide);
  if (base == 0xB3) return 0x8394;  // ｳﾞ
  // The voiced and semi-voiced katakana follow their plain kana.
  return static_cast<uint16_t>(wide + (mark == kVoiced ? 1 : 2));
}

bool slot_has(const KnowChar& slot, uint16_t c) { return std::find(slot.begin(), slot.end(), c) != slot.end(); }

// Whether `w` has every character among the slots from `at`.
bool fits_at(const std::vector<uint16_t>& w, const std::vector<KnowChar>& chars, size_t at) {
  // A word that would run past the last slot never fits.
  if (at + w.size() > chars.size()) return false;
  for (size_t i = 0; i < w.size(); ++i)
    if (!slot_has(chars[at + i], w[i])) return false;
  return true;
}

// Writes a code back as bytes, high byte first when it has two, which undoes codes_of for the
// codes it builds.
void append(std::string& out, uint16_t code) {
  if (code > 0xFF) out += static_cast<char>(code >> 8);
  out += static_cast<char>(code & 0xFF);
}

}  // namespace

// Names whose written form appears more than once are left out of surnames_ and given_, but their
// codes still go into the pool. The set keeps the pool's codes distinct and sorted, so the pool
// does not depend on the order of the list.
KnowGen::KnowGen(std::vector<KnowName> names, std::vector<KnowAddress> addresses, uint32_t seed)
    : names_(std::move(names)), addresses_(std::move(addresses)), rng_(seed) {
  std::map<std::string, int> written_count;
  for (const KnowName& n : names_) ++written_count[n.written];
  std::set<uint16_t> pool;
  for (size_t i = 0; i < names_.size(); ++i) {
    const KnowName& n = names_[i];
    for (const uint16_t c : codes_of(n.written)) pool.insert(c);
    const auto units = units_of(n.reading);
    const bool plain_unit = std::any_of(units.begin(), units.end(), [](const auto& u) { return u.second == 0; });
    const size_t len = codes_of(n.written).size();
    // A plain unit is required because name() puts a wrong reading only at a unit without a mark;
    // written forms of 1 to 3 codes are the only ones taken.
    if (written_count[n.written] != 1 || !plain_unit || len < 1 || len > 3) continue;
    (n.surname ? surnames_ : given_).push_back(i);
  }
  pool_.assign(pool.begin(), pool.end());
  std::map<std::string, int> code_count;
  for (const KnowAddress& a : addresses_) ++code_count[a.code];
  for (size_t i = 0; i < addresses_.size(); ++i)
    if (code_count[addresses_[i].code] == 1) single_codes_.push_back(i);
}

// Draws from rng_, so a fixed seed gives the same sequence of other kanji.
uint16_t KnowGen::other_kanji() { return pool_[std::uniform_int_distribution<size_t>(0, pool_.size() - 1)(rng_)]; }

// Whether the only way the listed names fit the candidates is `truth`:
// no single entry of another text, and for a full name (kind 2) no other
// surname and given name.
bool KnowGen::unique_fit(const std::vector<KnowChar>& chars, int kind, const std::string& truth) const {
  // Kind 0 checks surnames only, kind 1 given names only, and kind 2 every entry. heads is keyed
  // by a surname's length and tails by the slot where a given name starts, so a key present in
  // both gives a pair that covers all n slots exactly.
  const size_t n = chars.size();
  std::map<size_t, std::set<std::string>> heads, tails;
  for (const KnowName& e : names_) {
    const bool wanted = kind == 2 || (kind == 0) == e.surname;
    if (!wanted) continue;
    const std::vector<uint16_t> w = codes_of(e.written);
    // Any single wanted entry of exactly n codes that fits every slot, other than the truth, makes
    // the fit ambiguous.
    if (w.size() == n && fits_at(w, chars, 0) && e.written != truth) return false;
    if (kind != 2 || w.size() >= n) continue;
    if (e.surname && fits_at(w, chars, 0)) heads[w.size()].insert(e.written);
    if (!e.surname && fits_at(w, chars, n - w.size())) tails[n - w.size()].insert(e.written);
  }
  // With 4 slots, a 2-code surname fitting slots 0 and 1 lands in heads[2], and a 2-code given
  // name fitting slots 2 and 3 lands in tails[2]. Any such pair whose joined text differs from
  // truth fails.
  for (const auto& [k, h] : heads) {
    const auto t = tails.find(k);
    if (t == tails.end()) continue;
    for (const std::string& s : h)
      for (const std::string& g : t->second)
        if (s + g != truth) return false;
  }
  return true;
}

KnowChar KnowGen::slot_of(uint16_t truth, bool confused, size_t fill) {
  // A small pool cannot give more distinct others than it holds.
  const int others = static_cast<int>(pool_.size()) - 1;
  // The rank is capped at the pool size, so both loops end: the first needs at most pool size - 1
  // codes other than truth, and the second at most fill codes, which is capped at the pool size.
  // For example, a draw of 3 puts two other codes first and the truth at index 2.
  const int rank = std::min(confused ? std::uniform_int_distribution<int>(2, 4)(rng_) : 1, others + 1);
  fill = std::min(fill, pool_.size());
  KnowChar slot;
  while (static_cast<int>(slot.size()) < rank - 1) {
    const uint16_t c = other_kanji();
    if (c != truth && !slot_has(slot, c)) slot.push_back(c);
  }
  slot.push_back(truth);
  while (slot.size() < fill) {
    const uint16_t c = other_kanji();
    if (!slot_has(slot, c)) slot.push_back(c);
  }
  return slot;
}

std::vector<KnowChar> KnowGen::confuse(const std::string& written, int places, int kind) {
  const std::vector<uint16_t> truth = codes_of(written);
  // Each try confuses `places` random positions: the first places of a shuffled order. The slots
  // are filled to 5 candidates, and the result is kept only if it passes unique_fit. After 200
  // failures the empty result tells name() to pick again.
  for (int attempt = 0; attempt < 200; ++attempt) {
    std::vector<size_t> order(truth.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng_);
    const std::set<size_t> confused(order.begin(), order.begin() + std::min<size_t>(places, order.size()));
    std::vector<KnowChar> chars;
    for (size_t i = 0; i < truth.size(); ++i) {
      chars.push_back(slot_of(truth[i], confused.count(i) != 0, 5));
    }
    if (unique_fit(chars, kind, written)) return chars;
  }
  return {};
}

KnowField KnowGen::reading_field(const std::string& halfwidth, bool jis8) {
  KnowField f;
  f.jis8 = jis8;
  f.category = 0x10;
  for (const auto& [base, mark] : units_of(halfwidth)) f.chars.push_back({kana_code(base, mark, jis8)});
  return f;
}

// If all 100 picks fail, the group comes back with default, empty fields. For kind 2 the surname
// comes first in both written and reading.
KnowGroup KnowGen::name(int kind, int places, bool wrong_reading, bool jis8) {
  KnowGroup g;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto pick = [&](const std::vector<size_t>& from) -> const KnowName& {
      return names_[from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng_)]];
    };
    std::string written, reading;
    if (kind == 0 || kind == 2) {
      const KnowName& s = pick(surnames_);
      written += s.written;
      reading += s.reading;
    }
    if (kind == 1 || kind == 2) {
      const KnowName& n = pick(given_);
      written += n.written;
      reading += n.reading;
    }
    std::vector<KnowChar> chars = confuse(written, places, kind);
    if (chars.empty()) continue;
    g.written = written;
    g.reading = reading;
    g.kanji.chars = std::move(chars);
    g.kanji.category = kind == 0 ? 0x200 : kind == 1 ? 0x100 : 0x400;
    g.yomi = reading_field(reading, jis8);
    // Second candidates: another kana; a wrong first at one plain kana.
    const auto units = units_of(reading);
    std::vector<size_t> plain;
    for (size_t i = 0; i < units.size(); ++i)
      if (units[i].second == 0) plain.push_back(i);
    // The wrong position is drawn among the plain units; units.size() matches no index, so no slot
    // is wrong.
    const size_t wrong = wrong_reading ? plain[std::uniform_int_distribution<size_t>(0, plain.size() - 1)(rng_)]
                                       : units.size();
    for (size_t i = 0; i < units.size(); ++i) {
      uint8_t other = units[i].first;
      while (other == units[i].first) other = static_cast<uint8_t>(std::uniform_int_distribution<int>(0xB1, 0xDD)(rng_));
      // yomi's slots line up with units because reading_field built them from the same
      // units_of(reading).
      KnowChar& slot = g.yomi.chars[i];
      const uint16_t code = kana_code(other, 0, jis8);
      // At the wrong position the other kana goes in front, so the truth drops to rank 2.
      // Elsewhere it is appended as the second candidate, so every reading slot has two
      // candidates.
      if (i == wrong) {
        slot.insert(slot.begin(), code);
      } else {
        slot.push_back(code);
      }
    }
    return g;
  }
  return g;
}

KnowGroup KnowGen::unlisted(int kind, bool jis8) {
  KnowGroup g;
  // 4 slots for a full name, 2 otherwise. Each slot gets 5 distinct pool codes, and the written
  // form is the first candidate of each slot.
  const size_t n = kind == 2 ? 4 : 2;
  for (int attempt = 0; attempt < 500; ++attempt) {
    std::vector<KnowChar> chars(n);
    std::string written;
    for (KnowChar& slot : chars) {
      while (slot.size() < 5) {
        const uint16_t c = other_kanji();
        if (!slot_has(slot, c)) slot.push_back(c);
      }
      append(written, slot[0]);
    }
    // No listed name fits at all: the true text is one no entry has.
    if (!unique_fit(chars, kind, std::string(1, '\0'))) continue;
    std::string reading;
    // The reading is n + 1 random one-byte kana; after 500 failed tries a default group is
    // returned.
    for (size_t i = 0; i < n + 1; ++i)
      reading += static_cast<char>(std::uniform_int_distribution<int>(0xB1, 0xDD)(rng_));
    g.written = written;
    g.reading = reading;
    g.kanji.chars = std::move(chars);
    g.kanji.category = kind == 0 ? 0x200 : kind == 1 ? 0x100 : 0x400;
    g.yomi = reading_field(reading, jis8);
    return g;
  }
  return g;
}

KnowGroup KnowGen::address(int places, bool jis8) {
  KnowGroup g;
  g.type = 0x10;
  const KnowAddress& a =
      addresses_[single_codes_[std::uniform_int_distribution<size_t>(0, single_codes_.size() - 1)(rng_)]];
  g.written = a.address;
  const std::vector<uint16_t> truth = codes_of(a.address);
  std::vector<size_t> order(truth.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), rng_);
  // Unlike name(), there is no uniqueness check. With fill 0, an unconfused slot holds only the
  // true code, and a confused one holds the others ahead of it.
  const std::set<size_t> confused(order.begin(), order.begin() + std::min<size_t>(places, order.size()));
  for (size_t i = 0; i < truth.size(); ++i) {
    g.kanji.chars.push_back(slot_of(truth[i], confused.count(i) != 0, 0));
  }
  // A block number after the address: １２－３.
  for (const uint16_t c : {0x8250, 0x8251, 0x817C, 0x8252}) g.kanji.chars.push_back({static_cast<uint16_t>(c)});
  g.kanji.category = 0x8000;
  g.zip.jis8 = jis8;
  g.zip.category = 0x4;
  for (const char d : a.code) {
    const uint8_t digit = static_cast<uint8_t>(d);
    // Postal digits stay one byte in a one-byte field and are made full-width otherwise.
    g.zip.chars.push_back({static_cast<uint16_t>(jis8 ? digit : plat::mbbtombc(digit))});
  }
  return g;
}

namespace {

// Any bits not listed, 0x10 included, print as KAT.
const char* category_name(uint32_t bits) {
  switch (bits) {
    case 0x200: return "NM1";
    case 0x100: return "NM2";
    case 0x400: return "NAM";
    case 0x8000: return "ADR";
    case 0x4: return "NUM";
    default: return "KAT";
  }
}

void field_text(std::string& out, const std::string& name, int seq, const KnowField& f) {
  // The geometry is synthetic: characters sit in 40-pixel columns from L=10, and field seq takes
  // rows 50*seq to 50*seq+40. With seq 2 and 3 characters, R=130, U=100 and D=140, and the second
  // character spans L=50 to R=88.
  out += "<FIELD NAME=\"" + name + "\" SEQ=" + std::to_string(seq) + " TYPE=RECOG STATUS=OK L=10 R=" +
         std::to_string(10 + 40 * f.chars.size()) + " U=" + std::to_string(50 * seq) + " D=" +
         std::to_string(50 * seq + 40) + ">\n";
  for (size_t i = 0; i < f.chars.size(); ++i) {
    const int l = static_cast<int>(10 + 40 * i);
    out += "<CHAR L=" + std::to_string(l) + " R=" + std::to_string(l + 38) + " U=" + std::to_string(50 * seq) +
           " D=" + std::to_string(50 * seq + 40) + " STATUS=OK CAT=" + category_name(f.category) +
           (f.jis8 ? " CODE=JIS8> " : " CODE=S_JIS> ");
    for (size_t k = 0; k < f.chars[i].size(); ++k) {
      out += '[';
      append(out, f.chars[i][k]);
      // Candidates print as [code] followed by a score of 10 times their rank: 10, 20, 30 and so
      // on.
      out += ']' + std::to_string(10 * (k + 1));
    }
    out += "</CHAR>\n";
  }
  out += "</FIELD>\n";
}

}  // namespace

std::string know_result_text(const std::vector<KnowGroup>& groups) {
  std::string out = "<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\n<CLASS LABEL=\"KNOW\" SID=\"0001\">\n";
  for (size_t i = 0; i < groups.size(); ++i) {
    const KnowGroup& g = groups[i];
    const std::string n = std::to_string(i + 1);
    out += "<AI NAME=\"G" + n + "\" TYPE=";
    // Any type other than 0x10 or 0x20, the default 0x02 included, prints as NAME.
    out += g.type == 0x10 ? "ADDRESS" : g.type == 0x20 ? "PERSONAL" : "NAME";
    if (g.type == 0x20) out += " DICT=\"" + g.dict + "\"";
    if (!g.zip.chars.empty()) out += " ZIP=\"Z" + n + "\"";
    if (!g.yomi.chars.empty()) out += " YOMI=\"Y" + n + "\"";
    if (!g.kanji.chars.empty()) out += " KANJI=\"K" + n + "\"";
    out += ">\n";
  }
  // All AI records come first, then the fields. One running seq numbers them across groups in the
  // order K, Y, Z, and empty fields take no number.
  int seq = 0;
  for (size_t i = 0; i < groups.size(); ++i) {
    const KnowGroup& g = groups[i];
    const std::string n = std::to_string(i + 1);
    if (!g.kanji.chars.empty()) field_text(out, "K" + n, ++seq, g.kanji);
    if (!g.yomi.chars.empty()) field_text(out, "Y" + n, ++seq, g.yomi);
    if (!g.zip.chars.empty()) field_text(out, "Z" + n, ++seq, g.zip);
  }
  return out;
}

}  // namespace testkit
