// The generic serial driver: its config text, and its packet rules on a pty.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "iface/drivers/iface_factory.h"
#include "iface/serial/uart_iface.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "tests/iface/serial/pty_pair.h"

using vemotest::PtyPair;
using Bytes = std::vector<uint8_t>;

namespace {

uint64_t NowMs() { return vemo::platform::TickCountMs(); }

// --- config text -------------------------------------------------------

TEST(UartConfig, RoundTripsExactly) {
  // The numbers are written in different ways on purpose: 0x0d, 13 and 0x10 must come back as they
  // were typed, so the text has to be kept beside any parsed value.
  const char* texts[] = {
      "Device /dev/ttyUSB0, Baud rate 115200, Parity None, Stop bits 1, End char val 0x0d, End char enable 1, "
      "Timeout val 10, Timeout enable 0, End len offs 1, End len type U8, End len enable 0",
      "Device COM3, Baud rate 250000, Parity Even, Stop bits 2, End char val 13, End char enable 0, "
      "Timeout val 250, Timeout enable 1, End len offs 0x10, End len type BE16, End len enable 1",
      "Device /dev/ttyS1, Baud rate 110, Parity Odd, Stop bits 1.5, End char val 0xff, End char enable 1, "
      "Timeout val 1, Timeout enable 1, End len offs 4294967295, End len type LE16, End len enable 1",
  };
  for (const char* text : texts) {
    UartIface u;
    u.SetConfig(text);
    EXPECT_EQ(u.configured, 1);
    EXPECT_EQ(u.GetConfig(), wxString(text));
    // A second object is fed the output of the first, which shows that what GetConfig writes can
    // be read back without loss.
    UartIface v;
    v.SetConfig(u.GetConfig());
    EXPECT_EQ(v.GetConfig(), wxString(text));
  }
}

TEST(UartConfig, FieldsAndCodes) {
  UartIface u;
  u.SetConfig(
      "Device COM3, Baud rate 250000, Parity Even, Stop bits 2, End char val 13, End char enable 0, "
      "Timeout val 250, Timeout enable 1, End len offs 0x10, End len type BE16, End len enable 1");
  EXPECT_EQ(u.device, "COM3");
  EXPECT_EQ(u.baud, 250000u);
  EXPECT_EQ(u.parity, 2);
  EXPECT_EQ(u.stopBits, 2);
  EXPECT_EQ(u.endCharText, "13");
  EXPECT_FALSE(u.endCharEnable);
  EXPECT_TRUE(u.timeoutEnable);
  EXPECT_TRUE(u.lenEnable);
  EXPECT_EQ(u.lenOffsText, "0x10");
  EXPECT_EQ(u.lenTypeText, "BE16");

  // The names are matched by exact case. "even" and "Mark" are not known and fall back to code 0,
  // but the text is still kept as it was written.
  struct {
    const char* parity;
    int code;
  } parities[] = {{"None", 0}, {"Odd", 1}, {"Even", 2}, {"even", 0}, {"Mark", 0}};
  for (const auto& p : parities) {
    UartIface w;
    w.SetConfig(wxString("Parity ") + p.parity);
    EXPECT_EQ(w.parity, p.code) << p.parity;
    EXPECT_EQ(w.parityText, p.parity);
  }
}

TEST(UartConfig, EmptyAndMissingValuesKeepTheField) {
  UartIface u;
  u.SetConfig(
      "Device COM3, Baud rate 9600, Parity Odd, Stop bits 2, End char val 0x0a, End char enable 1, "
      "Timeout val 5, Timeout enable 1, End len offs 2, End len type U8, End len enable 1");
  // An empty value after "End char val": that field stays, the rest is read.
  u.SetConfig("Device COM4, Baud rate 19200, Parity Even, Stop bits 1, End char val , End char enable 0, "
              "Timeout val 7, Timeout enable 0, End len offs 3, End len type LE16, End len enable 0");
  EXPECT_EQ(u.device, "COM4");
  EXPECT_EQ(u.endCharText, "0x0a");
  EXPECT_FALSE(u.endCharEnable);
  EXPECT_EQ(u.timeoutText, "7");
  EXPECT_EQ(u.lenOffsText, "3");
  EXPECT_EQ(u.lenTypeText, "LE16");
  // The text "1" maps to code 0, as in SerialLine, so the code must not be read as a number of
  // stop bits.
  EXPECT_EQ(u.stopBits, 0);

  // Without "Stop bits" the text stays and its code is derived from it again.
  UartIface w;
  // Only the text is set here, not the code, so a code of 2 after SetConfig can only have been
  // derived from this text.
  w.stopBitsText = "2";
  w.SetConfig("Device COM1, Baud rate 300, Parity None");
  EXPECT_EQ(w.stopBitsText, "2");
  EXPECT_EQ(w.stopBits, 2);
  EXPECT_EQ(w.baud, 300u);

  // A bit rate without digits gives 0 (the port then refuses to open).
  w.SetConfig("Baud rate fast");
  EXPECT_EQ(w.baudText, "fast");
  EXPECT_EQ(w.baud, 0u);
}

TEST(UartConfig, NewInterfaceHasADefinedLine) {
  UartIface u;
  EXPECT_EQ(u.configured, 0);
  // These defaults match a line of 110 baud with no parity and one stop bit, so the fields have
  // known values even before SetConfig is called.
  EXPECT_EQ(u.baud, 110u);
  EXPECT_EQ(u.parity, 0);
  EXPECT_EQ(u.stopBits, 0);
  EXPECT_EQ(u.GetDriverName(), "Generic COM Port serial driver");
  EXPECT_EQ(u.GetMaxPacketSize(), 512);
  EXPECT_EQ(u.GetMaxPacketsPerRead(), 1);
  EXPECT_EQ(u.GetTimestampUnit(), 1u);
}

TEST(UartConfig, FactoryMakesIt) {
  // The text before the first colon names the driver and the rest is its config text. The second
  // argument becomes the name of the interface.
  std::unique_ptr<Iface> i(CreateIfaceFromConfig(
      "Generic COM Port serial driver:Device COM3, Baud rate 9600, Parity None, Stop bits 1, End char val 0x0d, "
      "End char enable 1, Timeout val 1, Timeout enable 0, End len offs 0, End len type U8, End len enable 0",
      "U1"));
  // This check must stay fatal, because the static_cast below is valid only if the object really
  // is a UartIface.
  ASSERT_NE(dynamic_cast<UartIface*>(i.get()), nullptr);
  EXPECT_EQ(i->name, "U1");
  EXPECT_EQ(static_cast<UartIface*>(i.get())->endCharText, "0x0d");
}

// --- on a pty ------------------------------------------------------------

struct UartPty : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(pty.ok()); }
  void TearDown() override { u.Close(); }

  // Opens the driver on the pty with the given rules.
  void OpenWith(const wxString& rules) {
    u.SetConfig("Device " + wxString(pty.SlavePath()) + ", Baud rate 115200, Parity None, Stop bits 1, " + rules);
    ASSERT_EQ(u.Open(), 0) << u.LastOpenError();
  }

  // Calls Read until it delivers a packet or `ms` pass.
  int ReadPacket(Bytes* out, int ms = 500, uint64_t* ts = nullptr) {
    PacketRec rec;
    // The record needs room for the largest packet before Read can fill it.
    rec.ResizeBuffer(u.GetMaxPacketSize());
    const uint64_t end = NowMs() + static_cast<uint64_t>(ms);
    int rc;
    do {
      // Set again in each round, because Read takes the count as input and also writes it.
      int count = 1;
      rc = u.Read(&rec, &count);
      EXPECT_EQ(count, 1);
      if (rc == 0) {
        // The record is local, so its bytes are copied out before it goes away.
        out->assign(rec.data, rec.data + rec.len);
        if (ts) *ts = rec.timestamp;
        return 0;
      }
      if (rc != IFACE_NO_DATA) return rc;
    } while (NowMs() < end);
    return rc;
  }

  PtyPair pty;
  UartIface u;
};

