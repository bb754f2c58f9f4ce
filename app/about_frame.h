#pragma once
// AboutFrame: the about box ("About VEMO" in the About menu): the program's
// picture "orv.bmp" from the program folder (an unreadable file leaves the
// picture area empty), nine lines of text and an OK button. It has a caption
// only, no close box; OK (identifier 6000) ends the modal loop with 0.
//
// The main window creates it on the stack, shows it modally and destroys it.
// GUI thread only.
#include "gui/fixed_layout.h"

class wxButton;
class wxPanel;
class wxStaticBitmap;
class wxStaticText;

class AboutFrame : public FixedLayoutDialog {
 public:
  static constexpr int kOkId = 6000;

  explicit AboutFrame(wxWindow* parent);

  wxButton* okButton;
  wxPanel* panel;
  // The picture and the text, for tests.
  wxStaticBitmap* picture;
  wxStaticText* text;

 private:
  void OnOk(wxCommandEvent& event);

  wxDECLARE_CLASS(AboutFrame);
  wxDECLARE_EVENT_TABLE();
};
