#include "iface/gui/error_box.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#include <wx/toplevel.h>

#include <cstdio>

#include "iface/user_error.h"

namespace {

bool Contains(wxWindow* root, const wxWindow* w) {
  if (root == w) return true;
  for (wxWindow* child : root->GetChildren()) {
    if (Contains(child, w)) return true;
  }
  return false;
}

// Whether `w` is still one of the program's windows: a window named when a
// message was posted may be gone when the message is shown. Compares
// pointers only; a freed window is never touched.
bool StillExists(const wxWindow* w) {
  for (wxWindow* top : wxTopLevelWindows) {
    if (Contains(top, w)) return !top->IsBeingDeleted();
  }
  return false;
}

}  // namespace

void ShowErrorBox(const wxString& message, wxWindow* parent) {
  wxMessageBox(message, "Error", wxOK | wxICON_ERROR, parent);
}

void PostErrorBox(const wxString& message, wxWindow* parent) {
  wxAppConsole* app = wxAppConsole::GetInstance();
  if (app != nullptr && app->IsGUI()) {
    app->CallAfter([message, parent] { ShowErrorBox(message, StillExists(parent) ? parent : nullptr); });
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
