// Reading of check expressions: tokens, the parse tree and its kinds.
//
// One reader serves certification, evaluation and the reference search, so
// the three never disagree about what an expression says. The tree is a flat
// vector of nodes that refer to each other by index; chains of one operator
// level (a + b - c, a AND b AND c) are one node with many operands, so the
// depth of the tree grows only with parentheses, unary operators and calls,
// which the parser bounds.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "outside/PROOFRULE/ppr_text.h"

namespace proofrule {

enum class Tok : uint8_t {
  End,
  Number,
  Text,
  Name,
  BracketName,
  LParen,
  RParen,
  Plus,
  Minus,
  Star,
  Slash,
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,
  And,
  Or,
  Not,
};

struct Token {
  Tok kind = Tok::End;
  uint32_t pos = 0;  // byte offset in the expression
  uint32_t len = 0;  // bytes of the token
  std::string text;  // Name/BracketName: the name; Text: the literal's value (unfolded)
  Decimal number;    // Number
};

// A finding: its code (PPR_F_...) and where it was made.
struct Finding {
  int code = 0;
  int32_t pos = 0;  // -1: the finding has no place (the text is too long)
  uint32_t len = 0;
  std::string token;  // the offending text
  explicit operator bool() const { return code != 0; }
};

// Splits the whole expression into tokens (the last one is End). On a finding
// the tokens read so far are kept in `out` (without an End token).
Finding tokenize(std::string_view expression, std::vector<Token>& out);

enum class Kind : uint8_t { Num, Text, Bool };

enum class Op : uint8_t {
  Number,
  Text,
  Field,  // leaves
  Neg,
  Not,  // one operand
  Len,
  IsNum,
  ToNum,  // functions of one argument
  Sum,
  Product,  // chains: operand 0, then (operator, operand)...
  And,
  Or,       // chains
  Compare,  // two operands
};

struct Node {
  Op op = Op::Number;
  Tok cmp = Tok::Eq;           // Compare: which comparison
  bool numeric = false;        // Compare: compare as numbers
  uint32_t pos = 0, len = 0;   // the token that names the node, for findings
  Decimal number;              // Number
  std::string text;            // Text: folded value; Field: the name
  std::vector<uint32_t> kids;  // operands
  std::vector<Tok> ops;        // Sum/Product: the operator before kids[i] (ops[0] unused)
};

struct Program {
  std::vector<Node> nodes;
  int32_t root = -1;             // -1: empty expression (always holds)
  std::vector<uint32_t> fields;  // indexes of the Field nodes, in text order
};

// Reads an expression: tokens, syntax, length and nesting limits. The kinds
// are not checked here (see check_kinds), so that name findings can come first.
Finding parse(std::string_view expression, Program& out);

// Checks the kinds of every operator and that the whole is a condition.
Finding check_kinds(std::string_view expression, Program& program);

// Text of the token for a finding: the expression bytes at [pos, pos+len).
std::string token_text(std::string_view expression, uint32_t pos, uint32_t len);

}  // namespace proofrule
