#pragma once
// GraphEngine: the graph page's per-packet work, free of wx windows so that it
// runs (and is tested) without a display: extraction of the graph variables
// from each packet, the level trigger with its pre-trigger history, the sweep
// and rolling bookkeeping, the frame-rate limit at sweep ends, and the
// bookkeeping of the redraw requests to the GUI thread (at most one pending
// graphRedrawEvent and one xyRefreshEvent). The page (graph_wrapper.h) is the
// consumer thread and the window around it.
//
// Lock order, outermost first (the Overview's, as this engine takes it):
//   consumer pause gate -> dataMutex -> the time graph's mutex, the XY
//   graph's mutex or the pre-trigger history's mutex (one at a time)
//   -> the client ring's mutex (IfaceClient::Clear).
// - OnPacket (consumer thread, with the gate held) takes dataMutex for the
//   extraction and ProcessSample; inside it the time graph's mutex around the
//   store calls and the XY sink's own mutex inside AddSample/RequestRefresh.
//   At a sweep end it releases dataMutex before the frame-rate pause, so the
//   GUI thread never waits for that pause; the pause ends early at Stop.
// - The GUI thread takes dataMutex in the variable operations, SetTrigger,
//   SetXy, PrepareRun, BeginRun and EndRun, never while it holds the time
//   graph's or the XY graph's mutex.
// - No multiplexer lock is taken by a sweep end: the client stays subscribed
//   for the whole run; its ring is cleared before and after the pause.
//
// Values the GUI reads while the consumer writes (the numeric table's value
// and raw value, the frame rate) are atomics; the time base is read under the
// time graph's mutex.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "display/graph/sample_history.h"
#include "display/graph/trigger.h"
#include "vars/variable.h"

class IfaceClient;
class TimeGraph;

// One kind of redraw request from the consumer thread to the GUI thread:
// claimed when the event is posted, released when the GUI thread takes it up,
// so that at most one such event is pending however fast sweeps end.
class RedrawGate {
 public:
  // True when no request was pending: the caller posts the event now.
  bool Claim() { return !pending_.exchange(true, std::memory_order_acq_rel); }
  // The GUI thread took the pending request up (before drawing, so that a
  // sweep ending during the drawing posts again).
  void Handled() { pending_.store(false, std::memory_order_release); }
  bool Pending() const { return pending_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> pending_{false};
};

// The XY pane as the engine feeds it; absent (null) while it is hidden.
class XySink {
 public:
  virtual ~XySink() = default;
  // One sample: `values` and `valid` hold `count` entries (graph variables).
  virtual void AddSample(const int32_t* values, const int32_t* valid, size_t count) = 0;
  // Sweep end: show the points of the sweep just ended (from the consumer
  // thread: flip the point sets and post xyRefreshEvent).
  virtual void RequestRefresh() = 0;
};

// Millisecond ticks and the frame-rate pause. Tests inject their own.
class FrameClock {
 public:
  virtual ~FrameClock() = default;
  virtual uint64_t TickMs() = 0;
  // Waits `ms` milliseconds, or less once Interrupt was called.
  virtual void Pause(uint32_t ms) = 0;
  // Ends a pause in progress and every later one until Rearm.
  virtual void Interrupt() = 0;
  virtual void Rearm() = 0;
};

// The monotonic clock of the platform, with an interruptible pause.
class SteadyFrameClock : public FrameClock {
 public:
  uint64_t TickMs() override;
  void Pause(uint32_t ms) override;
  void Interrupt() override;
  void Rearm() override;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool interrupted_ = false;
};

class GraphEngine {
 public:
  static constexpr int kMaxFps = 25;

  // `graph`: the time graph's core, which takes the samples (not owned;
  // outlives the engine's runs). `clock`: null for the platform's clock.
  explicit GraphEngine(TimeGraph* graph, FrameClock* clock = nullptr);
  ~GraphEngine();
  GraphEngine(const GraphEngine&) = delete;
  GraphEngine& operator=(const GraphEngine&) = delete;

  // The client whose ring is cleared at sweep ends and subscribed by
  // BeginRun (may be null in tests: no ring, nothing to subscribe).
  void SetClient(IfaceClient* client) { client_ = client; }

  // --- variables (GUI thread, while stopped). Every change of the count
  // replaces the per-variable arrays, all elements 0.
  void InsertVar(Variable* var, int index);
  void RemoveVar(int index);
  void SwapVars(int a, int b);
  void RemoveAllVars();
  // Recomputes the surface colour of the variable at `index` from its colour.
  void UpdateColour(int index);
  int Count() const { return static_cast<int>(vars_.GetCount()); }
  const VarsArr& Vars() const { return vars_; }
  // Surface pixel colours, in variable order.
  const std::vector<uint32_t>& Colours() const { return colours_; }

