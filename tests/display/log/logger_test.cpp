// The data logger fed through the real multiplexer: which rows it writes
// and with what time, its file's life over starts and stops, its failures.
#include "display/log/logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "iface/udp/udp_iface.h"
#include "tests/display/log/log_rig.h"
#include "tests/support/udp_peer.h"

namespace {

using logtest::LogRig;
using logtest::ReadFile;

struct Pkt {
  std::vector<uint8_t> bytes;  // byte 0: bit 0 routes to A, bit 1 to B, bit 7 to a stray tag
  uint64_t ts;
};

// A = byte 1 times ten, B = byte 2.
const std::vector<logtest::VarSpec> kAB = {{"A", "U8", 1, "x*10"}, {"B", "U8", 2, "x"}};
const char* const kHeader = "timestamp, A, A_raw, B, B_raw\n";

TEST(LoggerRows, OneRowPerTimestampStampedWithItsOwnValues) {
  const struct {
    const char* what;
    std::vector<Pkt> packets;
    const char* rows;  // after the header
  } cases[] = {
      {"A and B at 100, then at 200; the last row is written at the stop",
       {{{1, 1, 0}, 100}, {{2, 0, 2}, 100}, {{1, 3, 0}, 200}, {{2, 0, 4}, 200}},
       "0, 10, 1, 2, 2\n"
       "100, 30, 3, 4, 4\n"},
      {"one packet for both variables",
       {{{3, 1, 2}, 1000}, {{3, 3, 4}, 1500}},
       "0, 10, 1, 2, 2\n"
       "500, 30, 3, 4, 4\n"},
      {"a second packet for A with the same timestamp starts a row",
       {{{1, 1, 0}, 500}, {{1, 2, 0}, 500}},
       "0, 10, 1, 0, 0\n"
       "0, 20, 2, 0, 0\n"},
      {"no packet: only the header", {}, ""},
      {"a packet too short for A still updates it: the row repeats its value",
       {{{1, 5, 0}, 100}, {{1}, 200}},
       "0, 50, 5, 0, 0\n"
       "100, 50, 5, 0, 0\n"},
      {"a packet whose tag no logged variable has neither writes nor changes anything",
       {{{1, 1, 0}, 100}, {{0x80, 9, 9}, 150}, {{1, 2, 0}, 200}},
       "0, 10, 1, 0, 0\n"
       "100, 20, 2, 0, 0\n"},
      {"a variable not in a row keeps its last value",
       {{{3, 1, 2}, 100}, {{1, 5, 0}, 300}},
       "0, 10, 1, 2, 2\n"
       "200, 50, 5, 2, 2\n"},
  };
  logtest::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LogRig rig(kAB);
    const std::string path = dir.path + "/rows.csv";
    rig.logger->SetFileName(path);
    ASSERT_EQ(rig.logger->Start(), 0);
    for (const Pkt& p : c.packets) rig.Send(p.bytes, p.ts);
    ASSERT_TRUE(rig.Settle());
    rig.logger->Stop();
    EXPECT_EQ(ReadFile(path), std::string(kHeader) + c.rows);
  }
}

// A consumer that falls behind (here: held off while 8192 + 300 packets
// arrive) loses the oldest queued packets; the logger counts them for the
// status bar, the rows it writes are the newest packets, and the next start
// counts from zero.
TEST(LoggerRows, PacketsLostToAFullQueueAreCounted) {
  logtest::TempDir dir;
  LogRig rig(kAB);
  const std::string path = dir.path + "/lost.csv";
  rig.logger->SetFileName(path);
  ASSERT_EQ(rig.logger->Start(), 0);
  EXPECT_EQ(rig.logger->LostCount(), 0u);
  rig.logger->Deactivate();
  constexpr int kQueue = 8192, kExtra = 300;
  for (int i = 0; i < kQueue + kExtra; ++i) rig.Send({1, static_cast<uint8_t>(i)}, 1000 + i);
  ASSERT_TRUE(rig.all->WaitFor(rig.sent, 5000));
  EXPECT_EQ(rig.logger->LostCount(), static_cast<uint64_t>(kExtra));
  rig.logger->Activate();
  ASSERT_TRUE(rig.Settle());
  rig.logger->Stop();
  const std::string csv = ReadFile(path);
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + kQueue);
  // The first row is the oldest packet kept: number kExtra (its value times ten).
  const std::string first = csv.substr(std::strlen(kHeader), csv.find('\n', std::strlen(kHeader)) - std::strlen(kHeader));
  EXPECT_EQ(first, "0, " + std::to_string((kExtra % 256) * 10) + ", " + std::to_string(kExtra % 256) + ", 0, 0");
  EXPECT_EQ(rig.logger->LostCount(), static_cast<uint64_t>(kExtra));  // the last run's, until the next start

  ASSERT_EQ(rig.logger->Start(), 0);
  EXPECT_EQ(rig.logger->LostCount(), 0u);
  rig.Send({1, 1}, 99999);
  ASSERT_TRUE(rig.Settle());
  rig.logger->Stop();
  EXPECT_EQ(rig.logger->LostCount(), 0u);
}

