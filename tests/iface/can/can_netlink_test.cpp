// Setting a SocketCAN device's bit rate: the requests, the reading of the
// kernel's answers and the decision, against answers recorded as bytes
// (this kernel has no CAN), and the real routing socket on the loopback
// device.
//
// The fixtures follow the documented rtnetlink layout, little-endian:
//   netlink header  len u32, type u16, flags u16, seq u32, port u32
//   link message    family u8, pad u8, type u16, index i32, flags u32, change u32
//   attribute       len u16 (header included, padding not), type u16, data padded to 4
// Link flags used: UP 0x1, LOOPBACK 0x8, RUNNING 0x40, NOARP 0x80, LOWER_UP 0x10000.
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/can_netlink.h"
#include "platform/can_socketcan.h"
#include "platform/ntcan.h"

using namespace vemo::platform;

namespace {

using Bytes = std::vector<uint8_t>;

// can0 (index 5), up and on the bus at 500 kbit/s, error active.
const Bytes kCan0UpAt500k = {
    0x94, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,  // len 148, RTM_NEWLINK, flags 0
    0x07, 0x00, 0x00, 0x00, 0x34, 0x12, 0x00, 0x00,  // seq, port
    0x00, 0x00, 0x18, 0x01, 0x05, 0x00, 0x00, 0x00,  // family 0, type 280 (CAN), index 5
    0xC1, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,  // flags UP|RUNNING|NOARP|LOWER_UP, change 0
    0x09, 0x00, 0x03, 0x00, 'c', 'a', 'n', '0',      // IFLA_IFNAME "can0"
    0x00, 0x00, 0x00, 0x00,                          //   its NUL and padding
    0x08, 0x00, 0x04, 0x00, 0x10, 0x00, 0x00, 0x00,  // IFLA_MTU 16
    0x05, 0x00, 0x10, 0x00, 0x06, 0x00, 0x00, 0x00,  // IFLA_OPERSTATE up (6)
    0x58, 0x00, 0x12, 0x00,                          // IFLA_LINKINFO, 88 bytes
    0x08, 0x00, 0x01, 0x00, 'c', 'a', 'n', 0x00,     //   IFLA_INFO_KIND "can"
    0x4C, 0x00, 0x02, 0x00,                          //   IFLA_INFO_DATA, 76 bytes
    0x24, 0x00, 0x01, 0x00,                          //     IFLA_CAN_BITTIMING, 32 bytes of timing:
    0x20, 0xA1, 0x07, 0x00, 0x6B, 0x03, 0x00, 0x00,  //       bitrate 500000, sample point 875
    0x7D, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,  //       tq 125, prop seg 6
    0x07, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  //       phase seg 1 7, phase seg 2 2
    0x01, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00,  //       sjw 1, brp 10
    0x08, 0x00, 0x03, 0x00, 0x00, 0xB4, 0xC4, 0x04,  //     IFLA_CAN_CLOCK 80 MHz
    0x08, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00,  //     IFLA_CAN_STATE error active
    0x0C, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00,  //     IFLA_CAN_CTRLMODE mask 0,
    0x00, 0x00, 0x00, 0x00,                          //       flags 0
    0x08, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,  //     IFLA_CAN_RESTART_MS 0
};

// can0 down, last set to 125 kbit/s; the nested attributes carry the
// nested flag (0x8000) as newer kernels set it.
const Bytes kCan0DownAt125k = {
    0x70, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,  // len 112, RTM_NEWLINK
    0x07, 0x00, 0x00, 0x00, 0x34, 0x12, 0x00, 0x00,
    0x00, 0x00, 0x18, 0x01, 0x05, 0x00, 0x00, 0x00,  // CAN, index 5
    0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // flags NOARP: down
    0x09, 0x00, 0x03, 0x00, 'c', 'a', 'n', '0',      // IFLA_IFNAME "can0"
    0x00, 0x00, 0x00, 0x00,
    0x44, 0x00, 0x12, 0x80,                          // IFLA_LINKINFO (nested), 68 bytes
    0x08, 0x00, 0x01, 0x00, 'c', 'a', 'n', 0x00,     //   IFLA_INFO_KIND "can"
    0x38, 0x00, 0x02, 0x80,                          //   IFLA_INFO_DATA (nested), 56 bytes
    0x24, 0x00, 0x01, 0x00,                          //     IFLA_CAN_BITTIMING:
    0x48, 0xE8, 0x01, 0x00, 0x6B, 0x03, 0x00, 0x00,  //       bitrate 125000, sample point 875
    0xF4, 0x01, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,  //       tq 500, prop seg 6
    0x07, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00,  //       sjw 1, brp 40
    0x08, 0x00, 0x04, 0x00, 0x04, 0x00, 0x00, 0x00,  //     IFLA_CAN_STATE stopped
    0x08, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,  //     IFLA_CAN_RESTART_MS 0
};

// can0 up at 250 kbit/s (after it was set).
const Bytes kCan0UpAt250k = {
    0x5C, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,  // len 92
    0x07, 0x00, 0x00, 0x00, 0x34, 0x12, 0x00, 0x00,
    0x00, 0x00, 0x18, 0x01, 0x05, 0x00, 0x00, 0x00,
    0xC1, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,  // UP|RUNNING|NOARP|LOWER_UP
    0x3C, 0x00, 0x12, 0x00,                          // IFLA_LINKINFO, 60 bytes
    0x08, 0x00, 0x01, 0x00, 'c', 'a', 'n', 0x00,
    0x30, 0x00, 0x02, 0x00,                          //   IFLA_INFO_DATA, 48 bytes
    0x24, 0x00, 0x01, 0x00,                          //     IFLA_CAN_BITTIMING:
    0x90, 0xD0, 0x03, 0x00, 0x6B, 0x03, 0x00, 0x00,  //       bitrate 250000
    0xFA, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,
    0x07, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00,
    0x08, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00,  //     IFLA_CAN_STATE error active
};

// can0 up at 500 kbit/s but bus-off: no carrier, so not RUNNING.
const Bytes kCan0BusOff = {
    0x5C, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,
    0x07, 0x00, 0x00, 0x00, 0x34, 0x12, 0x00, 0x00,
    0x00, 0x00, 0x18, 0x01, 0x05, 0x00, 0x00, 0x00,
    0x81, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // UP|NOARP
    0x3C, 0x00, 0x12, 0x00,
    0x08, 0x00, 0x01, 0x00, 'c', 'a', 'n', 0x00,
    0x30, 0x00, 0x02, 0x00,
    0x24, 0x00, 0x01, 0x00,
    0x20, 0xA1, 0x07, 0x00, 0x6B, 0x03, 0x00, 0x00,  //       bitrate 500000
    0x7D, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,
    0x07, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00,
    0x08, 0x00, 0x04, 0x00, 0x03, 0x00, 0x00, 0x00,  //     IFLA_CAN_STATE bus-off
};

// vcan0 (index 7), up or down; a virtual device has no CAN data.
Bytes Vcan0(bool up) {
  return {
      0x3C, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,  // len 60
      0x07, 0x00, 0x00, 0x00, 0x34, 0x12, 0x00, 0x00,
      0x00, 0x00, 0x18, 0x01, 0x07, 0x00, 0x00, 0x00,  // CAN, index 7
      static_cast<uint8_t>(up ? 0xC1 : 0x80), 0x00, static_cast<uint8_t>(up ? 0x01 : 0x00), 0x00,
      0x00, 0x00, 0x00, 0x00,
      0x0A, 0x00, 0x03, 0x00, 'v', 'c', 'a', 'n',      // IFLA_IFNAME "vcan0"
      '0', 0x00, 0x00, 0x00,
      0x10, 0x00, 0x12, 0x00,                          // IFLA_LINKINFO, 16 bytes
      0x09, 0x00, 0x01, 0x00, 'v', 'c', 'a', 'n',      //   IFLA_INFO_KIND "vcan"
      0x00, 0x00, 0x00, 0x00,
  };
}

// lo (index 1): up, running, no link kind.
const Bytes kLoUp = {
    0x28, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,  // len 40
    0x07, 0x00, 0x00, 0x00, 0x34, 0x12, 0x00, 0x00,
    0x00, 0x00, 0x04, 0x03, 0x01, 0x00, 0x00, 0x00,  // type 772 (loopback), index 1
    0x49, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,  // UP|LOOPBACK|RUNNING|LOWER_UP
    0x07, 0x00, 0x03, 0x00, 'l', 'o', 0x00, 0x00,    // IFLA_IFNAME "lo"
};

// An error message: error code, then the header of the request it answers.
Bytes ErrorAnswer(int32_t err) {
  Bytes b = {
      0x24, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x01,  // len 36, NLMSG_ERROR, flags CAPPED
      0x07, 0x00, 0x00, 0x00, 0x34, 0x12, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00,                          // the error (filled in below)
      0x54, 0x00, 0x00, 0x00, 0x10, 0x00, 0x05, 0x00,  // the request's header
      0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  };
  std::memcpy(b.data() + 16, &err, 4);
  return b;
}

// A recorded answer stands in for the kernel, which echoes each request's
// sequence number in its answer.
class RecordedKernel : public NetlinkTransport {
 public:
  explicit RecordedKernel(std::deque<Bytes> answers) : answers_(std::move(answers)) {}
  int Exchange(const Bytes& request, Bytes* answer) override {
    requests.push_back(request);
    if (answers_.empty()) return -ETIMEDOUT;
    *answer = answers_.front();
    answers_.pop_front();
    if (answer->size() >= 12) std::memcpy(answer->data() + 8, request.data() + 8, 4);
    return 0;
  }
  std::vector<Bytes> requests;

