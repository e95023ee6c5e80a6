// The rule-program assembler and disassembler.
//
// Index
//   opcodes       Family, kFamilies, family_of, mnemonic_of
//   assembling    Line parsing, first pass (layout and labels), second pass
//                 (targets)
//   disassembling rule_disassemble
//   payloads      rule_program_payload, rule_leaf_payload, rule_from_payloads
#include "tools/ruleasm/ruleasm.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>

#include "Moji_Recog/src/dicwrite.h"

namespace ruleasm {
namespace {

// Where pc begins, so the first instruction lands at word 0x3000 unless an org moves it.
constexpr uint32_t kTreeStart = 0x3000;
// Highest word index that can be laid or targeted; a target above 0xFFFF carries its bit 16 into
// the operand's bit 0x01.
constexpr uint32_t kMaxWord = 0x1FFFF;
// Entry slots run 1 .. 0x3FF; word 0 holds the start instead.
constexpr uint32_t kEntrySlots = 0x400;
// Number of store pairs laid by "head": 3 words plus 10 × 2 gives the 23 words (46 bytes) of the
// head.
constexpr int kHeadStores = 10;

// One opcode family: its mnemonic, the opcode (or its high nibble when the
// low nibble is a suffix) and whether a word follows.
struct Family {
  const char* name;
  uint8_t opcode;
  bool suffix;
  bool word;
};
// Order matters: family_of returns kFamilies[21] for nop. "nop" and "jmp" share 0xC0, but nop is a
// suffix family, so "nop.7" ORs to 0xC7 while jmp stays exact.
constexpr Family kFamilies[] = {
    {"leaf", 0x00, true, true},   {"seg", 0x10, true, true},    {"segp", 0x20, true, true},
    {"stroke", 0x30, true, true}, {"dx", 0x40, true, false},    {"dy", 0x50, true, false},
    {"bend", 0x60, true, true},   {"dent", 0x70, true, true},   {"area", 0x80, true, true},
    {"short", 0x90, true, true},  {"pick", 0xA0, true, false},  {"icall", 0xB0, true, true},
    {"jmp", 0xC0, false, true},   {"jge", 0xC1, false, true},   {"jlt", 0xC2, false, true},
    {"jz", 0xC3, false, true},    {"jnz", 0xC4, false, true},   {"call", 0xC5, false, true},
    {"ret", 0xC6, false, false},  {"build", 0xCC, false, false}, {"prof", 0xCF, false, false},
    {"nop", 0xC0, true, false},   {"subr", 0xD0, false, false}, {"subi", 0xD1, false, false},
    {"addr", 0xD2, false, false}, {"addi", 0xD3, false, false}, {"divr", 0xD4, false, false},
    {"divi", 0xD5, false, false}, {"mulr", 0xD6, false, false}, {"muli", 0xD7, false, false},
    {"hir", 0xD8, false, false},  {"hii", 0xD9, false, false},  {"lor", 0xDA, false, false},
    {"loi", 0xDB, false, false},  {"ldr", 0xDC, false, false},  {"ldi", 0xDD, false, false},
    {"sth", 0xDE, false, false},  {"stl", 0xDF, false, false},  {"fail", 0xE0, true, false},
    {"store", 0xF0, true, true},
};

// Build (0xCC) sits inside the 0xC7 .. 0xCE range and is cut out; 0xCF is prof.
bool is_nop(uint8_t op) { return op >= 0xC7 && op <= 0xCE && op != 0xCC; }

// The family of an opcode (for the disassembler).
const Family& family_of(uint8_t op) {
  // In the 0xC_ row, every byte is either a nop or the exact opcode of a non-suffix family (0xC0
  // .. 0xC6, 0xCC, 0xCF).
  if ((op >> 4) == 0xC) {
    if (is_nop(op)) return kFamilies[21];
    for (const Family& f : kFamilies)
      if (!f.suffix && f.opcode == op) return f;
  }
  // Each of 0xD0 .. 0xDF is the exact opcode of one register or immediate family.
  if ((op >> 4) == 0xD)
    for (const Family& f : kFamilies)
      if (f.opcode == op) return f;
  // Other opcodes go by high nibble to their suffix family. The 0xC_ row is excluded, so nop's
  // 0xC0 never claims them.
  for (const Family& f : kFamilies)
    if (f.suffix && f.opcode == (op & 0xF0) && (op >> 4) != 0xC) return f;
  return kFamilies[0];
}

// Uppercase hex with a 0x prefix, e.g. 12288 gives "0x3000"; its output reads back through
// number().
std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}

// The whole token must parse. "0x" alone is read in base 10, stops at the 'x' and fails; a value
// past uint32 gives an error code and fails too.
std::optional<uint32_t> number(std::string_view s) {
  uint32_t v = 0;
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2), base = 16;
  if (s.empty()) return std::nullopt;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Runs of blanks, tabs, commas and CRs collapse, so no empty tokens appear. "jmp 1,0x10" gives
// three tokens; a colon stays glued to its token.
std::vector<std::string> split(std::string_view line) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == ',' || c == '\r') {
      if (!cur.empty()) out.push_back(cur), cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// A word whose value is a target still to be resolved.
struct Fixup {
  // For an instruction, the index of its opcode word (the target goes in the next word); for an
  // entry, the slot word itself.
  uint32_t at;         // word index of the instruction
  std::string target;  // label or number
  int line;
  // False only for entries, whose slot takes the 16-bit target directly.
  bool with_operand;   // the target's bit 16 goes to the operand
};

// Keeps state across lines: line() lays words and records labels and fixups in one pass, then
// finish() resolves every target once all labels are known.
struct Assembler {
  RuleProgram* out = nullptr;
  std::string* error = nullptr;
  uint32_t pc = kTreeStart;
  std::map<std::string, uint32_t> labels;
  std::vector<Fixup> fixups;
  std::optional<std::string> start;
  int start_line = 0;
  // Parallel to out->rows; it catches a row given twice, even when its codes are all zero.
  std::vector<bool> row_set;
  bool failed = false;

  // Keeps only the first message. It always returns false, so callers can write "return
  // fail(...)".
  bool fail(int line, const std::string& what) {
    if (!failed && error != nullptr) *error = "line " + std::to_string(line) + ": " + what;
    failed = true;
    return false;
  }
  // Separate from words because size, put and padding extend words without laying them.
  std::vector<bool> written;

  // Unchecked write, growing words with zeros. finish() uses it to patch words that were already
  // laid.
  void put(uint32_t at, uint16_t v) {
    if (out->words.size() <= at) out->words.resize(at + 1, 0);
    out->words[at] = v;
  }
  // Lays one word at `at`; a word laid twice is an error.
  bool lay(int line, uint32_t at, uint16_t v) {
    if (at > kMaxWord) return fail(line, "program past word 0x1FFFF");
    if (written.size() <= at) written.resize(at + 1, false);
    if (written[at]) return fail(line, "word " + hex(at) + " laid twice");
    written[at] = true;
    put(at, v);
    return true;
  }
  bool emit(int line, uint16_t v) { return lay(line, pc++, v); }

  bool instruction(int line, const std::vector<std::string>& t) {
    std::string name = t[0];
    uint32_t low = 0;
    bool has_low = false;
    // "leaf.3" reads its suffix as hex "0x3". ".10" is 16 and fails; a bare "." reads "0x", which
    // number() rejects.
    if (const size_t dot = name.find('.'); dot != std::string::npos) {
      const auto v = number("0x" + name.substr(dot + 1));
      if (!v || *v > 15) return fail(line, "bad suffix in '" + name + "'");
      low = *v;
      has_low = true;
      name.resize(dot);
    }
    const Family* fam = nullptr;
    for (const Family& f : kFamilies)
      if (name == f.name) fam = &f;
    if (fam == nullptr) return fail(line, "unknown mnemonic '" + name + "'");
    if (has_low && !fam->suffix) return fail(line, "'" + name + "' takes no suffix");
    uint8_t op = static_cast<uint8_t>(fam->opcode | low);
    // With nop's base 0xC0, only suffixes 7 .. 0xB, 0xD and 0xE pass.
    if (name == "nop" && !is_nop(op)) return fail(line, "nop takes a suffix 7 .. 0xE other than 0xC");
    const size_t args = t.size() - 1;
    uint32_t operand = 0;
    // Token count picks the form: one byte is INDEX, two are OPERAND INDEX, three add LOW.
    // "store.3 2 5" lays 0xF302 then 0x0500.
    if (name == "store") {
      if (args < 1 || args > 3) return fail(line, "store takes [OPERAND] INDEX [LOW]");
      std::vector<uint32_t> v;
      for (size_t i = 1; i < t.size(); ++i) {
        const auto n = number(t[i]);
        if (!n || *n > 255) return fail(line, "bad byte '" + t[i] + "'");
        v.push_back(*n);
      }
      if (args >= 2) operand = v[0];
      const uint32_t index = args == 1 ? v[0] : v[1];
      const uint32_t lowbyte = args == 3 ? v[2] : 0;
      return emit(line, static_cast<uint16_t>(op << 8 | operand)) &&
             emit(line, static_cast<uint16_t>(index << 8 | lowbyte));
    }
    // The last token is always the target, so "jmp L" has operand 0. The fixup takes pc before
    // emit advances it, and the second word stays 0 until finish().
    if (fam->word) {
      if (args < 1 || args > 2) return fail(line, "'" + name + "' takes [OPERAND] TARGET");
      if (args == 2) {
        const auto n = number(t[1]);
        if (!n || *n > 255) return fail(line, "bad operand '" + t[1] + "'");
        operand = *n;
      }
      fixups.push_back({pc, t[args], line, true});
      return emit(line, static_cast<uint16_t>(op << 8 | operand)) && emit(line, 0);
    }
    if (args > 1) return fail(line, "'" + name + "' takes at most an operand");
    if (args == 1) {
      const auto n = number(t[1]);
      if (!n || *n > 255) return fail(line, "bad operand '" + t[1] + "'");
      operand = *n;
    }
    return emit(line, static_cast<uint16_t>(op << 8 | operand));
  }

  // A glued form with no space, "row 5:1", is one token, so it fails the colon test.
  bool row(int line, const std::vector<std::string>& t) {
    // "row N: codes" (the colon may stand apart or be glued to N).
    if (t.size() < 2) return fail(line, "row needs 'row N: codes'");
    std::string n = t[1];
    size_t first = 2;
    if (!n.empty() && n.back() == ':') n.pop_back();
    else if (t.size() > 2 && t[2] == ":") first = 3;
    else return fail(line, "row needs 'row N: codes'");
    const auto r = number(n);
    if (!r || *r > 0xFFFF) return fail(line, "bad row number '" + n + "'");
    if (t.size() - first > 8) return fail(line, "a row holds at most 8 codes");
    // rows and row_set always grow together, so row_set[*r] is in range below.
    if (out->rows.size() <= *r) out->rows.resize(*r + 1, LeafRow{}), row_set.resize(*r + 1, false);
    if (row_set[*r]) return fail(line, "row " + n + " given twice");
    row_set[*r] = true;
    for (size_t i = first; i < t.size(); ++i) {
      const auto c = number(t[i]);
      if (!c || *c > 255) return fail(line, "bad code '" + t[i] + "'");
      out->rows[*r][i - first] = static_cast<uint8_t>(*c);
    }
    // "row 1:" with no codes passes; any non-zero code fails.
    if (*r == 1 && out->rows[1] != LeafRow{}) return fail(line, "row 1 must hold no codes");
    return true;
  }

  bool line(int no, std::string_view text) {
    if (const size_t c = text.find_first_of(";#"); c != std::string_view::npos) text = text.substr(0, c);
    std::vector<std::string> t = split(text);
    // Several labels may precede an item on one line. Each takes the pc before that item, so "x:
    // org 0x4000" binds x to the old pc.
    while (!t.empty() && t[0].size() > 1 && t[0].back() == ':' && t[0] != "row") {
      std::string name = t[0].substr(0, t[0].size() - 1);
      // Numbers are refused as labels, so resolve() never has to choose between a label and a
      // number.
      if (number(name)) return fail(no, "a label cannot be a number");
      if (!labels.emplace(name, pc).second) return fail(no, "label '" + name + "' given twice");
      t.erase(t.begin());
    }
    if (t.empty()) return true;
    const std::string& k = t[0];
    auto one_number = [&](uint32_t limit) -> std::optional<uint32_t> {
      // The comma operator records the error and still yields nullopt.
      if (t.size() != 2) return fail(no, "'" + k + "' takes one number"), std::nullopt;
      const auto v = number(t[1]);
      if (!v || *v > limit) return fail(no, "bad number '" + t[1] + "'"), std::nullopt;
      return v;
    };
    if (k == "start") {
      if (t.size() != 2) return fail(no, "start takes one target");
      // Only stored here and resolved in finish(); a later start replaces an earlier one.
      start = t[1];
      start_line = no;
      return true;
    }
    if (k == "entry") {
      if (t.size() != 3) return fail(no, "entry takes a slot and a target");
      const auto slot = number(t[1]);
      if (!slot || *slot == 0 || *slot >= kEntrySlots) return fail(no, "entry slot must be 1 .. 1023");
      fixups.push_back({*slot, t[2], no, false});
      // Lays a 0 placeholder, so the slot counts as taken and a second entry or code at that word
      // fails as laid twice.
      return lay(no, *slot, 0);
    }
    if (k == "org") {
      // Up to 0x20000, one past kMaxWord: pc may sit at the end, but any word laid there fails.
      const auto v = one_number(kMaxWord + 1);
      if (!v) return false;
      pc = *v;
      return true;
    }
    if (k == "word") {
      const auto v = one_number(0xFFFF);
      return v && emit(no, static_cast<uint16_t>(*v));
    }
    if (k == "size") {
      const auto v = one_number(kMaxWord + 1);
      if (!v) return false;
      // Only grows, padding with zeros; it never truncates laid words.
      if (out->words.size() < *v) out->words.resize(*v, 0);
      return true;
    }
    if (k == "rows") {
      const auto v = one_number(0x10000);
      if (!v) return false;
      if (out->rows.size() < *v) out->rows.resize(*v, LeafRow{}), row_set.resize(*v, false);
      return true;
    }
    if (k == "row") return row(no, t);
    // The jump's target is given as a hex number string, resolved like any number. At pc 0x3000,
    // it is 0x3003, the first store pair.
    if (k == "head") {
      // build; jmp start+3 (fixed up below); ten stores whose operand bit
      // 0x02 keeps them from reading as branches when trees move.
      const uint32_t at = pc;
      if (!emit(no, 0xCC00) || !emit(no, 0xC000) || !emit(no, 0)) return false;
      fixups.push_back({at + 1, hex(at + 3), no, true});
      for (int i = 0; i < kHeadStores; ++i)
        if (!emit(no, 0xF002) || !emit(no, static_cast<uint16_t>((0xF0 + i) << 8))) return false;
      return true;
    }
    return instruction(no, t);
  }

  // Labels win over numbers; a numeric target must fit in 17 bits.
  std::optional<uint32_t> resolve(const std::string& target, int no) {
    if (const auto it = labels.find(target); it != labels.end()) return it->second;
    const auto v = number(target);
    if (!v) return fail(no, "unknown label '" + target + "'"), std::nullopt;
    if (*v > kMaxWord) return fail(no, "target past 0x1FFFF"), std::nullopt;
    return v;
  }

  bool finish() {
    if (!start) return fail(0, "no start");
    const auto s = resolve(*start, start_line);
    if (!s) return false;
    if (*s > 0xFFFF) return fail(start_line, "start past word 0xFFFF");
    put(0, static_cast<uint16_t>(*s));
    for (const Fixup& f : fixups) {
      const auto v = resolve(f.target, f.line);
      if (!v) return false;
      if (!f.with_operand) {
        if (*v > 0xFFFF) return fail(f.line, "entry past word 0xFFFF");
        put(f.at, static_cast<uint16_t>(*v));
        continue;
      }
      put(f.at + 1, static_cast<uint16_t>(*v));
      // Example: target 0x12345 puts 0x2345 in the next word and ORs 0x01 into the opcode word's
      // operand byte.
      if (*v > 0xFFFF) put(f.at, static_cast<uint16_t>(out->words[f.at] | 0x0001));
    }
    // Guarantees row 1 exists, even with no rows given.
    if (out->rows.size() < 2) out->rows.resize(2, LeafRow{});
    return true;
  }
};

}  // namespace

