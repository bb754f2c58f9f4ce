#pragma once
// Message boxes raised while the main window is being built (a page's
// complaint about the settings file it loads, say) would run their modal
// loop before the window exists on the screen: the box would sit alone, or
// under the window once that appears, and hold up the start. While a
// HeldMessageBoxes lives, message boxes are not shown but kept (the code
// that raised one gets OK at once, as no caller asks for anything else);
// ShowAll shows them over the window afterwards, in the order raised.
//
// GUI thread only.
#include <wx/modalhook.h>
#include <wx/string.h>

#include <vector>

class wxWindow;

class HeldMessageBoxes : public wxModalDialogHook {
 public:
  HeldMessageBoxes() { Register(); }
  ~HeldMessageBoxes() override { Unregister(); }

  // Shows the kept boxes with `parent` as their parent, and forgets them.
  void ShowAll(wxWindow* parent);

  struct Box {
    wxString message;
    wxString caption;
    long style;
  };
  std::vector<Box> held;
  bool showing = false;  // ShowAll runs: boxes pass

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog*) override {}
};
