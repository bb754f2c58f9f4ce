#include "vars/expr_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>


namespace {

constexpr double E = kExprError;
constexpr double INF = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr int64_t MIN64 = INT64_MIN;

struct Case {
  const char* text;
  double x;
  double expected;
  int64_t expected64;
  bool error;  // the tree holds an Error node
};

// Formulas of x with the value they give and the value as a 64-bit integer.
const Case kCases[] = {
    // Error trees, and what strips down to a bare variable.
    {"", 0, E, MIN64, true},
    {"Error", 0, E, MIN64, true},
    {"( )", 0, E, MIN64, true},
    {"x", 2, 2, 2, false},
    {" (x) ", 2, 2, 2, false},
    {"((x))", 2, 2, 2, false},
    {":x", 2, 2, 2, false},
    {";;x", 2, 2, 2, false},
    {"x ", 2, 2, 2, false},
    {"x\t", 2, E, MIN64, true},  // the tab survives the stripping, then the group has no name
    {"x+1", 2, 3, 3, false},
    // Minus: between operands only after ')', else a leading minus.
    {"x-1", 2, 1, 1, false},
    {"-x", 2, -2, -2, false},
    {"x--1", 2, 3, 3, false},
    {"10-x-3", 2, 5, 5, false},
    {"2*-x", 2, -4, -4, false},
    {"2^-1", 0, 0.5, 0, false},
    {"-2^2", 0, -4, -4, false},
    // Precedence and left associativity.
    {"2*3+4*5", 0, 26, 26, false},
    {"2^3^2", 0, 64, 64, false},
    {"8/4*2", 0, 4, 4, false},
    {"8/4/2", 0, 1, 1, false},
    // Implicit multiplication.
    {"2x", 3, 6, 6, false},
    {"2(x)", 3, 6, 6, false},
    {"x 2", 3, 6, 6, false},
    {"(x)2", 3, 6, 6, false},
    {"xx", 3, 9, 9, false},
    {"2 3", 0, 6, 6, false},
    {"2pi", 0, 6.283185307179586, 6, false},
    {"pix", 2, 6.283185307179586, 6, false},
    {"PI", 0, 3.141592653589793, 3, false},
    {"Pi*x", 1, 3.141592653589793, 3, false},
    {"pI", 0, E, MIN64, true},
    // Functions with and without parentheses.
    {"sin(x)-1", 2, -0.09070257317431829, 0, false},
    {"sin x+1", 2, 1.9092974268256817, 1, false},
    {"sin x*2", 2, -0.7568024953079282, 0, false},
    {"2 sin x", 2, 1.8185948536513634, 1, false},
    {"sin(x)cos(x)", 2, -0.37840124765396416, 0, false},
    {"sin x cos x", 2, -0.37840124765396416, 0, false},
    {"abs x-5", 2, -3, -3, false},
    {"sqrt 16x", 4, 8, 8, false},
    {"tg(x)", 1, 1.5574077246549023, 1, false},
    {"ln(exp(x))", 2, 2, 2, false},
    {"log x", 1, 0, 0, false},
    {"arcsin(x)", 0.5, 0.5235987755982989, 0, false},
    {"arccos x", 0.5, 1.0471975511965979, 1, false},
    {"arctg x", 1, 0.7853981633974483, 0, false},
    {"atg(x)", -1, -0.7853981633974483, 0, false},
    {"SIN(x)", 2, E, MIN64, true},
    {"sin", 2, E, MIN64, true},
    // The comma: the value on top; atan of a list is the two-argument form.
    {"1,2", 0, 2, 2, false},
    {"atan(x,1)", 2, 1.1071487177940904, 1, false},
    {"atan(1,2,3)", 0, 0.5880026035475675, 0, false},
    {"3+(1,2)", 0, 3, 3, false},  // the comma's left value stays below: 1 + 2
    {"atan(0,0)", 0, E, MIN64, false},
    // Numbers and E.
    {"1.2.3", 0, 1.2, 1, false},
    {".", 0, 0, 0, false},
    {".5", 0, 0.5, 0, false},
    {"5E3", 0, 5000, 5000, false},
    {"1E-5", 0, 1e-05, 0, false},
    {"5E0", 0, 5, 5, false},
    {"1E309", 0, E, MIN64, false},
    {"E3", 0, E, MIN64, true},
    {"1e5", 0, E, MIN64, true},
    {"x*", 2, E, MIN64, true},
    {"+x", 2, E, MIN64, true},
    // Roots.
    {"3#8", 0, 2, 2, false},
    {"#9", 0, 3, 3, false},
    {"3#-8", 0, -2, -2, false},
    {"2#-8", 0, E, MIN64, false},
    {"0#5", 0, E, MIN64, false},
    {"sqrt(-1)", 0, E, MIN64, false},
    // Division, products and the Big/Small limits.
    {"1/0", 0, E, MIN64, false},
    {"0/5", 0, 0, 0, false},
    {"x/3", 1e-160, 0, 0, false},
    {"2E300*2E300", 0, E, MIN64, false},
    {"x+1", 1.4e154, E, MIN64, false},
    {"x*2", 1e-155, 0, 0, false},
    {"(1/0)*0", 0, 0, 0, false},  // a tiny right factor wins over an erring left one
    {"0*(1/0)", 0, E, MIN64, false},
    {"x*0", E, 0, 0, false},
    {"0*x", E, E, MIN64, false},
    // Powers.
    {"0^0", 0, 0, 0, false},
    {"0^(1/0)", 0, 0, 0, false},
    {"(-8)^2", 0, 64, 64, false},
    {"x^2", -3, 9, 9, false},
    {"(-8)^0.5", 0, E, MIN64, false},
    {"2^1024", 0, INF, MIN64, false},
    {"10^400", 0, INF, MIN64, false},
    {"10^445", 0, E, MIN64, false},
    // Logarithm, exponential, inverse sine.
    {"ln(0)", 0, E, MIN64, false},
    {"asin(2)", 0, E, MIN64, false},
    {"exp(1025)", 0, E, MIN64, false},
    {"exp(1000)", 0, INF, MIN64, false},
    // The angle limit itself is computed; anything larger is an error.
    {"sin(450359962737049.6)", 0, 0.9966903006309367, 0, false},
    {"cos x", -450359962737049.6, 0.08129234052610984, 0, false},
    {"tan x", 450359962737049.6, 12.260568390337035, 12, false},
    {"sin(450359962737049.7)", 0, E, MIN64, false},
    {"sin x", INF, E, MIN64, false},
    // Rules of single operators, with their literal results: a check that
    // two evaluators agree cannot catch a rule they both get wrong.
    // Two-argument arc tangent: either argument past the angle limit.
    {"atan(x,1)", 450359962737049.6, 1.5707963267948943, 1, false},
    {"atan(x,1)", 450359962737049.7, E, MIN64, false},
    {"atan(1,x)", 450359962737049.6, 2.220446049250313e-15, 0, false},
    {"atan(1,x)", -450359962737049.7, E, MIN64, false},
    {"atan(x,1)", E, E, MIN64, false},
    // n-th root: ln|n| * x below -1021 is an error, also for x >= 0.
    {"3#x", -900, -9.654893846056297, -9, false},
    {"3#x", -1000, E, MIN64, false},  // ln 3 * -1000 = -1098.6
    {"0.5#x", 1000, 1000000, 1000000, false},
    {"0.5#x", 2000, E, MIN64, false},  // ln 0.5 * 2000 = -1386.3
    {"x#8", E, E, MIN64, false},
    // Division: a divisor or dividend above Big.
    {"1/x", 1.3e154, 7.692307692307693e-155, 0, false},
    {"1/x", 1.4e154, E, MIN64, false},
    {"x/2", 1.4e154, E, MIN64, false},
    {"x/2", E, E, MIN64, false},
    // Arc cosine outside its domain.
    {"acos x", -1, 3.141592653589793, 3, false},
    {"acos x", 1.0000000000000002, E, MIN64, false},
    {"acos x", -2, E, MIN64, false},
    {"acos x", E, E, MIN64, false},
    // Abs, Atan and Negate pass the error value on (atan of it would be
    // pi/2, its negation a finite number).
    {"abs x", E, E, MIN64, false},
    {"abs(1/0)", 0, E, MIN64, false},
    {"atan x", E, E, MIN64, false},
    {"atan(1/0)", 0, E, MIN64, false},
    {"-x", E, E, MIN64, false},
    {"-(1/0)", 0, E, MIN64, false},
    {"abs x", -3, 3, 3, false},
    // NaN passes every test and follows IEEE 754.
    {"x+1", NaN, NaN, MIN64, false},
    {"x^0", NaN, 1, 1, false},
    // Conversion to 64 bits: truncation toward zero, the range edges.
    {"x", -9.99, -9.99, -9, false},
    {"x", 9.2e18, 9.2e18, 9200000000000000000LL, false},
    {"x", -9223372036854775808.0, -9223372036854775808.0, MIN64, false},
    {"x", 9223372036854775808.0, 9223372036854775808.0, MIN64, false},
    {"-x", 9223372036854775808.0, -9223372036854775808.0, MIN64, false},
    {"x*1E5", 1e14, 1e19, MIN64, false},
};

TEST(Expr, FormulaTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("formula '") + c.text + "' x=" + std::to_string(c.x));
    double x = c.x;
    ExprVar var("x", &x);
    ExprVar* vars[1] = {&var};
    ExprNode root(c.text, 1, vars);
    EXPECT_EQ(ExprNode::HasError(&root), c.error);
    const double r = root.Evaluate();
    if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(r)) << r;
    else EXPECT_EQ(r, c.expected);
    EXPECT_EQ(ExprToInt64(r), c.expected64);
    // The program reads the bound double at every run.
    const double again = root.Evaluate();
    EXPECT_TRUE(again == r || (std::isnan(again) && std::isnan(r))) << "second run differs";
    const double plain = root.EvaluateReference();
    EXPECT_TRUE(plain == r || (std::isnan(plain) && std::isnan(r))) << "plain program gives " << plain;
  }
}

