// Evaluator of the check language: a walk over the tree, whose depth the
// parser bounds.
#include "outside/PROOFRULE/ppr_eval.h"

#include "outside/PROOFRULE/ppr_text.h"

namespace proofrule {
namespace {

// This is a tagged result: only the member matching k is meaningful, and the default, Invalid,
// marks a failed step and passes up through the operations that read it.
struct Value {
  enum class K { Invalid, Num, Text, Bool } k = K::Invalid;
  Decimal num;
  std::string text;
  bool b = false;

  static Value invalid() { return {}; }
  static Value number(Decimal d) {
    Value v;
    v.k = K::Num;
    v.num = d;
    return v;
  }
  static Value string(std::string s) {
    Value v;
    v.k = K::Text;
    v.text = std::move(s);
    return v;
  }
  static Value boolean(bool x) {
    Value v;
    v.k = K::Bool;
    v.b = x;
    return v;
  }
};

// Text converts through text_to_decimal, so a field's text can take part in arithmetic; a Bool or
// Invalid value never converts.
bool as_number(const Value& v, Decimal& out) {
  if (v.k == Value::K::Num) {
    out = v.num;
    return true;
  }
  if (v.k == Value::K::Text) return text_to_decimal(v.text, out);
  return false;
}

// `order` carries only its sign; a token that is no comparison answers false.
bool compare(Tok op, int order) {
  switch (op) {
    case Tok::Eq:
      return order == 0;
    case Tok::Ne:
      return order != 0;
    case Tok::Lt:
      return order < 0;
    case Tok::Le:
      return order <= 0;
    case Tok::Gt:
      return order > 0;
    case Tok::Ge:
      return order >= 0;
    default:
      return false;
  }
}

class Evaluator {
 public:
  Evaluator(const Program& p, const std::vector<std::string>& values) : p_(p), values_(values) {}

  Value eval(uint32_t k) {
    const Node& n = p_.nodes[k];
    switch (n.op) {
      case Op::Number:
        return Value::number(n.number);
      case Op::Text:
        return Value::string(n.text);
      case Op::Field:
        // The value is looked up by this node's index in the program, and a node past the end of
        // `values` reads as empty text.
        return Value::string(k < values_.size() ? values_[k] : std::string());
      case Op::Neg: {
        Decimal d;
        if (!as_number(eval(n.kids[0]), d) || !dec_neg(d, d)) return Value::invalid();
        return Value::number(d);
      }
      case Op::ToNum: {
        Decimal d;
        if (!as_number(eval(n.kids[0]), d)) return Value::invalid();
        return Value::number(d);
      }
      case Op::Len: {
        Value v = eval(n.kids[0]);
        if (v.k != Value::K::Text) return Value::invalid();
        // The length comes from char_count, not text.size().
        return Value::number(dec_from_int(static_cast<int64_t>(char_count(v.text))));
      }
      case Op::IsNum: {
        Value v = eval(n.kids[0]);
        if (v.k != Value::K::Text) return Value::invalid();
        // The shape alone: a long code of digits is numeric even
        // beyond the range of the arithmetic.
        return Value::boolean(text_is_numeric(v.text));
      }
      case Op::Sum:
      case Op::Product:
        return arithmetic(n);
      case Op::Not: {
        Value v = eval(n.kids[0]);
        if (v.k != Value::K::Bool) return Value::invalid();
        return Value::boolean(!v.b);
      }
      case Op::And:
      case Op::Or: {
        // The first operand that decides ends the chain.
        bool decider = n.op == Op::Or;
        for (uint32_t kid : n.kids) {
          Value v = eval(kid);
          if (v.k != Value::K::Bool) return Value::invalid();
          if (v.b == decider) return Value::boolean(decider);
        }
        return Value::boolean(!decider);
      }
      case Op::Compare: {
        Value a = eval(n.kids[0]);
        Value b = eval(n.kids[1]);
        // A numeric comparison converts both sides, so a Text operand is compared by its number
        // rather than its characters; otherwise both must be Text and are ordered bytewise by
        // std::string::compare.
        if (n.numeric) {
          Decimal x, y;
          if (!as_number(a, x) || !as_number(b, y)) return Value::invalid();
          return Value::boolean(compare(n.cmp, x < y ? -1 : (y < x ? 1 : 0)));
        }
        if (a.k != Value::K::Text || b.k != Value::K::Text) return Value::invalid();
        int order = a.text.compare(b.text);
        return Value::boolean(compare(n.cmp, order));
      }
    }
    return Value::invalid();
  }

 private:
  // Folds left to right: ops[i] joins kids[i] to the total so far and ops[0] is unused, so a − b +
  // c is (a − b) + c; any failing dec_ call or unconvertible operand makes the result invalid.
  Value arithmetic(const Node& n) {
    Decimal acc;
    if (!as_number(eval(n.kids[0]), acc)) return Value::invalid();
    for (size_t i = 1; i < n.kids.size(); ++i) {
      Decimal d;
      if (!as_number(eval(n.kids[i]), d)) return Value::invalid();
      bool ok = false;
      switch (n.ops[i]) {
        case Tok::Plus:
          ok = dec_add(acc, d, acc);
          break;
        case Tok::Minus:
          ok = dec_sub(acc, d, acc);
          break;
        case Tok::Star:
          ok = dec_mul(acc, d, acc);
          break;
        case Tok::Slash:
          ok = dec_div(acc, d, acc);
          break;
        default:
          ok = false;
          break;
      }
      if (!ok) return Value::invalid();
    }
    return Value::number(acc);
  }

  const Program& p_;
  const std::vector<std::string>& values_;
};

}  // namespace

bool check_holds(const Program& program, const std::vector<std::string>& values) {
  // With no root there is nothing to check, and the check holds.
  if (program.root < 0) return true;
  Evaluator ev(program, values);
  Value v = ev.eval(static_cast<uint32_t>(program.root));
  // Only a true Bool passes; a number, a text or an invalid result fails the check.
  return v.k == Value::K::Bool && v.b;
}

}  // namespace proofrule
