// Frames per second captured through EthernetIface, the multiplexer and a
// consumer thread on a veth link, next to the rate the sender achieved.
// Runs as root in a network namespace of its own; elsewhere it skips.
#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "iface/client_thread.h"
#include "iface/data_filter.h"
#include "iface/ethernet_iface.h"
#include "iface/iface_mux.h"
#include "tests/ethernet/netns.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts packets and remembers when the last one arrived.
class Counter : public ClientThread {
 public:
  // The mux is given a pointer to route, a member of this object, so the destructor has to take
  // the filter out again.
  explicit Counter(IfaceMux* mux) {
    client = mux->NewClient(CLIENT_RX, "bench");
    client->SetQueueSize(1 << 16);
    route.dest = client;
    mux->AddFilter(&route);
  }
  // The thread ends first because OnPacket runs for this client; the filter goes before the client
  // because route.dest still points to it.
  ~Counter() override {
    EndThread();
    client->GetMux()->RemoveFilter(&route);
    delete client;
  }
  // Returns -1 with the thread not activated when the subscription fails, which the benchmark
  // reports as a capture that does not open.
  int Start() {
    client->Clear();
    if (client->GetMux()->Subscribe(client) != 0) return -1;
    Activate();
    return 0;
  }
  void Stop() {
    client->GetMux()->Unsubscribe(client);
    Deactivate();
  }
  std::atomic<uint64_t> count{0};
  // Raw steady_clock ticks, turned back through Clock::duration by the reader, so the two sides
  // agree whatever the tick length.
  std::atomic<int64_t> lastNs{0};
  IfaceClient* Client() { return client; }

 protected:
  void OnPacket(const uint8_t*, int, int, int, uint64_t, int) override {
    count.fetch_add(1, std::memory_order_relaxed);
    lastNs.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  }

 private:
  Filter route;
};

void BM_EthernetCapture(benchmark::State& state) {
  ethtest::VethPair veth;
  const std::string why = ethtest::EnterNamespace(&veth);
  if (!why.empty()) {
    state.SkipWithError(("no network namespace: " + why).c_str());
    return;
  }
  const int frameLen = static_cast<int>(state.range(0));
  EthernetIface eth;
  // The capture expression admits only EtherType 0x88b5, which keeps other traffic on the link out
  // of the count.
  eth.SetConfig(wxString("Device ") + veth.b + " ,ether proto 0x88b5");
  IfaceMux mux;
  mux.AddRemoveIface(&eth, true);
  auto consumer = std::make_unique<Counter>(&mux);
  if (consumer->Start() != 0) {
    state.SkipWithError(("capture does not open: " + eth.LastError()).c_str());
    return;
  }
  ethtest::RawSocket tx;
  if (!tx.Open(veth.a).empty()) {
    state.SkipWithError("no packet socket");
    return;
  }
  const auto frame = ethtest::MakeFrame(frameLen, 0);
  uint64_t sentTotal = 0, capturedTotal = 0;
  double sendSeconds = 0, captureSeconds = 0;
  for (auto _ : state) {
    // The counter runs on across iterations, so each one works with the difference from this
    // value.
    const uint64_t before = consumer->count.load();
    const auto t0 = Clock::now();
    const auto end = t0 + std::chrono::milliseconds(200);
    uint64_t sent = 0;
    // The clock is read once per burst of 64 sends, so sending may overrun 200 ms; t1 is taken
    // afterwards and the rate uses the real duration. Failed sends are not counted.
    while (Clock::now() < end) {
      for (int i = 0; i < 64; ++i) sent += tx.Send(frame) ? 1 : 0;
    }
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
    const auto last = Clock::time_point(Clock::duration(consumer->lastNs.load()));
    const double send = std::chrono::duration<double>(t1 - t0).count();
    // Capture time ends at the last packet, not after the idle wait. If sending stops at 200 ms
    // and the last packet comes at 260 ms, it is 0.26 s; if that packet came at 190 ms, or none
    // came, it is 0.2 s.
    const double capture = std::chrono::duration<double>((last > t1 ? last : t1) - t0).count();
    state.SetIterationTime(send);
    sentTotal += sent;
    capturedTotal += captured;
    sendSeconds += send;
    captureSeconds += capture;
  }
  consumer->Stop();
  // Rates are total frames over total seconds, not a mean of the rates per iteration.
  state.counters["sent_per_s"] = sendSeconds > 0 ? sentTotal / sendSeconds : 0;
  state.counters["captured_per_s"] = captureSeconds > 0 ? capturedTotal / captureSeconds : 0;
  state.counters["captured_ratio"] = sentTotal > 0 ? static_cast<double>(capturedTotal) / sentTotal : 0;
  state.counters["kernel_drops"] = static_cast<double>(eth.KernelDrops());
  state.counters["ring_drops"] = static_cast<double>(consumer->Client()->DroppedCount());
  state.counters["rx_reads_ok"] = static_cast<double>(mux.GetRxOk());
  // The consumer's destructor still reaches the mux and its filter list, so it is destroyed
  // explicitly while both mux and interface are in place.
  consumer.reset();
  mux.AddRemoveIface(&eth, false);
}
// Manual time covers sending only; with the drain wait, each iteration lasts at least 350 ms.
BENCHMARK(BM_EthernetCapture)->Arg(64)->Arg(1514)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  wxInitializer wx;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
