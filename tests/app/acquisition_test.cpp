// The start and stop of a run: the order of the parts, the roll-back of a
// start that fails part-way (a table of the failing part against the calls
// that must follow), and the same sequence over a real multiplexer with
// recording consumers, where a failed start must leave no client
// subscribed, no reader running and no interface open.
#include "app/acquisition.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "iface/iface_mux.h"
#include "tests/support/memory_iface.h"
#include "tests/support/recording_consumer.h"
#include "tests/support/wait.h"

namespace {

using vemo::app::Acquisition;
using vemo::app::AcqPart;
using vemo::app::AcquisitionParts;
using vemo::app::CounterRefresh;

const char* Name(AcqPart p) {
  switch (p) {
    case AcqPart::Led: return "led";
    case AcqPart::Cmd: return "cmd";
    case AcqPart::Sniffer: return "sniffer";
    case AcqPart::Graph: return "graph";
    case AcqPart::Logger: return "logger";
  }
  return "?";
}

// Records every call as "lock", "unlock", "+part" (start) or "-part" (stop);
// the part named in `failing` refuses to start.
class CallLog : public AcquisitionParts {
 public:
  void LockEditor(bool locked) override { calls.push_back(locked ? "lock" : "unlock"); }
  int StartPart(AcqPart p) override {
    calls.push_back(std::string("+") + Name(p));
    return failing == Name(p) ? -1 : 0;
  }
  void StopPart(AcqPart p) override { calls.push_back(std::string("-") + Name(p)); }
  std::string Joined() const {
    std::string s;
    for (const std::string& c : calls) s += (s.empty() ? "" : " ") + c;
    return s;
  }
  std::vector<std::string> calls;
  std::string failing;
};

TEST(Acquisition, StartOrderAndRollBackForEveryFailingPart) {
  const struct {
    const char* failing;
    bool logger;
    bool started;
    const char* calls;
  } cases[] = {
      {"", false, true, "lock +led +cmd +sniffer +graph"},
      {"", true, true, "lock +led +cmd +sniffer +graph +logger"},
      // The LED panel, the command panel and the sniffer are not stopped
      // after their own failure; the graph page and the logger are.
      {"led", true, false, "lock +led unlock"},
      {"cmd", true, false, "lock +led +cmd -led unlock"},
      {"sniffer", true, false, "lock +led +cmd +sniffer -cmd -led unlock"},
      {"graph", true, false, "lock +led +cmd +sniffer +graph -graph -sniffer -cmd -led unlock"},
      {"logger", true, false, "lock +led +cmd +sniffer +graph +logger -logger -graph -sniffer -cmd -led unlock"},
      {"logger", false, true, "lock +led +cmd +sniffer +graph"},  // not part of the run
  };
  for (const auto& c : cases) {
    CallLog log;
    log.failing = c.failing;
    Acquisition acq(&log);
    const bool started = acq.Start(c.logger);
    EXPECT_EQ(log.Joined(), c.calls) << "failing: " << c.failing;
    EXPECT_EQ(started, c.started) << "failing: " << c.failing;
    EXPECT_EQ(acq.Running(), started);
  }
}

TEST(Acquisition, StopOrderAndStopWhileStopped) {
  CallLog log;
  Acquisition acq(&log);
  acq.Stop();  // never started: nothing is told
  EXPECT_TRUE(log.calls.empty());

  ASSERT_TRUE(acq.Start(false));
  log.calls.clear();
  EXPECT_TRUE(acq.Start(false));  // running already: no part is started twice
  EXPECT_TRUE(log.calls.empty());

  acq.Stop();
  // The logger is told to stop also when it was not started (it then does
  // nothing); the editor is unlocked before the graph page stops.
  EXPECT_EQ(log.Joined(), "-logger -led -cmd -sniffer unlock -graph");
  EXPECT_FALSE(acq.Running());
  log.calls.clear();
  acq.Stop();
  EXPECT_TRUE(log.calls.empty());
}

// The parts as the program's pages are built: each consumer subscribes its
// own client on the real multiplexer; the command panel's client only sends.
class MuxParts : public AcquisitionParts {
 public:
  MuxParts() {
    iface.name = "mem";
    iface.readTimeoutMs = 20;
    mux.AddRemoveIface(&iface, true);
    for (auto& c : consumers) c = std::make_unique<vemotest::RecordingConsumer>(&mux);
    consumers[0]->RouteAll();  // the LED panel's consumer gets every packet
    sender.reset(mux.NewClient(CLIENT_SEND, "cmdpanel"));
    mux.SetErrorReporter([this](const wxString& m) { messages.push_back(m); });
  }
  ~MuxParts() override {
    for (auto& c : consumers) c->Stop();
    mux.Unsubscribe(sender.get());
    sender.reset();
    for (auto& c : consumers) c.reset();
    mux.AddRemoveIface(&iface, false);
  }
  vemotest::RecordingConsumer* Consumer(AcqPart p) {
    switch (p) {
      case AcqPart::Led: return consumers[0].get();
      case AcqPart::Sniffer: return consumers[1].get();
      case AcqPart::Graph: return consumers[2].get();
      case AcqPart::Logger: return consumers[3].get();
      case AcqPart::Cmd: break;
    }
    return nullptr;
  }
  void LockEditor(bool locked) override { editorLocked = locked; }
  int StartPart(AcqPart p) override {
    if (p == AcqPart::Cmd) return mux.Subscribe(sender.get());
    const int rc = Consumer(p)->Start();
    // A page whose own start fails after it subscribed (the graph page's
    // later steps, the logger's file).
    if (rc == 0 && failAfterSubscribe == p) return -1;
    return rc;
  }
  void StopPart(AcqPart p) override {
    if (p == AcqPart::Cmd) mux.Unsubscribe(sender.get());
    else Consumer(p)->Stop();
  }
  bool AnySubscribed() {
    int index = 0;
    bool any = mux.FindClient(sender.get(), &index);
    for (auto& c : consumers) any = any || mux.FindClient(c->Client(), &index);
    return any;
  }