TEST(Expr, LimitsAreTheSquareRootsOfTheDoubleRange) {
  EXPECT_EQ(kExprError, 1.7976931348623157e308);
  EXPECT_EQ(kExprBig, 0x1.fffffffffffffp+511);
  EXPECT_EQ(kExprBig, std::sqrt(std::numeric_limits<double>::max()));
  EXPECT_EQ(kExprSmall, 0x1p-511);
  EXPECT_EQ(kExprSmall, std::sqrt(std::numeric_limits<double>::min()));
  EXPECT_EQ(kExprAngleLimit, 4503599627370496.0 / 10);
  EXPECT_EQ(kExprAngleLimit, 450359962737049.6);
}

TEST(Expr, TreeShapes) {
  double x = 0;
  ExprVar var("x", &x);
  ExprVar* vars[1] = {&var};
  {
    ExprNode n("x-1", 1, vars);
    ASSERT_EQ(n.kind(), ExprKind::Subtract);
    EXPECT_EQ(n.left()->kind(), ExprKind::Variable);
    EXPECT_EQ(n.left()->var(), &var);
    EXPECT_EQ(n.right()->kind(), ExprKind::Number);
  }
  {
    ExprNode n("x--1", 1, vars);
    ASSERT_EQ(n.kind(), ExprKind::Subtract);
    EXPECT_EQ(n.right()->kind(), ExprKind::Negate);
  }
  {
    ExprNode n("atan(x,1)", 1, vars);
    ASSERT_EQ(n.kind(), ExprKind::Atan);
    EXPECT_EQ(ExprNode::ArgCount(n.right()), 2);
    EXPECT_EQ(n.program().back(), ExprOp::Atan2);
  }
  {
    ExprNode n("atan(x)", 1, vars);
    EXPECT_EQ(n.program().back(), ExprOp::Atan);
  }
  {
    // Postfix order, one Push per leaf, a stack of one slot per leaf plus
    // the end mark.
    ExprNode n("x*0.01-40", 1, vars);
    const std::vector<ExprOp> want = {ExprOp::Push, ExprOp::Push, ExprOp::Multiply, ExprOp::Push,
                                      ExprOp::Subtract};
    EXPECT_EQ(n.program(), want);
    ASSERT_EQ(n.operands().size(), 3u);
    EXPECT_EQ(n.operands()[0], &x);
    EXPECT_EQ(*n.operands()[1], 0.01);
    EXPECT_EQ(*n.operands()[2], 40);
    EXPECT_EQ(n.StackSize(), 4u);
  }
}

