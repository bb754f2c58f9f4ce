// The serial port layer on real pseudo-terminals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/serial_termios.h"
#include "tests/iface/serial/fake_sysfs.h"
#include "tests/iface/serial/pty_pair.h"

using vemo::platform::SerialLine;
using vemo::platform::SerialPort;
using vemo::platform::SerialTimeouts;
using vemo::platform::TtyState;
using vemotest::PtyPair;

namespace {

// Only differences between two readings are used here, so the starting point of the clock does not
// matter.
uint64_t Now() { return vemo::platform::TickCountMs(); }

// gtest builds a new fixture for each test, so each one starts with its own pty and an unopened
// port. The port is declared after the pty and is therefore destroyed first, while the terminal it
// may hold still exists.
struct SerialPortTest : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(pty.ok()); }
  // Asks the terminal itself through the master descriptor, so the checks see the settings that
  // took effect and not what SerialPort believes it set. EXPECT is needed because ASSERT returns
  // without a value and cannot be used in a function that returns one.
  TtyState State() {
    TtyState s;
    EXPECT_EQ(vemo::platform::TtyReadState(pty.MasterFd(), &s), 0);
    return s;
  }
  PtyPair pty;
  SerialPort port;
};

TEST_F(SerialPortTest, OpenMakesTheLineRawAndKeepsOthersOut) {
  // The line must start cooked, and the next check confirms it. Otherwise the raw state seen later
  // could have been there before Open.
  pty.MakeCooked();
  ASSERT_FALSE(State().raw);
  ASSERT_EQ(port.Open(pty.SlavePath()), 0) << port.LastError();
  const TtyState s = State();
  EXPECT_TRUE(s.raw);
  EXPECT_FALSE(s.softFlow);
  EXPECT_TRUE(s.clocal);
  EXPECT_TRUE(s.cread);

  // The same object fails while the first port holds the line and succeeds after Close, so the
  // claim ends with Close and a refused Open leaves the object usable.
  SerialPort second;
  EXPECT_EQ(second.Open(pty.SlavePath()), -1);
  EXPECT_NE(second.LastError().find("in use"), std::string::npos) << second.LastError();
  port.Close();
  EXPECT_EQ(second.Open(pty.SlavePath()), 0) << second.LastError();
}

TEST_F(SerialPortTest, RawLinePassesEveryByteUnchanged) {
  pty.MakeCooked();
  ASSERT_EQ(port.Open(pty.SlavePath()), 0);
  // The 256 values include the ones a cooked line treats specially, such as 0x03, 0x0D, 0x11 and
  // 0x7F.
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  ASSERT_TRUE(pty.Send(all));
  SerialTimeouts t;
  // An upper limit of one second for slow delivery; the read ends earlier, as soon as all 256
  // bytes are in.
  t.readTotalConstant = 1000;
  port.SetTimeouts(t);
  std::vector<uint8_t> got(256);
  ASSERT_EQ(port.Read(got.data(), 256), 256);
  EXPECT_EQ(got, all);
  ASSERT_EQ(port.Write(all.data(), 256), 256);
  EXPECT_EQ(pty.Receive(256, 1000), all);
  // The 256 bytes have been taken already, so anything left would be an echo or an extra byte from
  // newline translation.
  EXPECT_TRUE(pty.Drain(30).empty()) << "no echo, no CR/NL translation";
}

TEST_F(SerialPortTest, EveryOfferedBitRateIsSetAndReadBack) {
  ASSERT_EQ(port.Open(pty.SlavePath()), 0);
  // 14400, 128000, 250000 and 256000 have no speed constant in Linux termios, so the list also
  // covers rates that must be set by number.
  for (uint32_t rate : {110u, 300u, 600u, 1200u, 2400u, 4800u, 9600u, 14400u, 19200u, 38400u, 57600u, 115200u,
                        128000u, 250000u, 256000u}) {
    SerialLine line;
    line.baud = rate;
    ASSERT_EQ(port.SetLine(line), 0) << rate << ": " << port.LastError();
    const TtyState s = State();
    EXPECT_EQ(s.ospeed, rate);
    EXPECT_EQ(s.ispeed, rate);
    EXPECT_EQ(s.dataBits, 8);
  }
}

TEST_F(SerialPortTest, StopBitsAndFlowControl) {
  ASSERT_EQ(port.Open(pty.SlavePath()), 0);
  SerialLine line;
  // These are codes, not counts: 0 is one stop bit, 1 is one and a half and 2 is two.
  line.stopBits = 2;
  ASSERT_EQ(port.SetLine(line), 0);
  EXPECT_TRUE(State().twoStopBits);
  line.stopBits = 0;
  line.parity = 2;
  line.clearHwFlow = true;
  ASSERT_EQ(port.SetLine(line), 0);  // a pty clears parity itself, but the request is valid
  EXPECT_FALSE(State().twoStopBits);
  EXPECT_FALSE(State().hwFlow);
}

