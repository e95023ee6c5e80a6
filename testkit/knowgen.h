// Generator of knowledge-processing groups (fixed seeds): name, address and
// personal groups drawn from word lists, as fields of candidates and as the
// result text of a page that holds them.
//
//   KnowGen::name      a listed surname, given name or full name, its true
//                      written characters at ranks 2 to 4 behind characters
//                      of other entries, its reading with one wrong first
//                      candidate or right
//   KnowGen::unlisted  a name in no list, of characters of other entries
//   KnowGen::address   the address of a postal code, with its ZIP field
//   know_result_text   the page's result text (fields K<i>, Y<i>, Z<i>)
//
// Every confusable candidate is chosen so that no other entry (nor, for a
// full name, another surname and given name) has all its written characters
// among the candidates: the true entry is the only one that fits. Names are
// taken only when no other entry shares their written form, and readings
// are wrong only at a kana without a sound mark, whose first byte alone
// cannot tell the entry.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace testkit {

// A listed name: half-width reading and written form, Shift-JIS.
struct KnowName {
  std::string reading;
  std::string written;
  bool surname = true;
};

// A postal code and one of its addresses (Shift-JIS).
struct KnowAddress {
  std::string code;
  std::string address;
};

// One character's candidates in order: two-byte codes (first byte high);
// in a one-byte field, one-byte codes and a kana with its mark as its two
// bytes.
using KnowChar = std::vector<uint16_t>;

struct KnowField {
  std::vector<KnowChar> chars;
  bool jis8 = false;
  uint32_t category = 0;  // category bits of every character (0x200 NM1, 0x100 NM2, 0x400 NAM, 0x8000 ADR, 4 NUM, 0x10 KAT)
};

struct KnowGroup {
  uint16_t type = 0x02;  // 0x02 name, 0x10 address, 0x20 personal
  std::string written;   // the true written form ("" for an unlisted name: the text stays)
  std::string reading;   // the true reading, half-width
  KnowField kanji;
  KnowField yomi;        // empty for an address
  KnowField zip;         // addresses only
  std::string dict;      // personal groups: the list path
};

class KnowGen {
 public:
  KnowGen(std::vector<KnowName> names, std::vector<KnowAddress> addresses, uint32_t seed);

  // kind 0 surname, 1 given name, 2 surname and given name; `places` (1 or
  // 2) written characters at ranks 2 to 4; `wrong_reading`: one reading
  // character has a wrong first candidate.
  KnowGroup name(int kind, int places, bool wrong_reading, bool jis8);
  KnowGroup unlisted(int kind, bool jis8);
  // An address of a code that has only that address, confused at ranks 2
  // to 4 in `places` places, followed by a block number.
  KnowGroup address(int places, bool jis8);

  // The half-width reading as a field's characters (full-width katakana, or
  // one-byte codes in a one-byte field).
  static KnowField reading_field(const std::string& halfwidth, bool jis8);

 private:
  bool unique_fit(const std::vector<KnowChar>& chars, int kind, const std::string& truth) const;
  std::vector<KnowChar> confuse(const std::string& written, int places, int kind);
  uint16_t other_kanji();
  // The true code at rank 1, or (confused) at a rank from 2 to 4 behind
  // other kanji; other kanji after it up to `fill` candidates.
  KnowChar slot_of(uint16_t truth, bool confused, size_t fill);

  std::vector<KnowName> names_;
  std::vector<KnowAddress> addresses_;
  std::vector<size_t> surnames_, given_;   // names whose written form no other entry has
  std::vector<size_t> single_codes_;       // addresses of codes with one address
  std::vector<uint16_t> pool_;             // kanji of the names
  std::mt19937 rng_;
};

// The result text of a page holding the groups: per group i (from 1) an AI
// record "G<i>" and the fields "K<i>" (written form), "Y<i>" (reading) and
// "Z<i>" (postal code), in the result text's own form.
std::string know_result_text(const std::vector<KnowGroup>& groups);

}  // namespace testkit