TEST(Expr, NoBindingsMeansNoVariables) {
  ExprNode n("x+1", 0, nullptr);
  EXPECT_TRUE(ExprNode::HasError(&n));
  ExprNode k("2 3+1", 0, nullptr);
  EXPECT_FALSE(ExprNode::HasError(&k));
  EXPECT_EQ(k.Evaluate(), 7);
}

TEST(Expr, TheLongestBindingNameWins) {
  double a = 2, b = 5;
  ExprVar va("t", &a);
  ExprVar vb("tt", &b);
  ExprVar* vars[2] = {&va, &vb};
  ExprNode n("tt+t", 2, vars);
  EXPECT_EQ(n.Evaluate(), 7);
}

TEST(Expr, ClearLeavesAnErrorLeaf) {
  double x = 1;
  ExprVar var("x", &x);
  ExprVar* vars[1] = {&var};
  ExprNode n("x+1", 1, vars);
  n.Clear();
  EXPECT_EQ(n.kind(), ExprKind::Error);
  EXPECT_EQ(n.left(), nullptr);
  EXPECT_EQ(n.Evaluate(), E);
}

// Long formulas compile into one linear program; the limits on length and
// nesting turn absurd texts into errors instead of exhausting the stack.
TEST(Expr, LongFormulasStayLinear) {
  double x = 1;
  ExprVar var("x", &x);
  ExprVar* vars[1] = {&var};
  std::string sum = "x";
  for (int i = 1; i < 1000; ++i) sum += "+x";
  ExprNode n(sum.c_str(), 1, vars);
  EXPECT_FALSE(ExprNode::HasError(&n));
  EXPECT_EQ(n.program().size(), 1999u);
  EXPECT_EQ(n.operands().size(), 1000u);
  EXPECT_EQ(n.left()->program().size(), 0u) << "only the root holds a program";
  EXPECT_EQ(n.Evaluate(), 1000);
  x = 0.5;
  EXPECT_EQ(n.Evaluate(), 500);

  const std::string deep = std::string(1500, '-') + "x";
  ExprNode d(deep.c_str(), 1, vars);
  EXPECT_FALSE(ExprNode::HasError(&d));
  EXPECT_EQ(d.Evaluate(), 0.5);

  const std::string tooDeep = std::string(3000, '-') + "x";
  ExprNode td(tooDeep.c_str(), 1, vars);
  EXPECT_TRUE(ExprNode::HasError(&td));
  EXPECT_EQ(td.Evaluate(), E);

  std::string tooLong = "x";
  while (tooLong.size() <= kExprMaxText) tooLong += "+1";
  ExprNode tl(tooLong.c_str(), 1, vars);
  EXPECT_TRUE(ExprNode::HasError(&tl));
  EXPECT_EQ(tl.kind(), ExprKind::Error);

  const std::string parens = std::string(2000, '(') + "x" + std::string(2000, ')');
  ExprNode p(parens.c_str(), 1, vars);
  EXPECT_EQ(p.kind(), ExprKind::Variable);
}

