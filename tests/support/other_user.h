#pragma once
// Another local user of the machine, for tests of what such a user can do
// to this one's files and folders. Tests run as root: the child process
// drops to that user for good before it acts.
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vemotest {

// The user "nobody" (and its group), present on every Debian system.
constexpr uid_t kOtherUid = 65534;

// Runs `act` in a child process as `uid` (group `uid`, no supplementary
// groups) and returns what it returned (0..255); -1 when the child could not
// become that user or did not end normally. `act` should make only plain
// system calls: the child of a threaded process must not take locks.
template <typename Act>
int RunAsOtherUser(Act act, uid_t uid = kOtherUid) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(255);
    _exit(act() & 0xFF);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
  return WEXITSTATUS(status);
}

}  // namespace vemotest
