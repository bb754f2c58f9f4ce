#pragma once
// A real UDP interface named "udp" in a real multiplexer, and a peer socket
// on the other side: datagrams the peer sends arrive as received packets,
// packets sent through the interface arrive at the peer. Both ends are on
// 127.0.0.1 with ports the kernel chose.
#include <memory>
#include <string>
#include <vector>

#include "iface/iface_mux.h"
#include "iface/udp/udp_iface.h"
#include "platform/udp_socket.h"

namespace vemotest {

class UdpLoop {
 public:
  UdpLoop() {
    // The interface's port: one the kernel just gave out, released again.
    vemo::platform::UdpSocket probe;
    probe.Open("127.0.0.1", 0, 0, 100);
    ifacePort = probe.LocalPort();
    probe.Close();
    peer.Open("127.0.0.1", 0, 1 << 20, 2000);
    udp.name = "udp";
    udp.SetConfig(wxString::Format("127.0.0.1,%u,127.0.0.1,%u,0", ifacePort, peer.LocalPort()));
    mux.AddRemoveIface(&udp, true);
  }
  ~UdpLoop() { mux.AddRemoveIface(&udp, false); }

  // The peer sends one datagram to the interface.
  bool PeerSends(const std::vector<uint8_t>& bytes) {
    return peer.SendTo("127.0.0.1", ifacePort, bytes.data(), static_cast<int>(bytes.size())) == 0;
  }
  // One datagram the peer received (empty after its 2 s time-out).
  std::vector<uint8_t> PeerReceives() {
    std::vector<uint8_t> buf(70000);
    const int n = peer.Receive(buf.data(), static_cast<int>(buf.size()));
    buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return buf;
  }

  IfaceMux mux;
  UdpIface udp;
  vemo::platform::UdpSocket peer;
  uint16_t ifacePort = 0;
};

}  // namespace vemotest