// Unbalanced parentheses never read beyond the text.
TEST(Expr, MalformedTextsAreErrors) {
  double x = 1;
  ExprVar var("x", &x);
  ExprVar* vars[1] = {&var};
  for (const char* t : {"(", ")", "(x", "x)", "sin(", "sin;", "sin:", ";(", "sin x (", "((x)", "x))",
                        "sin(x", "2(", ")(", "#", "E", "^", "*", ",", "-", "sin sin", "a b c"}) {
    SCOPED_TRACE(t);
    ExprNode n(t, 1, vars);
    EXPECT_TRUE(ExprNode::HasError(&n));
    EXPECT_EQ(n.Evaluate(), E);
  }
}

// The rewriting steps seen through whole formulas (x = 2): numbers and
// names put in parentheses (also inside words and next to other operands),
// markers after function names, a ')' that nothing opens ending the split,
// tabs and line feeds removed only after the text was checked for a lone
// name, a '-' counting as an operator only after ')'.
TEST(Expr, RewritingOfTexts) {
  double x = 2;
  ExprVar var("x", &x);
  ExprVar* vars[1] = {&var};
  struct Case {
    const char* text;
    double value;  // E: an error
  };
  const Case cases[] = {
      {"12x", 24},       {"1.5+2", 3.5},   {"x2 (3)", 12},     {"x 2 (3)", 12},   {"(12)", 12},
      {"(1", E},         {"2E-5", 2e-5},   {"2E-5x", 4e-5},    {"2x", 4},         {"pix", 2 * M_PI},
      {"(x)x", 4},       {"Pix(", E},      {"x+1)", E},        {"(x)--(1)", 3},   {"(2)*-(x)", -4},
      {" ((x)) ", 2},    {"(x\t)", E},     {"((", E},          {"x\tx", 4},       {"exp x", std::exp(2.0)},
      {"sin2", std::sin(2.0)}, {"xsin x", 2 * std::sin(2.0)}, {"sin x cos x", std::sin(2.0) * std::cos(2.0)},
      {"arcsin x", E},   // asin(2) is outside its domain
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ExprNode n(c.text, 1, vars);
    EXPECT_EQ(ExprNode::HasError(&n), c.value == E && std::string(c.text) != "arcsin x");
    EXPECT_NEAR(n.Evaluate(), c.value, 1e-12 * std::max(1.0, std::fabs(c.value)));
  }
}

}  // namespace

