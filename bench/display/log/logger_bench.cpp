// Rows per second that the data logger writes from its consumer thread, for
// 8 and 64 logged variables, against fwrite of the same bytes into the same
// folder in the same run: one call per row ("vs_fwrite") and one call for
// the whole file ("vs_bulk_fwrite"), both through a 64 KiB stdio buffer.
//
// Every packet carries one variable with a new timestamp, so every packet
// ends a row and every row holds all variables: the logger's heaviest load
// per packet. The packets are queued into the logger's ring as the
// multiplexer's dispatch does (IfaceClient::Push) from the benchmark thread
// while the consumer thread drains it; the time runs from the first push
// until Stop returned (last row written, file closed). The ring holds every
// packet, so none is dropped, and pushing alone is timed too ("push_s") to
// show that the consumer, not the feeder, sets the pace.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "display/log/logger.h"
#include "iface/iface_mux.h"
#include "iface/packet_rec.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// fwrite of `text` into a file with a 64 KiB stdio buffer (the logger's own
// buffer size), one call per line (bulk: one call for all), then fclose;
// seconds taken.
double Fwrite(const std::string& text, const std::string& path, bool bulk) {
  std::vector<std::pair<size_t, size_t>> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    const size_t next = end == std::string::npos ? text.size() : end + 1;
    lines.emplace_back(at, next - at);
    at = next;
  }
  const auto t0 = Clock::now();
  FILE* f = std::fopen(path.c_str(), "w");
  std::setvbuf(f, nullptr, _IOFBF, 64 * 1024);
  if (bulk) {
    std::fwrite(text.data(), 1, text.size(), f);
  } else {
    for (const auto& l : lines) std::fwrite(text.data() + l.first, 1, l.second, f);
  }
  std::fclose(f);
  return Seconds(t0, Clock::now());
}

void BM_LoggerRowsAgainstFwrite(benchmark::State& state) {
  const int nVars = static_cast<int>(state.range(0));
  const int rows = static_cast<int>(state.range(1));
  char templ[] = "/tmp/vemo-logger-bench-XXXXXX";
  if (mkdtemp(templ) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string dir = templ;

  IfaceMux mux;
  // Variables: a 16-bit field each, with a formula; ids 1..n.
  std::vector<std::unique_ptr<Variable>> vars;
  auto logger = std::make_unique<Logger>(nullptr, &mux);
  for (int i = 0; i < nVars; ++i) {
    auto v = std::make_unique<Variable>();
    v->name = wxString::Format("var%d", i);
    v->id = i + 1;
    v->pos = 2 * (i % 16);
    v->SetType("U16LE");
    v->SetExpression("x*3-7");
    logger->AddVar(v.get(), -1);
    vars.push_back(std::move(v));
  }
  logger->GetClient()->SetQueueSize(rows);
  logger->SetFileName(dir + "/log.csv");

  // The packets: 32 bytes of changing values, tags in turn, a new
  // timestamp each.
  std::vector<PacketRec> packets(static_cast<size_t>(rows));
  std::vector<uint8_t> bytes(32);
  for (int k = 0; k < rows; ++k) {
    for (size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<uint8_t>(k * 31 + b * 7);
    PacketRec& p = packets[static_cast<size_t>(k)];
    p.ResizeBuffer(32);
    std::copy(bytes.begin(), bytes.end(), p.data);
    p.len = 32;
    p.timestamp = 1000000 + static_cast<uint64_t>(k) * 100;
    p.tag = 1 + k % nVars;
  }

  double loggerSeconds = 0, fwriteSeconds = 0, bulkSeconds = 0, pushSeconds = 0;
  uint64_t bytesWritten = 0;
  for (auto _ : state) {
    if (logger->Start() != 0) {
      state.SkipWithError("the logger did not start");
      break;
    }
    IfaceClient* client = logger->GetClient();
    const auto t0 = Clock::now();
    for (const PacketRec& p : packets) client->Push(&p);
    const auto pushed = Clock::now();
    // Poll gently: GetCount takes the ring mutex the consumer needs.
    while (client->GetCount() > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    logger->Stop();
    const auto t1 = Clock::now();
    if (client->DroppedCount() != 0) {
      state.SkipWithError("packets were dropped");
      break;
    }
    const std::string text = ReadAll(dir + "/log.csv");
    loggerSeconds += Seconds(t0, t1);
    pushSeconds += Seconds(t0, pushed);
    fwriteSeconds += Fwrite(text, dir + "/fwrite.csv", false);
    bulkSeconds += Fwrite(text, dir + "/bulk.csv", true);
    bytesWritten += text.size();
    state.SetIterationTime(Seconds(t0, t1));
  }
  const double iterations = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * rows);
  state.SetBytesProcessed(static_cast<int64_t>(bytesWritten));
  state.counters["rows_per_s"] = rows * iterations / loggerSeconds;
  state.counters["fwrite_rows_per_s"] = rows * iterations / fwriteSeconds;
  state.counters["vs_fwrite"] = fwriteSeconds / loggerSeconds;
  state.counters["bulk_fwrite_rows_per_s"] = rows * iterations / bulkSeconds;
  state.counters["vs_bulk_fwrite"] = bulkSeconds / loggerSeconds;
  state.counters["push_s"] = pushSeconds / iterations;
  state.counters["row_bytes"] = static_cast<double>(bytesWritten) / (rows * iterations);
  logger.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

BENCHMARK(BM_LoggerRowsAgainstFwrite)
    ->Args({8, 200000})
    ->Args({64, 100000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
