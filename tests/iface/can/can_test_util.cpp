/*
 * Builds bus names from the process id and an atomic per-process counter.
 */
#include "tests/iface/can/can_test_util.h"

#include <unistd.h>

#include <atomic>

namespace cantest {

std::string FreshBus() {
  static std::atomic<int> n{0};
  return "user:t" + std::to_string(getpid()) + "-" + std::to_string(n.fetch_add(1));
}

}  // namespace cantest
