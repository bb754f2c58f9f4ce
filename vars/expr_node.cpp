// Compiling a formula tree into one postfix program, and running it.
//
// Only the root is compiled: its program covers the whole tree, so memory and
// compile time grow linearly with the formula (a copy of each subtree's
// program in every node would grow with the square of its length).
#include <cmath>

#include "vars/expr_node.h"

namespace {

// "v is the error value or its magnitude is above the limit": the error
// value is above both limits, so one comparison tells. NaN passes.
inline bool Bad(double v) { return std::fabs(v) > kExprBig; }
inline bool BadAngle(double v) { return std::fabs(v) > kExprAngleLimit; }

// A constant right operand that passes every test an operator makes of it,
// so the operator only needs to test its left operand.
inline bool PlainConstant(double c) {
  return std::fabs(c) >= kExprSmall && std::fabs(c) <= kExprBig;
}
// Add, Subtract, Multiply and Divide with such a constant c on the right.
inline double AddK(double b, double c) { return Bad(b) ? kExprError : b + c; }
inline double SubK(double b, double c) { return Bad(b) ? kExprError : b - c; }
inline double MulK(double b, double c) {
  if (std::fabs(b) < kExprSmall) return 0;
  return Bad(b) ? kExprError : b * c;
}
inline double DivK(double b, double c) {
  if (std::fabs(b) < kExprSmall) return 0.0 / c;
  return Bad(b) ? kExprError : b / c;
}

inline double AddRule(double below, double top) {
  if (Bad(top) || Bad(below)) return kExprError;
  return below + top;
}
inline double SubRule(double below, double top) {
  if (Bad(top) || Bad(below)) return kExprError;
  return below - top;
}
inline double MulRule(double below, double top) {
  if (std::fabs(top) < kExprSmall) return 0;
  if (Bad(top)) return kExprError;
  if (std::fabs(below) < kExprSmall) return 0;
  if (Bad(below)) return kExprError;
  return below * top;
}
inline double DivRule(double below, double top) {
  if (std::fabs(top) < kExprSmall || Bad(top)) return kExprError;
  if (std::fabs(below) < kExprSmall) return 0.0 / top;
  if (Bad(below)) return kExprError;
  return below / top;
}
double PowRule(double base, double e) {
  if (base == 0) return 0;
  if (e == kExprError || base == kExprError) return kExprError;
  if (std::fabs(std::log(std::fabs(base)) * e) > 1024) return kExprError;
  if (base > 0) return std::pow(base, e);
  if (std::fmod(e, 1.0) == 0) return std::pow(base, e);
  return kExprError;
}
double RootRule(double n, double x) {
  if (n == kExprError || x == kExprError || n == 0) return kExprError;
  if (std::log(std::fabs(n)) * x < -1021) return kExprError;
  if (x >= 0) return std::pow(x, 1 / n);
  if (std::fabs(std::fmod(n, 2.0)) == 1) return -std::pow(-x, 1 / n);
  return kExprError;
}
double Exp10Rule(double m, double e) {
  if (std::fabs(e) > 308) return kExprError;  // the error value included
  if (std::fabs(m) < kExprSmall) return 0;
  if (Bad(m)) return kExprError;
  return m * std::pow(10.0, e);
}
double Atan2Rule(double y, double x) {
  if (BadAngle(x) || BadAngle(y)) return kExprError;
  if (y == 0 && x == 0) return kExprError;
  return std::atan2(y, x);
}

inline double NegRule(double v) { return v == kExprError ? v : -v; }
inline double AbsRule(double v) { return v == kExprError ? v : std::fabs(v); }
inline double SqrtRule(double v) { return (v > kExprBig || v < 0) ? kExprError : std::sqrt(v); }
inline double SinRule(double v) { return BadAngle(v) ? kExprError : std::sin(v); }
inline double CosRule(double v) { return BadAngle(v) ? kExprError : std::cos(v); }
inline double TanRule(double v) { return BadAngle(v) ? kExprError : std::tan(v); }
inline double AsinRule(double v) { return std::fabs(v) > 1 ? kExprError : std::asin(v); }
inline double AcosRule(double v) { return std::fabs(v) > 1 ? kExprError : std::acos(v); }
inline double AtanRule(double v) { return v == kExprError ? v : std::atan(v); }
inline double LnRule(double v) { return (v == kExprError || v <= 0) ? kExprError : std::log(v); }
inline double ExpRule(double v) { return v > 1024 ? kExprError : std::exp(v); }

// Step codes of the running program. Each binary operator comes in four
// forms: S (left operand on the stack, right in the register), P (left in
// the register, right read through p), PP (both read through p and q, into
// the register) and XPP (as PP after saving the register on the stack).
enum Code : uint8_t {
  kLoad, kPushLoad,
  kNeg, kAbs, kSqrt, kSin, kCos, kTan, kAsin, kAcos, kAtan, kLn, kExp,
  kBinary,  // + 8 * form + operator
  kBinaryK = kBinary + 32,  // + 4 * form + operator, for the first four operators
  kPair = kBinaryK + 12,    // + 16 * form + 4 * first + second operator
  // sin and cos of one operand (sin(x)*cos(x)): the sine pushed, the cosine
  // in the register, after pushing the register first for kPushSinCos.
  kSinCos = kPair + 32,
  kPushSinCos,
  kEnd,
};
enum BinIndex : uint8_t { kAdd, kSub, kMul, kDiv, kPow, kRoot, kExp10, kAtan2, kBinCount };
enum Form : uint8_t { kS, kP, kPP, kXPP };
// The forms whose right operand is a plain constant k: register op k, *p op k,
// and *p op k after saving the register.
enum FormK : uint8_t { kK, kPK, kXPK };

constexpr uint8_t Bin(Form f, BinIndex op) { return static_cast<uint8_t>(kBinary + 8 * f + op); }
constexpr uint8_t BinK(FormK f, BinIndex op) { return static_cast<uint8_t>(kBinaryK + 4 * f + op); }
// Two constant steps in a row (x*0.01-40): (register or *p) op1 k op2 k2.
constexpr uint8_t Pair(FormK f, BinIndex op1, BinIndex op2) {
  return static_cast<uint8_t>(kPair + 16 * f + 4 * op1 + op2);
}

int BinaryIndex(ExprOp op) {
  switch (op) {
    case ExprOp::Add: return kAdd;
    case ExprOp::Subtract: return kSub;
    case ExprOp::Multiply: return kMul;
    case ExprOp::Divide: return kDiv;
    case ExprOp::Power: return kPow;
    case ExprOp::NthRoot: return kRoot;
    case ExprOp::Exp10: return kExp10;
    case ExprOp::Atan2: return kAtan2;
    default: return -1;
  }
}

uint8_t UnaryCode(ExprOp op) {
  switch (op) {
    case ExprOp::Negate: return kNeg;
    case ExprOp::Abs: return kAbs;
    case ExprOp::SquareRoot: return kSqrt;
    case ExprOp::Sin: return kSin;
    case ExprOp::Cos: return kCos;
    case ExprOp::Tan: return kTan;
    case ExprOp::Asin: return kAsin;
    case ExprOp::Acos: return kAcos;
    case ExprOp::Atan: return kAtan;
    case ExprOp::Ln: return kLn;
    default: return kExp;
  }
}

}  // namespace

