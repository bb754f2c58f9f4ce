// The hot paths of the formula language allocate nothing: a variable's
// Extract runs once per routed packet on a consumer thread, a formula's
// Evaluate once per packet or per send. Counted with the allocation probe,
// which replaces the program's global operator new.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/alloc_probe.h"
#include "vars/expr_node.h"
#include "vars/patch_value.h"
#include "vars/variable.h"

namespace {

constexpr int kRuns = 1000;

TEST(NoAllocation, EvaluateOfEveryOperator) {
  const char* const formulas[] = {
      "x+1", "x-2*x", "x/3", "x^2", "3#x", "2Ex", "atan(x,2)", "1,x", "-x", "sqrt x", "abs x", "sin x",
      "cos x", "tan x", "ln x", "exp x", "acos x", "asin x", "atan x", "x*0.01-40", "(x+1)*(x-1)/(x+2)", "1/0",
  };
  for (const char* f : formulas) {
    double x = 0.5;
    ExprVar var("x", &x);
    ExprVar* vars[1] = {&var};
    ExprNode n(f, 1, vars);
    ASSERT_FALSE(ExprNode::HasError(&n)) << f;
    double sum = 0;
    const uint64_t before = vemotest::ThreadAllocations();
    for (int i = 0; i < kRuns; ++i) {
      x = i * 0.001;
      sum += n.Evaluate();
    }
    EXPECT_EQ(vemotest::ThreadAllocations() - before, 0u) << f << " (sum " << sum << ")";
  }
}

TEST(NoAllocation, ExtractOfEveryType) {
  const std::vector<uint8_t> packet = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  for (const VarType& t : kVarTypes) {
    Variable v;
    ASSERT_EQ(v.SetType(t.name), 0);
    ASSERT_EQ(v.SetExpression("x*0.5+1"), 0);
    v.pos = 2;
    int64_t sum = 0;
    const uint64_t before = vemotest::ThreadAllocations();
    for (int i = 0; i < kRuns; ++i) {
      EXPECT_EQ(v.Extract(packet.data(), static_cast<int>(packet.size()) - i % 2), 0);
      sum += v.value;
    }
    // A packet too short for the field: refused, still without allocating.
    EXPECT_EQ(v.Extract(packet.data(), 2), -1);
    EXPECT_EQ(vemotest::ThreadAllocations() - before, 0u) << t.name << " (sum " << sum << ")";
  }
}

TEST(NoAllocation, ParameterSourcesEvaluate) {
  PatchValue formula;
  ASSERT_EQ(formula.Set("2*t+sin(t)"), PATCH_FUNCTION);
  const std::string text = "0, 1\n1000, 2\n2000, 3\n";
  FileMap table("file:");
  table.ReadRecords(text.data(), text.size());
  ASSERT_TRUE(table.IsValid());
  int64_t sum = 0;
  const uint64_t before = vemotest::ThreadAllocations();
  for (uint64_t t = 0; t < kRuns; ++t) sum += formula.exp->Evaluate(t * 37) + table.Evaluate(t * 37);
  EXPECT_EQ(vemotest::ThreadAllocations() - before, 0u) << "sum " << sum;
}

// The probe itself counts: a test that saw nothing would prove nothing.
TEST(NoAllocation, TheProbeSeesAnAllocation) {
  const uint64_t before = vemotest::ThreadAllocations();
  auto* p = new std::vector<int>(100);
  delete p;
  EXPECT_GE(vemotest::ThreadAllocations() - before, 2u);
}

}  // namespace
