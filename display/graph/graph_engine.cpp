#include "display/graph/graph_engine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>

#include "display/surface.h"
#include "display/graph/time_graph.h"
#include "iface/iface_mux.h"
#include "platform/clock.h"

// ---------------------------------------------------------------------------
// SteadyFrameClock

uint64_t SteadyFrameClock::TickMs() { return vemo::platform::TickCountMs(); }

void SteadyFrameClock::Pause(uint32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return interrupted_; });
}

void SteadyFrameClock::Interrupt() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    interrupted_ = true;
  }
  wake_.notify_all();
}

void SteadyFrameClock::Rearm() {
  std::lock_guard<std::mutex> lock(mutex_);
  interrupted_ = false;
}

// ---------------------------------------------------------------------------
// Variables

GraphEngine::GraphEngine(TimeGraph* graph, FrameClock* clock) : graph_(graph), clock_(clock) {
  if (clock_ == nullptr) {
    ownClock_ = std::make_unique<SteadyFrameClock>();
    clock_ = ownClock_.get();
  }
  preTrigger_ = std::make_unique<SampleHistory>(0);
}

GraphEngine::~GraphEngine() = default;

void GraphEngine::ResizeArrays() {
  const size_t n = static_cast<size_t>(vars_.GetCount());
  values_.assign(n, 0);
  colours_.assign(n, 0);
  valid_.assign(n, 0);
  replayFlags_.assign(n, 0);
  replayValues_.assign(n, 0);
  shownValue_ = std::make_unique<std::atomic<int64_t>[]>(n);
  shownRaw_ = std::make_unique<std::atomic<int64_t>[]>(n);
  for (size_t i = 0; i < n; ++i) {
    shownValue_[i].store(0);
    shownRaw_[i].store(0);
  }
  shownSize_ = n;
  for (int i = 0; i < static_cast<int>(n); ++i) SetColour(i);
}

void GraphEngine::InsertVar(Variable* var, int index) {
  std::lock_guard<std::mutex> lock(dataMutex_);
  vars_.Insert(var, index);
  ResizeArrays();
}

void GraphEngine::RemoveVar(int index) {
  std::lock_guard<std::mutex> lock(dataMutex_);
  if (index < 0 || index >= vars_.GetCount()) return;
  vars_.RemoveAt(index);
  ResizeArrays();
}

void GraphEngine::SwapVars(int a, int b) {
  std::lock_guard<std::mutex> lock(dataMutex_);
  const int n = vars_.GetCount();
  if (a < 0 || b < 0 || a >= n || b >= n) return;
  vars_.Swap(a, b);
  const size_t ua = static_cast<size_t>(a), ub = static_cast<size_t>(b);
  std::swap(values_[ua], values_[ub]);
  std::swap(valid_[ua], valid_[ub]);
  const int64_t va = shownValue_[ua].load(), ra = shownRaw_[ua].load();
  shownValue_[ua].store(shownValue_[ub].load());
  shownRaw_[ua].store(shownRaw_[ub].load());
  shownValue_[ub].store(va);
  shownRaw_[ub].store(ra);
  SetColour(a);
  SetColour(b);
}

void GraphEngine::RemoveAllVars() {
  std::lock_guard<std::mutex> lock(dataMutex_);
  vars_.Clear();
  ResizeArrays();
}

void GraphEngine::UpdateColour(int index) {
  std::lock_guard<std::mutex> lock(dataMutex_);
  SetColour(index);
}

void GraphEngine::SetColour(int index) {
  if (index < 0 || index >= vars_.GetCount()) return;
  colours_[static_cast<size_t>(index)] =
      vemo::display::SurfacePixel(static_cast<uint32_t>(vars_.Item(index)->colour) & 0xFFFFFFu);
}

int64_t GraphEngine::ShownValue(int i) const {
  return i >= 0 && static_cast<size_t>(i) < shownSize_ ? shownValue_[static_cast<size_t>(i)].load(std::memory_order_relaxed)
                                                       : 0;
}

