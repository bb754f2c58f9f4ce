// Formulas and tables read the same under a locale whose decimal point is a
// comma. The test switches LC_NUMERIC to German; where the machine has no
// such locale it builds one with localedef into a temporary folder.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vars/patch_value.h"
#include "vars/variable.h"

namespace {

bool CommaLocaleActive() {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", 1.5);
  return std::string(buf) == "1,5";
}

class GermanNumbers : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
      if (std::setlocale(LC_NUMERIC, name) && CommaLocaleActive()) return;
    // Build the locale ourselves: LOCPATH points glibc at it.
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vemo-locale-XXXXXX";
    if (!mkdtemp(tmpl.data())) GTEST_SKIP() << "no temporary folder";
    dir_ = tmpl;
    const std::string cmd = "localedef -i de_DE -f UTF-8 '" + dir_ + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
      GTEST_SKIP() << "no German locale installed and localedef could not build one";
    setenv("LOCPATH", dir_.c_str(), 1);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || !CommaLocaleActive())
      GTEST_SKIP() << "the German locale built by localedef did not load";
  }
  void TearDown() override {
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string dir_;
};

TEST_F(GermanNumbers, FormulasReadThePointAsDecimalPoint) {
  ASSERT_EQ(std::strtod("1.5", nullptr), 1.0) << "the comma locale is not active";

  double x = 2;
  ExprVar var("x", &x);
  ExprVar* vars[1] = {&var};
  ExprNode a("1.5*x", 1, vars);
  EXPECT_EQ(a.Evaluate(), 3.0);
  ExprNode b("x*0.01-40", 1, vars);
  EXPECT_EQ(b.Evaluate(), 2 * 0.01 - 40);
  ExprNode c("2.5E1", 1, vars);
  EXPECT_EQ(c.Evaluate(), 25.0);

  Variable v;
  v.SetExpression("x*2.5");
  const uint8_t p[] = {4};
  ASSERT_EQ(v.Extract(p, 1), 0);
  EXPECT_EQ(v.value, 10);

  PatchValue pv;
  ASSERT_EQ(pv.Set("t*0.5"), PATCH_FUNCTION);
  EXPECT_EQ(pv.exp->Evaluate(1000), 500);

  FileMap m("file:");
  const char table[] = "0, 1\n1000, -2\n";
  m.ReadRecords(table, sizeof table - 1);
  EXPECT_TRUE(m.IsValid());
  EXPECT_EQ(m.Evaluate(999), -2);
}

}  // namespace
