#include "display/graph/sample_history.h"

#include <algorithm>
#include <new>

SampleHistory::SampleHistory(uint64_t w) : window(w) { Reset(); }

SampleHistory::~SampleHistory() { FreeBlocks(); }

void SampleHistory::FreeBlocks() {
  if (!head) return;
  SampleBlock* b = head->next;
  while (b != head) {
    SampleBlock* n = b->next;
    delete b;
    b = n;
  }
  delete head;
  head = writeBlock = readBlock = nullptr;
}

void SampleHistory::Reset() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  SampleBlock* blocks[4];
  if (head == nullptr) {
    for (auto& b : blocks) b = new SampleBlock;
  } else {
    // The sweep stores are reset on the consumer thread at every sweep end:
    // four blocks of the ring are kept and emptied rather than allocated
    // again, the others freed.
    blocks[0] = head;
    for (int i = 1; i < 4; ++i) blocks[i] = blocks[i - 1]->next;
    for (SampleBlock* b = blocks[3]->next; b != head;) {
      SampleBlock* n = b->next;
      delete b;
      b = n;
    }
    // Only a block's first entry is read beyond its count (the growth test
    // looks at the first timestamp of the blocks ahead), so emptying a block
    // takes its count and that entry, not a fill of its 32 KiB.
    for (SampleBlock* b : blocks) {
      b->entries[0] = SampleEntry{};
      b->count = 0;
    }
  }
  for (int i = 0; i < 4; ++i) blocks[i]->next = blocks[(i + 1) % 4];
  head = writeBlock = readBlock = blocks[0];
  readIndex = 0;
  blockCount = 4;
  lastTs = 0;
}

void SampleHistory::Add(int variable, uint64_t ts, int32_t value) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  lastTs = ts;
  if (writeBlock->count == SampleBlock::kEntries) {
    SampleBlock* n1 = writeBlock->next;
    SampleBlock* n2 = n1->next;
    SampleBlock* n3 = n2->next;
    if (blockCount > 4 && ts - n3->entries[0].timestamp > window) {
      // The data three blocks ahead is out of the window: give one block back.
      writeBlock->next = n2;
      if (readBlock == n1) {
        readBlock = n2;
        readIndex = 0;
      }
      if (head == n1) head = n2;
      delete n1;
      --blockCount;
    } else if (ts - n2->entries[0].timestamp < window) {
      // The next block still holds data inside the window: grow, within the
      // budget and what the system gives; else the oldest block goes.
      auto* fresh = blockCount < maxBlocks ? new (std::nothrow) SampleBlock : nullptr;
      if (fresh != nullptr) {
        fresh->next = n1;
        writeBlock->next = fresh;
        ++blockCount;
      } else {
        shortfalls.fetch_or(blockCount < maxBlocks ? kOutOfMemory : kAtBudget, std::memory_order_relaxed);
      }
    }
    writeBlock = writeBlock->next;
    writeBlock->count = 0;
    if (writeBlock == head) head = head->next;
  }
  SampleEntry& e = writeBlock->entries[writeBlock->count];
  e.value = value;
  e.variable = variable;
  e.timestamp = ts;
  ++writeBlock->count;
}

void SampleHistory::SetMaxBlocks(int n) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  maxBlocks = std::max(n, 4);
}

int SampleHistory::TakeShortfalls() {
  if (shortfalls.load(std::memory_order_relaxed) == kNone) return kNone;
  return shortfalls.exchange(kNone, std::memory_order_relaxed);
}

void SampleHistory::SetWindow(uint64_t w) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  window = w;
}

uint64_t SampleHistory::Window() const {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return window;
}

uint64_t SampleHistory::LastTs() const {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return lastTs;
}

uint64_t SampleHistory::FirstTs() const {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return head->entries[0].timestamp;
}

uint64_t SampleHistory::Span() const {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return lastTs - head->entries[0].timestamp;
}

int SampleHistory::BlockCount() const {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return blockCount;
}

size_t SampleHistory::Size() const {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  size_t n = 0;
  const SampleBlock* b = head;
  do {
    n += static_cast<size_t>(b->count);
    if (b->count < SampleBlock::kEntries) break;
    b = b->next;
  } while (b != head);
  return n;
}

void SampleHistory::Rewind() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  readBlock = head;
  readIndex = 0;
}

bool SampleHistory::NextLocked(SampleEntry* out) {
  if (readIndex == SampleBlock::kEntries) {
    readBlock = readBlock->next;
    readIndex = 0;
    if (readBlock == head) {
      // Every block was read: the cursor stays past the end (index -1 on the
      // head block) until the next Rewind.
      readIndex = -1;
      return false;
    }
  }
  if (readIndex < 0 || readIndex >= readBlock->count) return false;
  *out = readBlock->entries[readIndex++];
  return true;
}

bool SampleHistory::Next(SampleEntry* out) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return NextLocked(out);
}

const SampleEntry* SampleHistory::NextRun(int* n) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  *n = 0;
  if (readIndex == SampleBlock::kEntries) {
    SampleEntry dummy;
    // Steps to the next block (or ends the walk) exactly as Next does.
    if (!NextLocked(&dummy)) return nullptr;
    --readIndex;
  }
  if (readIndex < 0 || readIndex >= readBlock->count) return nullptr;
  const SampleEntry* run = readBlock->entries + readIndex;
  *n = readBlock->count - readIndex;
  readIndex = readBlock->count;
  return run;
}

int SampleHistory::ReadChunk(SampleEntry* out, int max) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  int n = 0;
  while (n < max) {
    // Copy the run of the current block in one go, then step as Next does.
    if (readIndex >= 0 && readIndex < readBlock->count) {
      const int run = std::min(readBlock->count - readIndex, max - n);
      std::copy(readBlock->entries + readIndex, readBlock->entries + readIndex + run, out + n);
      readIndex += run;
      n += run;
      continue;
    }
    if (!NextLocked(&out[n])) break;
    ++n;
  }
  return n;
}

ColumnRing::ColumnRing(int n, int vars)
    : size(std::max(n, 1)), varCount(std::max(vars, 0)),
      cells(static_cast<size_t>(size) * static_cast<size_t>(varCount), ColumnCell{0, 0, 0}) {}
