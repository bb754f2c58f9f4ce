#include "platform/mm_timer.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/wakeup.h"

namespace vemo::platform {

namespace {

constexpr uint32_t kPeriodMin = 1;
constexpr uint32_t kPeriodMax = 1000000;

std::atomic<int> g_periodsHeld{0};
std::atomic<int> g_failNext{0};
std::atomic<uint64_t> g_skipped{0};
std::atomic<int> g_threads{0};

// One timer thread. It runs one event at a time and, when that event is
// killed, waits for the next one instead of ending, so starting an event
// costs no thread creation (and no late first ticks while a thread starts).
struct Worker {
  int tfd = -1;
  Wakeup wakeup;  // ends the running event's loop
  std::thread thread;
  std::thread::id threadId;

  std::mutex m;
  std::condition_variable cv;
  // The event assigned to this worker, guarded by `m`.
  bool assigned = false;
  uint32_t id = 0;
  uint64_t periodNs = 0;
  uint64_t first = 0;
  TimerProc proc = nullptr;
  void* user = nullptr;
  std::atomic<bool> stop{false};

  bool ArmAt(uint64_t deadlineNs) {
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(deadlineNs / 1000000000ull);
    spec.it_value.tv_nsec = static_cast<long>(deadlineNs % 1000000000ull);
    return timerfd_settime(tfd, TFD_TIMER_ABSTIME, &spec, nullptr) == 0;
  }

  void Main() {
    // A tight timer slack and, where the process may, a real-time priority
    // keep the wake-up close to the deadline; both are best effort.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    sched_param sp{};
    sp.sched_priority = 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
    for (;;) {
      uint32_t evId;
      uint64_t period, deadline;
      TimerProc p;
      void* u;
      {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [this] { return assigned; });
        evId = id;
        period = periodNs;
        deadline = first;
        p = proc;
        u = user;
      }
      RunEvent(evId, period, deadline, p, u);
      {
        std::lock_guard<std::mutex> lock(m);
        assigned = false;
      }
      cv.notify_all();
    }
  }

  // Delivers the ticks of one event until it is stopped.
  void RunEvent(uint32_t evId, uint64_t period, uint64_t deadline, TimerProc p, void* u) {
    const uint64_t window = std::max<uint64_t>(kTimerCatchUpNs, period);
    while (!stop.load(std::memory_order_acquire)) {
      const uint64_t now = PerfCounter();
      if (deadline > now) {
        if (!ArmAt(deadline)) return;
        pollfd fds[2] = {{wakeup.fd(), POLLIN, 0}, {tfd, POLLIN, 0}};
        const int n = poll(fds, 2, -1);
        if (n < 0 && errno != EINTR) return;
        if (n > 0 && (fds[0].revents & POLLIN)) return;
        if (n > 0 && (fds[1].revents & POLLIN)) {
          uint64_t expirations;
          if (read(tfd, &expirations, sizeof expirations) < 0 && errno != EAGAIN) return;
        }
        continue;  // the clock decides whether the deadline has come
      }
      // Due. Deadlines more than the catch-up window behind are given up
      // (the newest due one always runs, since the window is at least one
      // period); the others are delivered one after the other.
      if (now - deadline > window) {
        const uint64_t skip = (now - deadline - window) / period + 1;
        deadline += skip * period;
        g_skipped.fetch_add(skip, std::memory_order_relaxed);
      }
      p(evId, u, deadline);
      deadline += period;
    }
  }
};

std::mutex g_eventsMutex;  // guards the three containers below
std::map<uint32_t, Worker*>& Events() {
  static auto* events = new std::map<uint32_t, Worker*>;
  return *events;
}
// Workers without an event. Workers live as long as the process.
std::vector<Worker*>& Idle() {
  static auto* idle = new std::vector<Worker*>;
  return *idle;
}
uint32_t g_nextId = 1;

// A worker for a new event: an idle one, or a new thread. Caller holds
// g_eventsMutex. Null when no thread or timer can be had.
Worker* TakeWorker() {
  if (!Idle().empty()) {
    Worker* w = Idle().back();
    Idle().pop_back();
    return w;
  }
  auto w = std::make_unique<Worker>();
  w->tfd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (w->tfd < 0 || w->wakeup.fd() < 0) {
    if (w->tfd >= 0) close(w->tfd);
    return nullptr;
  }
  Worker* raw = w.get();
  try {
    raw->thread = std::thread([raw] { raw->Main(); });
  } catch (...) {
    close(raw->tfd);
    return nullptr;
  }
  raw->threadId = raw->thread.get_id();
  raw->thread.detach();  // parked between events; never ends
  g_threads.fetch_add(1);
  return w.release();
}

}  // namespace

