/*
 * Feeds packets from an in-memory interface through a real multiplexer into a Logger, and gives
 * tests the means to inspect messages and files. Each variable has its own filter on one bit of
 * byte 0, so a packet can address several variables at once. A second consumer receives all
 * traffic, and Settle compares its count with the packets sent before looking at the logger's
 * queue.
 */
#include "tests/display/log/log_rig.h"

#include <dirent.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "iface/user_error.h"
#include "tests/support/wait.h"

namespace logtest {

namespace {

std::mutex g_mutex;
std::vector<wxString> g_messages;

void Catch(const wxString& message, wxWindow*) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_messages.push_back(message);
}

}  // namespace

Messages::Messages() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_messages.clear();
  }
  UserErrorSink sink;
  sink.show = Catch;
  sink.post = Catch;
  SetUserErrorSink(sink);
}

// Puts back a default sink, not the one set before.
Messages::~Messages() { SetUserErrorSink(UserErrorSink{}); }

std::vector<wxString> Messages::Get() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_messages;
}

TempDir::TempDir() {
  char templ[] = "/tmp/vemo-log-test-XXXXXX";
  // mkdtemp writes the final name into the array. On failure path stays empty, and the destructor
  // then removes nothing.
  if (mkdtemp(templ) != nullptr) path = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path.empty()) std::filesystem::remove_all(path, ec);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool IsOpenHere(const std::string& path) {
  std::error_code ec;
  const auto want = std::filesystem::weakly_canonical(path, ec);
  // Each entry is a link to an open file of this process; one that vanishes meanwhile is skipped
  // through ec2.
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code ec2;
    const auto target = std::filesystem::read_symlink(e.path(), ec2);
    if (!ec2 && target == want) return true;
  }
  return false;
}

LogRig::LogRig(const std::vector<VarSpec>& specs, int maxPacket) : iface("mem", maxPacket, 16) {
  mux.SetErrorReporter([this](const wxString& m) { muxErrors.push_back(m); });
  mux.AddRemoveIface(&iface, true);
  logger = std::make_unique<Logger>(nullptr, &mux);
  all = std::make_unique<vemotest::RecordingConsumer>(&mux, CLIENT_RX, 65536, "all", false);
  // Passes packets with the given bit set in byte 0. For example 0x05 has bits 0 and 2 set and
  // matches the filters of tags 100 and 102.
  auto route = [&](int bit, int tag) {
    auto f = std::make_unique<Filter>();
    Sieve* s = f->AddSieve();
    s->pos = 0;
    s->len = 1;
    s->mask = 1u << bit;
    s->val = 1u << bit;
    f->tag_onpass = true;
    f->tag_onpass_v = tag;
    f->dest = logger->GetClient();
    mux.AddFilter(f.get());
    filters.push_back(std::move(f));
  };
  for (size_t k = 0; k < specs.size(); ++k) {
    auto v = std::make_unique<Variable>();
    v->name = wxString::FromUTF8(specs[k].name);
    v->id = 100 + static_cast<int>(k);
    v->pos = specs[k].pos;
    EXPECT_EQ(v->SetType(specs[k].type), 0);
    EXPECT_EQ(v->SetExpression(specs[k].formula), 0);
    route(static_cast<int>(k), v->id);
    logger->AddVar(v.get(), -1);
    vars.push_back(std::move(v));
  }
  // Bit 7 belongs to no variable as long as there are at most seven specs.
  route(7, kStrayTag);
  all->RouteAll();
  EXPECT_EQ(all->Start(), 0);
}

LogRig::~LogRig() {
  logger.reset();  // stops it first
  all->Stop();
  all.reset();
  for (auto& f : filters) mux.RemoveFilter(f.get());
  mux.AddRemoveIface(&iface, false);
}

void LogRig::Send(const std::vector<uint8_t>& bytes, uint64_t ts) {
  iface.Inject(bytes, ts);
  ++sent;
}

bool LogRig::Settle(int ms) {
  // An empty logger queue proves nothing before the packets have arrived, so this wait comes
  // first. Each wait may take the full ms.
  if (!all->WaitFor(sent, ms)) return false;
  return vemotest::WaitFor([this] { return logger->GetClient()->GetCount() == 0; }, ms);
}

}  // namespace logtest