namespace {

bool SameBits(double a, double b) { return a == b ? std::signbit(a) == std::signbit(b) : (a != a && b != b); }

// The program that runs joins steps (a push with the operator after it, two
// constant steps in a row); it must give the same bits as the plain postfix
// program for every operator, operand kind and awkward input.
TEST(Expr, JoinedStepsMatchThePlainProgram) {
  const char* const formulas[] = {
      "x+2", "x-2", "x*2", "x/2", "x^2", "2#x", "xE2", "atan(x,2)",          // register op constant
      "2+x", "2-x", "2*x", "2/x", "2^x", "x#2", "2Ex", "atan(2,x)",          // constant op register
      "x+x", "x-x", "x*x", "x/x", "x^x", "x#x", "xEx", "atan(x,x)",          // two variables
      "(x+1)*(x-1)", "(x*2)/(x+3)", "sin(x)-cos(x)", "(x,1)+2", "1,x*2",    // saved register
      "x*0.01-40", "x*0.5+1", "x/4+1", "x*3*5", "x-1-2", "x/3/7", "x+1E-200*1", "-x*2+1", "abs(x)*2-3",
      "x*0", "x*1E-200", "x/0", "x+1E300*1E300", "0/x", "x*(1/0)", "x^0.5", "(-x)^3",
      "sqrt(x)", "ln x", "exp x", "asin x", "acos x", "atan x", "tan x", "abs x", "-x",
      "atan(1,x,2)", "3+(1,x)", "x 2 3 4+5",
      "sin(x)*cos(x)", "1+sin(x)*cos(x)", "sin(x)*cos(x+1)", "x*2-3", "x*1E-150+1",  // sincos, x*k+c
  };
  const double inputs[] = {0, -0.0, 1e-160, -2, 3.5, 1e200, kExprError, -kExprError, INF, -INF, NaN, 0.5};
  for (const char* f : formulas) {
    double x = 0;
    ExprVar var("x", &x);
    ExprVar* vars[1] = {&var};
    ExprNode n(f, 1, vars);
    ASSERT_FALSE(ExprNode::HasError(&n)) << f;
    for (double in : inputs) {
      x = in;
      const double fast = n.Evaluate();
      const double plain = n.EvaluateReference();
      EXPECT_TRUE(SameBits(fast, plain)) << f << " at x=" << in << ": " << fast << " vs " << plain;
    }
  }
}

}  // namespace
