// The command panel's sending core on a real UDP interface through the real
// multiplexer: the exact bytes on a plain loopback socket, the looped-back
// copy at a loop client, the periodic list, and the tick on the multimedia
// timer's thread (skipping its turn when the mutex is taken, reporting a
// dropped send once, handing colour changes to the GUI side).
#include "app/commands/cmd_sender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "display/timer_helper.h"
#include "iface/drivers/iface_factory.h"
#include "iface/iface_mux.h"
#include "tests/app/commands/cmd_test_defs.h"
#include "tests/support/recording_consumer.h"
#include "tests/support/udp_peer.h"
#include "tests/iface/serial/pty_pair.h"
#include "tests/support/wait.h"

namespace {

using namespace vemo::app;
using Bytes = std::vector<uint8_t>;
using vemotest::PlainSocket;

using cmdtest::Command;
using cmdtest::Param;

// A UDP interface named "udp" sending to `peer`, a send-only client and a
// loop client, all subscribed as a running acquisition has them.
class CmdSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    udp.reset(CreateIfaceFromConfig(
        wxString::Format("UDP socket:127.0.0.1,%d,127.0.0.1,%d,0", vemotest::FreePort(), peer.Port()), "udp"));
    ASSERT_TRUE(udp);
    ASSERT_EQ(mux.AddRemoveIface(udp.get(), true), 0);
    client.reset(mux.NewClient(CLIENT_SEND, "cmdpanel"));
    sender.client = client.get();
    loop = std::make_unique<vemotest::RecordingConsumer>(&mux, CLIENT_LOOP);
    loop->RouteAll();
    ASSERT_EQ(loop->Start(), 0);
    ASSERT_EQ(mux.Subscribe(client.get()), 0);
  }
  void TearDown() override {
    mux.Unsubscribe(client.get());
    loop->Stop();
    loop.reset();
    client.reset();
    mux.AddRemoveIface(udp.get(), false);
  }
  // Definitions whose parameter i has the value text values[i].
  void Define(const std::vector<CmdRowText>& cmds, const std::vector<ParamRowText>& params,
              const std::vector<const char*>& values) {
    const cmdtest::Defs d(cmds, params, values);
    sources = d.sources;
    defs = d.defs;
    std::lock_guard<std::mutex> lock(sender.mutex);
    sender.SetTickCopy(defs);
  }
  // Nothing more arrives within `ms`.
  bool Quiet(int ms = 100) { return !peer.Pending(ms); }

  PlainSocket peer;
  IfaceMux mux;
  std::unique_ptr<Iface> udp;
  std::unique_ptr<IfaceClient> client;
  std::unique_ptr<vemotest::RecordingConsumer> loop;
  CmdSender sender;
  std::vector<std::shared_ptr<CmdParamSource>> sources;
  CmdDefs defs;
};

// Every kind of value source in one command, sent once: the exact bytes on
// the wire and the looped-back copy.
TEST_F(CmdSenderTest, OneShotSendsTheExactBytesAndLoopsThemBack) {
  const std::string table = ::testing::TempDir() + "cmd_sender_table.txt";
  std::ofstream(table) << "0, 7\n5000, 9\n";
  const std::string file = "file:" + table;
  Define({Command("a0 a1 a2 a3 a4 a5 a6 a7", "udp")},
         {Param("1", "0", "U16BE"), Param("1", "2", "U32LE"), Param("1", "6", "U8", "0x0f"), Param("1", "7", "U8")},
         {"0x1234", "2*t+1", file.c_str(), "NONE"});
  sender.clock = [] { return uint64_t{4000}; };
  EXPECT_EQ(sender.SendCommand(defs, 2).kind, SendProblem::kNone);
  // 2*4000+1 = 8001 = 0x1f41; the table's 9 into the low nibble of a6.
  const Bytes expected{0x12, 0x34, 0x41, 0x1f, 0x00, 0x00, 0xa9, 0xa7};
  EXPECT_EQ(peer.Receive(), expected);
  vemotest::RecordingConsumer::Packet looped;
  ASSERT_TRUE(loop->WaitForMatch([](const auto& p) { return p.direction == 1; }, 3000, &looped));
  EXPECT_EQ(looped.bytes, expected);
  EXPECT_EQ(looped.ifaceIndex, 0);
  EXPECT_EQ(mux.GetTxOk(), 1u);
}

