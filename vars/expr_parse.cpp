// Reading a formula. The language is defined by rewriting: each node of the
// tree normalises its own text (a marker after every function name,
// parentheses around every number and variable name, explicit signs for
// implicit multiplication) and splits it at the rightmost operator of lowest
// precedence; each side is read by a new node. The rewriting gives the
// language its features: functions with or without parentheses, implicit
// multiplication ("2x", "2 3"), a minus between operands only after a closing
// parenthesis.
//
// Done literally on strings this costs the square of the length: every node
// copies and rescans its text, inserting a character costs the text's length,
// and a chain like "x*x*...*x" is as deep as it is long. Here a text is a
// range of a token sequence in which a parenthesised group is one token with
// a sequence of its own, read only when a node takes the parentheses off. A
// sequence carries tables, built once, that say in constant time where the
// rightmost operator of a kind stands in a range, where the next function
// name or '(' stands, and whether the rewriting passes would change anything
// in a range. A side split off a normalised text is normalised already, so
// the passes run again only where the tables say they would change
// something, and each node of a chain costs a constant.
//
// Positions of a walk. The passes walk a text from its start, stepping over
// names and groups. A side split off at an operator character (which no name
// holds) starts where the walk over the whole text also steps, so a pass over
// the side does there exactly what the pass over the whole did: the tables
// of the whole answer for the side ("aligned" below).

#include <algorithm>
#include <cstring>
#include <deque>

#include "platform/numtext.h"
#include "vars/expr_node.h"

namespace {

constexpr double kPi = 3.141592653589793;

// One token: a character, or a parenthesised group (c is '(' and group the
// index of the group's own sequence). A '(' or ')' that nothing matches stays
// a character.
struct Tok {
  char c;
  int32_t group;
};

inline bool IsGroup(Tok k) { return k.group >= 0; }
inline bool IsChar(Tok k, char c) { return k.group < 0 && k.c == c; }
// The text of the token begins with '(' (a group, or one nothing closes).
inline bool Opens(Tok k) { return k.c == '('; }
// The text of the token ends with ')' (a group, or one nothing opens).
inline bool Closes(Tok k) { return k.group >= 0 || k.c == ')'; }
inline bool IsNumberTok(Tok k) { return k.group < 0 && ((k.c >= '0' && k.c <= '9') || k.c == '.'); }

struct Builtin {
  const char* name;
  size_t length;
  ExprKind kind;
};
// No name here is the beginning of another, so at most one stands anywhere.
const Builtin kBuiltins[] = {
    {"tg", 2, ExprKind::Tan},          {"ln", 2, ExprKind::Ln},       {"sin", 3, ExprKind::Sin},
    {"cos", 3, ExprKind::Cos},         {"exp", 3, ExprKind::Exp},     {"tan", 3, ExprKind::Tan},
    {"log", 3, ExprKind::Ln},          {"atg", 3, ExprKind::Atan},    {"abs", 3, ExprKind::Abs},
    {"sqrt", 4, ExprKind::SquareRoot}, {"asin", 4, ExprKind::Asin},   {"atan", 4, ExprKind::Atan},
    {"acos", 4, ExprKind::Acos},       {"arctg", 5, ExprKind::Atan},  {"arcsin", 6, ExprKind::Asin},
    {"arccos", 6, ExprKind::Acos},     {"arctan", 6, ExprKind::Atan},
};

// Whether the characters of name stand at pos of t[0..n).
bool MatchAt(const Tok* t, int n, int pos, const char* name, size_t len) {
  if (pos < 0 || pos >= n || pos + static_cast<long>(len) > n) return false;
  for (size_t i = 0; i < len; ++i)
    if (t[pos + i].group >= 0 || t[pos + i].c != name[i]) return false;
  return true;
}

const Builtin* FindBuiltin(const Tok* t, int n, int pos) {
  for (const Builtin& b : kBuiltins)
    if (MatchAt(t, n, pos, b.name, b.length)) return &b;
  return nullptr;
}

// The first letters of the function names.
inline bool MayStartBuiltin(char c) {
  return c == 't' || c == 'l' || c == 's' || c == 'c' || c == 'e' || c == 'a';
}

inline const Builtin* BuiltinAt(const Tok* t, int n, int pos) {
  if (pos < 0 || pos >= n || t[pos].group >= 0 || !MayStartBuiltin(t[pos].c)) return nullptr;
  return FindBuiltin(t, n, pos);
}

inline int BuiltinLen(const Tok* t, int n, int pos) {
  const Builtin* b = BuiltinAt(t, n, pos);
  return b ? static_cast<int>(b->length) : 0;
}

bool PiAt(const Tok* t, int n, int pos) {
  if (pos < 0 || pos + 1 >= n || t[pos].group >= 0 || (t[pos].c != 'p' && t[pos].c != 'P')) return false;
  return MatchAt(t, n, pos, "pi", 2) || MatchAt(t, n, pos, "PI", 2) || MatchAt(t, n, pos, "Pi", 2);
}

// The tables of a sequence: for each field the sorted positions where it
// holds, so that a table costs what the sequence holds and a question costs
// a binary search.
enum Field {
  kLast = 0,          // kLast + k: operator kOps[k] ('-' only right after a token that ends with ')');
                      // kLast + kClose: a ')' that nothing opens
  kAdjacent = 9,      // a token beginning with '(' right after one ending with ')'
  kNextBuiltin = 10,  // a function name begins
  kNextOpen = 11,     // a token beginning with '('
  kNextLoose = 12,    // a '(' that nothing closes
  kPrevClose = 13,    // a token ending with ')'
  kFields = 14,
};

// A token sequence: a range of the parse's token pool, with tables made on
// first use (Ctx::Index, Ctx::Dirt).
struct Seq {
  std::vector<Tok>* pool;
  uint32_t off, len;
  bool indexed = false;
  bool dirtKnown = false;
  int firstLoose = 0;  // where every pass over the whole sequence ends
  std::vector<int32_t> pos;
  int32_t start[kFields + 1] = {};
  std::vector<int32_t> dirt;  // places where a normalising pass would change the text
  const Tok* data() const { return pool->data() + off; }
  Tok* data() { return pool->data() + off; }
  int size() const { return static_cast<int>(len); }