TEST_F(SerialPortTest, SettingsLinuxCannotGiveFailCleanly) {
  ASSERT_EQ(port.Open(pty.SlavePath()), 0);
  SerialLine good;
  // A rate that none of the cases below asks for. If a refused request were applied in part,
  // ospeed would no longer read 19200.
  good.baud = 19200;
  ASSERT_EQ(port.SetLine(good), 0);
  // Each row spoils one field and keeps the others valid, so the refusal has a single cause. The
  // text in why must also occur in the error message.
  struct Case {
    uint32_t baud;
    int dataBits, parity, stopBits;
    const char* why;
  } cases[] = {
      {9600, 8, 0, 1, "1.5"},       {0, 8, 0, 0, "bit rate 0"}, {9600, 9, 0, 0, "data bits"},
      {9600, 4, 0, 0, "data bits"}, {9600, 8, 3, 0, "parity"},  {9600, 8, 0, 3, "stop bits"},
  };
  for (const Case& c : cases) {
    SerialLine line;
    line.baud = c.baud;
    line.dataBits = c.dataBits;
    line.parity = c.parity;
    line.stopBits = c.stopBits;
    EXPECT_EQ(port.SetLine(line), -1) << c.why;
    EXPECT_NE(port.LastError().find(c.why), std::string::npos) << port.LastError();
    EXPECT_EQ(State().ospeed, 19200u) << "the line stays as it was";
  }
}

TEST_F(SerialPortTest, OpenRefusesWhatIsNotASerialPort) {
  // mkdtemp writes the final name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char dir[] = "/tmp/vemo_serial_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/plain";
  // The temporary stream closes at the end of this statement, so the file is complete before Open
  // looks at it.
  std::ofstream(file) << "not a tty";
  EXPECT_EQ(port.Open(file), -1);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.Open(std::string(dir) + "/missing"), -1);
  EXPECT_EQ(port.Open(""), -1);
  EXPECT_EQ(port.Open("/dev/null"), -1) << "a character device that is no tty";
  EXPECT_NE(port.LastError().find("not a serial port"), std::string::npos) << port.LastError();
  EXPECT_EQ(port.Open("/dev/ptmx"), -1) << "would make a new terminal";
  EXPECT_NE(port.LastError().find("not a serial port"), std::string::npos) << port.LastError();
  EXPECT_EQ(port.Open("/dev"), -1);
  // rmdir removes only empty directories, so the file goes first.
  unlink(file.c_str());
  rmdir(dir);
  // After nothing but failed opens, even a read of zero bytes must report -1 and not a successful
  // count of 0.
  EXPECT_EQ(port.Read(nullptr, 0), -1);
  const uint8_t b = 1;
  EXPECT_EQ(port.Write(&b, 1), -1);
}

TEST_F(SerialPortTest, ImmediateReadGivesWhatIsThere) {
  ASSERT_EQ(port.Open(pty.SlavePath()), 0);
  uint8_t buf[16];
  const uint64_t t0 = Now();
  // No time-outs were set, and with the defaults a read returns at once with 0 when nothing is
  // waiting.
  EXPECT_EQ(port.Read(buf, 16), 0);
  EXPECT_LT(Now() - t0, 300u);
  pty.Send("abc");
  // The read below does not wait, so the bytes need a moment to reach the slave side first.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(port.Read(buf, 16), 3);
}

TEST_F(SerialPortTest, ReadTimeouts) {
  ASSERT_EQ(port.Open(pty.SlavePath()), 0);
  uint8_t buf[16];
  SerialTimeouts t;
  t.readInterval = 0;
  // With the interval at 0 the total alone ends this read, after about 150 ms. The check accepts
  // 140 to allow for a coarse clock.
  t.readTotalConstant = 150;
  port.SetTimeouts(t);
  uint64_t t0 = Now();
  EXPECT_EQ(port.Read(buf, 4), 0);
  EXPECT_GE(Now() - t0, 140u);

  // The interval clock starts with the first byte.
  t.readInterval = 60;
  // Far above the 2000 ms bound checked below, so only the interval can end the read in time. The
  // bytes come at about 100 ms and 60 ms of silence follow, which gives about 160 ms.
  t.readTotalConstant = 5000;
  port.SetTimeouts(t);
  std::thread dev([this] {
    // Longer than the 60 ms interval: a clock started at the call would run out before the first
    // byte and the read would return 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pty.Send("xyz");
  });
  t0 = Now();
  EXPECT_EQ(port.Read(buf, 10), 3);
  const uint64_t took = Now() - t0;
  dev.join();
  EXPECT_GE(took, 150u);
  EXPECT_LT(took, 2000u);

  // All bytes asked for end the read at once.
  pty.Send("12345");
  t0 = Now();
  EXPECT_EQ(port.Read(buf, 5), 5);
  EXPECT_LT(Now() - t0, 1000u);
}