ExprNode::~ExprNode() { Clear(); }

void ExprNode::Clear() {
  delete left_;
  delete right_;
  left_ = right_ = nullptr;
  program_.clear();
  program_.shrink_to_fit();
  operands_.clear();
  operands_.shrink_to_fit();
  stack_.clear();
  stack_.shrink_to_fit();
  code_.clear();
  code_.shrink_to_fit();
  scaleInput_ = nullptr;
  kind_ = ExprKind::Error;
  number_ = kExprError;
  var_ = nullptr;
  varValue_ = nullptr;
}

bool ExprNode::HasError(const ExprNode* root) {
  if (!root) return false;
  if (root->kind_ == ExprKind::Error) return true;
  return HasError(root->left_) || HasError(root->right_);
}

int ExprNode::ArgCount(const ExprNode* node) {
  if (!node || node->kind_ != ExprKind::Comma) return 1;
  return 1 + ArgCount(node->right_);
}

void ExprNode::Compile() {
  program_.clear();
  operands_.clear();
  operandConst_.clear();
  Emit(this);
  stack_.assign(operands_.size() + 1, kExprError);
  Fuse();
  std::vector<bool>().swap(operandConst_);
}

void ExprNode::Fuse() {
  code_.clear();
  size_t k = 0;       // next operand
  size_t depth = 0;   // values on the stack, the register included
  const size_t n = program_.size();
  for (size_t i = 0; i < n; ++i) {
    const ExprOp op = program_[i];
    if (op == ExprOp::Comma) continue;  // changes nothing
    if (op != ExprOp::Push) {
      const int b = BinaryIndex(op);
      if (b >= 0) {
        code_.push_back(Step{Bin(kS, static_cast<BinIndex>(b)), nullptr, nullptr, 0, 0});
        --depth;
      } else {
        code_.push_back(Step{UnaryCode(op), nullptr, nullptr, 0, 0});
      }
      continue;
    }
    const bool isConst = operandConst_[k];
    const double* p = operands_[k++];
    // A push right before a binary operator (Comma steps in between change
    // nothing) feeds that operator directly.
    size_t j = i + 1;
    while (j < n && program_[j] == ExprOp::Comma) ++j;
    const int b1 = j < n ? BinaryIndex(program_[j]) : -1;
    if (b1 >= 0 && depth >= 1) {
      // Register op *p; or, when the register itself was just pushed,
      // (*q op *p) from two operands. Constants never change after
      // compiling, so a plain one is copied into the step.
      const BinIndex bi = static_cast<BinIndex>(b1);
      const bool k4 = isConst && bi <= kDiv && PlainConstant(*p);
      Step& last = code_.back();
      if (last.code == kLoad || last.code == kPushLoad) {
        const bool x = last.code == kPushLoad;
        last = k4 ? Step{BinK(x ? kXPK : kPK, bi), last.p, nullptr, *p, 0}
                  : Step{Bin(x ? kXPP : kPP, bi), last.p, p, 0, 0};
      } else {
        code_.push_back(k4 ? Step{BinK(kK, bi), nullptr, nullptr, *p, 0}
                           : Step{Bin(kP, bi), p, nullptr, 0, 0});
      }
      i = j;
      continue;  // depth: one pushed, one consumed
    }
    code_.push_back(Step{depth == 0 ? static_cast<uint8_t>(kLoad) : static_cast<uint8_t>(kPushLoad), p, nullptr, 0, 0});
    ++depth;
  }
  // A constant step right after another one joins it.
  std::vector<Step> joined;
  joined.reserve(code_.size() + 1);
  for (const Step& st : code_) {
    const bool isK = st.code >= BinK(kK, kAdd) && st.code <= BinK(kK, kDiv);
    if (isK && !joined.empty()) {
      Step& prev = joined.back();
      const bool prevK = prev.code >= BinK(kK, kAdd) && prev.code <= BinK(kK, kDiv);
      const bool prevPK = prev.code >= BinK(kPK, kAdd) && prev.code <= BinK(kPK, kDiv);
      if (prevK || prevPK) {
        const BinIndex op1 = static_cast<BinIndex>(prev.code - BinK(prevK ? kK : kPK, kAdd));
        const BinIndex op2 = static_cast<BinIndex>(st.code - BinK(kK, kAdd));
        prev.code = Pair(prevK ? kK : kPK, op1, op2);
        prev.k2 = st.k;
        continue;
      }
    }
    joined.push_back(st);
  }
  // sin and cos of the same operand, one after the other, are computed
  // together (sincos gives the same bits as sin and cos).
  code_.clear();
  for (size_t i = 0; i < joined.size(); ++i) {
    const Step& a = joined[i];
    if ((a.code == kLoad || a.code == kPushLoad) && i + 3 < joined.size() && joined[i + 1].code == kSin &&
        joined[i + 2].code == kPushLoad && joined[i + 2].p == a.p && joined[i + 3].code == kCos) {
      code_.push_back(Step{a.code == kLoad ? static_cast<uint8_t>(kSinCos) : static_cast<uint8_t>(kPushSinCos),
                           a.p, nullptr, 0, 0});
      i += 3;
      continue;
    }
    code_.push_back(a);
  }
  code_.push_back(Step{kEnd, nullptr, nullptr, 0, 0});
  scaleInput_ = nullptr;
  if (code_.size() == 2 && (code_[0].code == Pair(kPK, kMul, kAdd) || code_[0].code == Pair(kPK, kMul, kSub))) {
    scaleInput_ = code_[0].p;
    scale_ = code_[0].k;
    offset_ = code_[0].code == Pair(kPK, kMul, kSub) ? -code_[0].k2 : code_[0].k2;
  }
}

