#pragma once
// Helpers for GUI tests: run a modal dialog while a script drives it, catch
// message boxes instead of showing them, grab what a window shows on the
// screen, and check that every control of a window is shown whole.
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/spinctrl.h>
#include <wx/string.h>

#include <functional>
#include <string>
#include <vector>

namespace vemotest {

// Shows `dlg` modally; once its modal loop runs, `script` is called on the
// GUI thread. The script ends the dialog (ClickButton, CloseBox, EndModal).
// A script that returns with the dialog still open (an ASSERT inside it
// failed, or it forgot to close) fails the test and the dialog is ended with
// -1, so that the test fails instead of hanging in the modal loop.
// Returns the ShowModal result.
int RunModal(wxDialog* dlg, std::function<void()> script);

// While alive, runs `script` on the next dialog shown modally (one that the
// code under test creates itself, such as a driver's settings dialog) once
// its modal loop runs and it is on the screen, and ends it afterwards as
// RunModal does. Other modal dialogs (message boxes among them) are left
// alone.
class OnNextModal : public wxModalDialogHook {
 public:
  explicit OnNextModal(std::function<void(wxDialog*)> script);
  ~OnNextModal() override;
  bool Ran() const { return ran_; }

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog*) override {}

 private:
  std::function<void(wxDialog*)> script_;
  bool armed_ = true;
  bool ran_ = false;
};

// A script for OnNextModal that takes the dialog as a D; the test fails
// (and the dialog is closed) when the next dialog is not a D.
template <class D>
std::function<void(wxDialog*)> As(std::function<void(D*)> script) {
  return [script](wxDialog* dlg) {
    D* typed = dynamic_cast<D*>(dlg);
    if (typed == nullptr) {
      ADD_FAILURE() << "the next modal dialog, \"" << dlg->GetTitle() << "\", is not the one expected";
      return;
    }
    script(typed);
  };
}

// Sends a button click for `id` to `dlg`, as a user's click would.
void ClickButton(wxWindow* dlg, int id);

// Taps `button` as a touchpad does, press and release together: the button
// takes the focus and its click is handled before the events that the focus
// change queued (an open grid cell editor hides itself only then). Then lets
// those events run.
void TapButton(wxWindow* button);

// Closes `dlg` through its close box (the wxEVT_CLOSE_WINDOW a window manager
// sends).
void CloseBox(wxDialog* dlg);

// Replaces the text of `spin` by typing `text` on the keyboard, as a user
// would after selecting the field's text.
void TypeIntoSpin(wxSpinCtrl* spin, const char* text);

// Types `keys` into cell (row, col) of `grid` as a user does: selects the
// cell, starts the edit with F2 when `f2` is set (else the first key starts
// it), types the keys ('\b' is Backspace) and presses Enter.
void TypeIntoGridCell(wxGrid* grid, int row, int col, const wxString& keys, bool f2 = false);

// The same without the Enter: the cell's editor is left open with the typed
// text (with no keys, `f2` opens it). Returns whether an editor is open.
bool TypeIntoOpenGridCell(wxGrid* grid, int row, int col, const wxString& keys, bool f2 = false);

// Presses and releases `key` on the keyboard (the window with the focus
// gets it) and lets the events run.
void PressKey(int key);

// Whether `win` lies wholly inside its parent's client area.
bool InsideParent(wxWindow* win);

// Picks `text` in the choice editor of cell (row, col) as a user does: the
// cell's editor is opened, the entry chosen in its drop-down and Enter
// pressed. Returns false when the editor is no choice or lacks the entry.
bool ChooseInGridCell(wxGrid* grid, int row, int col, const wxString& text);

// Clicks the left mouse button on the middle of `win` (or on the point
// `at` of it, in its client coordinates).
void ClickOn(wxWindow* win, wxPoint at = wxDefaultPosition);

// Waits until the keys typed so far have reached the program (however busy
// the machine): a Shift press and release is typed after them and its
// release waited for, at most `ms` milliseconds.
void WaitForKeys(int ms = 10000);

// Lets pending events run for about `ms` milliseconds.
void Pump(int ms = 50);

// Lets events run until `pred` holds or `ms` milliseconds pass; returns pred().
bool PumpUntil(const std::function<bool()>& pred, int ms = 30000);

// What `win` shows on the screen now: the X server's pixels of its screen
// rectangle, read once the paints the toolkit has pending have reached the
// server (two reads in a row agree). Nothing is repainted for the grab: a
// window that did not ask to be redrawn after a change shows the old
// picture, as it would to the user. Parts of the window off the screen are
// black.
wxImage GrabWindow(wxWindow* win);

// Grabs `win` from the screen into a PNG at `path` (for looking at what a
// test built). Returns false when nothing could be grabbed or written.
bool SaveScreenshot(wxWindow* win, const wxString& path);

// When VEMO_SCREENSHOT_DIR is set, saves `win` there as `name`.png.
void MaybeScreenshot(wxWindow* win, const wxString& name);

// Success when `got` is at least `min` in both directions: the pixel sizes
// the dialogs are drawn with are minimums under GTK, whose controls are
// larger.
::testing::AssertionResult AtLeast(wxSize got, wxSize min);

// Every place in `top` (a dialog, a frame or a panel) where a control is cut
// off, one line each, naming the window by class, label and rectangle;
// empty when every control is shown whole. Checked for `top` and every
// window below it:
//  - a control (a wxControl: label, button, spin, combo box, slider ...) is
//    at least its best size in both directions, so that the toolkit shows
//    its whole text, digits and buttons;
//  - every child lies inside its parent's client area;
//  - no two sibling controls overlap (a static box may hold its siblings);
//  - each column of a grid is at least as wide as its label and the texts
//    of its cells.
// Grids are checked as one control; the windows inside them are the grid's
// own business.
std::string CutOffControls(wxWindow* top);

// While alive, message boxes are not shown: their texts, captions and styles
// are recorded and they return wxID_OK at once. Other dialogs are shown.
class MessageBoxCatcher : public wxModalDialogHook {
 public:
  MessageBoxCatcher() { Register(); }
  ~MessageBoxCatcher() override { Unregister(); }
  std::vector<wxString> messages;
  std::vector<wxString> captions;
  std::vector<long> styles;

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog*) override {}
};

// While alive, every modal dialog that the code under test opens itself (a
// menu handler's dialog, say) is handed to `script` on the GUI thread once its
// modal loop runs; the script ends it (ClickButton, CloseBox, EndModal).
// (Message boxes: MessageBoxCatcher.)
class DialogScript : public wxModalDialogHook {
 public:
  explicit DialogScript(std::function<void(wxDialog*)> script) : script_(std::move(script)) { Register(); }
  ~DialogScript() override { Unregister(); }
  int shown = 0;  // dialogs handed to the script

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog*) override {}

 private:
  std::function<void(wxDialog*)> script_;
};

}  // namespace vemotest
