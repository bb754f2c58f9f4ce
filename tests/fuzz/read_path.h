#pragma once
// What the UDP and Ethernet targets share: the routing and consuming half of
// the read path, set up from the input. A multiplexer with the interface
// under test, routing filters with byte rules and variables taken from the
// input (as the source editor makes them: each filter tags with its
// variable's id and queues to one consumer), and the consumer's side: the
// ring popped, each packet's variables extracted and its sniffer text made.
//
// Deliver() runs a batch as the interface's reader thread dispatches it; the
// checks:
//  - every packet reaches the consumer once per filter that passes it, with
//    its bytes unchanged and the tag of the last passing filter;
//  - a variable's extraction fails exactly when its field does not lie
//    wholly inside the packet;
//  - the sniffer's payload text shows every byte.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "iface/data_filter.h"
#include "iface/iface_mux.h"
#include "tests/fuzz/fuzz_target.h"
#include "vars/variable.h"

namespace vemofuzz {

class ReadPath {
 public:
  // Takes up to three filters with their variables from `in`.
  ReadPath(const char* target, Input* in);
  ~ReadPath();
  ReadPath(const ReadPath&) = delete;
  ReadPath& operator=(const ReadPath&) = delete;

  IfaceMux& Mux() { return mux_; }
  // Dispatches `count` records as a reader does and consumes what the
  // filters queued.
  void Deliver(PacketRec* records, int count);
  // Sends `bytes` through interface `ifaceIndex` as the command panel does
  // (written, then looped back) and consumes the looped-back copies; false
  // when the interface refused the write.
  bool Send(const std::vector<uint8_t>& bytes, int ifaceIndex);

 private:
  // The copies the filters queue for `rec`, and the tag of the last one.
  int ExpectedCopies(const PacketRec& rec, int32_t* tag) const;
  void Consume(const PacketRec& sent, int expectedCopies, int32_t expectedTag, bool knownTime);

  const char* target_;
  IfaceMux mux_;
  // Only a subscribed client's ring is fed, and subscribing to mux_ would
  // start its readers (and forbid adding the interface under test): the
  // client belongs to a multiplexer of its own, without interfaces, and is
  // subscribed there.
  IfaceMux clientOwner_;
  std::unique_ptr<IfaceClient> client_;
  std::vector<std::unique_ptr<Filter>> filters_;
  std::vector<std::unique_ptr<Variable>> vars_;
};

}  // namespace vemofuzz
