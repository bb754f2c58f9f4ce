/*
 * Runs a private virtual desktop and the programs under test as child processes, and plays the
 * user's part through command-line tools. The long-lived children start through Spawn, with an
 * environment that Environment merges from the test's own; the tools run through RunCommand, which
 * returns what they print. The XSession constructor has to finish first, because it sets the
 * DISPLAY that tools and programs inherit. Window ids then flow from Windows into calls such as
 * Close and ClientRect, while Grab reads pixels over an Xlib connection of its own. Destructors
 * stop the children still running.
 */
#include "tests/app/acceptance/x_session.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>


extern char** environ;

namespace vemotest {

namespace {

using Clock = std::chrono::steady_clock;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Starts `argv` with `env` (name=value texts), standard output and error to
// `outFd` (or inherited for -1); -1 when it could not be started.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int outFd,
            int keepFd = -1) {
  // The pointer arrays borrow the strings' memory and are filled before the fork, so the child
  // needs no allocation of its own before exec. The null at the end of each is what exec stops at.
  std::vector<char*> a, e;
  for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const std::string& s : env) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (outFd >= 0) {
    dup2(outFd, 1);
    dup2(outFd, 2);
  }
  const int devnull = open("/dev/null", O_RDONLY);
  if (devnull >= 0) dup2(devnull, 0);
  // Drops what the child inherited from the test, such as pipe ends opened without O_CLOEXEC.
  // outFd may go too, since its copies at 1 and 2 remain; keepFd stays open under the same number.
  for (int fd = 3; fd < 256; ++fd) {
    if (fd != keepFd) close(fd);
  }
  // The program is looked up in the PATH of the calling process, not in the one inside `env`.
  execvpe(a[0], a.data(), e.data());
  // Reached only when exec failed: the caller still got a valid pid and sees exit status 127.
  // _exit avoids flushing the test's copied stdio buffers a second time.
  _exit(127);
}

std::vector<std::string> Environment(const std::map<std::string, std::string>& overrides) {
  std::map<std::string, std::string> all;
  for (char** p = environ; *p != nullptr; ++p) {
    const char* eq = std::strchr(*p, '=');
    // Splits at the first '=', so "A=b=c" gives the name "A" and the value "b=c".
    if (eq != nullptr) all[std::string(*p, static_cast<size_t>(eq - *p))] = eq + 1;
  }
  for (const auto& [k, v] : overrides) all[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : all) out.push_back(k + "=" + v);
  return out;
}

// Asks with SIGTERM, polls for about 2 s (200 times 10 ms), then forces the end. The pid becomes
// -1 once reaped, so a second call does nothing; the check above the kill matters because kill
// with -1 would signal every process it may reach.
void Stop(pid_t* pid) {
  if (*pid <= 0) return;
  kill(*pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(*pid, nullptr, WNOHANG) == *pid) {
      *pid = -1;
      return;
    }
    SleepMs(10);
  }
  kill(*pid, SIGKILL);
  waitpid(*pid, nullptr, 0);
  *pid = -1;
}

}  // namespace

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// ---------------------------------------------------------------------------

Process::Process(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env, const std::string& outputFile)
    : outputFile_(outputFile) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  const int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // dup2 in the child yields descriptors without the close-on-exec flag, so the output file
  // survives exec although it was opened with O_CLOEXEC.
  pid_ = Spawn(argv, Environment(env), fd);
  if (fd >= 0) close(fd);
}

Process::~Process() { Kill(); }

bool Process::Running() {
  if (pid_ <= 0 || reaped_) return false;
  // waitpid gives 0 while the child runs and its pid once it ended. A status can be collected only
  // once, so it is kept in status_, and reaped_ prevents later calls on a pid the system may have
  // reused.
  if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

bool Process::Wait(int ms, int* status) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Running() && Clock::now() < end) SleepMs(10);
  // A last look after the deadline, so a program that ended during the final sleep still counts.
  // On time-out it is left running and `status` is untouched.
  if (Running()) return false;
  if (status != nullptr) *status = status_;
  return true;
}

