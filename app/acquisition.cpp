/*
 * Drives a run's start and stop through the AcquisitionParts interface, with one running flag
 * deciding whether either has work to do. A separate limiter spaces out the counter refreshes.
 */
#include "app/acquisition.h"

#include <cstddef>
#include <vector>

namespace vemo::app {

namespace {

// A part whose failed start may have left some of itself running.
bool StopsAfterOwnFailure(AcqPart p) { return p == AcqPart::Graph || p == AcqPart::Logger; }

}  // namespace

bool Acquisition::Start(bool withLogger) {
  if (running_) return true;
  parts_->LockEditor(true);
  std::vector<AcqPart> order = {AcqPart::Led, AcqPart::Cmd, AcqPart::Sniffer, AcqPart::Graph};
  if (withLogger) order.push_back(AcqPart::Logger);
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (parts_->StartPart(order[i]) == 0) continue;
    if (StopsAfterOwnFailure(order[i])) parts_->StopPart(order[i]);
    // k begins at i, so the failed part is left out here: when the sniffer fails (i = 2), Cmd
    // stops and then Led.
    for (std::size_t k = i; k-- > 0;) parts_->StopPart(order[k]);
    parts_->LockEditor(false);
    return false;
  }
  running_ = true;
  return true;
}

void Acquisition::Stop() {
  if (!running_) return;
  running_ = false;
  for (AcqPart p : {AcqPart::Logger, AcqPart::Led, AcqPart::Cmd, AcqPart::Sniffer}) parts_->StopPart(p);
  parts_->LockEditor(false);
  parts_->StopPart(AcqPart::Graph);
}

bool CounterRefresh::Due(uint32_t nowMs) {
  // The unsigned difference survives the tick's wrap: last_ 0xFFFFFF00 and nowMs 0x00000100 give
  // 512, not yet due.
  if (refreshed_ && static_cast<uint32_t>(nowMs - last_) < kPeriodMs) return false;
  refreshed_ = true;
  last_ = nowMs;
  return true;
}

}  // namespace vemo::app
