// The dynamometer driver against a simulated DSP6001 controller on a pty.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "iface/drivers/iface_factory.h"
#include "iface/serial/magtrol_iface.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "tests/iface/serial/dsp6001_sim.h"
#include "tests/iface/serial/pty_pair.h"

using vemotest::Dsp6001Sim;
using vemotest::PtyPair;
using Bytes = std::vector<uint8_t>;

namespace {

uint64_t NowMs() { return vemo::platform::TickCountMs(); }

// Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more never shifts
// into the sign bit of an int. FF FF FF FF gives -1.
int32_t LE32(const uint8_t* b) {
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

// An answer is S, five speed characters, T, five torque characters, R or L, CR and LF. The packet
// made from it holds two little-endian 32-bit numbers, the speed and then the torque in
// thousandths, negative for L: "S  120T0.500L" gives 120 and -500.
TEST(MagtrolParse, Answers) {
  struct Case {
    const char* answer;  // 13 characters, CR LF appended
    bool ok;
    int32_t speed, torque;
  } cases[] = {
      {"S 1500T1.234R", true, 1500, 1234},
      {"S  120T0.500L", true, 120, -500},
      {"S 1500T1.005R", true, 1500, 1005},  // the digits, not the double 1004.999...
      {"S     T00000R", true, 0, 0},
      {"S99999T99999L", true, 99999, -99999000},
      {"S 1 2 T.1239R", true, 1, 123},     // speed stops at the blank; torque truncated
      {"S00042T12.5 R", false, 0, 0},      // blank in the torque
      {"X 1500T1.234R", false, 0, 0},
      {"S 1500T1.2a4R", false, 0, 0},
      {"S 1500T1..34R", false, 0, 0},
      {"S 15-0T1.234R", false, 0, 0},
      {"S 1500X1.234R", false, 0, 0},
      {"S 1500T1.234N", false, 0, 0},
  };
  for (const Case& c : cases) {
    uint8_t answer[15];
    std::memcpy(answer, c.answer, 13);
    answer[13] = '\r';
    answer[14] = '\n';
    uint8_t packet[8] = {};
    ASSERT_EQ(MagtrolIface::ParseAnswer(answer, packet), c.ok) << c.answer;
    // A refused answer promises nothing about the packet's contents, so they are not compared.
    if (!c.ok) continue;
    EXPECT_EQ(LE32(packet), c.speed) << c.answer;
    EXPECT_EQ(LE32(packet + 4), c.torque) << c.answer;
  }
  uint8_t noCr[15];
  // Well formed except for byte 13, which is LF where CR belongs; that alone must refuse it.
  std::memcpy(noCr, "S 1500T1.234R\n\n", 15);
  uint8_t packet[8];
  EXPECT_FALSE(MagtrolIface::ParseAnswer(noCr, packet));
}

// The data is a little-endian number of thousandths: DC 05 00 00 is 0x05DC, or 1500, and becomes
// "Q1.500". Four bytes are read as signed and a fifth is ignored. For -1 the whole part is 0, so
// the minus sign cannot come from printing that part; the most negative value, 80 in the top byte,
// has no positive counterpart in 32 bits.
TEST(MagtrolWrite, QCommands) {
  struct Case {
    Bytes data;
    const char* text;
  } cases[] = {
      {{0xDC, 0x05, 0x00, 0x00}, "Q1.500"},
      {{0xFF, 0xFF, 0xFF, 0xFF}, "Q-0.001"},
      {{0x0A}, "Q0.010"},
      {{0xED, 0x03, 0x00, 0x00}, "Q1.005"},
      {{0xFF, 0xFF, 0xFF}, "Q16777.215"},    // fewer than 4 bytes are unsigned
      {{0x00, 0x00, 0x00, 0x80, 0x99}, "Q-2147483.648"},
      {{0x18, 0xFC, 0xFF, 0xFF}, "Q-1.000"},
      {{}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MagtrolIface::QCommand(c.data.data(), static_cast<int>(c.data.size())), c.text);
}

// Whatever SetConfig accepts here must come back from GetConfig character for character, even with
// an empty device name.
TEST(MagtrolConfig, RoundTripAndFields) {
  MagtrolIface m;
  EXPECT_EQ(m.configured, 0);
  m.SetConfig("Device COM7, Baud rate 19200");
  EXPECT_EQ(m.configured, 1);
  EXPECT_EQ(m.device, "COM7");
  EXPECT_EQ(m.baud, 19200);
  EXPECT_EQ(m.GetConfig(), "Device COM7, Baud rate 19200");
  for (const char* text : {"Device /dev/ttyUSB0, Baud rate 9600", "Device /dev/serial/by-id/usb-x, Baud rate 300",
                           "Device , Baud rate 1200"}) {
    MagtrolIface a;
    a.SetConfig(text);
    EXPECT_EQ(a.GetConfig(), text);
  }
  // The text before the colon selects the driver and the rest is its configuration.
  std::unique_ptr<Iface> i(CreateIfaceFromConfig("Magtrol serial driver:Device COM3, Baud rate 9600", "M1"));
  auto* mi = dynamic_cast<MagtrolIface*>(i.get());
  ASSERT_NE(mi, nullptr);
  EXPECT_EQ(mi->name, "M1");
  EXPECT_EQ(mi->device, "COM3");
  EXPECT_EQ(mi->baud, 9600);
  EXPECT_EQ(mi->GetDriverName(), "Magtrol serial driver");
  // Room for the raw 15-byte answer, although a delivered packet has only 8 bytes.
  EXPECT_EQ(mi->GetMaxPacketSize(), 15);
  EXPECT_EQ(mi->GetTimestampUnit(), 1000u);
}

// Leaves the driver configured but closed, because Open needs an answer: each test that opens m
// starts its simulator first. TearDown also runs when m was never opened or is already closed, so
// Close must allow both.
struct MagtrolPty : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    m.SetConfig("Device " + wxString(pty.SlavePath()) + ", Baud rate 9600");
  }
  void TearDown() override { m.Close(); }

  // Runs one Read; count goes in as the room for records and comes back as the number filled. The
  // outputs are written only on success, so after a failed poll the caller's variables keep their
  // old values.
  int Poll(int32_t* speed = nullptr, int32_t* torque = nullptr, uint64_t* ts = nullptr) {
    PacketRec rec;
    rec.ResizeBuffer(m.GetMaxPacketSize());
    int count = 1;
    const int rc = m.Read(&rec, &count);
    if (rc == 0) {
      EXPECT_EQ(count, 1);
      EXPECT_EQ(rec.len, 8);
      if (speed) *speed = LE32(rec.data);
      if (torque) *torque = LE32(rec.data + 4);
      if (ts) *ts = rec.timestamp;
    }
    return rc;
  }

  PtyPair pty;
  MagtrolIface m;
};

TEST_F(MagtrolPty, OpenIdentifiesThenPollsGiveSpeedAndTorque) {
  Dsp6001Sim sim(&pty);  // a 26-byte identification: more than Open reads
  ASSERT_EQ(m.Open(), 0);
  sim.SetReading(1500, "1.234", 'R');
  int32_t speed = 0, torque = 0;
  uint64_t ts = 0;
  // Taken before the poll, so that together with a second look at the clock it brackets the
  // packet's timestamp.
  const uint64_t before = m.GetTimestamp();
  ASSERT_EQ(Poll(&speed, &torque, &ts), 0) << "the rest of the identification was drained";
  EXPECT_EQ(speed, 1500);
  EXPECT_EQ(torque, 1234);
  EXPECT_GE(ts, before);
  EXPECT_LE(ts, m.GetTimestamp());
  EXPECT_LT(ts, 1ull << 32);

  sim.SetReading(120, "0.500", 'L');
  ASSERT_EQ(Poll(&speed, &torque), 0);
  EXPECT_EQ(speed, 120);
  EXPECT_EQ(torque, -500);
  // The exact list shows that Open asks once and that each poll sends a single OD, with no
  // repeats.
  const std::vector<std::string> want = {"*IDN?", "OD", "OD"};
  EXPECT_EQ(sim.Commands(), want);
}

TEST_F(MagtrolPty, WrongOrMissingIdentificationFailsOpen) {
  // Too short, one digit off, and a bare line end. Each gets its own pty, so no bytes carry over
  // from one case to the next.
  for (const char* identity : {"DSP600\r\n", "DSP6000 REV 1\r\n", "\r\n"}) {
    PtyPair pair;
    Dsp6001Sim sim(&pair, identity);
    MagtrolIface d;
    d.SetConfig("Device " + wxString(pair.SlavePath()) + ", Baud rate 9600");
    EXPECT_EQ(d.Open(), -1) << identity;
    vemo::platform::SerialPort probe;
    EXPECT_EQ(probe.Open(pair.SlavePath()), 0) << "the port was closed again";
  }
  MagtrolIface none;
  EXPECT_EQ(none.Open(), -1) << "no device";
  MagtrolIface noRate;
  // The text stops before the number, which leaves the rate at 0; Open must refuse that even
  // though the device exists.
  noRate.SetConfig("Device " + wxString(pty.SlavePath()) + ", Baud rate");
  EXPECT_EQ(noRate.Open(), -1) << "bit rate 0";
}

TEST_F(MagtrolPty, GarbledAnswerIsNoDataAndTheNextPollWorks) {
  Dsp6001Sim sim(&pty);
  ASSERT_EQ(m.Open(), 0);
  sim.SetReading(700, "2.000", 'R');
  sim.mode = Dsp6001Sim::Mode::kGarbled;
  // All 15 bytes arrive but do not parse, which is reported as no data; a controller that stays
  // silent gives -1 instead.
  EXPECT_EQ(Poll(), IFACE_NO_DATA);
  sim.mode = Dsp6001Sim::Mode::kNormal;
  int32_t speed = 0, torque = 0;
  ASSERT_EQ(Poll(&speed, &torque), 0);
  EXPECT_EQ(speed, 700);
  EXPECT_EQ(torque, 2000);
}

// With the stray byte the answer is 16 bytes long. A plain 15-byte read would start at '#' and
// stop at the CR, leaving the LF to shift the next answer, so the driver has to find the start of
// the answer again within the same poll.
TEST_F(MagtrolPty, StrayBytesDoNotShiftLaterAnswers) {
  Dsp6001Sim sim(&pty);
  ASSERT_EQ(m.Open(), 0);
  sim.SetReading(42, "0.042", 'R');
  sim.mode = Dsp6001Sim::Mode::kStrayByte;  // "#S   42T0.042R\r\n"
  int32_t speed = 0, torque = 0;
  ASSERT_EQ(Poll(&speed, &torque), 0);
  EXPECT_EQ(speed, 42);
  EXPECT_EQ(torque, 42);
  sim.mode = Dsp6001Sim::Mode::kNormal;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Poll(&speed, &torque), 0) << i;
    EXPECT_EQ(speed, 42);
  }
}

