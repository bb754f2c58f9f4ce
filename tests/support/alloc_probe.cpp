/*
 * Replaces the global operator new and delete with versions on malloc, posix_memalign and free
 * that count each thread's allocations and can refuse one chosen size. The state is thread-local,
 * so the operators and FailAllocationsOf need no locks and affect only the calling thread.
 */
#include "tests/support/alloc_probe.h"

#include <cstdlib>
#include <new>

namespace {
thread_local uint64_t tAllocations = 0;
// Zero means nothing is refused, so a zero-byte request cannot be chosen to fail.
thread_local size_t tFailSize = 0;
thread_local uint64_t tRefused = 0;

void* Allocate(size_t n) {
  // Counted before the refusal check, so refused attempts are included.
  ++tAllocations;
  if (tFailSize != 0 && n == tFailSize) {
    ++tRefused;
    return nullptr;
  }
  // malloc(0) may return null, which the callers would take for a failed allocation.
  return std::malloc(n == 0 ? 1 : n);
}

void* AllocateOrThrow(size_t n) {
  void* p = Allocate(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* AllocateAligned(size_t n, std::align_val_t a) {
  ++tAllocations;
  if (tFailSize != 0 && n == tFailSize) {
    ++tRefused;
    return nullptr;
  }
  const size_t align = static_cast<size_t>(a);
  void* p = nullptr;
  // posix_memalign needs an alignment of at least a pointer's size: where pointers have 8 bytes, 4
  // is raised to 8.
  return posix_memalign(&p, align < sizeof(void*) ? sizeof(void*) : align, n == 0 ? 1 : n) == 0 ? p : nullptr;
}

void* AllocateAlignedOrThrow(size_t n, std::align_val_t a) {
  void* p = AllocateAligned(n, a);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
}  // namespace

namespace vemotest {

uint64_t ThreadAllocations() { return tAllocations; }

// There is one slot per thread: a second object replaces the size and restarts the count, and
// destroying either one ends the refusals.
FailAllocationsOf::FailAllocationsOf(size_t bytes) {
  tFailSize = bytes;
  tRefused = 0;
}

// Must run on the thread that constructed the object, or that thread's refusals stay on.
FailAllocationsOf::~FailAllocationsOf() { tFailSize = 0; }

uint64_t FailAllocationsOf::Refused() const { return tRefused; }

}  // namespace vemotest

void* operator new(size_t n) { return AllocateOrThrow(n); }
void* operator new[](size_t n) { return AllocateOrThrow(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new(size_t n, std::align_val_t a) { return AllocateAlignedOrThrow(n, a); }
void* operator new[](size_t n, std::align_val_t a) { return AllocateAlignedOrThrow(n, a); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return AllocateAligned(n, a); }
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return AllocateAligned(n, a); }
// Memory from posix_memalign is also released with free, so every form of delete can do the same.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
