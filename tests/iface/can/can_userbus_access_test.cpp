// Who may reach the user-space CAN bus: a child process running as another
// user tries to listen in, to inject frames and to block the bus, by every
// way it has; and where the folder's protection is taken away (root moves
// sockets around), both ends of every connection still refuse a stranger.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/can_userbus.h"
#include "platform/clock.h"
#include "platform/ntcan.h"

using namespace vemo::platform;

namespace {

constexpr uid_t kNobody = 65534;

// The bus lives in a runtime folder of this test process.
class PrivateRuntime : public ::testing::Environment {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/vemo-run-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return;
    dir_ = tmpl;
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

 private:
  std::string dir_;
};
[[maybe_unused]] const auto* const kRuntime = ::testing::AddGlobalTestEnvironment(new PrivateRuntime);

std::string Bus() {
  static int n = 0;
  return "acc" + std::to_string(getpid()) + "-" + std::to_string(n++);
}

// A temporary folder that another user may use too (mode 0777), or one
// owned by that user.
struct SharedDir {
  explicit SharedDir(uid_t owner = 0) {
    char tmpl[] = "/tmp/vemo-acc-XXXXXX";
    path = mkdtemp(tmpl) != nullptr ? tmpl : "";
    if (owner != 0) EXPECT_EQ(0, chown(path.c_str(), owner, owner));
    else EXPECT_EQ(0, chmod(path.c_str(), 0777));
  }
  ~SharedDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string path;
};

socklen_t PathAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  std::strncpy(addr->sun_path, path.c_str(), sizeof addr->sun_path - 1);
  return sizeof *addr;
}

// An abstract socket name (no file: anybody may take it).
socklen_t AbstractAddress(const std::string& name, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  std::memcpy(addr->sun_path + 1, name.data(), std::min(name.size(), sizeof addr->sun_path - 2));
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

int Listener(sockaddr_un* addr, socklen_t len) {
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(addr), len) != 0 || listen(fd, 64) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

int ConnectPath(const std::string& path) {
  sockaddr_un addr;
  const socklen_t len = PathAddress(path, &addr);
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// Bytes that arrive on `fds` (accepting on the listeners first) within
// `ms`; `answer` is sent on every connection accepted.
long Listen(std::vector<int> listeners, std::vector<int> conns, int ms, const std::vector<uint8_t>& answer) {
  long bytes = 0;
  const uint64_t end = TickCountMs() + static_cast<uint64_t>(ms);
  while (TickCountMs() < end) {
    for (int l : listeners) {
      const int c = accept4(l, nullptr, nullptr, SOCK_NONBLOCK);
      if (c < 0) continue;
      if (!answer.empty()) send(c, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      conns.push_back(c);
    }
    for (int c : conns) {
      char buf[4096];
      const ssize_t n = recv(c, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) bytes += n;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (int c : conns) close(c);
  return bytes;
}

// A frame record as an endpoint of the bus sends it (id 0x555, one byte).
std::vector<uint8_t> ForgedRecord() {
  CanRxRecord r{};
  r.id = 0x555;
  r.len = 1;
  r.data[0] = 0xEE;
  const uint16_t rate = 1000;  // the rate tag older endpoints put into the reserved bytes
  std::memcpy(r.reserved, &rate, sizeof rate);
  std::vector<uint8_t> out(sizeof r);
  std::memcpy(out.data(), &r, sizeof r);
  return out;
}

// The same frame in a frames message with its header.
std::vector<uint8_t> ForgedMessage() {
  const uint32_t header[4] = {0x31424356, 1u | (1u << 16), 0, 1000};  // magic, kind 1 + one frame, lost, rate
  std::vector<uint8_t> out(sizeof header);
  std::memcpy(out.data(), header, sizeof header);
  const std::vector<uint8_t> rec = ForgedRecord();
  out.insert(out.end(), rec.begin(), rec.end());
  out[16 + 4] = 0;  // a record's reserved bytes are zero in this format
  out[16 + 5] = 0;
  return out;
}

// A child process that runs as another user and talks to the test through
// two pipes: it says when it is ready, waits for the go, and reports its
// findings as numbers.
class OtherUser {
 public:
  template <class Body>
  explicit OtherUser(Body body) {
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(up[0]);
      close(down[1]);
      toParent_ = up[1];
      fromParent_ = down[0];
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
      body(*this);
      _exit(0);
    }
    close(up[1]);
    close(down[0]);
    fromChild_ = up[0];
    toChild_ = down[1];
  }
  ~OtherUser() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {fromChild_, toChild_})
      if (fd >= 0) close(fd);
  }
  bool started() const { return pid_ > 0; }

  // In the child.
  void Ready() { Put(-1); }
  void WaitForGo() {
    char c;
    (void)!read(fromParent_, &c, 1);
  }
  void Put(long v) { (void)!write(toParent_, &v, sizeof v); }

  // In the test.
  bool WaitReady() { return Get() == -1; }
  void Go() { (void)!write(toChild_, "g", 1); }
  long Get() {
    long v = -99;
    pollfd p{fromChild_, POLLIN, 0};
    if (poll(&p, 1, 10000) == 1 && read(fromChild_, &v, sizeof v) == sizeof v) return v;
    return -99;
  }
  int ExitCode() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int toParent_ = -1, fromParent_ = -1, fromChild_ = -1, toChild_ = -1;
};

struct Endpoint {
  CanHandle h = 0;
  explicit Endpoint(const std::string& bus) {
    EXPECT_EQ(CAN_OK, canOpen(0, 0, 100, 4096, 100, 100, &h, "user:" + bus)) << canLastError();
    for (int id = 0; id <= 0x7FF; ++id) canIdAdd(h, id);
  }
  ~Endpoint() {
    if (h != 0) canClose(h);
  }
  // Every frame that arrives within `ms`.
  std::vector<CanRxRecord> Collect(int ms) {
    std::vector<CanRxRecord> out;
    const uint64_t end = TickCountMs() + static_cast<uint64_t>(ms);
    while (TickCountMs() < end) {
      CanRxRecord recs[100];
      int32_t n = 100;
      if (canReadT(h, recs, &n, nullptr) == CAN_OK) out.insert(out.end(), recs, recs + n);
    }
    return out;
  }
};

class CanUserBusAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to start a process of another user";
  }
};

