#pragma once
// GraphApp: the application object. It reads the command line
// (app/command_line.h), finds the per-user and program folders
// (app/startup.h), keeps a second instance from running when asked to (the
// lock "instance.lock" in the per-user folder, app/instance_lock.h), sets
// the C library's locale (app/app_locale.h) and creates and shows the main
// window.
//
// GUI thread only; the start-up values it sets are written before any
// window or other thread exists.
#include <wx/app.h>

#include <memory>

#include "app/instance_lock.h"

class GraphApp : public wxApp {
 public:
  GraphApp();
  ~GraphApp() override;

  bool OnInit() override;
  int OnExit() override;
  void OnInitCmdLine(wxCmdLineParser& parser) override;
  bool OnCmdLineParsed(wxCmdLineParser& parser) override;

  // Whether OnInit ended the program because another instance runs (-s).
  static bool EndedForOtherInstance();

 private:
  vemo::app::InstanceLock instanceLock;
};

wxDECLARE_APP(GraphApp);