 private:
  std::deque<Bytes> answers_;
};

uint16_t Type(const Bytes& msg) { return static_cast<uint16_t>(msg[4] | msg[5] << 8); }

TEST(CanNetlinkRequests, AreLaidOutAsTheKernelReadsThem) {
  const Bytes get = {
      0x20, 0x00, 0x00, 0x00, 0x12, 0x00, 0x01, 0x00,  // len 32, RTM_GETLINK, REQUEST
      0x2A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // seq 42, port 0
      0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,  // family 0, index 5
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // flags, change
  };
  EXPECT_EQ(BuildGetLinkRequest(5, 42), get);

  Bytes set = {
      0x54, 0x00, 0x00, 0x00, 0x10, 0x00, 0x05, 0x00,  // len 84, RTM_NEWLINK, REQUEST|ACK
      0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // seq 9
      0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,  // index 5
      0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // flags UP, change UP
      0x34, 0x00, 0x12, 0x00,                          // IFLA_LINKINFO, 52 bytes
      0x07, 0x00, 0x01, 0x00, 'c', 'a', 'n', 0x00,     //   IFLA_INFO_KIND "can" (padded)
      0x28, 0x00, 0x02, 0x00,                          //   IFLA_INFO_DATA, 40 bytes
      0x24, 0x00, 0x01, 0x00,                          //     IFLA_CAN_BITTIMING, bitrate only
      0x90, 0xD0, 0x03, 0x00,                          //       250000
  };
  set.resize(84, 0);  // the rest of the timing is left to the kernel
  EXPECT_EQ(BuildSetBitrateRequest(5, 250000, 9), set);
}

TEST(CanNetlinkAnswers, LinkStatesAreRead) {
  struct Case {
    const char* what;
    Bytes answer;
    int index;
    bool up, running;
    const char* kind;
    bool timing;
    uint32_t bitrate;
    int32_t canState;
  } cases[] = {
      {"can0 up", kCan0UpAt500k, 5, true, true, "can", true, 500000, 0},
      {"can0 down, nested flags", kCan0DownAt125k, 5, false, false, "can", true, 125000, 4},
      {"can0 bus-off", kCan0BusOff, 5, true, false, "can", true, 500000, 3},
      {"vcan0", Vcan0(true), 7, true, true, "vcan", false, 0, -1},
      {"lo", kLoUp, 1, true, true, "", false, 0, -1},
  };
  for (const Case& c : cases) {
    CanLinkState st;
    ASSERT_EQ(ParseLinkAnswer(c.answer.data(), c.answer.size(), 7, c.index, &st), 0) << c.what;
    EXPECT_EQ(st.up, c.up) << c.what;
    EXPECT_EQ(st.running, c.running) << c.what;
    EXPECT_EQ(st.kind, c.kind) << c.what;
    EXPECT_EQ(st.hasBitTiming, c.timing) << c.what;
    EXPECT_EQ(st.bitrate, c.bitrate) << c.what;
    EXPECT_EQ(st.canState, c.canState) << c.what;
  }
}

TEST(CanNetlinkAnswers, ErrorsAndDamagedAnswersAreRefused) {
  CanLinkState st;
  const Bytes noDevice = ErrorAnswer(-ENODEV);
  EXPECT_EQ(ParseLinkAnswer(noDevice.data(), noDevice.size(), 7, 5, &st), -ENODEV);
  // Another sequence number or another device: not the answer asked for.
  EXPECT_EQ(ParseLinkAnswer(kCan0UpAt500k.data(), kCan0UpAt500k.size(), 8, 5, &st), -EBADMSG);
  EXPECT_EQ(ParseLinkAnswer(kCan0UpAt500k.data(), kCan0UpAt500k.size(), 7, 6, &st), -EBADMSG);
  // Cut short anywhere, or with an attribute longer than what holds it.
  for (size_t cut : {0u, 10u, 20u, 40u, 100u, 147u}) {
    Bytes part(kCan0UpAt500k.begin(), kCan0UpAt500k.begin() + static_cast<long>(cut));
    EXPECT_NE(ParseLinkAnswer(part.data(), part.size(), 7, 5, &st), 0) << "cut at " << cut;
  }
  Bytes longAttr = kCan0UpAt500k;
  longAttr[76] = 0x60;  // the bit timing claims 96 bytes inside a 76-byte nest
  EXPECT_EQ(ParseLinkAnswer(longAttr.data(), longAttr.size(), 7, 5, &st), -EBADMSG);
  Bytes shortTiming = kCan0UpAt500k;
  shortTiming[76] = 0x06;  // two bytes of timing cannot hold a bit rate
  EXPECT_EQ(ParseLinkAnswer(shortTiming.data(), shortTiming.size(), 7, 5, &st), -EBADMSG);
  EXPECT_EQ(ParseLinkAnswer(nullptr, 0, 7, 5, &st), -EBADMSG);

  const Bytes ack = ErrorAnswer(0), refused = ErrorAnswer(-EPERM);
  EXPECT_EQ(ParseAck(ack.data(), ack.size(), 7), 0);
  EXPECT_EQ(ParseAck(refused.data(), refused.size(), 7), -EPERM);
  EXPECT_EQ(ParseAck(ack.data(), ack.size(), 8), -EBADMSG);
  EXPECT_EQ(ParseAck(kCan0UpAt500k.data(), kCan0UpAt500k.size(), 7), -EBADMSG);
}

// What the bit-rate call does with each state a device can be in: it
// succeeds only when the device runs at the rate afterwards.
TEST(CanNetlinkBitrate, SucceedsOnlyWhenTheDeviceRunsAtTheRate) {
  struct Case {
    const char* what;
    int index;
    uint32_t bitrate;
    std::deque<Bytes> answers;
    int rc;
    std::vector<uint16_t> requests;  // message types sent
    const char* error;               // a part of the message
  } cases[] = {
      {"up at the rate: left alone", 5, 500000, {kCan0UpAt500k}, 0, {18}, ""},
      {"up within the tolerance", 5, 502000, {kCan0UpAt500k}, 0, {18}, ""},
      {"up at another rate", 5, 1000000, {kCan0UpAt500k}, -EBUSY, {18}, "up at 500000 bit/s, not at 1000000"},
      {"up but bus-off", 5, 500000, {kCan0BusOff}, -ENETDOWN, {18}, "bus-off"},
      {"down: set and brought up", 5, 250000, {kCan0DownAt125k, ErrorAnswer(0), kCan0UpAt250k}, 0, {18, 16, 18}, ""},
      {"down, change refused", 5, 250000, {kCan0DownAt125k, ErrorAnswer(-EPERM)}, -EPERM, {18, 16},
       "Operation not permitted"},
      {"down, still down after the change", 5, 250000, {kCan0DownAt125k, ErrorAnswer(0), kCan0DownAt125k}, -EIO,
       {18, 16, 18}, "can0 is down after it was set to 250000"},
      {"down, up at another rate after it", 5, 1000000, {kCan0DownAt125k, ErrorAnswer(0), kCan0UpAt250k}, -EIO,
       {18, 16, 18}, "up at 250000 bit/s"},
      {"no answer to the change", 5, 250000, {kCan0DownAt125k}, -ETIMEDOUT, {18, 16}, "refused"},
      {"virtual and up", 7, 125000, {Vcan0(true)}, 0, {18}, ""},
      {"virtual and down", 7, 125000, {Vcan0(false)}, -ENETDOWN, {18}, "is down"},
      {"no CAN device", 1, 125000, {kLoUp}, -EOPNOTSUPP, {18}, "no CAN controller"},
      {"no such device", 5, 125000, {ErrorAnswer(-ENODEV)}, -ENODEV, {18}, "No such device"},
      {"no answer at all", 5, 125000, {}, -ETIMEDOUT, {18}, "cannot read the state"},
  };
  for (Case& c : cases) {
    RecordedKernel kernel(c.answers);
    std::string error;
    const std::string name = c.index == 7 ? "vcan0" : c.index == 1 ? "lo" : "can0";
    EXPECT_EQ(ApplyCanBitrate(kernel, c.index, name, c.bitrate, &error), c.rc) << c.what << ": " << error;
    std::vector<uint16_t> types;
    for (const Bytes& r : kernel.requests) types.push_back(Type(r));
    EXPECT_EQ(types, c.requests) << c.what;
    if (c.requests.size() >= 2) {
      // The change names the device and the rate asked for.
      const Bytes& set = kernel.requests[1];
      uint32_t seq = 0;
      std::memcpy(&seq, set.data() + 8, 4);
      EXPECT_EQ(set, BuildSetBitrateRequest(c.index, c.bitrate, seq)) << c.what;
    }
    if (c.rc == 0) {
      EXPECT_TRUE(error.empty()) << c.what;
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
  }
}

// The port's bit-rate call hands on what the kernel's answers say: the
// adapter call succeeds only when the device runs at the rate, and its
// error text says why not. (No kernel CAN here: the port is made over a
// plain socket, its netlink answers recorded.)
TEST(CanNetlinkBitrate, ThePortsBitrateCallUsesTheAnswers) {
  struct Case {
    const char* what;
    std::deque<Bytes> answers;
    int result;
    const char* error;  // a part of the message
  } cases[] = {
      {"up at the rate", {kCan0UpAt500k}, CAN_OK, ""},
      {"up at another rate", {kCan0UpAt250k}, CAN_ERR_BITRATE, "up at 250000 bit/s, not at 500000"},
      {"bus-off", {kCan0BusOff}, CAN_ERR_BITRATE, "bus-off"},
      {"down: set and brought up", {kCan0DownAt125k, ErrorAnswer(0), kCan0UpAt500k}, CAN_OK, ""},
      {"down, change refused", {kCan0DownAt125k, ErrorAnswer(-EPERM)}, CAN_ERR_BITRATE, "Operation not permitted"},
      {"no answer", {}, CAN_ERR_BITRATE, "cannot read the state"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, sv), 0);
    close(sv[1]);
    auto kernel = std::make_unique<RecordedKernel>(c.answers);
    RecordedKernel* seen = kernel.get();
    std::unique_ptr<SocketCanPort> port = SocketCanPort::Adopt(sv[0], 5, "can0", std::move(kernel));
    std::string error;
    EXPECT_EQ(port->SetBitrate(500000, &error), c.result);
    if (c.result == CAN_OK) {
      EXPECT_TRUE(error.empty()) << error;
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    ASSERT_FALSE(seen->requests.empty());
    uint32_t seq = 0;
    std::memcpy(&seq, seen->requests[0].data() + 8, 4);
    EXPECT_EQ(seen->requests[0], BuildGetLinkRequest(5, seq)) << "the port's own device is asked about";
  }
}

// The real routing socket: the loopback device is up and no CAN device.
TEST(CanNetlinkKernel, TheLoopbackDeviceReadsAsUpAndIsRefused) {
  const int lo = static_cast<int>(if_nametoindex("lo"));
  ASSERT_GT(lo, 0);
  RouteNetlink nl;
  Bytes answer;
  ASSERT_EQ(nl.Exchange(BuildGetLinkRequest(lo, 4711), &answer), 0);
  CanLinkState st;
  ASSERT_EQ(ParseLinkAnswer(answer.data(), answer.size(), 4711, lo, &st), 0);
  EXPECT_TRUE(st.up);
  EXPECT_TRUE(st.running);
  EXPECT_EQ(st.kind, "");
  std::string error;
  EXPECT_EQ(ApplyCanBitrate(nl, lo, "lo", 500000, &error), -EOPNOTSUPP);
  EXPECT_EQ(error, "lo is no CAN controller");
  // A device that does not exist.
  EXPECT_EQ(ApplyCanBitrate(nl, 0x7FFFFFF0, "gone", 500000, &error), -ENODEV);
}

}  // namespace
