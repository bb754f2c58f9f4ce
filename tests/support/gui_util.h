#pragma once
// Helpers for GUI tests: run a modal dialog while a script drives it, and
// catch message boxes instead of showing them.
#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/spinctrl.h>
#include <wx/string.h>

#include <functional>
#include <vector>

namespace vemotest {

// Shows `dlg` modally; once its modal loop runs, `script` is called on the
// GUI thread. The script ends the dialog (ClickButton, CloseBox, EndModal).
// Returns the ShowModal result.
int RunModal(wxDialog* dlg, std::function<void()> script);

// Sends a button click for `id` to `dlg`, as a user's click would.
void ClickButton(wxWindow* dlg, int id);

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

// Lets pending events run for about `ms` milliseconds.
void Pump(int ms = 50);

// What `win` shows on the screen now (the display's pixels).
wxImage GrabWindow(wxWindow* win);

// Grabs `win` from the screen into a PNG at `path` (for looking at what a
// test built). Returns false when nothing could be grabbed or written.
bool SaveScreenshot(wxWindow* win, const wxString& path);

// When VEMO_SCREENSHOT_DIR is set, saves `win` there as `name`.png.
void MaybeScreenshot(wxWindow* win, const wxString& name);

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

}  // namespace vemotest