// Rows are built from the values as they are at each row: a raw value that
// changes under an unchanged result, and a value that returns to an earlier
// one, are both written.
TEST(LoggerRows, EveryRowShowsTheCurrentValueAndRaw) {
  logtest::TempDir dir;
  LogRig rig({{"C", "U8", 1, "x/100"}});
  const std::string path = dir.path + "/c.csv";
  rig.logger->SetFileName(path);
  ASSERT_EQ(rig.logger->Start(), 0);
  const uint8_t raws[] = {1, 2, 200, 1, 1};
  uint64_t ts = 0;
  for (uint8_t raw : raws) rig.Send({1, raw}, ts += 10);
  ASSERT_TRUE(rig.Settle());
  rig.logger->Stop();
  EXPECT_EQ(ReadFile(path), "timestamp, C, C_raw\n0, 0, 1\n10, 0, 2\n20, 2, 200\n30, 0, 1\n40, 0, 1\n");
}

TEST(LoggerFile, EveryStartRewritesAndTheNameIsUsedAsItIs) {
  logtest::TempDir dir;
  logtest::Messages messages;
  LogRig rig({{"Température", "S8", 1, "x"}, {"a,b", "U8", 2, "x"}, {"say \"hi\"", "U8", 2, "x"},
              {"two\nlines", "U8", 2, "x"}, {" lead", "U8", 2, "x"}});
  const std::string path = dir.path + "/données é.csv";
  rig.logger->SetFileName(wxString::FromUTF8(path));
  ASSERT_EQ(rig.logger->Start(), 0);
  rig.Send({0x1F, 0xFF, 7}, 10);
  ASSERT_TRUE(rig.Settle());
  rig.logger->Stop();
  EXPECT_FALSE(logtest::FileExists(dir.path + "/donn_es _.csv"));
  const std::string header =
      "timestamp, Température, Température_raw, \"a,b\", \"a,b_raw\", \"say \"\"hi\"\"\", \"say \"\"hi\"\"_raw\", "
      "\"two\nlines\", \"two\nlines_raw\", \" lead\", \" lead_raw\"\n";
  EXPECT_EQ(ReadFile(path), header + "0, -1, -1, 7, 7, 7, 7, 7, 7, 7, 7\n");

  // The second run starts from an empty file again.
  ASSERT_EQ(rig.logger->Start(), 0);
  rig.logger->Stop();
  EXPECT_EQ(ReadFile(path), header);
  EXPECT_TRUE(messages.Get().empty());
}

TEST(LoggerFile, NoVariablesNoFile) {
  logtest::TempDir dir;
  LogRig rig({});
  const std::string path = dir.path + "/none.csv";
  rig.logger->SetFileName(path);
  EXPECT_EQ(rig.logger->Start(), 0);
  rig.logger->Stop();
  EXPECT_FALSE(logtest::FileExists(path));
}

TEST(LoggerFile, FailedStartsLeaveNothingOpen) {
  logtest::TempDir dir;
  logtest::Messages messages;
  LogRig rig(kAB);
  // A file that cannot be created.
  rig.logger->SetFileName(dir.path + "/missing-folder/log.csv");
  EXPECT_EQ(rig.logger->Start(), -1);
  ASSERT_EQ(messages.Get().size(), 1u);
  EXPECT_EQ(messages.Get()[0],
            "Unable to open file for data log " + dir.path + "/missing-folder/log.csv: No such file or directory");

  // A subscription that fails: the interfaces are opened by the first
  // subscriber, so the counting consumer steps back first.
  rig.all->Stop();
  rig.iface.openResult = -1;
  const std::string path = dir.path + "/log.csv";
  rig.logger->SetFileName(path);
  EXPECT_EQ(rig.logger->Start(), -1);
  EXPECT_EQ(rig.muxErrors, std::vector<wxString>{"interface mem failed.."});
  EXPECT_FALSE(logtest::IsOpenHere(path));
  rig.logger->Stop();  // not started: nothing happens
  EXPECT_EQ(messages.Get().size(), 1u);

  rig.iface.openResult = 0;
  ASSERT_EQ(rig.all->Start(), 0);
  EXPECT_EQ(rig.logger->Start(), 0) << "a later start works";
  EXPECT_TRUE(logtest::IsOpenHere(path));
  rig.logger->Stop();
  EXPECT_FALSE(logtest::IsOpenHere(path));
}