int TimerGetDevCaps(TimerCaps* caps) {
  if (!caps) return kTimerErrNoCanDo;
  caps->periodMin = kPeriodMin;
  caps->periodMax = kPeriodMax;
  return kTimerNoError;
}

int TimerBeginPeriod(uint32_t ms) {
  if (ms < kPeriodMin || ms > kPeriodMax) return kTimerErrNoCanDo;
  g_periodsHeld.fetch_add(1);
  return kTimerNoError;
}

int TimerEndPeriod(uint32_t ms) {
  if (ms < kPeriodMin || ms > kPeriodMax) return kTimerErrNoCanDo;
  int held = g_periodsHeld.load();
  while (held > 0 && !g_periodsHeld.compare_exchange_weak(held, held - 1)) {
  }
  return held > 0 ? kTimerNoError : kTimerErrNoCanDo;
}

int TimerPeriodsHeld() { return g_periodsHeld.load(); }

uint64_t TimerSkippedTicks() { return g_skipped.load(); }

int TimerThreadCount() { return g_threads.load(); }

void TimerFailNextEvents(int n) { g_failNext.store(n); }

uint32_t TimerSetEvent(uint32_t delayMs, TimerProc proc, void* user) {
  return TimerSetEventNs(static_cast<uint64_t>(delayMs) * 1000000ull, proc, user);
}

uint32_t TimerSetEventNs(uint64_t periodNs, TimerProc proc, void* user) {
  if (periodNs == 0 || !proc) return 0;
  int fail = g_failNext.load();
  while (fail > 0) {
    if (g_failNext.compare_exchange_weak(fail, fail - 1)) return 0;
  }
  std::lock_guard<std::mutex> lock(g_eventsMutex);
  Worker* w = TakeWorker();
  if (w == nullptr) return 0;
  uint32_t id = g_nextId++;
  if (id == 0) id = g_nextId++;
  {
    std::lock_guard<std::mutex> wl(w->m);
    w->id = id;
    w->periodNs = periodNs;
    w->first = PerfCounter() + periodNs;
    w->proc = proc;
    w->user = user;
    w->stop.store(false);
    w->wakeup.Reset();
    w->assigned = true;
  }
  w->cv.notify_all();
  Events()[id] = w;
  return id;
}

int TimerKillEvent(uint32_t id) {
  Worker* w;
  {
    std::lock_guard<std::mutex> lock(g_eventsMutex);
    auto it = Events().find(id);
    if (it == Events().end()) return kTimerErrNoCanDo;
    if (it->second->threadId == std::this_thread::get_id()) {
      // Waiting for ourselves would never end: stop after this tick instead.
      it->second->stop.store(true, std::memory_order_release);
      return kTimerErrNoCanDo;
    }
    w = it->second;
    Events().erase(it);
  }
  w->stop.store(true, std::memory_order_release);
  w->wakeup.Signal();
  {
    std::unique_lock<std::mutex> wl(w->m);
    w->cv.wait(wl, [w] { return !w->assigned; });
  }
  std::lock_guard<std::mutex> lock(g_eventsMutex);
  Idle().push_back(w);
  return kTimerNoError;
}

}  // namespace vemo::platform