// Only the end character rule is on. The other values are present but switched off.
const wxString kEndCr =
    "End char val 0x0d, End char enable 1, Timeout val 1, Timeout enable 0, End len offs 0, End len type U8, "
    "End len enable 0";

// The offset is passed as text so that hex, octal and out-of-range spellings reach the driver's
// own parser unchanged.
wxString LenRule(const char* offs, const char* type) {
  return wxString::Format(
      "End char val 0, End char enable 0, Timeout val 1, Timeout enable 0, End len offs %s, End len type %s, "
      "End len enable 1",
      offs, type);
}

TEST_F(UartPty, EndCharacterCutsAndKeepsTheRest) {
  OpenWith(kEndCr);
  // The cut comes right after 0x0D, which stays part of the packet. 0x43 is left in the buffer as
  // the start of the next one.
  pty.Send(Bytes{0x41, 0x42, 0x0D, 0x43});
  Bytes p;
  ASSERT_EQ(ReadPacket(&p), 0);
  EXPECT_EQ(p, (Bytes{0x41, 0x42, 0x0D}));
  EXPECT_EQ(ReadPacket(&p, 50), IFACE_NO_DATA);
  EXPECT_EQ(u.BufferedBytes(), 1);
  pty.Send(Bytes{0x0D});  // the packet split across reads completes
  ASSERT_EQ(ReadPacket(&p), 0);
  EXPECT_EQ(p, (Bytes{0x43, 0x0D}));
}