TEST_F(CmdSenderTest, DroppedAndUnaddressedSends) {
  Define({Command("01 02", "udp"), Command("03 04", "no such interface")},
         {Param("1", "1", "U16LE"), Param("2", "0", "U8"), Param("3", "0", "U8")}, {"1", "2", "3"});
  const SendProblem offset = sender.SendCommand(defs, 0);
  EXPECT_EQ(offset.kind, SendProblem::kBadOffset);
  const SendProblem command = sender.SendCommand(defs, 2);
  EXPECT_EQ(command.kind, SendProblem::kBadCommand);
  EXPECT_EQ(command.cmd, 3);
  // A destination that names no interface is handed over and silently goes
  // nowhere.
  EXPECT_EQ(sender.SendCommand(defs, 1).kind, SendProblem::kNone);
  EXPECT_TRUE(Quiet());
  EXPECT_EQ(mux.GetTxOk() + mux.GetTxBad(), 0u);
}

TEST(CmdPeriodicRows, OneRowPerCommandInRowOrder) {
  CmdSender s;
  std::lock_guard<std::mutex> lock(s.mutex);
  const CmdSender::CmdNums nums{2, 1, 2, 3, 1};
  s.RebuildPeriodicRows({false, true, true, false, true}, nums);
  EXPECT_EQ(s.periodicRows, (std::vector<int>{1, 2}));  // row 4 is command 1 again
  s.AddPeriodicRow(0, nums);  // command 2 is listed by row 2
  s.AddPeriodicRow(3, nums);
  EXPECT_EQ(s.periodicRows, (std::vector<int>{1, 2, 3}));
  s.RebuildPeriodicRows({false, false, false, false, false}, nums);
  EXPECT_TRUE(s.periodicRows.empty());
}

// The tick sends each listed command once, in list order, with all its
// parameters. A turn that finds the mutex taken (the GUI thread at work)
// sends nothing then and is owed: the next tick sends it with its own.
TEST_F(CmdSenderTest, TickSendsTheListedCommandsAndOwesATurnWhenTheMutexIsTaken) {
  Define({Command("10 00", "udp"), Command("20 00 00", "udp")},
         {Param("2", "1", "U8"), Param("1", "1", "U8"), Param("2", "2", "U8")}, {"5", "6", "7"});
  {
    std::lock_guard<std::mutex> lock(sender.mutex);
    sender.RebuildPeriodicRows({true, true, true}, {2, 1, 2});
  }
  {
    std::lock_guard<std::mutex> lock(sender.mutex);
    sender.Tick();  // the timer thread finds the mutex taken
  }
  EXPECT_EQ(sender.skippedTicks.load(), 1u);
  EXPECT_TRUE(Quiet());
  sender.Tick();
  for (int turn = 0; turn < 2; ++turn) {
    EXPECT_EQ(peer.Receive(), (Bytes{0x20, 5, 7})) << turn;
    EXPECT_EQ(peer.Receive(), (Bytes{0x10, 6})) << turn;
  }
  EXPECT_TRUE(Quiet());
  EXPECT_EQ(sender.ticks.load(), 1u);
  sender.Tick();  // nothing owed any more: one turn
  EXPECT_EQ(peer.Receive(), (Bytes{0x20, 5, 7}));
  EXPECT_EQ(peer.Receive(), (Bytes{0x10, 6}));
  EXPECT_TRUE(Quiet());
}

