/*
 * Finds and rewrites pieces of a formula held as plain text, keeping nothing between calls. The
 * lookups test what stands at one position and the parenthesis scans find the bounds of a group;
 * WrapNumbers and WrapVariables use both to enclose operands while stepping over existing groups.
 * FindOperator relies on that wrapping, since it accepts a '-' only after a ')', so operands have
 * to be wrapped before the text is split.
 */
#include "vars/expr_text.h"

#include <cstring>

#include "vars/expr_node.h"

namespace exprtext {

namespace {
// The built-in functions, with the operation each name stands for. No name
// here is the beginning of another, so at most one stands anywhere.
struct Builtin {
  const char* name;
  ExprKind kind;
};
const Builtin kBuiltins[] = {
    {"tg", ExprKind::Tan},      {"ln", ExprKind::Ln},        {"sin", ExprKind::Sin},
    {"cos", ExprKind::Cos},     {"exp", ExprKind::Exp},      {"tan", ExprKind::Tan},
    {"log", ExprKind::Ln},      {"atg", ExprKind::Atan},     {"abs", ExprKind::Abs},
    {"sqrt", ExprKind::SquareRoot}, {"asin", ExprKind::Asin}, {"atan", ExprKind::Atan},
    {"acos", ExprKind::Acos},   {"arctg", ExprKind::Atan},   {"arcsin", ExprKind::Asin},
    {"arccos", ExprKind::Acos}, {"arctan", ExprKind::Atan},
};

// Signs and exponents do not belong to a number, and the form of a run is not checked: 1.2.3 is
// one run.
bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }
}  // namespace

std::string Substring(const std::string& text, long start, long end) {
  const long len = static_cast<long>(text.size());
  if (start < 0 || end >= len || end < start) return std::string();
  return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start + 1));
}

void InsertChar(std::string& text, long pos, char ch) {
  if (pos < 0 || pos > static_cast<long>(text.size())) return;
  text.insert(static_cast<size_t>(pos), 1, ch);
}

namespace {
bool MatchAtN(const std::string& text, long pos, const char* name, size_t n) {
  const long len = static_cast<long>(text.size());
  // The bounds are tested first because memcmp would otherwise read past the text. An empty name
  // matches at every position inside it.
  if (pos < 0 || pos >= len) return false;
  if (pos + static_cast<long>(n) > len) return false;
  return std::memcmp(text.data() + pos, name, n) == 0;
}
}  // namespace

bool MatchAt(const std::string& text, long pos, const std::string& name) {
  return MatchAtN(text, pos, name.data(), name.size());
}

void RemoveBlanks(std::string& text) {
  size_t out = 0;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n') text[out++] = c;
  text.resize(out);
}

long MatchingParen(const std::string& text, long pos) {
  const long len = static_cast<long>(text.size());
  if (pos < 0 || pos >= len - 1) return -1;
  long depth = 0;
  for (long i = pos + 1; i < len; ++i) {
    if (text[static_cast<size_t>(i)] == '(') {
      ++depth;
    } else if (text[static_cast<size_t>(i)] == ')') {
      // Depth 0 means no inner group is open. In (a(b)c) with pos 0, the ')' at 4 only closes the
      // inner group and 6 is returned.
      if (depth == 0) return i;
      --depth;
    }
  }
  return -1;
}

long OpeningParen(const std::string& text, long pos) {
  long depth = 0;
  for (long i = pos - 1; i >= 0; --i) {
    if (text[static_cast<size_t>(i)] == ')') {
      ++depth;
    } else if (text[static_cast<size_t>(i)] == '(') {
      if (depth == 0) return i;
      --depth;
    }
  }
  return -1;
}

long FindOperator(const std::string& text, char op) {
  // Scanning from the right makes repeated operators group to the left: (8)-(3)-(2) splits at the
  // second '-', into (8)-(3) and (2).
  long i = static_cast<long>(text.size()) - 1;
  while (i >= 0) {
    const char c = text[static_cast<size_t>(i)];
    if (c == ')') {
      const long open = OpeningParen(text, i);
      if (open < 0) return -1;
      i = open - 1;
      continue;
    }
    // In (2)*-(3) the '-' follows a '*', so it is passed over as a sign.
    if (c == op && (op != '-' || (i > 0 && text[static_cast<size_t>(i - 1)] == ')'))) return i;
    --i;
  }
  return -1;
}