void Process::Kill() {
  if (!Running()) return;
  // Running() has just shown that the child is not reaped, so the pid is still its own. SIGKILL
  // cannot be caught, hence the wait without a time limit.
  kill(pid_, SIGKILL);
  waitpid(pid_, &status_, 0);
  reaped_ = true;
}

std::string Process::Output() const {
  std::ifstream in(outputFile_);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---------------------------------------------------------------------------

XSession::XSession() {
  // The server writes the display number it took to this pipe.
  int fds[2];
  if (pipe(fds) != 0) return;
  // (It tries display numbers in turn and says so for each one taken.)
  const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  xvfb_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                Environment({}), quiet, fds[1]);
  if (quiet >= 0) close(quiet);
  // The parent's write end must be closed before reading; otherwise a server that died without
  // writing a number would leave the read below waiting forever.
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) return;
  display_ = ":" + number;
  const char* old = std::getenv("DISPLAY");
  hadDisplay_ = old != nullptr;
  if (hadDisplay_) previousDisplay_ = old;
  // Set in the test process itself, so the tools started by RunCommand reach this server without
  // being told.
  setenv("DISPLAY", display_.c_str(), 1);
  // The window manager is ready once it has claimed the screen. On a loaded
  // machine it can take several seconds to start; one that has ended, or has
  // not claimed the screen within 30 s, is started again (three tries). What
  // it said goes to standard error when none of them came up.
  char logName[] = "/tmp/vemo-openbox-XXXXXX";
  const int log = mkostemp(logName, O_CLOEXEC);  // Spawn hands it to openbox alone
  for (int attempt = 0; attempt < 3 && !ok_; ++attempt) {
    // Does nothing on the first try; later it ends a window manager that ran but never claimed the
    // screen.
    Stop(&wm_);
    wm_ = Spawn({"openbox"}, Environment({{"DISPLAY", display_}}), log);
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < until) {
      ok_ = RunCommand("wmctrl -m 2>/dev/null").find("Openbox") != std::string::npos;
      if (ok_) break;
      // A failed start (-1) must not reach waitpid, which would then reap
      // any child, Xvfb among them.
      if (wm_ < 0 || waitpid(wm_, nullptr, WNOHANG) == wm_) {
        // Already reaped or never started, so Stop must not signal this pid.
        wm_ = -1;
        break;
      }
      SleepMs(20);
    }
  }
  if (log >= 0) {
    close(log);
    if (!ok_) std::fprintf(stderr, "openbox did not start on %s:\n%s\n", display_.c_str(), ReadAll(logName).c_str());
    unlink(logName);
  }
}

XSession::~XSession() {
  // The window manager goes before the server because it is a client of it.
  Stop(&wm_);
  Stop(&xvfb_);
  if (hadDisplay_) setenv("DISPLAY", previousDisplay_.c_str(), 1);
  else unsetenv("DISPLAY");
}

std::vector<XWindow> XSession::Windows() {
  std::vector<XWindow> out;
  std::istringstream lines(RunCommand("wmctrl -l -p 2>/dev/null"));
  std::string line;
  while (std::getline(lines, line)) {
    // "<id> <desktop> <pid> <host> <title...>"
    std::istringstream f(line);
    std::string id, desktop, host;
    XWindow w;
    if (!(f >> id >> desktop >> w.pid >> host)) continue;
    // wmctrl prints ids in hexadecimal: "0x0200000a" becomes 33554442, and Close hands it back in
    // decimal.
    w.id = std::strtoul(id.c_str(), nullptr, 16);
    std::getline(f, w.title);
    // Reading the host stops before the separating space; only that one is removed, so a title's
    // own leading spaces stay.
    if (!w.title.empty() && w.title[0] == ' ') w.title.erase(0, 1);
    out.push_back(w);
  }
  return out;
}

