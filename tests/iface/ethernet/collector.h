#pragma once
// The capture tests' consumer: every packet of the multiplexer, kept (or
// only counted, for rate measurements).
#include "tests/support/recording_consumer.h"

namespace ethtest {

using Captured = vemotest::RecordingConsumer::Packet;

class Collector : public vemotest::RecordingConsumer {
 public:
  Collector(IfaceMux* mux, int queueSize, bool keep = true)
      : RecordingConsumer(mux, CLIENT_RX, queueSize, "collector", keep) {
    RouteAll();
  }
};

}  // namespace ethtest
