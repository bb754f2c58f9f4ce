// Test main for tests that need no display: wxBase is initialised (threads,
// strings, XML), no GUI toolkit is touched.
#include <gtest/gtest.h>

#include "tests/support/test_env.h"
#include <wx/init.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  vemotest::SetUpTestEnvironment();
  wxInitializer wx;
  if (!wx.IsOk()) return 2;
  return RUN_ALL_TESTS();
}
