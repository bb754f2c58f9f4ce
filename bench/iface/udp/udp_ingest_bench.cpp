// UDP ingest at saturation: datagrams per second and datagrams lost, for
//  - "recv": a bare loop of recv, one datagram per call;
//  - "recvmmsg": a bare loop of recvmmsg taking up to 64 datagrams per call
//    (the limit: the fastest a program can empty the socket);
//  - "ours": the UDP interface, its reader thread, a catch-all filter and a
//    65,536-slot ring into a consumer thread (the graph page's ring size),
//    counted where the consumer gets each packet.
// Each round sends the same datagrams from three senders that use sendmmsg
// as fast as they can, to a socket with the interface's 4 MiB receive buffer;
// the three receivers take turns, round after round, so that each sees the
// same machine load. Rate: datagrams received over the sending time (from
// the senders' start to the end of the last one), so that a receiver that
// loses datagrams gets no credit for them. Lost: sent but never received
// (dropped by the socket buffer when the receiver fell behind, or by a full
// ring).
// BM_UdpPaced: the interface fed at a paced 100,000 datagrams/s for 1 s.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/counting_consumer.h"
#include "iface/client_thread.h"
#include "iface/drivers/iface_factory.h"
#include "iface/iface_mux.h"
#include "iface/udp/udp_iface.h"
#include "platform/clock.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDatagram = 64;
constexpr int kSenders = 3;
constexpr int kSendBatch = 64;

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

uint16_t FreePort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a = Loopback(0);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t l = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
  close(fd);
  return ntohs(a.sin_port);
}

// Sends `count` datagrams to port with sendmmsg, kSendBatch at a time, as
// fast as it can; `done` is when it finished.
void SendFlat(uint16_t port, int count, Clock::time_point* done) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to = Loopback(port);
  uint8_t bufs[kSendBatch][kDatagram] = {};
  iovec iov[kSendBatch];
  mmsghdr msgs[kSendBatch];
  for (int i = 0; i < kSendBatch; ++i) {
    iov[i] = iovec{bufs[i], kDatagram};
    msgs[i] = mmsghdr{};
    msgs[i].msg_hdr.msg_name = &to;
    msgs[i].msg_hdr.msg_namelen = sizeof to;
    msgs[i].msg_hdr.msg_iov = &iov[i];
    msgs[i].msg_hdr.msg_iovlen = 1;
  }
  for (int sent = 0; sent < count;) {
    const int n = std::min(kSendBatch, count - sent);
    for (int i = 0; i < n; ++i) bufs[i][1] = static_cast<uint8_t>(sent + i);
    const int rc = sendmmsg(fd, msgs, static_cast<unsigned>(n), 0);
    if (rc <= 0) continue;  // a full queue on the way: try again
    sent += rc;
  }
  *done = Clock::now();
  close(fd);
}

// Starts the senders and returns a function that joins them and gives the
// sending time in seconds.
struct Senders {
  Senders(uint16_t port, int perSender) : t0(Clock::now()), done(kSenders) {
    for (int s = 0; s < kSenders; ++s) threads.emplace_back(SendFlat, port, perSender, &done[static_cast<size_t>(s)]);
  }
  double JoinSeconds() {
    for (auto& t : threads) t.join();
    return std::chrono::duration<double>(*std::max_element(done.begin(), done.end()) - t0).count();
  }
  Clock::time_point t0;
  std::vector<Clock::time_point> done;
  std::vector<std::thread> threads;
};

// The receiving socket of the bare loops: as the interface opens its own.
int OpenReceiver(uint16_t port) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  int size = UdpIface::kRecvBufferBytes;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  timeval tv{0, 300000};  // the round ends 300 ms after the last datagram
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in a = Loopback(port);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return fd;
}

