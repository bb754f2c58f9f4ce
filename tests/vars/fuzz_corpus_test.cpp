// Runs the formula fuzz target over its seed inputs in the ordinary test
// build, so the invariants it checks hold in every CI run, not only while
// fuzzing.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/expr_fuzz.cpp"

TEST(ExprFuzzSeeds, InvariantsHold) {
  const std::string dir = VEMO_EXPR_CORPUS;
  DIR* d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr) << dir;
  int n = 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream f(dir + "/" + e->d_name, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(e->d_name);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::vector<char> high = bytes;  // the same text with the other bindings
    if (!high.empty()) high[0] = static_cast<char>(high[0] ^ 0x80);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(high.data()), high.size());
    ++n;
  }
  closedir(d);
  EXPECT_GT(n, 10);
}