// A send the tick drops is reported once per periodic run, through one
// notification until the GUI side has taken the notes.
TEST_F(CmdSenderTest, TickReportsADroppedSendOncePerRun) {
  Define({Command("01", "udp")}, {Param("1", "5", "U8")}, {"1"});
  std::atomic<int> notified{0};
  sender.notify = [&] { notified.fetch_add(1); };
  {
    std::lock_guard<std::mutex> lock(sender.mutex);
    sender.RebuildPeriodicRows({true}, {1});
  }
  for (int i = 0; i < 3; ++i) sender.Tick();
  EXPECT_EQ(notified.load(), 1);
  std::vector<SendProblem> notes = sender.TakeNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(SendProblemText(notes[0]), "Offset out of buond for parameter 1!");
  sender.Tick();
  EXPECT_TRUE(sender.TakeNotes().empty());
  EXPECT_EQ(notified.load(), 1);
  {
    std::lock_guard<std::mutex> lock(sender.mutex);
    sender.ResetReports();  // a new periodic run
  }
  sender.Tick();
  EXPECT_EQ(notified.load(), 2);
  EXPECT_EQ(sender.TakeNotes().size(), 1u);
  EXPECT_TRUE(Quiet());
}

// Periodic sending on the multimedia timer's thread: t counts from the
// timer's start, values out of range are clamped and their colour change is
// handed over; meanwhile the GUI side replaces the value source and sends
// one-shot commands under the mutex; after the stop nothing more is sent.
TEST_F(CmdSenderTest, PeriodicSendingOnTheTimerThread) {
  Define({Command("00 00 00 00 ff", "udp"), Command("ee", "udp")},
         {Param("1", "0", "U32LE", "0xffffffff", "0", "100000000", "0"), Param("2", "0", "U8")}, {"t", "1"});
  struct Tick : TimerHandler {
    CmdSender* sender;
    void OnTimer(int) override { sender->Tick(); }
  } handler;
  handler.sender = &sender;
  TimerHelper timer(&handler, 0, false);
  sender.clock = [&timer] { return timer.ElapsedUs(); };
  std::atomic<int> notified{0};
  sender.notify = [&] { notified.fetch_add(1); };
  {
    std::lock_guard<std::mutex> lock(sender.mutex);
    sender.RebuildPeriodicRows({true, false}, {1, 2});
    timer.SetPeriod(5);
    timer.Start();
  }
  std::vector<uint32_t> times;
  int oneShots = 0;
  for (int i = 0; times.size() < 20 && i < 200; ++i) {
    const Bytes b = peer.Receive();
    ASSERT_FALSE(b.empty());
    if (b.size() == 1) {
      ++oneShots;
      continue;
    }
    ASSERT_EQ(b.size(), 5u);
    EXPECT_EQ(b[4], 0xff);
    times.push_back(static_cast<uint32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24));
    // The GUI thread at work beside the tick.
    {
      std::lock_guard<std::mutex> lock(sender.mutex);
      sources[0]->Reparse(times.size() % 2 ? "t" : "t+0");
    }
    sender.SendCommand(defs, 1);
  }
  ASSERT_EQ(times.size(), 20u);
  EXPECT_GE(oneShots, 1);
  EXPECT_LT(times[0], 1000000u);  // t starts at the timer's start
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]);
  EXPECT_GE(times.back() - times.front(), 19u * 4000u);  // 5 ms apart, give or take the timer's jitter

  // Out of range: clamped, and the colour change waits for the GUI side.
  {
    std::lock_guard<std::mutex> lock(sender.mutex);
    sources[0]->Reparse("t + 200000000");
  }
  ASSERT_TRUE(vemotest::WaitFor([&] { return notified.load() > 0; }));
  int kind = 0;
  bool out = false;
  ASSERT_TRUE(vemotest::WaitFor([&] { return sources[0]->TakeColourRequest(&kind, &out); }));
  EXPECT_EQ(kind, PATCH_FUNCTION);
  EXPECT_TRUE(out);
  {
    std::lock_guard<std::mutex> lock(sender.mutex);
    timer.Stop();
  }
  Bytes last;
  while (peer.Pending(50)) last = peer.Receive();
  EXPECT_EQ(last, (Bytes{0x00, 0xe1, 0xf5, 0x05, 0xff}));  // 100000000, the range's top
  EXPECT_TRUE(Quiet());
}