TEST_F(UartPty, EndCharacterTakesTheLowByte) {
  OpenWith("End char val 0x100, End char enable 1, Timeout val 1, Timeout enable 0, End len offs 0, "
           "End len type U8, End len enable 0");
  // 0x100 has the low byte 0x00, so the packet ends after the second byte. Zero is an ordinary end
  // character here, not a sign that the rule is off.
  pty.Send(Bytes{0x41, 0x00, 0x42});
  Bytes p;
  ASSERT_EQ(ReadPacket(&p), 0);
  EXPECT_EQ(p, (Bytes{0x41, 0x00}));
}

TEST_F(UartPty, LengthFieldRules) {
  // The length counts the whole packet, including the bytes before and in the field itself. In the
  // first row the byte at offset 1 is 4, so four bytes are cut; the remaining 0x7E 0x03 announce
  // three bytes, but only two are there and they stay. With LE16, 0x03 0x00 0x09 is one packet of
  // three, and 0x04 0x00 then waits for two more bytes.
  struct Case {
    const char* offs;
    const char* type;
    Bytes in;
    std::vector<Bytes> packets;
    int left;
  } cases[] = {
      {"1", "U8", {0x7E, 0x04, 0x01, 0x02, 0x7E, 0x03}, {{0x7E, 0x04, 0x01, 0x02}}, 2},
      {"0", "BE16", {0x00, 0x05, 0xAA, 0xBB, 0xCC}, {{0x00, 0x05, 0xAA, 0xBB, 0xCC}}, 0},
      {"0", "LE16", {0x00, 0x05, 0xAA, 0xBB, 0xCC}, {}, 5},                 // 0x0500 bytes: never
      {"0", "LE16", {0x03, 0x00, 0x09, 0x04, 0x00}, {{0x03, 0x00, 0x09}}, 2},
      {"0", "odd", {0x03, 0x00, 0x09}, {{0x03, 0x00, 0x09}}, 0},            // any other type reads as LE16
      {"0", "U8", {0x00, 0x01, 0x02}, {}, 3},                               // length 0 never cuts
      {"07", "U8", {1, 2, 3, 4, 5, 6, 7, 9, 9}, {{1, 2, 3, 4, 5, 6, 7, 9, 9}}, 0},  // octal offset
      // Offsets far outside the buffer never match and never read outside it.
      {"4294967295", "U8", {1, 2, 3}, {}, 3},
      {"4294967295", "BE16", {1, 2, 3}, {}, 3},
      {"0xFFFFFFFE", "LE16", {1, 2, 3}, {}, 3},
  };
  for (const Case& c : cases) {
    // A new pty and driver for each case, so bytes left over from one row cannot become the start
    // of a packet in the next.
    PtyPair pair;
    UartIface d;
    d.SetConfig("Device " + wxString(pair.SlavePath()) + ", Baud rate 9600, " + LenRule(c.offs, c.type));
    ASSERT_EQ(d.Open(), 0) << c.offs << " " << c.type << ": " << d.LastOpenError();
    pair.Send(c.in);
    // Lets the whole input arrive first, so the leftover count does not depend on when the reads
    // happen.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<Bytes> got;
    PacketRec rec;
    rec.ResizeBuffer(512);
    // One read gives at most one packet, so the loop has to go on after a success. A packet resets
    // the idle count.
    for (int idle = 0; idle < 3;) {  // until three reads in a row find nothing
      int count = 1;
      if (d.Read(&rec, &count) == 0) {
        got.emplace_back(rec.data, rec.data + rec.len);
        idle = 0;
      } else {
        ++idle;
      }
    }
    EXPECT_EQ(got, c.packets) << c.offs << " " << c.type;
    EXPECT_EQ(d.BufferedBytes(), c.left) << c.offs << " " << c.type;
    d.Close();
  }
}

