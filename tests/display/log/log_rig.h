#pragma once
// A data logger wired to the real multiplexer: an in-memory interface whose
// packets are routed by byte 0 (bit k set: to variable k) to the logger, a
// counting consumer that sees every packet (so a test knows when all were
// dispatched), a private folder, and the user-error messages caught.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "display/log/logger.h"
#include "iface/data_filter.h"
#include "iface/iface_mux.h"
#include "tests/support/memory_iface.h"
#include "tests/support/recording_consumer.h"

namespace logtest {

// The messages handed to ShowUserError / PostUserError while a Messages
// object lives.
class Messages {
 public:
  Messages();
  ~Messages();
  std::vector<wxString> Get();
};

// A fresh folder under /tmp, removed with its content.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string path;
};

std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// Whether this process has `path` open.
bool IsOpenHere(const std::string& path);

struct VarSpec {
  const char* name;
  const char* type;  // "U8", "S32LE", ...
  int pos;
  const char* formula;
};

class LogRig {
 public:
  // Variables in column order; variable k gets id 100 + k and takes the
  // packets whose byte 0 has bit k set.
  explicit LogRig(const std::vector<VarSpec>& specs, int maxPacket = 64);
  ~LogRig();

  // Queues packets; Settle waits until every packet so far was dispatched
  // and the logger's ring is empty.
  void Send(const std::vector<uint8_t>& bytes, uint64_t ts);
  bool Settle(int ms = 30000);

  // A tag that no logged variable has, routed to the logger by bit 7.
  static constexpr int kStrayTag = 9;

  IfaceMux mux;
  vemotest::MemoryIface iface{"mem"};
  std::vector<std::unique_ptr<Variable>> vars;
  std::vector<std::unique_ptr<Filter>> filters;
  std::unique_ptr<Logger> logger;
  std::unique_ptr<vemotest::RecordingConsumer> all;
  std::vector<wxString> muxErrors;
  size_t sent = 0;
};

}  // namespace logtest
