// Fuzz target for the formula parser and evaluator. The first byte picks the
// value of x (zero, tiny, huge, the error value, infinities, NaN...), the
// rest is the formula text. Besides the sanitizers' checks it verifies that
// the program compiled once from the root equals the postfix program built
// node by node from the tree, that the stack never underflows or overflows,
// that the fused program gives the same bits as the plain one, and that
// evaluating twice gives the same value.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "vars/expr_node.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "expr_fuzz: %s for formula '%s'\n", what, text.c_str());
  std::abort();
}

// One step of a reference program: the operator and, for a push, what it reads.
struct RefStep {
  ExprOp op;
  const double* pointer;  // a variable's binding
  double value;           // a number's or error leaf's value
};

ExprOp OpOf(const ExprNode* n) {
  switch (n->kind()) {
    case ExprKind::Comma: return ExprOp::Comma;
    case ExprKind::Add: return ExprOp::Add;
    case ExprKind::Subtract: return ExprOp::Subtract;
    case ExprKind::Negate: return ExprOp::Negate;
    case ExprKind::Multiply: return ExprOp::Multiply;
    case ExprKind::Divide: return ExprOp::Divide;
    case ExprKind::Power: return ExprOp::Power;
    case ExprKind::SquareRoot: return ExprOp::SquareRoot;
    case ExprKind::NthRoot: return ExprOp::NthRoot;
    case ExprKind::Abs: return ExprOp::Abs;
    case ExprKind::Sin: return ExprOp::Sin;
    case ExprKind::Cos: return ExprOp::Cos;
    case ExprKind::Tan: return ExprOp::Tan;
    case ExprKind::Ln: return ExprOp::Ln;
    case ExprKind::Exp: return ExprOp::Exp;
    case ExprKind::Acos: return ExprOp::Acos;
    case ExprKind::Asin: return ExprOp::Asin;
    case ExprKind::Atan: return ExprNode::ArgCount(n->right()) >= 2 ? ExprOp::Atan2 : ExprOp::Atan;
    case ExprKind::Exp10: return ExprOp::Exp10;
    default: return ExprOp::Push;
  }
}

// Every node's own complete program, each a copy of its children's.
std::vector<RefStep> Reference(const ExprNode* n) {
  switch (n->kind()) {
    case ExprKind::Error:
    case ExprKind::Number:
      return {RefStep{ExprOp::Push, nullptr, n->number()}};
    case ExprKind::Variable:
      return {RefStep{ExprOp::Push, n->var()->value, 0}};
    default:
      break;
  }
  std::vector<RefStep> prog;
  if (n->left()) prog = Reference(n->left());
  if (!n->right()) Fail("operator without operand", "");
  const std::vector<RefStep> r = Reference(n->right());
  prog.insert(prog.end(), r.begin(), r.end());
  prog.push_back(RefStep{OpOf(n), nullptr, 0});
  return prog;
}

bool Binary(ExprOp op) {
  switch (op) {
    case ExprOp::Add: case ExprOp::Subtract: case ExprOp::Multiply: case ExprOp::Divide:
    case ExprOp::Power: case ExprOp::NthRoot: case ExprOp::Exp10: case ExprOp::Atan2:
      return true;
    default:
      return false;
  }
}

bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (a != a && b != b); }

void Check(const std::string& text, int nVars, ExprVar** vars) {
  ExprNode root(text.c_str(), nVars, vars);
  const bool err = ExprNode::HasError(&root);
  const std::vector<RefStep> ref = Reference(&root);
  const std::vector<ExprOp>& prog = root.program();
  const std::vector<const double*>& opnd = root.operands();
  if (ref.size() != prog.size()) Fail("program length differs from the node-by-node program", text);
  size_t k = 0;
  long depth = 0;
  long maxDepth = 0;
  for (size_t i = 0; i < prog.size(); ++i) {
    if (prog[i] != ref[i].op) Fail("program step differs", text);
    if (prog[i] == ExprOp::Push) {
      if (k >= opnd.size()) Fail("more pushes than operands", text);
      if (ref[i].pointer ? opnd[k] != ref[i].pointer : !Same(*opnd[k], ref[i].value))
        Fail("operand differs", text);
      ++k;
      maxDepth = std::max(maxDepth, ++depth);
    } else if (Binary(prog[i])) {
      if (--depth < 1) Fail("stack underflow", text);
    } else if (depth < 1) {
      Fail("stack underflow", text);
    }
  }
  if (k != opnd.size()) Fail("unused operands", text);
  if (root.StackSize() != opnd.size() + 1 || static_cast<size_t>(maxDepth) > opnd.size())
    Fail("stack size", text);
  const double a = root.Evaluate();
  const double b = root.Evaluate();
  if (!Same(a, b)) Fail("two runs differ", text);
  if (!Same(a, root.EvaluateReference())) Fail("fused program differs from the plain one", text);
  if (err && root.kind() == ExprKind::Error && a != kExprError) Fail("error leaf value", text);
  volatile int64_t v = ExprToInt64(a);
  (void)v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const double kInputs[] = {
      0, 1, -1, 2, 0.5, 3, -8, 1e-160, -1e-300, 1.4e154, 1e300, kExprError, -kExprError,
      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(), kExprAngleLimit, DBL_MIN, 4.9e-324,
      9223372036854775808.0, -9223372036854775808.0, 1e19, 123.456, -0.0,
  };
  double x = kInputs[data[0] % (sizeof kInputs / sizeof kInputs[0])];
  double t = x * 3;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  ExprVar vx("x", &x);
  ExprVar vt("t", &t);
  ExprVar vxx("xx", &t);
  ExprVar* one[1] = {&vx};
  ExprVar* two[3] = {&vx, &vt, &vxx};
  Check(text, 1, one);
  if (data[0] & 0x80) Check(text, 3, two);
  else Check(text, 0, nullptr);
  return 0;
}