bool rule_assemble(std::string_view text, RuleProgram* out, std::string* error) {
  *out = RuleProgram{};
  Assembler a;
  a.out = out;
  a.error = error;
  int no = 0;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    // Lines are numbered from 1 and split on LF only; the CR is dropped by split. A final newline
    // adds no empty line, and the first failing line stops assembly.
    if (!a.line(++no, line)) return false;
  }
  return a.finish();
}

std::string rule_disassemble(const RuleProgram& p) {
  std::ostringstream s;
  const std::vector<uint16_t>& w = p.words;
  const uint32_t n = static_cast<uint32_t>(w.size());
  // An empty program reads as start 0.
  const uint32_t start = n > 0 ? w[0] : 0;
  s << "start " << hex(start) << "\n";
  uint32_t i = 1;
  // The head: entry slots, then raw words.
  for (; i < n && i < start; ++i) {
    if (w[i] == 0) continue;
    if (i < kEntrySlots) s << "entry " << i << " " << hex(w[i]) << "\n";
    else s << "org " << hex(i) << "\nword " << hex(w[i]) << "\n";
  }
  // n + 1 can never equal i, so the first instruction always gets an org.
  uint32_t pc = n + 1;  // no org emitted yet
  for (i = std::max<uint32_t>(i, start); i < n;) {
    // A long stretch of zero words is a gap.
    uint32_t z = i;
    while (z < n && w[z] == 0) ++z;
    // Four or more zeros, or zeros running to the end, are skipped and left to size. A shorter
    // zero run is decoded as code: 0x0000 reads as "leaf" with a following word.
    if (z - i >= 4 || z == n) {
      i = z;
      continue;
    }
    if (pc != i) s << "org " << hex(i) << "\n";
    const uint8_t op = static_cast<uint8_t>(w[i] >> 8), operand = static_cast<uint8_t>(w[i]);
    const Family& f = family_of(op);
    std::string name = f.name;
    if (f.suffix && (op & 0x0F) != 0) {
      name += '.';
      name += "0123456789ABCDEF"[op & 0x0F];
    }
    // A word-taking opcode in the last word has no following word, so it prints raw.
    if (f.word && i + 1 >= n) {
      s << "word " << hex(w[i]) << "\n";
      pc = ++i;
      continue;
    }
    // Printed as OPERAND INDEX [LOW], the three-byte form that store assembles back to the same
    // two words.
    if (std::string_view(f.name) == "store") {
      s << name << " " << hex(operand) << " " << hex(w[i + 1] >> 8);
      if ((w[i + 1] & 0xFF) != 0) s << " " << hex(w[i + 1] & 0xFF);
      s << "\n";
      pc = i += 2;
      continue;
    }
    // The operand is printed too, so reassembling ORs bit 0x01 into a byte that already holds it
    // and yields the same words.
    if (f.word) {
      // The operand's bit 0x01 is given back as the target's bit 16.
      const uint32_t target = static_cast<uint32_t>(w[i + 1]) | (static_cast<uint32_t>(operand & 1) << 16);
      s << name << " " << hex(operand) << " " << hex(target) << "\n";
      pc = i += 2;
      continue;
    }
    s << name << " " << hex(operand) << "\n";
    pc = ++i;
  }
  // Restores the full length, including trailing zeros and skipped gaps.
  s << "size " << hex(n) << "\n";
  // All-zero rows are skipped; the "rows" line that follows restores the table length.
  for (size_t r = 0; r < p.rows.size(); ++r) {
    if (p.rows[r] == LeafRow{}) continue;
    s << "row " << r << ":";
    for (uint8_t c : p.rows[r]) s << " " << hex(c);
    s << "\n";
  }
  s << "rows " << p.rows.size() << "\n";
  return s.str();
}

std::vector<uint8_t> rule_program_payload(const RuleProgram& p) { return dicw::rule_program_bytes(p.words); }

std::vector<uint8_t> rule_leaf_payload(const RuleProgram& p) { return dicw::leaf_table_bytes(p.rows); }

RuleProgram rule_from_payloads(std::span<const uint8_t> a1, std::span<const uint8_t> a2) {
  // Fuzzing checks that assembling the disassembled text gives the same words and rows.
  return {dicw::rule_program_words(a1), dicw::leaf_table_rows(a2)};
}

}  // namespace ruleasm
