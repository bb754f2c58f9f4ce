#pragma once
// Messages that code without a window of its own must show the user (a
// failed start of acquisition, an operation a driver does not offer).
//
// The routing core runs without a display, so it does not show message boxes
// itself: a GUI program installs its error box as the sink at start-up
// (InstallErrorBoxSink in iface/gui/error_box.h). Without a sink, and in
// programs without a GUI, the message goes to standard error.
//
// Threads: the sink is installed once, before any other thread runs, and only
// read afterwards.
#include <wx/string.h>

class wxWindow;

struct UserErrorSink {
  // Shows the message now and returns when the user has seen it (GUI thread).
  void (*show)(const wxString& message, wxWindow* parent) = nullptr;
  // Hands the message to the GUI thread without waiting (any thread).
  void (*post)(const wxString& message, wxWindow* parent) = nullptr;
};

void SetUserErrorSink(const UserErrorSink& sink);

// Immediate form, for the GUI thread.
void ShowUserError(const wxString& message, wxWindow* parent = nullptr);
// Posted form, callable from any thread; never blocks on the user.
void PostUserError(const wxString& message, wxWindow* parent = nullptr);
