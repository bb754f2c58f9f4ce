#include <gtest/gtest.h>

#include <vector>

#include "iface/drivers/interf_cfg.h"

namespace {

struct ProposalCase {
  int counter;                  // the shared counter before
  std::vector<wxString> names;  // the interfaces that exist
  const char* proposed;
  int counterAfter;
};

TEST(ProposeInterfaceName, SkipsNamesInUseAndNeverGoesBack) {
  const ProposalCase cases[] = {
      {0, {}, "I 0", 0},
      {0, {"I 0", "I 1"}, "I 2", 2},
      {0, {"I 1", "I 0"}, "I 2", 2},  // the scan starts again after each hit
      {0, {"i 0", "I 0 ", "I0"}, "I 0", 0},  // exact comparison only
      {2, {"I 0", "I 1", "I 2"}, "I 3", 3},
      {3, {}, "I 3", 3},  // after "I 0" was deleted the counter stays where it was
      {5, {"I 5", "I 7", "I 6"}, "I 8", 8},
  };
  for (const ProposalCase& c : cases) {
    int counter = c.counter;
    EXPECT_EQ(ProposeInterfaceName(&counter, c.names.data(), static_cast<int>(c.names.size())), c.proposed)
        << c.proposed;
    EXPECT_EQ(counter, c.counterAfter) << c.proposed;
  }
}

}  // namespace