  IfaceMux mux;
  vemotest::MemoryIface iface;
  std::unique_ptr<vemotest::RecordingConsumer> consumers[4];
  std::unique_ptr<IfaceClient> sender;
  std::vector<wxString> messages;
  bool editorLocked = false;
  AcqPart failAfterSubscribe = AcqPart::Cmd;  // Cmd: none
};

TEST(AcquisitionOnMux, ARunDeliversAndItsStopClosesTheInterface) {
  MuxParts parts;
  Acquisition acq(&parts);
  ASSERT_TRUE(acq.Start(true));
  EXPECT_TRUE(parts.editorLocked);
  EXPECT_TRUE(parts.mux.IsRunning());
  EXPECT_TRUE(parts.iface.open);
  parts.iface.Inject({1, 2, 3});
  EXPECT_TRUE(parts.Consumer(AcqPart::Led)->WaitFor(1));

  acq.Stop();
  EXPECT_FALSE(parts.editorLocked);
  EXPECT_FALSE(parts.AnySubscribed());
  EXPECT_FALSE(parts.mux.IsRunning());
  EXPECT_FALSE(parts.iface.open);
  EXPECT_EQ(parts.iface.opens, 1);
  EXPECT_TRUE(parts.messages.empty());
}

TEST(AcquisitionOnMux, AFailedStartLeavesNothingRunning) {
  const struct {
    const char* what;
    bool ifaceFails;
    AcqPart failAfterSubscribe;
    bool logger;
  } cases[] = {
      {"the interface does not open", true, AcqPart::Cmd, true},
      {"the graph page fails", false, AcqPart::Graph, true},
      {"the logger fails", false, AcqPart::Logger, true},
  };
  for (const auto& c : cases) {
    MuxParts parts;
    if (c.ifaceFails) parts.iface.openResult = -1;
    parts.failAfterSubscribe = c.failAfterSubscribe;
    Acquisition acq(&parts);
    EXPECT_FALSE(acq.Start(c.logger)) << c.what;
    EXPECT_FALSE(acq.Running()) << c.what;
    EXPECT_FALSE(parts.editorLocked) << c.what;
    EXPECT_FALSE(parts.AnySubscribed()) << c.what;
    EXPECT_FALSE(parts.mux.IsRunning()) << c.what;
    EXPECT_FALSE(parts.iface.open) << c.what;
    for (int p = 0; p < 4; ++p) EXPECT_FALSE(parts.consumers[p]->IsActive()) << c.what << " consumer " << p;
    if (c.ifaceFails) {
      ASSERT_EQ(parts.messages.size(), 1u);
      EXPECT_EQ(parts.messages[0], "interface mem failed..");
    } else {
      EXPECT_TRUE(parts.messages.empty()) << c.what;
    }
    // The parts can start again once the cause is gone.
    parts.iface.openResult = 0;
    parts.failAfterSubscribe = AcqPart::Cmd;
    EXPECT_TRUE(acq.Start(false)) << c.what;
    acq.Stop();
    EXPECT_FALSE(parts.iface.open) << c.what;
  }
}

TEST(CounterRefresh, AtMostOncePerSecondOfTheTickCount) {
  const struct {
    uint32_t now;
    bool due;
  } ticks[] = {
      {5, true},             // the first tick always refreshes
      {400, false},          // less than a second after it
      {1004, false},
      {1005, true},          // a full second
      {1999, false},
      {0xFFFFFF00u, true},   // far later
      {0xFFFFFFFFu, false},
      {0x000002E7u, false},  // past the wrap-around: 999 ms after 0xFFFFFF00
      {0x000002E8u, true},   // 1000 ms
  };
  CounterRefresh refresh;
  for (const auto& t : ticks) EXPECT_EQ(refresh.Due(t.now), t.due) << t.now;
}

}  // namespace
