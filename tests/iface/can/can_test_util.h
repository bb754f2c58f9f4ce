#pragma once
// Helpers for the CAN tests: a bus name no other test process shares.
#include <string>

namespace cantest {

// "user:t<pid>-<n>": a fresh user-space bus for each call.
std::string FreshBus();

}  // namespace cantest
