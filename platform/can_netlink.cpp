/*
 * Reads a CAN interface's state and sets its bit rate through rtnetlink messages. ApplyCanBitrate
 * drives the sequence: read the link, decide from its kind and state, send the change if the link
 * is down, then read again to confirm. Requests are built as byte vectors and answers are parsed
 * by separate functions, with a NetlinkTransport carrying the bytes between them. A sequence
 * number ties each answer to its request. Failures are negative errno values.
 */
#include "platform/can_netlink.h"

#include <linux/can/netlink.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/clock.h"

namespace vemo::platform {

namespace {

// Rounds up to netlink's 4-byte boundary: 5 becomes 8, 8 stays 8.
constexpr size_t Align4(size_t n) { return (n + 3) & ~static_cast<size_t>(3); }

// Builds one netlink message: header, fixed part, attributes (nests are
// closed in reverse order of opening).
class MessageBuilder {
 public:
  // The header's length stays 0 until Finish, when the total size is known.
  MessageBuilder(uint16_t type, uint16_t flags, uint32_t seq) {
    nlmsghdr h{};
    h.nlmsg_type = type;
    h.nlmsg_flags = flags;
    h.nlmsg_seq = seq;
    Append(&h, sizeof h);
  }
  void Append(const void* data, size_t len) {
    const size_t at = bytes_.size();
    // Padding is zero-filled and keeps bytes_ a multiple of 4 long, so whatever is appended next
    // starts aligned.
    bytes_.resize(at + Align4(len), 0);
    if (len > 0) std::memcpy(bytes_.data() + at, data, len);
  }
  void Attr(uint16_t type, const void* data, size_t len) {
    const size_t at = Open(type);
    Append(data, len);
    // An attribute's length counts its data, not the padding after it.
    SetAttrLen(at, static_cast<uint16_t>(sizeof(rtattr) + len));
  }
  // Returns an offset, not a pointer, because later appends may reallocate the buffer.
  size_t Open(uint16_t type) {
    const size_t at = bytes_.size();
    rtattr a{};
    a.rta_type = type;
    Append(&a, sizeof a);
    return at;
  }
  // The nest's length runs from its header to the current end, so it must be closed before
  // anything outside the nest is appended.
  void Close(size_t at) { SetAttrLen(at, static_cast<uint16_t>(bytes_.size() - at)); }
  std::vector<uint8_t> Finish() {
    const uint32_t len = static_cast<uint32_t>(bytes_.size());
    std::memcpy(bytes_.data() + offsetof(nlmsghdr, nlmsg_len), &len, sizeof len);
    // Moves the buffer out; the builder is not to be used afterwards.
    return std::move(bytes_);
  }

