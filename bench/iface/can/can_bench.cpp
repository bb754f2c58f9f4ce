// Frames per second from a sender on the user-space CAN bus, through a
// CanIface, its reader thread and the multiplexer, into a consumer thread.
// A full 1 Mbit/s CAN bus carries at most about 17,500 frames a second.
// The bus never holds a sender back (a receiver that falls behind loses
// frames, as on an adapter), so the senders here keep at most kWindow
// frames ahead of the consumer: what is measured is the receiving path at
// saturation, and "lost" must stay 0.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <wx/init.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "bench/support/counting_consumer.h"
#include "iface/can/can_iface.h"
#include "iface/client_thread.h"
#include "iface/data_filter.h"
#include "iface/iface_mux.h"
#include "platform/clock.h"
#include "platform/ntcan.h"

using namespace vemo::platform;

namespace {

constexpr double kBusCeiling = 17500.0;
// Frames in flight at most: half the CanIface's receive queue.
constexpr uint64_t kWindow = CanIface::kRxQueue / 2;

// Waits until the consumer is within kWindow of `sent` frames.
void Pace(const vemobench::CountingConsumer& consumer, uint64_t sent) {
  while (sent > consumer.count.load() + kWindow) std::this_thread::yield();
}

// state.range(0): frames per canWrite from the sending node (1: every frame
// its own message, as a CanIface sends them).
void BM_CanUserBusIntoConsumer(benchmark::State& state) {
  const int batch = static_cast<int>(state.range(0));
  const std::string bus = "user:bench" + std::to_string(getpid()) + "-" + std::to_string(batch);
  CanIface rx;
  rx.name = "rx";
  rx.SetConfig(wxString::Format("Device 0, Baudrate 1000, ID len 1, Bus %s, 0x0 -> 0x7ff", bus));
  IfaceMux mux;
  mux.SetErrorReporter([](const wxString&) {});
  mux.AddRemoveIface(&rx, true);
  vemobench::CountingConsumer consumer(&mux);
  Filter all;
  all.dest = consumer.Client();
  mux.AddFilter(&all);
  if (mux.Subscribe(consumer.Client()) != 0) {
    state.SkipWithError("the interface did not open");
    return;
  }
  consumer.Activate();
  CanHandle node = 0;
  canOpen(0, 0, 16383, 4096, 100, 100, &node, bus);

  constexpr int kFramesPerRound = 20000;
  std::vector<CanTxRecord> frames(static_cast<size_t>(kFramesPerRound));
  for (int i = 0; i < kFramesPerRound; ++i)
    frames[static_cast<size_t>(i)] = CanTxRecord{i % 2 == 0 ? 0x123 : (CAN_ID_29BIT | 0x1234567), 8, {}, {1, 2, 3, 4, 5, 6, 7, static_cast<uint8_t>(i)}};
  uint64_t sentTotal = 0;
  const uint64_t before = consumer.count.load();
  for (auto _ : state) {
    const uint64_t target = consumer.count.load() + kFramesPerRound;
    const uint64_t base = consumer.count.load();
    for (int sent = 0; sent < kFramesPerRound; sent += batch) {
      int32_t n = std::min(batch, kFramesPerRound - sent);
      Pace(consumer, base + static_cast<uint64_t>(sent + n));
      canWrite(node, &frames[static_cast<size_t>(sent)], &n, nullptr);
    }
    const uint64_t deadline = TickCountMs() + 5000;
    while (consumer.count.load() < target && TickCountMs() < deadline) std::this_thread::yield();
    sentTotal += kFramesPerRound;
  }
  // Frames the consumer received, not frames sent.
  const uint64_t received = consumer.count.load() - before;
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(received), benchmark::Counter::kIsRate);
  state.counters["x_1Mbit_bus"] =
      benchmark::Counter(static_cast<double>(received) / kBusCeiling, benchmark::Counter::kIsRate);
  state.counters["lost"] = static_cast<double>(sentTotal - std::min(sentTotal, received));
  canClose(node);
  mux.Unsubscribe(consumer.Client());
  consumer.Deactivate();
}
BENCHMARK(BM_CanUserBusIntoConsumer)->Arg(1)->Arg(16)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);

// Two CanIface objects: one sends through Write (one frame a call), the
// other receives into the consumer.
void BM_CanIfaceToCanIface(benchmark::State& state) {
  const std::string bus = "user:bench" + std::to_string(getpid()) + "-pair";
  CanIface rx, tx;
  rx.name = "rx";
  rx.SetConfig(wxString::Format("Device 0, Baudrate 1000, ID len 0, Bus %s, 0x0 -> 0x7ff", bus));
  tx.SetConfig(wxString::Format("Device 0, Baudrate 1000, ID len 0, Bus %s", bus));
  IfaceMux mux;
  mux.SetErrorReporter([](const wxString&) {});
  mux.AddRemoveIface(&rx, true);
  vemobench::CountingConsumer consumer(&mux);
  Filter all;
  all.dest = consumer.Client();
  mux.AddFilter(&all);
  if (mux.Subscribe(consumer.Client()) != 0 || tx.Open() != 0) {
    state.SkipWithError("the interfaces did not open");
    return;
  }
  consumer.Activate();
  constexpr int kFramesPerRound = 20000;
  uint8_t packet[12] = {0x23, 0x01, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  uint64_t sentTotal = 0;
  const uint64_t before = consumer.count.load();
  for (auto _ : state) {
    const uint64_t target = consumer.count.load() + kFramesPerRound;
    const uint64_t base = consumer.count.load();
    for (int i = 0; i < kFramesPerRound; ++i) {
      Pace(consumer, base + static_cast<uint64_t>(i) + 1);
      packet[11] = static_cast<uint8_t>(i);
      tx.Write(packet, 12);
    }
    const uint64_t deadline = TickCountMs() + 5000;
    while (consumer.count.load() < target && TickCountMs() < deadline) std::this_thread::yield();
    sentTotal += kFramesPerRound;
  }
  const uint64_t received = consumer.count.load() - before;
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(received), benchmark::Counter::kIsRate);
  state.counters["x_1Mbit_bus"] =
      benchmark::Counter(static_cast<double>(received) / kBusCeiling, benchmark::Counter::kIsRate);
  state.counters["lost"] = static_cast<double>(sentTotal - std::min(sentTotal, received));
  tx.Close();
  mux.Unsubscribe(consumer.Client());
  consumer.Deactivate();
}
BENCHMARK(BM_CanIfaceToCanIface)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