TEST_F(UartPty, SilenceTimeoutCutsTheBurst) {
  OpenWith("End char val 0, End char enable 0, Timeout val 10, Timeout enable 1, End len offs 0, "
           "End len type U8, End len enable 0");
  pty.Send("burst of bytes");
  // Read from the microsecond clock, because it is compared with the packet's timestamp.
  const uint64_t sentUs = vemo::platform::PerfMicroseconds();
  Bytes p;
  uint64_t ts = 0;
  ASSERT_EQ(ReadPacket(&p, 1000, &ts), 0);
  EXPECT_EQ(std::string(p.begin(), p.end()), "burst of bytes");
  // The configured silence is 10 ms and the bound is 11 ms, so a stamp taken when the bytes
  // arrived would fail here.
  EXPECT_GE(ts, sentUs + 11000) << "stamped when the silence was noticed";
  EXPECT_EQ(ts <= u.GetTimestamp(), true);
}

TEST_F(UartPty, ShortSilenceCutsNothing) {
  OpenWith("End char val 0, End char enable 0, Timeout val 300, Timeout enable 1, End len offs 0, "
           "End len type U8, End len enable 0");
  pty.Send("abc");
  Bytes p;
  // 100 ms of waiting is well below the 300 ms of silence the rule needs, so "abc" has to stay in
  // the buffer.
  EXPECT_EQ(ReadPacket(&p, 100), IFACE_NO_DATA);
  pty.Send("def");
  // The new bytes start the silence again, so both halves come out as a single packet. The limit
  // leaves ample time for the 300 ms that must pass first.
  ASSERT_EQ(ReadPacket(&p, 1500), 0);
  EXPECT_EQ(std::string(p.begin(), p.end()), "abcdef");
}

TEST_F(UartPty, RulesApplyInOrderOnePacketPerRead) {
  // End character first, then length field; many short packets in one burst
  // all come out, in order, none dropped.
  OpenWith("End char val 0x0a, End char enable 1, Timeout val 1, Timeout enable 0, End len offs 0, "
           "End len type U8, End len enable 1");
  std::string burst;
  // Three bytes per packet make 900 in all, more than one full buffer of 512. The changing digit
  // shows a lost or swapped packet. The letter p is 112, so a length rule applied first would try
  // to cut 112 bytes and not three.
  for (int i = 0; i < 300; ++i) burst += "p" + std::to_string(i % 10) + "\n";
  pty.Send(burst);
  for (int i = 0; i < 300; ++i) {
    Bytes p;
    ASSERT_EQ(ReadPacket(&p), 0) << i;
    ASSERT_EQ(std::string(p.begin(), p.end()), "p" + std::to_string(i % 10) + "\n") << i;
  }
  // Length field when no end character is held.
  pty.Send(Bytes{0x03, 0x41, 0x42, 0x0a});
  Bytes p;
  ASSERT_EQ(ReadPacket(&p), 0);
  // The length byte says three, which would have cut before 0x0A; all four bytes in one packet
  // prove that the end character was looked for first.
  EXPECT_EQ(p, (Bytes{0x03, 0x41, 0x42, 0x0a})) << "the end character comes first";
}

