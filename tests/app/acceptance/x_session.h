#pragma once
// A desktop of its own for runs of the real program: a virtual X server on
// a free display with the openbox window manager, and the tools a user's
// hands stand in for: wmctrl (windows, the window manager's close request),
// xdotool (mouse and keyboard), xwininfo (where a window is), ImageMagick's
// import (screenshots). The test process's DISPLAY points at it while the
// session lives.
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vemotest {

// A program started with its own environment; standard output and error go
// to a file.
class Process {
 public:
  // `env` entries replace or add to the test's own environment.
  Process(const std::string& program, const std::vector<std::string>& args,
          const std::map<std::string, std::string>& env, const std::string& outputFile);
  ~Process();  // kills a program still running
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t Pid() const { return pid_; }
  bool Running();
  // Waits up to `ms` for the program to end; its exit status (as waitpid
  // gives it) in `status`. False on time-out.
  bool Wait(int ms, int* status);
  void Kill();
  std::string Output() const;  // what it wrote so far

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  std::string outputFile_;
};

struct XWindow {
  unsigned long id = 0;
  int pid = 0;
  std::string title;
};

class XSession {
 public:
  XSession();
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  bool Ok() const { return ok_; }
  const std::string& Display() const { return display_; }

  // The windows the window manager manages.
  std::vector<XWindow> Windows();
  // Waits up to `ms` for a window that satisfies `match`.
  bool WaitForWindow(const std::function<bool(const XWindow&)>& match, int ms, XWindow* found = nullptr);
  // Waits up to `ms` until the window `id` is gone.
  bool WaitForWindowGone(unsigned long id, int ms);
  // The window's client area on the screen.
  bool ClientRect(unsigned long id, int* x, int* y, int* width, int* height);

  // The window manager's close request (WM_DELETE_WINDOW to the client).
  void Close(unsigned long id);
  // A left click at a screen point.
  void Click(int x, int y);
  // Keys as xdotool names them ("Return", "ctrl+a").
  void Key(const std::string& keys);
  void Type(const std::string& text);

  // RGB pixels of a screen rectangle.
  bool Grab(int x, int y, int width, int height, std::vector<unsigned char>* rgb);
  // The whole screen into a PNG, for a person to look at.
  void Screenshot(const std::string& path);

 private:
  bool ok_ = false;
  std::string display_;
  std::string previousDisplay_;
  bool hadDisplay_ = false;
  pid_t xvfb_ = -1;
  pid_t wm_ = -1;
};

// Runs a shell command line; its standard output.
std::string RunCommand(const std::string& command);

// A file's bytes (empty when it cannot be read), and a file written whole.
std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes);

}  // namespace vemotest