bool XSession::WaitForWindow(const std::function<bool(const XWindow&)>& match, int ms, XWindow* found) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  // Looks at least once, even with `ms` 0. `found` is written only on a match.
  do {
    for (const XWindow& w : Windows()) {
      if (match(w)) {
        if (found != nullptr) *found = w;
        return true;
      }
    }
    SleepMs(50);
  } while (Clock::now() < end);
  return false;
}

bool XSession::WaitForWindowGone(unsigned long id, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    bool present = false;
    for (const XWindow& w : Windows()) present = present || w.id == id;
    if (!present) return true;
    if (Clock::now() >= end) return false;
    SleepMs(50);
  }
}

bool XSession::ClientRect(unsigned long id, int* x, int* y, int* width, int* height) {
  std::istringstream lines(RunCommand("xwininfo -id " + std::to_string(id) + " 2>/dev/null"));
  std::string line;
  int found = 0;
  while (std::getline(lines, line)) {
    const auto value = [&line](const char* key, int* out) {
      const size_t at = line.find(key);
      if (at == std::string::npos) return false;
      *out = std::atoi(line.c_str() + at + std::strlen(key));
      return true;
    };
    // Stops at the first key that fits, so a line counts once. The match is case-sensitive, which
    // keeps "Border width:" from being taken for "Width:".
    if (value("Absolute upper-left X:", x) || value("Absolute upper-left Y:", y) || value("Width:", width) ||
        value("Height:", height)) {
      ++found;
    }
  }
  // True only when both coordinates and both sizes were read; on false some of the outputs may
  // already be set.
  return found == 4;
}

void XSession::Close(unsigned long id) { RunCommand("wmctrl -i -c " + std::to_string(id)); }

void XSession::Click(int x, int y) {
  RunCommand("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.1 click 1");
}

// The keys are not quoted, so "ctrl+a Return" reaches xdotool as two key strokes.
void XSession::Key(const std::string& keys) { RunCommand("xdotool key --delay 50 " + keys); }

void XSession::Type(const std::string& text) { RunCommand("xdotool type --delay 20 '" + text + "'"); }

namespace {

// A channel of `pixel` under `mask`, scaled to 0..255.
unsigned char Channel(unsigned long pixel, unsigned long mask) {
  // A zero mask has no lowest set bit, and the loop below would never end.
  if (mask == 0) return 0;
  while ((mask & 1) == 0) {
    mask >>= 1;
    pixel >>= 1;
  }
  // With mask 0xf800 and pixel 0x8000, the shift by 11 leaves 31 and 16, and 16 * 255 / 31 gives
  // 131.
  return static_cast<unsigned char>((pixel & mask) * 255 / mask);
}

}  // namespace

bool XSession::Grab(int x, int y, int width, int height, std::vector<unsigned char>* rgb) {
  if (width <= 0 || height <= 0) return false;
  ::Display* d = XOpenDisplay(display_.c_str());
  if (d == nullptr) return false;
  const int screen = DefaultScreen(d);
  // A rectangle off the screen would end the process through Xlib's
  // default error handler.
  bool ok = x >= 0 && y >= 0 && x + width <= DisplayWidth(d, screen) && y + height <= DisplayHeight(d, screen);
  XImage* shot = ok ? XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), AllPlanes, ZPixmap)
                    : nullptr;
  ok = shot != nullptr;
  if (ok) {
    // Three bytes per pixel, row by row from the top: the pixel at (col, row) starts at (row *
    // width + col) * 3. A failed grab leaves `rgb` as it was.
    rgb->resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    unsigned char* out = rgb->data();
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        const unsigned long p = XGetPixel(shot, col, row);
        *out++ = Channel(p, shot->red_mask);
        *out++ = Channel(p, shot->green_mask);
        *out++ = Channel(p, shot->blue_mask);
      }
    }
    XDestroyImage(shot);
  }
  XCloseDisplay(d);
  return ok;
}

void XSession::Screenshot(const std::string& path) { RunCommand("import -window root '" + path + "'"); }

}  // namespace vemotest
