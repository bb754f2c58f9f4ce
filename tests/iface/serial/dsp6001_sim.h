#pragma once
// A simulated DSP6001 dynamometer controller on the master side of a pty.
// It reads command lines (ended by LF) and answers them on its own thread:
//   "*IDN?"  -> `identity`
//   "OD"     -> "S" + speed ("%5d") + "T" + 5 torque characters + R|L + CR LF,
//               or what the fault mode makes of it, after `answerDelayMs`
//   "Q..."   -> CR LF after `ackDelayMs`
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/iface/serial/pty_pair.h"

namespace vemotest {

class Dsp6001Sim {
 public:
  enum class Mode {
    kNormal,
    kSilent,       // no answer to "OD"
    kGarbled,      // an answer of the right length with a letter in the torque
    kStrayByte,    // one stray byte before the answer
    kPartial,      // the first 8 bytes of the answer, then nothing
    kNoise,        // endless characters without a line end, until the next command
  };

  explicit Dsp6001Sim(PtyPair* pty, std::string identity = "DSP6001 REV 1.23 SN 4711\r\n");
  ~Dsp6001Sim();

  void SetReading(int speed, const std::string& torque, char direction);
  std::atomic<Mode> mode{Mode::kNormal};
  std::atomic<int> ackDelayMs{0};
  std::atomic<int> answerDelayMs{0};  // before the answer to "OD"
  std::atomic<int> polls{0};

  // The command lines received so far (without CR LF).
  std::vector<std::string> Commands();

 private:
  void Run();
  void Handle(const std::string& line);
  void Send(const std::string& text);

  PtyPair* pty_;
  const std::string identity_;
  int stopFd_ = -1;
  std::mutex m_;
  int speed_ = 0;
  std::string torque_ = "0.000";
  char direction_ = 'R';
  std::vector<std::string> commands_;
  std::thread thread_;
};

}  // namespace vemotest
