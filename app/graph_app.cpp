#include "app/graph_app.h"

#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>
#include <wx/cmdline.h>
#include <wx/log.h>

#include "app/app_locale.h"
#include "app/command_line.h"
#include "app/main_window.h"
#include "app/settings/settings_doc.h"
#include "app/startup.h"
#include "iface/gui/error_box.h"

wxIMPLEMENT_APP_NO_MAIN(GraphApp);

namespace {
bool g_otherInstance = false;  // set once by OnInit, read by main after the toolkit ends
}  // namespace

GraphApp::GraphApp() = default;
GraphApp::~GraphApp() = default;

bool GraphApp::EndedForOtherInstance() { return g_otherInstance; }

void GraphApp::OnInitCmdLine(wxCmdLineParser& parser) {
  // The table is complete: no help or verbose entries of the toolkit's own.
  vemo::app::DescribeCommandLine(parser);
}

bool GraphApp::OnCmdLineParsed(wxCmdLineParser& parser) {
  vemo::app::SetFromCommandLine(parser);
  return true;
}

bool GraphApp::OnInit() {
  if (!wxApp::OnInit()) return false;  // parses the command line; an error has shown the usage

  // The folders first: the single-instance lock lives in the per-user one.
  vemo::app::DetermineFolders();
  // Every instance holds the lock for its whole life, -s or not; a lock that
  // cannot be taken finds no other instance.
  const vemo::app::InstanceLock::Result lock =
      instanceLock.Acquire(vemo::app::FileSystemPath(vemo::app::UserFile("instance.lock")));
  if (vemo::app::Startup().single && lock == vemo::app::InstanceLock::Result::OtherRunning) {
    g_otherInstance = true;
    return false;
  }

  vemo::app::SetProgramLocale();
  InstallErrorBoxSink();

  auto* window = new MainWindow;
  window->Show();
  return true;
}

int GraphApp::OnExit() {
  instanceLock.Release();
  TTF_Quit();
  SDL_Quit();
  return wxApp::OnExit();
}