void ExprNode::Emit(const ExprNode* n) {
  static const double kErrorOperand = kExprError;
  if (!n) {  // not produced by the parser; kept safe all the same
    program_.push_back(ExprOp::Push);
    operands_.push_back(&kErrorOperand);
    operandConst_.push_back(true);
    return;
  }
  ExprOp op;
  switch (n->kind_) {
    case ExprKind::Error:
    case ExprKind::Number:
      program_.push_back(ExprOp::Push);
      operands_.push_back(&n->number_);
      operandConst_.push_back(true);
      return;
    case ExprKind::Variable:
      program_.push_back(ExprOp::Push);
      operands_.push_back(n->varValue_ ? n->varValue_ : &kErrorOperand);
      operandConst_.push_back(false);
      return;
    case ExprKind::Negate: op = ExprOp::Negate; break;
    case ExprKind::SquareRoot: op = ExprOp::SquareRoot; break;
    case ExprKind::Abs: op = ExprOp::Abs; break;
    case ExprKind::Sin: op = ExprOp::Sin; break;
    case ExprKind::Cos: op = ExprOp::Cos; break;
    case ExprKind::Tan: op = ExprOp::Tan; break;
    case ExprKind::Ln: op = ExprOp::Ln; break;
    case ExprKind::Exp: op = ExprOp::Exp; break;
    case ExprKind::Acos: op = ExprOp::Acos; break;
    case ExprKind::Asin: op = ExprOp::Asin; break;
    case ExprKind::Atan: op = ArgCount(n->right_) >= 2 ? ExprOp::Atan2 : ExprOp::Atan; break;
    case ExprKind::Comma: op = ExprOp::Comma; break;
    case ExprKind::Add: op = ExprOp::Add; break;
    case ExprKind::Subtract: op = ExprOp::Subtract; break;
    case ExprKind::Multiply: op = ExprOp::Multiply; break;
    case ExprKind::Divide: op = ExprOp::Divide; break;
    case ExprKind::Power: op = ExprOp::Power; break;
    case ExprKind::NthRoot: op = ExprOp::NthRoot; break;
    case ExprKind::Exp10: op = ExprOp::Exp10; break;
    default: op = ExprOp::Comma; break;
  }
  switch (n->kind_) {
    case ExprKind::Comma:
    case ExprKind::Add:
    case ExprKind::Subtract:
    case ExprKind::Multiply:
    case ExprKind::Divide:
    case ExprKind::Power:
    case ExprKind::NthRoot:
    case ExprKind::Exp10:
      Emit(n->left_);
      Emit(n->right_);
      break;
    default:
      Emit(n->right_);
      break;
  }
  program_.push_back(op);
}

