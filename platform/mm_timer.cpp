#include "platform/mm_timer.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/wakeup.h"

namespace vemo::platform {

namespace {

constexpr uint32_t kPeriodMin = 1;
constexpr uint32_t kPeriodMax = 1000000;

std::atomic<int> g_periodsHeld{0};
std::atomic<int> g_failNext{0};

struct Event {
  uint32_t id = 0;
  uint64_t periodNs = 0;
  TimerProc proc = nullptr;
  void* user = nullptr;
  int tfd = -1;
  Wakeup wakeup;
  std::atomic<bool> stop{false};
  std::thread thread;
  std::thread::id threadId;

  ~Event() {
    if (tfd >= 0) close(tfd);
  }

  bool ArmAt(uint64_t deadlineNs) {
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(deadlineNs / 1000000000ull);
    spec.it_value.tv_nsec = static_cast<long>(deadlineNs % 1000000000ull);
    return timerfd_settime(tfd, TFD_TIMER_ABSTIME, &spec, nullptr) == 0;
  }

  void Run(uint64_t first) {
    // A tight timer slack and, where the process may, a real-time priority keep
    // the wake-up close to the deadline; both are best effort.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    sched_param sp{};
    sp.sched_priority = 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);

    uint64_t deadline = first;
    while (!stop.load(std::memory_order_acquire)) {
      if (!ArmAt(deadline)) break;
      pollfd p[2] = {{wakeup.fd(), POLLIN, 0}, {tfd, POLLIN, 0}};
      const int n = poll(p, 2, -1);
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (p[0].revents & POLLIN) break;
      if (!(p[1].revents & POLLIN)) continue;
      uint64_t expirations;
      if (read(tfd, &expirations, sizeof expirations) < 0 && errno != EAGAIN) break;
      if (stop.load(std::memory_order_acquire)) break;
      proc(id, user, deadline);
      // Next deadline on the original grid; deadlines already past are skipped.
      deadline += periodNs;
      const uint64_t now = PerfCounter();
      if (deadline <= now) deadline += ((now - deadline) / periodNs + 1) * periodNs;
    }
  }
};

std::mutex g_eventsMutex;
std::map<uint32_t, std::unique_ptr<Event>>& Events() {
  static auto* events = new std::map<uint32_t, std::unique_ptr<Event>>;
  return *events;
}
uint32_t g_nextId = 1;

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
  auto ev = std::make_unique<Event>();
  ev->periodNs = periodNs;
  ev->proc = proc;
  ev->user = user;
  ev->tfd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (ev->tfd < 0 || ev->wakeup.fd() < 0) return 0;

  std::lock_guard<std::mutex> lock(g_eventsMutex);
  uint32_t id = g_nextId++;
  if (id == 0) id = g_nextId++;
  ev->id = id;
  Event* raw = ev.get();
  const uint64_t first = PerfCounter() + periodNs;
  try {
    raw->thread = std::thread([raw, first] { raw->Run(first); });
  } catch (...) {
    return 0;
  }
  raw->threadId = raw->thread.get_id();
  Events()[id] = std::move(ev);
  return id;
}

int TimerKillEvent(uint32_t id) {
  std::unique_ptr<Event> ev;
  {
    std::lock_guard<std::mutex> lock(g_eventsMutex);
    auto it = Events().find(id);
    if (it == Events().end()) return kTimerErrNoCanDo;
    if (it->second->threadId == std::this_thread::get_id()) {
      // Joining ourselves would never return: stop after this tick instead.
      it->second->stop.store(true, std::memory_order_release);
      return kTimerErrNoCanDo;
    }
    ev = std::move(it->second);
    Events().erase(it);
  }
  ev->stop.store(true, std::memory_order_release);
  ev->wakeup.Signal();
  if (ev->thread.joinable()) ev->thread.join();
  return kTimerNoError;
}

}  // namespace vemo::platform
