// Parsing formulas of 4,000 characters, each shape that once cost the square
// of its length: a flat sum, a chain "x*x*...*x" as deep as it is long,
// nested parentheses around operators, parentheses alone and nested
// functions. The limit is 1 ms for any of them ("limit_ms" beside the time).
//
// A parse of 4,000 characters builds a tree of up to 4,000 nodes (about
// 1 MB) and frees it. Rows "heap:warm" keep freed memory in the process, as
// the running program and the fuzzers do; rows "heap:trimmed" let the C
// library give it back after each parse, so that every iteration pays for
// fresh pages again (what a single parse in a new process pays once).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>

#include "vars/expr_node.h"

namespace {

constexpr size_t kLength = 4000;

std::string Shape(int shape) {
  std::string s;
  switch (shape) {
    case 0:  // flat: 0+x*1+x*2+...
      for (int i = 0; s.size() + 4 < kLength; ++i) s += std::to_string(i % 10) + "+x*";
      s += "1";
      break;
    case 1:  // chain
      s = "x";
      while (s.size() + 2 <= kLength) s += "*x";
      break;
    case 2: {  // nested operators: (((x*2+1)*2+1)...)
      std::string open, close;
      size_t len = 1;
      while (len + 6 <= kLength) {
        open += '(';
        close += "*2+1)";
        len += 6;
      }
      s = open + "x" + close;
      break;
    }
    case 3:  // parentheses alone
      s = std::string(kLength / 2 - 1, '(') + "x" + std::string(kLength / 2 - 1, ')');
      break;
    case 4: {  // nested functions: sin(cos(sin(...x...)))
      std::string open, close;
      size_t len = 1;
      for (int i = 0; len + 5 <= kLength; ++i) {
        open += i & 1 ? "cos(" : "sin(";
        close += ')';
        len += 5;
      }
      s = open + "x" + close;
      break;
    }
    default:  // functions without parentheses: sin sin ... sin x
      while (s.size() + 5 <= kLength) s += "sin ";
      s += "x";
      break;
  }
  return s;
}

const char* const kNames[] = {"flat", "chain", "nested", "parentheses", "functions", "bare_functions"};

void BM_Parse(benchmark::State& state) {
  const std::string text = Shape(static_cast<int>(state.range(0)));
  double x = 0.5;
  ExprVar var("x", &x);
  ExprVar* vars[1] = {&var};
  bool error = false;
  const bool warm = state.range(1) == 0;
  if (warm) mallopt(M_TRIM_THRESHOLD, 64 << 20);
  for (auto _ : state) {
    ExprNode n(text.c_str(), 1, vars);
    error = ExprNode::HasError(&n);
    benchmark::DoNotOptimize(n.Evaluate());
  }
  if (warm) mallopt(M_TRIM_THRESHOLD, 128 << 10);  // the C library's default
  if (error) state.SkipWithError("the formula did not parse");
  state.counters["chars"] = static_cast<double>(text.size());
  state.counters["limit_ms"] = 1.0;
  state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_Parse)->ArgNames({"shape", "heap"})->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
