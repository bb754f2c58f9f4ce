#pragma once
// Test fixtures for capture on real links without touching the machine's
// own interfaces: the test process moves itself into a network namespace of
// its own (unshare) and creates a veth pair there. Everything it starts
// afterwards - threads, the `ip` tool - lives in that namespace, and the
// namespace with its links disappears when the process ends.
#include <cstdint>
#include <string>
#include <vector>

namespace ethtest {

struct VethPair {
  std::string a;  // the two ends; frames sent on one arrive on the other
  std::string b;
};

// Enters the namespace (once per process) and creates the process's veth
// pair (once). Returns an empty text on success, else why it cannot be done
// (the caller skips its test with that reason).
std::string EnterNamespace(VethPair* pair);

// Creates one more veth pair with unique names inside the namespace
// (after EnterNamespace). Empty text on success, else the error.
std::string CreateVeth(const std::string& tag, VethPair* pair);
// Deletes a veth pair (both ends).
void DeleteVeth(const VethPair& pair);

// Skips the current test with the reason when the namespace cannot be made.
#define ETHTEST_ENTER_OR_SKIP(pair)                                         \
  do {                                                                      \
    const std::string why_ = ::ethtest::EnterNamespace(&(pair));            \
    if (!why_.empty()) GTEST_SKIP() << "no network namespace: " << why_;   \
  } while (0)

// The test's own EtherType (IEEE local experimental) and one that nobody
// sends, so capture filters keep stray frames out of the tests.
constexpr uint16_t kTestEtherType = 0x88B5;
constexpr uint16_t kQuietEtherType = 0x88B6;
// RawSocket::Open with this receives every frame.
constexpr uint16_t kAllEtherTypes = 0x0003;

// A broadcast frame of `len` bytes (at least 14) with the test EtherType
// and payload bytes seq, seq+1, ...
std::vector<uint8_t> MakeFrame(int len, uint8_t seq, uint16_t etherType = kTestEtherType);

// A raw packet socket bound to one interface.
class RawSocket {
 public:
  RawSocket() = default;
  ~RawSocket();
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;
  // Binds to `ifname`, receiving only frames of `etherType`. Empty text on
  // success, else the error.
  std::string Open(const std::string& ifname, uint16_t etherType = kTestEtherType);
  bool Send(const std::vector<uint8_t>& frame);
  // One received frame, or an empty vector after `timeoutMs`.
  std::vector<uint8_t> Receive(int timeoutMs);
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  int ifindex_ = 0;
};

// One frame of a capture file.
struct SavedFrame {
  std::vector<uint8_t> bytes;
  int64_t sec = 0;
  int32_t usec = 0;
};
// Writes an Ethernet capture file. Empty text on success.
std::string WriteSavefile(const std::string& path, const std::vector<SavedFrame>& frames);
// A path for a scratch capture file in the temporary folder, unique per process.
std::string TempPath(const std::string& name);

}  // namespace ethtest