TEST_F(CanUserBusAccess, AnotherUserCanNeitherListenInNorInject) {
  const std::string bus = Bus();
  const std::string folder = UserBusFolder::DefaultPath();
  SharedDir childRuntime(kNobody);
  OtherUser child([&](OtherUser& me) {
    // Sockets under names endpoints of this bus could look for, taken
    // before the bus's endpoints come.
    std::vector<int> listeners;
    for (int k = 0; k < 4; ++k) {
      sockaddr_un addr;
      const socklen_t len =
          AbstractAddress("vemo-canbus/0/" + bus + "/0/" + std::to_string(k), &addr);
      const int fd = Listener(&addr, len);
      if (fd >= 0) listeners.push_back(fd);
    }
    // Its own endpoint on a bus of the same name.
    setenv("XDG_RUNTIME_DIR", childRuntime.path.c_str(), 1);
    CanHandle own = 0;
    const int opened = canOpen(0, 0, 100, 4096, 100, 100, &own, "user:" + bus);
    if (opened == CAN_OK)
      for (int id = 0; id <= 0x7FF; ++id) canIdAdd(own, id);
    me.Ready();
    me.WaitForGo();
    // The bus's own sockets and lock, where the test's endpoints are now.
    long reached = 0;
    for (int k = 0; k < 4; ++k) {
      const int fd = ConnectPath(folder + "/" + UserBusPort::EntryName(bus, 0, k));
      if (fd >= 0) {
        ++reached;
        send(fd, ForgedMessage().data(), ForgedMessage().size(), MSG_NOSIGNAL);
        close(fd);
      }
    }
    const int lockFd = open((folder + "/" + UserBusPort::EntryName(bus, 0, -1)).c_str(), O_RDWR);
    // Whatever reaches the listeners, while injecting on every connection.
    const long overheard = Listen(listeners, {}, 600, ForgedRecord());
    long ownFrames = 0;
    if (opened == CAN_OK) {
      CanTxRecord t{0x555, 1, {}, {0xEE}};
      int32_t one = 1;
      canWrite(own, &t, &one, nullptr);
      CanRxRecord recs[100];
      int32_t n = 100;
      if (canReadT(own, recs, &n, nullptr) == CAN_OK) ownFrames = n;
      canClose(own);
    }
    me.Put(opened == CAN_OK ? 1 : 0);
    me.Put(reached);
    me.Put(lockFd >= 0 ? 1 : 0);
    me.Put(overheard);
    me.Put(ownFrames);
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.WaitReady());

  Endpoint a(bus), b(bus);
  child.Go();
  std::thread talk([&] {
    for (int i = 0; i < 20; ++i) {
      CanTxRecord t{0x100, 1, {}, {static_cast<uint8_t>(i)}};
      int32_t one = 1;
      canWrite(b.h, &t, &one, nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  });
  const std::vector<CanRxRecord> got = a.Collect(700);
  talk.join();
  ASSERT_EQ(20u, got.size());
  for (const CanRxRecord& r : got) EXPECT_EQ(0x100, r.id) << "a frame from the other user arrived";

  EXPECT_EQ(1, child.Get()) << "the other user has a bus of its own";
  EXPECT_EQ(0, child.Get()) << "the other user reached a socket of the bus";
  EXPECT_EQ(0, child.Get()) << "the other user opened the bus's lock";
  EXPECT_EQ(0, child.Get()) << "bytes the other user overheard";
  EXPECT_EQ(0, child.Get()) << "frames of the test on the other user's bus";
  EXPECT_EQ(0, child.ExitCode());
}

TEST_F(CanUserBusAccess, AnotherUserCannotBlockTheJoin) {
  const std::string bus = Bus();
  const std::string folder = UserBusFolder::DefaultPath();
  {
    Endpoint first(bus);  // the bus and its folder exist
  }
  OtherUser child([&](OtherUser& me) {
    // The name an endpoint could use as its join lock, and the lock file.
    sockaddr_un addr;
    const int squat = Listener(&addr, AbstractAddress("vemo-canbus/0/" + bus + "/0/join", &addr));
    const int fd = open((folder + "/" + UserBusPort::EntryName(bus, 0, -1)).c_str(), O_RDWR | O_CREAT, 0666);
    const bool locked = fd >= 0 && flock(fd, LOCK_EX) == 0;
    me.Put(squat >= 0 ? 1 : 0);
    me.Put(locked ? 1 : 0);
    me.Ready();
    me.WaitForGo();
  });
  ASSERT_TRUE(child.started());
  const long squatted = child.Get();
  EXPECT_EQ(0, child.Get()) << "the other user holds the bus's lock";
  ASSERT_TRUE(child.WaitReady());
  const uint64_t t0 = TickCountMs();
  CanHandle h = 0;
  EXPECT_EQ(CAN_OK, canOpen(0, 0, 100, 100, 100, 100, &h, "user:" + bus)) << canLastError();
  EXPECT_LT(TickCountMs() - t0, 1000u) << "the join waited for the other user (squatted: " << squatted << ")";
  if (h != 0) canClose(h);
  child.Go();
  EXPECT_EQ(0, child.ExitCode());
}

// Whether another user could create or replace the name `path`: its folder
// lets others write, or a folder above lets others write without being
// sticky (in a sticky folder only the owner renames an entry).
std::string WhereOthersCanWrite(const std::string& path) {
  std::string child = path;
  bool direct = true;
  while (child.size() > 1) {
    const size_t slash = child.rfind('/');
    const std::string parent = slash == 0 ? "/" : child.substr(0, slash);
    struct stat st;
    if (stat(parent.c_str(), &st) == 0) {
      const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (st.st_uid != 0 && st.st_uid != geteuid());
      if (othersWrite && (direct || (st.st_mode & S_ISVTX) == 0)) return parent;
      direct = false;
    }
    child = parent;
  }
  return std::string();
}

// Without a runtime folder (after su, sudo or ssh) the bus used to live in
// /tmp, where any local user could create its name first, a folder or a
// link of their own, and so keep every CAN interface on it from opening.
TEST_F(CanUserBusAccess, WithoutARuntimeFolderNobodyElseCanTakeTheBusFolder) {
  const std::string runtime = std::getenv("XDG_RUNTIME_DIR") != nullptr ? std::getenv("XDG_RUNTIME_DIR") : "";
  const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  SharedDir myHome;  // a home folder as users have them: theirs, 0755
  ASSERT_EQ(0, chmod(myHome.path.c_str(), 0755));
  unsetenv("XDG_RUNTIME_DIR");
  setenv("HOME", myHome.path.c_str(), 1);
  const std::string folder = UserBusFolder::DefaultPath();
  const std::string bus = Bus();
  std::string where;
  long planted = -1;
  bool opened = false;
  std::string error;
  if (!folder.empty()) {
    where = WhereOthersCanWrite(folder);
    // Another user tries to take the name first: a folder of its own, a
    // link, and the folder above when it is missing.
    const std::string above = folder.substr(0, folder.rfind('/'));
    if (where.empty()) {  // (before, it would have planted in a folder others use)
      OtherUser child([&](OtherUser& me) {
        long made = 0;
        if (mkdir(above.c_str(), 0777) == 0) ++made;
        if (mkdir(folder.c_str(), 0777) == 0) ++made;
        else if (symlink("/tmp", folder.c_str()) == 0) ++made;
        me.Put(made);
      });
      planted = child.started() ? child.Get() : -1;
    }
    std::unique_ptr<CanPort> port;
    opened = UserBusPort::Open(bus, 0, 256, &port, &error) == CAN_OK;
  }
  if (!runtime.empty()) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("HOME", home.c_str(), 1);

  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(where, "") << "another user can create names in " << where << " (the bus folder is " << folder << ")";
  EXPECT_EQ(folder.rfind(myHome.path + "/", 0), 0u) << folder;
  EXPECT_EQ(planted, 0) << "the other user made a name on the way to " << folder;
  EXPECT_TRUE(opened) << error;
  struct stat st;
  ASSERT_EQ(0, lstat(folder.c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Root can put a socket of another user into the folder and a link to an
// endpoint's socket where others can reach it: the endpoints still talk to
// nobody but their own user.
TEST_F(CanUserBusAccess, BothEndsOfEveryConnectionCheckTheOtherUser) {
  const std::string bus = Bus();
  const std::string folder = UserBusFolder::DefaultPath();
  SharedDir shared;
  std::unique_ptr<CanPort> a;
  std::string err;
  ASSERT_EQ(CAN_OK, UserBusPort::Open(bus, 0, 256, &a, &err)) << err;
  ASSERT_EQ(0, static_cast<UserBusPort*>(a.get())->Slot());
  for (int id = 0; id <= 0x7FF; ++id) a->EnableId(id);

  OtherUser child([&](OtherUser& me) {
    sockaddr_un addr;
    const int listener = Listener(&addr, PathAddress(shared.path + "/c", &addr));
    me.Ready();
    me.WaitForGo();
    // Whatever the endpoint that connected to its socket sends it.
    const long fromJoiner = Listen({listener}, {}, 300, ForgedMessage());
    // A connection to the first endpoint through the link, with a forged frame.
    const int toA = ConnectPath(shared.path + "/a");
    long answer = -1;
    if (toA >= 0) {
      send(toA, ForgedMessage().data(), ForgedMessage().size(), MSG_NOSIGNAL);
      answer = Listen({}, {toA}, 300, {});
    }
    me.Put(fromJoiner);
    me.Put(answer);
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.WaitReady());
  // The other user's socket as slot 1 of the bus; the first endpoint's
  // socket linked where the other user can reach it.
  const std::string slot0 = folder + "/" + UserBusPort::EntryName(bus, 0, 0);
  ASSERT_EQ(0, rename((shared.path + "/c").c_str(), (folder + "/" + UserBusPort::EntryName(bus, 0, 1)).c_str()));
  ASSERT_EQ(0, link(slot0.c_str(), (shared.path + "/a").c_str()));
  ASSERT_EQ(0, chmod((shared.path + "/a").c_str(), 0777));

  std::unique_ptr<CanPort> b;
  ASSERT_EQ(CAN_OK, UserBusPort::Open(bus, 0, 256, &b, &err)) << err;
  auto* joiner = static_cast<UserBusPort*>(b.get());
  EXPECT_EQ(1, joiner->PeerCount()) << "the joiner kept a connection to the other user";
  EXPECT_EQ(2, joiner->Slot());  // the stranger's slot is neither used nor taken over
  child.Go();
  CanTxRecord t{0x100, 1, {}, {1}};
  int32_t one = 1;
  ASSERT_EQ(CAN_OK, b->Write(&t, &one, 100));
  std::vector<CanRxRecord> got;
  const uint64_t end = TickCountMs() + 700;
  while (TickCountMs() < end) {
    CanRxRecord recs[16];
    int32_t n = 16;
    if (a->Read(recs, &n, 50) == CAN_OK) got.insert(got.end(), recs, recs + n);
  }
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(0x100, got[0].id);
  EXPECT_EQ(1, static_cast<UserBusPort*>(a.get())->PeerCount());
  EXPECT_EQ(0, child.Get()) << "bytes the joiner sent to the other user";
  EXPECT_EQ(0, child.Get()) << "bytes the first endpoint answered the other user with";
  EXPECT_EQ(0, child.ExitCode());
}

}  // namespace