TEST(LoggerVars, DestinationKeepsColumnOrder) {
  logtest::TempDir dir;
  LogRig rig(kAB);
  Variable c;
  c.name = "C";
  c.id = 300;
  rig.logger->AddVar(&c, 1);  // between A and B
  EXPECT_EQ(rig.logger->GetName(), "Log");
  ASSERT_EQ(rig.logger->count, 3);
  EXPECT_EQ(rig.logger->vars[1], &c);
  rig.logger->SwapVars(0, 2);
  EXPECT_EQ(rig.logger->vars[0]->name, "B");
  rig.logger->RemoveVar(1);
  rig.logger->RemoveVar(5);  // ignored
  ASSERT_EQ(rig.logger->count, 2);
  const std::string path = dir.path + "/order.csv";
  rig.logger->SetFileName(path);
  ASSERT_EQ(rig.logger->Start(), 0);
  rig.logger->Stop();
  EXPECT_EQ(ReadFile(path), "timestamp, B, B_raw, A, A_raw\n");
  rig.logger->RemoveAllVars();
  EXPECT_EQ(rig.logger->count, 0);
}

}  // namespace

// The data log keeps its backlog at Stop: numbered datagrams sent to a UDP
// interface that keeps its port open, across hundreds of stop/start cycles
// of a logger that starts and stops as the program's consumers do (Start:
// clear, subscribe, activate; Stop: unsubscribe, deactivate). Datagrams that
// arrive while stopped wait in the kept socket; those received before a stop
// (in the batch of the last read, or still queued for the consumer) are
// written by that stop. Every number appears once, in order.
TEST(LoggerBacklog, NumberedDatagramsSurviveStopStartCycles) {
  logtest::TempDir dir;
  IfaceMux mux;
  UdpIface udp;
  udp.name = "udp";
  const uint16_t port = vemotest::FreePort();
  udp.SetConfig(wxString::Format("127.0.0.1,%d,127.0.0.1,9,1", port));
  ASSERT_EQ(mux.AddRemoveIface(&udp, true), 0);
  Variable seq;
  seq.name = "seq";
  seq.id = 100;
  seq.pos = 0;
  ASSERT_EQ(seq.SetType("U32LE"), 0);
  ASSERT_EQ(seq.SetExpression("x"), 0);
  Filter route;
  route.tag_onpass = true;
  route.tag_onpass_v = seq.id;
  route.pass_match = true;
  {
    Logger logger(nullptr, &mux);
    route.dest = logger.GetClient();
    mux.AddFilter(&route);
    logger.AddVar(&seq, -1);
    const std::string path = dir.path + "/seq.csv";
    logger.SetFileName(path);

    std::vector<uint32_t> logged;
    auto collect = [&] {
      std::istringstream rows(ReadFile(path));
      std::string line;
      std::getline(rows, line);  // the header
      while (std::getline(rows, line)) {
        const size_t a = line.find(", ");
        logged.push_back(static_cast<uint32_t>(std::stoul(line.substr(a + 2))));
      }
    };
    vemotest::PlainSocket sender;
    // 8,000 datagrams, 16 sent while the logger runs (the stop cuts into
    // them) and 16 while it is stopped, in each cycle; no more than kWindow
    // wait unlogged, so that the socket's buffer never overflows.
    constexpr uint32_t kTotal = 8000, kWindow = 128, kChunk = 16;
    uint32_t next = 0;
    auto send = [&] {
      for (uint32_t i = 0; i < kChunk && next < kTotal && next - logged.size() < kWindow; ++i, ++next) {
        std::vector<uint8_t> bytes(4);
        std::memcpy(bytes.data(), &next, 4);
        sender.SendTo(port, bytes);
      }
    };
    int cycles = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (logged.size() < kTotal && std::chrono::steady_clock::now() < deadline) {
      const uint64_t reads = mux.GetRxOk();
      ASSERT_EQ(logger.Start(), 0);
      send();
      // Datagrams wait for the reader: each run takes at least one burst of
      // them before it stops, however slow the machine (a stop that always
      // came first would leave them waiting in the kept socket for good).
      if (next > logged.size()) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (mux.GetRxOk() == reads && std::chrono::steady_clock::now() < limit)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      logger.Stop();
      collect();
      send();
      ++cycles;
    }
    const uint32_t total = kTotal;
    EXPECT_GE(cycles, static_cast<int>(kTotal / (2 * kChunk)));
    EXPECT_EQ(logger.LostCount(), 0u);
    EXPECT_EQ(mux.GetRxBad(), 0u);
    if (logged.size() != total) {
      std::string gaps;
      for (size_t i = 1; i < logged.size() && gaps.size() < 300; ++i)
        if (logged[i] != logged[i - 1] + 1) gaps += std::to_string(logged[i - 1]) + ".." + std::to_string(logged[i]) + " ";
      ADD_FAILURE() << "gaps: " << gaps;
    }
    ASSERT_EQ(logged.size(), total);
    for (uint32_t i = 0; i < total; ++i) {
      if (logged[i] != i) {
        ADD_FAILURE() << "row " << i << " holds " << logged[i];
        break;
      }
    }
    mux.RemoveFilter(&route);
  }
  udp.keepOpen = false;
  udp.Close();
  mux.AddRemoveIface(&udp, false);
}