void StripParens(std::string& text) {
  bool dropped;
  do {
    dropped = false;
    const long len = static_cast<long>(text.size());
    // The partner must be the last character: in (a)+(b) the first '(' closes at 2, not at 6, so
    // both pairs stay.
    if (len > 0 && text[0] == '(' && MatchingParen(text, 0) == len - 1) {
      text = text.substr(1, static_cast<size_t>(len - 2));
      dropped = true;
    }
    size_t first = 0;
    while (first < text.size() && text[first] == ' ') ++first;
    size_t last = text.size();
    while (last > first && text[last - 1] == ' ') --last;
    if (first > 0 || last < text.size()) {
      text = text.substr(first, last - first);
      dropped = true;
    }
  } while (dropped && !text.empty());
}

size_t VarNameLength(const std::string& text, long pos, int nVars, ExprVar* const* vars) {
  size_t best = 0;
  for (int i = 0; i < nVars; ++i) {
    const std::string& name = vars[i]->name;
    // The order of vars does not matter: with x and x1 bound, x1+2 gives 2. Because best starts at
    // 0, an empty name is never taken.
    if (name.size() > best && MatchAtN(text, pos, name.data(), name.size())) best = name.size();
  }
  return best;
}

namespace {
const Builtin* BuiltinAt(const std::string& text, long pos) {
  if (pos < 0 || pos >= static_cast<long>(text.size())) return nullptr;
  const char c = text[static_cast<size_t>(pos)];
  // A quick rejection by first letter. The initial of every name in kBuiltins must be listed here,
  // or that name is never found.
  if (c != 't' && c != 'l' && c != 's' && c != 'c' && c != 'e' && c != 'a') return nullptr;
  for (const Builtin& b : kBuiltins)
    if (MatchAtN(text, pos, b.name, std::strlen(b.name))) return &b;
  return nullptr;
}
}  // namespace

size_t BuiltinNameLength(const std::string& text, long pos) {
  const Builtin* b = BuiltinAt(text, pos);
  return b != nullptr ? std::strlen(b->name) : 0;
}

ExprKind BuiltinKindAt(const std::string& text, long pos) {
  const Builtin* b = BuiltinAt(text, pos);
  return b != nullptr ? b->kind : ExprKind::Error;
}

bool PiAt(const std::string& text, long pos) {
  return MatchAtN(text, pos, "pi", 2) || MatchAtN(text, pos, "PI", 2) || MatchAtN(text, pos, "Pi", 2);
}

void WrapNumbers(std::string& text, int nVars, ExprVar* const* vars) {
  long runStart = -1;
  long i = 0;
  while (i < static_cast<long>(text.size())) {
    const char c = text[static_cast<size_t>(i)];
    // An open run is closed before names are looked up, so in 2x the number is wrapped before x is
    // skipped. For 2+x the insertions give (2)+x and i goes from 1 to 3, which is the '+' again.
    if (runStart >= 0 && !IsNumberChar(c)) {
      InsertChar(text, runStart, '(');
      InsertChar(text, i + 1, ')');
      runStart = -1;
      i += 2;  // the same character, now two places on
      continue;
    }
    // Names are stepped over whole so that their digits stay bare: a bound x2 does not become
    // x(2).
    const size_t vn = VarNameLength(text, i, nVars, vars);
    const size_t bn = BuiltinNameLength(text, i);
    if (vn > 0 || bn > 0) {
      i += static_cast<long>(vn > bn ? vn : bn);
      continue;
    }
    if (c == '(') {
      const long close = MatchingParen(text, i);
      if (close < 0) return;
      i = close + 1;
      continue;
    }
    if (IsNumberChar(c) && runStart < 0) runStart = i;
    ++i;
  }
  if (runStart >= 0) {
    InsertChar(text, runStart, '(');
    text.push_back(')');
  }
}

void WrapVariables(std::string& text, int nVars, ExprVar* const* vars) {
  long i = 0;
  while (i < static_cast<long>(text.size())) {
    if (text[static_cast<size_t>(i)] == '(') {
      const long close = MatchingParen(text, i);
      if (close < 0) return;
      i = close + 1;
      continue;
    }
    const size_t vn = VarNameLength(text, i, nVars, vars);
    const size_t bn = BuiltinNameLength(text, i);
    // On equal length the function name wins over the binding. For x+1 the text becomes (x)+1 and
    // i lands on 3, just past the new ')'.
    if (vn > 0 && vn > bn) {
      InsertChar(text, i, '(');
      InsertChar(text, i + static_cast<long>(vn) + 1, ')');
      i += static_cast<long>(vn) + 2;
    } else if (PiAt(text, i)) {
      InsertChar(text, i, '(');
      InsertChar(text, i + 3, ')');
      i += 4;
    } else if (bn > 0) {
      // Stepping over the whole function name keeps a binding called n from being found inside
      // sin.
      i += static_cast<long>(bn);
    } else {
      ++i;
    }
  }
}

}  // namespace exprtext
