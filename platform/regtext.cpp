// `.reg` text: parse and write.
//
// The store files are the registry editor's export format in UTF-8, so a
// person can read and edit them:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Korvant\Quorrel\LOG]
//   "LogFileName"="error.log"
//   "LogFileCount"=dword:0000000a
//   "Blob"=hex:01,02,03
//   "Path"=hex(2):43,00
//
// Texts inside the system are Shift-JIS; they are shown as UTF-8 here. A
// text value that does not convert both ways is written as hex(1) bytes so
// that nothing is lost.
#include <cstdio>
#include <cstring>

#include "platform/regtext.h"
#include "platform/text.h"

namespace plat::reg {

// Decides the byte form in which a name is kept, in `stored`, and answers false for a name that
// cannot be kept. A name with '\n' or '\0' is refused because the text form is read line by line.
// An all-ASCII name is kept as given. Any other name must convert from Shift-JIS to UTF-16 and
// back; the converted bytes are what is kept.
bool storable_name(std::string_view name, std::string& stored) {
  bool ascii = true;
  for (char c : name) {
    if (c == '\n' || c == '\0') return false;
    ascii = ascii && static_cast<uint8_t>(c) < 0x80;
  }
  if (ascii) {
    stored.assign(name);
    return true;
  }
  std::u16string wide;
  if (!sjis_to_utf16(name, wide)) return false;
  return utf16_to_sjis(reinterpret_cast<const uint16_t*>(wide.c_str()), stored);
}

// Builds the case-blind key used to look up keys and values. Only the ASCII letters 'A'..'Z' are
// lowered, so "LOG" and "log" give the same key.
std::string fold(std::string_view name) {
  std::string out;
  // A name that storable_name refuses is folded as raw bytes instead.
  if (!storable_name(name, out)) out.assign(name);  // matches no stored name
  for (size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<uint8_t>(out[i]);
    // The byte after a lead byte is passed over, so a second byte that lies in 'A'..'Z' keeps its
    // value and the character is not changed.
    if (sjis_lead(c)) {
      ++i;
      continue;
    }
    if (c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c + 32);
  }
  return out;
}

// Splits a Shift-JIS path at '\' and drops empty pieces. For example "\A\\B\" gives {"A","B"}, and
// an empty path gives no parts.
std::vector<std::string> split_path(std::string_view key) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= key.size(); ++i) {
    // The second byte of a two-byte character may be 0x5C; it separates nothing.
    // A lead byte at the very end has no second byte: it ends the last name.
    if (i + 1 < key.size() && sjis_lead(static_cast<uint8_t>(key[i]))) {
      ++i;
      continue;
    }
    if (i == key.size() || key[i] == '\\') {
      if (i > start) parts.emplace_back(key.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Any handle other than HKEY_CURRENT_USER is named HKEY_LOCAL_MACHINE.
const char* root_name(HKEY root) {
  return root == HKEY_CURRENT_USER ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text at s[pos] ('"'), unescaping \\ and \". Advances pos.
bool read_quoted(std::string_view s, size_t& pos, std::string& out) {
  if (pos >= s.size() || s[pos] != '"') return false;
  ++pos;
  out.clear();
  while (pos < s.size()) {
    const char c = s[pos++];
    if (c == '"') return true;
    if (c == '\\') {
      if (pos >= s.size()) return false;
      const char e = s[pos++];
      if (e != '\\' && e != '"') return false;
      out += e;
    } else {
      out += c;
    }
  }
  return false;
}

// Reads comma-separated two-digit hex bytes with optional blanks around them. For example " 01,
// 0a" gives {0x01, 0x0a}. An empty list gives no bytes and succeeds. A lone digit or a missing
// comma fails.
bool parse_hex_list(std::string_view s, std::vector<uint8_t>& out) {
  out.clear();
  s = trim(s);
  if (s.empty()) return true;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i + 2 > s.size()) return false;
    const int hi = hexval(s[i]);
    const int lo = hexval(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    i += 2;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    // A comma after the last byte is accepted, because the loop ends once i reaches the end.
    if (i < s.size()) {
      if (s[i] != ',') return false;
      ++i;
    }
  }
  return true;
}

bool to_sjis(const std::string& utf8, std::string& out) { return utf8_to_sjis(utf8, out); }

// The caller has already checked that the line starts with '[', ends with ']' and has at least
// three characters. The text is converted to Shift-JIS before it is split, so separators are found
// the same way as for stored paths.
bool parse_section(std::string_view line, Op& op) {
  // line is "[...]" with optional leading '-'.
  std::string_view inner = line.substr(1, line.size() - 2);
  op.kind = Op::kCreateKey;
  if (!inner.empty() && inner[0] == '-') {
    op.kind = Op::kDeleteKey;
    inner.remove_prefix(1);
  }
  std::string sjis;
  if (!to_sjis(std::string(inner), sjis)) return false;
  std::vector<std::string> parts = split_path(sjis);
  if (parts.empty()) return false;
  for (std::string& p : parts)
    if (!storable_name(std::string(p), p)) return false;
  // The root name is matched without regard to case. It is not part of op.path, and kMaxDepth
  // limits only the parts after it.
  const std::string r = fold(parts[0]);
  if (r == "hkey_local_machine") op.root = HKEY_LOCAL_MACHINE;
  else if (r == "hkey_current_user") op.root = HKEY_CURRENT_USER;
  else return false;
  parts.erase(parts.begin());
  if (parts.size() > kMaxDepth) return false;
  op.path = std::move(parts);
  return true;
}

// The caller ensures the line is non-empty and starts with '"' or '@'. '@' stands for the value
// with an empty name.
bool parse_value(std::string_view line, Op& op) {
  size_t pos = 0;
  std::string name_utf8;
  if (line[0] == '@') {
    pos = 1;
  } else if (!read_quoted(line, pos, name_utf8)) {
    return false;
  }
  std::string_view rest = trim(line.substr(pos));
  if (rest.empty() || rest[0] != '=') return false;
  rest = trim(rest.substr(1));
  std::string name;
  if (!to_sjis(name_utf8, name) || !storable_name(name, op.value.name)) return false;
  op.value.data.clear();
  // `name=-` deletes the value and carries no data.
  if (rest == "-") {
    op.kind = Op::kDeleteValue;
    return true;
  }
  op.kind = Op::kSetValue;
  // A quoted text becomes REG_SZ: its Shift-JIS bytes plus one terminating zero. Nothing may
  // follow the closing quote.
  if (!rest.empty() && rest[0] == '"') {
    size_t p = 0;
    std::string text_utf8;
    if (!read_quoted(rest, p, text_utf8) || !trim(rest.substr(p)).empty()) return false;
    std::string sjis;
    if (!to_sjis(text_utf8, sjis)) return false;
    op.value.type = REG_SZ;
    op.value.data.assign(sjis.begin(), sjis.end());
    op.value.data.push_back(0);
    return true;
  }
  // At most eight hex digits, so the value cannot overflow. The bytes are stored low byte first:
  // dword:0000000a gives {0x0a, 0, 0, 0}.
  if (rest.substr(0, 6) == "dword:") {
    std::string_view digits = rest.substr(6);
    if (digits.empty() || digits.size() > 8) return false;
    uint32_t v = 0;
    for (char c : digits) {
      const int h = hexval(c);
      if (h < 0) return false;
      v = v * 16 + static_cast<uint32_t>(h);
    }
    op.value.type = REG_DWORD;
    for (int i = 0; i < 4; ++i) op.value.data.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return true;
  }
  if (rest.substr(0, 4) == "hex:") {
    op.value.type = REG_BINARY;
    return parse_hex_list(rest.substr(4), op.value.data);
  }
  if (rest.substr(0, 4) == "hex(") {
    const size_t close = rest.find("):");
    // The type digits lie between "hex(" and "):". Requiring close to be between 5 and 12 allows
    // one to eight digits; for example, hex(2):43,00 gives type 2 with bytes {0x43, 0x00}.
    if (close == std::string_view::npos || close == 4 || close > 12) return false;
    uint32_t t = 0;
    for (char c : rest.substr(4, close - 4)) {
      const int h = hexval(c);
      if (h < 0) return false;
      t = t * 16 + static_cast<uint32_t>(h);
    }
    op.value.type = t;
    return parse_hex_list(rest.substr(close + 2), op.value.data);
  }
  return false;
}

}  // namespace

// Takes one physical line and joins continued lines into one logical line. After the first
// failure, lines are only counted.
bool TextReader::line(std::string_view raw) {
  ++line_no_;
  if (failed_) return false;
  // A UTF-8 byte-order mark is dropped, but only from the first line.
  if (line_no_ == 1 && raw.size() >= 3 && std::memcmp(raw.data(), "\xEF\xBB\xBF", 3) == 0) raw.remove_prefix(3);
  const std::string_view piece = trim(raw);
  // A line ending in '\' continues on the next (hex lists).
  const bool cont = !piece.empty() && piece.back() == '\\' &&
                    (continuing_ || piece.find("=hex") != std::string_view::npos);
  // Errors are reported at the line where a logical line began, not at the line where it failed.
  if (!continuing_) logical_line_ = line_no_;
  // The length check runs before the append, so a long run of continued lines cannot grow pending_
  // past kMaxLine.
  if (pending_.size() + piece.size() > kMaxLine) return fail();
  pending_.append(piece.data(), cont ? piece.size() - 1 : piece.size());
  continuing_ = cont;
  if (cont) return true;
  const bool ok = logical(pending_);
  pending_.clear();
  // Keeps one very long line from holding its memory for the rest of the read.
  if (pending_.capacity() > 4096) pending_.shrink_to_fit();
  return ok || fail();
}

// Must be called after the last line. Input that ends in the middle of a continued value fails.
bool TextReader::finish() {
  if (failed_) return false;
  if (continuing_) return fail();  // names the line the value began on
  return true;
}

// Counts and fails a physical line that was too long to pass in. It is named by the same
// line-numbering rule as a normal failure.
bool TextReader::overlong() {
  ++line_no_;
  if (!continuing_) logical_line_ = line_no_;
  return fail();
}

// Only the first failure sets error_line_.
bool TextReader::fail() {
  if (!failed_) error_line_ = logical_line_;
  failed_ = true;
  return false;
}

// Blank lines and lines starting with ';' are ignored. The header must come before anything else.
bool TextReader::logical(std::string_view l) {
  const std::string_view line = trim(l);
  if (line.empty() || line[0] == ';') return true;
  if (!header_seen_) {
    if (line != kHeader && line != "REGEDIT4") return false;
    header_seen_ = true;
    return true;
  }
  if (line.front() == '[') {
    if (line.back() != ']' || line.size() < 3) return false;
    if (!parse_section(line, section_)) return false;
    section_.line = logical_line_;
    have_section_ = true;
    // The section itself becomes an op, so a key with no values is still created.
    ops_.push_back(section_);
    return true;
  }
  // Value lines are refused before any section and inside a section that deletes a key.
  if (!have_section_ || section_.kind == Op::kDeleteKey) return false;
  if (line[0] != '"' && line[0] != '@') return false;
  Op op{};
  op.root = section_.root;
  op.path = section_.path;
  op.line = logical_line_;
  if (!parse_value(line, op)) return false;
  ops_.push_back(std::move(op));
  return true;
}

// Splits the text on '\n' only; trim removes any '\r'. Parsing stops at the first failure, and ops
// then holds whatever was parsed before it.
bool parse(std::string_view text, std::vector<Op>& ops, size_t* error_line) {
  ops.clear();
  TextReader reader(ops);
  size_t start = 0;
  bool ok = true;
  for (size_t i = 0; ok && i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n') {
      ok = reader.line(text.substr(start, i - start));
      start = i + 1;
    }
  }
  ok = ok && reader.finish();
  if (!ok && error_line != nullptr) *error_line = reader.error_line();
  return ok;
}

// Children are looked up by their folded name. A key missing on the way is created for set and
// create ops. For delete ops a missing key means there is nothing to delete, so the call returns.
void apply(Node& root, const Op& op) {
  Node* node = &root;
  // A key deletion walks only to the parent. For example, path {A,B} walks into A and then erases
  // "b" there. An empty path walks nowhere.
  const size_t walk = op.kind == Op::kDeleteKey ? (op.path.empty() ? 0 : op.path.size() - 1) : op.path.size();
  for (size_t i = 0; i < walk; ++i) {
    const std::string f = fold(op.path[i]);
    auto it = node->keys.find(f);
    if (it == node->keys.end()) {
      if (op.kind == Op::kDeleteKey || op.kind == Op::kDeleteValue) return;
      it = node->keys.emplace(f, Node{}).first;
      it->second.name = op.path[i];
    }
    node = &it->second;
  }
  switch (op.kind) {
    case Op::kCreateKey:
      break;
    case Op::kDeleteKey:
      if (op.path.empty()) {
        root.keys.clear();
        root.values.clear();
      } else {
        node->keys.erase(fold(op.path.back()));
      }
      break;
    case Op::kSetValue: {
      const std::string f = fold(op.value.name);
      auto it = node->values.find(f);
      if (it == node->values.end()) {
        node->values.emplace(f, op.value);
      } else {
        // The stored name keeps the case it was created with.
        it->second.type = op.value.type;
        it->second.data = op.value.data;
      }
      break;
    }
    case Op::kDeleteValue:
      node->values.erase(fold(op.value.name));
      break;
  }
}

namespace {

// Turns a Shift-JIS name into a quoted UTF-8 text, escaping '\' and '"' as read_quoted expects.
std::string quote(const std::string& sjis) {
  const std::string utf8 = sjis_to_utf8(sjis);
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// A REG_SZ that converts both ways and holds one terminator is written as text.
bool text_form(const RegValue& v, std::string& utf8) {
  // A REG_SZ with an inner zero, a CR or LF, or text that does not convert back to the same bytes
  // is written as hex(1). This way reading it back gives the same bytes.
  if (v.type != REG_SZ || v.data.empty() || v.data.back() != 0) return false;
  const std::string sjis(v.data.begin(), v.data.end() - 1);
  if (sjis.find('\0') != std::string::npos) return false;
  for (char c : sjis)
    if (c == '\n' || c == '\r') return false;
  utf8 = sjis_to_utf8(sjis);
  std::string back;
  return utf8_to_sjis(utf8, back) && back == sjis;
}

void write_value(std::string& out, const RegValue& v) {
  std::string line = v.name.empty() ? "@" : quote(v.name);
  line += '=';
  std::string utf8;
  if (text_form(v, utf8)) {
    line += '"';
    for (char c : utf8) {
      if (c == '\\' || c == '"') line += '\\';
      line += c;
    }
    line += '"';
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    char buf[16];
    const uint32_t d = v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (static_cast<uint32_t>(v.data[3]) << 24);
    std::snprintf(buf, sizeof buf, "dword:%08x", d);
    line += buf;
  } else {
    char buf[16];
    if (v.type == REG_BINARY) {
      line += "hex:";
    } else {
      std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
      line += buf;
    }
    size_t col = line.size();
    static constexpr char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < v.data.size(); ++i) {
      line += kDigits[v.data[i] >> 4];
      line += kDigits[v.data[i] & 15];
      col += 2;
      if (i + 1 < v.data.size()) {
        line += ',';
        ++col;
        // Once a line passes column 75, the list continues after "\" on a new line indented by two
        // spaces. TextReader joins these lines back together because the line contains "=hex".
        if (col > 75) {
          line += "\\\n  ";
          col = 2;
        }
      }
    }
  }
  out += line;
  out += '\n';
}

}  // namespace

// Writes one section per key in depth-first order. The maps are keyed by folded names, so keys and
// values come out in case-blind sorted order. The root node gets a section only when it holds
// values. path must be empty at the outer call and is restored when each call returns.
void write_sections(std::string& out, const char* root, const Node& node, std::vector<std::string>& path) {
  // Every key gets its section, so empty keys survive a round trip.
  if (!path.empty() || !node.values.empty()) {
    std::string section = root;
    for (const std::string& p : path) section += "\\" + p;
    out += "[" + sjis_to_utf8(section) + "]\n";
    for (const auto& [_, v] : node.values) write_value(out, v);
    out += '\n';
  }
  for (const auto& [_, child] : node.keys) {
    path.push_back(child.name);
    write_sections(out, root, child, path);
    path.pop_back();
  }
}

}  // namespace plat::reg