int64_t GraphEngine::ShownRaw(int i) const {
  return i >= 0 && static_cast<size_t>(i) < shownSize_ ? shownRaw_[static_cast<size_t>(i)].load(std::memory_order_relaxed)
                                                       : 0;
}

// ---------------------------------------------------------------------------
// Settings

bool GraphEngine::SetTrigger(const Trigger& t) {
  std::lock_guard<std::mutex> lock(dataMutex_);
  trigger_ = t;
  trigger_.position = std::clamp(trigger_.position, int32_t{0}, Trigger::kMaxPosition);
  bool ok = true;
  if (trigger_.variable < 0 || trigger_.variable >= vars_.GetCount()) {
    trigger_.en = false;
    trigger_.variable = 0;
    std::fputs("trigger disabled to undefined var\n", stderr);
    ok = false;
  }
  // A run in progress takes the new window at once; the new level (or
  // variable) is compared from the next value on.
  preTrigger_->SetWindow(static_cast<uint64_t>(trigger_.position));
  primeTrigger_ = true;
  return ok;
}

Trigger GraphEngine::GetTrigger() const {
  std::lock_guard<std::mutex> lock(dataMutex_);
  return trigger_;
}

void GraphEngine::SetFps(int fps) { fps_.store(std::clamp(fps, 1, kMaxFps), std::memory_order_relaxed); }

void GraphEngine::SetXy(XySink* xy) {
  std::lock_guard<std::mutex> lock(dataMutex_);
  xy_ = xy;
  // A pending request died with the pane it was posted to.
  xyRefresh.Handled();
}

// ---------------------------------------------------------------------------
// A run

void GraphEngine::PrepareRun() {
  std::lock_guard<std::mutex> lock(dataMutex_);
  if (trigger_.en && (trigger_.variable < 0 || trigger_.variable >= vars_.GetCount())) {
    trigger_.en = false;
    trigger_.variable = 0;
    std::fputs("trigger disabled to undefined var\n", stderr);
  }
  memoryReported_ = false;
  FreshPreTrigger(static_cast<uint64_t>(std::max(trigger_.position, int32_t{0})));
  for (size_t i = 0; i < shownSize_; ++i) shownRaw_[i].store(0);
  sweepElapsed_ = 0;
  firstRolling_ = 1;
  primeTrigger_ = true;
  fired_ = 0;
  runRolling_ = rolling_;
}

void GraphEngine::FreshPreTrigger(uint64_t window) {
  // Replaced rather than reset, so that a failed allocation leaves the old
  // history (with the new window) in place.
  try {
    preTrigger_ = std::make_unique<SampleHistory>(window);
  } catch (const std::bad_alloc&) {
    preTrigger_->SetWindow(window);
    ReportMemory();
  }
}

int GraphEngine::BeginRun() {
  lastSweepTick_ = clock_->TickMs();
  clock_->Rearm();
  if (client_ != nullptr) {
    client_->Clear();
    if (client_->GetMux()->Subscribe(client_) != 0) return -1;
  }
  std::lock_guard<std::mutex> lock(dataMutex_);
  newSweep_ = 1;
  firstRolling_ = 1;
  running_ = true;
  return 0;
}

void GraphEngine::EndRun() {
  clock_->Interrupt();
  std::lock_guard<std::mutex> lock(dataMutex_);
  running_ = false;
}

bool GraphEngine::Running() const {
  std::lock_guard<std::mutex> lock(dataMutex_);
  return running_;
}

// ---------------------------------------------------------------------------
// Per packet