TEST_F(SerialPortTest, CloseWakesABlockedReadAtOnce) {
  ASSERT_EQ(port.Open(pty.SlavePath()), 0);
  SerialTimeouts t;
  t.readInterval = 0;  // no time-out at all: only data or Close ends the read
  port.SetTimeouts(t);
  // Starts at a value the test does not expect, so the -1 checked below must have come from Read.
  std::atomic<int> rc{1};
  std::atomic<uint64_t> returned{0};
  std::thread reader([&] {
    uint8_t buf[8];
    rc = port.Read(buf, 8);
    returned = Now();
  });
  // Gives the reader time to be blocked inside Read before Close is called from this thread.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const uint64_t closing = Now();
  port.Close();
  reader.join();
  EXPECT_EQ(rc.load(), -1);
  EXPECT_LT(returned.load() - closing, 300u);
  EXPECT_FALSE(port.IsOpen());
  port.Close();  // twice is harmless
}

TEST_F(SerialPortTest, WriteStopsAtItsTimeoutWithAPartialCount) {
  ASSERT_EQ(port.Open(pty.SlavePath()), 0);
  SerialTimeouts t;
  t.writeTotalConstant = 100;
  port.SetTimeouts(t);
  std::vector<uint8_t> big(4 << 20, 0x55);  // far more than the pty holds; the master never reads
  const uint64_t t0 = Now();
  const int n = port.Write(big.data(), static_cast<int>(big.size()));
  // A timed-out write reports the bytes it got out, here more than 0 and fewer than 4194304, and
  // not -1.
  EXPECT_GT(n, 0);
  EXPECT_LT(n, static_cast<int>(big.size()));
  EXPECT_GE(Now() - t0, 90u);
}

TEST_F(SerialPortTest, PurgeDiscardsReceivedBytes) {
  ASSERT_EQ(port.Open(pty.SlavePath()), 0);
  pty.Send("stale");
  // Purge can only discard what has arrived, so the bytes must be in the input queue before it
  // runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(port.Purge(true, false), 0);
  uint8_t buf[8];
  EXPECT_EQ(port.Read(buf, 8), 0);
  EXPECT_EQ(port.WaitReadable(10), 0);
}

TEST_F(SerialPortTest, VanishedDeviceFailsReads) {
  ASSERT_EQ(port.Open(pty.SlavePath()), 0);
  // Closing the master hangs up the slave. The read must then give -1, which a caller can tell
  // from the 0 of a time-out.
  pty.CloseMaster();
  uint8_t buf[8];
  SerialTimeouts t;
  t.readTotalConstant = 500;
  port.SetTimeouts(t);
  EXPECT_EQ(port.Read(buf, 8), -1);
}

TEST(SerialPortList, DevicesOnlyInNaturalOrder) {
  vemotest::FakeSysfs fs;
  // Added out of order on purpose. A plain string comparison would put ttyS10 before ttyS2,
  // because '1' sorts before '2'.
  fs.Add("ttyS10", true, 4);
  fs.Add("ttyS2", true, 4);
  fs.Add("ttyS3", true, 0);  // a UART slot without hardware
  fs.Add("ttyUSB0", true);
  fs.Add("tty1", false);     // a virtual console
  fs.Add("ptmx", false);
  const std::vector<std::string> want = {"/dev/ttyS2", "/dev/ttyS10", "/dev/ttyUSB0"};
  EXPECT_EQ(vemo::platform::ListSerialPorts(fs.root, "/dev"), want);
  EXPECT_TRUE(vemo::platform::ListSerialPorts(fs.root + "/none", "/dev").empty());

  vemo::platform::SetSerialPortListRoot(fs.root, "/x");
  EXPECT_EQ(vemo::platform::ListSystemSerialPorts().front(), "/x/ttyS2");
  // The root is shared state that outlives this test, so it must not keep pointing into the fake
  // tree.
  vemo::platform::SetSerialPortListRoot("", "");
}

// The kernel's console is no port to drive a device with: writing a
// device's commands to it, or reconfiguring it, disturbs the console.
TEST(SerialPortList, LeavesOutTheKernelConsole) {
  vemotest::FakeSysfs fs;
  fs.Add("ttyS0", true, 4);
  fs.Add("ttyS1", true, 4);
  fs.Add("ttyUSB0", true);
  fs.Add("console", false);
  // Every name in the file counts, not just the first: tty0 is no listed port, yet ttyS0 after it
  // must still be left out.
  std::ofstream(fs.root + "/console/active") << "tty0 ttyS0\n";  // two consoles, the last one preferred
  std::vector<std::string> want = {"/dev/ttyS1", "/dev/ttyUSB0"};
  EXPECT_EQ(vemo::platform::ListSerialPorts(fs.root, "/dev"), want);
  // Opening the stream truncates the file. ttyS0 must now come back and ttyUSB0 go, so the console
  // list has to be read anew on each call.
  std::ofstream(fs.root + "/console/active") << "ttyUSB0\n";
  want = {"/dev/ttyS0", "/dev/ttyS1"};
  EXPECT_EQ(vemo::platform::ListSerialPorts(fs.root, "/dev"), want);

  // This machine's own console, where it has one on a serial port.
  std::ifstream active("/sys/class/tty/console/active");
  std::string name;
  // Where the file does not exist the stream is in a failed state and the loop body never runs.
  while (active >> name) {
    const std::vector<std::string> ports = vemo::platform::ListSerialPorts();
    EXPECT_EQ(std::find(ports.begin(), ports.end(), "/dev/" + name), ports.end()) << name;
  }
}

}  // namespace
