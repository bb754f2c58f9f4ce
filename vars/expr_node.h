#pragma once
// The formula language: a formula of one named variable ("x" for variables,
// "t" for command parameters) parsed into a tree of ExprNodes and compiled
// into a postfix program that runs without allocation.
//
// Formulas never raise errors. Text that cannot be read becomes Error nodes
// (HasError tells), and a failed operation yields kExprError, the largest
// finite double, which every later operation passes on.
//
// Threads: parsing and compiling run on the thread that builds the tree,
// before it is shared. Evaluate writes the root's own value stack, so one
// tree is evaluated by one thread at a time. The tree reads the ExprVar's
// double on every Evaluate; the owner stores the input there first.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// The result of every failed operation; also the end mark of a value stack.
constexpr double kExprError = DBL_MAX;
// Operand limits: the square roots of the largest finite and of the smallest
// positive normal double, and the largest angle sin/cos/tan accept (2^52/10).
constexpr double kExprBig = 0x1.fffffffffffffp+511;
constexpr double kExprSmall = 0x1p-511;
constexpr double kExprAngleLimit = 0x1.999999999999ap+48;

// Formulas longer than this (in 8-bit characters) are not parsed: the whole
// tree is one Error leaf. With the nesting limit below this bounds the
// parser's memory and recursion on text from settings files (parsing takes
// time linear in the length); real formulas are a few dozen characters.
constexpr size_t kExprMaxText = 4096;
// Nesting deeper than this (operators, functions, signs) gives Error nodes.
constexpr int kExprMaxDepth = 2000;

// A double from a formula as a 64-bit integer: truncated toward zero; NaN and
// anything outside the signed 64-bit range (kExprError and infinities
// included) give INT64_MIN.
inline int64_t ExprToInt64(double v) {
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(v);
}

// Binds a name to the double that the formula reads. A name is matched
// against the formula's characters outside parentheses; one that holds a
// parenthesis never matches.
struct ExprVar {
  ExprVar(const char* n, double* v) : name(n), value(v) {}
  std::string name;
  double* value;
};

enum class ExprKind : uint8_t {
  Error, Comma, Number, Variable, Add, Subtract, Negate, Multiply, Divide, Power,
  SquareRoot, NthRoot, Abs, Sin, Cos, Tan, Ln, Exp, Acos, Asin, Atan, Exp10,
};

// One step of a compiled program.
enum class ExprOp : uint8_t {
  Push, Add, Subtract, Multiply, Divide, Power, NthRoot, Exp10, Atan2, Comma,
  Negate, Abs, SquareRoot, Sin, Cos, Tan, Asin, Acos, Atan, Ln, Exp,
};

class ExprNode {
 public:
  // Parses `text` with the bindings `vars` (only read; the tree keeps
  // pointers to the entries, which must outlive it) and compiles the tree.
  // Never fails: unreadable text gives Error nodes.
  ExprNode(const char* text, int nVars, ExprVar** vars);
  ~ExprNode();
  ExprNode(const ExprNode&) = delete;
  ExprNode& operator=(const ExprNode&) = delete;

  // Whether any node of the tree is an Error node.
  static bool HasError(const ExprNode* root);
  // 1, or for a Comma node 1 + ArgCount of its right child.
  static int ArgCount(const ExprNode* node);

  // Deletes both subtrees and the compiled program; the node is then an
  // empty Error leaf with no program (Evaluate gives kExprError).
  void Clear();

  // Runs the compiled program and returns the value on top of the stack.
  // No allocation, no recursion. A scale and an offset of one input
  // (x*0.01-40), the most common formula, runs here at the call without a
  // step at all.
  double Evaluate() {
    if (scaleInput_) {
      // x*k+c as the Multiply and Add rules give it for constants k and c
      // that pass every test (x-k is x+(-k), bit for bit).
      const double b = *scaleInput_;
      const double a = std::fabs(b);
      const double m = b * scale_;
      // The usual case in one test: no operand below kExprSmall or above
      // kExprBig (NaN fails it too and takes the rules one by one).
      if (__builtin_expect((a >= kExprSmall) & (a <= kExprBig) & (std::fabs(m) <= kExprBig), 1))
        return m + offset_;
      if (a < kExprSmall) return offset_;  // 0 + c
      if (a > kExprBig || std::fabs(m) > kExprBig) return kExprError;
      return m + offset_;
    }
    return Run();
  }
  // Runs the plain postfix program() step by step. Evaluate gives the same
  // bits faster; this is the yardstick tests hold it to.
  double EvaluateReference();

  ExprKind kind() const { return kind_; }
  const ExprNode* left() const { return left_; }
  const ExprNode* right() const { return right_; }
  double number() const { return number_; }
  const ExprVar* var() const { return var_; }
  // The root's program: only the root is compiled (its program covers the
  // whole tree); the nodes below it hold none.
  const std::vector<ExprOp>& program() const { return program_; }
  const std::vector<const double*>& operands() const { return operands_; }
  size_t StackSize() const { return stack_.size(); }

 private:
  // The parser's working state and a piece of its text (expr_parse.cpp).
  struct ParseState;
  struct Span;
  ExprNode() = default;
  void Parse(ParseState& st, Span text, int depth, bool normalised);
  void ParseChildren(ParseState& st, const Span& text, int k, int depth);
  void ParseRight(ParseState& st, const Span& text, int depth);
  void Compile();
  double Run();
  void Emit(const ExprNode* n);
  void Fuse();

  // The program as it runs: the top of the stack lives in a register, and a
  // push followed by an operator becomes one step that reads its operand(s)
  // directly. Comma steps change nothing and are dropped.
  struct Step {
    uint8_t code;
    const double* p;
    const double* q;
    double k;   // a constant right operand
    double k2;  // the second one of a joined pair of constant steps
  };
  std::vector<Step> code_;
  std::vector<bool> operandConst_;  // while compiling: which operands are constants

  std::vector<ExprOp> program_;
  std::vector<const double*> operands_;
  std::vector<double> stack_;
  ExprKind kind_ = ExprKind::Error;
  ExprNode* left_ = nullptr;
  ExprNode* right_ = nullptr;
  double number_ = kExprError;  // unset; an Error leaf pushes it
  // Set when the whole program is x*k+c or x*k-c (see Evaluate).
  const double* scaleInput_ = nullptr;
  double scale_ = 0;
  double offset_ = 0;
  ExprVar* var_ = nullptr;
  double* varValue_ = nullptr;
};