// Until nothing more arrives for 300 ms.
void WaitUntilQuiet(const vemobench::CountingConsumer& consumer) {
  uint64_t seen = ~uint64_t{0};
  while (seen != consumer.count.load()) {
    seen = consumer.count.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
}

struct Result {
  double perSecond = 0;  // received / sending time
  int64_t lost = 0;
};

template <typename ReceiveLoop>
Result BareRound(int perSender, ReceiveLoop loop) {
  const uint16_t port = FreePort();
  const int fd = OpenReceiver(port);
  Senders senders(port, perSender);
  int64_t got = 0;
  Clock::time_point first, last;
  loop(fd, &got, &first, &last);
  const double sendingSecs = senders.JoinSeconds();
  close(fd);
  Result r;
  r.perSecond = sendingSecs > 0 ? static_cast<double>(got) / sendingSecs : 0;
  r.lost = static_cast<int64_t>(kSenders) * perSender - got;
  return r;
}

void RecvLoop(int fd, int64_t* got, Clock::time_point* first, Clock::time_point* last) {
  static uint8_t buf[65536];
  while (recv(fd, buf, sizeof buf, 0) >= 0) {
    *last = Clock::now();
    if ((*got)++ == 0) *first = *last;
  }
}

void RecvmmsgLoop(int fd, int64_t* got, Clock::time_point* first, Clock::time_point* last) {
  constexpr int kBatch = 64;
  static std::vector<uint8_t> bufs(static_cast<size_t>(kBatch) * 65536);
  iovec iov[kBatch];
  mmsghdr msgs[kBatch];
  for (int i = 0; i < kBatch; ++i) {
    iov[i] = iovec{&bufs[static_cast<size_t>(i) * 65536], 65536};
    msgs[i] = mmsghdr{};
    msgs[i].msg_hdr.msg_iov = &iov[i];
    msgs[i].msg_hdr.msg_iovlen = 1;
  }
  for (;;) {
    // The first datagram waits (up to the time-out); the rest are taken as
    // they are, as the interface's reader does.
    const int n = recvmmsg(fd, msgs, kBatch, MSG_WAITFORONE, nullptr);
    if (n <= 0) break;
    *last = Clock::now();
    if (*got == 0) *first = *last;
    *got += n;
  }
}

Result OursRound(int perSender) {
  const uint16_t port = FreePort();
  IfaceMux mux;
  std::unique_ptr<Iface> udp(CreateIfaceFromConfig(wxString::Format("UDP socket:127.0.0.1,%d,127.0.0.1,9,0", port), "U"));
  mux.AddRemoveIface(udp.get(), true);
  vemobench::CountingConsumer consumer(&mux, CLIENT_RX, 1 << 16);
  Filter all;
  all.dest = consumer.Client();
  mux.AddFilter(&all);
  Result r;
  if (mux.Subscribe(consumer.Client()) == 0) {
    consumer.Activate();
    Senders senders(port, perSender);
    const double sendingSecs = senders.JoinSeconds();
    WaitUntilQuiet(consumer);
    mux.Unsubscribe(consumer.Client());
    consumer.Deactivate();
    const auto got = static_cast<int64_t>(consumer.count.load());
    r.perSecond = sendingSecs > 0 ? static_cast<double>(got) / sendingSecs : 0;
    r.lost = static_cast<int64_t>(kSenders) * perSender - got;
  }
  mux.RemoveFilter(&all);
  mux.AddRemoveIface(udp.get(), false);
  return r;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// state.range(0): datagrams per sender and round; state.range(1): rounds.
void BM_UdpAtSaturation(benchmark::State& state) {
  const int perSender = static_cast<int>(state.range(0));
  const int rounds = static_cast<int>(state.range(1));
  std::vector<double> rate[3], loss[3], ratio;
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      const Result results[3] = {BareRound(perSender, RecvLoop), BareRound(perSender, RecvmmsgLoop),
                                 OursRound(perSender)};
      for (int m = 0; m < 3; ++m) {
        rate[m].push_back(results[m].perSecond);
        loss[m].push_back(static_cast<double>(results[m].lost) / (kSenders * perSender));
      }
      ratio.push_back(results[2].perSecond / results[1].perSecond);
      std::fprintf(stderr, "round %d: recv %.0f/s lost %lld, recvmmsg %.0f/s lost %lld, ours %.0f/s lost %lld\n", round,
                   results[0].perSecond, static_cast<long long>(results[0].lost), results[1].perSecond,
                   static_cast<long long>(results[1].lost), results[2].perSecond,
                   static_cast<long long>(results[2].lost));
    }
  }
  // Medians over the rounds.
  state.counters["recv_per_s"] = Median(rate[0]);
  state.counters["recvmmsg_per_s"] = Median(rate[1]);
  state.counters["ours_per_s"] = Median(rate[2]);
  state.counters["recv_lost"] = Median(loss[0]);  // fraction of the datagrams sent
  state.counters["recvmmsg_lost"] = Median(loss[1]);
  state.counters["ours_lost"] = Median(loss[2]);
  state.counters["ours_x_recvmmsg"] = Median(ratio);  // target >= 0.9
  state.counters["cores"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_UdpAtSaturation)->Args({200000, 5})->Iterations(1)->Unit(benchmark::kSecond);

// One sender paced at `rate` datagrams/s against absolute deadlines, into the
// interface.
void BM_UdpPaced(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int rate = static_cast<int>(state.range(1));
  int64_t received = 0, sent = 0;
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
    std::thread sender([&] {
      int fd = socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in to = Loopback(port);
      uint8_t buf[kDatagram] = {0xA5};
      const uint64_t start = vemo::platform::PerfMicroseconds();
      for (int i = 0; i < count; ++i) {
        const uint64_t due = start + static_cast<uint64_t>(i) * 1000000ull / static_cast<uint64_t>(rate);
        while (vemo::platform::PerfMicroseconds() < due) {
        }
        buf[1] = static_cast<uint8_t>(i);
        sendto(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      }
      close(fd);
    });
    sender.join();
    WaitUntilQuiet(consumer);
    mux.Unsubscribe(consumer.Client());
    consumer.Deactivate();
    received += static_cast<int64_t>(consumer.count.load());
    sent += count;
    mux.RemoveFilter(&all);
    mux.AddRemoveIface(udp.get(), false);
  }
  state.counters["sent"] = static_cast<double>(sent);
  state.counters["received"] = static_cast<double>(received);
  state.counters["lost"] = static_cast<double>(sent - received);
}
BENCHMARK(BM_UdpPaced)->Args({100000, 100000})->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
