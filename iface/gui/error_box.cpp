#include "iface/gui/error_box.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#include <cstdio>

#include "iface/user_error.h"

void ShowErrorBox(const wxString& message, wxWindow* parent) {
  wxMessageBox(message, "Error", wxOK | wxICON_ERROR, parent);
}

void PostErrorBox(const wxString& message, wxWindow* parent) {
  wxAppConsole* app = wxAppConsole::GetInstance();
  if (app != nullptr && app->IsGUI()) {
    app->CallAfter([message, parent] { ShowErrorBox(message, parent); });
  } else {
    std::fprintf(stderr, "%s\n", static_cast<const char*>(message.utf8_str()));
  }
}

void InstallErrorBoxSink() {
  UserErrorSink sink;
  sink.show = &ShowErrorBox;
  sink.post = &PostErrorBox;
  SetUserErrorSink(sink);
}