void GraphEngine::OnPacket(const uint8_t* data, int len, uint64_t timestamp, int tag) {
  uint32_t pauseMs = 0;
  {
    std::lock_guard<std::mutex> lock(dataMutex_);
    if (!running_) return;
    if (len != 0) Extract(data, len, tag);
    bool sweepEnded = false;
    try {
      sweepEnded = ProcessSample(timestamp, &pauseMs);
    } catch (const std::bad_alloc&) {
      // A store could not grow: this sample is lost, the run goes on.
      droppedSamples_.fetch_add(1, std::memory_order_relaxed);
      ReportMemory();
    }
    if (preTrigger_->HasShortfalls()) {
      // The pre-trigger history could not grow: its writer went on over its
      // oldest block, whose samples are gone.
      preTrigger_->TakeShortfalls();
      droppedSamples_.fetch_add(SampleBlock::kEntries, std::memory_order_relaxed);
      ReportMemory();
    }
    if (!sweepEnded) return;
  }
  // The frame-rate limit: packets that come during the pause are not shown;
  // each sweep begins with the first packet after it.
  if (pauseMs > 0) clock_->Pause(pauseMs);
  lastSweepTick_ = clock_->TickMs();
  if (client_ != nullptr) client_->Clear();
}

void GraphEngine::Extract(const uint8_t* data, int len, int tag) {
  const int n = vars_.GetCount();
  for (int i = 0; i < n; ++i) {
    Variable* v = vars_.Item(i);
    const size_t k = static_cast<size_t>(i);
    if (v->id == tag && v->Extract(data, len) == 0) {
      values_[k] = CurveValue(v->value);
      valid_[k] = 1;
      shownValue_[k].store(v->value, std::memory_order_relaxed);
      shownRaw_[k].store(v->raw, std::memory_order_relaxed);
    } else {
      valid_[k] = 0;
    }
  }
}

bool GraphEngine::TestTrigger() {
  const int v = trigger_.variable;
  if (v < 0 || v >= vars_.GetCount()) return false;
  const int64_t cur = values_[static_cast<size_t>(v)];
  if (primeTrigger_) {
    primeTrigger_ = false;
    prevTriggerValue_ = cur;
    return false;
  }
  if (trigger_.slope_falling && prevTriggerValue_ > trigger_.value && cur <= trigger_.value) {
    primeTrigger_ = true;
    return true;
  }
  if (trigger_.slope_rising && prevTriggerValue_ < trigger_.value && cur >= trigger_.value) {
    primeTrigger_ = true;
    return true;
  }
  prevTriggerValue_ = cur;
  return false;
}

void GraphEngine::AddSweepSamples(const int32_t* values, uint64_t tRel, const int32_t* flags, uint32_t* timeBase) {
  std::lock_guard<std::recursive_mutex> lock(graph_->mutex);
  if (timeBase != nullptr) *timeBase = graph_->timeBase;
  graph_->AddSamples(values, static_cast<int64_t>(tRel), flags);
}

void GraphEngine::ReplayPreTrigger(uint64_t ts) {
  const uint64_t position = static_cast<uint64_t>(trigger_.position);
  const size_t n = static_cast<size_t>(vars_.GetCount());
  SampleEntry chunk[256];
  bool first = true;
  preTrigger_->Rewind();
  for (;;) {
    const int got = preTrigger_->ReadChunk(chunk, 256);
    if (got == 0) break;
    // The time graph's mutex is taken once per chunk, so that a long history
    // never keeps the GUI thread from drawing for long.
    std::lock_guard<std::recursive_mutex> lock(graph_->mutex);
    for (int k = 0; k < got; ++k) {
      const SampleEntry& e = chunk[k];
      if (e.variable < 0 || static_cast<size_t>(e.variable) >= n) continue;
      if (ts - e.timestamp > position) continue;
      if (first) {
        sweepStart_ = e.timestamp;
        first = false;
      }
      const size_t v = static_cast<size_t>(e.variable);
      replayValues_[v] = e.value;
      std::fill(replayFlags_.begin(), replayFlags_.end(), 0);
      replayFlags_[v] = 1;
      newSweep_ = 0;
      if (xy_ != nullptr) xy_->AddSample(replayValues_.data(), replayFlags_.data(), n);
      graph_->AddSamples(replayValues_.data(), static_cast<int64_t>(e.timestamp - sweepStart_), replayFlags_.data());
    }
  }
}

