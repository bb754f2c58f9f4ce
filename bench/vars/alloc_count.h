#pragma once
// Counts every allocation of the process, so a benchmark can show that its
// loop allocates nothing.
#include <atomic>
#include <cstdint>

extern std::atomic<uint64_t> g_allocations;
