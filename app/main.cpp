// vemoview's entry point.
#include <wx/app.h>
#include <wx/debug.h>
#include <wx/log.h>

#include "app/graph_app.h"

int main(int argc, char** argv) {
  wxSetAssertHandler(nullptr);  // no assertion reports
  wxLog::SetLogLevel(wxLOG_Info);  // debug and trace messages are dropped
  // The toolkit makes the application object through the factory that
  // graph_app.cpp registers.
  const int rc = wxEntry(argc, argv);
  // Another instance running with -s is a quiet, normal end.
  return GraphApp::EndedForOtherInstance() ? 0 : rc;
}