bool GraphEngine::ProcessSample(uint64_t ts, uint32_t* pauseMs) {
  const size_t n = static_cast<size_t>(vars_.GetCount());
  // 1. Waiting for the trigger: samples only go to the pre-trigger history.
  if (!runRolling_ && trigger_.en) {
    if (!fired_) {
      fired_ = TestTrigger() ? 1 : 0;
      if (fired_ && preTrigger_->Span() < static_cast<uint64_t>(trigger_.position)) fired_ = 0;
    }
    if (!fired_) {
      for (size_t i = 0; i < n; ++i)
        if (valid_[i]) preTrigger_->Add(static_cast<int>(i), ts, values_[i]);
      return false;
    }
  }
  // 2. Rolling mode: redrawn by the page's timer only.
  if (runRolling_) {
    if (firstRolling_) {
      sweepStart_ = ts;
    } else if (ts < lastTs_) {
      // The interface's clock went back (a device restarted its counter):
      // the timeline goes on from where it was instead of jumping to the far
      // end of the unsigned range and freezing the plot there.
      sweepStart_ = ts - lastRollingRel_;
    }
    firstRolling_ = 0;
    lastTs_ = ts;
    lastRollingRel_ = ts - sweepStart_;
    if (xy_ != nullptr) xy_->AddSample(values_.data(), valid_.data(), n);
    std::lock_guard<std::recursive_mutex> lock(graph_->mutex);
    graph_->AddSamplesRolling(values_.data(), lastRollingRel_, static_cast<int>(graph_->timeBase), valid_.data());
    return false;
  }
  // 3. Sweep mode: a new sweep starts here, after the replayed history when
  // the trigger fired.
  if (newSweep_) {
    sweepStart_ = ts;
    if (fired_) ReplayPreTrigger(ts);
  }
  // 4. The sample itself (only stored: the sweep is drawn at its end).
  if (xy_ != nullptr) xy_->AddSample(values_.data(), valid_.data(), n);
  sweepElapsed_ = ts - sweepStart_;
  uint32_t timeBase = 0;
  AddSweepSamples(values_.data(), sweepElapsed_, valid_.data(), &timeBase);
  // 5. The sweep ends with the first sample at least a time base after its start.
  if (sweepElapsed_ >= timeBase) return EndSweep(ts, pauseMs);
  newSweep_ = 0;
  return false;
}

bool GraphEngine::EndSweep(uint64_t ts, uint32_t* pauseMs) {
  sweepStart_ = ts;
  sweepElapsed_ = 0;
  {
    // Flips the stores; the time graph's host posts graphRedrawEvent when
    // graphRedraw is free.
    std::lock_guard<std::recursive_mutex> lock(graph_->mutex);
    graph_->EndSweep();
  }
  if (xy_ != nullptr && xyRefresh.Claim()) xy_->RequestRefresh();
  if (client_ != nullptr) client_->Clear();
  newSweep_ = 1;
  fired_ = 0;
  // The history empties and keeps its window.
  FreshPreTrigger(preTrigger_->Window());
  sweepCount_.fetch_add(1, std::memory_order_relaxed);
  const uint64_t frameMs = static_cast<uint64_t>(1000 / Fps());
  const uint64_t since = clock_->TickMs() - lastSweepTick_;
  *pauseMs = since < frameMs ? static_cast<uint32_t>(frameMs - since) : 0;
  return true;
}

void GraphEngine::ReportMemory() {
  if (memoryReported_) return;
  memoryReported_ = true;
  const std::string text = "Not enough memory for the graph: samples are dropped.";
  if (memoryReporter_)
    memoryReporter_(text);
  else
    std::fprintf(stderr, "%s\n", text.c_str());
}
