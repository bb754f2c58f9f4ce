#pragma once
// wxLed: a round LED drawn from a 17 x 17 image in the colour of its state;
// LedItem: one LED with its text label, an item of the LED panel.
//
// The LED's enabled state is its on/off state: enabled shows the on colour,
// disabled the off colour. GUI thread only; `bitmapMutex` guards the image
// between building and painting.
#include <wx/bitmap.h>
#include <wx/panel.h>
#include <wx/thread.h>
#include <wx/window.h>

class LedItem;
class wxStaticText;

class wxLed : public wxWindow {
 public:
  // Off, with the on colour "BB0000" and the off colour "220000"; the window
  // takes the size of its image.
  wxLed(LedItem* parent, const wxPoint& pos, const wxSize& size);
  ~wxLed() override;

  // Switches the LED on (true) or off and shows the matching colour.
  bool Enable(bool state = true) override;
  // Takes each colour (six hexadecimal digits) only when it is exactly six
  // characters long, then shows the colour of the current state.
  void SetColours(const char* off, const char* on);
  // Rebuilds the image in `colour` unless it already shows that colour.
  virtual void BuildBitmap(const char* colour);

  char onColour[7];
  char offColour[7];
  char shownColour[7];
  wxBitmap* bitmap = nullptr;
  wxMutex bitmapMutex;

 private:
  void OnPaint(wxPaintEvent& event);

  wxDECLARE_EVENT_TABLE();
};

class LedItem : public wxPanel {
 public:
  LedItem(wxWindow* parent, const wxPoint& pos, const wxString& text);

  // Client size: LED, 10 px, label wide; as tall as the taller of the two.
  void Fit() override;
  // The label's text, then Fit.
  void SetLabel(const wxString& text) override;
  void SetColours(const wxString& off, const wxString& on);

  wxStaticText* label = nullptr;
  wxLed* led = nullptr;
  bool shownState = false;  // the state last shown, on the GUI thread
};