TEST_F(MagtrolPty, NoiseWithoutLineEndEndsThePoll) {
  Dsp6001Sim sim(&pty);
  ASSERT_EQ(m.Open(), 0);
  sim.mode = Dsp6001Sim::Mode::kNoise;
  const uint64_t t0 = NowMs();
  EXPECT_EQ(Poll(), IFACE_NO_DATA);
  // The 200 characters come at once, so the poll must end on their number and not sit out the full
  // answer time of 700 + 15 * 100 = 2200 ms.
  EXPECT_LT(NowMs() - t0, 2000u);
  sim.mode = Dsp6001Sim::Mode::kNormal;
  sim.SetReading(1, "1.000", 'R');
  int32_t speed = 0;
  ASSERT_EQ(Poll(&speed), 0) << "the noise left over was discarded";
  EXPECT_EQ(speed, 1);
}

TEST_F(MagtrolPty, LateAcknowledgementDoesNotBreakPolls) {
  Dsp6001Sim sim(&pty);
  ASSERT_EQ(m.Open(), 0);
  sim.SetReading(900, "3.300", 'R');
  sim.ackDelayMs = 1100;  // after the 900 ms the acknowledgement read waits
  const Bytes load = {0xDC, 0x05, 0x00, 0x00};
  // Write succeeds although no acknowledgement came within its 900 ms. The simulator is still
  // asleep then, and its CR LF arrives about 200 ms later, in front of the answer to the first
  // poll below.
  EXPECT_EQ(m.Write(load.data(), 4), 0);
  // Affects later commands only; the delay under way was read before the simulator went to sleep.
  sim.ackDelayMs = 0;
  int32_t speed = 0, torque = 0;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Poll(&speed, &torque), 0) << i;
    EXPECT_EQ(speed, 900);
    EXPECT_EQ(torque, 3300);
  }
  bool sawQ = false;
  for (const std::string& c : sim.Commands()) sawQ |= c == "Q1.500";
  EXPECT_TRUE(sawQ);
}

