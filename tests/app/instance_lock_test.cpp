// The single-instance lock between real processes: held by a running
// instance, gone with it however it ends, never fooled by what a dead one
// left behind, and never following a link or waiting on a FIFO.
#include "app/instance_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/other_user.h"

namespace {

namespace fs = std::filesystem;
using vemo::app::InstanceLock;

struct TempDir {
  TempDir() {
    char templ[] = "/tmp/vemo-lock-test-XXXXXX";
    if (mkdtemp(templ) != nullptr) path = templ;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string path;
};

// Another instance: a child process that takes the lock, says so through a
// pipe and then waits to be killed.
struct OtherInstance {
  explicit OtherInstance(const std::string& lockPath) {
    int p[2];
    if (pipe(p) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(p[0]);
      InstanceLock lock;
      const char held = lock.Acquire(lockPath) == InstanceLock::Result::Held ? 'y' : 'n';
      (void)!write(p[1], &held, 1);
      for (;;) pause();
    }
    close(p[1]);
    char c = 0;
    holds = read(p[0], &c, 1) == 1 && c == 'y';
    close(p[0]);
  }
  // Ends it as a crash would: no chance to clean up.
  void Crash() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~OtherInstance() { Crash(); }
  pid_t pid = -1;
  bool holds = false;
};

TEST(InstanceLock, HeldWhileAnInstanceRunsAndGoneWithIt) {
  TempDir dir;
  const std::string path = dir.path + "/instance.lock";
  OtherInstance first(path);
  ASSERT_TRUE(first.holds);
  InstanceLock second;
  EXPECT_EQ(second.Acquire(path), InstanceLock::Result::OtherRunning);

  first.Crash();  // the lock file stays behind, the lock does not
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(second.Acquire(path), InstanceLock::Result::Held);
  OtherInstance third(path);
  EXPECT_FALSE(third.holds) << "a third instance found none running";
  second.Release();
  third.Crash();
  OtherInstance fourth(path);
  EXPECT_TRUE(fourth.holds);
}

// A dead instance's number, given by the system to a process of another
// user, used to count as a running instance: -s then ended at once, every
// time. The lock knows nothing of numbers.
TEST(InstanceLock, ALeftoverFileNamingAnotherUsersProcessIsNoInstance) {
  TempDir dir;
  const std::string path = dir.path + "/instance.lock";
  const pid_t stranger = fork();
  ASSERT_GE(stranger, 0);
  if (stranger == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(vemotest::kOtherUid) != 0 || setuid(vemotest::kOtherUid) != 0) _exit(1);
    for (;;) pause();
  }
  std::ofstream(path) << stranger << "\n";
  InstanceLock lock;
  EXPECT_EQ(lock.Acquire(path), InstanceLock::Result::Held);
  kill(stranger, SIGKILL);
  waitpid(stranger, nullptr, 0);
}

TEST(InstanceLock, NeverALinkAFifoOrAFolder) {
  TempDir dir;
  const std::string target = dir.path + "/mine.txt";
  std::ofstream(target) << "kept\n";
  const std::string link = dir.path + "/link.lock";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  const std::string fifo = dir.path + "/fifo.lock";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    const char* why;
  } cases[] = {
      {link, "it is a symbolic link"},
      {fifo, "it is not a regular file"},
      {dir.path, "Is a directory"},
      {dir.path + "/no-folder/instance.lock", "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    InstanceLock lock;
    std::string why;
    EXPECT_EQ(lock.Acquire(c.path, &why), InstanceLock::Result::Failed);
    EXPECT_EQ(why, c.path + ": " + c.why);
  }
  std::ifstream in(target);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "kept\n");
  InstanceLock none;
  EXPECT_EQ(none.Acquire(""), InstanceLock::Result::Failed);
}

TEST(InstanceLock, TheFileIsPrivate) {
  TempDir dir;
  const std::string path = dir.path + "/instance.lock";
  InstanceLock lock;
  ASSERT_EQ(lock.Acquire(path), InstanceLock::Result::Held);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
