// QelCanIface against the simulated SJA1000 board: controller set-up per bit
// rate, frames both ways, the reset time-outs, overrun and refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "iface/can/qel_can_iface.h"
#include "iface/drivers/iface_factory.h"
#include "tests/support/sja1000_sim.h"

using namespace vemo::platform;
using Frame = Sja1000Sim::Frame;

namespace {

constexpr uint16_t kBase = 0xCE00;

struct Board : ::testing::Test {
  std::shared_ptr<Sja1000Sim> sim = std::make_shared<Sja1000Sim>(kBase);
  QelCanIface qel;
  void SetUp() override {
    qel.SetPortIo(sim);
    qel.base = kBase;
  }
  std::vector<PacketRec> Records(int n) {
    std::vector<PacketRec> r(static_cast<size_t>(n));
    for (auto& p : r) p.ResizeBuffer(16);
    return r;
  }
  static Frame F(uint16_t id, std::vector<uint8_t> data, bool rtr = false, int dlc = -1) {
    Frame f;
    f.id = id;
    f.rtr = rtr;
    f.dlc = static_cast<uint8_t>(dlc < 0 ? data.size() : static_cast<size_t>(dlc));
    if (!data.empty()) std::memcpy(f.data, data.data(), std::min<size_t>(data.size(), 8));
    return f;
  }
};

TEST(QelCanConfig, DefaultsRoundTripAndFactory) {
  QelCanIface q;
  EXPECT_EQ("Device 0, Base 0x0, Baudrate 0, ID len 11", q.GetConfig());
  EXPECT_EQ("QEL001/QEL001A CAN driver", q.GetDriverName());
  EXPECT_EQ(1, q.GetMaxPacketsPerRead());
  EXPECT_EQ(16, q.GetMaxPacketSize());
  struct Case {
    const char* text;
    int device, base, baud, idLen;
  } cases[] = {
      {"Device 2, Base 0xce00, Baudrate 4, ID len 11", 2, 0xCE00, 4, 11},
      {"Device 1, Base ce00, Baudrate a, ID len 29", 1, 0xCE00, 0, 29},  // no rate 0xa: kept; ID len as written
      {"Device 9, Base 0x300, Baudrate 4, ID len 11", 3, 0x300, 4, 11},   // no controller 9: kept
      {"Device x, Base zz, Baudrate 3, ID len", 3, 0x300, 3, 5},         // no numbers: kept
  };
  for (const Case& k : cases) {
    QelCanIface c;
    c.device = 3;
    c.base = 0x300;
    c.idLen = 5;
    c.SetConfig(k.text);
    EXPECT_EQ(k.device, c.device) << k.text;
    EXPECT_EQ(k.base, c.base) << k.text;
    EXPECT_EQ(k.baud, c.baudIndex) << k.text;
    EXPECT_EQ(k.idLen, c.idLen) << k.text;
    QelCanIface again;
    again.SetConfig(c.GetConfig());
    EXPECT_EQ(c.GetConfig(), again.GetConfig());
  }
  std::unique_ptr<Iface> made(CreateIfaceFromConfig("QEL001/QEL001A CAN driver:Device 2, Base 0xCE00, Baudrate 1, ID len 11", "Q"));
  auto* q2 = dynamic_cast<QelCanIface*>(made.get());
  ASSERT_NE(nullptr, q2);
  EXPECT_EQ(0xCE00, q2->base);
  EXPECT_EQ(1, q2->baudIndex);
}

TEST_F(Board, OpenProgramsTheControllerForEachBitRate) {
  const uint8_t btr0[] = {0xC7, 0xC7, 0xC2, 0xC1, 0x00};
  const uint8_t btr1[] = {0x39, 0x27, 0x3A, 0x27, 0x27};
  for (int rate = 0; rate < 6; ++rate) {
    qel.baudIndex = rate;
    qel.device = rate % 4;
    ASSERT_EQ(0, qel.Open());
    const int r = rate < 5 ? rate : 4;  // an index past the table runs at 1000 kbit/s
    const int ctrl = qel.device;
    EXPECT_EQ(btr0[r], sim->Peek(ctrl, 6)) << rate;
    EXPECT_EQ(btr1[r], sim->Peek(ctrl, 7)) << rate;
    EXPECT_EQ(0x48, sim->Peek(ctrl, 31));
    EXPECT_EQ(0x00, sim->Peek(ctrl, 4));
    EXPECT_EQ(0xFF, sim->Peek(ctrl, 5));
    EXPECT_EQ(0x0A, sim->Peek(ctrl, 8));
    EXPECT_FALSE(sim->InReset(ctrl));
  }
  // The register block of device 2 at base 0xCE00 is 0xCE40: every access
  // of that open stays inside it.
  sim->ClearLog();
  qel.device = 2;
  ASSERT_EQ(0, qel.Open());
  auto log = sim->Log();
  ASSERT_FALSE(log.empty());
  for (const auto& a : log) {
    EXPECT_GE(a.port, 0xCE40);
    EXPECT_LT(a.port, 0xCE60);
  }
  // The set-up order: reset request first, leave reset last.
  EXPECT_TRUE(log.front().write);
  EXPECT_EQ(0xCE40, log.front().port);
  EXPECT_EQ(1, log.front().value);
}

TEST_F(Board, ControllerThatNeverChangesModeTimesOut) {
  // A controller stuck in reset (it powers up there) never runs.
  sim->SetModeChangeReads(-1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(-1, qel.Open());
  EXPECT_EQ("Timeout su attesa modo operativo ce00\n", testing::internal::GetCapturedStderr());
  EXPECT_EQ("the controller at port 0xce00 did not leave reset", qel.GetOpenError());

  // One stuck in operating mode never enters reset.
  auto s2 = std::make_shared<Sja1000Sim>(kBase);
  qel.SetPortIo(s2);
  s2->SetModeChangeReads(0);
  ASSERT_EQ(0, qel.Open());
  s2->SetModeChangeReads(-1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(-1, qel.Open());
  EXPECT_EQ("Timeout su attesa reset ce00\n", testing::internal::GetCapturedStderr());

  // A slow one is waited for.
  auto s3 = std::make_shared<Sja1000Sim>(kBase);
  qel.SetPortIo(s3);
  s3->SetModeChangeReads(60000);
  EXPECT_EQ(0, qel.Open());
}

TEST_F(Board, NoBoardAtThePortTimesOutAndSystemPortsAreNeverTouched) {
  qel.base = 0xD000;  // the board sits at 0xCE00
  testing::internal::CaptureStderr();
  EXPECT_EQ(-1, qel.Open());
  EXPECT_EQ("Timeout su attesa reset d000\n", testing::internal::GetCapturedStderr());
  EXPECT_EQ("the controller at port 0xd000 did not enter reset (no board there?)", qel.GetOpenError());

  for (int32_t base : {0x0, 0x20, 0x60, 0xFF}) {
    sim->ClearLog();
    qel.base = base;
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, qel.Open()) << base;
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_TRUE(sim->Log().empty()) << "a port below 0x100 was touched";
    auto recs = Records(1);
    int count = 1;
    EXPECT_EQ(IFACE_NO_DATA, qel.Read(recs.data(), &count));
    const uint8_t p[] = {1, 0, 0, 0};
    EXPECT_EQ(-1, qel.Write(p, 4));
    EXPECT_TRUE(sim->Log().empty());
  }
  qel.base = 0xFFF0;  // the block would run past the last port
  EXPECT_EQ(-1, qel.Open());
}

TEST_F(Board, ReceivedFramesBecomePackets) {
  ASSERT_EQ(0, qel.Open());
  auto recs = Records(1);
  int count = 1;
  EXPECT_EQ(IFACE_NO_DATA, qel.Read(recs.data(), &count));
  EXPECT_EQ(0, count);

  ASSERT_TRUE(sim->Receive(0, F(0x123, {1, 2})));
  ASSERT_TRUE(sim->Receive(0, F(0x7FF, {1, 2, 3, 4, 5, 6, 7, 8}, false, 12)));
  ASSERT_TRUE(sim->Receive(0, F(0x0AB, {}, true, 3)));  // a remote request for three bytes
  ASSERT_TRUE(sim->Receive(0, F(0x001, {9})));
  const uint64_t t0 = qel.GetTimestamp();
  std::vector<std::vector<uint8_t>> got;
  for (int i = 0; i < 4; ++i) {
    count = 1;
    ASSERT_EQ(0, qel.Read(recs.data(), &count));
    ASSERT_EQ(1, count);
    got.emplace_back(recs[0].data, recs[0].data + recs[0].len);
    EXPECT_GE(recs[0].timestamp, t0);
    EXPECT_LE(recs[0].timestamp, qel.GetTimestamp());
  }
  EXPECT_EQ((std::vector<uint8_t>{0x23, 0x01, 0, 0, 1, 2}), got[0]);
  EXPECT_EQ(12u, got[1].size());
  EXPECT_EQ(0xFF, got[1][0]);
  EXPECT_EQ(0x07, got[1][1]);
  // Header bit 30 marks the remote request; no bytes of other frames.
  EXPECT_EQ((std::vector<uint8_t>{0xAB, 0x00, 0, 0x40, 0, 0, 0}), got[2]);
  EXPECT_EQ((std::vector<uint8_t>{0x01, 0x00, 0, 0, 9}), got[3]);
  EXPECT_EQ(0, sim->FifoFrames(0));
  count = 1;
  EXPECT_EQ(IFACE_NO_DATA, qel.Read(recs.data(), &count));

  // Several records offered: several frames per read.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(sim->Receive(0, F(static_cast<uint16_t>(0x100 + i), {static_cast<uint8_t>(i)})));
  auto many = Records(5);
  count = 5;
  ASSERT_EQ(0, qel.Read(many.data(), &count));
  EXPECT_EQ(3, count);
  EXPECT_EQ(2, many[2].data[4]);
}

TEST_F(Board, OverrunIsClearedAndCounted) {
  ASSERT_EQ(0, qel.Open());
  int taken = 0;
  while (sim->Receive(0, F(0x200, {1, 2, 3, 4, 5, 6, 7, 8}))) ++taken;  // 10 bytes a frame in 64
  EXPECT_EQ(6, taken);
  EXPECT_TRUE(sim->Overrun(0));  // the board reports the frames it lost
  auto recs = Records(1);
  int count = 1;
  ASSERT_EQ(0, qel.Read(recs.data(), &count));
  EXPECT_EQ(1u, qel.Overruns());
  EXPECT_FALSE(sim->Overrun(0));  // cleared, so that the next loss is seen
  for (int i = 1; i < taken; ++i) {
    count = 1;
    ASSERT_EQ(0, qel.Read(recs.data(), &count));
  }
  count = 1;
  EXPECT_EQ(IFACE_NO_DATA, qel.Read(recs.data(), &count));
  EXPECT_EQ(1u, qel.Overruns());  // cleared: not counted again
  // The next loss is seen again.
  while (sim->Receive(0, F(0x200, {1}))) {
  }
  while (count = 1, qel.Read(recs.data(), &count) == 0) {
  }
  EXPECT_EQ(2u, qel.Overruns());
}

TEST_F(Board, WriteLoadsTheTransmitBufferAndRefusesWhatTheBoardCannotSend) {
  ASSERT_EQ(0, qel.Open());
  const uint8_t a[] = {0x23, 0x01, 0, 0, 0xAA};
  const uint8_t empty[] = {0x7F, 0x00, 0, 0};
  const uint8_t full[] = {0xFF, 0x07, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(0, qel.Write(a, sizeof a));
  EXPECT_EQ(0, qel.Write(empty, sizeof empty));
  EXPECT_EQ(0, qel.Write(full, sizeof full));
  auto sent = sim->TakeTransmitted(0);
  ASSERT_EQ(3u, sent.size());
  EXPECT_EQ(0x123, sent[0].id);
  EXPECT_EQ(1, sent[0].dlc);
  EXPECT_EQ(0xAA, sent[0].data[0]);
  EXPECT_FALSE(sent[0].rtr);
  EXPECT_EQ(0x7F, sent[1].id);
  EXPECT_EQ(0, sent[1].dlc);
  EXPECT_EQ(0x7FF, sent[2].id);
  EXPECT_EQ(8, sent[2].data[7]);

  const std::vector<std::vector<uint8_t>> refused = {
      {0x23, 0x01, 0},                                 // too short
      {0x23, 0x01, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9},   // too long
      {0x00, 0x00, 0, 0x80},                           // a 29-bit identifier
      {0x23, 0x01, 0, 0x40},                           // a remote request
      {0x00, 0x08, 0, 0},                              // 0x800 is no 11-bit identifier
      {0x00, 0x00, 1, 0},
  };
  for (const auto& p : refused) EXPECT_EQ(-1, qel.Write(p.data(), static_cast<int>(p.size())));
  EXPECT_TRUE(sim->TakeTransmitted(0).empty());

  // A busy transmit buffer: -1 at once, no wait.
  sim->SetTransmitHold(0, true);
  EXPECT_EQ(0, qel.Write(a, sizeof a));
  EXPECT_EQ(-1, qel.Write(empty, sizeof empty));
  sim->CompleteTransmit(0);
  EXPECT_EQ(0, qel.Write(empty, sizeof empty));
  sim->CompleteTransmit(0);
  sent = sim->TakeTransmitted(0);
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(0x123, sent[0].id);
  EXPECT_EQ(0x7F, sent[1].id);
}

TEST_F(Board, ReopeningResetsAwayWhatWaitedAndCloseLeavesTheControllerRunning) {
  ASSERT_EQ(0, qel.Open());
  ASSERT_TRUE(sim->Receive(0, F(0x10, {1})));
  qel.Abort();
  qel.Close();
  EXPECT_FALSE(sim->InReset(0));
  ASSERT_TRUE(sim->Receive(0, F(0x11, {2})));  // arrives while stopped
  EXPECT_EQ(2, sim->FifoFrames(0));
  ASSERT_EQ(0, qel.Open());
  EXPECT_EQ(0, sim->FifoFrames(0));
}

TEST_F(Board, ReaderAndSenderRunTogether) {
  ASSERT_EQ(0, qel.Open());
  std::atomic<bool> stop{false};
  std::atomic<int> got{0};
  std::thread reader([&] {
    auto recs = Records(1);
    while (!stop.load()) {
      int count = 1;
      if (qel.Read(recs.data(), &count) == 0) ++got;
    }
  });
  const uint8_t p[] = {0x23, 0x01, 0, 0, 0xAA};
  int sentOk = 0;
  for (int i = 0; i < 200; ++i) {
    while (!sim->Receive(0, F(0x321, {static_cast<uint8_t>(i)}))) std::this_thread::yield();
    if (qel.Write(p, sizeof p) == 0) ++sentOk;
  }
  while (got.load() < 200) std::this_thread::yield();
  stop = true;
  reader.join();
  EXPECT_EQ(200, got.load());
  EXPECT_EQ(200, sentOk);
  EXPECT_EQ(200u, sim->TakeTransmitted(0).size());
}

// Without port access the open fails at once and says so: it does not wait
// through 65,535 reads for a controller it could never have reached.
TEST(QelCanPorts, WithoutPortAccessNothingIsTouchedAndOpenSaysWhy) {
  LinuxPortIo io;
  io.Initialize();
  uint32_t v = 123;
  if (io.Method().rfind("none", 0) != 0 && io.Method() != "ioperm") GTEST_SKIP() << "this machine has " << io.Method();
  // Without permission no port is read or written: reads give 0.
  const bool readable = io.GetPortVal(0x2F8, &v, 1);
  if (readable) GTEST_SKIP() << "this process may use I/O ports";
  EXPECT_EQ(0u, v);
  EXPECT_FALSE(io.SetPortVal(0xCE00, 1, 1));
  QelCanIface q;  // the real port layer
  q.base = 0xCE00;
  testing::internal::CaptureStderr();
  EXPECT_EQ(-1, q.Open());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::string::npos, err.find("Timeout")) << err;
  const wxString why = q.GetOpenError();
  EXPECT_TRUE(why.StartsWith("no access to the I/O ports 0xce00 to 0xce1f: ")) << why;
  EXPECT_NE(wxNOT_FOUND, why.Find("ioperm")) << why;
}

}  // namespace
