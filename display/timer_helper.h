#pragma once
// TimerHelper: a periodic tick for its owner, in one of two modes chosen at
// construction:
//  - toolkit mode: a wxTimer (toolkit id 5999) whose ticks arrive on the GUI
//    thread through the event loop;
//  - multimedia mode: the platform timer service (platform/mm_timer.h); ticks
//    arrive on the service's own thread, and the helper keeps the time of its
//    last Start in microseconds of the performance counter.
//
// Thread-safety: the owner calls Start, Stop and SetPeriod from one thread at
// a time (the GUI thread). In multimedia mode OnTimer runs on the timer
// thread; Stop and SetPeriod wait for a tick in progress, so a handler must
// never wait for a lock its owner holds while it stops the helper or changes
// its period (try the lock and skip the tick instead), and must never call
// Stop or SetPeriod itself. `running` and `startTimeUs` may be read from the
// tick (they are atomic).
#include <wx/event.h>

#include <atomic>
#include <cstdint>

class wxTimer;
class wxTimerEvent;

class TimerHandler {
 public:
  virtual ~TimerHandler() = default;
  virtual void OnTimer(int id) = 0;
};

class TimerHelper : public wxEvtHandler {
 public:
  static constexpr int kWxTimerId = 5999;

  TimerHelper(TimerHandler* handler, int id, bool useWxTimer);
  ~TimerHelper() override;

  // Returns false when the tick source could not be (re)created; the helper
  // then is not running.
  bool SetPeriod(unsigned ms);
  bool Start();
  void Stop();

  // Microseconds (multimedia mode) since the last Start, 0 while stopped.
  uint64_t ElapsedUs() const;

  std::atomic<bool> running{false};
  uint32_t periodMs = 1000;
  TimerHandler* handler;
  double ticksPerUs = 1.0;
  std::atomic<uint64_t> startTimeUs{0};
  int32_t id;
  bool useWxTimer;
  wxTimer* timer = nullptr;
  uint32_t mmTimerId = 0;
  int32_t mmResolution = -1;

 private:
  bool StartMmTimer(unsigned ms);
  void KillMmTimer();
  void OnWxTimer(wxTimerEvent& event);
  static void MmTimerProc(uint32_t timerId, void* user, uint64_t deadlineNs);
  uint64_t CounterUs() const;

  wxDECLARE_EVENT_TABLE();
};
