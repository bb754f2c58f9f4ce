#pragma once
// Sample stores of the time graph.
//
// SampleHistory: a time-windowed list of samples in a ring of linked blocks of
// 2048 entries. It grows while the data three blocks ahead of the writer is
// still inside the window, gives back one block at a time once it is older
// than the window, and otherwise overwrites its oldest block; at least 4
// blocks stay allocated.
//
// The growth is bounded by a block budget, and a block the system will not
// give (on the consumer thread, where an exception would end the program)
// is not an error: either way the store overwrites its oldest block instead
// and records the shortfall for its owner to report.
//
// ColumnRing: the rolling graph's ring of pixel columns, one row per screen
// column with one cell per variable.
//
// Thread-safety: every SampleHistory operation takes the store's own recursive
// mutex, so one thread may write while another walks. A walker that needs
// several steps to be consistent (rewind + reads) holds Mutex() around them or
// uses ReadChunk, which copies entries out under the lock. ColumnRing has no
// lock: its owner (the time graph) guards it with its own mutex.
#include <atomic>
#include <climits>
#include <cstdint>
#include <mutex>
#include <vector>

// 16 bytes: the two 32-bit fields side by side, so that a redraw streams
// two thirds of the memory the declaration order value, timestamp, variable
// would take.
struct SampleEntry {
  int32_t value;
  int32_t variable;
  uint64_t timestamp;
};

struct SampleBlock {
  static constexpr int kEntries = 2048;
  SampleBlock* next = nullptr;
  SampleEntry entries[kEntries] = {};
  int32_t count = 0;
};

class SampleHistory {
 public:
  // What keeps a store from holding its whole window: the block budget, or
  // a block the system would not give. The store then overwrites its oldest
  // block: the oldest samples are dropped.
  enum Shortfall : int { kNone = 0, kAtBudget = 1, kOutOfMemory = 2 };

  explicit SampleHistory(uint64_t window);
  ~SampleHistory();
  SampleHistory(const SampleHistory&) = delete;
  SampleHistory& operator=(const SampleHistory&) = delete;

  void Add(int variable, uint64_t ts, int32_t value);
  // Frees every block and starts again with 4 empty blocks; the window stays.
  void Reset();

  // At most this many blocks (at least 4); growing stops there. Unbounded
  // unless set.
  void SetMaxBlocks(int n);
  // The shortfalls met since the last call (kAtBudget | kOutOfMemory).
  int TakeShortfalls();
  bool HasShortfalls() const { return shortfalls.load(std::memory_order_relaxed) != kNone; }

  void SetWindow(uint64_t w);
  uint64_t Window() const;
  uint64_t LastTs() const;
  // lastTs minus the first timestamp of the oldest block (0 after Reset).
  uint64_t Span() const;
  // Timestamp of the oldest entry (the first of the head block).
  uint64_t FirstTs() const;
  int BlockCount() const;
  // Number of entries a walk from the head would return.
  size_t Size() const;

  // The read cursor. Rewind puts it on the oldest entry; Next returns false at
  // the end of the data.
  void Rewind();
  bool Next(SampleEntry* out);
  // Copies up to `max` entries from the cursor into `out`, under one lock;
  // returns how many (0 at the end).
  int ReadChunk(SampleEntry* out, int max);
  // The entries from the cursor to the end of its block, in place, and the
  // cursor moved past them; null with *n = 0 at the end. The pointer is valid
  // only while the caller holds Mutex() (take it before the call).
  const SampleEntry* NextRun(int* n);

  std::recursive_mutex& Mutex() { return mutex; }

 private:
  void FreeBlocks();
  bool NextLocked(SampleEntry* out);

  SampleBlock* head = nullptr;
  SampleBlock* writeBlock = nullptr;
  SampleBlock* readBlock = nullptr;
  uint64_t window;
  int32_t readIndex = 0;
  int32_t blockCount = 0;
  uint64_t lastTs = 0;
  int32_t maxBlocks = INT32_MAX;
  // Read by the owner after every batch of samples: one relaxed load while
  // nothing happened.
  std::atomic<int> shortfalls{kNone};
  mutable std::recursive_mutex mutex;
};

struct ColumnCell {
  int32_t value;
  uint32_t colour;
  int32_t state;  // 0 empty, 2 carried forward, 3 a sample fell here
};

class ColumnRing {
 public:
  ColumnRing(int size, int varCount);
  int Size() const { return size; }
  int VarCount() const { return varCount; }
  ColumnCell* Row(uint64_t column) { return &cells[static_cast<size_t>(column % static_cast<uint64_t>(size)) * varCount]; }
  const ColumnCell* Row(uint64_t column) const {
    return &cells[static_cast<size_t>(column % static_cast<uint64_t>(size)) * varCount];
  }

 private:
  int size;
  int varCount;
  std::vector<ColumnCell> cells;
};
