#pragma once
// UdpIface ("UDP socket"): every datagram received on one local address and
// port becomes one packet; every packet written goes out as one datagram to
// one destination.
//
// Config text: "srcIp,srcPort,dstIp,dstPort,keepOpen", for example
// "127.0.0.1,1024,127.0.0.1,1024,0" (the defaults). Addresses are dotted
// decimal ("010" is ten). With "keep port open" the socket stays bound
// between runs so datagrams that arrive while stopped wait in its buffer; a
// changed address or port is rebound at the next Open.
//
// Read delivers the datagrams waiting in the socket in one burst: one system
// call takes up to kBurst of them (as many records as the reader offers)
// straight into the reader's records, each stamped with the time it arrived
// at the socket (the kernel's receive time); under load the reader so pays
// one lock and one dispatch per burst, not per datagram. With no datagram
// waiting it waits for the first, up to the receive time-out.
//
// Threads: Read on the reader thread; Write on any sender thread at the same
// time; Abort from the stopping thread wakes a blocked Read at once without
// closing the socket; Close runs after the reader has been joined.
#include <atomic>
#include <memory>
#include <string>

#include "iface/iface.h"
#include "platform/udp_socket.h"

class UdpIface : public Iface {
 public:
  static constexpr int kMaxPacket = 65535;
  static constexpr int kRecvBufferBytes = 4 * 1024 * 1024;
  static constexpr int kRecvTimeoutMs = 1000;
  // Datagrams one system call takes from the socket at most.
  static constexpr int kBurst = vemo::platform::UdpSocket::kMaxBatch;

  UdpIface();
  ~UdpIface() override;

  int Read(PacketRec* recs, int* count) override;
  int Write(const uint8_t* data, int len) override;
  void SetConfig(const wxString& config) override;
  int Configure(wxWindow* parent) override;
  int Open() override;
  wxString GetOpenError() override { return openError; }
  void Close() override;
  void Abort() override;
  wxString GetConfig() override;
  wxString GetDriverName() override;
  uint64_t GetTimestamp() override;
  int GetMaxPacketSize() override { return kMaxPacket; }
  int GetMaxPacketsPerRead() override { return kBurst; }
  uint64_t GetTimestampUnit() override;
  // Datagrams the kernel dropped for want of room in the socket's receive
  // buffer since the last call.
  uint64_t TakeLost() override { return sock.TakeKernelDrops(); }

  // Settings (the texts as the user typed them).
  wxString srcIp = "127.0.0.1";
  wxString dstIp = "127.0.0.1";
  uint32_t dstPort = 1024;
  uint32_t srcPort = 1024;
  bool keepOpen = false;

  // Reads a port text's leading decimal digits (trailing text ignored:
  // "1024x" is 1024). A text without leading digits or above 65535 leaves
  // `port` unchanged, so a damaged text still leaves a usable port.
  static void ReadPort(const wxString& text, uint32_t* port);

  // The local port the socket is bound to (0 when closed).
  uint16_t BoundPort() const { return sock.LocalPort(); }
  bool IsOpen() const { return sock.IsOpen(); }
  const std::string& LastError() const { return sock.LastError(); }

 private:
  wxString openError;  // why the last Open failed
  vemo::platform::UdpSocket sock;
  uint64_t ticksPerUs;
  uint64_t lastTs_ = 0;  // the stamp of the last datagram read (reader thread)
};
