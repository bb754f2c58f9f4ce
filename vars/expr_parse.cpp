// Reading a formula: each node normalises its own text by rewriting it and
// splits it at the rightmost operator of lowest precedence; each side is read
// by a new node. The rewriting gives the language its features: functions
// with or without parentheses, implicit multiplication ("2x", "2 3"), a minus
// between operands only after a closing parenthesis.

#include "platform/numtext.h"
#include "vars/expr_node.h"
#include "vars/expr_text.h"

using namespace exprtext;

namespace {

constexpr double kPi = 3.141592653589793;

bool AllNumberChars(const std::string& t) {
  for (char c : t)
    if (!((c >= '0' && c <= '9') || c == '.')) return false;
  return true;
}

bool IsPiText(const std::string& t) { return t == "pi" || t == "PI" || t == "Pi"; }

// Puts ':' after every function name outside parentheses that has no
// parenthesised argument right after it, and ';' before one that has.
void MarkerPass(std::string& t, int nVars, ExprVar* const* vars) {
  long b = 0;
  while (b < static_cast<long>(t.size())) {
    if (t[static_cast<size_t>(b)] == '(') {
      const long close = MatchingParen(t, b);
      if (close < 0) return;
      b = close + 1;
      continue;
    }
    const size_t bn = BuiltinNameLength(t, b);
    if (bn == 0 || bn < VarNameLength(t, b, nVars, vars)) {
      ++b;
      continue;
    }
    long p = b + static_cast<long>(bn);
    while (p < static_cast<long>(t.size()) && t[static_cast<size_t>(p)] == ' ') ++p;
    const char c = p < static_cast<long>(t.size()) ? t[static_cast<size_t>(p)] : '\0';
    if (c == '(') {
      InsertChar(t, p, ';');
      const long close = MatchingParen(t, p + 1);
      if (close < 0) return;
      b = close + 1;
    } else if (c != ':' && c != ';') {
      InsertChar(t, p, ':');
      b = p + 1;
    } else {
      b = p + 1;
    }
  }
}

// Encloses each function name with its argument in one pair of parentheses.
// A name marked ':' takes everything up to the next function name.
void GroupingPass(std::string& t) {
  long f = 0;
  while (f < static_cast<long>(t.size())) {
    const long len = static_cast<long>(t.size());
    if (t[static_cast<size_t>(f)] == '(') {
      const long close = MatchingParen(t, f);
      if (close < 0) return;
      f = close + 1;
      continue;
    }
    const size_t bn = BuiltinNameLength(t, f);
    if (bn == 0) {
      ++f;
      continue;
    }
    long g = f + static_cast<long>(bn);
    while (g < len && t[static_cast<size_t>(g)] == ' ') ++g;
    const char marker = g < len ? t[static_cast<size_t>(g)] : '\0';
    if (marker != ';' && marker != ':') {
      ++f;
      continue;
    }
    const size_t open = t.find('(', static_cast<size_t>(g));
    if (open == std::string::npos) return;
    const long close = MatchingParen(t, static_cast<long>(open));
    if (close < 0) return;
    long last = close;  // the argument's last ')'
    if (marker == ':') {
      long q = close + 1;
      while (q < len) {
        if (t[static_cast<size_t>(q)] == '(') {
          const long c2 = MatchingParen(t, q);
          if (c2 < 0) return;
          q = c2 + 1;
          continue;
        }
        if (BuiltinNameLength(t, q) > 0) break;
        ++q;
      }
      for (long i = q - 1; i > close; --i) {
        if (t[static_cast<size_t>(i)] == ')') {
          last = i;
          break;
        }
      }
      if (last <= f + 1) return;
    }
    InsertChar(t, f, '(');
    InsertChar(t, last + 2, ')');
    f = last + 3;
  }
}

void InsertImplicitMultiplication(std::string& t) {
  std::string out;
  out.reserve(t.size() + t.size() / 2);
  for (size_t i = 0; i < t.size(); ++i) {
    out.push_back(t[i]);
    if (t[i] == ')' && i + 1 < t.size() && t[i + 1] == '(') out.push_back('*');
  }
  t.swap(out);
}

}  // namespace

