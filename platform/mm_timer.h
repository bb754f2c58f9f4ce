#pragma once
// A periodic timer service for short, regular periods on a thread of its own,
// with the interface of a multimedia timer service (capabilities, resolution
// requests, periodic kill-synchronous events).
//
// Each event runs on a timer thread that sleeps to absolute CLOCK_MONOTONIC
// deadlines (timerfd with TFD_TIMER_ABSTIME), so the period never drifts
// however long a tick takes. Every deadline gets its tick: when the thread
// was held up (a loaded machine, a slow tick), the ticks that fell due
// meanwhile run at once, one after the other, as long as they are at most
// kTimerCatchUpNs (or one period, when that is longer) late; older ones are
// given up and counted (TimerSkippedTicks), so a long stall never turns into
// an unbounded burst. Timer threads are kept when their event is killed and
// serve the next event, so starting an event creates no thread after the
// first.
//
// Thread-safety: TimerSetEvent / TimerKillEvent may be called from any thread
// except a tick of the event being killed. TimerKillEvent is synchronous: once
// it returns, no tick of that event runs or will start. Called from the event's
// own tick it refuses (returns kTimerErrNoCanDo) instead of deadlocking; the
// event then stops after that tick and must still be killed from another
// thread to release it.
#include <cstdint>

namespace vemo::platform {

// Result codes of the resolution and kill calls.
constexpr int kTimerNoError = 0;
constexpr int kTimerErrNoCanDo = 97;

// The range of periods (ms) the service supports.
struct TimerCaps {
  uint32_t periodMin;
  uint32_t periodMax;
};

// Fills `caps` (1 .. 1,000,000 ms). Returns 0, or non-zero when `caps` is null.
int TimerGetDevCaps(TimerCaps* caps);

// Requests (and later releases) a system timer resolution in ms. Values
// outside the device range are refused with kTimerErrNoCanDo (0 among them);
// accepted requests are counted so that ends can be matched. While any
// resolution is held, new timer threads run with a 1 ns timer slack.
int TimerBeginPeriod(uint32_t ms);
int TimerEndPeriod(uint32_t ms);
// Number of resolution requests currently held (for tests).
int TimerPeriodsHeld();

// How late a tick may be and still be delivered: ticks that fell due earlier
// than this (or than one period, when that is longer) before the timer
// thread got to them are given up.
constexpr uint64_t kTimerCatchUpNs = 200000000ull;  // 200 ms

// Ticks given up since the process started, over all events.
uint64_t TimerSkippedTicks();
// Timer threads created since the process started (for tests).
int TimerThreadCount();

// The tick callback: the event id, the caller's value and the absolute
// deadline (CLOCK_MONOTONIC ns, the PerfCounter base) the tick was due at.
using TimerProc = void (*)(uint32_t id, void* user, uint64_t deadlineNs);

// Starts a periodic event: the first tick one period after the call, then
// every `delayMs` ms. Returns the event id, or 0 when the event cannot be
// created (delay 0, no thread or timer available).
uint32_t TimerSetEvent(uint32_t delayMs, TimerProc proc, void* user);
// Same with a period in nanoseconds (benchmarks, sub-millisecond tests).
uint32_t TimerSetEventNs(uint64_t periodNs, TimerProc proc, void* user);

// Stops the event and waits for a tick in progress. 0 on success,
// kTimerErrNoCanDo for an unknown id or when called from the event's own tick.
int TimerKillEvent(uint32_t id);

// Test hook: the next `n` TimerSetEvent calls fail as if no thread could be
// created.
void TimerFailNextEvents(int n);

}  // namespace vemo::platform