TEST_F(UartPty, FullBufferWithoutPacketIsDropped) {
  OpenWith("End char val 0, End char enable 0, Timeout val 1, Timeout enable 0, End len offs 0, "
           "End len type U8, End len enable 0");
  // With every rule off nothing can ever be cut. The first 512 bytes fill the buffer and are
  // dropped with one error, and the last 88 stay, too few to fill it again.
  pty.Send(Bytes(600, 0x11));
  PacketRec rec;
  rec.ResizeBuffer(512);
  int errors = 0, packets = 0;
  for (int i = 0; i < 40; ++i) {
    // Passed in as 0 and expected back as 1, so Read must set the count on each call, also when it
    // finds no data or fails.
    int count = 0;
    const int rc = u.Read(&rec, &count);
    EXPECT_EQ(count, 1);
    if (rc == 0) ++packets;
    if (rc == -1) {
      ++errors;
      // The error and the emptying belong together: by the time -1 is returned the buffer must
      // already be empty, or the next read could not make progress.
      EXPECT_EQ(u.BufferedBytes(), 0);
    }
  }
  EXPECT_EQ(packets, 0);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(u.BufferedBytes(), 600 - 512);
}

TEST_F(UartPty, OpenDiscardsStaleBytes) {
  OpenWith(kEndCr);
  pty.Send("AB");  // no end character: held in the buffer
  Bytes p;
  EXPECT_EQ(ReadPacket(&p, 50), IFACE_NO_DATA);
  EXPECT_EQ(u.BufferedBytes(), 2);
  u.Close();
  pty.Send("old\r");  // arrives while closed
  // The bytes must have reached the line before Open, since it can only discard what is already
  // there.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(u.Open(), 0);
  EXPECT_EQ(u.BufferedBytes(), 0);
  // Stale bytes could survive in two places, the driver's buffer and the line itself. Either one
  // would show up in front of this packet, for example as "AB" or as a first packet of "old".
  pty.Send("C\r");
  ASSERT_EQ(ReadPacket(&p), 0);
  EXPECT_EQ(std::string(p.begin(), p.end()), "C\r");
}

TEST_F(UartPty, InvalidRuleNumbersFailOpen) {
  // The numbers follow C notation, so 09 is a broken octal number. 0x1FFFFFFFF does not fit in 32
  // bits, and 3000000000 is refused as a time-out although an offset may go up to 4294967295.
  struct Case {
    const char* rules;
    const char* message;
  } cases[] = {
      {"End char val abc, End char enable 1", "End character is invalid"},
      {"End char val 0x1FFFFFFFF, End char enable 1", "End character is invalid"},
      {"End char val 09, End char enable 1", "End character is invalid"},
      {"Timeout val 1.5, Timeout enable 1", "timeout value is invalid"},
      {"Timeout val 3000000000, Timeout enable 1", "timeout value is invalid"},
      {"End len offs -1, End len enable 1", "length field offset is invalid"},
      {"End len offs , End len enable 1", "length field offset is invalid"},
  };
  for (const Case& c : cases) {
    UartIface d;
    d.SetConfig("Device " + wxString(pty.SlavePath()) + ", Baud rate 9600, " + c.rules);
    EXPECT_EQ(d.Open(), -1) << c.rules;
    EXPECT_EQ(d.LastOpenError(), c.message);
    // The port is exclusive, so this open would fail if the refused driver still held it.
    vemo::platform::SerialPort probe;  // the port was released again
    EXPECT_EQ(probe.Open(pty.SlavePath()), 0) << c.rules;
  }
  // A rule that is off is not checked.
  UartIface d;
  d.SetConfig("Device " + wxString(pty.SlavePath()) + ", Baud rate 9600, End char val abc, End char enable 0");
  EXPECT_EQ(d.Open(), 0);
  d.Close();
}