ExprNode::ExprNode(const char* text, int nVars, ExprVar** vars) {
  std::string t = text ? text : "";
  if (t.size() <= kExprMaxText) Parse(std::move(t), Bindings{nVars < 0 ? 0 : nVars, vars}, 0);
  Compile();
}

ExprNode::ExprNode(std::string text, const Bindings& b, int depth) {
  Parse(std::move(text), b, depth);
}

void ExprNode::ParseChildren(const std::string& t, size_t k, const Bindings& b, int depth) {
  const long len = static_cast<long>(t.size());
  const long pos = static_cast<long>(k);
  left_ = new ExprNode(Substring(t, 0, pos - 1), b, depth + 1);
  right_ = new ExprNode(Substring(t, pos + 1, len - 1), b, depth + 1);
}

void ExprNode::Parse(std::string t, const Bindings& b, int depth) {
  if (depth > kExprMaxDepth) return;
  if (!t.empty()) StripParens(t);
  if (t.empty() || t == "Error") return;
  while (t[0] == ':' || t[0] == ';') {
    t.erase(0, 1);
    if (!t.empty()) StripParens(t);
    if (t.empty() || t == "Error") return;
  }

  if (AllNumberChars(t)) {
    double v = 0;
    if (!vemo::platform::ParseDoublePrefix(t, &v)) v = 0;
    kind_ = ExprKind::Number;
    number_ = v;
    return;
  }
  if (IsPiText(t)) {
    kind_ = ExprKind::Number;
    number_ = kPi;
    return;
  }
  if (VarNameLength(t, 0, b.n, b.vars) > BuiltinNameLength(t, 0)) {
    for (int i = 0; i < b.n; ++i) {
      if (b.vars[i]->name == t) {
        kind_ = ExprKind::Variable;
        var_ = b.vars[i];
        varValue_ = var_->value;
        return;
      }
    }
  }

  MarkerPass(t, b.n, b.vars);
  WrapNumbers(t, b.n, b.vars);
  if (b.n > 0) WrapVariables(t, b.n, b.vars);
  RemoveBlanks(t);
  if (t.empty()) return;

  static const struct {
    char op;
    ExprKind kind;
  } kLoose[] = {{',', ExprKind::Comma}, {'+', ExprKind::Add}, {'-', ExprKind::Subtract}};
  for (const auto& s : kLoose) {
    const long k = FindOperator(t, s.op);
    if (k >= 0) {
      kind_ = s.kind;
      ParseChildren(t, static_cast<size_t>(k), b, depth);
      return;
    }
  }

  if (t[0] == '-') {
    kind_ = ExprKind::Negate;
    right_ = new ExprNode(t.substr(1), b, depth + 1);
    return;
  }

  GroupingPass(t);
  InsertImplicitMultiplication(t);

  const long len = static_cast<long>(t.size());
  if (t[0] == '(' && MatchingParen(t, 0) == len - 1) {
    const size_t bn = BuiltinNameLength(t, 1);
    if (bn == 0) return;
    kind_ = BuiltinKindAt(t, 1);
    right_ = new ExprNode(Substring(t, 1 + static_cast<long>(bn), len - 2), b, depth + 1);
    return;
  }

  static const struct {
    char op;
    ExprKind kind;
  } kTight[] = {{'*', ExprKind::Multiply}, {'/', ExprKind::Divide}, {'^', ExprKind::Power},
                {'#', ExprKind::NthRoot},  {'E', ExprKind::Exp10}};
  for (const auto& s : kTight) {
    const long k = FindOperator(t, s.op);
    if (k < 0) continue;
    if (s.op == '#' && (k == 0 || t[static_cast<size_t>(k - 1)] != ')')) {
      kind_ = ExprKind::SquareRoot;
      right_ = new ExprNode(Substring(t, k + 1, len - 1), b, depth + 1);
    } else {
      kind_ = s.kind;
      ParseChildren(t, static_cast<size_t>(k), b, depth);
    }
    return;
  }
  // Nothing readable: the node stays an Error leaf.
}
