// Test main for tests that open windows: a real wxApp on the X display
// (Xvfb in CI). Listing the tests touches no display, so discovery works
// anywhere.
#include <gtest/gtest.h>

#include "iface/gui/error_box.h"
#include "tests/support/test_env.h"
#include <wx/app.h>
#include <wx/init.h>

namespace {
class TestApp : public wxApp {
 public:
  bool OnInit() override {
    InstallErrorBoxSink();  // as the program does at start-up
    return true;
  }
};
}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  vemotest::SetUpTestEnvironment();
  wxApp::SetInstance(new TestApp);
  if (!wxEntryStart(argc, argv)) {
    fprintf(stderr, "cannot start the GUI toolkit (no display?)\n");
    return 2;
  }
  wxTheApp->CallOnInit();
  const int rc = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return rc;
}
