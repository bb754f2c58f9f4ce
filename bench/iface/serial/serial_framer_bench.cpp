// Bytes per second through UartIface from a pty, for each packet-end rule:
// a device thread keeps the master side full of packets while the
// benchmark loop calls Read like the reader thread does.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "iface/serial/uart_iface.h"
#include "platform/serial_port.h"
#include "tests/iface/serial/pty_pair.h"

namespace {

// Plays a device that sends `stream` over and over; with `gapUs` it pauses
// after every pass (a burst) so that the silence rule can cut it.
class Device {
 public:
  Device(vemotest::PtyPair* pty, std::vector<uint8_t> stream, int gapUs)
      : pty_(pty), stream_(std::move(stream)), gapUs_(gapUs), thread_([this] { Run(); }) {}
  ~Device() {
    stop_ = true;
    thread_.join();
  }

 private:
  void Run() {
    size_t at = 0;
    while (!stop_) {
      const ssize_t w = write(pty_->MasterFd(), stream_.data() + at, stream_.size() - at);
      if (w > 0) {
        at += static_cast<size_t>(w);
        if (at == stream_.size()) {
          at = 0;
          if (gapUs_ > 0) std::this_thread::sleep_for(std::chrono::microseconds(gapUs_));
        }
      } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
        return;
      } else {
        pollfd p{pty_->MasterFd(), POLLOUT, 0};
        poll(&p, 1, 10);
      }
    }
  }
  vemotest::PtyPair* pty_;
  std::vector<uint8_t> stream_;
  int gapUs_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void RunFramer(benchmark::State& state, const wxString& rules, std::vector<uint8_t> stream, int gapUs) {
  vemotest::PtyPair pty;
  if (!pty.ok()) {
    state.SkipWithError("no pty");
    return;
  }
  UartIface u;
  u.SetConfig("Device " + wxString(pty.SlavePath()) + ", Baud rate 115200, Parity None, Stop bits 1, " + rules);
  if (u.Open() != 0) {
    state.SkipWithError("open failed");
    return;
  }
  Device dev(&pty, std::move(stream), gapUs);
  PacketRec rec;
  rec.ResizeBuffer(u.GetMaxPacketSize());
  int64_t bytes = 0, packets = 0, calls = 0, dropped = 0;
  for (auto _ : state) {
    int count = 1;
    const int rc = u.Read(&rec, &count);
    ++calls;
    if (rc == 0) {
      bytes += rec.len;
      ++packets;
    } else if (rc == -1) {
      ++dropped;
    }
  }
  u.Close();
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(packets);
  state.counters["packets/s"] = benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
  state.counters["reads/packet"] = packets ? static_cast<double>(calls) / static_cast<double>(packets) : 0.0;
  state.counters["errors"] = static_cast<double>(dropped);
}

std::vector<uint8_t> EndCharStream(int packetLen) {
  std::vector<uint8_t> s;
  for (int p = 0; p < 64; ++p) {
    for (int i = 0; i < packetLen - 1; ++i) s.push_back(static_cast<uint8_t>('A' + (i + p) % 26));
    s.push_back('\r');
  }
  return s;
}

std::vector<uint8_t> LengthStream(int packetLen) {
  std::vector<uint8_t> s;
  for (int p = 0; p < 64; ++p) {
    s.push_back(0x7E);
    s.push_back(static_cast<uint8_t>(packetLen & 0xFF));
    s.push_back(static_cast<uint8_t>(packetLen >> 8));
    for (int i = 3; i < packetLen; ++i) s.push_back(static_cast<uint8_t>(i));
  }
  return s;
}

void BM_EndCharacter(benchmark::State& state) {
  const int len = static_cast<int>(state.range(0));
  RunFramer(state,
            "End char val 0x0d, End char enable 1, Timeout val 1, Timeout enable 0, End len offs 0, "
            "End len type U8, End len enable 0",
            EndCharStream(len), 0);
}

void BM_LengthField(benchmark::State& state) {
  const int len = static_cast<int>(state.range(0));
  RunFramer(state,
            "End char val 0, End char enable 0, Timeout val 1, Timeout enable 0, End len offs 1, "
            "End len type LE16, End len enable 1",
            LengthStream(len), 0);
}

// Bursts of `len` bytes with 5 ms of silence after each; the rule cuts
// after 2 ms.
void BM_SilenceTimeout(benchmark::State& state) {
  const int len = static_cast<int>(state.range(0));
  RunFramer(state,
            "End char val 0, End char enable 0, Timeout val 1, Timeout enable 1, End len offs 0, "
            "End len type U8, End len enable 0",
            std::vector<uint8_t>(static_cast<size_t>(len), 0x55), 5000);
}

// The line itself: the port layer read in the driver's 32-byte steps and in
// large ones, as the ceiling the framer is measured against.
void BM_PortRead(benchmark::State& state) {
  vemotest::PtyPair pty;
  vemo::platform::SerialPort port;
  if (!pty.ok() || port.Open(pty.SlavePath()) != 0) {
    state.SkipWithError("no pty");
    return;
  }
  Device dev(&pty, EndCharStream(64), 0);
  std::vector<uint8_t> buf(static_cast<size_t>(state.range(0)));
  int64_t bytes = 0;
  for (auto _ : state) {
    const int n = port.Read(buf.data(), static_cast<int>(buf.size()));
    if (n > 0) bytes += n;
    else port.WaitReadable(10);
  }
  port.Close();
  state.SetBytesProcessed(bytes);
}

}  // namespace

BENCHMARK(BM_EndCharacter)->Arg(8)->Arg(64)->Arg(500)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_LengthField)->Arg(8)->Arg(64)->Arg(500)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_SilenceTimeout)->Arg(64)->Arg(500)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_PortRead)->Arg(32)->Arg(4096)->UseRealTime()->MinTime(0.5);

BENCHMARK_MAIN();