double ExprNode::EvaluateReference() {
  if (program_.empty()) return kExprError;
  double* sp = stack_.data();  // next free slot; the top is sp[-1]
  const double* const* opnd = operands_.data();
  const ExprOp* step = program_.data();
  const ExprOp* const end = step + program_.size();
  for (; step != end; ++step) {
    switch (*step) {
      case ExprOp::Push: *sp++ = **opnd++; break;
      case ExprOp::Add: --sp; sp[-1] = AddRule(sp[-1], sp[0]); break;
      case ExprOp::Subtract: --sp; sp[-1] = SubRule(sp[-1], sp[0]); break;
      case ExprOp::Multiply: --sp; sp[-1] = MulRule(sp[-1], sp[0]); break;
      case ExprOp::Divide: --sp; sp[-1] = DivRule(sp[-1], sp[0]); break;
      case ExprOp::Power: --sp; sp[-1] = PowRule(sp[-1], sp[0]); break;
      case ExprOp::NthRoot: --sp; sp[-1] = RootRule(sp[-1], sp[0]); break;
      case ExprOp::Exp10: --sp; sp[-1] = Exp10Rule(sp[-1], sp[0]); break;
      case ExprOp::Atan2: --sp; sp[-1] = Atan2Rule(sp[-1], sp[0]); break;
      case ExprOp::Comma: break;
      case ExprOp::Negate: sp[-1] = NegRule(sp[-1]); break;
      case ExprOp::Abs: sp[-1] = AbsRule(sp[-1]); break;
      case ExprOp::SquareRoot: sp[-1] = SqrtRule(sp[-1]); break;
      case ExprOp::Sin: sp[-1] = SinRule(sp[-1]); break;
      case ExprOp::Cos: sp[-1] = CosRule(sp[-1]); break;
      case ExprOp::Tan: sp[-1] = TanRule(sp[-1]); break;
      case ExprOp::Asin: sp[-1] = AsinRule(sp[-1]); break;
      case ExprOp::Acos: sp[-1] = AcosRule(sp[-1]); break;
      case ExprOp::Atan: sp[-1] = AtanRule(sp[-1]); break;
      case ExprOp::Ln: sp[-1] = LnRule(sp[-1]); break;
      case ExprOp::Exp: sp[-1] = ExpRule(sp[-1]); break;
    }
  }
  return sp[-1];
}

