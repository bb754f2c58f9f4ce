// Compiling a formula tree into one postfix program, and running it.
//
// Only the root is compiled: its program covers the whole tree, so memory and
// compile time grow linearly with the formula (a copy of each subtree's
// program in every node would grow with the square of its length).
#include <cmath>

#include "vars/expr_node.h"

namespace {

inline bool Bad(double v) { return v == kExprError || std::fabs(v) > kExprBig; }
inline bool BadAngle(double v) { return v == kExprError || std::fabs(v) > kExprAngleLimit; }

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
  if (e == kExprError || std::fabs(e) > 308) return kExprError;
  if (std::fabs(m) < kExprSmall) return 0;
  if (Bad(m)) return kExprError;
  return m * std::pow(10.0, e);
}
double Atan2Rule(double y, double x) {
  if (BadAngle(x) || BadAngle(y)) return kExprError;
  if (y == 0 && x == 0) return kExprError;
  return std::atan2(y, x);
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
  Emit(this);
  stack_.assign(operands_.size() + 1, kExprError);
}

void ExprNode::Emit(const ExprNode* n) {
  static const double kErrorOperand = kExprError;
  if (!n) {  // not produced by the parser; kept safe all the same
    program_.push_back(ExprOp::Push);
    operands_.push_back(&kErrorOperand);
    return;
  }
  ExprOp op;
  switch (n->kind_) {
    case ExprKind::Error:
    case ExprKind::Number:
      program_.push_back(ExprOp::Push);
      operands_.push_back(&n->number_);
      return;
    case ExprKind::Variable:
      program_.push_back(ExprOp::Push);
      operands_.push_back(n->varValue_ ? n->varValue_ : &kErrorOperand);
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

double ExprNode::Evaluate() {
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
      case ExprOp::Negate:
        if (sp[-1] != kExprError) sp[-1] = -sp[-1];
        break;
      case ExprOp::Abs:
        if (sp[-1] != kExprError) sp[-1] = std::fabs(sp[-1]);
        break;
      case ExprOp::SquareRoot: {
        const double v = sp[-1];
        sp[-1] = (v == kExprError || v > kExprBig || v < 0) ? kExprError : std::sqrt(v);
        break;
      }
      case ExprOp::Sin: sp[-1] = BadAngle(sp[-1]) ? kExprError : std::sin(sp[-1]); break;
      case ExprOp::Cos: sp[-1] = BadAngle(sp[-1]) ? kExprError : std::cos(sp[-1]); break;
      case ExprOp::Tan: sp[-1] = BadAngle(sp[-1]) ? kExprError : std::tan(sp[-1]); break;
      case ExprOp::Asin: {
        const double v = sp[-1];
        sp[-1] = (v == kExprError || std::fabs(v) > 1) ? kExprError : std::asin(v);
        break;
      }
      case ExprOp::Acos: {
        const double v = sp[-1];
        sp[-1] = (v == kExprError || std::fabs(v) > 1) ? kExprError : std::acos(v);
        break;
      }
      case ExprOp::Atan:
        if (sp[-1] != kExprError) sp[-1] = std::atan(sp[-1]);
        break;
      case ExprOp::Ln: {
        const double v = sp[-1];
        sp[-1] = (v == kExprError || v <= 0) ? kExprError : std::log(v);
        break;
      }
      case ExprOp::Exp: {
        const double v = sp[-1];
        sp[-1] = (v == kExprError || v > 1024) ? kExprError : std::exp(v);
        break;
      }
    }
  }
  return sp[-1];
}
