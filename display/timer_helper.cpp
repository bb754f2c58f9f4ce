/*
 * Turns one of two tick sources into calls of the handler's OnTimer with the helper's id. Start,
 * Stop and SetPeriod branch on the mode fixed at construction, and both tick callbacks end in the
 * same handler call. The atomic running flag gates them: Start does nothing while it is set, Stop
 * nothing while it is clear, and SetPeriod then only stores the value for the next Start.
 */
#include "display/timer_helper.h"
#include "iface/gui/error_box.h"

#include <wx/timer.h>

#include <algorithm>

#include "platform/clock.h"
#include "platform/mm_timer.h"

namespace pf = vemo::platform;

wxBEGIN_EVENT_TABLE(TimerHelper, wxEvtHandler)
  EVT_TIMER(TimerHelper::kWxTimerId, TimerHelper::OnWxTimer)
wxEND_EVENT_TABLE()

namespace {
void NoHpetMessage() {
  ShowErrorBox("Your system does not seems to have any HPET", nullptr);
}
}  // namespace

TimerHelper::TimerHelper(TimerHandler* h, int timerId, bool wxMode)
    : handler(h), id(timerId), useWxTimer(wxMode) {
  if (useWxTimer) {
    timer = new wxTimer(this, kWxTimerId);
    ticksPerUs = 1.0;
  } else {
    const uint64_t freq = pf::PerfFrequency();
    if (freq == 0) {
      NoHpetMessage();
      ticksPerUs = 1.0;  // the elapsed time is then in raw counter units
    } else {
      // Counter ticks per microsecond: a frequency of 10,000,000 gives 10, so a count of 50,000
      // reads as 5,000 us.
      ticksPerUs = static_cast<double>(freq) / 1000.0 / 1000.0;
    }
  }
}

TimerHelper::~TimerHelper() {
  if (running) Stop();
  delete timer;
}

uint64_t TimerHelper::CounterUs() const {
  return static_cast<uint64_t>(static_cast<double>(pf::PerfCounter()) / ticksPerUs);
}

uint64_t TimerHelper::ElapsedUs() const {
  if (!running.load()) return 0;
  return CounterUs() - startTimeUs.load();
}

bool TimerHelper::SetPeriod(unsigned ms) {
  bool ok = true;
  if (running) {
    if (useWxTimer) {
      timer->Stop();
      ok = timer->Start(static_cast<int>(ms), wxTIMER_CONTINUOUS);
    } else {
      KillMmTimer();
      ok = StartMmTimer(ms);
    }
    // The start time is left alone, so ElapsedUs keeps counting from the last Start across a
    // period change.
    if (!ok) running = false;
  }
  periodMs = ms;
  return ok;
}

bool TimerHelper::Start() {
  if (running) return true;
  // Both are set before the tick source exists, so that even the first tick reads a valid elapsed
  // time.
  startTimeUs = CounterUs();
  running = true;
  const bool ok = useWxTimer ? timer->Start(static_cast<int>(periodMs), wxTIMER_CONTINUOUS) : StartMmTimer(periodMs);
  if (!ok) running = false;
  return ok;
}

void TimerHelper::Stop() {
  if (!running) return;
  running = false;
  if (useWxTimer)
    timer->Stop();
  else
    KillMmTimer();
}

void TimerHelper::KillMmTimer() {
  if (mmTimerId != 0) pf::TimerKillEvent(mmTimerId);
  // Clearing both fields makes a second call harmless and keeps each resolution request matched by
  // one release.
  mmTimerId = 0;
  if (mmResolution > 0) pf::TimerEndPeriod(static_cast<uint32_t>(mmResolution));
  mmResolution = -1;
}

bool TimerHelper::StartMmTimer(unsigned ms) {
  pf::TimerCaps caps{1, 1000000};
  if (pf::TimerGetDevCaps(&caps) != pf::kTimerNoError) {
    NoHpetMessage();
    caps = {1, 1000000};
  }
  const uint32_t delay = std::min(std::max<uint32_t>(ms, caps.periodMin), caps.periodMax);
  // Ask for a resolution of a hundredth of the period, the smallest accepted
  // value at or above it, giving up past twice the period.
  uint32_t res = delay / 100;
  // For a delay of 1000 the search starts at 10 and gives up once 2001 is refused; -1 then records
  // that there is nothing to release.
  while (pf::TimerBeginPeriod(res) == pf::kTimerErrNoCanDo) {
    if (res > 2 * delay) {
      res = 0;
      break;
    }
    ++res;
  }
  mmResolution = res > 0 ? static_cast<int32_t>(res) : -1;
  mmTimerId = pf::TimerSetEvent(delay, &TimerHelper::MmTimerProc, this);
  if (mmTimerId == 0) {
    if (mmResolution > 0) pf::TimerEndPeriod(static_cast<uint32_t>(mmResolution));
    mmResolution = -1;
    return false;
  }
  return true;
}

void TimerHelper::OnWxTimer(wxTimerEvent&) {
  if (handler) handler->OnTimer(id);
}

void TimerHelper::MmTimerProc(uint32_t, void* user, uint64_t) {
  auto* self = static_cast<TimerHelper*>(user);
  if (self->handler) self->handler->OnTimer(self->id);
}
