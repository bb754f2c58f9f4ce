#pragma once
// The choices of where a CAN interface's net lives, as the settings dialog
// offers them: the default SocketCAN device can<net>, every CAN network
// device present, and the user-space CAN bus. Each choice has the text the
// dialog shows and the device text the interface stores (its ", Bus ..."
// field; empty for the default). A stored device text that is none of these
// ("user:lab", a device that is not plugged in now) is offered too, as it
// stands, so that confirming the dialog keeps it.
#include <wx/arrstr.h>
#include <wx/string.h>

#include <string>
#include <vector>

class CanBusChoice {
 public:
  static const char* const kDefaultLabel;  // "can<net>"
  static const char* const kUserBusLabel;  // "user-space bus"

  // `devices`: the CAN network devices present; `current`: the stored text.
  CanBusChoice(const std::vector<std::string>& devices, const wxString& current);

  wxArrayString Labels() const;
  // The position of the stored text among the choices.
  int Current() const { return current_; }
  // The device text to store for choice `index`; `fallback` for an index
  // outside the choices.
  wxString ValueAt(int index, const wxString& fallback) const;

 private:
  struct Entry {
    wxString label;
    wxString value;
  };
  std::vector<Entry> entries_;
  int current_ = 0;
};
