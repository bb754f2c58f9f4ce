/*
 * Plays the controller on one background thread. Run waits for bytes from the pty or for the stop
 * event, cuts the input into lines and passes each to Handle, which logs the command before
 * answering it. Test threads share the reading and the log with it under m_, and steer faults and
 * delays through atomics. A delay sleeps on that same thread, so it also holds up the commands
 * behind it.
 */
#include "tests/iface/serial/dsp6001_sim.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace vemotest {

Dsp6001Sim::Dsp6001Sim(PtyPair* pty, std::string identity)
    : pty_(pty), identity_(std::move(identity)), stopFd_(eventfd(0, EFD_CLOEXEC)) {
  // Started in the body, when the members Run uses are already initialised.
  thread_ = std::thread([this] { Run(); });
}

Dsp6001Sim::~Dsp6001Sim() {
  uint64_t one = 1;
  // Makes stopFd_ readable, which wakes the endless poll; it is closed only after the join,
  // because Run still polls it until then.
  ssize_t r = write(stopFd_, &one, sizeof one);
  (void)r;
  thread_.join();
  close(stopFd_);
}

void Dsp6001Sim::SetReading(int speed, const std::string& torque, char direction) {
  std::lock_guard<std::mutex> lock(m_);
  speed_ = speed;
  torque_ = torque;
  direction_ = direction;
}

std::vector<std::string> Dsp6001Sim::Commands() {
  std::lock_guard<std::mutex> lock(m_);
  return commands_;
}

void Dsp6001Sim::Send(const std::string& text) { pty_->Send(text); }

void Dsp6001Sim::Handle(const std::string& line) {
  {
    std::lock_guard<std::mutex> lock(m_);
    commands_.push_back(line);
  }
  if (line == "*IDN?") {
    Send(identity_);
  } else if (line == "OD") {
    polls.fetch_add(1);
    char answer[32];
    {
      std::lock_guard<std::mutex> lock(m_);
      // Speed 1500, torque "1.234" and 'R' give "S 1500T1.234R" plus CR LF, 15 bytes.
      std::snprintf(answer, sizeof answer, "S%5dT%.5s%c\r\n", speed_, torque_.c_str(), direction_);
    }
    const std::string a = answer;
    // The reading is fixed before the sleep, while the mode is looked up after it.
    const int delay = answerDelayMs.load();
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    switch (mode.load()) {
      case Mode::kNormal: Send(a); break;
      case Mode::kSilent: break;
      case Mode::kGarbled: Send("S 1500T1.2X4R\r\n"); break;
      case Mode::kStrayByte: Send("#" + a); break;
      case Mode::kPartial: Send(a.substr(0, 8)); break;
      case Mode::kNoise: Send(std::string(200, '~')); break;
    }
  } else if (!line.empty() && line[0] == 'Q') {
    const int delay = ackDelayMs.load();
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    Send("\r\n");
  }
}

void Dsp6001Sim::Run() {
  std::string pending;
  for (;;) {
    pollfd p[2] = {{stopFd_, POLLIN, 0}, {pty_->MasterFd(), POLLIN, 0}};
    if (poll(p, 2, -1) < 0) continue;
    if (p[0].revents & POLLIN) return;
    if (!(p[1].revents & POLLIN)) {
      // A hang-up is reported at once on each poll, so without the pause this loop would spin
      // until the slave side is opened again.
      if (p[1].revents & (POLLHUP | POLLERR | POLLNVAL)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    char buf[256];
    const ssize_t n = read(pty_->MasterFd(), buf, sizeof buf);
    if (n <= 0) continue;
    pending.append(buf, static_cast<size_t>(n));
    size_t lf;
    // One read may bring several commands or part of one; an unfinished line stays in pending for
    // the next read.
    while ((lf = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, lf);
      pending.erase(0, lf + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      Handle(line);
    }
  }
}

}  // namespace vemotest