TEST_F(MagtrolPty, SilentControllerEndsThePollAndReleasesTheLine) {
  Dsp6001Sim sim(&pty);
  ASSERT_EQ(m.Open(), 0);
  sim.mode = Dsp6001Sim::Mode::kSilent;
  // 1 is neither success nor failure, so a Write that never ran would show.
  std::atomic<int> writeRc{1};
  std::atomic<uint64_t> writeDone{0};
  uint64_t t0 = NowMs();
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // while the poll waits
    const uint8_t v = 5;
    writeRc = m.Write(&v, 1);
    writeDone = NowMs();
  });
  // Waits about 2200 ms for an answer that never comes, while the sender asks for the line after
  // 200 ms.
  EXPECT_EQ(Poll(), -1);
  const uint64_t pollTook = NowMs() - t0;
  sender.join();
  EXPECT_GE(pollTook, 2000u) << "700 ms + 100 ms per byte for the 15-byte answer";
  EXPECT_LT(pollTook, 4000u);
  EXPECT_EQ(writeRc.load(), 0) << "the send waited for the poll, then went out";
  EXPECT_LT(writeDone.load() - t0, 4500u);

  // Only "S    0T0" is sent. Those 8 bytes must not end up in front of the next answer, which the
  // torque of 5 at the end confirms.
  sim.mode = Dsp6001Sim::Mode::kPartial;
  t0 = NowMs();
  EXPECT_EQ(Poll(), -1) << "half an answer, then silence";
  EXPECT_LT(NowMs() - t0, 4000u);
  sim.mode = Dsp6001Sim::Mode::kNormal;
  sim.SetReading(5, "0.005", 'R');
  int32_t speed = 0, torque = 0;
  ASSERT_EQ(Poll(&speed, &torque), 0);
  EXPECT_EQ(torque, 5);
}

