#pragma once
// The program's error message box: title "Error", an OK button and the error
// icon.
#include <wx/string.h>

class wxWindow;

// Shows the box modally now; on the GUI thread only.
void ShowErrorBox(const wxString& message, wxWindow* parent = nullptr);

// Shows the box later on the GUI thread, from any thread, without waiting
// for it; a `parent` destroyed meanwhile is not used. Without a GUI
// application the message goes to standard error.
void PostErrorBox(const wxString& message, wxWindow* parent = nullptr);

// Makes the box the sink of the messages raised below the GUI layer
// (iface/user_error.h). Called once at start-up by every GUI program.
void InstallErrorBoxSink();
