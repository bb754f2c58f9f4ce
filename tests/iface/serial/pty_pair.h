#pragma once
// A pseudo-terminal pair for tests and benchmarks: the program under test
// opens the slave by its path like a serial port; the test plays the device
// on the master side. The pair keeps a slave descriptor of its own open (it
// never reads it), so the line does not hang up when the program closes and
// reopens the port.
#include <cstdint>
#include <string>
#include <vector>

namespace vemotest {

class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  const std::string& SlavePath() const { return path_; }
  int MasterFd() const { return master_; }

  // Writes all bytes on the master (the device sends them).
  bool Send(const std::vector<uint8_t>& bytes);
  bool Send(const std::string& text);
  // Reads what the program wrote, until `n` bytes came or `timeout_ms` passed.
  std::vector<uint8_t> Receive(size_t n, int timeout_ms);
  // Everything the program wrote within `timeout_ms` of quiet.
  std::vector<uint8_t> Drain(int quiet_ms = 50);
  // Puts the line back into the kernel's cooked default (echo, line editing).
  void MakeCooked();
  // Closes the master: the device vanishes.
  void CloseMaster();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

}  // namespace vemotest