TEST_F(MagtrolPty, AbortEndsAPollAtOnce) {
  Dsp6001Sim sim(&pty);
  ASSERT_EQ(m.Open(), 0);
  sim.mode = Dsp6001Sim::Mode::kSilent;
  std::atomic<int> rc{1};
  std::atomic<uint64_t> ended{0};
  std::thread reader([&] {
    rc = Poll();
    ended = NowMs();
  });
  // Gives the reader time to be waiting inside its poll, so that Abort has something to interrupt.
  // Left alone, that poll would last about 2200 ms, far beyond the 300 ms allowed below.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const uint64_t aborted = NowMs();
  m.Abort();
  reader.join();
  EXPECT_EQ(rc.load(), -1);
  EXPECT_LT(ended.load() - aborted, 300u);
  m.Close();
  const uint8_t v = 1;
  EXPECT_EQ(m.Write(&v, 1), -1) << "closed";
  // An empty write succeeds even on a closed port.
  EXPECT_EQ(m.Write(&v, 0), 0) << "nothing to send";
}

// A controller that answers each poll in 20 ms is polled back to back by the
// reader thread; a sender's Write waits for the poll in progress and then
// has the line: between two of its commands at most one poll goes out.
// (With a plain mutex the reader, asking again at once after each poll,
// took the line back before the waiting writer woke, poll after poll.)
TEST_F(MagtrolPty, AWriteWaitsForOnePollOnly) {
  Dsp6001Sim sim(&pty);
  sim.answerDelayMs = 20;
  ASSERT_EQ(m.Open(), 0);
  std::atomic<bool> stop{false};
  std::atomic<int> polls{0};
  // Counts polls whether or not they succeed, so the wait for two of them below ends even if the
  // polls fail.
  std::thread reader([&] {
    while (!stop.load()) {
      Poll();
      polls.fetch_add(1);
    }
  });
  while (polls.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  constexpr int kWrites = 20;
  for (int i = 0; i < kWrites; ++i) {
    const Bytes v = {static_cast<uint8_t>(i), 0, 0, 0};
    ASSERT_EQ(m.Write(v.data(), 4), 0) << i;
  }
  stop = true;
  // Joined before the log is read, so no further polls are added to it.
  reader.join();
  // Between two writes the reader gets one turn. A writer thread that the
  // machine held up for longer than a poll may see a second one now and
  // then; a writer kept out poll after poll sees many.
  int writes = 0, pollsBetween = 0, longWaits = 0, most = 0;
  for (const std::string& c : sim.Commands()) {
    if (c == "OD") {
      ++pollsBetween;
    } else if (c[0] == 'Q') {
      // Polls before the first write are not judged, since the reader had the line to itself then.
      // OD OD Q OD Q OD OD Q counts three writes, one long wait and a most of 2.
      if (writes > 0 && pollsBetween > 1) ++longWaits;
      if (writes > 0) most = std::max(most, pollsBetween);
      ++writes;
      pollsBetween = 0;
    }
  }
  EXPECT_EQ(writes, kWrites);
  EXPECT_LE(longWaits, 2) << "writes waited through several polls; at most " << most;
  // Even the tolerated long waits may span no more than two polls.
  EXPECT_LE(most, 2);
}

TEST_F(MagtrolPty, WriteSendsTheLoadCommand) {
  Dsp6001Sim sim(&pty);
  ASSERT_EQ(m.Open(), 0);
  const Bytes v = {0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_EQ(m.Write(v.data(), 4), 0);
  // The simulator logs a command before acknowledging it and Write waits for the acknowledgement,
  // so the log already holds the Q line. No OD appears, because neither Open nor Write polls.
  const std::vector<std::string> want = {"*IDN?", "Q-0.001"};
  EXPECT_EQ(sim.Commands(), want);
}

}  // namespace