// The steps are threaded: each handler jumps straight to the next step's
// handler through the label table (a GNU extension that GCC and clang share),
// which saves the bounds test of a switch and lets every handler's jump be
// predicted on its own.
#define VEMO_OPS8(F) &&F##_Add, &&F##_Sub, &&F##_Mul, &&F##_Div, &&F##_Pow, &&F##_Root, &&F##_Exp10, &&F##_Atan2
#define VEMO_OPS4(F) &&F##_Add, &&F##_Sub, &&F##_Mul, &&F##_Div
#define VEMO_PAIRS4(F, O1) &&Pair_##F##_##O1##_Add, &&Pair_##F##_##O1##_Sub, &&Pair_##F##_##O1##_Mul, &&Pair_##F##_##O1##_Div
#define VEMO_NEXT goto* kLabels[(++s)->code]
#define VEMO_BIN(O, RULE)                     \
  S_##O : --sp;                               \
  acc = RULE(*sp, acc);                       \
  VEMO_NEXT;                                  \
  P_##O : acc = RULE(acc, *s->p);             \
  VEMO_NEXT;                                  \
  PP_##O : acc = RULE(*s->p, *s->q);          \
  VEMO_NEXT;                                  \
  XPP_##O : *sp++ = acc;                      \
  acc = RULE(*s->p, *s->q);                   \
  VEMO_NEXT;
#define VEMO_BINK(O, RULE)                    \
  K_##O : acc = RULE(acc, s->k);              \
  VEMO_NEXT;                                  \
  PK_##O : acc = RULE(*s->p, s->k);           \
  VEMO_NEXT;                                  \
  XPK_##O : *sp++ = acc;                      \
  acc = RULE(*s->p, s->k);                    \
  VEMO_NEXT;
#define VEMO_PAIR(F, SRC, O1, R1, O2, R2)     \
  Pair_##F##_##O1##_##O2 : acc = R2(R1(SRC, s->k), s->k2); \
  VEMO_NEXT;
#define VEMO_PAIRS(O1, R1)                                                                           \
  VEMO_PAIR(K, acc, O1, R1, Add, AddK) VEMO_PAIR(K, acc, O1, R1, Sub, SubK)                          \
  VEMO_PAIR(K, acc, O1, R1, Mul, MulK) VEMO_PAIR(K, acc, O1, R1, Div, DivK)                          \
  VEMO_PAIR(PK, *s->p, O1, R1, Add, AddK) VEMO_PAIR(PK, *s->p, O1, R1, Sub, SubK)                    \
  VEMO_PAIR(PK, *s->p, O1, R1, Mul, MulK) VEMO_PAIR(PK, *s->p, O1, R1, Div, DivK)

