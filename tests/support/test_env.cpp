/*
 * Points the environment at a throwaway directory under /tmp, whose path g_home keeps for the exit
 * handler that deletes the tree.
 */
#include "tests/support/test_env.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vemotest {

namespace {
std::string g_home;
void RemoveHome() {
  // With an error code, a file-system failure during exit does not throw.
  std::error_code ec;
  if (!g_home.empty()) std::filesystem::remove_all(g_home, ec);
}
}  // namespace

void SetUpTestEnvironment() {
  char templ[] = "/tmp/vemo-test-home-XXXXXX";
  if (mkdtemp(templ) != nullptr) {
    g_home = templ;
    const std::string config = g_home + "/.config";
    std::filesystem::create_directories(config);
    setenv("HOME", g_home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    std::atexit(RemoveHome);
  }
  setenv("SDL_VIDEODRIVER", "dummy", 1);
}

}  // namespace vemotest
