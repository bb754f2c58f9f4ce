#pragma once
// Counts the allocations the calling thread makes through the global
// operator new, and makes chosen ones fail, for tests of code that must not
// allocate on its hot path or must survive a failed allocation.
//
// Linking this file into a test program replaces the program's global
// operator new and delete (every form) by ones on malloc and free that keep
// these counts; only programs that call these functions link it.
#include <cstddef>
#include <cstdint>

namespace vemotest {

// Calls of operator new (any form) made by this thread so far.
uint64_t ThreadAllocations();

// While alive, every allocation of exactly `bytes` bytes by this thread
// fails: the throwing forms throw std::bad_alloc, the nothrow forms return
// null. Other sizes and other threads are served as usual.
class FailAllocationsOf {
 public:
  explicit FailAllocationsOf(size_t bytes);
  ~FailAllocationsOf();
  FailAllocationsOf(const FailAllocationsOf&) = delete;
  FailAllocationsOf& operator=(const FailAllocationsOf&) = delete;
  // How many allocations were refused.
  uint64_t Refused() const;
};

}  // namespace vemotest