 private:
  void SetAttrLen(size_t at, uint16_t len) { std::memcpy(bytes_.data() + at + offsetof(rtattr, rta_len), &len, sizeof len); }
  std::vector<uint8_t> bytes_;
};

// One message of a datagram.
struct Message {
  nlmsghdr header;
  // Points into the datagram passed to SplitMessages, so that buffer must outlive the Message.
  const uint8_t* payload;
  size_t payloadLen;
};

// The messages of a datagram, in order; false when one is malformed.
bool SplitMessages(const uint8_t* data, size_t len, std::vector<Message>* out) {
  size_t off = 0;
  // `off` never exceeds `len` here, otherwise the unsigned subtraction would wrap. Fewer trailing
  // bytes than a header are ignored.
  while (len - off >= sizeof(nlmsghdr)) {
    Message m;
    std::memcpy(&m.header, data + off, sizeof m.header);
    // The lower bound also guarantees progress: a length of 0 would otherwise loop forever.
    if (m.header.nlmsg_len < sizeof(nlmsghdr) || m.header.nlmsg_len > len - off) return false;
    m.payload = data + off + sizeof(nlmsghdr);
    m.payloadLen = m.header.nlmsg_len - sizeof(nlmsghdr);
    out->push_back(m);
    off += Align4(m.header.nlmsg_len);
    // The last message may come without its padding: a length of 18 in an 18-byte datagram moves
    // `off` to 20.
    if (off > len) break;
  }
  return true;
}

// Calls take(type, data, len) for every attribute in [data, data + len);
// false when one is malformed (its length runs past the end or is shorter
// than its header).
template <class Take>
bool ForEachAttr(const uint8_t* data, size_t len, Take&& take) {
  size_t off = 0;
  while (len - off >= sizeof(rtattr)) {
    rtattr a;
    std::memcpy(&a, data + off, sizeof a);
    // The same two bounds as in SplitMessages: the first guarantees progress, the second keeps the
    // data inside the buffer.
    if (a.rta_len < sizeof(rtattr) || a.rta_len > len - off) return false;
    // The nested flag (bit 15) and the byte-order flag (bit 14) are no part
    // of the type.
    if (!take(static_cast<uint16_t>(a.rta_type & NLA_TYPE_MASK), data + off + sizeof(rtattr),
              a.rta_len - sizeof(rtattr)))
      return false;
    off += Align4(a.rta_len);
    if (off > len) break;
  }
  return true;
}

// Attributes of other types are skipped. One that is too short for its value makes the whole walk
// fail.
bool ParseCanData(const uint8_t* data, size_t len, CanLinkState* st) {
  return ForEachAttr(data, len, [st](uint16_t type, const uint8_t* v, size_t n) {
    if (type == IFLA_CAN_BITTIMING) {
      if (n < sizeof(uint32_t)) return false;
      std::memcpy(&st->bitrate, v, sizeof st->bitrate);  // the first field of the bit timing
      st->hasBitTiming = true;
    } else if (type == IFLA_CAN_STATE) {
      if (n < sizeof(uint32_t)) return false;
      uint32_t s = 0;
      std::memcpy(&s, v, sizeof s);
      st->canState = static_cast<int32_t>(s);
    }
    return true;
  });
}

bool ParseLinkInfo(const uint8_t* data, size_t len, CanLinkState* st) {
  return ForEachAttr(data, len, [st](uint16_t type, const uint8_t* v, size_t n) {
    if (type == IFLA_INFO_KIND) {
      // Bounded by the attribute's size, so the name is read correctly with or without a
      // terminating zero.
      st->kind.assign(reinterpret_cast<const char*>(v), strnlen(reinterpret_cast<const char*>(v), n));
    } else if (type == IFLA_INFO_DATA) {
      return ParseCanData(v, n, st);
    }
    return true;
  });
}

// Atomic, so requests made on different threads get different numbers.
std::atomic<uint32_t> nextSeq{1};

std::string Errno(int negative) { return std::strerror(-negative); }

bool RateMatches(const CanLinkState& st, uint32_t bitrate) {
  if (!st.hasBitTiming) return false;
  // Subtracts the smaller from the larger because both are unsigned. The 64-bit type keeps the
  // product below from overflowing; at 500000 bit/s each permille of tolerance allows a difference
  // of 500.
  const uint64_t diff = st.bitrate > bitrate ? st.bitrate - bitrate : bitrate - st.bitrate;
  return diff * 1000 <= static_cast<uint64_t>(bitrate) * kCanBitrateTolerancePermille;
}

std::string Describe(const CanLinkState& st) {
  if (!st.up) return "down";
  std::string s = "up";
  if (st.hasBitTiming) s += " at " + std::to_string(st.bitrate) + " bit/s";
  // State 3 is the kernel's CAN_STATE_BUS_OFF. A full text reads "up at 500000 bit/s, bus-off".
  if (!st.running) s += st.canState == 3 ? ", bus-off" : ", not on the bus";
  return s;
}

int ReadLink(NetlinkTransport& nl, int ifindex, const std::string& device, CanLinkState* st, std::string* error) {
  const uint32_t seq = nextSeq.fetch_add(1);
  std::vector<uint8_t> answer;
  int rc = nl.Exchange(BuildGetLinkRequest(ifindex, seq), &answer);
  // The transport only delivers the datagram; a refusal by the kernel is inside it and shows up in
  // the parse. Both kinds of failure share the message below.
  if (rc == 0) rc = ParseLinkAnswer(answer.data(), answer.size(), seq, ifindex, st);
  if (rc != 0) *error = "cannot read the state of " + device + ": " + Errno(rc);
  return rc;
}

}  // namespace

std::vector<uint8_t> BuildGetLinkRequest(int ifindex, uint32_t seq) {
  // No acknowledgement is requested, because the link message that comes back is itself the
  // answer.
  MessageBuilder m(RTM_GETLINK, NLM_F_REQUEST, seq);
  ifinfomsg i{};
  i.ifi_family = AF_UNSPEC;
  i.ifi_index = ifindex;
  m.Append(&i, sizeof i);
  return m.Finish();
}

std::vector<uint8_t> BuildSetBitrateRequest(int ifindex, uint32_t bitrate, uint32_t seq) {
  // A successful change has no answer of its own, so NLM_F_ACK asks for one that ParseAck can
  // read.
  MessageBuilder m(RTM_NEWLINK, NLM_F_REQUEST | NLM_F_ACK, seq);
  ifinfomsg i{};
  i.ifi_family = AF_UNSPEC;
  i.ifi_index = ifindex;
  i.ifi_flags = IFF_UP;
  // ifi_change is the mask of flags to alter: only IFF_UP is touched, and the same request sets
  // the rate and brings the link up.
  i.ifi_change = IFF_UP;
  m.Append(&i, sizeof i);
  const size_t info = m.Open(IFLA_LINKINFO);
  // Three bytes, without the terminating zero: the attribute's length is 7 and it occupies 8.
  m.Attr(IFLA_INFO_KIND, "can", 3);
  const size_t data = m.Open(IFLA_INFO_DATA);
  // Only the bit rate: the kernel computes the rest of the timing from it.
  can_bittiming bt{};
  bt.bitrate = bitrate;
  m.Attr(IFLA_CAN_BITTIMING, &bt, sizeof bt);
  // Inner nest first. The bit timing attribute takes 36 bytes, so this nest is 40 long and the
  // outer one 4 + 8 + 40 = 52.
  m.Close(data);
  m.Close(info);
  return m.Finish();
}

int ParseLinkAnswer(const uint8_t* data, size_t len, uint32_t seq, int ifindex, CanLinkState* state) {
  std::vector<Message> msgs;
  if (data == nullptr || !SplitMessages(data, len, &msgs)) return -EBADMSG;
  for (const Message& m : msgs) {
    // Skips messages that belong to another request.
    if (m.header.nlmsg_seq != seq) continue;
    if (m.header.nlmsg_type == NLMSG_ERROR) {
      int err = 0;
      if (m.payloadLen < sizeof err) return -EBADMSG;
      std::memcpy(&err, m.payload, sizeof err);
      return err < 0 ? err : -EBADMSG;  // an acknowledgement carries no state
    }
    if (m.header.nlmsg_type != RTM_NEWLINK || m.payloadLen < sizeof(ifinfomsg)) continue;
    ifinfomsg info;
    std::memcpy(&info, m.payload, sizeof info);
    if (info.ifi_index != ifindex) continue;
    // Filled locally and copied out only after every attribute has parsed, so a failure leaves the
    // caller's state unchanged.
    CanLinkState st;
    st.up = (info.ifi_flags & IFF_UP) != 0;
    st.running = (info.ifi_flags & IFF_RUNNING) != 0;
    const size_t fixed = NLMSG_ALIGN(sizeof(ifinfomsg));
    // Must precede the subtraction below, which would wrap on a shorter payload.
    if (m.payloadLen < fixed) return -EBADMSG;
    const bool ok = ForEachAttr(m.payload + fixed, m.payloadLen - fixed, [&st](uint16_t type, const uint8_t* v, size_t n) {
      return type == IFLA_LINKINFO ? ParseLinkInfo(v, n, &st) : true;
    });
    if (!ok) return -EBADMSG;
    *state = st;
    return 0;
  }
  return -EBADMSG;
}

int ParseAck(const uint8_t* data, size_t len, uint32_t seq) {
  std::vector<Message> msgs;
  if (data == nullptr || !SplitMessages(data, len, &msgs)) return -EBADMSG;
  for (const Message& m : msgs) {
    if (m.header.nlmsg_seq != seq || m.header.nlmsg_type != NLMSG_ERROR) continue;
    int err = 0;
    if (m.payloadLen < sizeof err) return -EBADMSG;
    std::memcpy(&err, m.payload, sizeof err);
    // An NLMSG_ERROR with code 0 is the acknowledgement and a negative code is the kernel's errno;
    // a positive one is malformed.
    return err <= 0 ? err : -EBADMSG;
  }
  return -EBADMSG;
}

// Opens a socket for this one request and returns the first well-formed datagram holding a message
// with the request's sequence number. Its content is not judged: an error message from the kernel
// also counts as an answer and returns 0.
int RouteNetlink::Exchange(const std::vector<uint8_t>& request, std::vector<uint8_t>* answer) {
  nlmsghdr req;
  if (request.size() < sizeof req) return -EINVAL;
  std::memcpy(&req, request.data(), sizeof req);
  const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return -errno;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  // Stands as the result when the wait ends without an answer.
  int rc = -ETIMEDOUT;
  if (sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
    rc = -errno;
  } else {
    // A link's description holds statistics and more: room for any of it.
    std::vector<uint8_t> buf(64 * 1024);
    // One deadline for the whole exchange, so interrupted waits and unrelated datagrams do not
    // extend it.
    const uint64_t deadline = TickCountMs() + kAnswerTimeoutMs;
    for (;;) {
      const uint64_t now = TickCountMs();
      if (now >= deadline) break;
      pollfd p{fd, POLLIN, 0};
      const int w = poll(&p, 1, static_cast<int>(deadline - now));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      // With MSG_TRUNC, recv returns the datagram's real length even when it exceeds the buffer,
      // which lets the check below detect a cut one.
      const ssize_t n = recv(fd, buf.data(), buf.size(), MSG_TRUNC);
      if (n < 0) {
        if (errno == EINTR) continue;
        rc = -errno;
        break;
      }
      if (static_cast<size_t>(n) > buf.size()) {
        rc = -EMSGSIZE;
        break;
      }
      std::vector<Message> msgs;
      if (!SplitMessages(buf.data(), static_cast<size_t>(n), &msgs)) continue;
      bool ours = false;
      for (const Message& m : msgs) ours = ours || m.header.nlmsg_seq == req.nlmsg_seq;
      if (!ours) continue;  // an answer to somebody else's request
      answer->assign(buf.begin(), buf.begin() + n);
      rc = 0;
      break;
    }
  }
  close(fd);
  return rc;
}

int ApplyCanBitrate(NetlinkTransport& nl, int ifindex, const std::string& device, uint32_t bitrate,
                    std::string* error) {
  // Holds the first reading until the second ReadLink replaces it, so the final checks and message
  // describe the link after the change.
  CanLinkState st;
  int rc = ReadLink(nl, ifindex, device, &st, error);
  if (rc != 0) return rc;
  if (st.kind == "vcan" || st.kind == "vxcan") {
    // Virtual CAN has no bit rate: it runs at whatever its peers use.
    if (st.up && st.running) return 0;
    *error = device + " is " + Describe(st);
    return -ENETDOWN;
  }
  if (st.kind != "can") {
    *error = device + " is no CAN controller" + (st.kind.empty() ? std::string() : " (it is a " + st.kind + " device)");
    return -EOPNOTSUPP;
  }
  // A link that is already up is never reconfigured: it is accepted at a matching rate when
  // running, and refused otherwise.
  if (st.up) {
    // Running already: a new bit rate would mean taking it off the bus.
    if (!RateMatches(st, bitrate)) {
      *error = device + " is " + Describe(st) + ", not at " + std::to_string(bitrate) +
               " bit/s; it must be down for its bit rate to change";
      return -EBUSY;
    }
    // Up but not running, for example after bus-off: the rate is right, yet no traffic is
    // possible.
    if (!st.running) {
      *error = device + " is " + Describe(st);
      return -ENETDOWN;
    }
    return 0;
  }
  // Reached only by a real CAN controller that is down. It gets its own sequence number, so a late
  // answer to the earlier read cannot pass for the acknowledgement.
  const uint32_t seq = nextSeq.fetch_add(1);
  std::vector<uint8_t> answer;
  rc = nl.Exchange(BuildSetBitrateRequest(ifindex, bitrate, seq), &answer);
  if (rc == 0) rc = ParseAck(answer.data(), answer.size(), seq);
  if (rc != 0) {
    *error = "setting " + device + " to " + std::to_string(bitrate) + " bit/s was refused: " + Errno(rc);
    return rc;
  }
  // The acknowledgement says only that the request was accepted. The second read shows whether the
  // link is running and which rate the kernel arrived at, which may differ slightly from the
  // requested one.
  rc = ReadLink(nl, ifindex, device, &st, error);
  if (rc != 0) return rc;
  if (st.up && st.running && RateMatches(st, bitrate)) return 0;
  *error = device + " is " + Describe(st) + " after it was set to " + std::to_string(bitrate) + " bit/s";
  return -EIO;
}

}  // namespace vemo::platform
