#include "app/graph_app.h"

#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>
#include <wx/cmdline.h>
#include <wx/log.h>
#include <wx/snglinst.h>

#include "app/app_locale.h"
#include "app/command_line.h"
#include "app/main_window.h"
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

  // Every instance holds the name for its whole life, -s or not.
  checker = std::make_unique<wxSingleInstanceChecker>();
  bool created = false;
  {
    wxLogNull quiet;  // a checker that cannot be made finds no other instance
    created = checker->Create("Vemo");
  }
  if (vemo::app::Startup().single && created && checker->IsAnotherRunning()) {
    g_otherInstance = true;
    return false;
  }

  vemo::app::SetProgramLocale();
  vemo::app::DetermineFolders();
  InstallErrorBoxSink();

  auto* window = new MainWindow;
  window->Show();
  return true;
}

int GraphApp::OnExit() {
  checker.reset();  // releases the name
  TTF_Quit();
  SDL_Quit();
  return wxApp::OnExit();
}