// A serial line that takes no data (a pseudo-terminal whose other end reads
// nothing): the tick's write waits for the line's write time-out (500 ms +
// 50 ms a byte), but neither a one-shot send to another interface nor the
// stop of the timer waits for it.
TEST(CmdSenderStalledLine, NeitherAOneShotSendNorTheStopWaitsForTheDevice) {
  vemotest::PtyPair pty;  // nobody reads its master
  ASSERT_TRUE(pty.ok());
  PlainSocket peer;
  IfaceMux mux;
  mux.SetErrorReporter([](const wxString& m) { ADD_FAILURE() << m; });
  std::unique_ptr<Iface> ser(CreateIfaceFromConfig(
      "Generic COM Port serial driver:Device " + wxString(pty.SlavePath()) +
          ", Baud rate 115200, Parity None, Stop bits 1, End char val 0x0d, End char enable 1, Timeout val 1, "
          "Timeout enable 0, End len offs 0, End len type U8, End len enable 0",
      "ser"));
  std::unique_ptr<Iface> udp(CreateIfaceFromConfig(
      wxString::Format("UDP socket:127.0.0.1,%d,127.0.0.1,%d,0", vemotest::FreePort(), peer.Port()), "udp"));
  ASSERT_EQ(mux.AddRemoveIface(ser.get(), true), 0);
  ASSERT_EQ(mux.AddRemoveIface(udp.get(), true), 0);
  std::unique_ptr<IfaceClient> client(mux.NewClient(CLIENT_SEND, "cmdpanel"));
  ASSERT_EQ(mux.Subscribe(client.get()), 0);
  CmdSender sender(client.get());
  std::string big;  // 256 bytes a command: the line's buffer fills at once
  for (int i = 0; i < 256; ++i) big += "5a ";
  const cmdtest::Defs d({Command(big.c_str(), "ser"), Command("ee", "udp")},
                        {Param("1", "0", "U8"), Param("2", "0", "U8")}, {"NONE", "NONE"});
  struct Tick : TimerHandler {
    CmdSender* sender;
    void OnTimer(int) override { sender->Tick(); }
  } handler;
  handler.sender = &sender;
  TimerHelper timer(&handler, 0, false);
  {
    std::lock_guard<std::mutex> lock(sender.mutex);
    sender.SetTickCopy(d.defs);
    sender.RebuildPeriodicRows({true, false}, {1, 2});
    timer.SetPeriod(1);
    timer.Start();
  }
  // The line fills; then a write waits 13.3 s for its time-out, and the
  // count of commands handed over stops moving.
  ASSERT_TRUE(vemotest::WaitFor([&] { return sender.sends.load() >= 20; }, 30000));
  uint64_t seen = sender.sends.load();
  const auto quietSince = [&] {
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - since < std::chrono::milliseconds(300)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (sender.sends.load() != seen) {
        seen = sender.sends.load();
        since = std::chrono::steady_clock::now();
      }
    }
  };
  quietSince();
  const uint64_t badBefore = mux.GetTxBad();

  using Clock = std::chrono::steady_clock;
  auto t0 = Clock::now();
  EXPECT_EQ(sender.SendCommand(d.defs, 1).kind, SendProblem::kNone);
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(1000)) << "the one-shot send waited for the tick's write";
  EXPECT_EQ(peer.Receive(), (Bytes{0xee}));

  t0 = Clock::now();
  {
    SendsCut cut(&sender);
    std::lock_guard<std::mutex> lock(sender.mutex);
    timer.Stop();
  }
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(1000)) << "the stop waited for the device";
  EXPECT_EQ(mux.GetTxBad(), badBefore + 1) << "the write in progress was cut short";
  mux.Unsubscribe(client.get());
  mux.AddRemoveIface(ser.get(), false);
  mux.AddRemoveIface(udp.get(), false);
}

}  // namespace