  const int32_t* Begin(int f) const { return pos.data() + start[f]; }
  const int32_t* End(int f) const { return pos.data() + start[f + 1]; }
  // The last place of field f before i, or -1.
  int Before(int f, int i) const {
    const int32_t* p = std::lower_bound(Begin(f), End(f), i);
    return p == Begin(f) ? -1 : p[-1];
  }
  // The first place of field f at or after i, or the length.
  int From(int f, int i) const {
    const int32_t* p = std::lower_bound(Begin(f), End(f), i);
    return p == End(f) ? size() : *p;
  }
  // Whether field f holds anywhere in [i, j).
  bool Any(int f, int i, int j) const { return From(f, i) < j; }
  bool Dirty(int i, int j) const {
    const auto p = std::lower_bound(dirt.begin(), dirt.end(), i);
    return p != dirt.end() && *p < j;
  }
};

const char kOps[8] = {',', '+', '-', '*', '/', '^', '#', 'E'};
constexpr int kClose = 8;

inline int OpIndex(char c) {
  switch (c) {
    case ',': return 0;
    case '+': return 1;
    case '-': return 2;
    case '*': return 3;
    case '/': return 4;
    case '^': return 5;
    case '#': return 6;
    case 'E': return 7;
    default: return -1;
  }
}

// Binding names that hold no operator, marker, blank or parenthesis never
// reach across the place where a text is split, which the tables rely on.
bool PlainName(const std::string& name) {
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z' && c != 'E') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

// The parser's working state: the bindings and every token sequence made.
struct Ctx {
  int nVars = 0;
  ExprVar** vars = nullptr;
  bool plainNames = true;
  std::deque<Seq> seqs;  // stable addresses; a group token indexes here
  std::vector<Tok> pool;  // the tokens of every sequence

  bool nameStart[256] = {};  // first characters of the binding names

  int VarLen(const Tok* t, int n, int pos) const {
    if (pos < 0 || pos >= n || t[pos].group >= 0 || !nameStart[static_cast<unsigned char>(t[pos].c)]) return 0;
    int best = 0;
    for (int i = 0; i < nVars; ++i) {
      const std::string& name = vars[i]->name;
      if (static_cast<int>(name.size()) > best && MatchAt(t, n, pos, name.data(), name.size()))
        best = static_cast<int>(name.size());
    }
    return best;
  }
  Seq* NewSeq(std::vector<Tok>::const_iterator from, std::vector<Tok>::const_iterator to) {
    const uint32_t off = static_cast<uint32_t>(pool.size());
    pool.insert(pool.end(), from, to);
    seqs.emplace_back();
    Seq& q = seqs.back();
    q.pool = &pool;
    q.off = off;
    q.len = static_cast<uint32_t>(pool.size() - off);
    return &q;
  }
  Seq* NewSeq(const std::vector<Tok>& t) { return NewSeq(t.begin(), t.end()); }
  Tok NewGroup(std::vector<Tok>::const_iterator from, std::vector<Tok>::const_iterator to) {
    NewSeq(from, to);
    return Tok{'(', static_cast<int32_t>(seqs.size() - 1)};
  }
  Tok NewGroup(const std::vector<Tok>& content) { return NewGroup(content.begin(), content.end()); }
  Seq* GroupSeq(Tok k) { return &seqs[static_cast<size_t>(k.group)]; }

  // Pairs the '(' and ')' characters of a flat token list into groups, as a
  // scan of the characters from the left matches them.
  std::vector<Tok> Pair(const std::vector<Tok>& flat) {
    std::vector<std::vector<Tok>> st(1);
    for (Tok k : flat) {
      if (IsChar(k, '(')) {
        st.emplace_back();
      } else if (IsChar(k, ')') && st.size() > 1) {
        std::vector<Tok> inner = std::move(st.back());
        st.pop_back();
        st.back().push_back(NewGroup(std::move(inner)));
      } else {
        st.back().push_back(k);
      }
    }
    while (st.size() > 1) {
      std::vector<Tok> inner = std::move(st.back());
      st.pop_back();
      st.back().push_back(Tok{'(', -1});
      st.back().insert(st.back().end(), inner.begin(), inner.end());
    }
    return std::move(st[0]);
  }

  void Index(Seq& q) {
    if (q.indexed) return;
    q.indexed = true;
    const Tok* t = q.data();
    const int n = q.size();
    // Which fields hold at token i; called twice, to count and to fill.
    auto each = [&](auto&& put) {
      for (int i = 0; i < n; ++i) {
        const Tok k = t[i];
        if (k.group < 0) {
          if (k.c == ')') {
            put(kLast + kClose, i);
          } else if (k.c == '(') {
            put(kNextLoose, i);
          } else {
            const int op = OpIndex(k.c);
            if (op >= 0 && (k.c != '-' || (i > 0 && Closes(t[i - 1])))) put(kLast + op, i);
            if (MayStartBuiltin(k.c) && FindBuiltin(t, n, i)) put(kNextBuiltin, i);
          }
        }
        if (Opens(k)) {
          put(kNextOpen, i);
          if (i > 0 && Closes(t[i - 1])) put(kAdjacent, i);
        }
        if (Closes(k)) put(kPrevClose, i);
      }
    };
    int32_t count[kFields] = {};
    each([&](int f, int) { ++count[f]; });
    q.start[0] = 0;
    for (int f = 0; f < kFields; ++f) q.start[f + 1] = q.start[f] + count[f];
    q.pos.resize(static_cast<size_t>(q.start[kFields]));
    int32_t fill[kFields];
    for (int f = 0; f < kFields; ++f) fill[f] = q.start[f];
    each([&](int f, int i) { q.pos[static_cast<size_t>(fill[f]++)] = i; });
  }

  // Walks the three normalising passes over the whole sequence without
  // changing it and marks each place where one would change the text: a
  // function name without its marker, a number, a variable name or pi. Every
  // pass ends at the first '(' that nothing closes.
  void Dirt(Seq& q) {
    if (q.dirtKnown) return;
    q.dirtKnown = true;
    Seq& s = q;
    const Tok* t = q.data();
    const int n = q.size();
    std::vector<int32_t>& dirt = q.dirt;
    auto mark = [&](int i) { dirt.push_back(i); };
    s.firstLoose = n;
    for (int i = 0; i < n; ++i)
      if (IsChar(t[i], '(')) {
        s.firstLoose = i;
        break;
      }
    const int end = s.firstLoose;
    for (int b = 0; b < end;) {  // markers
      if (IsGroup(t[b])) {
        ++b;
        continue;
      }
      const int bn = BuiltinLen(t, n, b);
      if (bn == 0 || bn < VarLen(t, n, b)) {
        ++b;
        continue;
      }
      const int p = b + bn;
      if (p < n && Opens(t[p])) {
        mark(b);
        b = p + 1;
      } else if (p < n && (IsChar(t[p], ':') || IsChar(t[p], ';'))) {
        b = p + 1;
      } else {
        mark(b);
        b = p;
      }
    }
    for (int i = 0; i < end;) {  // numbers
      const int vn = VarLen(t, n, i);
      const int bn = BuiltinLen(t, n, i);
      if (vn > 0 || bn > 0) {
        i += std::max(vn, bn);
        continue;
      }
      if (IsNumberTok(t[i])) mark(i);
      ++i;
    }
    if (nVars > 0) {
      for (int i = 0; i < end;) {  // variables
        if (IsGroup(t[i])) {
          ++i;
          continue;
        }
        const int vn = VarLen(t, n, i);
        const int bn = BuiltinLen(t, n, i);
        if ((vn > 0 && vn > bn) || PiAt(t, n, i)) {
          mark(i);
          i += vn > bn ? vn : 2;
        } else {
          i += bn > 0 ? bn : 1;
        }
      }
    }
    std::sort(dirt.begin(), dirt.end());  // three walks, each in order
  }
};

}  // namespace

struct ExprNode::ParseState : Ctx {};

struct ExprNode::Span {
  Seq* s;
  int b, e;
  const Tok* t() const { return s->data() + b; }
  int n() const { return e - b; }
  bool Empty() const { return e <= b; }
  Tok operator[](int i) const { return s->data()[b + i]; }
  bool Is(const char* text) const {
    const size_t len = std::strlen(text);
    return static_cast<size_t>(n()) == len && MatchAt(t(), n(), 0, text, len);
  }
  std::vector<Tok> Copy() const { return std::vector<Tok>(s->data() + b, s->data() + e); }
};

namespace {

using Toks = std::vector<Tok>;

void CopyRest(const Toks& in, int from, Toks& out) { out.insert(out.end(), in.begin() + from, in.end()); }

// Puts ':' after every function name outside parentheses that has no
// parenthesised argument right after it, and ';' before one that has.
Toks MarkerPass(const Toks& in, const Ctx& st) {
  Toks out;
  out.reserve(in.size() + 8);
  const int n = static_cast<int>(in.size());
  const Tok* t = in.data();
  int b = 0;
  while (b < n) {
    const Tok k = t[b];
    if (Opens(k)) {
      if (!IsGroup(k)) {  // a '(' that nothing closes ends the pass
        CopyRest(in, b, out);
        return out;
      }
      out.push_back(k);
      ++b;
      continue;
    }
    const int bn = BuiltinLen(t, n, b);
    if (bn == 0 || bn < st.VarLen(t, n, b)) {
      out.push_back(k);
      ++b;
      continue;
    }
    int p = b + bn;
    while (p < n && IsChar(t[p], ' ')) ++p;
    out.insert(out.end(), in.begin() + b, in.begin() + p);
    if (p < n && Opens(t[p])) {
      out.push_back(Tok{';', -1});
      if (!IsGroup(t[p])) {
        CopyRest(in, p, out);
        return out;
      }
      out.push_back(t[p]);
      b = p + 1;
    } else if (p < n && (IsChar(t[p], ':') || IsChar(t[p], ';'))) {
      out.push_back(t[p]);
      b = p + 1;
    } else {
      out.push_back(Tok{':', -1});
      b = p;
    }
  }
  return out;
}

// Encloses every number outside parentheses and names in parentheses.
Toks WrapNumbers(const Toks& in, Ctx& st) {
  Toks out;
  out.reserve(in.size() + 8);
  const int n = static_cast<int>(in.size());
  const Tok* t = in.data();
  long runStart = -1;  // in out
  int i = 0;
  while (i < n) {
    const Tok k = t[i];
    if (runStart >= 0 && !IsNumberTok(k)) {
      const Tok g = st.NewGroup(out.begin() + runStart, out.end());
      out.resize(static_cast<size_t>(runStart));
      out.push_back(g);
      runStart = -1;
      continue;
    }
    const int vn = st.VarLen(t, n, i);
    const int bn = BuiltinLen(t, n, i);
    if (vn > 0 || bn > 0) {
      const int m = std::max(vn, bn);
      out.insert(out.end(), in.begin() + i, in.begin() + i + m);
      i += m;
      continue;
    }
    if (Opens(k)) {
      if (!IsGroup(k)) {  // the run stays as it is
        CopyRest(in, i, out);
        return out;
      }
      out.push_back(k);
      ++i;
      continue;
    }
    if (IsNumberTok(k) && runStart < 0) runStart = static_cast<long>(out.size());
    out.push_back(k);
    ++i;
  }
  if (runStart >= 0) {
    const Tok g = st.NewGroup(out.begin() + runStart, out.end());
    out.resize(static_cast<size_t>(runStart));
    out.push_back(g);
  }
  return out;
}

// Encloses every binding name and pi outside parentheses in parentheses.
Toks WrapVariables(const Toks& in, Ctx& st) {
  Toks out;
  out.reserve(in.size() + 8);
  const int n = static_cast<int>(in.size());
  const Tok* t = in.data();
  int i = 0;
  while (i < n) {
    const Tok k = t[i];
    if (Opens(k)) {
      if (!IsGroup(k)) {
        CopyRest(in, i, out);
        return out;
      }
      out.push_back(k);
      ++i;
      continue;
    }
    const int vn = st.VarLen(t, n, i);
    const int bn = BuiltinLen(t, n, i);
    if (vn > 0 && vn > bn) {
      out.push_back(st.NewGroup(in.begin() + i, in.begin() + i + vn));
      i += vn;
    } else if (PiAt(t, n, i)) {
      out.push_back(st.NewGroup(in.begin() + i, in.begin() + i + 2));
      i += 2;
    } else if (bn > 0) {
      out.insert(out.end(), in.begin() + i, in.begin() + i + bn);
      i += bn;
    } else {
      out.push_back(k);
      ++i;
    }
  }
  return out;
}

bool IsBlank(Tok k) { return IsChar(k, ' ') || IsChar(k, '\t') || IsChar(k, '\n'); }
void RemoveBlanks(Toks& t) { t.erase(std::remove_if(t.begin(), t.end(), IsBlank), t.end()); }

// Encloses each function name with its argument in one pair of parentheses.
// A name marked ':' takes everything up to the next function name. Gives the
// flat list with the new '(' and ')' as characters.
Toks GroupingPass(const Toks& in) {
  Toks out;
  out.reserve(in.size() + 8);
  const int n = static_cast<int>(in.size());
  const Tok* t = in.data();
  int f = 0;
  while (f < n) {
    const Tok k = t[f];
    if (Opens(k)) {
      if (!IsGroup(k)) break;
      out.push_back(k);
      ++f;
      continue;
    }
    const int bn = BuiltinLen(t, n, f);
    if (bn == 0) {
      out.push_back(k);
      ++f;
      continue;
    }
    int g = f + bn;
    while (g < n && IsChar(t[g], ' ')) ++g;
    const char marker = g < n && !IsGroup(t[g]) ? t[g].c : '\0';
    if (marker != ';' && marker != ':') {
      out.push_back(k);
      ++f;
      continue;
    }
    int open = g;
    while (open < n && !Opens(t[open])) ++open;
    if (open == n || !IsGroup(t[open])) break;
    int last = open;
    if (marker == ':') {
      int q = open + 1;
      bool ended = false;
      while (q < n) {
        if (Opens(t[q])) {
          if (!IsGroup(t[q])) {
            ended = true;
            break;
          }
          ++q;
          continue;
        }
        if (BuiltinLen(t, n, q) > 0) break;
        ++q;
      }
      if (ended) break;
      for (int i = q - 1; i > open; --i)
        if (Closes(t[i])) {
          last = i;
          break;
        }
    }
    out.push_back(Tok{'(', -1});
    out.insert(out.end(), in.begin() + f, in.begin() + last + 1);
    out.push_back(Tok{')', -1});
    f = last + 1;
  }
  CopyRest(in, f, out);
  return out;
}

Toks InsertImplicitMultiplication(const Toks& in) {
  Toks out;
  out.reserve(in.size() + in.size() / 2);
  for (size_t i = 0; i < in.size(); ++i) {
    out.push_back(in[i]);
    if (Closes(in[i]) && i + 1 < in.size() && Opens(in[i + 1])) out.push_back(Tok{'*', -1});
  }
  return out;
}

}  // namespace

namespace {

// What the grouping pass does first in a text, found from the tables.
enum class Grouping { Nothing, Whole, Other };

}  // namespace

ExprNode::ExprNode(const char* text, int nVars, ExprVar** vars) {
  const std::string raw = text ? text : "";
  if (raw.size() <= kExprMaxText) {
    ParseState st;
    st.nVars = nVars < 0 ? 0 : nVars;
    st.vars = vars;
    for (int i = 0; i < st.nVars; ++i) {
      const std::string& name = vars[i]->name;
      st.plainNames = st.plainNames && PlainName(name);
      if (!name.empty()) st.nameStart[static_cast<unsigned char>(name[0])] = true;
    }
    Toks flat;
    flat.reserve(raw.size());
    for (char c : raw) flat.push_back(Tok{c, -1});
    st.pool.reserve(raw.size() * 4 + 16);
    Seq* root = st.NewSeq(st.Pair(flat));
    Parse(st, Span{root, 0, root->size()}, 0, false);
  }
  Compile();
}

void ExprNode::ParseChildren(ParseState& st, const Span& t, int k, int depth) {
  left_ = new ExprNode();
  left_->Parse(st, Span{t.s, t.b, k}, depth + 1, true);
  right_ = new ExprNode();
  right_->Parse(st, Span{t.s, k + 1, t.e}, depth + 1, true);
}

void ExprNode::ParseRight(ParseState& st, const Span& t, int depth) {
  right_ = new ExprNode();
  right_->Parse(st, t, depth + 1, true);
}

void ExprNode::Parse(ParseState& st, Span sp, int depth, bool aligned) {
  if (depth > kExprMaxDepth) return;
  // Takes off enclosing parentheses and spaces as long as there are any. A
  // group taken off becomes the text: its own sequence, from its start.
  auto strip = [&] {
    bool dropped;
    do {
      dropped = false;
      if (sp.n() == 1 && IsGroup(sp[0])) {
        Seq* g = st.GroupSeq(sp[0]);
        sp = Span{g, 0, g->size()};
        aligned = true;
        dropped = true;
      }
      while (!sp.Empty() && IsChar(sp[0], ' ')) {
        ++sp.b;
        dropped = true;
      }
      while (!sp.Empty() && IsChar(sp[sp.n() - 1], ' ')) {
        --sp.e;
        dropped = true;
      }
    } while (dropped && !sp.Empty());
  };
  if (!sp.Empty()) strip();
  if (sp.Empty() || sp.Is("Error")) return;
  while (IsChar(sp[0], ':') || IsChar(sp[0], ';')) {
    ++sp.b;
    if (!sp.Empty()) strip();
    if (sp.Empty() || sp.Is("Error")) return;
  }

  bool allNumber = true;
  for (int i = 0; i < sp.n() && allNumber; ++i) allNumber = IsNumberTok(sp[i]);
  if (allNumber) {
    std::string s;
    for (int i = 0; i < sp.n(); ++i) s.push_back(sp[i].c);
    double v = 0;
    if (!vemo::platform::ParseDoublePrefix(s, &v)) v = 0;
    kind_ = ExprKind::Number;
    number_ = v;
    return;
  }
  if (sp.Is("pi") || sp.Is("PI") || sp.Is("Pi")) {
    kind_ = ExprKind::Number;
    number_ = kPi;
    return;
  }
  if (st.VarLen(sp.t(), sp.n(), 0) > BuiltinLen(sp.t(), sp.n(), 0)) {
    for (int i = 0; i < st.nVars; ++i) {
      if (sp.Is(st.vars[i]->name.c_str()) && st.vars[i]->name.size() == static_cast<size_t>(sp.n())) {
        kind_ = ExprKind::Variable;
        var_ = st.vars[i];
        varValue_ = var_->value;
        return;
      }
    }
  }

  // Markers, numbers and names in parentheses, blanks removed.
  bool normalise = depth == 0 || !aligned || !st.plainNames;
  if (!normalise) {
    st.Dirt(*sp.s);
    const int end = sp.s->firstLoose;
    if (sp.b > end) {
      normalise = true;
    } else {
      const int e = std::min(sp.e, end + 1);
      normalise = sp.s->Dirty(sp.b, e);
    }
  }
  if (normalise) {
    Toks v = MarkerPass(sp.Copy(), st);
    v = WrapNumbers(v, st);
    if (st.nVars > 0) v = WrapVariables(v, st);
    if (depth == 0) {  // only the formula as typed holds blanks
      RemoveBlanks(v);
      for (Seq& s : st.seqs) {
        Tok* t = s.data();
        s.len = static_cast<uint32_t>(std::remove_if(t, t + s.len, IsBlank) - t);
      }
    }
    Seq* s = st.NewSeq(v);
    sp = Span{s, 0, s->size()};
  }
  if (sp.Empty()) return;

  const Seq& q = *sp.s;
  st.Index(*sp.s);
  // The rightmost operator k in the text: -1 when there is none or when a
  // ')' that nothing opens stands to its right.
  auto find = [&](int k) {
    int j = q.Before(kLast + k, sp.e);
    if (k == 2 ? j <= sp.b : j < sp.b) j = -1;
    const int r = q.Before(kLast + kClose, sp.e);
    if (r >= sp.b && r > j) return -1;
    return j;
  };

  static const ExprKind kLoose[3] = {ExprKind::Comma, ExprKind::Add, ExprKind::Subtract};
  for (int k = 0; k < 3; ++k) {
    const int at = find(k);
    if (at >= 0) {
      kind_ = kLoose[k];
      ParseChildren(st, sp, at, depth);
      return;
    }
  }

  if (IsChar(sp[0], '-')) {
    kind_ = ExprKind::Negate;
    ParseRight(st, Span{sp.s, sp.b + 1, sp.e}, depth);
    return;
  }

  // Grouping: what the pass would do first, from the tables. The common
  // case, a function name whose argument runs to the end of the text, makes
  // the whole text one group: the function with the rest as its argument.
  {
    const Tok* t = q.data();
    Grouping what = Grouping::Nothing;
    int f = sp.b;
    int fbn = 0;
    while (f < sp.e) {
      const int j = q.From(kNextBuiltin, f);
      if (q.From(kNextLoose, f) < std::min(j, sp.e) || j >= sp.e) break;
      const int bn = BuiltinLen(t, sp.e, j);
      const int g = j + bn;
      const char marker = bn > 0 && g < sp.e && !IsGroup(t[g]) ? t[g].c : '\0';
      if (marker != ';' && marker != ':') {
        f = j + 1;
        continue;
      }
      const int open = q.From(kNextOpen, g);
      if (open >= sp.e || !IsGroup(t[open])) break;
      int last = open;
      if (marker == ':') {
        int nb = q.From(kNextBuiltin, open + 1);
        while (nb < sp.e && BuiltinLen(t, sp.e, nb) == 0) nb = q.From(kNextBuiltin, nb + 1);
        const int qq = std::min(nb, sp.e);
        if (q.From(kNextLoose, open + 1) < qq) break;
        const int pc = q.Before(kPrevClose, qq);
        if (pc > open) last = pc;
      }
      const bool looseClose = q.Before(kLast + kClose, sp.e) >= sp.b;
      what = j == sp.b && last == sp.e - 1 && !looseClose ? Grouping::Whole : Grouping::Other;
      fbn = bn;
      break;
    }
    if (what == Grouping::Whole) {
      const Builtin* b = BuiltinAt(t, sp.e, sp.b);
      kind_ = b->kind;
      const bool childAligned = st.VarLen(t, sp.e, sp.b) <= fbn;
      right_ = new ExprNode();
      right_->Parse(st, Span{sp.s, sp.b + fbn, sp.e}, depth + 1, childAligned);
      return;
    }
    if (what == Grouping::Other) {
      Seq* s = st.NewSeq(st.Pair(GroupingPass(sp.Copy())));
      sp = Span{s, 0, s->size()};
      st.Index(*s);
    }
  }

  // Implicit multiplication between a ')' and a '(' that follows it.
  st.Index(*sp.s);
  if (sp.s->Any(kAdjacent, sp.b + 1, sp.e)) {
    Seq* s = st.NewSeq(InsertImplicitMultiplication(sp.Copy()));
    sp = Span{s, 0, s->size()};
    st.Index(*s);
  }

  if (sp.n() == 1 && IsGroup(sp[0])) {  // function application
    Seq* g = st.GroupSeq(sp[0]);
    const int gn = g->size();
    const Builtin* b = BuiltinAt(g->data(), gn, 0);
    if (!b) return;
    kind_ = b->kind;
    const int bn = static_cast<int>(b->length);
    const bool childAligned = st.VarLen(g->data(), gn, 0) <= bn;
    right_ = new ExprNode();
    right_->Parse(st, Span{g, bn, gn}, depth + 1, childAligned);
    return;
  }

  const Seq& r = *sp.s;
  st.Index(*sp.s);
  auto findTight = [&](int k) {
    int j = r.Before(kLast + k, sp.e);
    if (j < sp.b) j = -1;
    const int c = r.Before(kLast + kClose, sp.e);
    if (c >= sp.b && c > j) return -1;
    return j;
  };
  static const ExprKind kTight[5] = {ExprKind::Multiply, ExprKind::Divide, ExprKind::Power, ExprKind::NthRoot,
                                     ExprKind::Exp10};
  for (int k = 3; k < 8; ++k) {
    const int at = findTight(k);
    if (at < 0) continue;
    if (kOps[k] == '#' && (at == sp.b || !Closes(r.data()[at - 1]))) {
      kind_ = ExprKind::SquareRoot;
      ParseRight(st, Span{sp.s, at + 1, sp.e}, depth);
    } else {
      kind_ = kTight[k - 3];
      ParseChildren(st, sp, at, depth);
    }
    return;
  }
  // Nothing readable: the node stays an Error leaf.
}
