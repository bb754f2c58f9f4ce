#pragma once
// The bit rate of a SocketCAN device, through rtnetlink.
//
// An adapter's "set bit rate" puts its net on the bus at that rate; the call
// succeeds only when the net then runs at it. The SocketCAN equivalent is a
// network device that is up, with carrier, and whose bit timing reads back
// at that rate. ApplyCanBitrate makes that so where it can without taking
// anything away from others:
//   - a CAN controller that is down gets the bit rate and is brought up in
//     one request (this needs the right to configure network devices);
//   - one that is up keeps running untouched; it is accepted only when it
//     runs at the rate asked for (changing it would need it taken down);
//   - a virtual CAN device has no bit rate: it is accepted when it is up.
// Everything else fails with a text that says why.
//
// The request building and answer parsing are apart from the socket, so
// that they can be checked against recorded kernel answers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vemo::platform {

// What one get-link answer says about a network device.
struct CanLinkState {
  bool up = false;          // administratively up (IFF_UP)
  bool running = false;     // up with carrier (IFF_RUNNING); a bus-off controller has none
  std::string kind;         // link kind: "can", "vcan", ...; empty when the device has none
  bool hasBitTiming = false;
  uint32_t bitrate = 0;     // bit/s, from the device's bit timing
  int32_t canState = -1;    // the controller's state (0 error active .. 3 bus-off, 4 stopped); -1 unknown
};

// Requests, as the bytes of one netlink message with sequence number `seq`.
// The state of device `ifindex`:
std::vector<uint8_t> BuildGetLinkRequest(int ifindex, uint32_t seq);
// Bit rate `bitrate` for device `ifindex`, and up (one request; the
// device must be down for the kernel to take a new bit timing):
std::vector<uint8_t> BuildSetBitrateRequest(int ifindex, uint32_t bitrate, uint32_t seq);

// Reads the answer to a get-link request: 0 with *state filled from the
// message about `ifindex` carrying `seq`; the negative errno of an error
// message; -EBADMSG when there is no such message or it is malformed.
int ParseLinkAnswer(const uint8_t* data, size_t len, uint32_t seq, int ifindex, CanLinkState* state);
// Reads the answer to a request sent with an acknowledgement asked for: 0
// for the acknowledgement, the negative errno of a refusal, -EBADMSG when
// there is no answer to `seq` or it is malformed.
int ParseAck(const uint8_t* data, size_t len, uint32_t seq);

// Carries one request to the kernel and its answer back.
class NetlinkTransport {
 public:
  virtual ~NetlinkTransport() = default;
  // 0 with the answer to `request` (the datagram that holds the message
  // with the request's sequence number) in *answer; a negative errno when
  // the request could not be sent or no answer came.
  virtual int Exchange(const std::vector<uint8_t>& request, std::vector<uint8_t>* answer) = 0;
};

// The kernel's routing netlink socket.
class RouteNetlink : public NetlinkTransport {
 public:
  static constexpr int kAnswerTimeoutMs = 1000;
  int Exchange(const std::vector<uint8_t>& request, std::vector<uint8_t>* answer) override;
};

// A read-back bit rate within this many parts per thousand of the rate asked
// for counts as that rate (a controller's clock cannot hit every rate).
constexpr uint32_t kCanBitrateTolerancePermille = 10;

// Makes device `ifindex` (named `device` in messages) run at `bitrate` as
// described above. 0 when it does; otherwise a negative errno and `error`
// saying why.
int ApplyCanBitrate(NetlinkTransport& nl, int ifindex, const std::string& device, uint32_t bitrate,
                    std::string* error);

}  // namespace vemo::platform
