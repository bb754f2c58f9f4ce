// UDP ingest: datagrams per second through UdpIface, its reader thread, the
// filters and a ring into a consumer, against a bare recvfrom loop fed by the
// same sender. Also the loss at a paced 100,000 datagrams/s.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "bench/support/counting_consumer.h"
#include "iface/client_thread.h"
#include "iface/drivers/iface_factory.h"
#include "iface/iface_mux.h"
#include "iface/udp/udp_iface.h"
#include "platform/clock.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDatagram = 64;

uint16_t FreePort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t l = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
  close(fd);
  return ntohs(a.sin_port);
}

// Sends `count` datagrams to port; `perSecond` 0 = as fast as possible, else
// paced against absolute deadlines.
void Send(uint16_t port, int count, int perSecond) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  uint8_t buf[kDatagram] = {0xA5};
  const uint64_t start = vemo::platform::PerfMicroseconds();
  for (int i = 0; i < count; ++i) {
    if (perSecond > 0) {
      const uint64_t due = start + static_cast<uint64_t>(i) * 1000000ull / static_cast<uint64_t>(perSecond);
      while (vemo::platform::PerfMicroseconds() < due) {
      }
    }
    buf[1] = static_cast<uint8_t>(i);
    sendto(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  close(fd);
}

// Receives until `count` arrived or 300 ms pass without one. Returns the
// number received; `seconds` the time from the first to the last.
int BareReceive(int fd, int count, double* seconds) {
  timeval tv{0, 300000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  uint8_t buf[65536];
  int got = 0;
  Clock::time_point first, last;
  while (got < count) {
    if (recv(fd, buf, sizeof buf, 0) < 0) break;
    last = Clock::now();
    if (got++ == 0) first = last;
  }
  *seconds = got > 1 ? std::chrono::duration<double>(last - first).count() : 1e-9;
  return got;
}

void BM_BareRecvfromLoop(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int rate = static_cast<int>(state.range(1));
  int64_t received = 0, sent = 0;
  double secs = 0;
  for (auto _ : state) {
    const uint16_t port = FreePort();
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    int size = UdpIface::kRecvBufferBytes;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    std::thread sender(Send, port, count, rate);
    double s = 0;
    received += BareReceive(fd, count, &s);
    secs += s;
    sent += count;
    sender.join();
    close(fd);
  }
  state.counters["datagrams_per_s"] = static_cast<double>(received) / secs;
  state.counters["lost"] = static_cast<double>(sent - received);
}

void BM_UdpIfaceIngest(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int rate = static_cast<int>(state.range(1));
  int64_t received = 0, sent = 0, dropped = 0;
  double secs = 0;
  for (auto _ : state) {
    const uint16_t port = FreePort();
    IfaceMux mux;
    std::unique_ptr<Iface> udp(CreateIfaceFromConfig(wxString::Format("UDP socket:127.0.0.1,%d,127.0.0.1,9,0", port), "U"));
    mux.AddRemoveIface(udp.get(), true);
    vemobench::CountingConsumer consumer(&mux);
    Filter all;
    all.dest = consumer.Client();
    mux.AddFilter(&all);
    mux.Subscribe(consumer.Client());
    consumer.Activate();
    std::thread sender(Send, port, count, rate);
    sender.join();
    // Wait until nothing more arrives for 300 ms.
    int seen = -1;
    while (seen != static_cast<int>(consumer.count.load())) {
      seen = static_cast<int>(consumer.count.load());
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    mux.Unsubscribe(consumer.Client());
    consumer.Deactivate();
    received += static_cast<int>(consumer.count.load());
    dropped += static_cast<int64_t>(consumer.Client()->DroppedCount());
    sent += count;
    secs += std::max(1e-9, static_cast<double>(consumer.lastUs.load() - consumer.firstUs.load()) / 1e6);
    mux.RemoveFilter(&all);
    mux.AddRemoveIface(udp.get(), false);
  }
  state.counters["datagrams_per_s"] = static_cast<double>(received) / secs;
  state.counters["lost"] = static_cast<double>(sent - received);
  state.counters["ring_drops"] = static_cast<double>(dropped);
}

// {datagrams, rate}: rate 0 = as fast as the sender can.
BENCHMARK(BM_BareRecvfromLoop)->Args({200000, 0})->Args({100000, 100000})->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UdpIfaceIngest)->Args({200000, 0})->Args({100000, 100000})->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
