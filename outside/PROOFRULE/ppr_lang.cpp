// Reader of check expressions: tokenizer, parser and kind check.
#include "outside/PROOFRULE/ppr_lang.h"

#include <initializer_list>

#include "platform/text.h"
#include "outside/PROOFRULE/proofrule.h"

namespace proofrule {
namespace {

bool is_space(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_alpha(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// name_char tests this range before the lead-byte test, so a byte in 0xA1..0xDF always counts as a
// one-byte name character.
bool is_halfwidth_kana(uint8_t c) { return c >= 0xA1 && c <= 0xDF; }
bool is_trail(uint8_t c) { return plat::sjis_trail(c); }

// Width of the name character at `i`: 1 or 2, 0 when none starts there,
// -1 for a two-byte character whose trail byte is not one.
int name_char(std::string_view e, size_t i, bool first) {
  uint8_t c = static_cast<uint8_t>(e[i]);
  if (is_ascii_alpha(c) || c == '_' || is_halfwidth_kana(c)) return 1;
  // A digit may continue a name but not start one: `A1` is one name, while `1A` reads as the
  // number 1 followed by the name A.
  if (is_digit(c)) return first ? 0 : 1;
  if (plat::sjis_lead(c)) {
    // The -1 result lets the tokenizer report the lead byte as BAD_CHAR, rather than take it as a
    // one-byte character or end the name there.
    if (i + 1 >= e.size() || !is_trail(static_cast<uint8_t>(e[i + 1]))) return -1;
    return 2;
  }
  return 0;
}

// Only ASCII letters are case-folded, and other bytes must match exactly, so `and`, `And` and
// `AND` all equal "AND".
bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// The token copies the bytes [pos, pos+len), so a message can quote what was wrong.
Finding finding_at(std::string_view e, int code, size_t pos, size_t len) {
  Finding f;
  f.code = code;
  f.pos = static_cast<int32_t>(pos);
  f.len = static_cast<uint32_t>(len);
  f.token = token_text(e, static_cast<uint32_t>(pos), f.len);
  return f;
}

// Reads a quoted run from e[i] (the opening byte) to the closing byte.
// Quotes: '' inside a text stands for one quote; a name has no escape.
Finding read_quoted(std::string_view e, size_t& i, char close, bool doubled_escape,
                    std::string& value) {
  // On success `i` moves past the closing byte and `value` holds the content without quotes:
  // `'it''s'` gives it's. On a finding `i` is left at the opening byte.
  size_t start = i;
  size_t j = i + 1;
  for (;;) {
    // An unterminated run is reported from its opening byte to the end of the expression.
    if (j >= e.size()) return finding_at(e, PPR_F_UNTERMINATED, start, e.size() - start);
    uint8_t c = static_cast<uint8_t>(e[j]);
    // Tab and newline are blanks outside a quoted run but are not allowed inside one.
    if (c < 0x20) return finding_at(e, PPR_F_BAD_CHAR, j, 1);
    if (c == static_cast<uint8_t>(close)) {
      // For a bracket name `doubled_escape` is false, so `[a]]` ends the name at the first `]`,
      // and the tokenizer then rejects the second.
      if (doubled_escape && j + 1 < e.size() && e[j + 1] == close) {
        value.push_back(close);
        j += 2;
        continue;
      }
      i = j + 1;
      return {};
    }
    if (plat::sjis_lead(c)) {
      // A lead byte without its trail byte would swallow the closing
      // quote or bracket and shift the reading of all that follows.
      if (j + 1 >= e.size() || !is_trail(static_cast<uint8_t>(e[j + 1])))
        return finding_at(e, PPR_F_BAD_CHAR, j, e.size() - j < 2 ? e.size() - j : 2);
      value.append(e.substr(j, 2));
      j += 2;
      continue;
    }
    value.push_back(static_cast<char>(c));
    ++j;
  }
}

// Any other word, including LEN, ISNUM and NUM, stays a Name; the parser makes it a call only when
// `(` follows.
Tok keyword(std::string_view word) {
  if (equals_ascii_nocase(word, "AND")) return Tok::And;
  if (equals_ascii_nocase(word, "OR")) return Tok::Or;
  if (equals_ascii_nocase(word, "NOT")) return Tok::Not;
  return Tok::Name;
}

}  // namespace

std::string token_text(std::string_view e, uint32_t pos, uint32_t len) {
  // The End token sits at the expression's length, so its token text is empty.
  if (pos >= e.size()) return {};
  return std::string(e.substr(pos, len));
}

Finding tokenize(std::string_view e, std::vector<Token>& out) {
  out.clear();
  // The length limit is tested before any reading; its finding has pos -1 and no token because it
  // belongs to no single place.
  if (e.size() > PPR_MAX_EXPRESSION) {
    Finding f;
    f.code = PPR_F_TOO_COMPLEX;
    f.pos = -1;
    return f;
  }
  size_t i = 0;
  for (;;) {
    while (i < e.size() && is_space(static_cast<uint8_t>(e[i]))) ++i;
    Token t;
    t.pos = static_cast<uint32_t>(i);
    // The End token has pos equal to the length and len 0. The parser relies on it being last.
    if (i >= e.size()) {
      out.push_back(t);
      return {};
    }
    uint8_t c = static_cast<uint8_t>(e[i]);
    size_t start = i;
    if (is_digit(c)) {
      bool overflow = false;
      // On overflow `i` is still moved past the digits, so the NUMBER finding covers the whole
      // literal. A '.' with no digit after it is not read: `1.` gives 1 and then BAD_CHAR at the
      // '.'.
      if (!read_unsigned_decimal(e, i, t.number, overflow))
        return finding_at(e, PPR_F_NUMBER, start, i - start);
      t.kind = Tok::Number;
    } else if (c == '\'') {
      if (Finding f = read_quoted(e, i, '\'', true, t.text)) return f;
      t.kind = Tok::Text;
    } else if (c == '[') {
      if (Finding f = read_quoted(e, i, ']', false, t.text)) return f;
      // `[]` names nothing; its SYNTAX finding spans both brackets.
      if (t.text.empty()) return finding_at(e, PPR_F_SYNTAX, start, i - start);
      t.kind = Tok::BracketName;
    } else if (int w = name_char(e, i, true); w != 0) {
      for (;;) {
        if (w < 0) return finding_at(e, PPR_F_BAD_CHAR, i, e.size() - i < 2 ? e.size() - i : 2);
        i += static_cast<size_t>(w);
        if (i >= e.size()) break;
        w = name_char(e, i, false);
        if (w == 0) break;
      }
      t.text = std::string(e.substr(start, i - start));
      // The text keeps the bytes as written; keyword() only picks the token kind.
      t.kind = keyword(t.text);
    } else {
      char next = i + 1 < e.size() ? e[i + 1] : '\0';
      size_t width = 1;
      switch (c) {
        case '(':
          t.kind = Tok::LParen;
          break;
        case ')':
          t.kind = Tok::RParen;
          break;
        case '+':
          t.kind = Tok::Plus;
          break;
        case '-':
          t.kind = Tok::Minus;
          break;
        case '*':
          t.kind = Tok::Star;
          break;
        case '/':
          t.kind = Tok::Slash;
          break;
        case '=':
          t.kind = Tok::Eq;
          break;
        // Two-byte operators are only `<>`, `<=` and `>=`; `=<` reads as Eq then Lt.
        case '<':
          if (next == '>') {
            t.kind = Tok::Ne;
            width = 2;
          } else if (next == '=') {
            t.kind = Tok::Le;
            width = 2;
          } else
            t.kind = Tok::Lt;
          break;
        case '>':
          if (next == '=') {
            t.kind = Tok::Ge;
            width = 2;
          } else
            t.kind = Tok::Gt;
          break;
        default:
          return finding_at(e, PPR_F_BAD_CHAR, i, 1);
      }
      i += width;
    }
    t.len = static_cast<uint32_t>(i - start);
    out.push_back(std::move(t));
  }
}

namespace {

// Recursive descent, loosest level first: OR, AND, NOT, one comparison, + and -, * and /, unary
// sign, primary. Each parse_ method returns the index of its node, or -1 after fail. Nodes are
// appended as they complete, so operands always have lower indexes than their parent.
class Parser {
 public:
  Parser(std::string_view e, const std::vector<Token>& tokens, Program& p)
      : e_(e), t_(tokens), p_(p) {}

  Finding run() {
    // Blanks only give the End token alone and an empty Program (root -1).
    if (t_.front().kind == Tok::End) return {};
    int32_t root = parse_or();
    // Leftover tokens after a full expression are a SYNTAX finding, e.g. at the second `<` of `a <
    // b < c`. A root of -1 means a finding is already recorded.
    if (root >= 0 && peek().kind != Tok::End) fail(PPR_F_SYNTAX, peek());
    if (f_) return f_;
    p_.root = root;
    // Field nodes are appended as their tokens are read left to right, so index order is text
    // order.
    for (uint32_t k = 0; k < p_.nodes.size(); ++k)
      if (p_.nodes[k].op == Op::Field) p_.fields.push_back(k);
    return {};
  }

 private:
  const Token& peek() const { return t_[i_]; }
  // Never moves past the final End token, so peek stays inside the vector after any failure.
  const Token& take() { return t_[i_ < t_.size() - 1 ? i_++ : i_]; }

  int32_t fail(int code, const Token& at) {
    // Only the first finding is kept; later calls while unwinding do not replace it.
    if (!f_) f_ = finding_at(e_, code, at.pos, at.len);
    return -1;
  }

  int32_t add(Node n) {
    p_.nodes.push_back(std::move(n));
    return static_cast<int32_t>(p_.nodes.size() - 1);
  }

  Node node_at(Op op, const Token& t) {
    Node n;
    n.op = op;
    n.pos = t.pos;
    n.len = t.len;
    return n;
  }

  // Each nested level (parenthesis, unary operator, call) passes here.
  bool enter(const Token& at) {
    // leave() lowers the count again, so this measures current nesting: `(a) + (b)` reaches only
    // depth 1.
    if (++depth_ > PPR_MAX_NESTING) {
      fail(PPR_F_TOO_COMPLEX, at);
      return false;
    }
    return true;
  }
  void leave() { --depth_; }

  // A chain of one level: first operand, then (operator, operand) pairs.
  template <typename Next>
  int32_t chain(Op op, std::initializer_list<Tok> tokens, Next next) {
    int32_t first = (this->*next)();
    if (first < 0) return -1;
    auto matches = [&](Tok k) {
      for (Tok x : tokens)
        if (x == k) return true;
      return false;
    };
    // A single operand gets no chain node; a lone `[A]` returns the Field's own index.
    if (!matches(peek().kind)) return first;
    // The node takes the first operator's position. For `a + b - c` it gets kids a, b, c and ops
    // End, Plus, Minus.
    Node n = node_at(op, peek());
    n.kids.push_back(static_cast<uint32_t>(first));
    n.ops.push_back(Tok::End);
    while (matches(peek().kind)) {
      Tok k = take().kind;
      int32_t rhs = (this->*next)();
      if (rhs < 0) return -1;
      n.kids.push_back(static_cast<uint32_t>(rhs));
      n.ops.push_back(k);
    }
    return add(std::move(n));
  }

  int32_t parse_or() { return chain(Op::Or, {Tok::Or}, &Parser::parse_and); }
  int32_t parse_and() { return chain(Op::And, {Tok::And}, &Parser::parse_not); }

  int32_t parse_not() {
    // NOT is looser than comparison, so `NOT a = b` is NOT (a = b).
    if (peek().kind != Tok::Not) return parse_compare();
    const Token& op = take();
    if (!enter(op)) return -1;
    int32_t kid = parse_not();
    leave();
    if (kid < 0) return -1;
    Node n = node_at(Op::Not, op);
    n.kids.push_back(static_cast<uint32_t>(kid));
    return add(std::move(n));
  }

  int32_t parse_compare() {
    int32_t lhs = parse_sum();
    if (lhs < 0) return -1;
    // Only one comparison is read here; a second one is left for run to reject.
    Tok k = peek().kind;
    if (k != Tok::Eq && k != Tok::Ne && k != Tok::Lt && k != Tok::Le && k != Tok::Gt &&
        k != Tok::Ge)
      return lhs;
    Node n = node_at(Op::Compare, take());
    n.cmp = k;
    int32_t rhs = parse_sum();
    if (rhs < 0) return -1;
    n.kids = {static_cast<uint32_t>(lhs), static_cast<uint32_t>(rhs)};
    return add(std::move(n));
  }

  int32_t parse_sum() { return chain(Op::Sum, {Tok::Plus, Tok::Minus}, &Parser::parse_product); }
  int32_t parse_product() {
    return chain(Op::Product, {Tok::Star, Tok::Slash}, &Parser::parse_unary);
  }

  int32_t parse_unary() {
    Tok k = peek().kind;
    // A sign binds tighter than * and /, so `-a * b` is (-a) * b. Unary plus becomes ToNum, the
    // same node NUM() makes.
    if (k != Tok::Minus && k != Tok::Plus) return parse_primary();
    const Token& op = take();
    if (!enter(op)) return -1;
    int32_t kid = parse_unary();
    leave();
    if (kid < 0) return -1;
    Node n = node_at(k == Tok::Minus ? Op::Neg : Op::ToNum, op);
    n.kids.push_back(static_cast<uint32_t>(kid));
    return add(std::move(n));
  }

  int32_t parse_primary() {
    const Token& t = peek();
    switch (t.kind) {
      case Tok::Number: {
        Node n = node_at(Op::Number, take());
        // `t` still refers to the taken token; the token vector is not changed while parsing.
        n.number = t.number;
        return add(std::move(n));
      }
      case Tok::Text: {
        Node n = node_at(Op::Text, take());
        // Literals are folded so they compare like field values, which fetch_values folds too.
        n.text = fold_width(t.text);
        return add(std::move(n));
      }
      case Tok::Name:
        // A bracket name is never a call, so `[LEN]` is a field.
        if (i_ + 1 < t_.size() && t_[i_ + 1].kind == Tok::LParen) return parse_call();
        [[fallthrough]];
      case Tok::BracketName: {
        Node n = node_at(Op::Field, take());
        // A bracket name's text has no brackets, so `[A]` and `A` name the same field.
        n.text = t.text;
        return add(std::move(n));
      }
      case Tok::LParen: {
        take();
        if (!enter(t)) return -1;
        int32_t inner = parse_or();
        leave();
        if (inner < 0) return -1;
        if (peek().kind != Tok::RParen) return fail(PPR_F_SYNTAX, peek());
        take();
        return inner;
      }
      default:
        // E.g. `a AND` reaches End here: SYNTAX with an empty token at the end of the text.
        return fail(PPR_F_SYNTAX, t);
    }
  }

  int32_t parse_call() {
    const Token& name = take();
    Op op;
    if (equals_ascii_nocase(name.text, "LEN"))
      op = Op::Len;
    else if (equals_ascii_nocase(name.text, "ISNUM"))
      op = Op::IsNum;
    else if (equals_ascii_nocase(name.text, "NUM"))
      op = Op::ToNum;
    else
      return fail(PPR_F_UNKNOWN_FUNCTION, name);
    // parse_primary saw `(` right after the name, so this consumes it.
    take();  // '('
    if (!enter(name)) return -1;
    int32_t arg = parse_or();
    leave();
    if (arg < 0) return -1;
    if (peek().kind != Tok::RParen) return fail(PPR_F_SYNTAX, peek());
    take();
    Node n = node_at(op, name);
    n.kids.push_back(static_cast<uint32_t>(arg));
    return add(std::move(n));
  }

  std::string_view e_;
  const std::vector<Token>& t_;
  Program& p_;
  size_t i_ = 0;
  int depth_ = 0;
  Finding f_;
};

// Post-order walk from the root: operand kinds come before their node's own kind, so the first
// TYPE finding met left-first and deepest-first is the one reported. It writes Compare's numeric
// flag into the nodes.
class KindCheck {
 public:
  KindCheck(std::string_view e, Program& p) : e_(e), p_(p) {}

  // Depth is bounded by the parser's nesting limit (chains are flat).
  Finding kind_of(uint32_t k, Kind& out) {
    Node& n = p_.nodes[k];
    auto bad = [&] { return finding_at(e_, PPR_F_TYPE, n.pos, n.len); };
    std::vector<Kind> kinds(n.kids.size());
    for (size_t i = 0; i < n.kids.size(); ++i)
      if (Finding f = kind_of(n.kids[i], kinds[i])) return f;
    auto all = [&](auto pred) {
      for (Kind x : kinds)
        if (!pred(x)) return false;
      return true;
    };
    // Text and Num are both values; only a condition is refused where a value is needed. `[A] + 1`
    // passes, and `(a = b) + 1` is TYPE at the '+'.
    auto valued = [](Kind x) { return x != Kind::Bool; };
    auto condition = [](Kind x) { return x == Kind::Bool; };
    switch (n.op) {
      case Op::Number:
        out = Kind::Num;
        return {};
      case Op::Text:
      case Op::Field:
        out = Kind::Text;
        return {};
      case Op::Neg:
      case Op::ToNum:
      case Op::Sum:
      case Op::Product:
        if (!all(valued)) return bad();
        out = Kind::Num;
        return {};
      case Op::Len:
        // LEN and ISNUM take only text, so LEN(1) or ISNUM([A] + 1) is a TYPE finding at the
        // function name.
        if (kinds[0] != Kind::Text) return bad();
        out = Kind::Num;
        return {};
      case Op::IsNum:
        if (kinds[0] != Kind::Text) return bad();
        out = Kind::Bool;
        return {};
      case Op::Not:
      case Op::And:
      case Op::Or:
        // `[A] AND [B]` is a TYPE finding at the AND.
        if (!all(condition)) return bad();
        out = Kind::Bool;
        return {};
      case Op::Compare:
        if (!all(valued)) return bad();
        // Texts are compared as texts only when both sides are text: `[A] = '01'` compares texts,
        // while `[A] = 1` compares numbers.
        n.numeric = !(kinds[0] == Kind::Text && kinds[1] == Kind::Text);
        out = Kind::Bool;
        return {};
    }
    return bad();
  }

 private:
  std::string_view e_;
  Program& p_;
};

}  // namespace

Finding parse(std::string_view e, Program& out) {
  // Resetting means a reused Program keeps no nodes from an earlier expression.
  out = Program{};
  std::vector<Token> tokens;
  if (Finding f = tokenize(e, tokens)) return f;
  Parser parser(e, tokens, out);
  return parser.run();
}

Finding check_kinds(std::string_view e, Program& p) {
  if (p.root < 0) return {};
  KindCheck check(e, p);
  Kind kind = Kind::Bool;
  if (Finding f = check.kind_of(static_cast<uint32_t>(p.root), kind)) return f;
  // `[A] + 1` is NOT_CONDITION at the `+`; a lone `[A]` is NOT_CONDITION at the field.
  if (kind != Kind::Bool) {
    const Node& root = p.nodes[static_cast<uint32_t>(p.root)];
    return finding_at(e, PPR_F_NOT_CONDITION, root.pos, root.len);
  }
  return {};
}

}  // namespace proofrule
