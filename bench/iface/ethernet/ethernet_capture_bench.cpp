// Frames per second captured through EthernetIface, the multiplexer and a
// consumer thread on a veth link, next to the rate the sender achieved.
// Runs as root in a network namespace of its own; elsewhere it skips.
#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <memory>
#include <thread>
#include <vector>

#include "bench/support/counting_consumer.h"
#include "iface/client_thread.h"
#include "iface/data_filter.h"
#include "iface/ethernet/ethernet_iface.h"
#include "iface/iface_mux.h"
#include "tests/iface/ethernet/netns.h"

namespace {

using Clock = std::chrono::steady_clock;

// Receive drops of a network device of this namespace (/proc/net/dev).
uint64_t LinkDrops(const std::string& ifname) {
  std::ifstream in("/proc/net/dev");
  std::string line;
  while (std::getline(in, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    name.erase(0, name.find_first_not_of(' '));
    if (name != ifname) continue;
    std::istringstream fields(line.substr(colon + 1));
    uint64_t bytes, packets, errs, drop;
    fields >> bytes >> packets >> errs >> drop;
    return drop;
  }
  return 0;
}

void BM_EthernetCapture(benchmark::State& state) {
  ethtest::VethPair veth;
  const std::string why = ethtest::EnterNamespace(&veth);
  if (!why.empty()) {
    state.SkipWithError(("no network namespace: " + why).c_str());
    return;
  }
  const int frameLen = static_cast<int>(state.range(0));
  EthernetIface eth;
  eth.SetConfig(wxString("Device ") + veth.b + " ,ether proto 0x88b5");
  IfaceMux mux;
  mux.AddRemoveIface(&eth, true);
  auto consumer = std::make_unique<vemobench::CountingConsumer>(&mux);
  consumer->RouteAll();
  if (consumer->Start() != 0) {
    state.SkipWithError(("capture does not open: " + eth.LastError()).c_str());
    return;
  }
  const int senderCount = static_cast<int>(state.range(1));
  std::vector<std::unique_ptr<ethtest::RawSocket>> tx;
  for (int k = 0; k < senderCount; ++k) {
    tx.push_back(std::make_unique<ethtest::RawSocket>());
    if (!tx.back()->Open(veth.a).empty()) {
      state.SkipWithError("no packet socket");
      return;
    }
  }
  const auto frame = ethtest::MakeFrame(frameLen, 0);
  uint64_t sentTotal = 0, capturedTotal = 0;
  double sendSeconds = 0, tailSeconds = 0;
  const uint64_t linkDropsBefore = LinkDrops(veth.b);
  for (auto _ : state) {
    const uint64_t before = consumer->count.load();
    const auto t0 = Clock::now();
    const auto end = t0 + std::chrono::milliseconds(200);
    // Each sender thread has its own socket; the kernel's receive path runs
    // on the sending thread, so more senders offer more frames per second.
    std::atomic<uint64_t> sentAll{0};
    std::vector<std::thread> senders;
    for (int k = 0; k < senderCount; ++k) {
      senders.emplace_back([&, k] {
        uint64_t n = 0;
        while (Clock::now() < end)
          for (int i = 0; i < 64; ++i) n += tx[static_cast<size_t>(k)]->Send(frame) ? 1 : 0;
        sentAll += n;
      });
    }
    for (auto& t : senders) t.join();
    const uint64_t sent = sentAll.load();
    const auto t1 = Clock::now();
    // Let the capture drain: wait until no packet arrived for 150 ms.
    uint64_t seen = consumer->count.load();
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      const uint64_t now = consumer->count.load();
      if (now == seen) break;
      seen = now;
    }
    const uint64_t captured = seen - before;
    // The consumer notes times on the same monotonic clock as steady_clock.
    const auto last = Clock::time_point(std::chrono::microseconds(consumer->lastUs.load()));
    const double send = std::chrono::duration<double>(t1 - t0).count();
    const double tail = std::chrono::duration<double>((last > t1 ? last : t1) - t1).count();
    state.SetIterationTime(send);
    sentTotal += sent;
    capturedTotal += captured;
    sendSeconds += send;
    tailSeconds += tail;
  }
  const uint64_t kernelDrops = eth.KernelDrops();  // while the capture is open
  consumer->Stop();
  state.counters["sent_per_s"] = sendSeconds > 0 ? sentTotal / sendSeconds : 0;
  // Frames captured per second of sending; the last ones arrive up to one
  // kernel hand-over time-out (100 ms) after the sender stopped.
  state.counters["captured_per_s"] = sendSeconds > 0 ? capturedTotal / sendSeconds : 0;
  state.counters["tail_ms"] = state.iterations() > 0 ? 1000 * tailSeconds / state.iterations() : 0;
  // Frames the receiving link itself dropped (its backlog), before capture.
  state.counters["link_drops"] = static_cast<double>(LinkDrops(veth.b) - linkDropsBefore);
  state.counters["captured_ratio"] = sentTotal > 0 ? static_cast<double>(capturedTotal) / sentTotal : 0;
  state.counters["kernel_drops"] = static_cast<double>(kernelDrops);
  state.counters["ring_drops"] = static_cast<double>(consumer->Client()->DroppedCount());
  state.counters["rx_reads_ok"] = static_cast<double>(mux.GetRxOk());
  consumer.reset();
  mux.AddRemoveIface(&eth, false);
}
// Arguments: frame length, sender threads.
BENCHMARK(BM_EthernetCapture)
    ->Args({64, 1})
    ->Args({64, 3})
    ->Args({1514, 1})
    ->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
