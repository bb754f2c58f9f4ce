// Both serial drivers on ptys, read by the multiplexer's reader threads and
// delivered to a consumer thread; sends go out on the lines and come back as
// loop-back packets.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "iface/client_thread.h"
#include "iface/data_filter.h"
#include "iface/iface_mux.h"
#include "iface/serial/magtrol_iface.h"
#include "iface/serial/uart_iface.h"
#include "iface/user_error.h"
#include "platform/clock.h"
#include "tests/iface/serial/dsp6001_sim.h"
#include "tests/iface/serial/pty_pair.h"
#include "tests/support/recording_consumer.h"
#include "tests/support/wait.h"

using vemotest::Dsp6001Sim;
using vemotest::PtyPair;
using Bytes = std::vector<uint8_t>;

namespace {

using Got = vemotest::RecordingConsumer::Packet;

// Receives both directions: in these tests direction 0 is a packet that came from a line and 1 is
// the loop-back of a send. Interface indexes follow the order of the AddRemoveIface calls, so 0 is
// the UART and 1 the Magtrol interface.
class Collector : public vemotest::RecordingConsumer {
 public:
  explicit Collector(IfaceMux* mux) : RecordingConsumer(mux, CLIENT_RX | CLIENT_LOOP, 4096, "Graph") {}
  // Waits until a packet of `iface` in `direction` whose bytes satisfy `pred` came.
  template <class Pred>
  bool WaitFor(int iface, int direction, Pred pred, int ms, Got* out = nullptr) {
    return WaitForMatch(
        [&](const Got& g) { return g.ifaceIndex == iface && g.direction == direction && pred(g.bytes); }, ms, out);
  }
  std::vector<Got> Take() { return Packets(); }
};

// Joins four bytes, lowest first: DC 05 00 00 gives 0x05DC = 1500. The bytes are widened to
// unsigned before shifting, because a top byte of 0x80 or more would not fit a signed int. The
// caller makes sure that b holds at least at + 4 bytes.
int32_t LE32(const Bytes& b, size_t at) {
  return static_cast<int32_t>(static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
                              static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

struct SerialMux : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(uartPty.ok());
    ASSERT_TRUE(magPty.ok());
    uart.name = "U";
    uart.SetConfig("Device " + wxString(uartPty.SlavePath()) +
                   ", Baud rate 115200, Parity None, Stop bits 1, End char val 0x0d, End char enable 1, "
                   "Timeout val 1, Timeout enable 0, End len offs 0, End len type U8, End len enable 0");
    mag.name = "M";
    mag.SetConfig("Device " + wxString(magPty.SlavePath()) + ", Baud rate 19200");
    mux.SetErrorReporter([this](const wxString& m) { errors.push_back(m); });
    // The UART goes in first, which makes it index 0 and has it opened before the Magtrol
    // interface; the test of a failing start relies on that.
    ASSERT_EQ(mux.AddRemoveIface(&uart, true), 0);
    ASSERT_EQ(mux.AddRemoveIface(&mag, true), 0);
    all.dest = nullptr;
  }
  void TearDown() override {
    mux.AddRemoveIface(&uart, false);
    mux.AddRemoveIface(&mag, false);
  }

  PtyPair uartPty, magPty;
  UartIface uart;
  MagtrolIface mag;
  IfaceMux mux;
  Filter all;
  std::vector<wxString> errors;
};

TEST_F(SerialMux, PacketsReachTheConsumerAndSendsLoopBack) {
  // The simulator must be answering before Start, since opening the Magtrol interface fails when
  // no DSP6001 replies.
  Dsp6001Sim sim(&magPty);
  sim.SetReading(1500, "1.234", 'R');
  Collector graph(&mux);
  all.dest = graph.Client();
  mux.AddFilter(&all);
  std::unique_ptr<IfaceClient> cmd(mux.NewClient(CLIENT_SEND, "cmdpanel"));

  ASSERT_EQ(graph.Start(), 0) << (errors.empty() ? wxString() : errors.back());
  ASSERT_TRUE(mux.IsRunning());

  // One write, two packets: the end character 0x0d cuts the stream after each "\r" and stays in
  // the packet it ends.
  uartPty.Send("hello\rworld\r");
  auto is = [](const char* s) { return [s](const Bytes& b) { return std::string(b.begin(), b.end()) == s; }; };
  EXPECT_TRUE(graph.WaitFor(0, 0, is("hello\r"), 2000));
  EXPECT_TRUE(graph.WaitFor(0, 0, is("world\r"), 2000));

  Got poll;
  // A reading arrives as two 32-bit numbers, hence 8 bytes. The first is 1500 as it was set; the
  // second is "1.234" in thousandths, 1234.
  ASSERT_TRUE(graph.WaitFor(1, 0, [](const Bytes& b) { return b.size() == 8; }, 3000, &poll));
  EXPECT_EQ(LE32(poll.bytes, 0), 1500);
  EXPECT_EQ(LE32(poll.bytes, 4), 1234);
  EXPECT_LE(poll.timestamp, mag.GetTimestamp());

  const Bytes cmdBytes = {0x01, 0x02, 0x0D};
  ASSERT_EQ(cmd->Send(cmdBytes.data(), 3, "U"), 0);
  EXPECT_EQ(uartPty.Receive(3, 1000), cmdBytes);
  EXPECT_TRUE(graph.WaitFor(0, 1, [&](const Bytes& b) { return b == cmdBytes; }, 1000));

  // The same number format in the other direction: DC 05 00 00 is 1500, which the driver sends to
  // the instrument as the text "Q1.500".
  const Bytes load = {0xDC, 0x05, 0x00, 0x00};
  ASSERT_EQ(cmd->Send(load.data(), 4, "M"), 0);
  EXPECT_TRUE(graph.WaitFor(1, 1, [&](const Bytes& b) { return b == load; }, 1000));
  bool sawQ = false;
  for (const std::string& c : sim.Commands()) sawQ |= c == "Q1.500";
  EXPECT_TRUE(sawQ);

  const uint64_t t0 = vemo::platform::TickCountMs();
  graph.Stop();
  EXPECT_LT(vemo::platform::TickCountMs() - t0, 1000u) << "stop does not wait out a poll";
  EXPECT_FALSE(mux.IsRunning());
  // At least the two UART lines and one reading; polling goes on meanwhile, so the exact number is
  // open. The sent count is exact, as the driver's own polls do not count as sends.
  EXPECT_GE(mux.GetRxOk(), 3u);
  EXPECT_EQ(mux.GetTxOk(), 2u);
  // The filter points at graph's client, and graph is destroyed before the fixture's mux and
  // filter are.
  mux.RemoveFilter(&all);
}

TEST_F(SerialMux, StopDuringASilentPollIsPrompt) {
  Dsp6001Sim sim(&magPty);
  Collector graph(&mux);
  all.dest = graph.Client();
  mux.AddFilter(&all);
  ASSERT_EQ(graph.Start(), 0);
  // Set after Start, because an instrument that is silent from the beginning would make the open
  // fail.
  sim.mode = Dsp6001Sim::Mode::kSilent;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a poll now waits for its answer
  const uint64_t t0 = vemo::platform::TickCountMs();
  graph.Stop();
  EXPECT_LT(vemo::platform::TickCountMs() - t0, 800u);
  mux.RemoveFilter(&all);
}

TEST_F(SerialMux, AnInterfaceThatDoesNotOpenUndoesTheStart) {
  Dsp6001Sim sim(&magPty, "HELLO\r\n");  // not a DSP6001: the second interface fails
  Collector graph(&mux);
  EXPECT_NE(graph.Start(), 0);
  // One message for the whole start, naming the interface that failed and not the one that was
  // closed again because of it.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "interface M failed..\nno DSP6001 answered on " + wxString(magPty.SlavePath()));
  EXPECT_FALSE(mux.IsRunning());
  vemo::platform::SerialPort probe;  // the first interface was closed again
  EXPECT_EQ(probe.Open(uartPty.SlavePath()), 0);
}

// Messages posted to the user, captured in place of the error box.
std::mutex g_postedMutex;
std::vector<wxString> g_posted;
void CapturePost(const wxString& message, wxWindow*) {
  std::lock_guard<std::mutex> lock(g_postedMutex);
  g_posted.push_back(message);
}
// Returns a copy, so the caller can examine it without holding the lock.
std::vector<wxString> Posted() {
  std::lock_guard<std::mutex> lock(g_postedMutex);
  return g_posted;
}

// Counts the Read calls of a serial driver after its line has gone.
template <class Driver>
class CountedReads : public Driver {
 public:
  int Read(PacketRec* recs, int* count) override {
    const int rc = Driver::Read(recs, count);
    // Counted after the driver's Read has returned, whatever its result, so a rise of 5 means five
    // finished reads. The counter is atomic because a reader thread raises it while the test
    // watches.
    reads.fetch_add(1);
    return rc;
  }
  std::atomic<int> reads{0};
};

// Both serial lines vanish while acquisition runs (the other end of each
// pseudo-terminal closes): the user is told once per line, RX bad counts
// one failed read per line (not every retry), and the stop is prompt.
TEST(SerialLineGone, TheUserIsToldOnceAndTheLossCountsOnce) {
  PtyPair uartPty, magPty;
  ASSERT_TRUE(uartPty.ok() && magPty.ok());
  CountedReads<UartIface> uart;
  uart.name = "U";
  uart.SetConfig("Device " + wxString(uartPty.SlavePath()) +
                 ", Baud rate 115200, Parity None, Stop bits 1, End char val 0x0d, End char enable 1, "
                 "Timeout val 1, Timeout enable 0, End len offs 0, End len type U8, End len enable 0");
  CountedReads<MagtrolIface> mag;
  mag.name = "M";
  mag.SetConfig("Device " + wxString(magPty.SlavePath()) + ", Baud rate 19200");
  IfaceMux mux;
  mux.SetErrorReporter([](const wxString& m) { ADD_FAILURE() << m; });
  ASSERT_EQ(mux.AddRemoveIface(&uart, true), 0);
  ASSERT_EQ(mux.AddRemoveIface(&mag, true), 0);
  // Installed before the start so that no message is missed, and replaced at the end of the test
  // because the setting is not tied to this test's objects.
  UserErrorSink sink;
  sink.post = &CapturePost;
  SetUserErrorSink(sink);
  {
    std::lock_guard<std::mutex> lock(g_postedMutex);
    // The list is global and may hold messages of an earlier run in the same process.
    g_posted.clear();
  }
  auto sim = std::make_unique<Dsp6001Sim>(&magPty);
  Collector graph(&mux);
  Filter all;
  all.dest = graph.Client();
  mux.AddFilter(&all);
  ASSERT_EQ(graph.Start(), 0);
  ASSERT_TRUE(uartPty.Send("A\r"));
  // A packet from each line shows that both are being read before the count of bad reads is noted
  // and the lines are cut.
  ASSERT_TRUE(graph.WaitFor(0, 0, [](const Bytes& b) { return b == Bytes{'A', '\r'}; }, 5000));
  ASSERT_TRUE(graph.WaitFor(1, 0, [](const Bytes&) { return true; }, 5000));
  const uint64_t badBefore = mux.GetRxBad();

  // The simulator works on magPty, so it is ended before that master is closed.
  sim.reset();
  uartPty.CloseMaster();
  magPty.CloseMaster();
  ASSERT_TRUE(vemotest::WaitFor([] { return Posted().size() >= 2; }, 20000));
  // Many reads later, still one message and one bad read per line.
  const int uartReads = uart.reads.load(), magReads = mag.reads.load();
  // Five more reads on each line prove that the drivers keep retrying; without this wait, the
  // counts below could be right simply because nothing had been tried again.
  ASSERT_TRUE(vemotest::WaitFor([&] { return uart.reads.load() >= uartReads + 5 && mag.reads.load() >= magReads + 5; },
                                20000));
  const std::vector<wxString> posted = Posted();
  ASSERT_EQ(posted.size(), 2u);
  for (const wxString& m : posted) {
    EXPECT_TRUE(m.StartsWith("interface U: the serial line " + wxString(uartPty.SlavePath()) + " has gone (") ||
                m.StartsWith("interface M: the serial line " + wxString(magPty.SlavePath()) + " has gone ("))
        << m;
  }
  // The first 12 characters are "interface U:" or "interface M:", so the two messages must come
  // from different lines and not twice from one.
  EXPECT_NE(posted[0].substr(0, 12), posted[1].substr(0, 12));
  EXPECT_EQ(mux.GetRxBad() - badBefore, 2u);
  const uint64_t t0 = vemo::platform::TickCountMs();
  graph.Stop();
  EXPECT_LT(vemo::platform::TickCountMs() - t0, 1000u);
  mux.RemoveFilter(&all);
  mux.AddRemoveIface(&uart, false);
  mux.AddRemoveIface(&mag, false);
  SetUserErrorSink(UserErrorSink());
}

// A serial interface whose device was never chosen fails the start, and the
// message says so, for both serial drivers.
TEST(SerialStart, WithoutADeviceTheMessageSaysSo) {
  UartIface uart;
  uart.name = "ser";
  MagtrolIface mag;
  mag.name = "dyno";
  for (Iface* i : {static_cast<Iface*>(&uart), static_cast<Iface*>(&mag)}) {
    // A new multiplexer for each driver, so that each start involves one interface and yields one
    // message.
    IfaceMux mux;
    std::vector<wxString> errors;
    mux.SetErrorReporter([&](const wxString& m) { errors.push_back(m); });
    ASSERT_EQ(mux.AddRemoveIface(i, true), 0);
    std::unique_ptr<IfaceClient> c(mux.NewClient(CLIENT_RX, "c"));
    // Subscribing a receiving client is what opens the interface here, so the failure comes back
    // as its result.
    EXPECT_EQ(mux.Subscribe(c.get()), -1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "interface " + i->name + " failed..\nno device given");
    // The interface outlives this multiplexer, so it is taken out before the multiplexer goes out
    // of scope.
    mux.AddRemoveIface(i, false);
  }
}

}  // namespace
