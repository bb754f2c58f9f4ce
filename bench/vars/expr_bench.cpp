// Evaluation of compiled formulas against muparser on formulas that mean the
// same in both languages: nanoseconds per evaluation, the ratio ours/muparser
// and the allocations per evaluation.
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cmath>
#include <cstdio>
#include <map>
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

void BM_Ours(benchmark::State& state) {
  const char* f = kFormulas[state.range(0)];
  double x = 0;
  ExprVar var("x", &x);
  ExprVar* vars[1] = {&var};
  ExprNode expr(f, 1, vars);
  const std::vector<double>& in = Inputs();
  size_t i = 0;
  double sum = 0;
  const uint64_t allocs = g_allocations.load();
  for (auto _ : state) {
    x = in[i++ & 1023];
    sum += expr.Evaluate();
  }
  benchmark::DoNotOptimize(sum);
  state.counters["allocs_per_eval"] =
      static_cast<double>(g_allocations.load() - allocs) / static_cast<double>(state.iterations());
  state.SetLabel(f);
}

void BM_Muparser(benchmark::State& state) {
  const char* f = kFormulas[state.range(0)];
  double x = 0;
  mu::Parser p;
  p.DefineVar("x", &x);
  p.SetExpr(f);
  p.Eval();  // the first evaluation parses; later ones run the byte code
  const std::vector<double>& in = Inputs();
  size_t i = 0;
  double sum = 0;
  const uint64_t allocs = g_allocations.load();
  for (auto _ : state) {
    x = in[i++ & 1023];
    sum += p.Eval();
  }
  benchmark::DoNotOptimize(sum);
  state.counters["allocs_per_eval"] =
      static_cast<double>(g_allocations.load() - allocs) / static_cast<double>(state.iterations());
  state.SetLabel(f);
}

BENCHMARK(BM_Ours)->DenseRange(0, kFormulaCount - 1);
BENCHMARK(BM_Muparser)->DenseRange(0, kFormulaCount - 1);

// Prints the usual table, then ours/muparser per formula.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // With repetitions, the median stands for the formula.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      const std::string name = r.benchmark_name();
      const size_t slash = name.find('/');
      if (slash == std::string::npos) continue;
      const int idx = std::stoi(name.substr(slash + 1));
      (name.rfind("BM_Ours", 0) == 0 ? ours_ : mu_)[idx] = r.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-20s %12s %12s %8s\n", "formula", "ours ns", "muparser ns", "ratio");
    double worst = 0;
    for (int i = 0; i < kFormulaCount; ++i) {
      if (!ours_.count(i) || !mu_.count(i)) continue;
      const double ratio = ours_[i] / mu_[i];
      worst = std::max(worst, ratio);
      std::printf("%-20s %12.2f %12.2f %8.2f\n", kFormulas[i], ours_[i], mu_[i], ratio);
    }
    std::printf("worst ratio %.2f (target <= 1.00)\n", worst);
  }

 private:
  std::map<int, double> ours_, mu_;
};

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
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