TEST_F(UartPty, LineSettingsThatCannotBeMadeFailOpen) {
  const wxString dev = "Device " + wxString(pty.SlavePath());
  // One and a half stop bits cannot be set on Linux, and a bit rate without digits becomes 0,
  // which the port refuses as well.
  const char* lines[] = {", Baud rate 9600, Stop bits 1.5", ", Baud rate none", ""};
  for (const char* line : lines) {
    UartIface d;
    d.SetConfig(dev + line);
    if (wxString(line).empty()) d.device = "";
    EXPECT_EQ(d.Open(), -1) << line;
    EXPECT_FALSE(d.LastOpenError().empty());
  }
  UartIface d;
  d.SetConfig("Device /dev/vemo-no-such-port, Baud rate 9600");
  EXPECT_EQ(d.Open(), -1);
}

TEST_F(UartPty, WriteGoesOutUnchanged) {
  OpenWith(kEndCr);
  // These are bytes a terminal could change or swallow: carriage return, line feed, and 0x11 and
  // 0x13, which software flow control uses as start and stop.
  const Bytes data = {0x00, 0x0D, 0x0A, 0x11, 0x13, 0xFF};
  // Success is 0 here and not the number of bytes, unlike SerialPort::Write.
  ASSERT_EQ(u.Write(data.data(), 6), 0);
  EXPECT_EQ(pty.Receive(6, 1000), data);
  // An empty packet is a success while the port is open; after Close a write must fail.
  EXPECT_EQ(u.Write(data.data(), 0), 0);
  u.Close();
  EXPECT_EQ(u.Write(data.data(), 6), -1);
}

TEST_F(UartPty, WriteThatCannotCompleteFails) {
  OpenWith(kEndCr);
  // The device stops reading: once the line's buffers are full a one-byte
  // packet cannot go out within its 550 ms and the send fails.
  const uint8_t b = 0x55;
  int rc = 0;
  // Counts the packets that went out before the failure. The loop is bounded at 4194304, so the
  // test ends even if no write ever fails.
  int sent = 0;
  const uint64_t t0 = NowMs();
  while (sent < (1 << 22) && (rc = u.Write(&b, 1)) == 0) ++sent;
  EXPECT_EQ(rc, -1);
  EXPECT_GT(sent, 0);
  // Covers filling the buffers with single bytes plus the one write that waits out its time.
  EXPECT_LT(NowMs() - t0, 5000u);
}

TEST_F(UartPty, AbortEndsAReadAtOnceAndCloseIsRepeatable) {
  OpenWith(kEndCr);
  std::atomic<bool> stop{false};
  std::atomic<int> lastRc{0};
  std::atomic<uint64_t> endedAt{0};
  std::thread reader([&] {
    PacketRec rec;
    rec.ResizeBuffer(512);
    while (!stop) {
      int count = 1;
      const int rc = u.Read(&rec, &count);
      // Any other result just means another round; only -1 ends the thread, and the time is noted
      // at that point.
      if (rc == -1) {
        lastRc = rc;
        endedAt = NowMs();
        return;
      }
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const uint64_t aborted = NowMs();
  // Called from this thread while the other may be inside Read. Close follows only after the join,
  // so it never runs together with that Read.
  u.Abort();
  reader.join();
  EXPECT_EQ(lastRc.load(), -1);
  EXPECT_LT(endedAt.load() - aborted, 300u);
  u.Close();
  u.Close();
  // An interface that was never opened must accept Close and Abort too.
  UartIface never;
  never.Close();
  never.Abort();
}

TEST_F(UartPty, VanishedDeviceIsAReadError) {
  OpenWith(kEndCr);
  pty.CloseMaster();
  Bytes p;
  // The failure must be -1 and not IFACE_NO_DATA, which ReadPacket would keep retrying until its
  // time is up.
  EXPECT_EQ(ReadPacket(&p, 500), -1);
}

}  // namespace