double ExprNode::Run() {
  if (__builtin_expect(code_.empty(), 0)) return kExprError;  // a cleared node or one below the root
  // In the order of the step codes.
  static const void* const kLabels[] = {
      &&L_Load, &&L_PushLoad, &&L_Neg, &&L_Abs, &&L_Sqrt, &&L_Sin, &&L_Cos, &&L_Tan,
      &&L_Asin, &&L_Acos, &&L_Atan, &&L_Ln, &&L_Exp,
      VEMO_OPS8(S), VEMO_OPS8(P), VEMO_OPS8(PP), VEMO_OPS8(XPP),
      VEMO_OPS4(K), VEMO_OPS4(PK), VEMO_OPS4(XPK),
      VEMO_PAIRS4(K, Add), VEMO_PAIRS4(K, Sub), VEMO_PAIRS4(K, Mul), VEMO_PAIRS4(K, Div),
      VEMO_PAIRS4(PK, Add), VEMO_PAIRS4(PK, Sub), VEMO_PAIRS4(PK, Mul), VEMO_PAIRS4(PK, Div),
      &&L_SinCos, &&L_PushSinCos, &&L_End,
  };
  static_assert(sizeof kLabels / sizeof kLabels[0] == kEnd + 1, "one label per step code");
  const Step* s = code_.data();
  double acc = 0;              // the top of the stack
  double* sp = stack_.data();  // next free slot below it
  goto* kLabels[s->code];

L_Load: acc = *s->p; VEMO_NEXT;
L_PushLoad: *sp++ = acc; acc = *s->p; VEMO_NEXT;
L_Neg: acc = NegRule(acc); VEMO_NEXT;
L_Abs: acc = AbsRule(acc); VEMO_NEXT;
L_Sqrt: acc = SqrtRule(acc); VEMO_NEXT;
L_Sin: acc = SinRule(acc); VEMO_NEXT;
L_Cos: acc = CosRule(acc); VEMO_NEXT;
L_Tan: acc = TanRule(acc); VEMO_NEXT;
L_Asin: acc = AsinRule(acc); VEMO_NEXT;
L_Acos: acc = AcosRule(acc); VEMO_NEXT;
L_Atan: acc = AtanRule(acc); VEMO_NEXT;
L_Ln: acc = LnRule(acc); VEMO_NEXT;
L_Exp: acc = ExpRule(acc); VEMO_NEXT;
  VEMO_BIN(Add, AddRule)
  VEMO_BIN(Sub, SubRule)
  VEMO_BIN(Mul, MulRule)
  VEMO_BIN(Div, DivRule)
  VEMO_BIN(Pow, PowRule)
  VEMO_BIN(Root, RootRule)
  VEMO_BIN(Exp10, Exp10Rule)
  VEMO_BIN(Atan2, Atan2Rule)
  VEMO_BINK(Add, AddK)
  VEMO_BINK(Sub, SubK)
  VEMO_BINK(Mul, MulK)
  VEMO_BINK(Div, DivK)
  VEMO_PAIRS(Add, AddK)
  VEMO_PAIRS(Sub, SubK)
  VEMO_PAIRS(Mul, MulK)
  VEMO_PAIRS(Div, DivK)
L_PushSinCos:
  *sp++ = acc;
L_SinCos: {
  const double v = *s->p;
  if (BadAngle(v)) {
    *sp++ = kExprError;
    acc = kExprError;
  } else {
    double sn, cs;
    sincos(v, &sn, &cs);
    *sp++ = sn;
    acc = cs;
  }
  VEMO_NEXT;
}
L_End:
  return acc;
}
#undef VEMO_OPS8
#undef VEMO_OPS4
#undef VEMO_PAIRS4
#undef VEMO_NEXT
#undef VEMO_BIN
#undef VEMO_BINK
#undef VEMO_PAIR
#undef VEMO_PAIRS