  // --- settings (GUI thread, also while running)
  // Copies `t`, with its pre-trigger time clamped into 0..Trigger::kMaxPosition.
  // A variable index that names no graph variable switches the trigger off
  // (variable 0), writes "trigger disabled to undefined var" to standard
  // error and returns false. While running the
  // pre-trigger history takes the new window at once and the next test only
  // primes.
  bool SetTrigger(const Trigger& t);
  Trigger GetTrigger() const;
  // Sweeps per second at most, and rolling redraws per second: 1..25.
  void SetFps(int fps);
  int Fps() const { return fps_.load(std::memory_order_relaxed); }
  // The mode for the next start; a run keeps the mode it started with.
  void SetRolling(bool rolling) { rolling_ = rolling; }
  bool Rolling() const { return rolling_; }
  bool RunRolling() const { return runRolling_; }
  // The XY pane to feed, or null (hidden).
  void SetXy(XySink* xy);
  bool XyShown() const { return xy_ != nullptr; }
  // Where "out of memory, samples dropped" goes (once per run); called on
  // the consumer thread. Default: standard error.
  void SetMemoryReporter(std::function<void(const std::string&)> reporter) { memoryReporter_ = std::move(reporter); }

  // --- a run (GUI thread, under the main window's start/stop mutex)
  // Start, before the views are prepared: the pre-trigger history is made
  // anew with the trigger's window, raw values 0, the trigger primes, the
  // mode is latched. A trigger whose variable is no longer a graph variable
  // (removed since it was set) is switched off with the standard-error line.
  void PrepareRun();
  // Start, after the views: the frame-rate clock, the ring cleared, the
  // client subscribed (-1 when the multiplexer refuses), then running.
  int BeginRun();
  // Stop: ends a frame-rate pause in progress and, under dataMutex, clears
  // the running flag: no sample is stored after this returns.
  void EndRun();
  bool Running() const;

  // --- the consumer thread
  void OnPacket(const uint8_t* data, int len, uint64_t timestamp, int tag);

  // --- what the numeric table shows (any thread): the latest full 64-bit
  // value and raw value of variable `i` (0 beyond the list).
  int64_t ShownValue(int i) const;
  int64_t ShownRaw(int i) const;

  // Redraw requests. The engine claims xyRefresh itself at sweep ends; the
  // time graph's host claims graphRedraw when the time graph asks it to post
  // (TimeGraphHost::PostRedraw). The GUI thread calls Handled on taking an
  // event up; SetXy starts its gate afresh.
  RedrawGate graphRedraw;
  RedrawGate xyRefresh;

  // State, for tests (read while the consumer is idle).
  bool Fired() const { return fired_ != 0; }
  bool WaitingForTrigger() const { return !runRolling_ && trigger_.en && !fired_; }
  uint64_t SweepStart() const { return sweepStart_; }
  uint64_t SweepCount() const { return sweepCount_.load(std::memory_order_relaxed); }
  uint64_t DroppedSamples() const { return droppedSamples_.load(std::memory_order_relaxed); }
  const SampleHistory* PreTrigger() const { return preTrigger_.get(); }
  const std::vector<int32_t>& Values() const { return values_; }
  const std::vector<int32_t>& Valid() const { return valid_; }

 private:
  void ResizeArrays();
  void SetColour(int index);
  void Extract(const uint8_t* data, int len, int tag);
  // Returns true at a sweep end; *pauseMs is then the frame-rate pause.
  bool ProcessSample(uint64_t ts, uint32_t* pauseMs);
  bool TestTrigger();
  void ReplayPreTrigger(uint64_t ts);
  void AddSweepSamples(const int32_t* values, uint64_t tRel, const int32_t* flags, uint32_t* timeBase);
  bool EndSweep(uint64_t ts, uint32_t* pauseMs);
  void FreshPreTrigger(uint64_t window);
  void ReportMemory();

  TimeGraph* const graph_;
  std::unique_ptr<FrameClock> ownClock_;
  FrameClock* clock_;
  IfaceClient* client_ = nullptr;
  XySink* xy_ = nullptr;

  mutable std::mutex dataMutex_;  // plain: per-variable arrays, trigger, sweep state

  VarsArr vars_;
  std::vector<int32_t> values_;   // curve values: the 64-bit value saturated to 32 bits
  std::vector<uint32_t> colours_;
  std::vector<int32_t> valid_;
  std::vector<int32_t> replayFlags_, replayValues_;
  std::unique_ptr<std::atomic<int64_t>[]> shownValue_, shownRaw_;
  size_t shownSize_ = 0;

  std::unique_ptr<SampleHistory> preTrigger_;
  Trigger trigger_;
  int32_t fired_ = 0;
  bool primeTrigger_ = true;
  int64_t prevTriggerValue_ = 0;
  int32_t newSweep_ = 1;
  int32_t firstRolling_ = 1;
  uint64_t sweepStart_ = 0;
  uint64_t sweepElapsed_ = 0;
  uint64_t lastRollingRel_ = 0;
  uint64_t lastTs_ = 0;
  uint64_t lastSweepTick_ = 0;
  bool running_ = false;
  bool rolling_ = false;
  bool runRolling_ = false;
  std::atomic<int> fps_{kMaxFps};

  std::atomic<uint64_t> sweepCount_{0};
  std::atomic<uint64_t> droppedSamples_{0};
  bool memoryReported_ = false;
  std::function<void(const std::string&)> memoryReporter_;
};
