// Evaluation of compiled formulas against muparser on formulas that mean the
// same in both languages, the two taking turns within one run: nanoseconds
// per evaluation, the ratio ours/muparser and the allocations per evaluation.
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "alloc_count.h"
#include "vars/expr_node.h"

namespace {

const char* const kFormulas[] = {
    "x*0.01-40", "(x-1)/(x+1)", "sin(x)*cos(x)", "sqrt(abs(x))*2+1", "exp(-x*x/2)",
};
constexpr int kFormulaCount = sizeof kFormulas / sizeof kFormulas[0];

// Inputs cycled through, so that nothing can be folded into a constant.
const std::vector<double>& Inputs() {
  static const std::vector<double> in = [] {
    std::vector<double> v(1024);
    for (size_t i = 0; i < v.size(); ++i) v[i] = -5.0 + 10.0 * static_cast<double>(i) / 1024.0 + 0.001;
    return v;
  }();
  return in;
}

// Ours and muparser take turns on the same 1024 inputs in every iteration
// (who goes first alternating too), so that both see the same machine:
// "ours_ns" and "mu_ns" per evaluation, the medians over the iterations (a
// turn that the shared machine's scheduler interrupted would otherwise
// decide the sum), "ratio" = ours / muparser of those medians (target
// <= 0.9), allocations per evaluation of each.
void BM_OursVsMuparser(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const char* f = kFormulas[state.range(0)];
  double x = 0;
  ExprVar var("x", &x);
  ExprVar* vars[1] = {&var};
  ExprNode expr(f, 1, vars);
  mu::Parser p;
  p.DefineVar("x", &x);
  p.SetExpr(f);
  p.Eval();  // the first evaluation parses; later ones run the byte code
  const std::vector<double>& in = Inputs();
  double sum = 0;
  std::vector<double> oursSecs, muSecs;
  oursSecs.reserve(1 << 20);
  muSecs.reserve(1 << 20);
  uint64_t oursAllocs = 0, muAllocs = 0, round = 0;
  auto ours = [&] {
    const uint64_t a0 = g_allocations.load();
    const auto t0 = Clock::now();
    // Four sums, so that the additions do not bound the loop.
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (size_t i = 0; i + 4 <= in.size(); i += 4) {
      x = in[i];
      s0 += expr.Evaluate();
      x = in[i + 1];
      s1 += expr.Evaluate();
      x = in[i + 2];
      s2 += expr.Evaluate();
      x = in[i + 3];
      s3 += expr.Evaluate();
    }
    sum += (s0 + s1) + (s2 + s3);
    const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
    if (oursSecs.size() < oursSecs.capacity()) oursSecs.push_back(dt);
    oursAllocs += g_allocations.load() - a0;
  };
  auto theirs = [&] {
    const uint64_t a0 = g_allocations.load();
    const auto t0 = Clock::now();
    // Four sums, so that the additions do not bound the loop.
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (size_t i = 0; i + 4 <= in.size(); i += 4) {
      x = in[i];
      s0 += p.Eval();
      x = in[i + 1];
      s1 += p.Eval();
      x = in[i + 2];
      s2 += p.Eval();
      x = in[i + 3];
      s3 += p.Eval();
    }
    sum += (s0 + s1) + (s2 + s3);
    const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
    if (muSecs.size() < muSecs.capacity()) muSecs.push_back(dt);
    muAllocs += g_allocations.load() - a0;
  };
  for (auto _ : state) {
    if (round++ & 1) {
      ours();
      theirs();
    } else {
      theirs();
      ours();
    }
  }
  benchmark::DoNotOptimize(sum);
  const double evals = static_cast<double>(state.iterations()) * static_cast<double>(in.size());
  auto median = [](std::vector<double>& v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double oursMedian = median(oursSecs), muMedian = median(muSecs);
  state.counters["ours_ns"] = oursMedian / static_cast<double>(in.size()) * 1e9;
  state.counters["mu_ns"] = muMedian / static_cast<double>(in.size()) * 1e9;
  state.counters["ratio"] = muMedian > 0 ? oursMedian / muMedian : 0;
  state.counters["ours_allocs"] = static_cast<double>(oursAllocs) / evals;
  state.counters["mu_allocs"] = static_cast<double>(muAllocs) / evals;
  state.SetLabel(f);
}
BENCHMARK(BM_OursVsMuparser)->DenseRange(0, kFormulaCount - 1);

// Both evaluate the formulas alike.
void CheckAgreement() {
  for (int f = 0; f < kFormulaCount; ++f) {
    double x = 0;
    ExprVar var("x", &x);
    ExprVar* vars[1] = {&var};
    ExprNode expr(kFormulas[f], 1, vars);
    mu::Parser p;
    p.DefineVar("x", &x);
    p.SetExpr(kFormulas[f]);
    for (double v : Inputs()) {
      x = v;
      const double a = expr.Evaluate();
      const double b = p.Eval();
      if (std::fabs(a - b) > 1e-12 * std::max(1.0, std::fabs(b)))
        std::fprintf(stderr, "disagree: %s at x=%g: %.17g vs %.17g\n", kFormulas[f], v, a, b);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  CheckAgreement();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
